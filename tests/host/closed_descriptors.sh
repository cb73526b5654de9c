#!/usr/bin/env bash
# A standard descriptor closed by whoever started the host: a supervised session ends as one in
# the host's own process does, with the same messages and the same status, for the child has
# the host's standard descriptors and the page and the link keep clear of them. Standard input
# that cannot be read is told so, not taken for its end. A crash with
# standard error closed still leaves the replay of what the page says.
# usage: closed_descriptors.sh SCENARIOS_FOLDER TICK_TRAP_MODULE HOST
set -uo pipefail
scenarios=$1 tick_trap=$2 host=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0

record='[host] module OrbFlick "Orbflick" version 1.0.0.108 from …/OrbFlick/OrbFlick.cpp'
greeting='Point your belly to the ball and Jump!'
push='[host] push on tick 501: car (0, 0, 0), ball (3, 4, 0), velocity (10, 20, 30) -> (610, 820, 30)'
belly_flick="$record
$greeting
$push
I'm shooting!"
printf 'expect log "never written"\n' >failing.scenario

# played CLOSED ARGUMENTS...: the host with the descriptors CLOSED ("1", "0 1 2") closed, its
# standard input from $input when that is set, its standard output in out and its standard
# error in err (the record's folder as …); sets status,
# 124 when it ran for a minute: a supervisor reading its link as standard input waits forever.
played() {
    local closed=$1
    shift
    : >out
    : >err
    # shellcheck disable=SC2086 # one word for each descriptor
    (
        [[ -n ${input:-} ]] && exec <"$input"
        for fd in $closed; do eval "exec $fd>&-"; done
        exec timeout -k 5 60 "$host" "$@"
    ) >out 2>err
    status=$?
    sed -i 's|^\(\[host\] module .* from \).*\(/OrbFlick/OrbFlick\.cpp\)$|\1…\2|' out
}

# same NAME CLOSED STATUS OUT ERR ARGUMENTS...: supervised and in the host's own process, the
# status and both streams are these; OUT or ERR "closed" is a stream not looked at.
same() {
    local name=$1 closed=$2 want=$3 out=$4 err=$5
    shift 5
    local mode
    for mode in supervised --in-process; do
        if [[ $mode == supervised ]]; then
            played "$closed" "$@"
        else
            played "$closed" --in-process "$@"
        fi
        if [[ $status != "$want" || ($out != closed && $(cat out) != "$out") ||
            ($err != closed && $(cat err) != "$err") ]]; then
            echo "FAIL: $name ($mode): status $status (expected $want), or a stream differs"
            echo "---- standard output (expected: ${out:-nothing})"
            head -c 2000 out
            echo "---- standard error (expected: ${err:-nothing})"
            head -c 2000 err
            failures=$((failures + 1))
        else
            echo "pass: $name ($mode)"
        fi
    done
}

same "standard input closed" 0 0 "$belly_flick" "" "$scenarios/belly_flick.scenario"
same "standard input closed and named" 0 2 "$record
$greeting" "orbflick-host: cannot read standard input: Bad file descriptor" -
input=. same "a folder as standard input" "" 2 "$record
$greeting" "orbflick-host: cannot read standard input: Is a directory" -
same "standard output closed" 1 2 closed \
    "orbflick-host: cannot write standard output: Bad file descriptor" \
    "$scenarios/belly_flick.scenario"
same "standard error closed" 2 0 "$belly_flick" closed "$scenarios/belly_flick.scenario"
same "standard error closed, a failure to tell" 2 2 "$record
$greeting" closed failing.scenario
same "all three closed" "0 1 2" 2 closed closed "$scenarios/belly_flick.scenario"

# The report of a crash cannot be written, which makes the status 2 as any failed write does;
# the replay holds what ran, read from an intact page.
printf 'freeplay on\ntick 10\ntick 10\n' >trap.scenario
mkdir crashes
played 2 --no-shrink --module "$tick_trap" --crash-dir crashes trap.scenario
replays=(crashes/orbflick-crash-*.scenario)
expected='# trap.scenario:2: the plugin crashed (SIGILL, illegal instruction) during "tick 10" (tick 3 of 10); its last host call was GameWrapper::GetLocalCar
freeplay on
tick 3'
if [[ $status != 2 || ${#replays[@]} != 1 || ! -f ${replays[0]} ||
    $(tail -n +2 "${replays[0]}") != "$expected" ]]; then
    echo "FAIL: a crash with standard error closed: status $status (expected 2), or the replay differs"
    echo "---- the replay, but its first line (expected: $expected)"
    [[ -f ${replays[0]} ]] && tail -n +2 "${replays[0]}"
    failures=$((failures + 1))
else
    echo "pass: a crash with standard error closed"
fi

exit $((failures == 0 ? 0 : 1))
