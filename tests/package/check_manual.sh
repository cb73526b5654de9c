#!/usr/bin/env bash
# The manual page renders without a single groff warning, and lists every option the host's
# --help names and every statement the host's manual documents.
# usage: check_manual.sh MAN_PAGE HOST HOST_MANUAL_MD
set -uo pipefail
man=$1 host=$2 manual=$3
fail=0
warnings=$(groff -man -Tutf8 -ww -z "$man" 2>&1)
status=$?
if [[ $status -ne 0 || -n $warnings ]]; then
    echo "FAIL: $man: groff exit status $status, warnings:"
    echo "$warnings"
    fail=1
fi

# The page as plain text, one section from its heading to the next.
text=$(groff -man -Tascii -P-cbou "$man" 2>/dev/null)
section() { awk -v s="$1" '/^[A-Z]/ { on = ($0 == s) } on' <<<"$text"; }
options=$(section OPTIONS)
statements=$(section STATEMENTS)

named=$("$host" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
[[ -n $named ]] || { echo "FAIL: $host --help names no option"; fail=1; }
for option in $named; do
    if ! grep -qE -- "^ {7}$option( |$)" <<<"$options"; then
        echo "FAIL: $man: OPTIONS has no entry for $option"
        fail=1
    fi
done

# The first word of each statement in the manual's table, as in `| \`tick [N]\` | ... |`.
words=$(sed -n 's/^| `\([a-z]*\)[ `].*/\1/p' "$manual" | sort -u)
[[ -n $words ]] || { echo "FAIL: $manual lists no statement"; fail=1; }
for word in $words; do
    if ! grep -qE "^ {7}$word( |$)" <<<"$statements"; then
        echo "FAIL: $man: STATEMENTS has no entry for $word"
        fail=1
    fi
done
[[ $fail -eq 0 ]] && echo "manual page OK: $(wc -w <<<"$named") options, $(wc -w <<<"$words") statements"
exit $fail
