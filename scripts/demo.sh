#!/bin/sh
# Builds slotlog, its example application and the slotlog command natively,
# runs the example, prints the log file it leaves and says how to read it
# with the command. On a fresh Debian machine run it as root: it installs
# cmake, g++ and CLI11 first when they are missing.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/demo"

missing=""
command -v cmake >/dev/null 2>&1 || missing="$missing cmake"
command -v g++ >/dev/null 2>&1 || missing="$missing g++"
command -v make >/dev/null 2>&1 || missing="$missing make"
[ -f /usr/include/CLI/CLI.hpp ] || missing="$missing libcli11-dev"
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
cmake --build "$build" -j4 --target slotlog_demo slotlog-cli >/dev/null
slotlog="$build/tools/slotlog/slotlog"

# A fresh ring for every run.
rm -f "$build/examples/demo.log"
echo "Running $build/examples/slotlog_demo"
log=$("$build/examples/slotlog_demo")

echo "Log file $log:"
echo
tr -d '\r' < "$log"

# How to read what was just printed.
marker=$(sed -n '2p' "$log" | awk '{print $3}')
lines=$(( ($(wc -c < "$log") - 1000) / 200 ))
echo
if [ "${marker:-0}" -gt 0 ] 2>/dev/null; then
    echo "The file is a ring of $lines line slots that has wrapped: \"Wrapped at: $marker\" names the"
    echo "slot of the asterisk line, where the next line goes. Above it stand the newest lines,"
    echo "below it the oldest, each part in the order of writing."
else
    echo "The file holds $lines lines in the order of writing (\"Wrapped at: 0\")."
fi

echo
echo "The slotlog command reads it in the order of writing, follows it and checks it:"
echo "  $slotlog cat $log"
echo "  $slotlog tail -f $log"
echo "  $slotlog check $log"
echo "  $slotlog stats $log"
echo "(\"$slotlog --help\" lists every command)"
echo
"$slotlog" check "$log"

# What it looks like: a report page for any browser, a trace for trace viewers.
report="$build/examples/demo-report.html"
trace="$build/examples/demo-trace.json"
"$slotlog" report "$log" -o "$report"
"$slotlog" trace "$log" -o "$trace"
echo
echo "To see it: open $report in a browser (it needs no network),"
echo "or load $trace into https://ui.perfetto.dev or chrome://tracing."
