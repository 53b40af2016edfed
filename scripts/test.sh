#!/usr/bin/env bash
# Builds and tests slotlog in every configuration, each in its own build tree:
#
#   posix       native build (GCC, libslotlog.so)
#   posix-asan  native, under AddressSanitizer and UndefinedBehaviorSanitizer
#   posix-tsan  native, under ThreadSanitizer
#   fuzz        libFuzzer targets (Clang, AddressSanitizer, UBSan), each
#               fuzzed for SLOTLOG_FUZZ_SECONDS (default 25)
#   win64       64-bit slotlog.dll (mingw-w64), its tests under 64-bit Wine
#   win32       32-bit slotlog.dll (mingw-w64), its tests under 32-bit Wine
#
# On Debian, as root, it first installs the tools that are missing. It ends
# with "total: N passed, M failed" and exits non-zero on any failure; a stage
# that does not build counts as one failure.
#
# Environment: SLOTLOG_JOBS overrides the parallelism (default: the number of
# processors, at most 8); SLOTLOG_STAGES picks stages, e.g. "posix win64".
set -u

cd "$(dirname "$0")/.." || exit 1
root=$(pwd)

packages=(
    cmake make g++ libgtest-dev googletest libbenchmark-dev libcli11-dev
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
    binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
    wine64 clang libclang-rt-14-dev
    pkgconf dpkg-dev file  # the packaging tests: pkg-config, cpack's dpkg-shlibdeps
    rsyslog lnav python3   # the shipping and lnav tests: a private rsyslogd, lnav headless
    strace                 # the shipping tests: the sender's attempts to reach a collector
    libssl-dev librelp-dev openssl  # shipping over TLS and RELP; test certificates
    rsyslog-openssl rsyslog-relp    # the private rsyslogd's TLS and RELP inputs
    chromium chromium-driver python3-selenium  # the report's browser tests
    man-db zsh lintian  # the man page and completion tests; lintian on the .deb files
    nodejs npm         # the trace loaded by DevTools' trace engine from the npm registry
    jq                 # the JSON Lines read by jq
)
# The 32-bit Wine loader comes from the i386 architecture.
if [ "$(dpkg --print-architecture 2>/dev/null)" = amd64 ]; then
    packages+=(wine32:i386)
fi

install_missing() {
    if ! command -v dpkg-query >/dev/null 2>&1; then
        echo "no dpkg here: assuming the tools are installed"
        return 0
    fi
    local missing=() package
    for package in "${packages[@]}"; do
        # Node.js builds from outside Debian carry npm and conflict with
        # Debian's package of it.
        if [ "$package" = npm ] && command -v npm >/dev/null 2>&1; then
            continue
        fi
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    echo "installing: ${missing[*]}"
    if [ "$(id -u)" -ne 0 ]; then
        echo "not root: install these packages first: ${missing[*]}" >&2
        return 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    if [[ " ${missing[*]} " == *":i386 "* ]] &&
        ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386 || return 1
    fi
    apt-get update -q && apt-get install -y -q "${missing[@]}" </dev/null
}

jobs=${SLOTLOG_JOBS:-$(nproc 2>/dev/null || echo 2)}
if [ -z "${SLOTLOG_JOBS:-}" ] && [ "$jobs" -gt 8 ]; then
    jobs=8
fi

total_passed=0
total_failed=0
results=()

# run_stage <name> [<test command prefix>...] -- [<configure arguments>...]
# Configures build/<name>, builds it and runs its tests, ctest behind the
# prefix (environment settings, a runner); adds the counts to the totals.
# Build output goes to build/<name>.log and is shown when the build fails.
run_stage() {
    local name=$1
    shift
    local prefix=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do
        prefix+=("$1")
        shift
    done
    [ $# -gt 0 ] && shift  # the "--"
    local tree=build/$name log=build/$name.log started=$SECONDS
    echo
    echo "==> $name"
    mkdir -p build
    if ! { cmake -S . -B "$tree" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSLOTLOG_BUILD_TESTS=ON "$@" &&
           cmake --build "$tree" --parallel "$jobs"; } >"$log" 2>&1; then
        tail -n 60 "$log"
        echo "$name: build failed (full output in $log)"
        results+=("$name: build failed ($((SECONDS - started)) s)")
        total_failed=$((total_failed + 1))
        return
    fi
    # The load and kill tests (label "load") run in the plain native build
    # only: under the sanitizers they would take too long.
    local skip=()
    case $name in
        posix-asan | posix-tsan) skip=(--label-exclude load) ;;
    esac
    local output status
    output=$(${prefix[@]+"${prefix[@]}"} ctest --test-dir "$tree" --parallel "$jobs" \
        ${skip[@]+"${skip[@]}"} --output-on-failure --no-tests=error 2>&1)
    status=$?
    echo "$output"
    # "100% tests passed, 0 tests failed out of 17"
    local summary count failed
    summary=$(echo "$output" | grep -E '[0-9]+ tests? failed out of [0-9]+' | tail -n 1)
    if [ -z "$summary" ]; then
        echo "$name: ctest gave no summary (status $status)"
        results+=("$name: no test summary ($((SECONDS - started)) s)")
        total_failed=$((total_failed + 1))
        return
    fi
    count=$(echo "$summary" | sed -E 's/.*out of ([0-9]+).*/\1/')
    failed=$(echo "$summary" | sed -E 's/.* ([0-9]+) tests? failed.*/\1/')
    if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
        failed=1  # ctest failed without naming a test
    fi
    local passed=$((count - failed))
    [ "$passed" -lt 0 ] && passed=0
    results+=("$name: $passed passed, $failed failed ($((SECONDS - started)) s)")
    total_passed=$((total_passed + passed))
    total_failed=$((total_failed + failed))
}

wanted() {
    [ -z "${SLOTLOG_STAGES:-}" ] || [[ " $SLOTLOG_STAGES " == *" $1 "* ]]
}

if ! install_missing; then
    echo
    echo "total: 0 passed, 1 failed"
    exit 1
fi
echo "slotlog tests in $root with $jobs jobs"

if wanted posix; then
    run_stage posix --
fi
# The sanitizer stages build without optimisation (Debug): their tests are
# bound by the disk and by waits, not by the processor, while optimising
# under the sanitizers costs several times the compile time. They leave out
# the example application, which no test runs.
sanitizer_build=(-DCMAKE_BUILD_TYPE=Debug -DSLOTLOG_BUILD_EXAMPLES=OFF)
if wanted posix-asan; then
    run_stage posix-asan env UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        -- -DSLOTLOG_SANITIZE=address,undefined "${sanitizer_build[@]}"
fi
if wanted posix-tsan; then
    # GCC's ThreadSanitizer cannot place its shadow memory when the kernel
    # randomises addresses with high entropy; without randomisation it can.
    no_aslr=()
    if setarch "$(uname -m)" -R true 2>/dev/null; then
        no_aslr=(setarch "$(uname -m)" -R)
    fi
    run_stage posix-tsan env TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
        ${no_aslr[@]+"${no_aslr[@]}"} -- -DSLOTLOG_SANITIZE=thread "${sanitizer_build[@]}"
fi
if wanted fuzz; then
    run_stage fuzz -- -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DSLOTLOG_BUILD_FUZZERS=ON -DSLOTLOG_BUILD_TESTS=OFF -DSLOTLOG_BUILD_EXAMPLES=OFF \
        -DSLOTLOG_BUILD_TOOLS=OFF
fi
# The Windows stages build as the DLL is shipped (Release): without debug
# information the cross compiler takes a fifth less time, and no debugger
# runs under Wine here.
if wanted win64; then
    run_stage win64 -- -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release
fi
if wanted win32; then
    run_stage win32 -- -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake -DCMAKE_BUILD_TYPE=Release
fi

echo
echo "results:"
for line in "${results[@]}"; do
    echo "  $line"
done
echo "total: $total_passed passed, $total_failed failed"
[ "$total_failed" -eq 0 ]
