#!/usr/bin/env bash
# A malformed line of 10 MiB is quoted by its first 200 bytes and its length, not echoed whole.
# usage: long_line.sh HOST...
set -uo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bytes=10485760
head -c $bytes /dev/zero | tr '\0' x >"$work/line"
echo >>"$work/line"
"$@" <"$work/line" >"$work/out" 2>"$work/err"
status=$?
x200=$(head -c 200 /dev/zero | tr '\0' x)
want="orbflick-host: stdin:1: unknown statement \"$x200...\" ($bytes bytes)"
got=$(head -c 2000 "$work/err" | tr -d '\r')
if [[ $status != 2 || $got != "$want" ]]; then
    echo "FAIL: status $status, expected 2; standard error of $(wc -c <"$work/err") bytes"
    echo "---- expected"
    echo "$want"
    echo "---- standard error, its first 2000 bytes"
    echo "$got"
    exit 1
fi
