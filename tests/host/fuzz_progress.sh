#!/usr/bin/env bash
# A long --fuzz with standard error at a terminal shows a progress line there as it plays, and
# erases it before whatever comes next, which starts on a clean line: the session's own lines
# at its end, the report of its crash, or a campaign's lines. Seen in the bytes written to a
# real pseudo-terminal (tmux) and on its screen. With standard error redirected there is none,
# on the terminal or in the file: no carriage return, no escape, the same lines as a run far
# from any terminal.
# usage: fuzz_progress.sh TICKS MODULE HOST, TICKS enough for a few seconds
set -uo pipefail
ticks=$1 module=$2 host=$3
# shellcheck source=terminal_lib.sh
source "$(dirname "$0")/terminal_lib.sh"
fuzz=$(printf '%q --fuzz --seed 1 --ticks %q --module %q' "$host" "$ticks" "$module")
ends='orbflick-host: fuzz: seed 1: '
result="fuzz: seed 1: $ticks ticks, [0-9]+ push(es)?, no difference"
# Past its first second a session has played ticks: the time left is known.
line=$'\rfuzz: 0 of 1 session, [0-9.]+[kMG]? ticks/s, [0-9]+ push(es)?, ([0-9]+ s|[0-9]+:[0-9]{2}) left\e\\[K'

# Starts COMMAND in a fresh session, what it writes to the terminal kept whole in the file RAW
# from its first byte.
begin() {
    tm kill-session -t s 2>/dev/null
    rm -f "$work/go"
    tm new-session -d -s s -x 150 -y 80 -c "$work" \
        "until [ -e go ]; do sleep 0.05; done; $1; echo \"[exit \$?]\"; sleep 600" ||
        fail "tmux would not start"
    tm pipe-pane -t s -o "cat >>$(printf %q "$2")" || fail "tmux would not keep what is written"
    touch "$work/go"
}
# Waits for the command's end, and its status to be STATUS.
ended() {
    local i
    for ((i = 0; i < 600; i++)); do
        screen | grep -qF '[exit ' && break
        sleep 0.1
    done
    screen | grep -qxF "[exit $1]" || fail "the session did not end with status $1"
}
# What RAW holds: at least one progress line, erased just before the first line starting with
# LEAD, and none after (none starting with PROGRESS, by default a single session's); and the
# screen shows only lines starting with LEAD, and the status.
erased_before() {
    local raw before after shown progress=${3:-fuzz: 0 of 1}
    raw=$(<"$1")
    [[ $raw == *"$2"* ]] || fail "the terminal never got a line starting with: $2"
    before=${raw%%"$2"*} after=${raw#*"$2"}
    shown=$(grep -caE -- "$line" <<<"${before//$'\r'/$'\n\r'}")
    ((shown >= 1)) || fail "no progress line before the lines after it: $(printf %q "$before")"
    [[ $before == *$'\e[K\r\e[K' ]] ||
        fail "the progress line was not erased just before: $2 ($(printf %q "${before:$((${#before} > 120 ? ${#before} - 120 : 0))}"))"
    [[ $after != *"$progress"* ]] || fail "a progress line came after: $2"
    while IFS= read -r shown_line; do
        [[ $shown_line == "$2"* || $shown_line == "[exit "* ]] ||
            fail "the screen shows a line garbled or left: $shown_line"
    done < <(screen_text)
}

# ---- standard error at the terminal, standard output to a file: the session's own lines
begin "$fuzz >out" "$work/raw"
ended 0
erased_before "$work/raw" "$ends"
grep -qE -- "^$result\$" "$work/out" || fail "standard output is not the result: $(cat "$work/out")"

# ---- a crash while the line is up: erased before the crash's report
begin "$fuzz --no-shrink --crash-dir crashes >out" "$work/raw_crash"
wait_for "fuzz: 0 of 1 session, "
supervisor=$(pgrep -P "$(tm display-message -p -t s '#{pane_pid}')" -x orbflick-host)
child=$(pgrep -P "$supervisor")
[[ -n $child ]] || fail "no child of the supervisor to crash"
kill -SEGV "$child"
ended 3
erased_before "$work/raw_crash" "orbflick-host: "
wait_for "the plugin crashed (SIGSEGV, segmentation fault)"

# ---- a campaign: its own line, the sessions done of all, erased before the lines it ends with
campaign=$(printf '%q --fuzz --runs 4 --jobs 2 --no-failures --ticks %q --module %q' "$host" \
    "$((ticks / 2))" "$module")
single_line=$line
line=$'\rfuzz: [0-4] of 4 sessions, [0-9.]+[kMG]? ticks/s, [0-9]+ push(es)?, ([0-9]+ s|[0-9]+:[0-9]{2}) left\e\\[K'
begin "$campaign >out" "$work/raw_campaign"
ended 0
erased_before "$work/raw_campaign" "orbflick-host: fuzz: seeds 1 to 4: " "fuzz: 0 of 4"
grep -qE -- "^fuzz: seeds 1 to 4: 4 sessions, $((4 * (ticks / 2))) ticks, " "$work/out" ||
    fail "the campaign's standard output is not its summary: $(cat "$work/out")"
line=$single_line

# ---- standard error to a file, standard output at the terminal
begin "$fuzz 2>err" "$work/raw_redirected"
ended 0
[[ $(<"$work/raw_redirected") != *"fuzz: 0 of 1"* ]] ||
    fail "a progress line reached the terminal with standard error redirected"
screen_text | grep -qE -- "^$result\$" || fail "the terminal did not show the result"
LC_ALL=C grep -q $'[\r\e]' "$work/err" &&
    fail "standard error redirected holds a carriage return or an escape: $(cat -v "$work/err")"
"$host" --fuzz --seed 1 --ticks "$ticks" --module "$module" </dev/null >"$work/plain_out" \
    2>"$work/plain_err"
grep -q "^$ends" "$work/plain_err" ||
    fail "with no terminal, the session's lines are missing: $(cat "$work/plain_err")"
cmp -s "$work/err" "$work/plain_err" ||
    fail "standard error differs from a run with no terminal: $(diff "$work/plain_err" "$work/err")"
echo "a progress line at a terminal, erased before the session's lines, before a crash's report and before a campaign's lines; none with standard error redirected"
