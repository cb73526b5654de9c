#!/usr/bin/env bash
# Plays each scenario through the native host and the Windows host, plain and with --trace,
# and fails on any difference in the output (line ends aside) or in the exit status.
# usage: compare_hosts.sh NATIVE_HOST "WINDOWS;HOST;COMMAND" SCENARIO...
set -uo pipefail
native=$1
IFS=';' read -ra windows <<<"$2"
shift 2
if [[ ! -x $native ]]; then
    echo "compare_hosts.sh: no native host at $native (build the default preset first)"
    exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0 runs=0
for scenario in "$@"; do
    for mode in plain --trace; do
        flags=()
        [[ $mode == --trace ]] && flags=(--trace)
        "$native" "${flags[@]}" "$scenario" >"$work/native" 2>&1
        expected_code=$?
        "${windows[@]}" "${flags[@]}" "$scenario" >"$work/windows.crlf" 2>&1
        actual_code=$?
        tr -d '\r' <"$work/windows.crlf" >"$work/windows"
        runs=$((runs + 1))
        if ! cmp -s "$work/native" "$work/windows" || [[ $expected_code -ne $actual_code ]]; then
            echo "FAIL: $scenario ($mode): native exit $expected_code, Windows exit $actual_code"
            diff "$work/native" "$work/windows" | head -20
            fail=1
        fi
    done
done
[[ $fail -eq 0 ]] && echo "same output and exit status in $runs runs"
exit $fail
