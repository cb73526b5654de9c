#!/usr/bin/env bash
# A person at a terminal: the host runs in a real pseudo-terminal (tmux); the test types
# statements, edits and recalls lines, completes words with Tab, asks for help, fails an
# expectation and goes on, then reads what the screen shows. History goes to a temporary folder.
# usage: terminal_session.sh HOST
set -uo pipefail
host=$1
work=$(mktemp -d)
socket="orbflick-test-$$"
tm() { tmux -L "$socket" -f /dev/null "$@"; }
trap 'tm kill-server 2>/dev/null; rm -rf "$work"' EXIT
command -v tmux >/dev/null || { echo "FAIL: tmux is not installed (scripts/test.sh installs it)"; exit 1; }
export HOME=$work/home XDG_STATE_HOME=$work/state
mkdir -p "$HOME"
history=$XDG_STATE_HOME/orbflick-host/history

screen() { tm capture-pane -p -J -S -500 -t s; }
fail() {
    echo "FAIL: $*"
    echo "---- screen"
    screen
    exit 1
}
# Waits until the screen shows TEXT (a fixed string) on at least N lines; 20 s at most.
wait_for() {
    local text=$1 n=${2:-1} i
    for ((i = 0; i < 200; i++)); do
        (($(screen | grep -cF -- "$text") >= n)) && return 0
        sleep 0.1
    done
    fail "the screen never showed $n line(s) with: $text"
}
prompts() { screen | grep -c '^> '; }
# Types literal text, then keys by name (Tab, Up, Home, C-r, ...).
type_text() { tm send-keys -t s -l -- "$1"; }
press() { tm send-keys -t s "$@"; }
# Enter, then wait for the next prompt.
enter() {
    local before
    before=$(prompts)
    press Enter
    wait_for_prompts $((before + 1))
}
wait_for_prompts() {
    local i
    for ((i = 0; i < 200; i++)); do
        (($(prompts) >= $1)) && return 0
        sleep 0.1
    done
    fail "no prompt number $1"
}
start() {
    tm kill-session -t s 2>/dev/null
    # The shell survives a Ctrl-C to report the host's exit status.
    tm new-session -d -s s -x 150 -y 80 "trap : INT; $1; echo \"[exit \$?]\"; sleep 600" ||
        fail "tmux would not start"
    wait_for "Point your belly to the ball and Jump!"
    wait_for_prompts 1
}
host_command=$(printf '%q --explain' "$host")

# ---- the first session
start "$host_command"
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
type_text "help tick"
enter
wait_for "delivers N viewport tick events"
press C-d
wait_for "[exit 1]"
grep -q "help" "$history" 2>/dev/null || fail "no history in $history"

# ---- a second session finds the first one's lines; Ctrl-C abandons a line, not the session
start "$host_command"
type_text "gamestate o"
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

# ---- a word beyond ASCII, typed in a UTF-8 locale, reaches the host whole
start "LC_ALL=C.UTF-8 $host_command"
type_text "console grüße"
enter
wait_for "[host] unknown command: grüße"
press C-d
wait_for "[exit 0]"

# ---- a history that cannot be kept is reported once, and the session goes on
touch "$work/a-file"
start "XDG_STATE_HOME=$work/a-file/state $host_command"
type_text "tick"
enter
type_text "tick"
enter
press C-d
wait_for "[exit 0]"
reports=$(screen | grep -c "orbflick-host: history .*; the session goes on without it")
[[ $reports -eq 1 ]] || fail "the history problem was reported $reports times, not once"
# ---- outside a line, Ctrl-C ends the session as usual: here a long run of ticks. Without
# XDG_STATE_HOME the history goes under HOME.
start "env -u XDG_STATE_HOME $host_command"
type_text "car at 0 0 0"
enter
type_text "jump on"
enter
type_text "tick 1000000000"
press Enter
wait_for ": not in free play"
press C-c
wait_for "[exit 130]"
grep -q "tick" "$HOME/.local/state/orbflick-host/history" 2>/dev/null ||
    fail "no history under HOME"
echo "terminal session as expected"
