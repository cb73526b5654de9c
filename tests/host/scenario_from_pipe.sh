#!/usr/bin/env bash
# A scenario named by a path that is no regular file, a pipe from process substitution or a
# FIFO written once, can be read only once: a supervised session plays what the supervisor read,
# as the host's own process does, with the same output and status. A failed expectation and a
# crash from a pipe are told at the name given, and the crash's replay holds what was played.
# usage: scenario_from_pipe.sh SCENARIOS TICK_TRAP_MODULE HOST...
set -uo pipefail
scenarios=$1 tick_trap=$2
shift 2
host=("$@")
platform=linux
# shellcheck source=platform_lib.sh
source "$(dirname "$0")/platform_lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0

# run ARGUMENTS... NAME: the host with the scenario NAME last; its status, output and error in
# status, out and err. A host that waits for ever on a pipe is ended.
run() {
    name=${*: -1}
    timeout -k 5 60 "${host[@]}" "$@" >out 2>err
    status=$?
}
# play HOW MODE TEXT: TEXT as the scenario, from process substitution or a FIFO written once,
# supervised or --in-process.
play() {
    local how=$1 mode=$2 text=$3 own=() writer
    [[ $mode == --in-process ]] && own=(--in-process)
    if [[ $how == substitution ]]; then
        run "${own[@]}" <(printf '%s' "$text")
    else
        rm -f fifo && mkfifo fifo
        # The open waits for the host's: bounded, so a host that never opens it holds nothing.
        # shellcheck disable=SC2016 # expanded by the shell that writes
        timeout 60 sh -c 'printf "%s" "$1" >fifo' sh "$text" &
        writer=$!
        run "${own[@]}" fifo
        kill "$writer" 2>/dev/null
        wait "$writer" 2>/dev/null
    fi
}
# judge WHAT STATUS OUT ERR: the last run's status and streams, the module's source file in its
# record read from its folder on, and {} in ERR standing for the scenario's name.
judge() {
    local what=$1 expected_out=$3 expected_err=${4//\{\}/$name} got_out got_err
    got_out=$(sed -E 's#^(\[host\] module .* from )/.*/([^/]+/[^/]+)$#\1…/\2#' out)
    got_err=$(grep -Ev "$frame_lines" err)
    if [[ $status -ne $2 || $got_out != "$expected_out" || $got_err != "$expected_err" ]]; then
        echo "FAIL: $what: exit status $status, expected $2; or the output differs"
        echo "---- standard output"
        echo "$got_out"
        echo "---- expected"
        echo "$expected_out"
        echo "---- standard error"
        echo "$got_err"
        echo "---- expected"
        echo "$expected_err"
        failures=$((failures + 1))
    else
        echo "pass: $what"
    fi
}

record='[host] module OrbFlick "Orbflick" version 1.0.0.108 from …/OrbFlick/OrbFlick.cpp'
greeting='Point your belly to the ball and Jump!'
belly_flick=$(<"$scenarios/belly_flick.scenario")$'\n'
for how in substitution fifo; do
    for mode in supervised --in-process; do
        play $how $mode "$belly_flick"
        judge "the belly flick, from $how, $mode" 0 "$record
$greeting
[host] push on tick 501: car (0, 0, 0), ball (3, 4, 0), velocity (10, 20, 30) -> (610, 820, 30)
I'm shooting!" ""
        play $how $mode $'tick\nexpect no log\nconsole after\n'
        judge "a failed expectation, from $how, $mode" 1 "$record
$greeting" "orbflick-host: {}:2: expected no log, but \"$greeting\" is waiting"
    done
done

# A crash: told at the line of the pipe, and the replay holds the statements up to it, the run
# of ticks cut at the one that trapped.
run --no-shrink --module "$tick_trap" <(printf 'freeplay on\ntick 10\ncar at 0 0 0\n')
replay=$(sed -n 's/^orbflick-host: replay: //p' err)
replayed=$([[ -f $replay ]] && grep -v '^#' "$replay")
line1='orbflick-host: {}:2: the plugin crashed (SIGILL, illegal instruction) during "tick 10" (tick 3 of 10); its last host call was GameWrapper::GetLocalCar'
judge "a crash, from substitution" 3 \
    '[host] module Faulty "Faulty" version 0.0.0.1 from …/modules/faulty_module.cpp' "$line1
orbflick-host: replay: $replay"
if [[ $replayed != $'freeplay on\ntick 3' ]]; then
    echo "FAIL: the crash's replay $replay does not hold \"freeplay on\" and \"tick 3\": $replayed"
    failures=$((failures + 1))
fi

exit $((failures == 0 ? 0 : 1))
