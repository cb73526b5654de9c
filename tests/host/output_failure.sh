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

# check WHAT STATUS EXPECTED_STATUS [EXPECTED_ERR]: standard error is $work/err, and is not
# looked at without EXPECTED_ERR.
check() {
    local what=$1 status=$2 want=$3 err=${4-}
    local got
    got=$(cat "$work/err")
    if [[ $status != "$want" || ($# -gt 3 && $got != "$err") ]]; then
        echo "FAIL: $what: status $status (expected $want), or standard error differs"
        if (($# > 3)); then
            echo "---- standard error (expected: ${err:-nothing})"
            head -c 2000 "$work/err"
        fi
        failures=$((failures + 1))
    fi
}

"${host[@]}" "$scenarios/belly_flick.scenario" >/dev/full 2>"$work/err"
check "a scenario into /dev/full" $? 2 "$full"
"${host[@]}" --trace "$scenarios/belly_flick.scenario" >/dev/full 2>"$work/err"
check "a traced scenario into /dev/full" $? 2 "$full"
"${host[@]}" --help >/dev/full 2>"$work/err"
check "the help into /dev/full" $? 2 "$full"

# The record of the module fails to be written: no statement runs, so the failed expectation
# never reports.
printf 'expect log "never checked"\n' >"$work/failing.scenario"
"${host[@]}" "$work/failing.scenario" >/dev/full 2>"$work/err"
check "a file after a failed write" $? 2 "$full"
"${host[@]}" <"$work/failing.scenario" >/dev/full 2>"$work/err"
check "standard input after a failed write" $? 2 "$full"

# A disk that fills during the session, as a file size limit stands for it (ignoring SIGXFSZ
# turns the limit into failed writes): the traced ticks fill it, the expectation after them
# never runs.
printf 'tick 600\nexpect log "never checked"\n' >"$work/long.scenario"
too_large="orbflick-host: cannot write standard output: File too large"
limited() { (trap '' XFSZ && ulimit -f 8 && "${host[@]}" --trace "$@" >"$work/out" 2>"$work/err"); }
limited "$work/long.scenario"
check "a file's next statement after the disk filled" $? 2 "$too_large"
limited <"$work/long.scenario"
check "standard input's next statement after the disk filled" $? 2 "$too_large"

# A failed expectation is status 1; when even its message cannot be written, status 2.
"${host[@]}" "$work/failing.scenario" >/dev/null 2>/dev/full
check "a failure message into /dev/full" $? 2
# A random session without a difference writes only what it reached to standard error.
"${host[@]}" --fuzz --ticks 1000 >/dev/null 2>/dev/full
check "a random session's statistics into /dev/full" $? 2
"${host[@]}" --in-process --fuzz --ticks 1000 >/dev/null 2>/dev/full
check "a random session's statistics into /dev/full, in-process" $? 2

# Far more than a pipe holds, so the host is still writing when the reader has gone.
"${host[@]}" --trace "$scenarios/belly_flick.scenario" 2>"$work/err" | head -1 >/dev/null
check "a closed pipe" "${PIPESTATUS[0]}" 141 ""

exit $((failures == 0 ? 0 : 1))
