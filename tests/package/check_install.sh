#!/usr/bin/env bash
# Installs a build tree into a fresh prefix with `cmake --install` and checks the result.
# usage: check_install.sh SOURCE_DIR BUILD_DIR linux|windows [WINE_PREFIX]
set -uo pipefail
source_dir=$1 build_dir=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build_dir" --prefix "$work/prefix" >"$work/log" 2>&1 || {
    cat "$work/log"
    echo "FAIL: cmake --install $build_dir"
    exit 1
}
"$(dirname "$0")/check_tree.sh" "$source_dir" "$work/prefix" "$@"
