#!/usr/bin/env bash
# Each module that is wrong in one way is found by every seed from 1 to 10 at the default
# ticks: a fault a developer has just made is caught whatever seed they happen to use. For the
# first N seeds the difference also comes back shrunk to at most 12 statements, which fail with
# that module and pass with the right one, the same way: the last statement of the kind the
# session differed at, and the expectation that fails after it of the kind that differed.
# usage: fuzz_every_seed.sh N GOOD_MODULE MODULE... -- HOST...
set -uo pipefail
shrunk_seeds=$1 good=$2
shift 2
modules=()
while [[ $# -gt 0 && $1 != -- ]]; do
    modules+=("$1")
    shift
done
shift
host=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
err=$work/err replay=$work/replay.scenario
missed=0
miss() {
    echo "FAIL: $(basename "$module") seed $seed: $1"
    missed=$((missed + 1))
}
for module in "${modules[@]}"; do
    for seed in 1 2 3 4 5 6 7 8 9 10; do
        options=(--fuzz --seed "$seed")
        ((seed > shrunk_seeds)) && options+=(--no-shrink)
        "${host[@]}" --module "$module" "${options[@]}" </dev/null >"$replay" 2>"$err"
        status=$?
        if [[ $status -ne 1 ]] || ! tr -d '\r' <"$err" | grep -q "^[^:]*: fuzz: seed $seed: difference at step "; then
            miss "not found (exit status $status): $(head -c 300 "$err")"
            continue
        fi
        ((seed > shrunk_seeds)) && continue
        statements=$(tr -d '\r' <"$replay" | grep -cvE '^[[:space:]]*(#|$|expect )')
        ((statements <= 12)) || miss "shrunk to $statements statements, more than 12"
        found=$(tr -d '\r' <"$err" | grep "^[^:]*: fuzz: seed $seed: difference at step ")
        # The statement's first word: `tick K of N`, or `(STATEMENT, after T ticks)`.
        if [[ $found =~ difference\ at\ step\ [0-9]+,\ tick\  ]]; then
            word=tick
        else
            word=${found#*difference at step * (}
            word=${word%% *}
        fi
        case $found in
        *"ticks): console line "* | *"), console line "* | *": console line "*) failing='expect (no )?log' ;;
        *": ball velocity: "*) failing='expect ball velocity' ;;
        *) failing='expect ' ;;
        esac
        last=$(tr -d '\r' <"$replay" | grep -vE '^[[:space:]]*(#|$|expect )' | tail -n 1)
        [[ ${last%% *} == "$word" ]] || miss "the shrunk replay's last statement is \`$last\`, not a \`$word\` as where it differed"
        "${host[@]}" --module "$module" "$replay" </dev/null >/dev/null 2>"$err"
        status=$?
        ((status == 1)) || miss "the shrunk replay ends with status $status with the module, not 1"
        at=$(tr -d '\r' <"$err" | sed -nE 's/^[^:]*: [^:]*:([0-9]+): expected .*/\1/p' | head -n 1)
        [[ -n $at ]] && tr -d '\r' <"$replay" | sed -n "${at}p" | grep -qE "^$failing" ||
            miss "the shrunk replay fails at line ${at:-?}, not at an expectation /$failing/: $(head -c 200 "$err")"
        "${host[@]}" --module "$good" "$replay" </dev/null >/dev/null 2>&1
        status=$?
        ((status == 0)) || miss "the shrunk replay ends with status $status with the right module, not 0"
    done
done
if [[ $missed -gt 0 ]]; then
    exit 1
fi
echo "every module found by every seed from 1 to 10, shrunk for the first $shrunk_seeds: ${#modules[@]} modules"
