#!/usr/bin/env bash
# orbflick-docgen on a copy of the two manuals: --check passes them as committed, fails with one
# line per file whose generated text was changed or whose marker is gone, leaves prose alone,
# and --write puts the generated text back.
# usage: check_docgen.sh DOCGEN ROOT
set -uo pipefail
docgen=$1 root=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/docs" "$work/original"
cp "$root/docs/host.md" "$root/docs/orbflick-host.1" "$work/docs/"
cp "$root/docs/host.md" "$root/docs/orbflick-host.1" "$work/original/"
md=$work/docs/host.md man=$work/docs/orbflick-host.1
fail=0

# run STATUS EXPECTED_STDERR ARGS...: the exit status and the whole of standard error.
run() {
    local want=$1 said=$2
    shift 2
    local err status
    err=$("$docgen" "$@" 2>&1 >/dev/null)
    status=$?
    if [[ $status -ne $want || $err != "$said" ]]; then
        echo "FAIL: orbflick-docgen $*: status $status (wanted $want), said:"
        echo "$err"
        echo "wanted:"
        echo "$said"
        fail=1
    fi
}
same() {
    if ! cmp -s "$work/original/$1" "$work/docs/$1"; then
        echo "FAIL: docs/$1 is not as committed after $2"
        fail=1
    fi
}
differs="differs from the host's tables; orbflick-docgen --write ROOT rewrites it"

run 0 "" --check "$work"
sed -i 's/^| `tick \[N\]` | delivers /| `tick [N]` | sends /' "$md"
sed -i 's/^Puts the ball there/Places the ball there/' "$man"
cmp -s "$md" "$work/original/host.md" && { echo "FAIL: the test's change to host.md missed"; fail=1; }
cmp -s "$man" "$work/original/orbflick-host.1" && { echo "FAIL: the test's change to the page missed"; fail=1; }
run 1 "orbflick-docgen: $work/docs/host.md: $differs
orbflick-docgen: $work/docs/orbflick-host.1: $differs" --check "$work"
run 0 "orbflick-docgen: wrote $work/docs/host.md
orbflick-docgen: wrote $work/docs/orbflick-host.1" --write "$work"
same host.md --write
same orbflick-host.1 --write
run 0 "" --check "$work"

# The synopsis is the table's too, in the form of each document.
sed -i "0,/^orbflick-host \\[--module PATH\\] --fuzz /s//&[--quiet] /" "$md"
sed -i 's/^\.OP \\-\\-seed N$/.OP \\-\\-seed SEED/' "$man"
cmp -s "$md" "$work/original/host.md" && { echo "FAIL: the test's change to the synopsis of host.md missed"; fail=1; }
cmp -s "$man" "$work/original/orbflick-host.1" && { echo "FAIL: the test's change to the page's synopsis missed"; fail=1; }
run 1 "orbflick-docgen: $work/docs/host.md: $differs
orbflick-docgen: $work/docs/orbflick-host.1: $differs" --check "$work"
run 0 "orbflick-docgen: wrote $work/docs/host.md
orbflick-docgen: wrote $work/docs/orbflick-host.1" --write "$work"
same host.md "--write of the synopsis"
same orbflick-host.1 "--write of the synopsis"

# Prose outside the markers is the writer's own.
echo "A line of prose." >>"$md"
run 0 "" --check "$work"
run 0 "" --write "$work"
[[ $(tail -n 1 "$md") == "A line of prose." ]] || { echo "FAIL: --write changed prose"; fail=1; }

sed -i '/^\.\\" end of generated text$/d' "$man"
run 1 "orbflick-docgen: $work/docs/orbflick-host.1: no lines \`.\\\" generated from the host's tables: options\` and, after it, \`.\\\" end of generated text\`" --check "$work"
run 2 "usage: orbflick-docgen --check ROOT | --write ROOT" --check
run 2 "usage: orbflick-docgen --check ROOT | --write ROOT" --fix "$work"
[[ $fail -eq 0 ]] && echo "docgen check OK"
exit $fail
