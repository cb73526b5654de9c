# The helpers of the tests that play the host in a real pseudo-terminal (tmux): start a
# session, type, press keys, wait for the screen. Sourced; sets `work`, a fresh folder that
# goes with the test, and HOME and XDG_STATE_HOME inside it.
# start COMMAND [FOLDER] [TEXT] [busy]: TEXT is what the screen shows once the host is up (the
# module's greeting by default).
work=$(mktemp -d)
socket="orbflick-test-$$"
tm() { tmux -L "$socket" -f /dev/null "$@"; }
trap 'tm kill-server 2>/dev/null; rm -rf "$work"' EXIT
command -v tmux >/dev/null || { echo "FAIL: tmux is not installed (scripts/test.sh installs it)"; exit 1; }
export HOME=$work/home XDG_STATE_HOME=$work/state
mkdir -p "$HOME"
history=$XDG_STATE_HOME/orbflick-host/history
# A session that outlives the others keeps the server up: a new session started while the
# server is going away with the last one would fail.
tm new-session -d -s keep "sleep 3600" || { echo "FAIL: tmux would not start"; exit 1; }

screen() { tm capture-pane -p -J -S -500 -t s; }
# The screen without the empty lines below the last one written.
screen_text() { screen | awk '{ line[NR] = $0 } $0 != "" { last = NR } END { for (i = 1; i <= last; i++) print line[i] }'; }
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
typed=""
type_text() {
    tm send-keys -t s -l -- "$1"
    typed+=$1
}
press() { tm send-keys -t s "$@"; }
# Enter, then wait for the next prompt: the session goes on.
enter() {
    local before
    before=$(prompts)
    press Enter
    wait_for_prompts $((before + 1)) "after Enter on the line typed as: $typed"
    typed=""
}
wait_for_prompts() {
    local i
    for ((i = 0; i < 200; i++)); do
        (($(prompts) >= $1)) && return 0
        sleep 0.1
    done
    fail "no prompt number $1 ${2:-}"
}
# Starts COMMAND in a fresh session, in the folder FOLDER if given, and waits for TEXT and, unless
# a fourth argument says `busy`, the first prompt.
start() {
    tm kill-session -t s 2>/dev/null
    typed=""
    # The shell survives a Ctrl-C to report the host's exit status.
    tm new-session -d -s s -x 150 -y 80 -c "${2:-$work}" "trap : INT; $1; echo \"[exit \$?]\"; sleep 600" ||
        fail "tmux would not start"
    wait_for "${3:-Point your belly to the ball and Jump!}"
    [[ ${4:-} == busy ]] || wait_for_prompts 1
}
