#!/usr/bin/env bash
# Runs a command and checks its exit status and what it printed (standard output and error
# together). usage: expect_run.sh --code N [--match RE]... [--no-match RE]... [--stdin FILE]
#                                 [--count RE N] [--plain] -- COMMAND...
# --plain: no control byte but line ends and tabs may appear in the output.
set -uo pipefail
code=0 stdin=/dev/null plain=0
matches=() nomatches=() counts=()
while [[ $# -gt 0 && $1 != -- ]]; do
    case $1 in
    --code) code=$2; shift 2 ;;
    --match) matches+=("$2"); shift 2 ;;
    --no-match) nomatches+=("$2"); shift 2 ;;
    --count) counts+=("$2" "$3"); shift 3 ;;
    --stdin) stdin=$2; shift 2 ;;
    --plain) plain=1; shift ;;
    *) echo "expect_run.sh: unknown option $1"; exit 2 ;;
    esac
done
shift
raw=$(mktemp)
trap 'rm -f "$raw"' EXIT
"$@" <"$stdin" >"$raw" 2>&1
actual=$?
output=$(tr -d '\r' <"$raw") # Windows programs end their lines with CR LF
printf '%s\n' "$output"
fail=0
if [[ $actual -ne $code ]]; then
    echo "FAIL: exit status $actual, expected $code"
    fail=1
fi
if [[ $plain -eq 1 ]] && LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f]' <<<"$output"; then
    echo "FAIL: the output holds raw control bytes"
    fail=1
fi
for re in "${matches[@]}"; do
    grep -qE -- "$re" <<<"$output" || { echo "FAIL: nothing matches: $re"; fail=1; }
done
for re in "${nomatches[@]}"; do
    grep -qE -- "$re" <<<"$output" && { echo "FAIL: should not match: $re"; fail=1; }
done
for ((i = 0; i < ${#counts[@]}; i += 2)); do
    n=$(grep -cE -- "${counts[i]}" <<<"$output")
    [[ $n -eq ${counts[i + 1]} ]] || { echo "FAIL: $n lines match ${counts[i]}, expected ${counts[i + 1]}"; fail=1; }
done
exit $fail
