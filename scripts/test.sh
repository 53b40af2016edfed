#!/usr/bin/env bash
# Builds and tests slotlog in every configuration, each in its own build tree:
#
#   posix       native build (GCC, libslotlog.so)
#   posix-asan  native, under AddressSanitizer and UndefinedBehaviorSanitizer
#   posix-tsan  native, under ThreadSanitizer
#   fuzz        libFuzzer targets (Clang, AddressSanitizer, UBSan), each
#               fuzzed for SLOTLOG_FUZZ_SECONDS (default 25)
#   win64       64-bit slotlog.dll (mingw-w64), its tests under 64-bit Wine
#   win32       32-bit slotlog.dll (mingw-w64), its tests under 32-bit Wine,
#               or under Wine's WoW64 mode where this machine does not run
#               32-bit programs (see probe_32bit below)
#
# On Debian, as root, it first installs the tools that are missing. It ends
# with "total: N passed, M failed" and exits non-zero on any failure; a stage
# that does not build counts as one failure.
#
# Each stage's build runs beside the tests of the stage before it, at the
# lowest priority while they run (see below); the tests of the stages run one
# stage after the other.
# The Windows stages run their test programs in as many Wine sessions as
# there are jobs.
#
# Environment: SLOTLOG_JOBS overrides the parallelism (default: the number of
# processors, at most 8); SLOTLOG_STAGES picks stages, e.g. "posix win64";
# SLOTLOG_WIN32_WINE=wine32|wow64 picks how Wine runs the 32-bit tests
# (default auto); SLOTLOG_WINE32_DLLS names Wine's 32-bit DLLs for WoW64 mode.
set -u

cd "$(dirname "$0")/.." || exit 1
root=$(pwd)

packages=(
    cmake make g++ libgtest-dev googletest libbenchmark-dev libcli11-dev
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
    binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
    wine64 clang libclang-rt-14-dev
    clang-tools lld llvm  # the MSVC import library and the MSVC-style consumers (clang-cl, lld-link)
    pkgconf dpkg-dev file  # the packaging tests: pkg-config, cpack's dpkg-shlibdeps
    rsyslog lnav python3   # the shipping and lnav tests: a private rsyslogd, lnav headless
    strace                 # the shipping tests: the sender's attempts to reach a collector
    libssl-dev librelp-dev openssl  # shipping over TLS and RELP; test certificates
    rsyslog-openssl rsyslog-relp    # the private rsyslogd's TLS and RELP inputs
    chromium chromium-driver python3-selenium  # the report's browser tests
    man-db zsh lintian  # the man page and completion tests; lintian on the .deb files
    nodejs npm         # the trace loaded by DevTools' trace engine from the npm registry
    jq                 # the JSON Lines read by jq
    mkdocs mkdocs-material  # the documentation site, built with mkdocs build --strict
)

# probe_32bit: whether this machine runs 32-bit x86 programs (some kernels
# refuse them all with "Exec format error"); sets runs_32bit to yes or no and
# why_not_32bit to what the probe met. The probe is a static 32-bit program
# of 96 bytes that exits with 42: the ELF header, one program header, and
# mov eax, 1 (exit); mov ebx, 42; int 0x80.
probe_32bit() {
    runs_32bit=no why_not_32bit=""
    if [ "$(uname -m)" != x86_64 ]; then
        why_not_32bit="not an x86-64 machine"
        return
    fi
    local probe status
    probe=$(mktemp "${TMPDIR:-/tmp}/slotlog-32bit-probe.XXXXXX") || return
    printf '\177ELF\001\001\001\000\000\000\000\000\000\000\000\000' >"$probe"
    printf '\002\000\003\000\001\000\000\000\124\200\004\010\064\000\000\000' >>"$probe"
    printf '\000\000\000\000\000\000\000\000\064\000\040\000\001\000\000\000' >>"$probe"
    printf '\000\000\000\000' >>"$probe"
    printf '\001\000\000\000\000\000\000\000\000\200\004\010\000\200\004\010' >>"$probe"
    printf '\140\000\000\000\140\000\000\000\005\000\000\000\000\020\000\000' >>"$probe"
    printf '\270\001\000\000\000\273\052\000\000\000\315\200' >>"$probe"
    chmod +x "$probe"
    why_not_32bit=$("$probe" 2>&1)
    status=$?
    rm -f "$probe"
    if [ "$status" -eq 42 ]; then
        runs_32bit=yes why_not_32bit=""
        return
    fi
    # "...: cannot execute binary file: Exec format error"
    why_not_32bit=${why_not_32bit##*: }
    [ -n "$why_not_32bit" ] || why_not_32bit="exit status $status"
}
probe_32bit

# The 32-bit test programs run under Debian's 32-bit Wine loader where this
# machine runs 32-bit programs, and under the 64-bit loader in Wine's WoW64
# mode where it does not (SLOTLOG_WIN32_WINE=wine32|wow64 picks one; see
# cmake/SlotlogWine32.cmake). The 32-bit loader comes from the i386
# architecture; its packages cannot be set up where 32-bit programs do not
# run.
win32_wine=${SLOTLOG_WIN32_WINE:-auto}
case $win32_wine in
auto | wine32 | wow64) ;;
*)
    echo "SLOTLOG_WIN32_WINE must be auto, wine32 or wow64, not $win32_wine" >&2
    exit 2
    ;;
esac
if [ "$runs_32bit" = yes ] && [ "$win32_wine" != wow64 ] &&
    [ "$(dpkg --print-architecture 2>/dev/null)" = amd64 ]; then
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

# Nothing here reads standard input. CI gives none, and a closed one would
# be taken by the first file or pipe the script opens.
exec </dev/null

# wow64_dlls: sets wine32_dlls to a folder with Wine's 32-bit Windows DLLs
# (its i386-windows) for WoW64 mode, or to "" with why_no_dlls. They are
# the files of Debian's libwine:i386 of the installed Wine's version; where
# that package is not installed (its setup needs 32-bit programs), its
# files are taken from the package itself, unpacked once into
# /var/cache/slotlog (as root).
wow64_dlls() {
    wine32_dlls="" why_no_dlls=""
    if [ -n "${SLOTLOG_WINE32_DLLS:-}" ]; then
        wine32_dlls=$SLOTLOG_WINE32_DLLS
        return
    fi
    local installed=/usr/lib/i386-linux-gnu/wine
    if [ -f "$installed/i386-windows/ntdll.dll" ]; then
        wine32_dlls=$installed
        return
    fi
    local version
    version=$(dpkg-query -W -f='${Version}' wine64 2>/dev/null)
    if [ -z "$version" ]; then
        why_no_dlls="Wine's version is not known (no wine64 package)"
        return
    fi
    local cache=/var/cache/slotlog/wine32-dlls-$version
    if [ -f "$cache/i386-windows/ntdll.dll" ]; then
        wine32_dlls=$cache
        return
    fi
    if [ "$(id -u)" -ne 0 ]; then
        why_no_dlls="no 32-bit Wine DLLs: run as root once, or set SLOTLOG_WINE32_DLLS"
        return
    fi
    echo "unpacking the 32-bit Wine DLLs of libwine:i386 $version into $cache"
    local work
    work=$(mktemp -d) || return
    # apt downloads as its own user.
    chmod 0755 "$work"
    chown _apt "$work" 2>/dev/null
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386 && apt-get update -q
    fi
    if (cd "$work" && apt-get download -q "libwine:i386=$version") </dev/null &&
        dpkg-deb -x "$work"/libwine_*_i386.deb "$work/unpacked" &&
        [ -f "$work/unpacked/usr/lib/i386-linux-gnu/wine/i386-windows/ntdll.dll" ]; then
        mkdir -p "$cache.new" &&
            mv "$work/unpacked/usr/lib/i386-linux-gnu/wine/i386-windows" "$cache.new/" &&
            rm -rf "$cache" &&
            mv "$cache.new" "$cache" &&
            wine32_dlls=$cache
    fi
    rm -rf "$work"
    [ -n "$wine32_dlls" ] || why_no_dlls="the 32-bit Wine DLLs (libwine:i386 $version) could not be fetched"
}

jobs=${SLOTLOG_JOBS:-$(nproc 2>/dev/null || echo 2)}
if [ -z "${SLOTLOG_JOBS:-}" ] && [ "$jobs" -gt 8 ]; then
    jobs=8
fi

total_passed=0
total_failed=0
results=()

stages=()
for stage in posix posix-asan posix-tsan fuzz win64 win32; do
    if [ -z "${SLOTLOG_STAGES:-}" ] || [[ " $SLOTLOG_STAGES " == *" $stage "* ]]; then
        stages+=("$stage")
    fi
done

# stage_settings <name>: sets configure (the stage's configure arguments)
# and prefix (what ctest runs behind: environment settings, a runner).
stage_settings() {
    configure=()
    prefix=()
    # The sanitizer stages build without optimisation (Debug): their tests
    # are bound by the disk and by waits, not by the processor, while
    # optimising under the sanitizers costs several times the compile time.
    # They leave out the example application, which no test runs.
    local sanitizer_build=(-DCMAKE_BUILD_TYPE=Debug -DSLOTLOG_BUILD_EXAMPLES=OFF)
    # The native stages share one installation of DevTools' trace engine
    # from the npm registry (the trace loader test).
    local trace_engine=(-DSLOTLOG_TRACE_ENGINE_DIR="$root/build/trace-engine")
    case $1 in
    posix) configure=("${trace_engine[@]}") ;;
    posix-asan)
        configure=(-DSLOTLOG_SANITIZE=address,undefined "${sanitizer_build[@]}" "${trace_engine[@]}")
        prefix=(env UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1)
        ;;
    posix-tsan)
        configure=(-DSLOTLOG_SANITIZE=thread "${sanitizer_build[@]}" "${trace_engine[@]}")
        prefix=(env TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1)
        # GCC's ThreadSanitizer cannot place its shadow memory when the
        # kernel randomises addresses with high entropy; without
        # randomisation it can.
        if setarch "$(uname -m)" -R true 2>/dev/null; then
            prefix+=(setarch "$(uname -m)" -R)
        fi
        ;;
    fuzz)
        configure=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
            -DSLOTLOG_BUILD_FUZZERS=ON -DSLOTLOG_BUILD_TESTS=OFF -DSLOTLOG_BUILD_EXAMPLES=OFF
            -DSLOTLOG_BUILD_TOOLS=OFF)
        ;;
    # The Windows stages build as the DLL is shipped (Release): without debug
    # information the cross compiler takes a fifth less time, and no
    # debugger runs under Wine here.
    # They run as many test programs at once as there are jobs, each in a
    # Wine session of its own.
    win64 | win32)
        local bits=x86_64
        [ "$1" = win32 ] && bits=i686
        configure=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-$bits.cmake -DCMAKE_BUILD_TYPE=Release
            -DSLOTLOG_WINE_SESSIONS="$jobs")
        if [ "$1" = win32 ]; then
            configure+=(-DSLOTLOG_WINE32_MODE="$win32_wine")
            [ -n "$wine32_dlls" ] && configure+=(-DSLOTLOG_WINE32_DLLS="$wine32_dlls")
        fi
        ;;
    esac
}

# wine_summary <tree>: how the Windows tests of a tree ran, for its result
# line: "" under the usual loader, else a note that starts with "; ".
wine_summary() {
    local cache=$1/CMakeCache.txt not_run kind
    not_run=$(sed -n 's/^SLOTLOG_WINE_NOT_RUN:INTERNAL=//p' "$cache" 2>/dev/null)
    kind=$(sed -n 's/^SLOTLOG_WINE_LOADER_KIND:INTERNAL=//p' "$cache" 2>/dev/null)
    if [ -n "$not_run" ]; then
        if [ "$1" = build/win32 ] && [ "$runs_32bit" = no ]; then
            echo -n "; this machine does not run 32-bit programs ($why_not_32bit)"
        fi
        echo "; its Wine tests did not run: $not_run"
    elif [ "$kind" = wow64 ]; then
        if [ "$runs_32bit" = no ]; then
            echo "; its Wine tests ran in WoW64 mode (Wine's 64-bit loader): this machine does not run 32-bit programs ($why_not_32bit)"
        else
            echo "; its Wine tests ran in WoW64 mode (Wine's 64-bit loader), as SLOTLOG_WIN32_WINE asks"
        fi
    fi
}

# build_stage <name>: configures build/<name> and builds it, output in
# build/<name>.log; then writes "<exit status> <seconds>" to
# build/<name>.built.
build_stage() {
    local name=$1 tree=build/$1 started=$SECONDS status
    local configure prefix
    stage_settings "$name"
    { cmake -S . -B "$tree" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSLOTLOG_BUILD_TESTS=ON \
          ${configure[@]+"${configure[@]}"} &&
      cmake --build "$tree" --parallel "$jobs"; } >"build/$name.log" 2>&1
    status=$?
    echo "$status $((SECONDS - started))" >"build/$name.built.new"
    mv "build/$name.built.new" "build/$name.built"
}

# stage_ctest <ctest arguments...>: one ctest run in the tree of test_stage,
# behind its prefix, its output kept in build/<stage>.ctest-<run>.log; adds
# the run's counts to count and failed (a run without a summary as one
# failed test, in unsummarised too).
stage_ctest() {
    runs=$((runs + 1))
    local status log=build/$name.ctest-$runs.log
    # The run's output goes to a file and is shown from there. Once, on a
    # busy machine, output captured through a pipe ended part way while
    # ctest ran on to the end; a file keeps all of it, for a look afterwards
    # too.
    ${prefix[@]+"${prefix[@]}"} ctest --test-dir "$tree" --parallel "$jobs" "$@" \
        --output-on-failure --no-tests=error >"$log" 2>&1
    status=$?
    cat "$log"
    # "100% tests passed, 0 tests failed out of 17"
    local summary tests failures
    summary=$(grep -E '[0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
    if [ -z "$summary" ]; then
        echo "$name: ctest gave no summary (status $status)"
        unsummarised=$((unsummarised + 1))
        count=$((count + 1))
        failed=$((failed + 1))
        return
    fi
    tests=$(echo "$summary" | sed -E 's/.*out of ([0-9]+).*/\1/')
    failures=$(echo "$summary" | sed -E 's/.* ([0-9]+) tests? failed.*/\1/')
    if [ "$status" -ne 0 ] && [ "$failures" -eq 0 ]; then
        failures=1  # ctest failed without naming a test
    fi
    count=$((count + tests))
    failed=$((failed + failures))
}

# test_stage <name>: waits for build/<name> to be built, runs its tests
# (ctest behind the stage's prefix) and adds the counts to the totals. A
# build that failed shows the end of its output and counts as one failure.
test_stage() {
    local name=$1 tree=build/$1
    local configure prefix
    stage_settings "$name"
    if [ ! -f "build/$name.built" ]; then
        builds_at 0  # nothing but the build to wait for
        while [ ! -f "build/$name.built" ]; do
            sleep 1
        done
    fi
    builds_at 19
    local built build_status build_seconds
    read -r build_status build_seconds <"build/$name.built"
    built="build $build_seconds s"
    echo
    echo "==> $name"
    if [ "$build_status" -ne 0 ]; then
        tail -n 60 "build/$name.log"
        echo "$name: build failed (full output in build/$name.log)"
        results+=("$name: build failed ($built)")
        total_failed=$((total_failed + 1))
        return
    fi
    local started=$SECONDS
    local count=0 failed=0 unsummarised=0 runs=0
    case $name in
    posix)
        stage_ctest --label-exclude load
        # The load and kill tests (label "load") print what the library did
        # under their load: with the builds held meanwhile, it is theirs.
        builds_hold STOP
        stage_ctest --label-regex '^load$'
        builds_hold CONT
        ;;
    # The load tests run in the plain native build only: under the
    # sanitizers they would take too long.
    posix-asan | posix-tsan) stage_ctest --label-exclude load ;;
    *) stage_ctest ;;
    esac
    local timing="$built, tests $((SECONDS - started)) s"
    if [ "$unsummarised" -gt 0 ]; then
        timing+=", $unsummarised ctest runs without a summary"
    fi
    local passed=$((count - failed)) wine=""
    [ "$passed" -lt 0 ] && passed=0
    case $name in
    win64 | win32) wine=$(wine_summary "$tree") ;;
    esac
    results+=("$name: $passed passed, $failed failed ($timing)$wine")
    total_passed=$((total_passed + passed))
    total_failed=$((total_failed + failed))
}

if ! install_missing; then
    echo
    echo "total: 0 passed, 1 failed"
    exit 1
fi
wine32_dlls=""
if [[ " ${stages[*]} " == *" win32 "* ]] && { [ "$runs_32bit" = no ] || [ "$win32_wine" = wow64 ]; }; then
    wow64_dlls
    [ -n "$why_no_dlls" ] && echo "win32: $why_no_dlls"
fi
echo "slotlog tests in $root with $jobs jobs"
if [ "$runs_32bit" = no ]; then
    echo "this machine does not run 32-bit programs ($why_not_32bit)"
fi

# Stages are built one after the other and tested one after the other, a
# stage's build beside the tests of the stage before: the tests mostly wait
# (for processes, files, sockets, timeouts), and the build takes the time
# they leave. While tests run, the builds run at the lowest priority, so that
# the tests keep the processors whenever they want them; while the tests
# wait for a build, it runs at the normal priority again (as root: others
# may only lower a priority, and so their builds keep the normal one). The
# builds run in a process group of their own for that.
mkdir -p build
for stage in ${stages[@]+"${stages[@]}"}; do
    rm -f "build/$stage.built" "build/$stage.built.new"
done
builder=""
lower_builds=19
if [ "$(id -u)" -ne 0 ]; then
    lower_builds=0
fi
# builds_at <niceness>: the builds' priority from now on, the lower one
# only where it can be raised again.
builds_at() {
    local niceness=$1
    [ "$niceness" -gt "$lower_builds" ] && niceness=$lower_builds
    if [ -n "$builder" ]; then
        renice --priority "$niceness" -g "$builder" >/dev/null 2>&1
    fi
    return 0
}
# builds_hold STOP|CONT: stops the builds where they are, or lets them go on.
builds_hold() {
    if [ -n "$builder" ]; then
        kill -"$1" -- -"$builder" 2>/dev/null
    fi
    return 0
}
trap 'if [ -n "$builder" ]; then kill -- -"$builder" 2>/dev/null; kill -CONT -- -"$builder" 2>/dev/null; fi' EXIT
if [ ${#stages[@]} -gt 0 ]; then
    set -m  # the builds' own process group
    (
        for stage in "${stages[@]}"; do
            build_stage "$stage"
        done
    ) </dev/null &
    builder=$!
    set +m
fi
for stage in ${stages[@]+"${stages[@]}"}; do
    test_stage "$stage"
done
if [ -n "$builder" ]; then
    wait "$builder"
fi
builder=""

echo
echo "results:"
for line in "${results[@]}"; do
    echo "  $line"
done
echo "total: $total_passed passed, $total_failed failed"
[ "$total_failed" -eq 0 ]
