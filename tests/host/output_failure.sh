#!/usr/bin/env bash
# Output that cannot be written: into a full device the session stops at the next statement
# and says so once, with status 2; into a pipe closed by its reader the host dies of SIGPIPE
# and says nothing, as any tool at the head of a pipe.
# usage: output_failure.sh SCENARIOS_FOLDER HOST...
set -uo pipefail
scenarios=$1
shift
host=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
full="orbflick-host: cannot write standard output: No space left on device"
failures=0

# check WHAT STATUS EXPECTED_STATUS EXPECTED_ERR: standard error is $work/err.
check() {
    local what=$1 status=$2 want=$3 err=$4
    local got
    got=$(cat "$work/err")
    if [[ $status != "$want" || $got != "$err" ]]; then
        echo "FAIL: $what: status $status, expected $want"
        echo "---- standard error (expected: ${err:-nothing})"
        head -c 2000 "$work/err"
        failures=$((failures + 1))
    fi
}

"${host[@]}" "$scenarios/belly_flick.scenario" >/dev/full 2>"$work/err"
check "a scenario into /dev/full" $? 2 "$full"
"${host[@]}" --trace "$scenarios/belly_flick.scenario" >/dev/full 2>"$work/err"
check "a traced scenario into /dev/full" $? 2 "$full"
"${host[@]}" --help >/dev/full 2>"$work/err"
check "the help into /dev/full" $? 2 "$full"

# The first statement writes, the second would fail on standard error: it never runs.
printf 'console lost\nexpect log "never checked"\n' >"$work/two.scenario"
"${host[@]}" "$work/two.scenario" >/dev/full 2>"$work/err"
check "a file's next statement after a failed write" $? 2 "$full"
"${host[@]}" <"$work/two.scenario" >/dev/full 2>"$work/err"
check "standard input's next statement after a failed write" $? 2 "$full"

# A failed expectation is status 1; when even its message cannot be written, status 2.
"${host[@]}" "$work/two.scenario" >/dev/null 2>/dev/full
status=$?
: >"$work/err"
check "a failure message into /dev/full" $status 2 ""

# Far more than a pipe holds, so the host is still writing when the reader has gone.
"${host[@]}" --trace "$scenarios/belly_flick.scenario" 2>"$work/err" | head -1 >/dev/null
check "a closed pipe" "${PIPESTATUS[0]}" 141 ""

exit $((failures == 0 ? 0 : 1))
