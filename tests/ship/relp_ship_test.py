"""`slotlog tail --syslog relp://...`: shipping that loses nothing while the
collector (a private rsyslogd with imrelp) is killed and restarted, and the
follower itself is stopped and started again; Ctrl-C while a collector does
not answer.

Environment: SLOTLOG_CLI, SLOTLOG_SHIP_WRITER, SLOTLOG_TEST_FOLDER.
"""

import collections
import os
import random
import re
import signal
import socket
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from certificates import Authority  # noqa: E402
from rsyslog_harness import Rsyslog, Tls, free_tcp_port  # noqa: E402
from ship_case import CLI, ShipCase, wait_until, wait_while_progressing  # noqa: E402

SD_ID = "slotlog@32473"
# librelp's window as the follower sets it: the most messages unanswered.
WINDOW = 128
TOKEN = re.compile(r"^\s*(?:\*\*\*\*ERROR\s+E42 )?(\w+)\.(\d+) (\d+) ")


class RelpShipTest(ShipCase):
    def test_nothing_lost_while_the_collector_is_killed_and_restarted(self):
        writers, threads, count, kills = 4, 2, 400, 10
        ini = self.write_ini(20000)  # nothing lost to the ring meanwhile
        go = self.path("go")
        started = []
        for w in range(writers):
            ready = self.path("ready{}".format(w))
            started.append(self.start_writer(ini, "w{}".format(w), [
                "touch", ready, "wait", go, "pace", "20",
                "burst", str(threads), str(count), "t{}".format(w)]))
            self.assertTrue(wait_until(lambda: os.path.exists(ready)))
        port = free_tcp_port()
        rsyslog = Rsyslog(self.path("collector"), relp_port=port, direct=True).start()
        self.addCleanup(rsyslog.stop)
        arguments = ["-f", "--interval", "50", "-n", "1000000", "--state", self.state,
                     "--syslog", "relp://127.0.0.1:{}".format(port), "--hostname", "testhost"]
        follower = self.start_follower(arguments, "follower0")
        open(go, "w").close()
        # The first kill breaks a connection that delivered: however late a
        # busy machine lets the follower connect, it has a collector to lose.
        self.assertTrue(wait_until(lambda: rsyslog.records(), timeout=120))
        draw = random.Random()
        for kill in range(kills):
            time.sleep(draw.uniform(0.2, 0.8))
            rsyslog.kill()
            time.sleep(draw.uniform(0.0, 0.3))
            if kill == kills // 2:
                # The follower too, while the collector is away.
                self.stop_follower(follower)
                follower = self.start_follower(arguments, "follower1")
            rsyslog.start()
        for writer, _, _ in started:
            self.assertEqual(writer.wait(timeout=120), 0)
        total = writers * threads * count

        def tokens():
            return [(m.group(1, 2), int(m.group(3))) for m in
                    (TOKEN.match(r["msg"]) for r in rsyslog.records()) if m]

        arrived = lambda: len(set(tokens()))
        self.assertTrue(wait_while_progressing(lambda: arrived() >= total, arrived), arrived())
        time.sleep(0.5)
        self.stop_follower(follower)

        shipped = [r for r in rsyslog.records() if TOKEN.match(r["msg"])]
        by_id = collections.defaultdict(list)
        for record in shipped:
            by_id[record["sd"][SD_ID]["id"]].append(record)
        # One id per entry, the same each time it came.
        once = {}
        for same in by_id.values():
            self.assertEqual(len({r["msg"] for r in same}), 1)
            match = TOKEN.match(same[0]["msg"])
            once[(match.group(1, 2), int(match.group(3)))] = same[0]
        expected = {(("t{}".format(w), str(t)), n) for w in range(writers)
                    for t in range(threads) for n in range(count)}
        lost = expected - set(once)
        repeats = len(shipped) - len(by_id)
        print("\nentries {}, kills {}, follower restarts 1, repeats {}, lost {}".format(
            total, kills, repeats, len(lost)), file=sys.stderr)
        self.assertEqual(sorted(lost), [])
        self.assertEqual(len(once), total)
        # At most a window sent again for each time the collector or the
        # follower went away.
        self.assertLessEqual(repeats, WINDOW * (kills + 1))
        self.assertIn("lost the collector", self.said("follower0"))

    def test_relp_over_tls(self):
        authority = Authority(self.folder, "relp-ca")
        server = authority.issue("collector", ["DNS:localhost"])
        client = authority.issue("client", ["DNS:client.example"])
        ini = self.write_ini(100)
        writer, _, _ = self.start_writer(ini, "relptls", ["comment", "r.c", "1", "over RELP in TLS"])
        self.assertEqual(writer.wait(timeout=60), 0)
        port = free_tcp_port()
        rsyslog = Rsyslog(self.path("collector"), relp_port=port, direct=True,
                          tls=Tls(authority.cert, server[0], server[1], mutual=True)).start()
        self.addCleanup(rsyslog.stop)
        done = subprocess.run([CLI, "tail", "--syslog", "relp+tls://127.0.0.1:{}".format(port),
                               "--server-name", "localhost", "--ca", authority.cert,
                               "--cert", client[0], "--key", client[1], self.log],
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        records = rsyslog.wait_for(1, accept=lambda r: r["msg"].strip() == "over RELP in TLS")
        self.assertEqual([r["inputname"] for r in records], ["imrelp"])

    def test_ctrl_c_ends_a_follower_whose_collector_does_not_answer(self):
        ini = self.write_ini(100)
        writer, _, _ = self.start_writer(ini, "deaf", ["comment", "d.c", "1", "unanswered"])
        self.assertEqual(writer.wait(timeout=60), 0)
        # Ctrl-C while the follower waits for the collector's answer, or at
        # once, before its wait may even have begun. Each follower has a
        # collector of its own, so that the connection taken is its own: it
        # has set up its signals before it connects.
        # ThreadSanitizer runs a signal's handler only at points of its own,
        # and was seen to lose a Ctrl-C that came that soon (never in the
        # other builds): there, only the Ctrl-C during the wait.
        pauses = (0.5,) if "thread" in os.environ.get("SLOTLOG_SANITIZE", "") else (0.5, 0.0)
        for scheme in ("relp", "tls"):
            for pause in pauses:
                with self.subTest(scheme=scheme, pause=pause):
                    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                    self.addCleanup(listener.close)
                    listener.bind(("127.0.0.1", 0))
                    listener.listen(1)
                    port = listener.getsockname()[1]
                    follower = self.start_follower(
                        ["-f", "--syslog", "{}://127.0.0.1:{}".format(scheme, port)],
                        "{}-{}".format(scheme, pause))
                    connection, _ = listener.accept()
                    self.addCleanup(connection.close)
                    time.sleep(pause)
                    started = time.monotonic()
                    self.stop_follower(follower, signal.SIGINT)
                    print("\n{}: ended {:.2f} s after Ctrl-C".format(
                        scheme, time.monotonic() - started), file=sys.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
