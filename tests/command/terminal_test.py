"""The command on a terminal, as git and journalctl behave there: output
through the pager ($SLOTLOG_PAGER, then $PAGER), coloured unless NO_COLOR or
--color=never; neither when the output is a pipe, nor with --no-pager.

    terminal_test.py FIXTURES SLOTLOG

The terminal is a pseudo-terminal of this test; the pager a sed that marks
each line it passes.
"""
import os
import pty
import subprocess
import sys

PAGER = "sed s/^/PAGED:/"


def on_terminal(command, env):
    """Standard output of `command` run with a pseudo-terminal as its output."""
    leader, follower = pty.openpty()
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
    if child.returncode != 0:
        sys.exit("%s: exit %d: %s" % (command, child.returncode, child.stderr.read()))
    return out.decode("utf-8").replace("\r\n", "\n")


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
print("pager and colour as on a terminal")
