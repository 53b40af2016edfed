#!/bin/sh
# CTest's emulator for the Windows test programs:
#   wine-run.sh <wine> <wineserver> <prefix> <program.exe> [arguments...]
# Runs the program in the session's prefix (see wine-session.sh) and returns
# its exit code. Wine's own diagnostics stay off so that a test's output is
# the program's output.
wine=$1 wineserver=$2 prefix=$3
shift 3
WINEPREFIX=$prefix WINESERVER=$wineserver WINELOADER=$wine WINEDEBUG=-all
export WINEPREFIX WINESERVER WINELOADER WINEDEBUG
unset DISPLAY WAYLAND_DISPLAY
exec "$wine" "$@"
