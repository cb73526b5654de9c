#!/usr/bin/env bash
# Each exit status of a session from a file and from a pipe, supervised and in the host's own
# process: the session ends the same way in each, and nothing after the line that ends it is
# played. A random session against the model, and against a module wrong in one way, likewise.
# usage: exit_statuses.sh WRONG_MODULE HOST...
# The wrong module pushes by 999: the first push of a random session differs from the model's.
set -uo pipefail
wrong=$1
shift
host=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0

# NAME|STATEMENTS, lines apart by \n|STATUS: the line `console after` is never to be played.
cases='every expectation held|expect log "Point your belly to the ball and Jump!"\nexpect no log|0
quit|quit\nconsole after|0
a failed expectation|expect no log\nconsole after|1
an exception out of the plugin|fault IsInFreeplay\nconsole orbflick\nconsole after|1
a lifecycle statement that does not fit|plugin load\nconsole after|1
a malformed line|console before\nball over there\nconsole after|2
a module that cannot be loaded|--module nosuch.module|2'

# judge WHAT EXPECTED_STATUS: the run just made left its status in `status` and its output in
# out and err.
judge() {
    if [[ $status -ne $2 ]] || grep -q "unknown command: after" out; then
        echo "FAIL: $1: exit status $status, expected $2, or the session played on"
        echo "---- standard output (at most 5 lines)"
        tail -n 5 out
        echo "---- standard error (at most 5 lines)"
        tail -n 5 err
        failures=$((failures + 1))
    else
        echo "pass: $1"
    fi
}

while IFS='|' read -r name statements expected; do
    # A case of options rather than statements plays an empty scenario.
    options=()
    if [[ $statements == --* ]]; then
        read -ra options <<<"$statements"
        statements=""
    fi
    printf '%b' "${statements:+$statements\n}" >case.scenario
    for mode in supervised --in-process; do
        own=("${options[@]}")
        [[ $mode == --in-process ]] && own+=(--in-process)
        "${host[@]}" "${own[@]}" case.scenario >out 2>err
        status=$?
        judge "$name, from a file, $mode" "$expected"
        # shellcheck disable=SC2002 # a pipe, not a file, on standard input
        cat case.scenario | "${host[@]}" "${own[@]}" >out 2>err
        status=${PIPESTATUS[1]}
        judge "$name, from a pipe, $mode" "$expected"
    done
done <<<"$cases"

for mode in supervised --in-process; do
    own=()
    [[ $mode == --in-process ]] && own=(--in-process)
    "${host[@]}" "${own[@]}" --fuzz --ticks 2000 >out 2>err </dev/null
    status=$?
    judge "a random session with no difference, $mode" 0
    "${host[@]}" "${own[@]}" --fuzz --module "$wrong" --ticks 100000 >out 2>err </dev/null
    status=$?
    judge "a random session that finds a difference, $mode" 1
    # The time it took to shrink is the one thing that may differ.
    sed -E 's/ in [0-9]+\.[0-9] s \(/ in … s (/' err >"difference$mode.err"
done

# Standard error of a random session that differs, the same supervised and in-process: what it
# reached, the difference, then how it was shrunk.
mapfile -t lines <differencesupervised.err
if [[ ${#lines[@]} -lt 4 || ${lines[0]} != "orbflick-host: fuzz: seed 1: "*" statements: "* ||
    ${lines[-2]} != "orbflick-host: fuzz: seed 1: difference at step "* ||
    ${lines[-1]} != "orbflick-host: fuzz: shrunk from "* ]] ||
    ! cmp -s differencesupervised.err difference--in-process.err; then
    echo "FAIL: a random session that finds a difference: standard error is not what it reached, the difference and the shrink, alike in both"
    diff differencesupervised.err difference--in-process.err | head -n 10
    failures=$((failures + 1))
else
    echo "pass: a random session's standard error, alike in both"
fi

exit $((failures == 0 ? 0 : 1))
