#!/bin/sh
# The Wine sessions of one CTest run of the Windows tests:
#   wine-session.sh start|stop [--dll-path <folder>] <wine> <wineserver> <sessions> <win64|win32> <count>
# start: makes a fresh prefix of that architecture for each of <count>
#   sessions (<sessions>/0, <sessions>/1, ...), starts a wineserver in each
#   that stays up between test programs, and lets wineboot finish every
#   prefix before any test runs. The sessions boot side by side.
# stop: stops those wineservers and removes the prefixes.
# --dll-path: as wine-run.sh takes it, so that wineboot puts the same DLLs in
# the prefixes.
set -u
action=$1
shift
if [ "${1:-}" = --dll-path ]; then
    WINEDLLPATH=$2
    export WINEDLLPATH
    shift 2
fi
wine=$1 wineserver=$2 sessions=$3 arch=$4 count=$5
WINESERVER=$wineserver WINELOADER=$wine WINEDEBUG=-all WINEARCH=$arch
export WINESERVER WINELOADER WINEDEBUG WINEARCH
# Console programs only: no windows, and no offer to install Mono or Gecko.
unset DISPLAY WAYLAND_DISPLAY
WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDLLOVERRIDES

# stop_server <prefix>
stop_server() {
    # -k only reaches a server whose prefix still exists.
    if [ -d "$1" ]; then
        WINEPREFIX=$1 "$wineserver" -k 2>/dev/null
        WINEPREFIX=$1 "$wineserver" -w 2>/dev/null
    fi
    return 0
}

# start_session <prefix>
start_session() {
    stop_server "$1"  # left over from an interrupted run
    rm -rf "$1"
    mkdir -p "$1" || return 1
    export WINEPREFIX="$1"
    # Persistent for a while after the last client, so that the gaps between
    # test programs never shut it down; the stop step ends it at once. The
    # server and the services wineboot leaves running must not hold CTest's
    # output pipe, or CTest waits for them.
    "$wineserver" -p600 </dev/null >/dev/null 2>&1 || return 1
    # The services wineboot starts run without address randomisation, as
    # the test programs do (see wine-run.sh).
    $norandom "$wine" wineboot.exe -i </dev/null >/dev/null 2>&1
    status=$?
    if [ $status -ne 0 ]; then
        echo "wineboot failed with status $status in $1" >&2
        return 1
    fi
    echo "Wine prefix ready: $1"
}

norandom=""
if setarch -R true 2>/dev/null; then
    norandom="setarch -R"
fi

ids=$(seq 0 $((count - 1)))
case $action in
start)
    # A run with fewer sessions than the last leaves none of its prefixes.
    for prefix in "$sessions"/*; do
        stop_server "$prefix"
    done
    rm -rf "$sessions"
    pids=""
    for id in $ids; do
        start_session "$sessions/$id" &
        pids="$pids $!"
    done
    failed=0
    for pid in $pids; do
        wait "$pid" || failed=1
    done
    exit $failed
    ;;
stop)
    for prefix in "$sessions"/*; do
        stop_server "$prefix"
    done
    rm -rf "$sessions"
    ;;
*)
    echo "usage: $0 start|stop [--dll-path <folder>] <wine> <wineserver> <sessions> <win64|win32> <count>" >&2
    exit 2
    ;;
esac
