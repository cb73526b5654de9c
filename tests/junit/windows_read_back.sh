#!/usr/bin/env bash
# The JUnit checks of the Windows build: the program under Wine with a folder of its own, then
# Python's parser on the documents it left there. Fails if either finds a difference.
# usage: windows_read_back.sh FOLDER PROGRAM...   (the program's command, FOLDER added last)
set -euo pipefail
folder=$1
shift
rm -rf "$folder"
mkdir -p "$folder"
status=0
"$@" "$folder" || status=$?
python3 "$(dirname "$0")/read_back.py" "$folder" || status=1
exit "$status"
