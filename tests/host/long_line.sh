#!/usr/bin/env bash
# Lines of megabytes. A malformed line of 1 MiB, the longest the host reads, is quoted by its
# first 200 bytes and its length, not echoed whole. A line one byte longer is refused at that
# line with status 2, and the host reads no further: from a pipe that never ends (the host
# ends, and the pipe with it) and in a file (a bad line after it goes unreported).
# usage: long_line.sh HOST...
set -uo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
longest=1048576
x200=$(head -c 200 /dev/zero | tr '\0' x)
# line BYTES: a line of BYTES times x, with its end.
line() { head -c "$1" /dev/zero | tr '\0' x && echo; }

# check WHAT STATUS EXPECTED_STATUS EXPECTED_ERR: the whole of standard error, $work/err.
check() {
    local what=$1 status=$2 want=$3 err=$4 got
    got=$(head -c 2000 "$work/err" | tr -d '\r')
    if [[ $status != "$want" || $got != "$err" ]]; then
        echo "FAIL: $what: status $status, expected $want; standard error of $(wc -c <"$work/err") bytes"
        echo "---- expected"
        echo "$err"
        echo "---- standard error, its first 2000 bytes"
        echo "$got"
        failures=$((failures + 1))
    fi
}

line $longest >"$work/longest"
"$@" <"$work/longest" >"$work/out" 2>"$work/err"
check "a malformed line of 1 MiB" $? 2 \
    "orbflick-host: stdin:1: unknown statement \"$x200...\" ($longest bytes)"

# A comment of 1 MiB is read and passed over.
{ echo "console flick" && printf '#' && line $((longest - 1)) && line $((longest + 1)); } \
    >"$work/over"
"$@" <"$work/over" >"$work/out" 2>"$work/err"
check "a comment of 1 MiB, then a line of 1 MiB and a byte from a pipe" $? 2 \
    "orbflick-host: stdin:3: the line is longer than 1 MiB"
tr -d '\r' <"$work/out" | grep -qxF "[host] unknown command: flick" || {
    echo "FAIL: the line before the long ones did not run"
    failures=$((failures + 1))
}

# Without the bound the host would read until the memory ran out; `timeout` stands for a
# person's patience.
yes x | tr -d '\n' | timeout -k 10 60 "$@" >"$work/out" 2>"$work/err"
check "a pipe of one endless line" $? 2 "orbflick-host: stdin:1: the line is longer than 1 MiB"

{ echo "tick" && line $((longest + 1)) && echo "fly away"; } >"$work/over.scenario"
"$@" "$work/over.scenario" >"$work/out" 2>"$work/err"
check "a file's line of 1 MiB and a byte" $? 2 \
    "orbflick-host: $work/over.scenario:2: the line is longer than 1 MiB"

exit $((failures > 0))
