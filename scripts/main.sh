#!/usr/bin/env bash
# The main job: install what is missing, then build everything with the default preset.
source "$(dirname "$0")/common.sh"
ensure_build_tools
cmake --preset default
cmake --build --preset default --parallel
echo "built: build/default/bin/OrbFlick.so, build/default/bin/libpluginsdk.so"
