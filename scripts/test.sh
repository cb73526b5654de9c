#!/usr/bin/env bash
# The tests: install what is missing, then build from scratch and run CTest four times: with
# warnings as errors; under AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer;
# the scenario reader under libFuzzer for a short while; and the Windows cross build, checked
# as a PE file and run under Wine beside the native host. Each native and Windows run also
# installs its tree into a fresh prefix and plays the scenarios from it. Then both archives:
# each unpacked, moved, and its scenarios played from there. Last, the docs are held to the
# tree they describe: the main job's build is made and installed too, since the docs name it.
source "$(dirname "$0")/common.sh"
ensure_build_tools
ensure_test_tools
ensure_fuzz_tools
ensure_windows_tools
ensure_package_tools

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

echo "== packages"
rm -rf build/release
cmake --workflow --preset package-linux
tests/package/check_archive.sh "$PWD" build/release/OrbFlick-1.0.0.108-Linux.tar.gz linux
# The Windows tree was built and tested just above: package it as it is.
cpack --preset windows
tests/package/check_archive.sh "$PWD" build/windows-mingw/OrbFlick-1.0.0.108-win64.zip windows \
    build/windows-mingw/tests/wineprefix
# The prefix's server outlives its last program by minutes; nothing needs it after this.
tests/windows/wine-run.sh "$PWD/build/windows-mingw/tests/wineprefix" --stop

echo "== docs"
rm -rf build/default
cmake --preset default >/dev/null
cmake --build --preset default --parallel
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install build/default --prefix "$prefix" >/dev/null
/usr/bin/python3 tests/docs/check_docs.py . --install-prefix "$prefix"
