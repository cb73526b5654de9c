#!/usr/bin/env bash
# The tests: install what is missing, then build from scratch and run CTest four times: with
# warnings as errors; under AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer;
# the scenario reader under libFuzzer for a short while; and the Windows cross build, checked
# as a PE file and run under Wine beside the native host.
source "$(dirname "$0")/common.sh"
ensure_build_tools
ensure_test_tools
ensure_fuzz_tools
ensure_windows_tools

run_preset() {
    local preset=$1
    shift
    echo "== $preset"
    rm -rf "build/$preset"
    cmake --preset "$preset" "$@"
    cmake --build --preset "$preset" --parallel
    ctest --preset "$preset" --parallel 2
}

run_preset ci
run_preset sanitize
run_preset fuzz
run_preset windows-mingw -DORBFLICK_NATIVE_HOST="$PWD/build/ci/bin/orbflick-host"
