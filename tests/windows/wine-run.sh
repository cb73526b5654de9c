#!/usr/bin/env bash
# Runs a Windows program under Wine in the given prefix, quietly and without a display.
# usage: wine-run.sh PREFIX --init          (re)creates the prefix and starts its server
#        wine-run.sh PREFIX --stop          stops the prefix's server
#        wine-run.sh PREFIX PROGRAM ARGS...
set -euo pipefail
prefix=$1
shift
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
wine=/usr/lib/wine/wine64
if [[ ! -x $wine ]]; then
    echo "wine-run.sh: no Wine at $wine (install wine64)" >&2
    exit 2
fi
if [[ ${1:-} == --init ]]; then
    rm -rf "$prefix"
    "$wine" wineboot --init
    # Wait until the prefix is written out before the tests share it.
    /usr/lib/wine/wineserver -w
    # Then one server for the whole run: one that ends a few seconds after its last client,
    # as by default, can be ending just as the next test's program connects, which then fails
    # with "wine client error". This one ends five minutes after the last.
    /usr/lib/wine/wineserver -p300 </dev/null >/dev/null 2>&1
    # Wine's own services start with the first program and live as long as the server: started
    # by a test's program they would hold its output open, and the test would last until the
    # server ends. Started here, they hold nothing of any test's.
    "$wine" cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
    echo "wine prefix ready: $prefix"
    exit 0
fi
if [[ ${1:-} == --stop ]]; then
    /usr/lib/wine/wineserver -k 2>/dev/null || true
    exit 0
fi
exec "$wine" "$@"
