"""`slotlog tail -f --syslog` against collectors that fail: a TLS collector
(a private rsyslogd) killed and started again while writers log, one that
takes the connection and never answers the handshake, and one that takes
the connection and never reads. The follower lives through each of them,
says on standard error what it waits for and how long, and delivers every
entry it can know of.

Environment: SLOTLOG_CLI, SLOTLOG_SHIP_WRITER, SLOTLOG_TEST_FOLDER;
SLOTLOG_FAULTS_FULL=1 for the full run of the kill test (8 writers, 32,000
lines, 20 kills) instead of the small one of the test command.
"""

import collections
import os
import random
import re
import socket
import ssl
import struct
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from certificates import Authority  # noqa: E402
from rsyslog_harness import Rsyslog, Tls  # noqa: E402
from ship_case import ShipCase, wait_until, wait_while_progressing  # noqa: E402

SD_ID = "slotlog@32473"
TOKEN = re.compile(r"^\s*(?:\*\*\*\*ERROR\s+E42 )?(\w+)\.(\d+) (\d+) ")
FULL = os.environ.get("SLOTLOG_FAULTS_FULL") == "1"


class CollectorFaultsTest(ShipCase):
    def authority(self):
        authority = Authority(self.folder, "faults-ca")
        return authority, authority.issue("collector", ["DNS:localhost", "IP:127.0.0.1"])

    def silent_listener(self):
        """A collector that takes connections and never reads or writes."""
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.addCleanup(listener.close)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        listener.bind(("127.0.0.1", 0))
        listener.listen(16)
        listener.settimeout(120)
        return listener, listener.getsockname()[1]

    def test_a_tls_follower_lives_through_its_collector_killed_and_restarted(self):
        if FULL:
            writers, threads, count, pace, kills = 8, 1, 4000, 5, 20
        else:
            writers, threads, count, pace, kills = 4, 2, 1200, 5, 8
        total = writers * threads * count
        authority, server = self.authority()
        ini = self.write_ini(total + 1000)  # nothing lost to the ring meanwhile
        go = self.path("go")
        started = []
        for w in range(writers):
            ready = self.path("ready{}".format(w))
            started.append(self.start_writer(ini, "w{}".format(w), [
                "touch", ready, "wait", go, "pace", str(pace),
                "burst", str(threads), str(count), "t{}".format(w)]))
            self.assertTrue(wait_until(lambda: os.path.exists(ready)))
        rsyslog = Rsyslog(self.path("collector"), direct=True,
                          tls=Tls(authority.cert, server[0], server[1])).start()
        self.addCleanup(rsyslog.stop)
        arguments = ["-f", "--interval", "50", "-n", "1000000", "--state", self.state,
                     "--syslog", "tls://127.0.0.1:{}".format(rsyslog.tcp_port),
                     "--ca", authority.cert, "--hostname", "testhost"]
        follower = self.start_follower(arguments, "follower")
        open(go, "w").close()
        # The first kill breaks a connection that delivered.
        self.assertTrue(wait_until(lambda: rsyslog.records(), timeout=120))
        draw = random.Random()
        for _ in range(kills):
            time.sleep(draw.uniform(0.2, 0.8))
            rsyslog.kill()
            time.sleep(draw.uniform(0.0, 0.3))
            self.assertIsNone(follower.poll(), self.said("follower"))
            rsyslog.start()
        for writer, _, _ in started:
            self.assertEqual(writer.wait(timeout=300), 0)

        def tokens():
            return [(m.group(1, 2), int(m.group(3))) for m in
                    (TOKEN.match(r["msg"]) for r in rsyslog.records()) if m]

        # The follower sends in order: once each writer's newest entry is
        # there, so is everything it will ever deliver.
        newest = {(("t{}".format(w), str(t)), count - 1) for w in range(writers)
                  for t in range(threads)}
        arrived = lambda: len(set(tokens()))
        wait_while_progressing(lambda: newest <= set(tokens()), arrived)
        time.sleep(0.5)
        self.assertIsNone(follower.poll(), self.said("follower"))
        self.stop_follower(follower)

        shipped = [r for r in rsyslog.records() if TOKEN.match(r["msg"])]
        by_id = collections.defaultdict(set)
        for record in shipped:
            by_id[record["sd"][SD_ID]["id"]].add(record["msg"])
        self.assertTrue(all(len(texts) == 1 for texts in by_id.values()))
        expected = {(("t{}".format(w), str(t)), n) for w in range(writers)
                    for t in range(threads) for n in range(count)}
        lost = sorted(expected - set(tokens()))
        said = self.said("follower")
        print("\nTLS: entries {}, kills {}, arrived {}, repeats {}, lost {}".format(
            total, kills, total - len(lost), len(shipped) - len(by_id), len(lost)),
            file=sys.stderr)
        # TLS has no receipts of the collector's own: a message its kernel
        # acknowledged and it never read goes with it when it is killed (one
        # in some thousands here). Anything more is the follower's loss.
        self.assertLessEqual(len(lost), kills, (lost, said))
        self.assertIn("lost the collector at tls://", said)
        self.assertIn("sending to tls://", said)

    def test_a_tls_collector_that_resets_the_connection_ends_nothing(self):
        # A writer that goes on writing: after each reset there is more to
        # send, and so a connection to find broken.
        ini = self.write_ini(10000)
        self.start_writer(ini, "reset", ["pace", "10", "burst", "1", "6000", "r"])
        authority, server = self.authority()
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(server[0], server[1])
        listener, port = self.silent_listener()
        resets = 10
        done = {"resets": 0, "after": 0}

        def collect():
            # Each of the first connections is reset after a first read,
            # with the follower's messages on their way; the one after the
            # last reset is read on.
            while True:
                try:
                    connection, _ = listener.accept()
                    with context.wrap_socket(connection, server_side=True) as tls:
                        while True:
                            data = tls.recv(65536)
                            if not data:
                                break
                            if done["resets"] == resets:
                                done["after"] += len(data)
                                continue
                            tls.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                           struct.pack("ii", 1, 0))
                            done["resets"] += 1
                            break
                except (OSError, ssl.SSLError):
                    if listener.fileno() < 0:
                        return

        collector = threading.Thread(target=collect, daemon=True)
        collector.start()
        follower = self.start_follower(["-f", "-n", "1000", "--interval", "50", "--syslog",
                                        "tls://127.0.0.1:{}".format(port), "--ca",
                                        authority.cert], "follower")
        # No SIGPIPE from a write or a close alert to a connection reset:
        # the follower is there to send on after the last one.
        self.assertTrue(wait_until(lambda: done["after"] > 0 or follower.poll() is not None,
                                   timeout=120), (done, self.said("follower")))
        self.assertIsNone(follower.poll(), self.said("follower"))
        self.assertIn("lost the collector at tls://", self.said("follower"))
        self.stop_follower(follower)

    def test_every_wait_for_the_collector_ends_and_says_how_long_it_was(self):
        self.write_ini(20000)
        writer, _, _ = self.start_writer(self.path("app.ini"), "flood",
                                         ["burst", "1", "4000", "f"])
        self.assertEqual(writer.wait(timeout=120), 0)
        authority, _ = self.authority()
        silent, silent_port = self.silent_listener()
        deaf, deaf_port = self.silent_listener()
        # The handshake is never answered; the sends are never read (4,000
        # entries are more than both ends' buffers hold).
        cases = [("handshake", ["--syslog", "tls://127.0.0.1:{}".format(silent_port),
                                "--ca", authority.cert],
                  "the TLS handshake got no answer from the collector within 10 s"),
                 ("send", ["--syslog", "127.0.0.1:{}".format(deaf_port)],
                  "the collector took nothing for 10 s")]
        followers = {name: self.start_follower(["-f", "-n", "100000"] + options, name)
                     for name, options, _ in cases}
        listeners = {"handshake": silent, "send": deaf}

        def hold(name):
            connection, _ = listeners[name].accept()
            self.addCleanup(connection.close)

        for name in listeners:
            hold(name)
        for name, _, reason in cases:
            with self.subTest(wait=name):
                self.assertTrue(wait_until(lambda: reason in self.said(name), timeout=120),
                                self.said(name))
                self.assertRegex(self.said(name), r"slotlog: (lost|cannot reach) the collector "
                                 r"at (tls|tcp)://127.0.0.1:\d+: " + re.escape(reason))
                self.assertIn("trying again", self.said(name))
                # It connects again, and is still there to be stopped.
                hold(name)
                self.assertIsNone(followers[name].poll())
                self.stop_follower(followers[name])


if __name__ == "__main__":
    unittest.main(verbosity=2)
