#!/usr/bin/env bash
# SIGINT and SIGTERM from outside a terminal end a session in order: the run of ticks stops
# between two ticks, the plugin is unloaded (its onUnload and deleteMe say so on the console),
# standard output ends with a whole line, and the status is 128 and the signal's
# number. During a call into the plugin that does not return, the signal ends the child and the
# hang is reported instead, with status 3.
# A slow reader of the output is no hang either.
# usage: signal_session.sh HANGING_MODULE MODULE HOST
# The hanging module hangs in its command only; its ticks are short.
set -uo pipefail
hanging=$1 orbflick=$2 host=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
printf 'freeplay on\ngamestate on\ntick 1000000000\n' >long.scenario

fail() {
    echo "FAIL: $1"
    [[ $# -gt 1 ]] && { echo "---- $2 (at most 10 lines)"; tail -n 10 "$2"; }
    exit 1
}

# signalled SIGNAL HOST_ARGUMENTS...: runs the host, the end of its standard output in out (a
# trace of the ticks before it is long) and its standard error in err, sends it SIGNAL a second
# later and sets `status` to its exit status.
signalled() {
    local signal=$1
    shift
    "$host" "$@" > >(tail -n 30 >out) 2>err &
    local pid=$!
    sleep 1
    kill "-$signal" "$pid"
    wait "$pid"
    status=$?
    sleep 0.2 # for tail to finish
}

# ends_in_order NAME SIGNAL STATUS [OPTION...]
ends_in_order() {
    local name=$1 signal=$2 expected=$3
    shift 3
    signalled "$signal" --module "$hanging" --trace "$@" long.scenario
    [[ $status -eq $expected ]] || fail "$name: exit status $status, expected $expected" err
    [[ ! -s err ]] || fail "$name: something on standard error" err
    [[ $(grep -v '^\[call\]' out | tail -n 2 | tr '\n' ' ') == "onUnload ran deleteMe ran " ]] ||
        fail "$name: the plugin was not unloaded in order" out
    [[ $(tail -c 1 out | od -An -c | tr -d ' ') == '\n' ]] ||
        fail "$name: standard output ends in the middle of a line" out
    echo "pass: $name"
}
ends_in_order "SIGTERM" TERM 143
ends_in_order "SIGINT" INT 130
ends_in_order "SIGTERM in the host's own process" TERM 143 --in-process

# A hang: the signal does not wait for the timeout.
printf 'console orbflick\n' >hang.scenario
signalled TERM --module "$hanging" --timeout 0 hang.scenario
[[ $status -eq 3 ]] || fail "hang: exit status $status, expected 3" err
grep -q '^orbflick-host: hang.scenario:1: the plugin did not return when interrupted during "console orbflick"' err ||
    fail "hang: the hang is not reported" err
tail -n 1 err | grep -q '^orbflick-host: replay: orbflick-crash-' || fail "hang: no replay named last" err
echo "pass: hang"

# A slow reader of standard output is no hang: the child waits on its own output, not on the
# plugin. Each push writes two lines; a million ticks fill the pipe many times over.
printf 'freeplay on\ngamestate on\nball at 3 4 0\ncar at 0 0 0\ncar wheels 4\njump on\ntick 1000000\n' >pushes.scenario
( "$host" --module "$orbflick" --timeout 1 pushes.scenario 2>err; echo $? >status ) | (sleep 3; cat >/dev/null)
[[ $(cat status) -eq 0 ]] || fail "slow reader: exit status $(cat status), expected 0" err
echo "pass: slow reader"

# A random session stopped by a signal says how far it got.
signalled INT --module "$orbflick" --fuzz --ticks 10000000000
[[ $status -eq 130 ]] || fail "fuzz: exit status $status, expected 130" err
grep -Eq '^fuzz: seed 1: stopped (after [0-9]+ ticks, [0-9]+ pushes|in step [0-9]+, a run of ticks), no difference so far$' out ||
    fail "fuzz: no line on how far it got" out
echo "pass: fuzz"
