#!/usr/bin/env bash
# A crash at a terminal is a report, not the end: the console says what crashed and where, names
# the replay, goes on with a fresh session (the module loaded anew, the world as at the start)
# and ends with status 3. The replay holds what was typed, the lines that failed on the way as
# comments (a module that could not be loaded again among them), and crashes the same way when
# played. Ctrl-C during a call that does not return ends that call as a hang does. Ctrl-C while
# a file plays before the console interrupts the file; SIGTERM at the prompt ends the session in
# order at once, and SIGHUP a run of ticks.
# usage: terminal_crash.sh CRASHING_MODULE HANGING_MODULE HOST
set -uo pipefail
crashing=$1 hanging=$2 host=$3
# shellcheck source=terminal_lib.sh
source "$(dirname "$0")/terminal_lib.sh"
up='[host] module Faulty "Faulty" version 0.0.0.1'

# The module is replaced by renaming, as a build does, never written over while it is loaded.
swap() { cp "$1" "$work/module.new" && mv -f "$work/module.new" "$work/module.so"; }
swap "$crashing"
start "$(printf '%q --module %q --crash-dir %q' "$host" "$work/module.so" "$work/replays")" "$work" "$up"
type_text "freeplay on"
enter
type_text "bogus"
enter
wait_for 'orbflick-host: stdin:2: unknown statement "bogus"'
type_text 'expect log "x"'
enter
wait_for 'orbflick-host: stdin:3: expected log "x", but no console line is waiting'
# A run of ticks cut short by Ctrl-C stands in the replay with the ticks that ran.
type_text "tick 1000000000"
press Enter
sleep 0.3
press C-c
wait_for "[host] interrupted at tick "
wait_for_prompts 5
ran=$(screen | sed -n 's/.*\[host\] interrupted at tick \([0-9]*\) of 1000000000$/\1/p')
# A module that cannot be loaded again stands in the replay as a comment, the one loaded again
# as a statement.
head -c 1000 "$crashing" >"$work/cut.so"
swap "$work/cut.so"
type_text "module reload"
enter
wait_for "orbflick-host: stdin:5: cannot load module $work/module.so: the file is cut short"
swap "$crashing"
type_text "module reload"
enter
wait_for "$up" 2
type_text "console orbflick"
enter
wait_for 'orbflick-host: stdin:7: the plugin crashed (SIGSEGV, segmentation fault) during "console orbflick"; its last host call was GameWrapper::IsInFreeplay'
wait_for "orbflick-host: replay: $work/replays/orbflick-crash-"
wait_for "[host] going on with a fresh session: the module loaded anew, the world as at the start"
wait_for "$up" 3
# The world is as at the start; the lines of standard input are counted on.
type_text "show"
enter
wait_for "freeplay off"
wait_for "# ticks delivered: 0"
type_text "console orbflick"
enter
wait_for 'orbflick-host: stdin:9: the plugin crashed (SIGSEGV, segmentation fault) during "console orbflick"'
wait_for "[host] going on with a fresh session" 2
press C-d
wait_for "[exit 3]"

replays=("$work"/replays/orbflick-crash-*.scenario)
[[ ${#replays[@]} -eq 2 ]] || fail "${#replays[@]} replays written, not 2"
first=$(ls -tr "$work"/replays/*.scenario | head -n 1)
expected="freeplay on
# failed on the way: bogus
# failed on the way: expect log \"x\"
tick $ran
# failed on the way: module reload
module reload
console orbflick"
[[ $(grep -v '^# orbflick-host\|^# stdin:' "$first") == "$expected" ]] ||
    fail "the first replay holds: $(cat "$first")"
"$host" --module "$crashing" --crash-dir "$work/again" "$first" >/dev/null 2>"$work/again.err"
status=$?
[[ $status -eq 3 ]] || fail "the replay played again ends with $status, not 3"
grep -q "the plugin crashed (SIGSEGV, segmentation fault) during \"console orbflick\"" "$work/again.err" ||
    fail "the replay played again does not crash the same way: $(cat "$work/again.err")"

# ---- Ctrl-C during a call that never returns: no timeout, the interrupt ends it.
start "$(printf '%q --module %q --timeout 0 --crash-dir %q' "$host" "$hanging" "$work/hangs")" "$work" "$up"
type_text "console orbflick"
press Enter
sleep 0.5
press C-c
wait_for 'orbflick-host: stdin:1: the plugin did not return when interrupted during "console orbflick"'
wait_for "[host] going on with a fresh session"
wait_for "$up" 2
wait_for_prompts 2
type_text "tick 1"
enter
press C-d
wait_for "[exit 3]"

# ---- Ctrl-C while a file plays before the console interrupts the file's run of ticks and
# leaves the rest of it, and a replay holds what ran of the file.
printf 'freeplay on\ntick 1000000000\nconsole never\n' >"$work/long.scenario"
start "$(printf '%q --module %q --crash-dir %q %q -' "$host" "$crashing" "$work/cut" "$work/long.scenario")" "$work" "$up" busy
sleep 0.5
press C-c
wait_for "[host] interrupted at tick "
wait_for_prompts 1
ran=$(screen | sed -n 's/.*\[host\] interrupted at tick \([0-9]*\) of 1000000000$/\1/p')
type_text "console orbflick"
enter
wait_for "[host] going on with a fresh session"
press C-d
wait_for "[exit 3]"
replay=$(ls "$work"/cut/*.scenario)
expected="freeplay on
tick $ran
console orbflick"
[[ $(grep -v '^#' "$replay") == "$expected" ]] || fail "the replay of a cut file holds: $(cat "$replay")"

# ---- a crash in a file played before the console: reported, and the console goes on.
printf 'console orbflick\n' >"$work/crash.scenario"
start "$(printf '%q --module %q --crash-dir %q %q -' "$host" "$crashing" "$work/before" "$work/crash.scenario")" "$work" "$up"
wait_for "crash.scenario:1: the plugin crashed (SIGSEGV, segmentation fault) during \"console orbflick\""
wait_for "[host] going on with a fresh session"
# A child that dies while the console waits is told at the next line, as between statements,
# and the line is the fresh session's first.
child=$(pgrep -x -P "$(pgrep -x -P "$(tm display -p -t s '#{pane_pid}')" orbflick-host)" orbflick-host)
[[ -n $child ]] || fail "no session child found"
kill -SEGV "$child"
type_text "show"
enter
wait_for "orbflick-host: the plugin crashed (SIGSEGV, segmentation fault) between statements; its last host call was GameWrapper::HookEvent"
wait_for "[host] going on with a fresh session" 2
wait_for "# ticks delivered: 0"
press C-d
wait_for "[exit 3]"

# ---- after a crash in a file played before the console, a console session that goes well
# still ends with status 3.
start "$(printf '%q --module %q --crash-dir %q %q -' "$host" "$crashing" "$work/before" "$work/crash.scenario")" "$work" "$up"
wait_for "[host] going on with a fresh session"
press C-d
wait_for "[exit "
screen | grep -qxF "[exit 3]" ||
    fail "a crash in a file before the console, then none, ended with $(screen | grep -o '\[exit [0-9]*\]'), expected [exit 3]"

# ---- a SIGTERM at the prompt ends the session in order at once.
start "$(printf '%q --module %q %q -' "$host" "$hanging" "$work/long.scenario")" "$work" "$up" busy
sleep 0.5
press C-c
wait_for "[host] interrupted at tick "
wait_for_prompts 1
screen | grep -q "unknown command: never" && fail "the rest of the file played after the interrupt"
supervisor=$(pgrep -x -P "$(tm display -p -t s '#{pane_pid}')" orbflick-host)
[[ -n $supervisor ]] || fail "no host found to signal"
kill -TERM "$supervisor"
wait_for "deleteMe ran"
wait_for "[exit 143]"

# ---- SIGHUP, as when the terminal closes, ends a run of ticks typed at the console in order.
start "$(printf '%q --module %q' "$host" "$hanging")" "$work" "$up"
type_text "tick 1000000000"
press Enter
sleep 0.5
supervisor=$(pgrep -x -P "$(tm display -p -t s '#{pane_pid}')" orbflick-host)
[[ -n $supervisor ]] || fail "no host found to signal"
kill -HUP "$supervisor"
wait_for "deleteMe ran"
wait_for "[exit 129]"
screen | grep -q "interrupted at tick" && fail "SIGHUP interrupted the statement instead of ending the session"
echo "pass"
