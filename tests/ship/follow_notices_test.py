"""What `slotlog tail` says and ships about a log file besides its entries,
checked against expectations written out here: the notices of a file whose
header is damaged, that writers start afresh, that is removed and made
again (as syslog messages of a private rsyslogd and as JSON Lines notice
objects); the syslog severity and MSGID of settings reports, raw slots and
continued entries; and a follower killed outright going on from its state.

Environment: SLOTLOG_CLI (the slotlog command), SLOTLOG_SHIP_WRITER,
SLOTLOG_COMMAND_FIXTURES (the command tests' sample files),
SLOTLOG_TEST_FOLDER.
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rsyslog_harness import Rsyslog, wait_until  # noqa: E402

CLI = os.environ["SLOTLOG_CLI"]
WRITER = os.environ["SLOTLOG_SHIP_WRITER"]
FIXTURES = os.environ["SLOTLOG_COMMAND_FIXTURES"]
FOLDER = os.environ["SLOTLOG_TEST_FOLDER"]
SD_ID = "slotlog@32473"

# Syslog severities (RFC 5424) as rsyslog gives them.
WARNING, NOTICE, INFO = "4", "5", "6"

# The follower's notices, in its own words.
DAMAGED = "the file's header is not valid; waiting for a writer to start it afresh"
RESTARTED = "the file was started afresh"
GONE = "the file cannot be read (no such file); waiting for it"


class FollowNoticesTest(unittest.TestCase):
    def setUp(self):
        self.folder = os.path.join(FOLDER, self.id().rsplit(".", 1)[-1])
        shutil.rmtree(self.folder, ignore_errors=True)
        os.makedirs(self.folder)
        self.log = self.path("app.log")

    def path(self, name):
        return os.path.join(self.folder, name)

    def write_ini(self, name, extra=""):
        ini = self.path(name)
        with open(ini, "w") as settings:
            settings.write("[LOGInitSettings]\nEnable=yes\nFile={}\nWrapAtMax=yes\n"
                           "MaxLines=100\nUseOutputDebug=no\n{}".format(self.log, extra))
        return ini

    def write(self, ini, module, texts):
        """A writer process that logs each text as a comment, to its end."""
        commands = []
        for text in texts:
            commands += ["comment", "n.c", "7", text]
        writer = subprocess.run([WRITER, ini, module] + commands, stdout=subprocess.DEVNULL,
                                timeout=60)
        return writer.returncode

    def follow(self, arguments, name):
        out = open(self.path(name + ".out"), "w")
        err = open(self.path(name + ".err"), "w")
        self.addCleanup(out.close)
        self.addCleanup(err.close)
        follower = subprocess.Popen([CLI, "tail"] + arguments + [self.log], stdout=out,
                                    stderr=err)
        self.addCleanup(lambda: follower.poll() is None and follower.kill())
        return follower

    def stop(self, follower):
        follower.send_signal(signal.SIGTERM)
        self.assertEqual(follower.wait(timeout=30), 0)

    def printed(self, name):
        with open(self.path(name + ".out")) as out:
            return [json.loads(line) for line in out.read().splitlines()]

    def notices(self, name):
        return [r for r in self.printed(name) if r["kind"] == "notice"]

    def entry_texts(self, name):
        return [r["text"].strip() for r in self.printed(name) if r["kind"] == "entry"]

    def test_damaged_restarted_gone_and_made_again(self):
        ini = self.write_ini("app.ini")
        self.assertEqual(self.write(ini, "first", ["one", "two"]), 0)
        rsyslog = Rsyslog(self.folder).start()
        self.addCleanup(rsyslog.stop)
        common = ["-f", "--interval", "50", "-n", "100"]
        shipping = self.follow(common + ["--syslog", "127.0.0.1:{}".format(rsyslog.tcp_port)],
                               "shipping")
        printing = self.follow(common + ["--json"], "printing")
        own = lambda r: r["app-name"] == "slotlog"

        def both_say(count):
            self.assertEqual(len(rsyslog.wait_for(count, accept=own)), count, rsyslog.records())
            self.assertTrue(wait_until(lambda: len(self.notices("printing")) >= count),
                            self.printed("printing"))

        self.assertTrue(wait_until(lambda: len(self.entry_texts("printing")) == 3))
        # Header line 2 no longer begins "Wrapped at: ": damaged in place.
        with open(self.log, "r+b") as log:
            log.seek(200)
            log.write(b"Wrecked at: ")
        both_say(1)
        # A writer finds it damaged and starts it afresh.
        self.write(ini, "second", ["three"])
        both_say(2)
        self.assertTrue(wait_until(lambda: "three" in self.entry_texts("printing")))
        os.remove(self.log)
        both_say(3)
        self.assertEqual(self.write(ini, "third", ["four"]), 0)
        both_say(4)
        self.assertTrue(wait_until(lambda: "four" in self.entry_texts("printing")))
        time.sleep(0.3)  # nothing more may come
        self.stop(shipping)
        self.stop(printing)

        expected = [("damaged", WARNING, DAMAGED), ("restarted", NOTICE, RESTARTED),
                    ("gone", WARNING, GONE), ("restarted", NOTICE, RESTARTED)]
        shipped = [r for r in rsyslog.records() if own(r)]
        self.assertEqual([(r["msgid"], r["syslogseverity"], r["msg"]) for r in shipped], expected)
        for record in shipped:
            self.assertEqual(record["sd"][SD_ID]["file"], self.log)
            self.assertEqual(record["procid"], str(shipping.pid))
        with open(self.path("shipping.err")) as said:
            self.assertEqual([line.split(": ", 2)[2] for line in said.read().splitlines()
                              if line.startswith("slotlog tail: ")],
                             [text for _, _, text in expected])

        # The JSON notices stand where the follower saw each change: after
        # the entries before it and before the entries after it. The writers'
        # settings reports are left out, whole or in parts: a report goes in
        # a line at a time, and a follower hands out what stood still for a
        # look, so on a busy machine a report may come as an entry and then
        # its continued lines.
        def report(r):
            return r["kind"] == "continued" or r["text"].strip().startswith("=")

        self.assertEqual([(r["kind"], r["file"], r["text"] if r["kind"] == "notice" else
                           r["text"].strip()) for r in self.printed("printing")
                          if r["kind"] == "notice" or not report(r)],
                         [("entry", self.log, "one"), ("entry", self.log, "two"),
                          ("notice", self.log, DAMAGED), ("notice", self.log, RESTARTED),
                          ("entry", self.log, "three"), ("notice", self.log, GONE),
                          ("notice", self.log, RESTARTED), ("entry", self.log, "four")])

    def test_lines_lost_to_the_ring_as_a_json_notice(self):
        ini = self.path("ring.ini")
        with open(ini, "w") as settings:
            settings.write("[LOGInitSettings]\nEnable=yes\nFile={}\nWrapAtMax=yes\n"
                           "MaxLines=50\nUseOutputDebug=no\n".format(self.log))
        state = self.path("ring.state")

        def run():
            done = subprocess.run([CLI, "tail", "--json", "-n", "1000", "--state", state,
                                   self.log], capture_output=True, text=True, timeout=60)
            self.assertEqual(done.returncode, 0, done.stderr)
            return [json.loads(line) for line in done.stdout.splitlines()]

        stage, go = self.path("stage"), self.path("go")
        commands = []
        for n in range(10):
            commands += ["comment", "r.c", "1", "a {}".format(n)]
        commands += ["touch", stage, "wait", go]
        for n in range(70):
            commands += ["comment", "r.c", "2", "b {}".format(n)]
        writer = subprocess.Popen([WRITER, ini, "ring"] + commands, stdout=subprocess.DEVNULL)
        self.addCleanup(lambda: writer.poll() is None and writer.kill())
        self.assertTrue(wait_until(lambda: os.path.exists(stage)))
        self.assertEqual([r["text"].strip() for r in run() if r["kind"] == "entry"][1:],
                         ["a {}".format(n) for n in range(10)])
        # 70 lines into a ring of 50 while it was away, 49 of them still
        # there (one slot holds the separator).
        open(go, "w").close()
        self.assertEqual(writer.wait(timeout=60), 0)
        second = run()
        self.assertEqual({k: second[0][k] for k in ("file", "kind")},
                         {"file": self.log, "kind": "notice"})
        self.assertRegex(second[0]["text"], r"^(at least )?21 lines lost to the ring( \(.*\))?$")
        self.assertEqual([r["text"].strip() for r in second[1:]],
                         ["b {}".format(n) for n in range(21, 70)])

    def test_syslog_severity_of_settings_reports_raw_slots_and_continued_entries(self):
        rsyslog = Rsyslog(self.folder).start()
        self.addCleanup(rsyslog.stop)
        target = "127.0.0.1:{}".format(rsyslog.tcp_port)

        def ship(path):
            done = subprocess.run([CLI, "tail", "-n", "1000", "--syslog", target, path],
                                  capture_output=True, text=True, timeout=60)
            self.assertEqual(done.returncode, 0, done.stderr)

        # A settings report with an invalid setting, then a sound one.
        self.write(self.write_ini("odd.ini", "Timeout=soon\n"), "odd", ["after odd"])
        self.assertEqual(self.write(self.write_ini("even.ini"), "even", ["after even"]), 0)
        ship(self.log)
        sessions = rsyslog.wait_for(2, accept=lambda r: r["msgid"] == "session")
        self.assertEqual([(r["app-name"], r["syslogseverity"]) for r in sessions],
                         [("ODD", WARNING), ("EVEN", NOTICE)])
        comments = [r for r in rsyslog.records() if r["msgid"] == "entry"]
        self.assertEqual([(r["msg"].strip(), r["syslogseverity"]) for r in comments],
                         [("after odd", INFO), ("after even", INFO)])

        # The sample ring whose slot 1 does not parse and whose slot 2
        # continues an entry the ring overwrote: in the order of writing,
        # the ring's oldest entries (slots 14 to 40) come first.
        sample = self.path("orphan.log")
        shutil.copy(os.path.join(FIXTURES, "orphan_continuation.log"), sample)
        count = len(rsyslog.records())
        ship(sample)
        self.assertTrue(wait_until(lambda: len(rsyslog.records()) >= count + 25))
        records = rsyslog.records()[count:]
        self.assertEqual([r["sd"][SD_ID]["kind"] for r in records],
                         ["entry"] * 14 + ["raw", "continued"] + ["entry"] * 9)
        raw, continued = records[14], records[15]
        self.assertEqual((raw["msgid"], continued["msgid"]), ("raw", "continued"))
        self.assertEqual(raw["syslogseverity"], WARNING)
        self.assertTrue(raw["msg"].startswith("26/01-15 10:00:19.18       NETAPP"), raw["msg"])
        self.assertEqual(continued["syslogseverity"], INFO)
        self.assertEqual(continued["msg"], "e text column, each under the one before.")
        for record in (raw, continued):
            self.assertEqual((record["app-name"], record["procid"]), ("-", "-"))
            self.assertEqual(record["sd"][SD_ID]["kind"], record["msgid"])
            self.assertNotIn("time", record["sd"][SD_ID])

    def test_a_follower_killed_outright_goes_on_after_its_last_look(self):
        ini = self.write_ini("app.ini")
        state = self.path("follow.state")
        arguments = ["-f", "--interval", "50", "-n", "1000", "--json", "--state", state]
        self.assertEqual(self.write(ini, "kill", ["k {}".format(n) for n in range(10)]), 0)
        started = time.monotonic()
        first = self.follow(arguments, "first")
        self.assertTrue(wait_until(lambda: len(self.entry_texts("first")) == 11))
        # What a start and a first look take here bounds what one look and
        # its save take.
        look = time.monotonic() - started
        # Delivered by later looks.
        self.assertEqual(self.write(ini, "kill", ["k {}".format(n) for n in range(10, 30)]), 0)
        self.assertTrue(wait_until(lambda: len(self.entry_texts("first")) == 32))
        # The look that delivered them has saved the state.
        time.sleep(max(0.5, 5 * look))
        first.send_signal(signal.SIGKILL)
        first.wait(timeout=30)
        self.assertEqual(self.write(ini, "kill", ["m {}".format(n) for n in range(20)]), 0)
        second = self.follow(arguments, "second")
        self.assertTrue(wait_until(lambda: len(self.entry_texts("second")) >= 21))
        time.sleep(0.3)  # nothing more may come
        self.stop(second)
        texts = [t for t in self.entry_texts("first") if not t.startswith("=")]
        self.assertEqual(texts, ["k {}".format(n) for n in range(30)])
        # Its settings report, then each new comment once: none of the first
        # run's entries again.
        texts = self.entry_texts("second")
        self.assertEqual(len(texts), 21, texts)
        self.assertTrue(texts[0].startswith("="), texts[0])
        self.assertEqual(texts[1:], ["m {}".format(n) for n in range(20)])
        with open(self.path("second.err")) as said:
            self.assertIn("going on after the last entry delivered", said.read())


if __name__ == "__main__":
    unittest.main(verbosity=2)
