"""`slotlog tail` shipping what writer processes log: to a private rsyslogd
over TCP (--syslog), and as JSON Lines (--json), with --state carrying a
follower's place over a restart.

Environment: SLOTLOG_CLI (the slotlog command), SLOTLOG_SHIP_WRITER,
SLOTLOG_TEST_FOLDER.
"""

import json
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rsyslog_harness import Rsyslog  # noqa: E402
from ship_case import CLI, ShipCase, wait_until, wait_while_progressing  # noqa: E402

SD_ID = "slotlog@32473"
# Local time with daylight saving time, for the writers, the follower and
# the expected offsets alike.
ZONE = "CET-1CEST,M3.5.0,M10.5.0/3"

# The text of a burst entry of ship_writer starts "TAG.t n ", behind
# "****ERROR   E42 " for an error.
TOKEN = re.compile(r"^\s*(?:\*\*\*\*ERROR\s+E42 )?(\w+)\.(\d+) (\d+) ")


def expected_offset(stamp):
    """The UTC offset of a file time stamp in ZONE, as RFC 3339 writes it."""
    fields = (2000 + int(stamp[0:2]), int(stamp[3:5]), int(stamp[6:8]), int(stamp[9:11]),
              int(stamp[12:14]), int(stamp[15:17]), 0, 0, -1)
    offset = time.localtime(time.mktime(fields)).tm_gmtoff // 60
    sign = "-" if offset < 0 else "+"
    return "{}{:02d}:{:02d}".format(sign, abs(offset) // 60, abs(offset) % 60)


class FollowShipTest(ShipCase):
    @classmethod
    def setUpClass(cls):
        os.environ["TZ"] = ZONE
        time.tzset()

    def write_flood(self, tag):
        """20,000 entries: more messages than the socket buffers of both ends
        hold (the kernel's limit is some megabytes)."""
        ini = self.write_ini(30000)
        writer, _, _ = self.start_writer(ini, tag, ["burst", "1", "20000", tag])
        self.assertEqual(writer.wait(timeout=120), 0)

    def deaf_collector(self):
        """A collector that takes a connection and never reads from it, with
        a small receive buffer; (listener, port)."""
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.addCleanup(listener.close)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        return listener, listener.getsockname()[1]

    def wait_until_stuck(self, process):
        """Until `process` sleeps, twice in a row: in a send that waits."""
        def sleeping():
            with open("/proc/{}/stat".format(process.pid)) as stat:
                return stat.read().rsplit(")", 1)[1].split()[0] == "S"

        self.assertTrue(wait_until(lambda: sleeping() and time.sleep(0.2) is None and sleeping()))

    def cat_json(self):
        printed = subprocess.run([CLI, "cat", "--json", self.log], capture_output=True,
                                 check=True, text=True).stdout
        return [json.loads(line) for line in printed.splitlines()]

    @staticmethod
    def entries(records):
        return [r for r in records if r["app-name"] != "slotlog"]

    def check_entry_fields(self, record, pids):
        """The header fields and structured data of one shipped entry."""
        sd = record["sd"][SD_ID]
        stamp = sd["time"]
        self.assertEqual(record["timereported"],
                         "20" + stamp[:8] + "T" + stamp[9:] + expected_offset(stamp))
        self.assertEqual(record["app-name"], sd["module"])
        self.assertEqual(record["procid"], sd["pid"])
        self.assertIn(int(sd["pid"]), pids)
        self.assertEqual(record["syslogfacility"], "1")
        self.assertEqual(record["hostname"], "testhost")
        self.assertEqual(sd["process"], "SHIP_WRITER")
        self.assertEqual(sd["kind"], "entry")
        self.assertEqual(sd["file"], self.log)

    def test_every_entry_once_in_order_over_a_follower_restart(self):
        writers, threads, count = 4, 2, 400
        ini = self.write_ini(2500)  # wraps once and a half
        go = self.path("go")
        started = []
        for w in range(writers):
            ready = self.path("ready{}".format(w))
            started.append(self.start_writer(ini, "w{}".format(w), [
                "touch", ready, "wait", go, "pace", "4",
                "burst", str(threads), str(count), "t{}".format(w)]))
            self.assertTrue(wait_until(lambda: os.path.exists(ready)))
        pids = {pid for _, pid, _ in started}
        rsyslog = Rsyslog(self.folder).start()
        self.addCleanup(rsyslog.stop)
        arguments = ["-f", "--interval", "50", "-n", "1000000", "--state", self.state,
                     "--syslog", "127.0.0.1:{}".format(rsyslog.tcp_port),
                     "--hostname", "testhost"]
        follower = self.start_follower(arguments, "first")
        open(go, "w").close()
        total = writers * threads * count
        tokens = lambda: [r for r in self.entries(rsyslog.records()) if TOKEN.match(r["msg"])]
        arrived = lambda: len(tokens())
        self.assertTrue(wait_while_progressing(lambda: arrived() >= total // 3, arrived))
        # Stopped while the writers go on, and started again from its state.
        self.stop_follower(follower)
        time.sleep(0.3)
        follower = self.start_follower(arguments, "second")
        for writer, _, _ in started:
            self.assertEqual(writer.wait(timeout=120), 0)
        self.assertTrue(wait_while_progressing(lambda: arrived() >= total, arrived), arrived())
        time.sleep(0.5)  # nothing more may come
        self.stop_follower(follower)

        records = rsyslog.records()
        shipped = self.entries(records)
        # Every entry of every writer's thread at most once, in the order
        # written; all of them unless the follower said it lost some.
        numbers = {}
        for record in shipped:
            match = TOKEN.match(record["msg"])
            if match:
                numbers.setdefault(match.group(1, 2), []).append(int(match.group(3)))
        self.assertEqual(sorted(numbers), sorted(("t{}".format(w), str(t))
                                                 for w in range(writers)
                                                 for t in range(threads)))
        for key, seen in numbers.items():
            self.assertEqual(seen, sorted(set(seen)), key)
        # A follower that a busy machine holds back falls behind the ring and
        # loses lines by design: it says how many (exactly, or at least).
        notices = [r for r in records if r["app-name"] == "slotlog"]
        self.assertEqual({r["msgid"] for r in notices} - {"lost"}, set(), notices)
        said = sum(int(r["sd"][SD_ID]["lines"]) for r in notices)
        at_least = any("at least" in r["msg"] for r in notices)
        missing = total - sum(len(seen) for seen in numbers.values())
        if notices:
            print("\nthe follower fell behind: {} entries lost, said {}{}".format(
                missing, "at least " if at_least else "", said), file=sys.stderr)
            self.assertLessEqual(said, missing) if at_least else self.assertEqual(said, missing)
        else:
            for key, seen in numbers.items():
                self.assertEqual(seen, list(range(count)), key)
        # The four settings reports, and no other entry.
        sessions = [r for r in shipped if r["msgid"] == "session"]
        self.assertEqual(len(sessions), writers)
        self.assertTrue(all(r["syslogseverity"] == "5" for r in sessions))
        self.assertEqual(len(shipped), total - missing + writers)
        for record in shipped:
            with self.subTest(msg=record["msg"][:40]):
                self.check_entry_fields(record, pids)
                match = TOKEN.match(record["msg"])
                if not match:
                    continue
                n = int(match.group(3))
                error = n % 7 == 3
                self.assertEqual(record["msgid"], "error" if error else "entry")
                self.assertEqual(record["syslogseverity"], "3" if error else "6")
                self.assertEqual(record["sd"][SD_ID]["source"], "burst.c")
                self.assertEqual(record["sd"][SD_ID]["line"],
                                 "30" if error else "20" if n % 5 == 1 else "10")
        # What is still in the file came last, exactly as `slotlog cat --json`
        # reads it.
        in_file = [e for e in self.cat_json() if e["kind"] == "entry"]
        self.assertGreater(len(in_file), 1000)
        for record, entry in zip(shipped[-len(in_file):], in_file):
            sd = record["sd"][SD_ID]
            self.assertEqual(record["msg"], entry["text"])
            self.assertEqual([int(s) for s in sd["slots"].split(",")], entry["slots"])
            self.assertEqual((sd["time"], sd["module"], sd["source"]),
                             (entry["time"], entry["module"], entry["source"]))
            self.assertEqual((int(sd["pid"]), int(sd["tid"]), int(sd["line"])),
                             (entry["pid"], entry["tid"], entry["line"]))
        with open(self.path("second.err")) as said:
            self.assertIn("going on after the last entry delivered", said.read())

    def test_restart_says_how_many_lines_were_overwritten_meanwhile(self):
        ini = self.write_ini(50)
        stage1, go, stage2 = self.path("stage1"), self.path("go"), self.path("stage2")
        before = []
        for n in range(10):
            before += ["comment", "x.c", "1", "a {}".format(n)]
        meanwhile = []
        for n in range(70):
            meanwhile += ["comment", "x.c", "2", "b {}".format(n)]
        writer, _, _ = self.start_writer(ini, "away", before + ["touch", stage1, "wait", go] +
                                         meanwhile + ["touch", stage2])
        self.assertTrue(wait_until(lambda: os.path.exists(stage1)))
        rsyslog = Rsyslog(self.folder).start()
        self.addCleanup(rsyslog.stop)
        arguments = ["-f", "--interval", "50", "-n", "1000", "--state", self.state,
                     "--syslog", "127.0.0.1:{}".format(rsyslog.tcp_port)]
        follower = self.start_follower(arguments, "first")
        # The settings report and a 0 to a 9.
        self.assertEqual(len(rsyslog.wait_for(11)), 11)
        self.stop_follower(follower)
        open(go, "w").close()
        self.assertEqual(writer.wait(timeout=60), 0)
        follower = self.start_follower(arguments, "second")
        # 70 lines written while it was away, 49 of them still in the ring
        # of 50 (one slot holds the separator).
        records = rsyslog.wait_for(11 + 1 + 49)
        time.sleep(0.5)
        self.stop_follower(follower)
        records = rsyslog.records()
        texts = [r["msg"].strip() for r in self.entries(records)]
        self.assertEqual(texts[1:], ["a {}".format(n) for n in range(10)] +
                         ["b {}".format(n) for n in range(21, 70)])
        lost = [r for r in records if r["app-name"] == "slotlog"]
        self.assertEqual(len(lost), 1, lost)
        self.assertEqual(lost[0]["msgid"], "lost")
        self.assertEqual(lost[0]["sd"][SD_ID]["lines"], "21")
        self.assertIn("21 lines lost to the ring", lost[0]["msg"])
        with open(self.path("second.err")) as said:
            self.assertIn("21 lines lost to the ring", said.read())

    def test_ctrl_c_ends_a_send_to_a_collector_that_does_not_read(self):
        self.write_flood("f")
        # Once the buffers are full, the send waits for good.
        listener, port = self.deaf_collector()
        follower = self.start_follower(["-n", "100000", "--syslog",
                                        "127.0.0.1:{}".format(port)], "stuck")
        connection, _ = listener.accept()
        self.addCleanup(connection.close)

        # Without -f nothing but that send puts the command to sleep.
        self.wait_until_stuck(follower)
        follower.send_signal(signal.SIGINT)
        self.assertEqual(follower.wait(timeout=30), 0)
        with open(self.path("stuck.err")) as said:
            self.assertNotIn("trying again", said.read())

    def test_a_collector_that_stops_reading_costs_at_most_its_own_buffer(self):
        self.write_flood("s")
        # All that the follower may count as arrived while it is stuck is
        # what the collector's small buffer holds.
        listener, port = self.deaf_collector()
        arguments = ["-f", "--interval", "50", "-n", "100000", "--state", self.state,
                     "--syslog", "127.0.0.1:{}".format(port), "--hostname", "testhost"]
        follower = self.start_follower(arguments, "stuck")
        connection, _ = listener.accept()
        buffered = connection.getsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF)
        # Stuck in a send, and then the collector dies: reset, its buffer
        # gone with it. Stopped while it tries again, the follower keeps
        # only what left its kernel as delivered.
        self.wait_until_stuck(follower)
        connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        connection.close()
        listener.close()
        self.assertTrue(wait_until(lambda: "lost the collector" in self.said("stuck")))
        self.stop_follower(follower)
        self.assertRegex(self.said("stuck"), r"lost the collector at tcp://127.0.0.1:\d+: .*"
                                         r"\d+ messages? not known to have arrived")

        rsyslog = Rsyslog(self.folder, tcp_port=port).start()
        self.addCleanup(rsyslog.stop)
        follower = self.start_follower(arguments, "again")
        tokens = lambda: {int(m.group(3)) for m in
                          (TOKEN.match(r["msg"]) for r in self.entries(rsyslog.records())) if m}
        # Not all 20,000 come (the dead collector's buffer is lost), but the
        # follower sends in the file's order: once the newest entry is in,
        # everything it sent again has come.
        self.assertTrue(wait_while_progressing(lambda: 19999 in tokens(), lambda: len(tokens())))
        time.sleep(0.5)
        self.stop_follower(follower)
        shortest = min(len(r["msg"]) for r in self.entries(rsyslog.records()))
        missing = sorted(set(range(20000)) - tokens())
        self.assertLessEqual(len(missing), buffered // shortest + 1, missing[:20])

    def test_state_file_temporary_never_follows_a_planted_link(self):
        ini = self.write_ini(100)
        writer, _, _ = self.start_writer(ini, "link", ["comment", "l.c", "1", "one"])
        self.assertEqual(writer.wait(timeout=60), 0)
        victim = self.path("victim")
        with open(victim, "w") as text:
            text.write("precious\n")
        os.symlink(victim, self.state + ".tmp")
        for _ in range(2):
            done = subprocess.run([CLI, "tail", "--json", "--state", self.state, self.log],
                                  capture_output=True, text=True, timeout=60)
            self.assertEqual(done.returncode, 0, done.stderr)
        with open(victim) as text:
            self.assertEqual(text.read(), "precious\n")
        with open(self.state) as text:
            self.assertTrue(text.read().startswith("slotlog-follow-state 1\n"))
        self.assertEqual(sorted(n for n in os.listdir(self.folder) if n.startswith("follow.")),
                         ["follow.state", "follow.state.tmp"])

    def test_a_state_file_that_is_not_one_is_refused_with_the_reason(self):
        ini = self.write_ini(100)
        writer, _, _ = self.start_writer(ini, "odd", ["comment", "o.c", "1", "one"])
        self.assertEqual(writer.wait(timeout=60), 0)
        run = lambda: subprocess.run([CLI, "tail", "--json", "--state", self.state, self.log],
                                     capture_output=True, text=True, timeout=30)
        self.assertEqual(run().returncode, 0)
        with open(self.state) as text:
            saved = text.read()

        def fifo():
            os.mkfifo(self.state)

        def large():
            with open(self.state, "w") as text:
                text.write("slotlog-follow-state 1\nfile " + "x" * (1 << 20) + "\n")

        def altered():
            with open(self.state, "w") as text:
                text.write(re.sub(r"anchor-hash [0-9a-f]+", "anchor-hash 0123456789abcdef",
                                  saved))

        def link():
            os.symlink(self.path("saved.state"), self.state)
            with open(self.path("saved.state"), "w") as text:
                text.write(saved)

        cases = [(fifo, "it is not a regular file"), (large, "it is larger than"),
                 (altered, "was altered or damaged"), (link, "it is a symbolic link")]
        for make, reason in cases:
            with self.subTest(reason=reason):
                os.remove(self.state)
                make()
                refused = run()
                self.assertEqual(refused.returncode, 1)
                self.assertIn(reason, refused.stderr)
                self.assertEqual(refused.stdout, "")

    def test_json_lines_of_what_is_new_since_the_last_run(self):
        ini = self.write_ini(1000)

        def write(module, texts):
            commands = []
            for text in texts:
                commands += ["comment", "j.c", "3", text]
            writer, _, _ = self.start_writer(ini, module, commands)
            self.assertEqual(writer.wait(timeout=60), 0)

        def run():
            done = subprocess.run([CLI, "tail", "--json", "-n", "1000", "--state", self.state,
                                   self.log], capture_output=True, text=True, timeout=60)
            self.assertEqual(done.returncode, 0, done.stderr)
            return [json.loads(line) for line in done.stdout.splitlines()]

        def comments(records):
            """The comments as this test wrote them: module, source, line, text."""
            return [(r["kind"], r["module"], r["source"], r["line"], r["text"].strip())
                    for r in records if not r["text"].startswith("=")]

        write("one", ["first \"quoted\"", "second \\ back"])
        first = run()
        self.assertEqual(first, self.cat_json())
        # Beside cat, which shares the code: what was written.
        self.assertEqual(len(first), 3)
        self.assertTrue(first[0]["text"].startswith("=" * 20), first[0])
        self.assertEqual(comments(first), [("entry", "ONE", "j.c", 3, "first \"quoted\""),
                                           ("entry", "ONE", "j.c", 3, "second \\ back")])
        self.assertTrue(all(r["file"] == self.log for r in first))
        write("two", ["third"])
        second = run()
        self.assertEqual(second, self.cat_json()[-2:])  # its settings report and the entry
        self.assertEqual(comments(second), [("entry", "TWO", "j.c", 3, "third")])
        self.assertEqual(run(), [])
        # A state is for the file it was made for.
        other = self.path("other.log")
        shutil.copy(self.log, other)
        refused = subprocess.run([CLI, "tail", "--state", self.state, other],
                                 capture_output=True, text=True)
        self.assertEqual(refused.returncode, 1)
        self.assertIn("is the state of following", refused.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
