#!/usr/bin/env bash
# A build replaces the module file during a --watch session: first with a broken module, then
# with the good one again. The host reports each change, goes on without a plugin while the
# file is broken, and plays the new module once it is good. A change of the size alone or of
# the time alone is a change too.
# usage: watch_session.sh MODULE BROKEN_MODULE HOST...
set -uo pipefail
module=$1 broken=$2
shift 2
host=("$@")
# shellcheck source=fifo_lib.sh
source "$(dirname "$0")/fifo_lib.sh"
watched=$work/$(basename "$module")
# A watch session of the good module, fed line by line through the FIFO.
start_session() {
    cp "$module" "$watched"
    run_host --watch --module "$watched"
}

start_session

say "help tick"
wait_for "^  tick \[N\] "
# The copy loaded stays while it is, so that a crash's frames can be named from it: one, and
# none once the session has ended (below). Under Wine the copies are in its own temporary
# folder, not this one.
if [[ $module == *.so ]]; then
    [[ $(copies | wc -l) -eq 1 ]] || fail "not one loaded copy on disk: $(copies)"
fi

cp "$broken" "$watched"
say "console orbflick"
wait_for "^\[host\] module file changed: reloading$"
wait_for "^orbflick-host: module .*/$(basename "$watched") fails the record check: its apiVersion is 94, not 95$"
# No plugin now: the command finds nobody, and the session goes on.
wait_for "^\[host\] unknown command: orbflick$"
say "tick"
say "help plugin"
wait_for "^  plugin load "

cp "$module" "$watched"
say "tick"
wait_for "^\[host\] module file changed: reloading$" 2
wait_for "^\[host\] module OrbFlick " 2
wait_for "^Point your belly to the ball and Jump!$" 2
say "console orbflick"
say "expect log \"Point your belly to the ball and Jump!\""
say "expect log \"Point your belly to the ball and Jump!\""
end_session 0 "after the reloads"
[[ $(output | grep -c "unknown command") -eq 1 ]] || fail "the good module's command was not found"
[[ $(output | grep -c "module file changed") -eq 2 ]] || fail "not two reloads"
[[ -z $(copies) ]] || fail "copies left behind: $(copies)"
output

# A second session, from a pipe: `module reload` of a broken file ends it with status 2, after
# the change itself was reported (which does not count).
start_session
cp "$broken" "$watched"
say "plugin load"
wait_for "^orbflick-host: module .* fails the record check: its apiVersion is 94, not 95$"
wait_for "^orbflick-host: stdin:1: no module is loaded$"
end_session 1 "after a misfit"

start_session
cp "$broken" "$watched"
say "module reload"
wait_for "^orbflick-host: stdin:1: module .*/$(basename "$watched") fails the record check: its apiVersion is 94, not 95$"
end_session 2 "after a failed module reload"
[[ -z $(copies) ]] || fail "copies left behind: $(copies)"
output

# A third session: a change of the size alone (the time put back as it was), then of the time
# alone (the same bytes, a newer time), each seen as a change. A trailing byte does not stop
# the module from loading.
start_session
touch -r "$watched" "$work/stamp"
printf '\0' >>"$watched"
touch -r "$work/stamp" "$watched"
say "console orbflick"
wait_for "^\[host\] module file changed: reloading$" 1 "after a change of the module file's size alone"
wait_for "^Point your belly to the ball and Jump!$" 2 "after the reload for the size"
touch -d "@$(($(stat -c %Y "$watched") + 60))" "$watched"
say "tick"
wait_for "^\[host\] module file changed: reloading$" 2 "after a change of the module file's time alone"
wait_for "^Point your belly to the ball and Jump!$" 3 "after the reload for the time"
end_session 0 "after the size and the time changed"
output
echo "watch sessions as expected"
