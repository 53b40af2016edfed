#!/bin/sh
# CTest's emulator for the Windows test programs:
#   wine-run.sh [--dll-path <folder>] <wine> <wineserver> <sessions> <program.exe> [arguments...]
# Runs the program in the Wine session CTest gave its test (see
# wine-session.sh; session 0 when CTest gave none) and returns its exit
# code. Wine's own diagnostics stay off so that a test's output is the
# program's output. --dll-path: where Wine finds DLLs beside its own (the
# 32-bit ones of WoW64 mode).
if [ "$1" = --dll-path ]; then
    WINEDLLPATH=$2
    export WINEDLLPATH
    shift 2
fi
wine=$1 wineserver=$2 sessions=$3
shift 3
# CTest names the session as "id:N,slots:1".
session=0
case ${CTEST_RESOURCE_GROUP_0_WINE_SESSION:-} in
id:*)
    session=${CTEST_RESOURCE_GROUP_0_WINE_SESSION#id:}
    session=${session%%,*}
    ;;
esac
WINEPREFIX=$sessions/$session WINESERVER=$wineserver WINELOADER=$wine WINEDEBUG=-all
export WINEPREFIX WINESERVER WINELOADER WINEDEBUG
unset DISPLAY WAYLAND_DISPLAY
# Wine maps the shared user data page at a fixed address as each process
# starts. With the kernel's address randomisation, something else now and
# then lies there first, and the process dies before it runs ("failed to map
# the shared user data"): about one start in 3,000 under load, which a suite
# of many child processes meets. Without randomisation it does not happen;
# children inherit the setting.
if setarch -R true 2>/dev/null; then
    exec setarch -R "$wine" "$@"
fi
exec "$wine" "$@"
