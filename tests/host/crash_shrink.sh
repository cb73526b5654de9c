#!/usr/bin/env bash
# A crash's replay shrunk before it is written, from a file, a pipe and a random session: the
# crash line, the shrink line, then the replay; the replay keeps its header, says it was shrunk,
# holds fewer statements and crashes the same way. A hang is written as played, with the
# command that shrinks it; --no-shrink writes a crash as played.
# A try of shrinking a difference that crashes is told as such, with no replay, and the
# difference is played again as found.
# usage: crash_shrink.sh linux|windows TICK_TRAP_MODULE TRAP_ON_SHOT_MODULE TICK_HANG_MODULE
#        TRAP_AT_ORIGIN_MODULE HOST...
set -uo pipefail
platform=$1 tick_trap=$2 trap_on_shot=$3 tick_hang=$4 trap_at_origin=$5
shift 5
host=("$@")
# shellcheck source=platform_lib.sh
source "$(dirname "$0")/platform_lib.sh"
host=(without_frames "${host[@]}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

fail() {
    echo "FAIL: $1"
    [[ $# -gt 1 ]] && { echo "---- $2 (at most 10 lines)"; tail -n 10 "$2"; }
    exit 1
}
crash_of() { sed -n 's/^orbflick-host: .*\(the plugin [^(]*([^)]*)\) during .*\(; its last host call .*\)$/\1\2/p' "$1" | head -n 1 | tr -d '\r'; }
replay_of() { tail -n 1 "$1" | tr -d '\r' | sed -n 's/^orbflick-host: replay: //p'; }
statements_of() { grep -vc '^#' "$1"; }

# shrunk NAME FROM MODULE: standard error in err is the crash line, the shrink line from FROM
# statements, the replay; the replay is headed as played and shrunk, and crashes the same way.
shrunk() {
    local name=$1 from=$2 module=$3 replay
    [[ $(wc -l <err) -eq 3 ]] || fail "$name: standard error is not three lines" err
    crash_of err | grep -q . || fail "$name: the first line is no crash line" err
    sed -n 2p err | grep -qE "^orbflick-host: shrunk from $from to [0-9]+ statements in [0-9.]+ s \([0-9]+ sessions?\)\$" ||
        fail "$name: the second line is not the shrink line from $from" err
    replay=$(replay_of err)
    [[ -f $replay ]] || fail "$name: the last line names no replay" err
    head -n 1 "$replay" | grep -qF "# orbflick-host --module $module" ||
        fail "$name: the replay does not begin with the command line" "$replay"
    [[ $(sed -n 2p "$replay") == "# $(sed -n 1p err | sed 's/^orbflick-host: //')" ]] ||
        fail "$name: the replay's second line is not the crash line" "$replay"
    [[ $(sed -n 3p "$replay") == "# $(sed -n 2p err | sed 's/^orbflick-host: //')" ]] ||
        fail "$name: the replay does not say it was shrunk" "$replay"
    (($(statements_of "$replay") < from)) || fail "$name: the replay holds $(statements_of "$replay") statements" "$replay"
    mkdir -p again
    "${host[@]}" --module "$module" --no-shrink --crash-dir again "$replay" >/dev/null 2>again.err
    [[ $? -eq 3 && $(crash_of again.err) == "$(crash_of err)" ]] ||
        fail "$name: the shrunk replay crashes otherwise" again.err
    rm -rf again "$replay"
    echo "pass: $name"
}

# A file: what the trap needs is three ticks, whatever else the file holds.
printf 'freeplay on\ngamestate on\nball at 3.5 4 0\ncar at 1 2 3\ntick 1\nconsole orbflick\ntick 10\n' >file.scenario
"${host[@]}" --module "$tick_trap" file.scenario >out 2>err
status=$?
[[ $status -eq 3 ]] || fail "file: exit status $status, expected 3" err
shrunk file 7 "$tick_trap"

# A pipe.
"${host[@]}" --module "$tick_trap" <file.scenario >out 2>err
[[ $? -eq 3 ]] || fail "pipe: not status 3" err
shrunk pipe 7 "$tick_trap"

# A random session: the first shot traps, after many steps drawn.
# Its tries cost many times as much under Wine, where 30 s is about the time to end minimal:
# time enough everywhere, as this checks the smallest form, not the bound.
"${host[@]}" --module "$trap_on_shot" --fuzz --seed 1 --ticks 100000 --shrink-time 600 >out 2>err
[[ $? -eq 3 ]] || fail "fuzz: not status 3" err
steps=$(sed -n 's/^orbflick-host: fuzz:\([0-9]*\): the plugin crashed.*/\1/p' err | tr -d '\r')
[[ -n $steps && $steps -gt 20 ]] || fail "fuzz: the crash is not told at a step after many" err
shrunk fuzz "$steps" "$trap_on_shot"

# --no-shrink: the replay as played, and no more lines.
"${host[@]}" --module "$tick_trap" --no-shrink file.scenario >out 2>err
[[ $(wc -l <err) -eq 2 ]] || fail "--no-shrink: standard error is not two lines" err
[[ $(statements_of "$(replay_of err)") -eq 7 ]] || fail "--no-shrink: the replay is not as played" "$(replay_of err)"
echo "pass: --no-shrink"

# A hang: written as played, and the command that shrinks it, which does.
printf 'freeplay on\ntick 5\n' >hang.scenario
"${host[@]}" --module "$tick_hang" --timeout 1 hang.scenario >out 2>err
[[ $? -eq 3 ]] || fail "hang: not status 3" err
[[ $(wc -l <err) -eq 3 ]] || fail "hang: standard error is not three lines" err
replay=$(sed -n 2p err | sed -n 's/^orbflick-host: replay: //p')
[[ $(statements_of "$replay") -eq 2 ]] || fail "hang: the replay is not as played" "$replay"
[[ $(sed -n 3p err) == "orbflick-host: shrink it with: orbflick-host --shrink --module $tick_hang --timeout 1 $replay" ]] ||
    fail "hang: the last line does not name the command that shrinks it" err
"${host[@]}" --shrink --module "$tick_hang" --timeout 1 "$replay" >small.scenario 2>shrink.err
[[ $? -eq 3 && $(grep -v '^#' small.scenario) == "tick 3" ]] || fail "hang: the command does not shrink it" shrink.err
echo "pass: hang"

# A difference whose shrinking tries a session that traps: told as a crash of that try, without
# a replay, then the difference played again as found, its replay failing with the module.
"${host[@]}" --module "$trap_at_origin" --fuzz --seed 2 >out 2>err
[[ $? -eq 3 ]] || fail "shrinking a difference: not status 3" err
line="orbflick-host: the plugin crashed ($illegal, illegal instruction) in a smaller session tried while shrinking the difference at step 43, played again below as found; its last host call was CarWrapper::AnyWheelTouchingGround"
grep -qxF "$line" err || fail "shrinking a difference: no line: $line" err
! grep -q "replay: " err || fail "shrinking a difference: a replay was written for the try" err
tail -n 1 err | grep -q "^orbflick-host: fuzz: seed 2: difference at step 43" ||
    fail "shrinking a difference: the difference as found does not come last" err
grep -q '^# shrunk' out && fail "shrinking a difference: the difference played again was shrunk" out
"${host[@]}" --module "$trap_at_origin" out >/dev/null 2>again.err
[[ $? -eq 1 ]] || fail "shrinking a difference: its replay does not fail with the module" again.err
echo "pass: a try of shrinking a difference that crashes"
