#!/usr/bin/env bash
# Unpacks a release archive into a fresh folder and checks the tree inside it.
# usage: check_archive.sh SOURCE_DIR ARCHIVE linux|windows [WINE_PREFIX]
set -uo pipefail
source_dir=$1 archive=$2 platform=$3
shift 2
case $platform in
linux) name=OrbFlick-1.0.0.108-Linux file=$name.tar.gz unpack=(tar -xzf "$archive" -C) ;;
windows) name=OrbFlick-1.0.0.108-win64 file=$name.zip unpack=(unzip -q "$archive" -d) ;;
*) echo "check_archive.sh: unknown platform $platform"; exit 2 ;;
esac
if [[ $(basename "$archive") != "$file" || ! -f $archive ]]; then
    echo "FAIL: no archive $file at $archive"
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/unpacked"
"${unpack[@]}" "$work/unpacked" || exit 1
top=$(ls -A "$work/unpacked")
if [[ $top != "$name" ]]; then
    echo "FAIL: the archive holds '$top', expected the one folder $name"
    exit 1
fi
"$(dirname "$0")/check_tree.sh" "$source_dir" "$work/unpacked/$name" "$@"
