#!/usr/bin/env bash
# The main job: install what is missing, build everything with the default preset, and let
# the headless host play the belly-flick scenario against the module.
source "$(dirname "$0")/common.sh"
ensure_build_tools
cmake --preset default
cmake --build --preset default --parallel
echo
echo "== build/default/bin/orbflick-host scenarios/belly_flick.scenario"
build/default/bin/orbflick-host scenarios/belly_flick.scenario
