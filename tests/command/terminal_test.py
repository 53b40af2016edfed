"""The command on a terminal, as git and journalctl behave there: output
through the pager ($SLOTLOG_PAGER, then $PAGER, else less with LESS=FRSXK,
which chops long lines), coloured unless NO_COLOR or --color=never; neither
when the output is a pipe, nor with --no-pager. Help wrapped to the
terminal's width (or $COLUMNS); no report page written to a terminal.

    terminal_test.py FIXTURES SLOTLOG

The terminal is a pseudo-terminal of this test; the pager a sed that marks
each line it passes.
"""
import fcntl
import os
import pty
import stat
import struct
import subprocess
import sys
import tempfile
import termios

PAGER = "sed s/^/PAGED:/"


def on_terminal(command, env, columns=None, code=0):
    """Standard output of `command` run with a pseudo-terminal as its output
    (of `columns` columns), which must exit with `code`; with a code other
    than 0, standard error instead."""
    leader, follower = pty.openpty()
    if columns:
        fcntl.ioctl(follower, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
    child = subprocess.Popen(command, stdout=follower, stderr=subprocess.PIPE, env=env,
                             cwd=FIXTURES)
    os.close(follower)
    out = b""
    while True:
        try:
            data = os.read(leader, 65536)
        except OSError:  # the terminal's other side closed
            break
        if not data:
            break
        out += data
    os.close(leader)
    child.wait(timeout=60)
    err = child.stderr.read().decode("utf-8")
    if child.returncode != code:
        sys.exit("%s: exit %d, not %d: %s" % (command, child.returncode, code, err))
    return (out.decode("utf-8") if code == 0 else err).replace("\r\n", "\n")


def check(condition, message):
    if not condition:
        sys.exit("FAILED: " + message)


FIXTURES, SLOTLOG = sys.argv[1], sys.argv[2]
base = {k: v for k, v in os.environ.items() if k not in ("NO_COLOR", "PAGER", "SLOTLOG_PAGER")}
paged = dict(base, SLOTLOG_PAGER=PAGER, PAGER="false")
for command in (["cat"], ["stats"], ["check"]):
    out = on_terminal([SLOTLOG] + command + ["sound_ring.log"], paged)
    lines = out.splitlines()
    check(lines and all(line.startswith("PAGED:") for line in lines),
          "%s on a terminal did not go through SLOTLOG_PAGER: %r" % (command, out[:300]))
    out = on_terminal([SLOTLOG] + command + ["--no-pager", "sound_ring.log"], paged)
    check("PAGED:" not in out, "%s --no-pager went through the pager" % command)
out = on_terminal([SLOTLOG, "cat", "sound_ring.log"], dict(base, PAGER=PAGER))
check(out.startswith("PAGED:"), "PAGER is not used without SLOTLOG_PAGER")
out = on_terminal([SLOTLOG, "cat", "sound_ring.log"], dict(base, SLOTLOG_PAGER=""))
check(out.startswith("\x1b[2m26-01-15"), "a terminal gets no colour: %r" % out[:80])
out = on_terminal([SLOTLOG, "cat", "sound_ring.log"], dict(base, SLOTLOG_PAGER="", NO_COLOR="1"))
check("\x1b" not in out and out.startswith("26-01-15"), "NO_COLOR did not end the colour")
out = on_terminal([SLOTLOG, "cat", "--color=never", "sound_ring.log"], dict(base, SLOTLOG_PAGER="cat"))
check("\x1b" not in out, "--color=never coloured")
piped = subprocess.run([SLOTLOG, "cat", "sound_ring.log"], capture_output=True, env=paged,
                       cwd=FIXTURES, check=True).stdout.decode()
check("PAGED:" not in piped and "\x1b" not in piped, "a pipe got the pager or colour")

# The default pager: less, told to chop long lines as journalctl tells it.
with tempfile.TemporaryDirectory() as bin_folder:
    fake = os.path.join(bin_folder, "less")
    with open(fake, "w") as script:
        script.write('#!/bin/sh\necho "LESS=$LESS"\ncat >/dev/null\n')
    os.chmod(fake, stat.S_IRWXU)
    unset = {k: v for k, v in base.items() if k != "LESS"}
    out = on_terminal([SLOTLOG, "cat", "sound_ring.log"],
                      dict(unset, PATH=bin_folder + os.pathsep + base.get("PATH", "")))
    check(out.strip() == "LESS=FRSXK", "the default pager got %r" % out.strip())

# Help as wide as the terminal, or as $COLUMNS where the output is no terminal.
for columns in (80, 60):
    for command in ("tail", "cat", "report"):
        out = on_terminal([SLOTLOG, command, "--help"], dict(base, COLUMNS="300"), columns)
        wide = [line for line in out.splitlines() if len(line) > columns]
        check(not wide, "%s --help on %d columns: %d lines wider, as %r" %
              (command, columns, len(wide), wide[:1]))
piped = subprocess.run([SLOTLOG, "tail", "--help"], capture_output=True, check=True,
                       env=dict(base, COLUMNS="72")).stdout.decode()
check(max(len(line) for line in piped.splitlines()) <= 72, "tail --help ignores COLUMNS=72")

# A report page goes to a file or a pipe, never onto the terminal.
err = on_terminal([SLOTLOG, "report", "sound_ring.log"], base, code=2)
check(err.startswith("slotlog report: will not write the page to a terminal") and
      "Run 'slotlog report --help'" in err, "report on a terminal said %r" % err)
print("pager, colour, help width and the report page as on a terminal")
