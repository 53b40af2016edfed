#!/usr/bin/env bash
# Runs a command as on a machine whose kernel refuses 32-bit x86 programs:
#
#   scripts/without-32bit.sh ./scripts/test.sh
#
# Inside, every 32-bit x86 program fails to start with "Exec format error",
# as on a kernel without IA32 emulation; the rest of the machine is not
# touched. It takes a user and mount namespace of the command's own, where a
# private binfmt_misc (Linux 6.7 or later) hands 32-bit ELF programs to an
# "interpreter" that is no program. Handy for trying the win32 stage's
# WoW64 path on a machine that does run 32-bit programs.
set -eu

if [ $# -eq 0 ]; then
    echo "usage: $0 <command> [arguments...]" >&2
    exit 2
fi

refuse=$(mktemp "${TMPDIR:-/tmp}/slotlog-refuse-32bit.XXXXXX")
trap 'rm -f "$refuse"' EXIT
echo "not a program: 32-bit x86 programs do not run here" >"$refuse"
chmod +x "$refuse"

# The ELF header of a 32-bit little-endian x86 program (executable or shared
# object), and the mask of the bytes that tell it.
magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
unshare --user --map-root-user --mount -- /bin/sh -c '
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc || exit 125
    printf ":slotlog-no-i386:M::%s:%s:%s:\n" "$1" "$2" "$3" \
        >/proc/sys/fs/binfmt_misc/register || exit 125
    shift 3
    exec "$@"
' refuse-32bit "$magic" "$mask" "$refuse" "$@"
