#!/usr/bin/env bash
# The tests: install what is missing, build from scratch with warnings as errors, run CTest.
source "$(dirname "$0")/common.sh"
ensure_build_tools
rm -rf build/ci
cmake --preset ci
cmake --build --preset ci --parallel
ctest --preset ci --parallel 2
