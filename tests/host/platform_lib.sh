# What the tests that read the host's crash lines know of the system they run on. Sourced after
# `platform` (linux or windows) and `host` (the command, an array) are set: sets `illegal`, how
# the system names the end by an illegal instruction, and on Windows runs the host through
# without_cr, which passes its output on without the CR that ends each line there.
illegal=SIGILL
without_cr() {
    local error status
    error=$(mktemp)
    "$@" 2>"$error" | tr -d '\r'
    status=${PIPESTATUS[0]}
    tr -d '\r' <"$error" >&2
    rm -f "$error"
    return "$status"
}
if [[ $platform == windows ]]; then
    illegal=0xC000001D
    host=(without_cr "${host[@]}")
fi
# The lines of a crash report that name its frames, one per frame and the counts after them:
# tests that read the other lines by their place leave these out.
frame_lines='^orbflick-host:   (in |… and |no frame )'
without_frames() {
    local error status
    error=$(mktemp)
    "$@" 2>"$error"
    status=$?
    grep -Ev "$frame_lines" "$error" >&2
    rm -f "$error"
    return "$status"
}
