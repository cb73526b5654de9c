#!/usr/bin/env bash
# A random session is only worth its comparison: played against a module that is wrong in one
# way, it must find a difference, and its replay must fail with that module at the step found
# and pass with the right one.
# usage: fuzz_wrong_module.sh FILE.wrong WRONG_MODULE GOOD_MODULE HOST...
# FILE.wrong gives `seed: S`, `ticks: T` and `difference: TEXT`, what the difference line says
# after "difference at " (where, then what differs), written as a directive's text: literal,
# `…` standing for any run.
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

# ---- the random session finds the difference and prints a replay
run --fuzz --module "$wrong" --seed "$seed" --ticks "$ticks"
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

# ---- played with the wrong module, the replay fails at one of step K's expectations
run --module "$wrong" "$replay"
[[ $status -eq 1 ]] || fail "the replay with $(basename "$wrong"): exit status $status, expected 1"
expected="orbflick-host: $replay:…: expected …"
mapfile -t err_lines <"$work/err"
if [[ ${#err_lines[@]} -ne 1 ]] || ! matches "${err_lines[0]}" "$expected"; then
    fail "the replay with the wrong module: standard error does not read: $expected"
fi
at=${err_lines[0]#"orbflick-host: $replay:"}
at=${at%%:*}
((at > step_line && at <= last_line)) ||
    fail "the replay failed at line $at, not after step $step's statement (lines $((step_line + 1)) to $last_line)" "the replay" "$replay"

# ---- played with the right module, the replay passes
run --module "$good" "$replay"
[[ $status -eq 0 ]] || fail "the replay with the right module: exit status $status, expected 0"
[[ ! -s $work/err ]] || fail "the replay with the right module wrote to standard error"
echo "fuzz with $(basename "$wrong"): difference at step $step, replay fails at line $at of $last_line, passes with the right module"
