#!/bin/sh
# Runs one fuzz target for a bounded time:
#   run_fuzzer.sh <fuzzer> <seed corpus> <work folder> [libFuzzer flags...]
# The work folder keeps the inputs found so far (corpus/) and the inputs of
# crashes and failed checks (crash-*, timeout-*, ...).
# SLOTLOG_FUZZ_SECONDS sets the time (default 25 seconds).
set -u
fuzzer=$1 seeds=$2 work=$3
shift 3
seconds=${SLOTLOG_FUZZ_SECONDS:-25}
mkdir -p "$work/corpus" || exit 1
# The target's own files (log files written through to the disk, INI files)
# go to a RAM file system where there is one: several times the inputs per
# second. Its error reports go to a debugger output channel of its own that
# nobody reads.
scratch=$(mktemp -d /dev/shm/slotlog-fuzz.XXXXXX 2>/dev/null) ||
    scratch=$(mktemp -d "$work/scratch.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
mkdir -m 0700 "$scratch/runtime" || exit 1
TMPDIR=$scratch XDG_RUNTIME_DIR=$scratch/runtime
export TMPDIR XDG_RUNTIME_DIR
# A sanitizer report ends the run with the input that caused it.
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export ASAN_OPTIONS UBSAN_OPTIONS
"$fuzzer" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$work/" "$@" "$work/corpus" "$seeds"
status=$?
if [ $status -ne 0 ]; then
    echo "$(basename "$fuzzer") failed (status $status); rerun an input with: $fuzzer <input>" >&2
fi
exit $status
