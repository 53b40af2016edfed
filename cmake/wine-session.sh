#!/bin/sh
# One Wine session for one CTest run of the Windows tests:
#   wine-session.sh start|stop <wine> <wineserver> <prefix> <win64|win32>
# start: makes a fresh prefix of that architecture, starts a wineserver that
#   stays up between test programs, and lets wineboot finish the prefix
#   before any test runs.
# stop: stops that wineserver and removes the prefix.
set -u
action=$1 wine=$2 wineserver=$3 prefix=$4 arch=$5
WINEPREFIX=$prefix WINESERVER=$wineserver WINELOADER=$wine WINEDEBUG=-all WINEARCH=$arch
export WINEPREFIX WINESERVER WINELOADER WINEDEBUG WINEARCH
# Console programs only: no windows, and no offer to install Mono or Gecko.
unset DISPLAY WAYLAND_DISPLAY
WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDLLOVERRIDES

stop_server() {
    # -k only reaches a server whose prefix still exists.
    if [ -d "$prefix" ]; then
        "$wineserver" -k 2>/dev/null
        "$wineserver" -w 2>/dev/null
    fi
    return 0
}

case $action in
start)
    stop_server  # left over from an interrupted run
    rm -rf "$prefix"
    mkdir -p "$prefix" || exit 1
    # Persistent for a while after the last client, so that the gaps between
    # test programs never shut it down; the stop step ends it at once. The
    # server and the services wineboot leaves running must not hold CTest's
    # output pipe, or CTest waits for them.
    "$wineserver" -p600 </dev/null >/dev/null 2>&1 || exit 1
    "$wine" wineboot.exe -i </dev/null >/dev/null 2>&1
    status=$?
    if [ $status -ne 0 ]; then
        echo "wineboot failed with status $status" >&2
        exit 1
    fi
    echo "Wine prefix ready: $prefix"
    ;;
stop)
    stop_server
    rm -rf "$prefix"
    ;;
*)
    echo "usage: $0 start|stop <wine> <wineserver> <prefix> <win64|win32>" >&2
    exit 2
    ;;
esac
