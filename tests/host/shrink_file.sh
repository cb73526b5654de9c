#!/usr/bin/env bash
# `--shrink SCENARIO`: a failing file down to its smallest form on standard output, which fails
# the same way with the module and holds with the right one; a crash and a hang kept as they
# were; a file that holds and one that does not read; the time bound and a stop.
# usage: shrink_file.sh linux|windows RIGHT_MODULE PUSH_999_MODULE TICK_TRAP_MODULE
#        TICK_HANG_MODULE HOST...
set -uo pipefail
platform=$1 right=$2 wrong=$3 trap_module=$4 hang_module=$5
shift 5
host=("$@")
# shellcheck source=platform_lib.sh
source "$(dirname "$0")/platform_lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

fail() {
    echo "FAIL: $1"
    [[ $# -gt 1 ]] && { echo "---- $2 (at most 20 lines)"; tail -n 20 "$2"; }
    exit 1
}
statements_of() { grep -vc '^#' "$1"; }
# The failure a line of standard error tells, without where: what two plays must share.
failure_of() { sed -n 's/^orbflick-host: [^ ]*:[0-9]*: //p' "$1" | head -n 1 | tr -d '\r'; }

# A belly flick with the right module's expectations, among many statements that change nothing
# the push needs.
{
    printf 'console orbflick\nshow\nfreeplay on\ngamestate on\nball at 3 4 0\n'
    printf 'ball velocity 10 20 30\ncar at 0 0 0\ncar wheels 4\ncar ground no\njump on\n'
    printf 'expect log "Point your belly to the ball and Jump!"\n'
    for ((i = 0; i < 8; i++)); do
        printf 'car wheels 3\ntick 20\nexpect no log\nconsole nothing_%d\n' "$i"
    done
    printf 'car wheels 4\ntick 340\nexpect no log\nexpect ball velocity 10 20 30\ntick\n'
    printf 'expect log "I'\''m shooting!"\nexpect ball velocity 610 820 30\ntick 3\nexpect no log\n'
} >long.scenario
"${host[@]}" --module "$right" long.scenario >/dev/null 2>&1 || fail "long: fails with the right module"

# A failing file: its smallest form on standard output, its failure and the shrink line last on
# standard error, told at the line of standard output it is at.
# Each try costs many times as much under Wine and the sanitizers: the time to end minimal
# everywhere.
"${host[@]}" --shrink --shrink-time 600 --module "$wrong" long.scenario >small.scenario 2>err
status=$?
[[ $status -eq 1 ]] || fail "long: exit status $status, expected 1" err
[[ $(wc -l <err) -eq 2 ]] || fail "long: standard error is not two lines" err
line=$(sed -n '1s/^orbflick-host: stdout:\([0-9]*\): expected ball velocity (610, 820, 30), but it is (609.4, 819.2, 30)$/\1/p' err)
[[ -n $line ]] || fail "long: the first line is not the failure of the push" err
[[ $(sed -n "${line}p" small.scenario) == "expect ball velocity 610 820 30" ]] ||
    fail "long: line $line of standard output is not the failing expectation" small.scenario
sed -n '2p' err | grep -qE '^orbflick-host: shrunk from 52 to [0-9]+ statements in [0-9]+\.[0-9] s \([0-9]+ sessions\)$' ||
    fail "long: the last line is not the shrink line" err
head -n 1 small.scenario | grep -qF "# the smallest form of long.scenario, by orbflick-host --shrink --module " ||
    fail "long: the output does not begin with what it is" small.scenario
sed -n '3p' small.scenario | grep -qF "# stdout:$line: expected ball velocity (610, 820, 30)" ||
    fail "long: the output's header does not say what it fails with" small.scenario
(($(statements_of small.scenario) < 52)) || fail "long: nothing was shrunk" small.scenario
"${host[@]}" --module "$wrong" small.scenario >/dev/null 2>again.err
[[ $? -eq 1 && $(failure_of again.err) == "$(failure_of err)" ]] ||
    fail "long: the smallest form fails otherwise with the module" again.err
"${host[@]}" --module "$right" small.scenario >/dev/null 2>right.err ||
    fail "long: the smallest form fails with the right module" right.err
echo "pass: a failing file"

# A crash: the same crash, and no replay file from any try.
printf 'freeplay on\nconsole orbflick\ngamestate on\ntick 2\nball at 1 2 3\ntick 10\nexpect no log\n' >crash.scenario
"${host[@]}" --no-shrink --module "$trap_module" crash.scenario >/dev/null 2>first.err
rm -f orbflick-crash-*.scenario
"${host[@]}" --shrink --module "$trap_module" crash.scenario >small.scenario 2>err
status=$?
[[ $status -eq 3 ]] || fail "crash: exit status $status, expected 3" err
[[ -z $(ls orbflick-crash-* 2>/dev/null) ]] || fail "crash: a try wrote a replay: $(ls orbflick-crash-*)"
[[ $(grep -v '^#' small.scenario) == "tick 3" ]] || fail "crash: the smallest form is not \"tick 3\"" small.scenario
crash="the plugin crashed ($illegal, illegal instruction) during \"tick 3\" (tick 3 of 3); its last host call was GameWrapper::GetLocalCar"
[[ $(failure_of err) == "$crash" ]] || fail "crash: the smallest form's crash is told otherwise" err
"${host[@]}" --no-shrink --module "$trap_module" small.scenario >/dev/null 2>again.err
[[ $? -eq 3 && $(failure_of again.err) == "$crash" ]] || fail "crash: the smallest form crashes otherwise" again.err
rm -f orbflick-crash-*.scenario
echo "pass: a crash"

# A hang, each try within the timeout.
printf 'freeplay on\ntick 5\nconsole orbflick\n' >hang.scenario
"${host[@]}" --shrink --module "$hang_module" --timeout 1 hang.scenario >small.scenario 2>err
status=$?
[[ $status -eq 3 ]] || fail "hang: exit status $status, expected 3" err
[[ $(grep -v '^#' small.scenario) == "tick 3" ]] || fail "hang: the smallest form is not \"tick 3\"" small.scenario
grep -qx 'orbflick-host: stdout:5: the plugin did not return within 1 s during "tick 3" (tick 3 of 3); its last host call was GameWrapper::GetLocalCar' err ||
    fail "hang: the smallest form's hang is not told" err
echo "pass: a hang"

# A file that holds, and one that does not read: one line, nothing on standard output.
printf 'tick 2\n' >holds.scenario
"${host[@]}" --shrink --module "$right" holds.scenario >out 2>err
status=$?
[[ $status -eq 0 && ! -s out && $(cat err) == "orbflick-host: holds.scenario holds: nothing to shrink" ]] ||
    fail "holds: status $status, or not the one line" err
printf 'tick 2\nbogus\n' >malformed.scenario
"${host[@]}" --shrink --module "$right" malformed.scenario >out 2>err
status=$?
[[ $status -eq 2 && ! -s out && $(wc -l <err) -eq 1 ]] || fail "malformed: status $status, or not one line" err
grep -q '^orbflick-host: malformed.scenario:2: ' err || fail "malformed: the line is not named" err
echo "pass: a file that holds, and one that does not read"

# The time bound and a stop, told in a file whose every try of a hang lasts the second of its
# --timeout: the smallest form so far, still hanging the same way, said to be maybe not the
# smallest, with the hang's status.
printf 'freeplay on\ngamestate on\ntick 5\nconsole orbflick\n' >slow.scenario
"${host[@]}" --shrink --shrink-time 1 --timeout 1 --module "$hang_module" slow.scenario >small.scenario 2>err
status=$?
[[ $status -eq 3 ]] || fail "time: exit status $status, expected 3" err
tail -n 1 err | grep -qE '; the shrink time of 1\.0 s ran out: maybe not the smallest$' ||
    fail "time: the shrink line does not say the time ran out" err
"${host[@]}" --no-shrink --timeout 1 --module "$hang_module" --crash-dir again small.scenario >/dev/null 2>again.err
[[ $? -eq 3 && $(failure_of again.err) == "$(failure_of err)" ]] ||
    fail "time: the form so far hangs otherwise" again.err
rm -rf again
echo "pass: the time bound"

# A stop, while the tries play (after the first play's second): said to be stopped.
if [[ $platform == windows ]]; then
    echo "skip: a stop, which needs a POSIX signal"
    exit 0
fi
"${host[@]}" --shrink --timeout 1 --module "$hang_module" slow.scenario >small.scenario 2>err &
pid=$!
sleep 2
kill -TERM "$pid"
wait "$pid"
status=$?
[[ $status -eq 3 ]] || fail "stop: exit status $status, expected 3" err
tail -n 1 err | grep -qE '; stopped: maybe not the smallest$' || fail "stop: the shrink line does not say it stopped" err
"${host[@]}" --no-shrink --timeout 1 --module "$hang_module" --crash-dir again small.scenario >/dev/null 2>again.err
[[ $? -eq 3 && $(failure_of again.err) == "$(failure_of err)" ]] ||
    fail "stop: the form so far hangs otherwise" again.err
echo "pass: a stop"
