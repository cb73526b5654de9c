#!/usr/bin/env bash
# A random session is only worth its comparison: played against a module that is wrong in one
# way, it must find a difference, and its replay must fail with that module at the step found
# and pass with the right one; shrunk, as it is given by default, in at most 12 statements.
# usage: fuzz_wrong_module.sh FILE.wrong WRONG_MODULE GOOD_MODULE HOST...
# FILE.wrong gives `seed: S`, `ticks: T` and `difference: TEXT`, what the difference line says
# after "difference at " (where, then what differs), written as a directive's text: literal,
# `…` standing for any run; and `plain: yes` where the shrunk replay's statements hold whole
# numbers only, `plain: no` where the fault needs others.
set -uo pipefail
description=$1 wrong=$2 good=$3
shift 3
field() {
    local value
    value=$(sed -n "s/^$1: //p" "$description")
    [[ -n $value && $(grep -c "^$1: " "$description") -eq 1 ]] || { echo "FAIL: $description: needs exactly one line \`$1: TEXT\`"; exit 1; }
    printf '%s' "$value"
}
seed=$(field seed) || exit 1
ticks=$(field ticks) || exit 1
difference=$(field difference) || exit 1
plain=$(field plain) || exit 1
[[ $plain == yes || $plain == no ]] || { echo "FAIL: $description: \`plain:\` is yes or no"; exit 1; }
host=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
replay=$work/replay.scenario

fail() {
    echo "FAIL: $1"
    if [[ $# -gt 1 ]]; then
        echo "---- $2 (at most 10 lines)"
        tail -n 10 "$3"
    fi
    # Whatever the failure, what the last run left: a rare one is then seen whole.
    echo "---- the last run: exit status $status; its standard output (at most 10 lines)"
    tail -n 10 "$work/out"
    echo "---- its standard error ($(wc -c <"$work/err.raw") bytes as written, at most 10 lines)"
    tail -n 10 "$work/err"
    exit 1
}
# Whether LINE is matched by PATTERN as a whole line: literal, `…` standing for any run.
matches() {
    local line=$1 rest=$2 glob="" piece
    while :; do
        piece=${rest%%…*}
        piece=${piece//\\/\\\\}
        piece=${piece//\*/\\*}
        piece=${piece//\?/\\?}
        piece=${piece//\[/\\[}
        glob+=$piece
        [[ $rest == *…* ]] || break
        glob+="*"
        rest=${rest#*…}
    done
    # shellcheck disable=SC2053 # the pattern is meant to be a pattern
    [[ $line == $glob ]]
}
# Runs the host with ARGS; standard output and error go apart, without Windows' CR.
run() {
    "${host[@]}" "$@" </dev/null >"$work/out.raw" 2>"$work/err.raw"
    status=$?
    tr -d '\r' <"$work/out.raw" >"$work/out"
    tr -d '\r' <"$work/err.raw" >"$work/err"
}

# ---- the random session finds the difference and prints the replay as played
run --fuzz --no-shrink --module "$wrong" --seed "$seed" --ticks "$ticks"
[[ $status -eq 1 ]] || fail "fuzz with $(basename "$wrong"): exit status $status, expected 1"
expected="orbflick-host: fuzz: seed $seed: difference at $difference"
mapfile -t err_lines <"$work/err"
# What the session reached comes first: three lines, and a warning when something was never
# reached; then the difference.
reached=("orbflick-host: fuzz: seed $seed: … statements: …"
    "orbflick-host: fuzz: seed $seed: … shot…, … push…; stopped by: …"
    "orbflick-host: fuzz: seed $seed: shots that met every condition before the cooldown: …")
count=${#err_lines[@]}
((count == 4)) || { ((count == 5)) && matches "${err_lines[3]}" "orbflick-host: fuzz: seed $seed: warning: never reached: …"; } ||
    fail "fuzz: $count lines on standard error, expected what was reached, 3 lines and maybe a warning, then the difference"
for i in 0 1 2; do
    matches "${err_lines[i]}" "${reached[i]}" || fail "fuzz: standard error's line $((i + 1)) does not read: ${reached[i]}"
done
found=${err_lines[count - 1]}
matches "$found" "$expected" || fail "fuzz: standard error's last line does not read: $expected"
[[ $found =~ difference\ at\ step\ ([0-9]+)(,\ tick\ ([0-9]+)\ of)? ]] || fail "fuzz: no step number in: $found"
step=${BASH_REMATCH[1]} tick=${BASH_REMATCH[3]}
cp "$work/out" "$replay"

# The replay holds one statement per step, the last one being step K's, a run of ticks cut at
# the tick that differed; expectations follow.
statement_lines=$(grep -nvE '^[[:space:]]*(#|$|expect )' "$replay" | cut -d: -f1)
statements=$(wc -l <<<"$statement_lines")
[[ -n $statement_lines && $statements -eq $step ]] ||
    fail "the replay holds $statements statements, expected one for each of the $step steps" "the replay" "$replay"
step_line=$(tail -n 1 <<<"$statement_lines")
last_line=$(wc -l <"$replay")
if [[ -n $tick ]]; then
    step_statement=$(sed -n "${step_line}p" "$replay")
    [[ $step_statement == "tick $tick" ]] ||
        fail "the replay's step $step reads \`$step_statement\`, expected \`tick $tick\`" "the replay" "$replay"
fi

# Played with the wrong module, REPLAY fails at an expectation after line FROM (the last
# statement's); played with the right one, it passes.
holds_only_with_the_right_module() {
    local replay=$1 from=$2 what=$3 expected at last_line
    last_line=$(wc -l <"$replay")
    run --module "$wrong" "$replay"
    [[ $status -eq 1 ]] || fail "$what with $(basename "$wrong"): exit status $status, expected 1" "$what" "$replay"
    expected="orbflick-host: $replay:…: expected …"
    mapfile -t err_lines <"$work/err"
    if [[ ${#err_lines[@]} -ne 1 ]] || ! matches "${err_lines[0]}" "$expected"; then
        fail "$what with the wrong module: standard error does not read: $expected" "$what" "$replay"
    fi
    at=${err_lines[0]#"orbflick-host: $replay:"}
    at=${at%%:*}
    ((at > from && at <= last_line)) ||
        fail "$what failed at line $at, not after its last statement (lines $((from + 1)) to $last_line)" "$what" "$replay"
    run --module "$good" "$replay"
    [[ $status -eq 0 ]] || fail "$what with the right module: exit status $status, expected 0" "$what" "$replay"
    [[ ! -s $work/err ]] || fail "$what with the right module wrote to standard error" "$what" "$replay"
    failed_at=$at
}
holds_only_with_the_right_module "$replay" "$step_line" "the replay"
echo "fuzz with $(basename "$wrong"): difference at step $step, replay fails at line $failed_at of $last_line, passes with the right module"

# ---- shrunk: the same difference line, then the shrink line last; a replay of at most 12
# statements that still fails with the wrong module only
run --fuzz --module "$wrong" --seed "$seed" --ticks "$ticks"
[[ $status -eq 1 ]] || fail "fuzz with $(basename "$wrong"), shrunk: exit status $status, expected 1"
mapfile -t err_lines <"$work/err"
count=${#err_lines[@]}
((count >= 2)) || fail "fuzz, shrunk: $count lines on standard error"
[[ ${err_lines[count - 2]} == "$found" ]] || fail "fuzz, shrunk: the line before the last does not read: $found"
shrink_line="orbflick-host: fuzz: shrunk from $step to … statements in … s (… sessions)"
matches "${err_lines[count - 1]}" "$shrink_line" || fail "fuzz, shrunk: the last line does not read: $shrink_line"
[[ ${err_lines[count - 1]} =~ to\ ([0-9]+)\ statements ]] || fail "fuzz, shrunk: no count in the shrink line"
shrunk_to=${BASH_REMATCH[1]}
shrunk=$work/shrunk.scenario
cp "$work/out" "$shrunk"
statement_lines=$(grep -nvE '^[[:space:]]*(#|$|expect )' "$shrunk" | cut -d: -f1)
statements=$(wc -l <<<"$statement_lines")
[[ $statements -eq $shrunk_to ]] || fail "the shrunk replay holds $statements statements, the shrink line says $shrunk_to" "the shrunk replay" "$shrunk"
((statements <= 12)) || fail "the shrunk replay holds $statements statements, more than 12" "the shrunk replay" "$shrunk"
if [[ $plain == yes ]] && grep -vE '^[[:space:]]*(#|$|expect )' "$shrunk" | grep -qE '[0-9]\.[0-9]|e[-+]?[0-9]'; then
    fail "the shrunk replay's statements hold numbers that are not whole" "the shrunk replay" "$shrunk"
fi
holds_only_with_the_right_module "$shrunk" "$(tail -n 1 <<<"$statement_lines")" "the shrunk replay"
echo "shrunk: $statements statements, fail at line $failed_at with the wrong module, pass with the right one"
