#!/usr/bin/env bash
# A sanitizer's report from the plugin, in a host built with AddressSanitizer: a read of freed
# memory and a signed overflow are crashes named by the report's summary, status 3, the report
# shown whole on standard error before the crash line, the user's own sanitizer options kept,
# and a replay that crashes the same way; in a suite the report is the crashing file's output and
# its JUnit system-err. A plain exit(1), the status a report ends a process with, is still the
# plugin ending the process. Nothing is left in the temporary folder.
# usage: sanitizer_reports.sh USE_AFTER_FREE_MODULE OVERFLOW_MODULE EXIT_ONE_MODULE HOST...
set -uo pipefail
freed=$1 overflow=$2 exit_one=$3
shift 3
host=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir tmp
export TMPDIR=$work/tmp

fail() {
    echo "FAIL: $1"
    [[ $# -gt 1 ]] && { echo "---- $2 (at most 30 lines)"; tail -n 30 "$2"; }
    exit 1
}
replay_of() { tail -n 1 "$1" | sed -n 's/^orbflick-host: replay: //p'; }
crash_of() { sed -n 's/^orbflick-host: .*\(the plugin crashed ([^)]*)\) during .*/\1/p' "$1"; }
# The number of the first line of FILE that holds TEXT; "" for none.
line_of() { grep -nF -m 1 -- "$2" "$1" | cut -d: -f1; }
nothing_left() {
    [[ -z $(ls -A tmp) ]] || fail "$1: the temporary folder keeps $(ls -A tmp)"
}

# in_order NAME FILE SUMMARY TEXT...: the report's summary there once, and each TEXT on a line
# after the one before.
in_order() {
    local name=$1 file=$2 summary=$3 text at last=0
    shift 3
    [[ $(grep -cF -- "$summary" "$file") -eq 1 ]] ||
        fail "$name: the report's summary is not there once: $summary" "$file"
    for text in "$@"; do
        at=$(line_of "$file" "$text")
        [[ -n $at ]] || fail "$name: no line holds: $text" "$file"
        ((at > last)) || fail "$name: out of order: $text" "$file"
        last=$at
    done
}

# ---- a read of freed memory, its replay shrunk; the user's option leaves out the legend
printf 'freeplay on\ncar at 1 2 3\ntick 10\n' >freed.scenario
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}print_legend=0 \
    "${host[@]}" --module "$freed" freed.scenario >out 2>err
status=$?
[[ $status -eq 3 ]] || fail "freed: exit status $status, expected 3" err
line='orbflick-host: freed.scenario:3: the plugin crashed (AddressSanitizer: heap-use-after-free) during "tick 10" (tick 3 of 10); its last host call was GameWrapper::GetLocalCar'
summary='SUMMARY: AddressSanitizer: heap-use-after-free '
in_order freed err "$summary" 'ERROR: AddressSanitizer: heap-use-after-free on address' "$summary" \
    "$line"
grep -qxF -- "$line" err || fail "freed: the crash line is not whole" err
grep -q '^    #0 0x' err || fail "freed: the report holds no stack" err
! grep -q 'Shadow byte legend' err || fail "freed: the user's print_legend=0 was not kept" err
grep -qE '^orbflick-host: shrunk from 3 to 1 statements? in ' err || fail "freed: no shrink line from 3 to 1" err
replay=$(replay_of err)
[[ -f $replay ]] || fail "freed: the last line names no replay" err
[[ $(grep -v '^#' "$replay") == "tick 3" ]] || fail "freed: the replay is not the one tick run" "$replay"
"${host[@]}" --module "$freed" --no-shrink --crash-dir again "$replay" >/dev/null 2>again.err
status=$?
[[ $status -eq 3 && $(crash_of again.err) == 'the plugin crashed (AddressSanitizer: heap-use-after-free)' ]] ||
    fail "freed: the replay played again ends with $status and crashes otherwise" again.err
nothing_left freed
echo "pass: freed"

# ---- a signed overflow, which only UndefinedBehaviorSanitizer stops; its stack as the user asks
printf 'tick 10\n' >overflow.scenario
UBSAN_OPTIONS=print_stacktrace=1 "${host[@]}" --module "$overflow" --no-shrink overflow.scenario \
    >out 2>err
status=$?
[[ $status -eq 3 ]] || fail "overflow: exit status $status, expected 3" err
summary='SUMMARY: UndefinedBehaviorSanitizer: undefined-behavior '
line='orbflick-host: overflow.scenario:1: the plugin crashed (UndefinedBehaviorSanitizer: undefined-behavior) during "tick 10" (tick 3 of 10); its last host call was GameWrapper::GetLocalCar'
in_order overflow err "$summary" \
    "runtime error: signed integer overflow: 2147483647 + 1 cannot be represented in type 'int'" \
    "$summary" "$line"
grep -qxF -- "$line" err || fail "overflow: the crash line is not whole" err
grep -q '^    #0 0x' err || fail "overflow: the user's print_stacktrace=1 was not kept" err
[[ -f $(replay_of err) ]] || fail "overflow: the last line names no replay" err
nothing_left overflow
echo "pass: overflow"

# ---- the plugin's own exit(1): no report, an ended process
"${host[@]}" --module "$exit_one" --no-shrink overflow.scenario >out 2>err
status=$?
[[ $status -eq 3 ]] || fail "exit: exit status $status, expected 3" err
grep -qxF 'orbflick-host: overflow.scenario:1: the plugin ended the process (status 1) during "tick 10" (tick 3 of 10); its last host call was GameWrapper::GetLocalCar' err ||
    fail "exit: not told as the plugin ending the process with status 1" err
! grep -q 'SUMMARY:' err || fail "exit: a sanitizer's summary where there was none" err
nothing_left exit
echo "pass: exit"

# ---- a suite: the report is the crashing file's output, after its line, and its system-err
mkdir suite
cp overflow.scenario suite/freed.scenario
"${host[@]}" --each -j 1 --junit report.xml --module "$freed" suite >out 2>err
status=$?
[[ $status -eq 3 ]] || fail "suite: exit status $status, expected 3" out
summary='SUMMARY: AddressSanitizer: heap-use-after-free '
in_order suite out "$summary" \
    'CRASH suite/freed.scenario:1: the plugin crashed (AddressSanitizer: heap-use-after-free) during "tick 10" (tick 3 of 10)' \
    'ERROR: AddressSanitizer: heap-use-after-free on address' "$summary"
[[ ! -s err ]] || fail "suite: standard error is not empty" err
python3 - report.xml <<'PY' || fail "suite: the JUnit report does not hold the report" report.xml
import sys, xml.etree.ElementTree as ET
case = ET.parse(sys.argv[1]).getroot().find("testsuite").find("testcase")
error = case.find("error")
assert error.get("message").startswith(
    "suite/freed.scenario:1: the plugin crashed (AddressSanitizer: heap-use-after-free) during"), error.attrib
err = case.find("system-err").text
assert "ERROR: AddressSanitizer: heap-use-after-free on address" in err, err
assert err.count("SUMMARY: AddressSanitizer: heap-use-after-free ") == 1, err
PY
nothing_left suite
echo "pass: suite"
