#!/usr/bin/env bash
# `--each`: a folder of files that pass, fail, do not read and crash, one of them in a folder
# below and one in a dot-folder that is skipped: a line per file, a failing file's output after
# its line, the summary, the worst status, a fresh world per file, the crash's replay and its
# --shrink command, the same lines with two at once, GitHub's annotations, --failed after a
# mixed run and with no record, and a module that cannot be used refused once.
# usage: suite_each.sh linux|windows RIGHT_MODULE TICK_CRASH_MODULE BROKEN_MODULE SLOW_MODULE HOST...
set -uo pipefail
platform=$1 right=$2 crashing=$3 broken=$4 slow=$5
shift 5
host=("$@")
# shellcheck source=platform_lib.sh
source "$(dirname "$0")/platform_lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

fail() {
    echo "FAIL: $1"
    [[ $# -gt 1 ]] && { echo "---- $2 (at most 30 lines)"; tail -n 30 "$2"; }
    exit 1
}

mkdir -p suite/sub suite/.hidden
# Sets a ball moving; the next file passes only if it does not find it so.
printf 'ball at 3 4 0\nball velocity 10 20 30\n' >suite/a_pass.scenario
printf 'ball at 0 0 0\nexpect ball velocity 0 0 0\n' >suite/b_fresh.scenario
printf '# the plugin greets first\nexpect log "100%% <sure> & \xc3\xa9"\n' >suite/c_fail.scenario
printf 'tick 1\nbogus 1\n' >suite/d_malformed.scenario
printf 'gamestate on\ncar at 0 0 0\ntick 10\n' >suite/sub/e_crash.scenario
printf 'bogus\n' >suite/.hidden/skipped.scenario

# ---- one at a time: the files in name order, each line as it ends
"${host[@]}" --each -j 1 --junit report.xml --module "$crashing" suite >out 2>err
status=$?
[[ $status -eq 3 ]] || fail "mixed: exit status $status, expected 3 (a crash is the worst)" out
grep -E '^(PASS|FAIL|ERROR|CRASH) ' out >lines
expected_words=$'PASS suite/a_pass.scenario\nPASS suite/b_fresh.scenario\nFAIL suite/c_fail.scenario:2:\nERROR suite/d_malformed.scenario:2:\nCRASH suite/sub/e_crash.scenario:3:'
[[ $(cut -d ' ' -f 1,2 lines) == "$expected_words" ]] ||
    fail "mixed: the file lines are not one per file in name order, the dot-folder skipped" out
grep -qE '^PASS suite/a_pass\.scenario \([0-9]+\.[0-9]{2} s\)$' out ||
    fail "mixed: a passing file's line has no time" out
grep -qxF 'FAIL suite/c_fail.scenario:2: expected log "100% <sure> & é", but no console line is waiting' out ||
    fail "mixed: the failing file's line is not its place and message" out
grep -qxF 'ERROR suite/d_malformed.scenario:2: unknown statement "bogus"' out ||
    fail "mixed: the malformed file's line is not its place and message" out
grep -qE '^CRASH suite/sub/e_crash\.scenario:3: the plugin crashed \((SIGSEGV|0xC0000005)' out ||
    fail "mixed: the crash's line is not its place and the crash" out
# A failing file's output follows its line; a passing file's is not shown.
[[ $(grep -A 1 '^FAIL ' out | tail -n 1) == '[host] module Faulty "Faulty"'* ]] ||
    fail "mixed: the failing file's output does not follow its line" out
[[ $(grep -c '^\[host\] module' out) -eq 2 ]] ||
    fail "mixed: the output of other files than the failing and the crashing one is shown" out
tail -n 1 out | grep -qE '^2 passed, 3 failed \(1 error, 1 crashed\) in [0-9]+\.[0-9]{2} s$' ||
    fail "mixed: the summary is not the last line" out
[[ ! -s err ]] || fail "mixed: standard error is not empty" err

# The JUnit report, as a parser reads it: a testcase per file, a failure for the expectation,
# an error for the rest, the message the file's line, the output of a file that did not pass.
python3 - report.xml <<'PY' || fail "mixed: the JUnit report is not as expected" report.xml
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
suite = root.find("testsuite")
assert root.tag == "testsuites" and suite.get("name") == "orbflick-host", root.tag
assert (suite.get("tests"), suite.get("failures"), suite.get("errors")) == ("5", "1", "2"), suite.attrib
cases = {c.get("name"): c for c in suite.findall("testcase")}
assert sorted(cases) == ["suite/a_pass.scenario", "suite/b_fresh.scenario", "suite/c_fail.scenario",
                         "suite/d_malformed.scenario", "suite/sub/e_crash.scenario"], sorted(cases)
assert len(cases["suite/a_pass.scenario"]) == 0
failure = cases["suite/c_fail.scenario"].find("failure")
assert failure.get("message") == 'suite/c_fail.scenario:2: expected log "100% <sure> & \u00e9", but no console line is waiting', failure.get("message")
assert failure.get("type") == "expectation failed"
assert cases["suite/c_fail.scenario"].find("system-out").text.startswith('[host] module Faulty "Faulty"')
assert cases["suite/d_malformed.scenario"].find("error").get("message") == 'suite/d_malformed.scenario:2: unknown statement "bogus"'
crash = cases["suite/sub/e_crash.scenario"].find("error")
assert crash.get("type") == "crashed" and crash.get("message").startswith("suite/sub/e_crash.scenario:3: the plugin crashed"), crash.attrib
assert "replay: .orbflick-host/replays/" in crash.text, crash.text
PY

# The crash's replay, written as played under the host's own folder, and its --shrink command.
replay=$(sed -n 's/^  replay: //p' out)
[[ $replay == .orbflick-host/replays/orbflick-crash-*.scenario && -f $replay ]] ||
    fail "mixed: the crash's replay is not under .orbflick-host/replays/" out
[[ $(head -n 1 "$replay") == "# orbflick-host --module "*" suite/sub/e_crash.scenario" ]] ||
    fail "mixed: the replay does not name the command that plays its file" "$replay"
[[ $(grep -v '^#' "$replay") == $'gamestate on\ncar at 0 0 0\ntick 3' ]] ||
    fail "mixed: the replay is not the file as far as it played" "$replay"
grep -qxF "  shrink it with: orbflick-host --shrink --module $crashing $replay" out ||
    fail "mixed: the crash's line does not name the --shrink command of its replay" out

# ---- two at once: the same lines, each whole, each file's output right after its own line
"${host[@]}" --each -j 2 --module "$crashing" suite >out2 2>err
status=$?
[[ $status -eq 3 ]] || fail "two at once: exit status $status, expected 3" out2
[[ $(grep -E '^(PASS|FAIL|ERROR|CRASH) ' out2 | cut -d ' ' -f 1,2 | sort) == "$(sort <<<"$expected_words")" ]] ||
    fail "two at once: the file lines differ from those of one at a time" out2
[[ $(grep -A 1 '^FAIL ' out2 | tail -n 1) == '[host] module Faulty "Faulty"'* ]] ||
    fail "two at once: another line came between the failing file's line and its output" out2

# ---- the right module: every file but the failing and the malformed passes
"${host[@]}" --each --module "$right" suite >out 2>err
status=$?
[[ $status -eq 2 ]] || fail "right module: exit status $status, expected 2 (a malformed file)" out
grep -qx 'PASS suite/b_fresh.scenario (.*)' out || fail "right module: the fresh world's file failed" out
grep -qE '^3 passed, 2 failed \(1 error\) in ' out || fail "right module: the summary" out

# ---- --failed: only the two that failed with this module and these options
"${host[@]}" --each --failed --module "$right" suite >out 2>err
[[ $(grep -E '^(PASS|FAIL|ERROR|CRASH) ' out | cut -d ' ' -f 1,2 | sort) == $'ERROR suite/d_malformed.scenario:2:\nFAIL suite/c_fail.scenario:2:' ]] ||
    fail "--failed: it did not play exactly the files that failed last time" out
[[ ! -s err ]] || fail "--failed: it said something of the record" err
grep -q '^file suite/c_fail.scenario$' .orbflick-host/failed ||
    fail "--failed: the record does not name the failing file" .orbflick-host/failed
# The files that failed and are gone are dropped from the record: once the rest pass, every
# file passed the last time.
"${host[@]}" --each --module "$right" suite >out 2>err
mv suite/c_fail.scenario suite/d_malformed.scenario .
"${host[@]}" --each --failed --module "$right" suite >out 2>err
grep -qxF 'orbflick-host: --failed: none of the files that failed the last time is still here: playing every file' err ||
    fail "--failed: it did not say the files that failed are gone" err
"${host[@]}" --each --failed --module "$right" suite >out 2>err
grep -qxF 'orbflick-host: --failed: every file passed the last time: playing every file' err ||
    fail "--failed: a file that is gone stayed in the record" err
mv c_fail.scenario d_malformed.scenario suite/
# With no record it plays every file, and says so.
rm -rf .orbflick-host
"${host[@]}" --each --failed --module "$right" suite >out 2>err
[[ $(grep -cE '^(PASS|FAIL|ERROR|CRASH) ' out) -eq 5 ]] || fail "--failed without a record: not every file played" out
grep -qF 'orbflick-host: --failed: no earlier --each of these files' err ||
    fail "--failed without a record: it did not say so" err

# ---- GitHub's annotations: each failing file on its line, escaped as workflow commands require
printf 'expect log "a,b"\n' >'suite/f,1.scenario'
GITHUB_ACTIONS=true "${host[@]}" --each --module "$right" suite >out 2>err
grep -qxF '::error file=suite/c_fail.scenario,line=2::FAIL: expected log "100%25 <sure> & é", but the next console line is "Point your belly to the ball and Jump!"' out ||
    fail "annotations: the failing file's annotation is not escaped so" out
grep -qxF '::error file=suite/f%2C1.scenario,line=1::FAIL: expected log "a,b", but the next console line is "Point your belly to the ball and Jump!"' out ||
    fail "annotations: a comma in the file's name is not escaped" out
[[ $(grep -c '^::error ' out) -eq 3 ]] || fail "annotations: not one for each file that failed" out
"${host[@]}" --each --module "$right" suite >out 2>err
grep -q '^::' out && fail "annotations: printed outside GitHub's runner" out
# A file's output is no workflow command: the runner is told to stop reading them around it.
GITHUB_ACTIONS=true "${host[@]}" --each --module "$right" suite/c_fail.scenario >out 2>err
token=$(sed -n 's/^::stop-commands::\(orbflick-[0-9a-f]\{32\}\)$/\1/p' out)
[[ -n $token && $(grep -A 1 '^::stop-commands::' out | tail -n 1) == '[host] module'* ]] ||
    fail "annotations: the output is not after a stop of the workflow commands" out
[[ $(grep -B 1 '^::error ' out | head -n 1) == "::$token::" ]] ||
    fail "annotations: the workflow commands do not go on before the annotation" out
rm 'suite/f,1.scenario'

# ---- a module that cannot be used: refused once, nothing played
"${host[@]}" --each --module "$broken" suite >out 2>err
status=$?
[[ $status -eq 2 ]] || fail "broken module: exit status $status, expected 2" err
[[ $(wc -l <err) -eq 1 && ! -s out ]] || fail "broken module: not refused in one line, or files played" err
# Its report says so, so that no report of an earlier run stands for this one.
"${host[@]}" --each --junit refused.xml --module "$broken" suite >out 2>err
python3 - refused.xml "$(sed 's/^orbflick-host: //' err)" <<'PY' || fail "broken module: the report is not one error" refused.xml
import sys, xml.etree.ElementTree as ET
suite = ET.parse(sys.argv[1]).getroot().find("testsuite")
assert (suite.get("tests"), suite.get("errors")) == ("1", "1"), suite.attrib
assert suite.find("testcase/error").get("message") == sys.argv[2], suite.find("testcase/error").attrib
PY

# ---- a folder with no scenario, and a file that is not there
mkdir empty
"${host[@]}" --each --module "$right" empty >out 2>err
[[ $? -eq 2 && $(cat err) == 'orbflick-host: no *.scenario file in the folder empty' ]] ||
    fail "empty folder: not refused so" err
"${host[@]}" --each --module "$right" missing.scenario >out 2>err
[[ $? -eq 2 ]] && grep -q '^ERROR missing.scenario: cannot read missing.scenario' out ||
    fail "missing file: not its own ERROR line" out

# ---- two at once: a quick file ends while a slow one plays, before it though after it by name
mkdir pair
printf 'freeplay on\ngamestate on\ncar at 0 0 0\ntick 10\n' >pair/a_slow.scenario
printf 'freeplay on\n' >pair/b_quick.scenario
"${host[@]}" --each -j 2 --module "$slow" pair >out 2>err
[[ $(grep -E '^PASS ' out | cut -d ' ' -f 2) == $'pair/b_quick.scenario\npair/a_slow.scenario' ]] ||
    fail "two at once: the quick file did not end while the slow one played" out
"${host[@]}" --each -j 1 --module "$slow" pair >out 2>err
[[ $(grep -E '^PASS ' out | cut -d ' ' -f 2) == $'pair/a_slow.scenario\npair/b_quick.scenario' ]] ||
    fail "one at a time: the files did not end in name order" out

# ---- a signal stops every file in order: 128 and its number, and says what was not played
if [[ $platform == linux ]]; then
    mkdir slow
    for i in 1 2 3 4; do printf 'freeplay on\ngamestate on\ncar at 0 0 0\ntick 50\n' >"slow/$i.scenario"; done
    "${host[@]}" --each -j 2 --junit stopped.xml --module "$slow" slow >out 2>err &
    pid=$!
    sleep 1
    kill -TERM "$pid"
    wait "$pid"
    status=$?
    [[ $status -eq 143 ]] || fail "signal: exit status $status, expected 143" out
    tail -n 1 out | grep -qE '^0 passed, 0 failed in [0-9.]+ s; stopped by SIGTERM: 4 files not played to their end$' ||
        fail "signal: the summary does not say what the signal left unplayed" out
    python3 - stopped.xml <<'PY' || fail "signal: the JUnit report does not skip the files not played" stopped.xml
import sys, xml.etree.ElementTree as ET
suite = ET.parse(sys.argv[1]).getroot().find("testsuite")
skipped = [c.find("skipped") for c in suite.findall("testcase")]
assert suite.get("skipped") == "4" and all(s is not None for s in skipped), suite.attrib
assert skipped[0].get("message") == "not played to its end: stopped by SIGTERM", skipped[0].attrib
PY
fi
# A report that cannot be written is refused before any file plays.
"${host[@]}" --each --junit nowhere/report.xml --module "$right" suite >out 2>err
[[ $? -eq 2 && ! -s out ]] && grep -qxF 'orbflick-host: --junit: cannot write nowhere/report.xml: there is no folder nowhere' err ||
    fail "--junit into no folder: not refused before the files" err
echo "PASS"
