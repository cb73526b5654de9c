#!/usr/bin/env bash
# Input that is not text, a NUL byte in it: refused at that line with status 2, and read no
# further. In a file the malformed line after it goes unreported; from a pipe the lines before
# it have run and the one after it does not; a pipe from /dev/zero is refused at once. (A file
# is not named nul.*: on Windows that is the null device.)
# usage: not_text.sh HOST...
set -uo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# check WHAT STATUS EXPECTED_STATUS EXPECTED_ERR: the whole of standard error, $work/err.
check() {
    local what=$1 status=$2 want=$3 err=$4 got
    got=$(head -c 2000 "$work/err" | tr -d '\r')
    if [[ $status != "$want" || $got != "$err" ]]; then
        echo "FAIL: $what: status $status, expected $want"
        echo "---- expected standard error"
        echo "$err"
        echo "---- standard error, its first 2000 bytes"
        echo "$got"
        failures=$((failures + 1))
    fi
}
# has WHAT TEXT: the output holds the line TEXT; lacks WHAT TEXT: it does not.
has() { tr -d '\r' <"$work/out" | grep -qxF -- "$2" || { echo "FAIL: $1"; failures=$((failures + 1)); }; }
lacks() { ! tr -d '\r' <"$work/out" | grep -qxF -- "$2" || { echo "FAIL: $1"; failures=$((failures + 1)); }; }

printf 'tick\nexpect log "a\0b"\nfly away\n' >"$work/zero_byte.scenario"
"$@" "$work/zero_byte.scenario" >"$work/out" 2>"$work/err"
check "a file with a NUL byte" $? 2 "orbflick-host: $work/zero_byte.scenario:2: a NUL byte is not text"

printf 'console flick\nju\0mp on\nconsole flack\n' | "$@" >"$work/out" 2>"$work/err"
check "a pipe with a NUL byte" $? 2 "orbflick-host: stdin:2: a NUL byte is not text"
has "the line before the NUL byte did not run" "[host] unknown command: flick"
lacks "the line after the NUL byte ran" "[host] unknown command: flack"

# Without the check the host would read until the memory ran out; `timeout` stands for a
# person's patience. Through a pipe: Wine takes the device itself for a console.
# shellcheck disable=SC2002 # a pipe is the point, not the device
cat /dev/zero | timeout -k 10 60 "$@" >"$work/out" 2>"$work/err"
check "/dev/zero through a pipe" $? 2 "orbflick-host: stdin:1: a NUL byte is not text"

exit $((failures > 0))
