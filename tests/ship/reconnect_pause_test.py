"""The TCP sender's pauses between attempts to reach a collector that is
away double from 100 ms: each connect() the probe makes is seen through
strace, with its time, and so are the sleeps that make up each pause (the
sender sleeps in steps of 50 ms, so that a stop is seen soon): on a busy
machine a pause runs long, never short, and the sleeps it asks for tell
its length whatever the machine does meanwhile. Once the collector is
there, the message arrives.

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
LONGEST_PAUSE = 5.0
PAUSE_STEP = 0.05
ATTEMPTS = 6  # before the collector comes: five pauses, 0.1 s to 1.6 s


def pause(number):
    """The pause before attempt number + 1, in seconds."""
    return min(FIRST_PAUSE * 2 ** number, LONGEST_PAUSE)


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

    @staticmethod
    def calls(trace, port):
        """The connect() calls to the port, as ("connect", time), and the
        sleeps of the thread that made them, as ("sleep", seconds asked),
        in order."""
        connect = re.compile(r"^(\d+) +(\d+\.\d+) connect\(.*htons\({}\)".format(port))
        sleep = re.compile(r"^(\d+) +\d+\.\d+ (?:clock_)?nanosleep\(.*"
                           r"\{tv_sec=(\d+), tv_nsec=(\d+)\}")
        found, thread = [], None
        try:
            with open(trace) as lines:
                for line in lines:
                    match = connect.match(line)
                    if match:
                        thread = match.group(1)
                        found.append(("connect", float(match.group(2))))
                        continue
                    match = sleep.match(line)
                    if match and match.group(1) == thread:
                        found.append(("sleep", int(match.group(2)) + int(match.group(3)) / 1e9))
        except OSError:
            pass
        return found

    def attempts(self, trace, port):
        """The times of the connect() calls to the port, in seconds."""
        return [when for kind, when in self.calls(trace, port) if kind == "connect"]

    def test_pauses_double_while_the_collector_is_away(self):
        port = free_tcp_port()
        # The collector's port is taken from the start but not listened on,
        # so that every attempt is refused until listen() below, however
        # late this test comes to it on a busy machine.
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.addCleanup(listener.close)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("127.0.0.1", port))
        trace = os.path.join(self.folder, "connect.trace")
        err_path = os.path.join(self.folder, "probe.err")
        err = open(err_path, "w")
        self.addCleanup(err.close)
        # A sanitizer build's leak check cannot run under ptrace.
        environment = dict(os.environ)
        asan = environment.get("ASAN_OPTIONS")
        environment["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "detect_leaks=0"
        probe = subprocess.Popen(
            [STRACE, "-f", "-ttt", "-e", "trace=connect,nanosleep,clock_nanosleep", "-o", trace,
             PROBE, "tcp://127.0.0.1:{}".format(port), "user", "testhost"],
            stdin=subprocess.PIPE, stderr=err, env=environment)
        self.addCleanup(lambda: probe.poll() is None and probe.kill())
        probe.stdin.write(b"send\t6\t-\tAPP\t1\tentry\tat last\n")
        probe.stdin.close()
        self.assertTrue(wait_until(lambda: len(self.attempts(trace, port)) >= ATTEMPTS,
                                   timeout=120), self.attempts(trace, port))

        # The collector comes; the next attempt reaches it.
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

        calls = self.calls(trace, port)
        times = [when for kind, when in calls if kind == "connect"]
        self.assertGreaterEqual(len(times), ATTEMPTS + 1, times)  # the last one reached it
        # What each pause asked of the system: its sleeps between two attempts.
        asked, pauses = [], None
        for kind, value in calls:
            if kind == "connect":
                if pauses is not None:
                    asked.append(round(pauses, 3))
                pauses = 0.0
            else:
                pauses += value
        expected = [pause(number) for number in range(len(times) - 1)]
        self.assertEqual(asked, expected)
        gaps = [later - earlier for earlier, later in zip(times, times[1:])]
        # A pause can run long on a busy machine, never short.
        for number, gap in enumerate(gaps):
            with self.subTest(pause=number + 1):
                self.assertGreaterEqual(gap, 0.95 * pause(number), gaps)
        with open(err_path) as said:
            text = said.read()
        self.assertEqual(text.count("; trying again"), 1, text)
        self.assertIn("sending to tcp://127.0.0.1:{} again".format(port), text)


if __name__ == "__main__":
    unittest.main(verbosity=2)
