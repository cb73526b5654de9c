#!/usr/bin/env bash
# The tests: install what is missing, then build from scratch and run CTest twice: with
# warnings as errors, and under AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer.
source "$(dirname "$0")/common.sh"
ensure_build_tools
for preset in ci sanitize; do
    echo "== $preset"
    rm -rf "build/$preset"
    cmake --preset "$preset"
    cmake --build --preset "$preset" --parallel
    ctest --preset "$preset" --parallel 2
done
