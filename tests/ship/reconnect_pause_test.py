"""The TCP sender's pauses between attempts to reach a collector that is
away double from 100 ms: each connect() the probe makes is seen through
strace, with its time. Once the collector is there, the message arrives.

Environment: SLOTLOG_SYSLOG_PROBE (the probe program), SLOTLOG_STRACE,
SLOTLOG_TEST_FOLDER.
"""

import os
import re
import shutil
import socket
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rsyslog_harness import wait_until  # noqa: E402

PROBE = os.environ["SLOTLOG_SYSLOG_PROBE"]
STRACE = os.environ["SLOTLOG_STRACE"]
FOLDER = os.environ["SLOTLOG_TEST_FOLDER"]

FIRST_PAUSE = 0.1
ATTEMPTS = 6  # before the collector comes: five pauses, 0.1 s to 1.6 s


def free_tcp_port():
    """A loopback TCP port that nothing listens on at the moment."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class ReconnectPauseTest(unittest.TestCase):
    def setUp(self):
        self.folder = os.path.join(FOLDER, self.id().rsplit(".", 1)[-1])
        shutil.rmtree(self.folder, ignore_errors=True)
        os.makedirs(self.folder)

    def attempts(self, trace, port):
        """The times of the connect() calls to the port, in seconds."""
        wanted = re.compile(r"^\d+ +(\d+\.\d+) connect\(.*htons\({}\)".format(port))
        try:
            with open(trace) as calls:
                return [float(m.group(1)) for m in map(wanted.match, calls) if m]
        except OSError:
            return []

    def test_pauses_double_while_the_collector_is_away(self):
        port = free_tcp_port()
        trace = os.path.join(self.folder, "connect.trace")
        err_path = os.path.join(self.folder, "probe.err")
        err = open(err_path, "w")
        self.addCleanup(err.close)
        # A sanitizer build's leak check cannot run under ptrace.
        environment = dict(os.environ)
        asan = environment.get("ASAN_OPTIONS")
        environment["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "detect_leaks=0"
        probe = subprocess.Popen(
            [STRACE, "-f", "-ttt", "-e", "trace=connect", "-o", trace,
             PROBE, "tcp://127.0.0.1:{}".format(port), "user", "testhost"],
            stdin=subprocess.PIPE, stderr=err, env=environment)
        self.addCleanup(lambda: probe.poll() is None and probe.kill())
        probe.stdin.write(b"send\t6\t-\tAPP\t1\tentry\tat last\n")
        probe.stdin.close()
        self.assertTrue(wait_until(lambda: len(self.attempts(trace, port)) >= ATTEMPTS,
                                   timeout=120), self.attempts(trace, port))

        # The collector comes; the next attempt reaches it.
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.addCleanup(listener.close)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("127.0.0.1", port))
        listener.listen(1)
        listener.settimeout(120)
        connection, _ = listener.accept()
        self.addCleanup(connection.close)
        connection.settimeout(60)
        received = b""
        while not received.endswith(b"at last"):
            piece = connection.recv(4096)
            if not piece:
                break
            received += piece
        self.assertRegex(received.decode(), r"^\d+ <14>1 - testhost APP 1 entry - at last$")
        self.assertEqual(probe.wait(timeout=60), 0)

        times = self.attempts(trace, port)
        self.assertEqual(len(times), ATTEMPTS + 1, times)  # the last one reached it
        gaps = [later - earlier for earlier, later in zip(times, times[1:])]
        # A pause can run long on a busy machine, never short; each is
        # longer than the one before.
        for number, gap in enumerate(gaps):
            with self.subTest(pause=number + 1):
                self.assertGreaterEqual(gap, 0.95 * FIRST_PAUSE * 2 ** number, gaps)
        for earlier, later in zip(gaps, gaps[1:]):
            self.assertGreater(later, earlier, gaps)
        with open(err_path) as said:
            text = said.read()
        self.assertEqual(text.count("; trying again"), 1, text)
        self.assertIn("sending to tcp://127.0.0.1:{} again".format(port), text)


if __name__ == "__main__":
    unittest.main(verbosity=2)
