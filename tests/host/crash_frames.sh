#!/usr/bin/env bash
# A crash or a hang is told with the plugin's own frames: after the crash line, one line for
# each frame in the module, innermost first, with its function and the source line, then how
# many frames were outside it, then the replay. Crashes in a command, a tick, onLoad and the
# static set-up, and a hang in a tick, each name the line of faulty_module.cpp that failed and
# the line that called it, as the source marks them, also from the copy --watch loads, for a
# breakpoint's trap, a call through a null pointer and a module linked far from 0; a module without debug information gives
# its nearest symbol and the offset, as binutils' nm reads them; a crash inside a host call is
# told as during it; and --shrink's line and a suite's CRASH line are followed by the same
# frames.
# usage: crash_frames.sh SOURCE_FILE plain|sanitized FAULTY_MODULES_FOLDER HOST...
set -uo pipefail
source_file=$1 build=$2 modules=$3
shift 3
host=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

fail() {
    echo "FAIL: $1"
    [[ $# -gt 1 ]] && { echo "---- $2 (at most 20 lines)"; head -n 20 "$2"; }
    exit 1
}
# The line of the source the marker `// fault: WHAT` is on.
marked() {
    local line
    line=$(grep -n "// fault: $1\$" "$source_file" | cut -d: -f1)
    [[ $line =~ ^[0-9]+$ ]] || fail "no single line of $source_file is marked \"fault: $1\""
    echo "$line"
}
file=$(basename "$source_file")
frame_at() { printf '^orbflick-host:   in %s at .*/%s:%s$' "$1" "$file" "$2"; }

# check NAME MODULE SCENARIO FAULT CALLER [OPTION...]: played with OPTIONS, status 3; the frame
# lines follow the crash line in order: the failing function at the FAULT line first, a frame
# at the CALLER line after it, the count of the others, and the replay last.
check() {
    local name=$1 module=$2 scenario=$3 fault=$4 caller=$5
    shift 5
    printf '%b' "$scenario" >"$name.scenario"
    "${host[@]}" --module "$modules/$module" --no-shrink "$@" "$name.scenario" >"$name.out" 2>"$name.err"
    local status=$?
    [[ $status -eq 3 ]] || fail "$name: exit status $status, not 3" "$name.err"
    grep -v '^\[host\]' "$name.err" >"$name.lines"
    sed -n 1p "$name.lines" | grep -q "^orbflick-host: .*the plugin " ||
        fail "$name: the first line is not the crash line" "$name.lines"
    sed -n 2p "$name.lines" | grep -Eq "$(frame_at '\(anonymous namespace\)::fail\(\)' "$(marked "$fault")")" ||
        fail "$name: the first frame is not fail() at the line marked \"$fault\"" "$name.lines"
    local at
    at=$(grep -nE "$(frame_at '.*' "$(marked "$caller")")" "$name.lines" | head -n 1 | cut -d: -f1)
    [[ -n $at && $at -gt 2 ]] || fail "$name: no frame after the first at the line marked \"$caller\"" "$name.lines"
    local count
    count=$(grep -nE '^orbflick-host:   … and [1-9][0-9]* frames? outside the module$' "$name.lines" | cut -d: -f1)
    [[ -n $count && $count -gt $at ]] || fail "$name: no count of the frames outside after the frames" "$name.lines"
    [[ $(sed -n "$((count + 1))p" "$name.lines") == "orbflick-host: replay: "* ]] ||
        fail "$name: the replay does not follow the frames" "$name.lines"
    if grep -vE '^orbflick-host: (  in |  … and |replay: )' "$name.lines" | sed 1d | grep -q .; then
        fail "$name: a line that is neither the crash's, a frame's nor the replay's" "$name.lines"
    fi
    echo "pass: $name"
}

check tick faulty_tick_crash.so 'freeplay on\ntick 10\n' crash 'in a tick'
check command faulty_command_crash.so 'freeplay on\nconsole orbflick\n' crash 'in the command'
check onLoad faulty_on_load_abort.so 'freeplay on\n' abort 'in onLoad'
check static faulty_static_set_up_crash.so 'freeplay on\n' crash 'in the static set-up'
# A trap that returns past the breakpoint still ends the plugin, at the breakpoint's line; a
# module linked far from address 0 is named as one at 0 is.
check breakpoint faulty_tick_breakpoint.so 'freeplay on\ntick 10\n' breakpoint 'in a tick'
grep -q '^orbflick-host: breakpoint.scenario:2: the plugin crashed (SIGTRAP, ' breakpoint.lines ||
    fail "breakpoint: the crash is not told as its trap" breakpoint.lines
check based faulty_tick_crash_based.so 'freeplay on\ntick 10\n' crash 'in a tick'
# The copy --watch loaded is named, not the file it watches.
check watched faulty_tick_crash.so 'freeplay on\ntick 10\n' crash 'in a tick' --watch
check hang faulty_tick_hang.so 'freeplay on\ntick 10\n' hang 'in a tick' --timeout 1
grep -q '^orbflick-host: hang.scenario:2: the plugin did not return within 1 s during "tick 10"' hang.lines ||
    fail "hang: the crash line does not tell the hang" hang.lines

# A crash inside a host call, on a car that is none: the call it was in names it, and the
# plugin's frame is where it called.
printf 'freeplay on\ncar wheels 4\ntick 10\n' >null.scenario
"${host[@]}" --module "$modules/faulty_tick_null_car.so" --no-shrink null.scenario >null.out 2>null.err
[[ $? -eq 3 ]] || fail "null car: not status 3" null.err
grep -q '^orbflick-host: null.scenario:3: .* during "tick 10" (tick 3 of 10); during the host call CarWrapper::GetInput$' null.err ||
    fail "null car: the crash is not told as during CarWrapper::GetInput" null.err
# Under the sanitizers the host's own check of the call stops it first, with no frames to take.
if [[ $build == plain ]]; then
    grep -v '^\[host\]' null.err | sed -n 2p | grep -Eq "$(frame_at '\(anonymous namespace\)::fail\(\)' "$(marked 'null car')")" ||
        fail "null car: the first frame in the module is not the call" null.err
fi
echo "pass: null car"

# A call through a null pointer stops nowhere: the frame it was called from.
printf 'freeplay on\ntick 10\n' >nowhere.scenario
"${host[@]}" --module "$modules/faulty_tick_null_call.so" --no-shrink nowhere.scenario >nowhere.out 2>nowhere.err
[[ $? -eq 3 ]] || fail "null call: not status 3" nowhere.err
grep -v '^\[host\]' nowhere.err >nowhere.lines
sed -n 2p nowhere.lines | grep -Eq "$(frame_at '\(anonymous namespace\)::fail\(\)' "$(marked 'null call')")" ||
    fail "null call: the first frame is not where the call was made" nowhere.lines
echo "pass: null call"

# No debug information: the nearest symbol and how far into it, and where in the module, as
# nm has that symbol.
printf 'freeplay on\ntick 10\n' >bare.scenario
"${host[@]}" --module "$modules/faulty_tick_crash_bare.so" --no-shrink bare.scenario >bare.out 2>bare.err
[[ $? -eq 3 ]] || fail "bare: not status 3" bare.err
frame=$(grep -v '^\[host\]' bare.err | sed -n 2p)
[[ $frame =~ ^orbflick-host:\ \ \ in\ (.+)\+0x([0-9a-f]+)\ \(faulty_tick_crash_bare\.so\+0x([0-9a-f]+)\)$ ]] ||
    fail "bare: the first frame is not SYMBOL+0xN (MODULE+0xN)" bare.err
symbol=${BASH_REMATCH[1]} into=$((16#${BASH_REMATCH[2]})) offset=$((16#${BASH_REMATCH[3]}))
start=$((offset - into))
found=$(nm -C --defined-only "$modules/faulty_tick_crash_bare.so" | awk -v at="$(printf '%016x' "$start")" '$1 == at { $1 = ""; $2 = ""; sub(/^  /, ""); print }')
grep -qxF -- "$symbol" <<<"$found" ||
    fail "bare: nm names no symbol \"$symbol\" at 0x$(printf '%x' "$start"), but: $found" bare.err
echo "pass: bare"

# --shrink tells the frames of the smallest form's crash after its line.
printf 'freeplay on\ncar wheels 4\ntick 1\ntick 10\n' >shrink.scenario
"${host[@]}" --shrink --module "$modules/faulty_tick_crash.so" shrink.scenario >shrink.out 2>shrink.err
[[ $? -eq 3 ]] || fail "shrink: not status 3" shrink.err
sed -n 2p shrink.err | grep -Eq "$(frame_at '\(anonymous namespace\)::fail\(\)' "$(marked crash)")" ||
    fail "shrink: the crash line is not followed by the failing frame" shrink.err
echo "pass: shrink"

# A suite tells the same frames after its CRASH line, before the replay.
mkdir suite
printf 'freeplay on\ntick 10\n' >suite/a.scenario
"${host[@]}" --module "$modules/faulty_tick_crash.so" --each suite >suite.out 2>suite.err
[[ $? -eq 3 ]] || fail "suite: not status 3" suite.out
grep -A1 '^CRASH suite/a.scenario:2: ' suite.out | sed -n 2p |
    grep -Eq "^  in \(anonymous namespace\)::fail\(\) at .*/$file:$(marked crash)\$" ||
    fail "suite: the CRASH line is not followed by the failing frame" suite.out
grep -A30 '^CRASH ' suite.out | sed 1d | grep -m1 -v '^  in ' | grep -q '^  … and [0-9]* frames\? outside the module$' ||
    fail "suite: the frames are not followed by their count" suite.out
echo "pass: suite"
