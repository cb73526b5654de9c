#!/usr/bin/env bash
# SIGINT, SIGTERM and SIGHUP from outside a terminal end a session in order: the run of ticks
# stops between two ticks, the plugin is unloaded (its onUnload and deleteMe say so on the
# console), standard output ends with a whole line, and the status is 128 and the signal's
# number; a session waiting for its next line ends so at once. During a call into the plugin
# that does not return, the signal ends the child and the hang is reported instead, with status
# 3; in the host's own process a second signal ends it by the signal itself. A supervisor ended
# by SIGKILL, which it cannot heed, takes its child with it.
# A call under way when the signal comes is given a second to return, and a slow reader of the
# output is no hang either.
# usage: signal_session.sh HANGING_MODULE SLOW_MODULE MODULE HOST
# The hanging module hangs in its command only; its ticks are short. Each tick of the slow one
# takes a fifth of a second.
set -uo pipefail
hanging=$1 slow=$2 orbflick=$3 host=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
printf 'freeplay on\ngamestate on\ntick 1000000000\n' >long.scenario

fail() {
    echo "FAIL: $1"
    [[ $# -gt 1 ]] && { echo "---- $2 (at most 10 lines)"; tail -n 10 "$2"; }
    exit 1
}

# signalled SIGNAL HOST_ARGUMENTS...: runs the host, its standard input from the file `input`
# names (/dev/null without it), the end of its standard output in out (a trace of the ticks
# before it is long) and its standard error in err, sends it SIGNAL a second later and sets
# `status` to its exit status.
signalled() {
    local signal=$1
    shift
    "$host" "$@" <"${input:-/dev/null}" > >(tail -n 30 >out) 2>err &
    local pid=$!
    sleep 1
    kill "-$signal" "$pid"
    ended_within 10 "$pid"
    sleep 0.2 # for tail to finish
}

# ended_within SECONDS PID: waits for PID and sets `status` to its exit status; one still
# running after SECONDS is killed, and its status is then 137.
ended_within() {
    local i
    for ((i = 0; i < $1 * 10; i++)); do
        kill -0 "$2" 2>/dev/null || break
        sleep 0.1
    done
    ((i < $1 * 10)) || kill -KILL "$2"
    wait "$2"
    status=$?
}

# in_order NAME STATUS: the session just run ended in order with STATUS.
in_order() {
    local name=$1 expected=$2
    [[ $status -eq $expected ]] || fail "$name: exit status $status, expected $expected" err
    [[ ! -s err ]] || fail "$name: something on standard error" err
    [[ $(grep -v '^\[call\]' out | tail -n 2 | tr '\n' ' ') == "onUnload ran deleteMe ran " ]] ||
        fail "$name: the plugin was not unloaded in order" out
    [[ $(tail -c 1 out | od -An -c | tr -d ' ') == '\n' ]] ||
        fail "$name: standard output ends in the middle of a line" out
    echo "pass: $name"
}

# ends_in_order NAME SIGNAL STATUS SOURCE [OPTION...]: a long run of ticks from long.scenario,
# named as SOURCE, or from standard input for a SOURCE of -; of the module `module` names, the
# hanging one without it.
ends_in_order() {
    local name=$1 signal=$2 expected=$3 source=$4 input=/dev/null
    shift 4
    [[ $source == - ]] && input=long.scenario
    signalled "$signal" --module "${module:-$hanging}" --trace "$@" "$source"
    in_order "$name" "$expected"
}
ends_in_order "SIGTERM" TERM 143 long.scenario
ends_in_order "SIGINT" INT 130 long.scenario
ends_in_order "SIGHUP" HUP 129 long.scenario
ends_in_order "SIGTERM to a session from standard input" TERM 143 -
ends_in_order "SIGTERM in the host's own process" TERM 143 long.scenario --in-process
ends_in_order "SIGHUP in the host's own process" HUP 129 long.scenario --in-process
module=$slow ends_in_order "SIGTERM during a call that returns within a second" TERM 143 long.scenario

# Waiting for a line that does not come: the session ends at once, in order.
mkfifo idle
"$host" --module "$hanging" --trace <idle >out 2>err &
pid=$!
exec 3>idle
sleep 1
kill -TERM "$pid"
ended_within 5 "$pid"
exec 3>&-
in_order "SIGTERM while waiting for a line" 143

# A hang: the signal does not wait for the timeout.
printf 'console orbflick\n' >hang.scenario
signalled TERM --no-shrink --module "$hanging" --timeout 0 hang.scenario
[[ $status -eq 3 ]] || fail "hang: exit status $status, expected 3" err
grep -q '^orbflick-host: hang.scenario:1: the plugin did not return when interrupted during "console orbflick"' err ||
    fail "hang: the hang is not reported" err
tail -n 1 err | grep -q '^orbflick-host: replay: orbflick-crash-' || fail "hang: no replay named last" err
echo "pass: hang"

# In the host's own process nothing but a second signal ends a call that does not return: by
# the signal itself, with no orderly end.
"$host" --module "$hanging" --in-process hang.scenario >out 2>err &
pid=$!
sleep 1
kill -TERM "$pid"
sleep 0.5
kill -TERM "$pid"
ended_within 5 "$pid"
[[ $status -eq 143 ]] || fail "a second signal in the host's own process: exit status $status, expected 143" err
grep -q "onUnload ran" out && fail "a second signal in the host's own process: the plugin was unloaded" out
echo "pass: a second signal in the host's own process"

# A slow reader of standard output is no hang: the child waits on its own output, not on the
# plugin. Each push writes two lines; a million ticks fill the pipe many times over.
printf 'freeplay on\ngamestate on\nball at 3 4 0\ncar at 0 0 0\ncar wheels 4\njump on\ntick 1000000\n' >pushes.scenario
( "$host" --module "$orbflick" --timeout 1 pushes.scenario 2>err; echo $? >status ) | (sleep 3; cat >/dev/null)
[[ $(cat status) -eq 0 ]] || fail "slow reader: exit status $(cat status), expected 0" err
echo "pass: slow reader"

# SIGKILL to the supervisor: the child playing the session goes with it. A child that has gone
# may stay a zombie where nothing reaps orphans.
"$host" --module "$orbflick" long.scenario >/dev/null 2>err &
pid=$!
sleep 1
child=$(pgrep -P "$pid" | head -n 1)
[[ -n $child ]] || fail "SIGKILL to the supervisor: no child to watch" err
kill -KILL "$pid"
wait "$pid"
for ((i = 0; i < 100; i++)); do
    state=$(awk '{print $3}' "/proc/$child/stat" 2>/dev/null)
    [[ -z $state || $state == Z ]] && break
    sleep 0.1
done
[[ -z $state || $state == Z ]] || { kill -KILL "$child"; fail "SIGKILL to the supervisor: its child outlived it"; }
echo "pass: SIGKILL to the supervisor"

# A random session stopped by a signal says how far it got.
signalled INT --module "$orbflick" --fuzz --ticks 10000000000
[[ $status -eq 130 ]] || fail "fuzz: exit status $status, expected 130" err
grep -Eq '^fuzz: seed 1: stopped (after [0-9]+ ticks, [0-9]+ pushes|in step [0-9]+, a run of ticks), no difference so far$' out ||
    fail "fuzz: no line on how far it got" out
# And what it reached so far, on standard error: the statements first, the warning last if any.
grep -Eq '^orbflick-host: fuzz: seed 1: [0-9]+ statements: [0-9]+ ' err &&
    grep -Eq '^orbflick-host: fuzz: seed 1: shots that met every condition before the cooldown: ' err &&
    [[ $(grep -vc '^orbflick-host: fuzz: seed 1: ' err) -eq 0 ]] ||
    fail "fuzz: standard error does not hold only what the session reached" err
echo "pass: fuzz"
