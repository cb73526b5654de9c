#!/usr/bin/env bash
# A person at a terminal: the host runs in a real pseudo-terminal (tmux); the test reads the
# greeting, types statements, edits and recalls lines, completes words with Tab, asks for help,
# fails an expectation and goes on, types a malformed line that leaves the status as it was,
# swaps the module file for a broken one and back, types beyond ASCII in the C locale, types a
# NUL byte, leaves with `quit`, has an exception out of the plugin end the session, then reads
# what the screen shows. History goes to a temporary folder.
# A line editor that cannot be used leaves plain lines.
# usage: ORBFLICK_TEST_MODULE=MODULE ORBFLICK_TEST_BROKEN_MODULE=BROKEN
#     ORBFLICK_TEST_NOT_EDITOR=LIBRARY terminal_session.sh HOST
# where LIBRARY, alone in its folder, has the line editor's run-time name and none of it.
set -uo pipefail
host=$1
module=${ORBFLICK_TEST_MODULE:-} broken=${ORBFLICK_TEST_BROKEN_MODULE:-}
not_editor=${ORBFLICK_TEST_NOT_EDITOR:-}
if [[ ! -f $module || ! -f $broken || ! -f $not_editor ]]; then
    echo "FAIL: ORBFLICK_TEST_MODULE, ORBFLICK_TEST_BROKEN_MODULE and ORBFLICK_TEST_NOT_EDITOR must name the module, a broken one and a library that is no line editor"
    exit 1
fi
# shellcheck source=terminal_lib.sh
source "$(dirname "$0")/terminal_lib.sh"
host_command=$(printf '%q --explain' "$host")

# ---- the first session: it greets once, on the line before the first prompt
start "$host_command"
greeting="orbflick-host 1.0.0.108: help lists the statements; quit or Ctrl-D leaves"
[[ $(screen | grep -B 1 -m 1 '^> ' | head -n 1) == "$greeting" ]] ||
    fail "the line before the first prompt is not: $greeting"
type_text "help pl"
enter
wait_for "plugin unload"
wait_for "plugin load"
screen | grep -q "freeplay on|off" && fail "help pl listed more than the plugin statements"

type_text "con"
press Tab
type_text "orb"
press Tab
wait_for "> console orbflick"
enter
wait_for "[host] no push by command after tick 0: not in free play"

# The Up arrow recalls the line.
press Up
wait_for "> console orbflick" 2
enter
wait_for "[host] no push by command after tick 0: not in free play" 2

# Home moves to the start of the line: `reeplay on` becomes `freeplay on`.
type_text "reeplay on"
press Home
type_text "f"
enter
wait_for "> freeplay on"
press Up Up
enter
wait_for "[host] no push by command after tick 0: no game state"

# Ctrl-R finds an earlier line by what it holds.
press C-r
type_text "elp p"
press Enter
wait_for "plugin unload" 2

# At a terminal a failed expectation is reported and the session goes on.
type_text 'expect log "nothing"'
enter
wait_for 'stdin:7: expected log "nothing", but the next console line is "Point your belly to the ball and Jump!"'
# So is a lifecycle statement that does not fit.
type_text "plugin load"
enter
wait_for "orbflick-host: stdin:8: the plugin is already loaded"
type_text "help tick"
enter
wait_for "delivers N viewport tick events"
press C-d
wait_for "[exit 1]"
grep -q "help" "$history" 2>/dev/null || fail "no history in $history"

# ---- a second session finds the first one's lines; Ctrl-C abandons a line, not the session
start "$host_command"
type_text "gamestate o"
# Ctrl-C reaches the host as a signal at once, ahead of the keys typed before it.
wait_for "> gamestate o"
press C-c
wait_for "> gamestate o^C"
wait_for_prompts 2
press Up
wait_for "> help tick"
enter
wait_for "delivers N viewport tick events"
press C-d
wait_for "[exit 0]"
screen | grep -qF 'got "o"' && fail "the abandoned line ran"

# ---- the history keeps the last 1,000 lines: 1,200 found, one typed
{
    echo "_HiStOrY_V2_"
    for ((i = 1; i <= 1200; i++)); do printf 'line%04d\n' "$i"; done
} >"$history"
start "$host_command"
type_text "tick"
enter
press C-d
wait_for "[exit 0]"
kept=$(grep -vx "_HiStOrY_V2_" "$history")
expected=$(for ((i = 202; i <= 1200; i++)); do printf 'line%04d\n' "$i"; done; echo tick)
[[ $kept == "$expected" ]] ||
    fail "the history keeps $(wc -l <<<"$kept") lines, from \"$(head -n 1 <<<"$kept")\" to \"$(tail -n 1 <<<"$kept")\": expected the 1,000 from \"line0202\" to the line typed, \"tick\""

# ---- a module reload that fails is reported and typing goes on; the exit status stays 2
# though the file is put right and reloaded, and an expectation fails after it. The file is
# replaced by renaming, as a build does, never written over while it is loaded.
swap() {
    cp "$1" "$work/module.new" && mv -f "$work/module.new" "$work/module.so"
}
swap "$module"
start "$host_command --module $(printf %q "$work/module.so")"
swap "$broken"
type_text "module reload"
enter
wait_for "orbflick-host: stdin:1: module $work/module.so fails the record check: its apiVersion is 94, not 95"
type_text "plugin load"
enter
wait_for "orbflick-host: stdin:2: no module is loaded"
swap "$module"
type_text "module reload"
enter
wait_for '[host] module OrbFlick "Orbflick" version' 2
type_text 'expect log "nothing"'
enter
wait_for 'orbflick-host: stdin:4: expected log "nothing", but the next console line is "Point your belly to the ball and Jump!"'
press C-d
wait_for "[exit "
screen | grep -qxF "[exit 2]" ||
    fail "after a failed module reload, a good one and a failed expectation the session ended with $(screen | grep -o '\[exit [0-9]*\]'), expected [exit 2]"

# ---- a word beyond ASCII, typed in a UTF-8 locale, reaches the host whole; a malformed line
# is reported, and alone it leaves the status 0
start "LC_ALL=C.UTF-8 $host_command"
type_text "console grüße"
enter
wait_for "[host] unknown command: grüße"
type_text "ball over there"
enter
wait_for 'orbflick-host: stdin:2: expected `ball at X Y Z`, `ball velocity X Y Z` or `ball none`'
press C-d
wait_for "[exit "
screen | grep -qxF "[exit 0]" ||
    fail "a malformed line at a terminal ended the session with $(screen | grep -o '\[exit [0-9]*\]'), expected [exit 0]"

# ---- an exception out of the plugin ends the session at a terminal too, with status 1
start "$host_command"
type_text "fault IsInFreeplay"
enter
type_text "console orbflick"
press Enter
wait_for "orbflick-host: stdin:2: the plugin failed: injected fault in GameWrapper::IsInFreeplay"
wait_for "[exit "
screen | grep -qxF "[exit 1]" ||
    fail "an exception out of the plugin ended the session with $(screen | grep -o '\[exit [0-9]*\]'), expected [exit 1]"

# ---- in the C locale too a word beyond ASCII reaches the host whole; `quit` ends the session
# with the status so far, here 1 after a failed expectation
start "LC_ALL=C LANG=C $host_command"
type_text "console héllo"
enter
wait_for "[host] unknown command: héllo"
type_text 'expect log "nothing"'
enter
type_text "quit"
press Enter
wait_for "[exit "
screen | grep -qxF "[exit 1]" ||
    fail "quit after a failed expectation ended with $(screen | grep -o '\[exit [0-9]*\]'), expected [exit 1]"
[[ $(screen | grep -cxF "$greeting") -eq 1 ]] || fail "the greeting is not shown once"

# ---- a line editor that cannot be used (here a library by its run-time name that holds none
# of it) is told once, and lines are read as typed after the plain prompt
start "LD_LIBRARY_PATH=$(printf '%q' "$(dirname "$not_editor")") $host_command"
type_text "tick"
enter
type_text "quit"
press Enter
wait_for "[exit 0]"
reports=$(screen | grep -cxF "orbflick-host: no line editing: $(basename "$not_editor") lacks what the host uses of it; lines are read as typed")
[[ $reports -eq 1 ]] || fail "a line editor that cannot be used was told $reports times, not once"

# ---- a history that cannot be kept is reported once, and the session goes on. Its folder is
# a file here, whose name holds an escape byte: shown escaped, not sent to the terminal.
printf '%s' "$work/st"$'\e'"[31mate" >"$work/state-name"
touch "$(cat "$work/state-name")"
start "XDG_STATE_HOME=\"\$(cat $work/state-name)\" $host_command"
type_text "tick"
enter
type_text "tick"
enter
press C-d
wait_for "[exit 0]"
reports=$(screen | grep -c "orbflick-host: history .*; the session goes on without it")
[[ $reports -eq 1 ]] || fail "the history problem was reported $reports times, not once"
screen | grep -qF "orbflick-host: history $work/st\x1b[31mate/orbflick-host/history cannot be" ||
    fail "the history problem does not show the escape byte of its path as \\x1b"
# Types a world where every condition of a push holds, with the car and the ball at one spot.
bodies_at_one_spot() {
    local line
    for line in "freeplay on" "gamestate on" "ball at 0 0 0" "car at 0 0 0" "car wheels 4" "jump on"; do
        type_text "$line"
        enter
    done
}

# ---- outside a line, Ctrl-C interrupts the statement that runs and gives the prompt back:
# here a long run of ticks, seen to have begun when its first 500 ticks of cooldown give way to
# the bodies at one spot. The session goes on, and the interrupt alone leaves the status 0.
# Without XDG_STATE_HOME the history goes under HOME.
start "env -u XDG_STATE_HOME $host_command"
bodies_at_one_spot
type_text "tick 1000000000"
press Enter
wait_for "[host] no push on ticks 1 to 500: cooldown: 0 to 499 of 500 counted ticks"
press C-c
wait_for "[host] interrupted at tick "
screen | grep -q '^\[host\] interrupted at tick [1-9][0-9]* of 1000000000$' ||
    fail "the interrupt does not say at which tick of the run"
type_text "show"
enter
wait_for "# ticks delivered: "
press C-d
wait_for "[exit 0]"
grep -q "tick" "$HOME/.local/state/orbflick-host/history" 2>/dev/null ||
    fail "no history under HOME"

# ---- Tab where nothing can be typed as a word offers nothing, not even the names of files:
# a number, and the reader's refused `~` destructor names after `fault`. The session's folder
# holds one file, which a fallback to file names would complete.
mkdir "$work/folder"
touch "$work/folder/only-file"
# Types TEXT, Tab twice (the second lists what is offered), then a mark: the screen must be as
# before but for the mark.
tab_offers_nothing() {
    local before after marks prompts_before
    type_text "$1"
    wait_for "> $1"
    before=$(screen_text)
    marks=$(screen | grep -c "@")
    press Tab Tab
    type_text "@"
    # What Tab printed is on the screen before the mark is.
    wait_for "@" $((marks + 1))
    after=$(screen_text)
    if [[ $(tail -n 1 <<<"$after") != "$(tail -n 1 <<<"$before")@" ]]; then
        fail "Tab after \"$1\" changed the line: it reads \"$(tail -n 1 <<<"$after")\""
    fi
    [[ $after == "$before@" ]] ||
        fail "Tab after \"$1\" listed: $(tail -n 2 <<<"$after" | head -n 1 | tr -s ' ')"
    prompts_before=$(prompts)
    press C-c
    wait_for_prompts $((prompts_before + 1))
}
start "$host_command" "$work/folder"
tab_offers_nothing "tick "
tab_offers_nothing "fault ~"
press C-d
wait_for "[exit 0]"

# ---- a terminal on input and a file on output: the prompt and the greeting stay on the
# screen, the file holds only the session. A line holding a NUL byte (Ctrl-@) is refused, the
# rest of it passed over, and typing goes on.
start "$host_command >$(printf %q "$work/session.out")" "$work" "$greeting"
type_text "ju"
press C-@
type_text "mp on"
enter
wait_for "orbflick-host: stdin:1: a NUL byte is not text"
type_text "console flick"
enter
press C-d
wait_for "[exit 0]"
screen | grep -qF 'unknown statement' && fail "a part of the line with a NUL byte was read as a statement"
grep -qxF "[host] unknown command: flick" "$work/session.out" ||
    fail "the session's output file lacks the console's answer: $(head -c 300 "$work/session.out")"
if grep -q "^> \|help lists the statements" "$work/session.out"; then
    fail "the session's output file holds a prompt or the greeting: $(head -c 300 "$work/session.out")"
fi
# ---- output that cannot be written ends the session at the statement it failed in, also one
# that ends otherwise than held: here a run of ticks interrupted after its output (the module's
# record, the greeting, the explanations) outgrew a size limit of 200 bytes on its file.
start "trap '' XFSZ; prlimit --fsize=200 $host_command >$(printf %q "$work/limited.out")" "$work" \
    "help lists the statements"
bodies_at_one_spot
type_text "tick 1000000000"
press Enter
sleep 1
press C-c
wait_for "orbflick-host: cannot write standard output: File too large"
wait_for "[exit 2]"
echo "terminal session as expected"
