#!/usr/bin/env bash
# A module file cut short during a session, as a copy or a download cut off leaves it: refused
# with its size and the size its headers need, never mapped. In a --watch session the change is
# reported, the session goes on, and no private copy is left in the temporary folder; at
# `module reload` from a pipe or a file it ends the session with status 2.
# usage: cut_module_session.sh MODULE HOST...
set -uo pipefail
module=$1
shift
host=("$@")
name=$(basename "$module")
size=$(stat -c %s "$module")
# shellcheck source=fifo_lib.sh
source "$(dirname "$0")/fifo_lib.sh"
# The first N bytes of the module, at FILE.
cut_at() { head -c "$1" "$module" >"$2"; }

# --watch: cut at several lengths in turn, each reported with what its headers need, the
# session going on without a plugin; then the whole file again.
watched=$work/watched/$name
mkdir "$work/watched"
start_session "$watched" --watch
reloads=0
for length in 0 64 65536 $((size - 1)); do
    cut_at "$length" "$watched"
    say "tick"
    reloads=$((reloads + 1))
    wait_for "^\[host\] module file changed: reloading$" "$reloads"
    wait_for "^orbflick-host: cannot load module .*/watched/$name: the file is cut short \($length of [0-9]+ bytes\)$"
    # No plugin now: the command finds nobody, and the session goes on.
    say "console orbflick"
    wait_for "^\[host\] unknown command: orbflick$" "$reloads"
done
# One byte short: the headers describe the whole file.
output | grep -qxF "orbflick-host: cannot load module $watched: the file is cut short ($((size - 1)) of $size bytes)" ||
    fail "one byte short does not name the whole file's $size bytes"
[[ -z $(copies) ]] || fail "a refused copy is left on disk: $(copies)"
cp "$module" "$watched"
say "tick"
wait_for "^\[host\] module OrbFlick " 1
wait_for "^Point your belly to the ball and Jump!$" 2
say "console orbflick"
say "expect log \"Point your belly to the ball and Jump!\""
say "expect log \"Point your belly to the ball and Jump!\""
end_session 0 "after the whole file came back"
[[ -z $(copies) ]] || fail "copies left behind: $(copies)"
output

# `module reload` of a file cut short, replaced as a build replaces it (a new file, not the
# loaded one written over): from a pipe, then from a file played once standard input has ended
# (read before the session began, it reloads the module cut short by then); supervised and in
# the host's own process.
played=$work/played/$name
printf 'module reload\nconsole never\n' >"$work/reload.scenario"
# A session of a good module at $played, its OPTIONS before --module, and the file cut short.
cut_under() {
    rm -rf "$work/played"
    mkdir "$work/played"
    start_session "$played" "$@"
    cut_at 1000 "$work/played/next"
    mv "$work/played/next" "$played"
}
for mode in supervised --in-process; do
    own=()
    [[ $mode == --in-process ]] && own=(--in-process)
    cut_under "${own[@]}"
    say "module reload"
    wait_for "^orbflick-host: stdin:1: cannot load module .*/played/$name: the file is cut short \(1000 of [0-9]+ bytes\)$"
    end_session 2 "after module reload of a file cut short, $mode"
    output

    cut_under "${own[@]}" - "$work/reload.scenario"
    end_session 2 "after module reload in a file of a file cut short, $mode"
    wait_for "^orbflick-host: .*/reload.scenario:1: cannot load module .*/played/$name: the file is cut short \(1000 of [0-9]+ bytes\)$"
    output | grep -q "unknown command: never" && fail "the file played on after the failed module reload, $mode"
    output
done
echo "cut module sessions as expected"
