#!/usr/bin/env bash
# The manual page renders without a single groff warning. (Its OPTIONS and STATEMENTS entries
# are written from the host's tables and held to them by the test docs.generated.)
# usage: check_manual.sh MAN_PAGE
set -uo pipefail
man=$1
warnings=$(groff -man -Tutf8 -ww -z "$man" 2>&1)
status=$?
if [[ $status -ne 0 || -n $warnings ]]; then
    echo "FAIL: $man: groff exit status $status, warnings:"
    echo "$warnings"
    exit 1
fi
echo "manual page OK: no groff warning"
