#!/bin/sh
# Builds slotlog and its example application natively, runs the example and
# prints the log file it leaves. On a fresh Debian machine run it as root: it
# installs cmake and g++ first when they are missing.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/demo"

missing=""
command -v cmake >/dev/null 2>&1 || missing="$missing cmake"
command -v g++ >/dev/null 2>&1 || missing="$missing g++"
command -v make >/dev/null 2>&1 || missing="$missing make"
if [ -n "$missing" ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "demo.sh: missing:$missing; run as root to install them" >&2
        exit 1
    fi
    echo "Installing:$missing"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
fi

echo "Building into $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DSLOTLOG_BUILD_TESTS=OFF -DSLOTLOG_BUILD_EXAMPLES=ON >/dev/null
cmake --build "$build" -j4 --target slotlog_demo >/dev/null

# A fresh ring for every run.
rm -f "$build/examples/demo.log"
echo "Running $build/examples/slotlog_demo"
log=$("$build/examples/slotlog_demo")

echo "Log file $log:"
echo
tr -d '\r' < "$log"
