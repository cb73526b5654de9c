#!/usr/bin/env bash
# A module path that names a FIFO is refused before anything loads, as a folder or a device is:
# the loader would wait on it for ever. So it is at the start (the path shown with escapes), at
# `module reload` from a pipe (status 2), and when --watch finds the file changed into one (the
# change reported, the session going on without a plugin until the module is back).
# usage: module_not_a_file.sh MODULE HOST...
set -uo pipefail
module=$1
shift
host=("$@")
name=$(basename "$module")
# shellcheck source=fifo_lib.sh
source "$(dirname "$0")/fifo_lib.sh"
# FILE becomes a FIFO, as a new file in its place.
into_fifo() { rm -f "$1" && mkfifo "$1"; }

# At the start: refused at once, no hang reported and no replay written.
mkdir "$work/start"
fifo=$work/start/ff$'\e'[2J.so
mkfifo "$fifo"
(cd "$work/start" && timeout 60 "${host[@]}" --timeout 2 --module "$fifo" </dev/null) \
    >"$work/out" 2>&1
status=$?
[[ $status -eq 2 ]] || fail "exit status $status with a FIFO as the module, expected 2"
[[ $(output) == "orbflick-host: cannot load module $work/start/ff\\x1b[2J.so: it is not a regular file" ]] ||
    fail "a FIFO as the module is not refused in one line with its path escaped"
[[ -z $(find "$work/start" -name 'orbflick-crash-*') ]] || fail "a replay was written"

# `module reload` from a pipe.
mkdir "$work/played"
played=$work/played/$name
start_session "$played"
into_fifo "$played"
say "module reload"
wait_for "^orbflick-host: stdin:1: cannot load module .*/played/$name: it is not a regular file$"
end_session 2 "after module reload of a FIFO"

# --watch.
mkdir "$work/watched"
watched=$work/watched/$name
start_session "$watched" --watch
into_fifo "$watched"
say "tick"
wait_for "^\[host\] module file changed: reloading$"
wait_for "^orbflick-host: cannot load module $watched: it is not a regular file$"
say "console orbflick"
wait_for "^\[host\] unknown command: orbflick$"
rm "$watched" && cp "$module" "$watched"
say "tick"
wait_for "^\[host\] module file changed: reloading$" 2
wait_for "^Point your belly to the ball and Jump!$" 2
end_session 0 "after the module came back"
[[ -z $(copies) ]] || fail "copies left behind: $(copies)"
echo "modules that are no files refused as expected"
