# The helpers of the tests that feed the host a line at a time through a FIFO, as a person
# would, while they change its module file: run the host, say a line, wait for the output, end
# the input. Sourced after `host` (the command, an array) is set; sets `work`, a fresh folder
# that goes with the test, with the FIFO and the host's temporary folder in it.
work=$(mktemp -d)
pid=""
trap 'exec 3>&-; [[ -n $pid ]] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
mkfifo "$work/in"
mkdir "$work/tmp"
# The module files in the host's temporary folder: its session folders may stay while it runs
# (and Wine keeps its own files there), a copy of the module may not.
copies() { find "$work/tmp" -type f \( -name '*.so' -o -name '*.dll' \); }

output() { tr -d '\r' <"$work/out"; }
fail() {
    echo "FAIL: $*"
    echo "---- output"
    output
    exit 1
}
# Waits until the output holds N lines matching RE (extended); 60 s at most, Wine is slow.
# Once the host has ended, its last lines may still be on their way (under Wine): 2 s more.
# WHEN, if given, says in the failure at which point of the session the lines were missing.
wait_for() {
    local re=$1 n=${2:-1} when=${3:-} i left=600
    for ((i = 0; i < left; i++)); do
        (($(output | grep -cE -- "$re") >= n)) && return 0
        if ((left == 600)) && ! kill -0 "$pid" 2>/dev/null; then
            left=$((i + 20))
        fi
        sleep 0.1
    done
    fail "never $n line(s) matching: $re${when:+ ($when)}"
}
say() { printf '%s\n' "$1" >&3; }
# Runs the host with ARGUMENTS, its temporary folder in the test's, fed from the FIFO, and waits
# for the module's greeting.
run_host() {
    : >"$work/out"
    TMPDIR=$work/tmp "${host[@]}" "$@" <"$work/in" >"$work/out" 2>&1 &
    pid=$!
    exec 3>"$work/in"
    wait_for "^Point your belly to the ball and Jump!$"
}
# A session of a good copy of $module at FILE, fed line by line; OPTIONS go before --module.
start_session() {
    local file=$1
    shift
    cp "$module" "$file"
    run_host "$@" --module "$file"
}
# Ends the input and expects the exit status STATUS (WHY names the case).
end_session() {
    local expected=$1 why=$2 status
    exec 3>&-
    wait "$pid"
    status=$?
    [[ $status -eq $expected ]] || fail "exit status $status $why, expected $expected"
}
