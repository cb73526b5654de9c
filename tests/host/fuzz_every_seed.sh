#!/usr/bin/env bash
# Each module that is wrong in one way is found by every seed from 1 to 10 at the default
# ticks: a fault a developer has just made is caught whatever seed they happen to use.
# usage: fuzz_every_seed.sh MODULE... -- HOST...
set -uo pipefail
modules=()
while [[ $# -gt 0 && $1 != -- ]]; do
    modules+=("$1")
    shift
done
shift
host=("$@")
err=$(mktemp)
trap 'rm -f "$err"' EXIT
missed=0
for module in "${modules[@]}"; do
    for seed in 1 2 3 4 5 6 7 8 9 10; do
        "${host[@]}" --module "$module" --fuzz --seed "$seed" </dev/null >/dev/null 2>"$err"
        status=$?
        if [[ $status -ne 1 ]] || ! tr -d '\r' <"$err" | grep -q "^[^:]*: fuzz: seed $seed: difference at step "; then
            echo "FAIL: $(basename "$module") not found by seed $seed (exit status $status): $(head -c 300 "$err")"
            missed=$((missed + 1))
        fi
    done
done
if [[ $missed -gt 0 ]]; then
    exit 1
fi
echo "every module found by every seed from 1 to 10: ${#modules[@]} modules"
