#!/usr/bin/env bash
# Checks an installed or unpacked OrbFlick tree: exactly the files it should hold, the licence,
# relative run paths; then moves it elsewhere and plays every scenario in it with its own host
# and its own module, found by default.
# usage: check_tree.sh SOURCE_DIR ROOT linux
#        check_tree.sh SOURCE_DIR ROOT windows WINE_PREFIX
# ROOT is moved away (and left broken): hand it a copy made for the check.
set -uo pipefail
source_dir=$1 root=$2 platform=$3
here=$(cd "$(dirname "$0")" && pwd)
fail=0
failed() {
    echo "FAIL: $*"
    fail=1
}

if [[ $platform == linux ]]; then
    host=bin/orbflick-host module_dir=lib/orbflick module=OrbFlick.so
    scenario_dir=share/orbflick/scenarios doc_dir=share/doc/orbflick
    fixed="bin/orbflick-host
lib/orbflick/OrbFlick.so
lib/orbflick/libpluginsdk.so
share/man/man1/orbflick-host.1"
    run=()
else
    host=orbflick-host.exe module_dir=. module=OrbFlick.dll
    scenario_dir=scenarios doc_dir=.
    fixed="orbflick-host.exe
OrbFlick.dll
pluginsdk.dll"
    run=("$here/../windows/wine-run.sh" "$(realpath -m "$4")")
fi

# Every shipped scenario and every Markdown manual of the source tree, and nothing else.
expected=$(
    echo "$fixed"
    for f in README.md LICENSE CHANGELOG.md; do echo "$doc_dir/$f"; done
    for f in "$source_dir"/docs/*.md; do echo "$doc_dir/docs/${f##*/}"; done
    for f in "$source_dir"/scenarios/*.scenario; do echo "$scenario_dir/${f##*/}"; done
)
expected=$(sed 's|^\./||' <<<"$expected" | sort)
actual=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort)
if [[ $expected != "$actual" ]]; then
    failed "the tree's files differ (< expected, > actual):"
    diff <(echo "$expected") <(echo "$actual")
fi

licence=$root/$doc_dir/LICENSE
if ! head -1 "$licence" | grep -qx 'MIT License' ||
    ! grep -qx 'Copyright (c) 2026 the OrbFlick authors' "$licence"; then
    failed "$licence is not the MIT licence of the OrbFlick authors"
fi
cmp -s "$licence" "$source_dir/LICENSE" || failed "$licence differs from the source tree's"

if [[ $platform == linux ]]; then
    runpath() { readelf -d "$1" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\2/p'; }
    for pair in "$host=\$ORIGIN/../lib/orbflick" "$module_dir/$module=\$ORIGIN" \
        "$module_dir/libpluginsdk.so="; do
        file=${pair%%=*} want=${pair#*=}
        got=$(runpath "$root/$file")
        [[ $got == "$want" ]] || failed "$file: run path '$got', expected '$want'"
    done
    man=$root/share/man/man1/orbflick-host.1
    warnings=$(groff -man -Tutf8 -ww -z "$man" 2>&1)
    [[ -z $warnings ]] || failed "$man renders with warnings: $warnings"
fi

# Moved, the tree must still work: nothing in it may point back to where it was made.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
moved=$work/moved/OrbFlick
mkdir -p "$work/moved"
mv "$root" "$moved" || exit 1
played=0
for scenario in "$moved/$scenario_dir"/*.scenario; do
    rm -f "$work"/ld.*
    if [[ $platform == linux ]]; then
        LD_DEBUG=files LD_DEBUG_OUTPUT=$work/ld "$moved/$host" "$scenario" >"$work/out" 2>&1
    else
        "${run[@]}" "$moved/$host" "$scenario" >"$work/out" 2>&1
    fi
    code=$?
    played=$((played + 1))
    if [[ $code -ne 0 ]] ||
        ! tr -d '\r' <"$work/out" | grep -q '^\[host\] module OrbFlick "Orbflick" version 1\.0\.0\.108 from '; then
        failed "${scenario##*/}: exit status $code:"
        cat "$work/out"
        continue
    fi
    if [[ $platform == linux ]]; then
        # The loader's own account of which files it mapped.
        for lib in OrbFlick.so libpluginsdk.so; do
            loaded=$(cat "$work"/ld.* | sed -n "s|.*calling init: \(/.*/$lib\)$|\1|p" | sort -u)
            want=$(realpath "$moved/$module_dir/$lib")
            got=$(for f in $loaded; do realpath "$f"; done)
            [[ $got == "$want" ]] || failed "${scenario##*/}: $lib loaded from '${got//$'\n'/ }', expected $want"
        done
    fi
done
[[ $played -gt 0 ]] || failed "no scenario in $moved/$scenario_dir"

# Without its module the host says which file it looked for.
rm "$moved/$module_dir/$module"
"${run[@]}" "$moved/$host" "$moved/$scenario_dir/belly_flick.scenario" >"$work/out" 2>&1
code=$?
if [[ $platform == linux ]]; then
    want="^orbflick-host: cannot load module $moved/bin/\.\./lib/orbflick/OrbFlick\.so: "
else
    want="^orbflick-host: cannot load module .*OrbFlick\.dll: "
fi
if [[ $code -ne 2 ]] || ! tr -d '\r' <"$work/out" | grep -q "$want"; then
    failed "without its module: exit status $code, expected 2 and a line matching $want:"
    cat "$work/out"
fi

[[ $fail -eq 0 ]] && echo "tree OK: $played scenarios played from $moved"
exit $fail
