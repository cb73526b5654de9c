#!/usr/bin/env bash
# A crash's replay is only worth what it replays: from a file, a pipe and a random session, the
# host must name a replay on its last line of standard error, and that replay, played again
# with the same module, must crash the same way with status 3; on Linux, played in the host's
# own process, it must end the host by the signal itself.
# usage: crash_replays.sh PLATFORM TICK_TRAP_MODULE COMMAND_CRASH_MODULE TRAP_ON_SHOT_MODULE
#                         STATIC_SET_UP_CRASH_MODULE HOST...
set -uo pipefail
platform=$1 tick_trap=$2 command_crash=$3 trap_on_shot=$4 static_crash=$5
shift 5
host=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

fail() {
    echo "FAIL: $1"
    [[ $# -gt 1 ]] && { echo "---- $2 (at most 10 lines)"; tail -n 10 "$2"; }
    exit 1
}
# What a crash line says of the crash itself, without where and how far it got.
crash_of() { sed -n 's/^orbflick-host: .*\(the plugin [^(]*([^)]*)\) during .*\(; its last host call .*\)$/\1\2/p' "$1" | tr -d '\r'; }
# The replay named on the last line of standard error.
replay_of() { tail -n 1 "$1" | tr -d '\r' | sed -n 's/^orbflick-host: replay: //p'; }
# A replay's statements, its comments left out.
statements_of() { grep -v '^#' "$1" | tr -d '\r'; }

# check NAME STATUS_FILE ERR_FILE EXPECTED_LINE_PATTERN MODULE
check() {
    local name=$1 status=$2 err=$3 pattern=$4 module=$5
    [[ $status -eq 3 ]] || fail "$name: exit status $status, expected 3" "$err"
    grep -q -- "$pattern" "$err" || fail "$name: no crash line matching: $pattern" "$err"
    local replay first
    replay=$(replay_of "$err")
    [[ -n $replay ]] || fail "$name: the last line of standard error names no replay" "$err"
    [[ $(basename "$replay") =~ ^orbflick-crash-[0-9]{8}-[0-9]{6}-[0-9]+\.scenario$ ]] ||
        fail "$name: the replay's name is $(basename "$replay")"
    [[ -f $replay ]] || fail "$name: the replay $replay is not there"
    head -n 1 "$replay" | grep -qF -- "# orbflick-host --module " ||
        fail "$name: the replay does not begin with the command line" "$replay"
    first=$(crash_of "$err")
    [[ -n $first ]] || fail "$name: the crash line does not read as one" "$err"
    mkdir -p again
    "${host[@]}" --module "$module" --no-shrink --crash-dir again "$replay" >again.out 2>again.err
    local again=$?
    [[ $again -eq 3 ]] || fail "$name: the replay played again ends with $again, not 3" again.err
    [[ $(crash_of again.err) == "$first" ]] ||
        fail "$name: the replay crashes otherwise: $(crash_of again.err), not $first" again.err
    # The statement that failed is the replay's last: nothing after it was played.
    grep -q "^orbflick-host: $replay:$(wc -l <"$replay"): " again.err ||
        fail "$name: the replay's crash is not told at its last line, $(wc -l <"$replay")" again.err
    if [[ $platform == linux ]]; then
        # Under the sanitizers too the crash is to end the host by its signal.
        ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_segv=0:handle_sigbus=0:handle_sigill=0 \
            "${host[@]}" --module "$module" --no-shrink --in-process "$replay" >/dev/null 2>&1
        local own=$?
        ((own > 128)) || fail "$name: in the host's own process the replay ends with $own, not by a signal"
    fi
    rm -rf again "$replay"
    echo "pass: $name"
}

# A file: the replay, in the current folder, holds each statement up to the crash once, the
# ticks up to the one that trapped, and nothing after.
printf 'freeplay on\ntick 10\ncar at 0 0 0\n' >file.scenario
"${host[@]}" --module "$tick_trap" --no-shrink file.scenario >out 2>err
status=$?
replay=$(replay_of err)
[[ -f $work/$(basename "$replay") ]] || fail "file: the replay $replay is not in the current folder" err
[[ $(statements_of "$replay") == $'freeplay on\ntick 3' ]] ||
    fail "file: the replay does not hold \"freeplay on\" and \"tick 3\", once each" "$replay"
check file $status err 'file.scenario:2: the plugin crashed (.*) during "tick 10" (tick 3 of 10)' "$tick_trap"

# A pipe: the replay holds each line up to the crash once.
printf 'freeplay on\nconsole orbflick\n' | "${host[@]}" --module "$command_crash" --no-shrink >out 2>err
status=$?
[[ $(statements_of "$(replay_of err)") == $'freeplay on\nconsole orbflick' ]] ||
    fail "pipe: the replay does not hold the two lines, once each" "$(replay_of err)"
check pipe $status err 'stdin:2: the plugin crashed (.*) during "console orbflick"' "$command_crash"

# A random session: the replay holds every step drawn up to the crash, drawn again from the seed.
"${host[@]}" --module "$trap_on_shot" --no-shrink --fuzz --seed 1 --ticks 100000 >out 2>err
status=$?
steps=$(sed -n 's/^orbflick-host: fuzz:\([0-9]*\): the plugin crashed.*/\1/p' err | tr -d '\r')
[[ -n $steps && $steps -gt 20 ]] || fail "fuzz: the crash is not told at a step after many" err
statements=$(grep -vc '^#' "$(replay_of err)")
[[ $statements -eq $steps ]] || fail "fuzz: the replay holds $statements statements for $steps steps"
check fuzz $status err 'fuzz:[0-9]*: the plugin crashed (.*) during "' "$trap_on_shot"

# A watched module that crashes as it loads leaves its private copy behind in the child's
# temporary folder: the supervisor's folder for the child takes it away.
if [[ $platform == linux ]]; then
    mkdir tmp
    TMPDIR=$work/tmp "${host[@]}" --watch --module "$static_crash" --no-shrink file.scenario >out 2>err
    status=$?
    [[ $status -eq 3 ]] || fail "watch: exit status $status, expected 3" err
    grep -q 'while loading the module (its static set-up)' err || fail "watch: no crash line" err
    [[ -z $(ls -A tmp) ]] || fail "watch: the temporary folder keeps $(ls -A tmp)"
    echo "pass: watch"

    # In the host's own process nothing takes the copy away: it is found where it was loaded
    # from, in a folder of its own in the temporary folder.
    mkdir own
    TMPDIR=$work/own "${host[@]}" --in-process --watch --module "$static_crash" file.scenario \
        >/dev/null 2>&1
    copy=$(cd own && find . -type f)
    [[ $copy =~ ^\./[^/]+/$(basename "$static_crash")$ ]] ||
        fail "watch in the host's own process: the copy is not alone in a folder of its own: $copy"
    echo "pass: watch in the host's own process"

    # A watched module that crashes as --watch loads it again, after it changed: the replay
    # holds the line's module reload.
    mkdir watched
    cp "$command_crash" watched/module.so
    # shellcheck disable=SC2094 # the host's output is read as it comes, to know it has loaded
    {
        for ((i = 0; i < 600; i++)); do
            grep -q '^\[host\] module Faulty ' out 2>/dev/null && break
            sleep 0.1
        done
        cp "$static_crash" watched/next.so && mv watched/next.so watched/module.so
        echo "tick"
    } | TMPDIR=$work/tmp "${host[@]}" --watch --module watched/module.so --no-shrink >out 2>err
    status=$?
    [[ $status -eq 3 ]] || fail "watch reload: exit status $status, expected 3" err
    grep -q '^orbflick-host: the plugin crashed (.*) while --watch loaded the changed module again; ' err ||
        fail "watch reload: no crash line" err
    replay=$(replay_of err)
    [[ $(statements_of "$replay") == "module reload" ]] ||
        fail "watch reload: the replay does not hold the module reload alone" "$replay"
    [[ -z $(ls -A tmp) ]] || fail "watch reload: the temporary folder keeps $(ls -A tmp)"
    echo "pass: watch reload"
fi
