"""Syslog messages as the shipping code builds and sends them, read back by a
real rsyslogd: every header field, the structured data and the text as
rsyslog parsed them, over TCP (octet-counting framing) and UDP, and a TCP
sender that outlives a restart of the collector.

Environment: SLOTLOG_SYSLOG_PROBE (the probe program), SLOTLOG_TEST_FOLDER
(this test's own folder, emptied first).
"""

import os
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rsyslog_harness import Rsyslog, free_udp_port  # noqa: E402

PROBE = os.environ["SLOTLOG_SYSLOG_PROBE"]
FOLDER = os.environ["SLOTLOG_TEST_FOLDER"]
SD_ID = "slotlog@32473"

# (severity, time, app, procid, msgid, text, params) and what rsyslog must
# show for time and app-name.
CASES = [
    # Plain entry, the local time east of UTC.
    (6, "2026-12-22 20:04:52.78 60", "DEMO_WORKER", "1786", "entry", "demo_worker_checksum",
     [("pid", "1786"), ("module", "DEMO_WORKER"), ("line", "16")],
     "2026-12-22T20:04:52.78+01:00", "DEMO_WORKER"),
    # West of UTC with minutes; the three characters a value must escape.
    (3, "2009-01-02 03:04:05.67 -210", "APP", "42", "error", "****ERROR    -7 broken",
     [("text", 'quote " backslash \\ bracket ] end'), ("source", "a]b\\c\"d")],
     "2009-01-02T03:04:05.67-03:30", "APP"),
    # No time, no app-name, no procid: NILVALUEs; non-ASCII text passes.
    (5, "-", "", "", "continued", "caf\u00e9 \u2014 done", [], None, "-"),
    # Blanks and non-ASCII in a header field become '_'; empty text.
    (4, "2026-06-01 00:00:00.00 0", "MY APP\u00e9", "7", "raw", "",
     [("file", "C:\\logs\\[x].log")], "2026-06-01T00:00:00.00+00:00", "MY_APP__"),
]


def command(fields):
    return "\t".join(fields) + "\n"


def send_line(case, number=None):
    severity, when, app, procid, msgid, text, params = case[:7]
    if number is not None:
        text = "{} #{}".format(text, number)
    fields = ["send", str(severity), when, app, procid, msgid, text]
    fields += ["{}={}".format(name, value) for name, value in params]
    return command(fields)


class SyslogTransportTest(unittest.TestCase):
    def setUp(self):
        self.folder = os.path.join(FOLDER, self.id().rsplit(".", 1)[-1])
        shutil.rmtree(self.folder, ignore_errors=True)
        os.makedirs(self.folder)

    def start_probe(self, target, facility="local3"):
        self.stderr_path = os.path.join(self.folder, "probe.err")
        stderr = open(self.stderr_path, "wb")
        self.addCleanup(stderr.close)
        probe = subprocess.Popen([PROBE, target, facility, "testhost"], stdin=subprocess.PIPE,
                                 stderr=stderr)
        self.addCleanup(lambda: probe.poll() is None and probe.kill())
        return probe

    def check_fields(self, records):
        self.assertEqual(len(records), len(CASES), records)
        for case, record in zip(CASES, records):
            severity, _, _, procid, msgid, text, params, when, app = case
            with self.subTest(msgid=msgid):
                self.assertEqual(record["syslogfacility"], "19")  # local3
                self.assertEqual(record["syslogseverity"], str(severity))
                self.assertEqual(record["hostname"], "testhost")
                if when is not None:
                    self.assertEqual(record["timereported"], when)
                self.assertEqual(record["app-name"], app)
                self.assertEqual(record["procid"], procid or "-")
                self.assertEqual(record["msgid"], msgid)
                if params:
                    self.assertEqual(record["sd"], {SD_ID: dict(params)})
                else:
                    self.assertEqual(record["structured-data"], "-")
                self.assertEqual(record["msg"], text)

    def run_cases(self, rsyslog, target):
        probe = self.start_probe(target)
        probe.communicate("".join(send_line(case) for case in CASES).encode("utf-8"), timeout=60)
        self.assertEqual(probe.returncode, 0)
        return rsyslog.wait_for(len(CASES))

    def test_fields_over_tcp(self):
        with Rsyslog(self.folder) as rsyslog:
            records = self.run_cases(rsyslog, "127.0.0.1:{}".format(rsyslog.tcp_port))
        self.check_fields(records)
        self.assertTrue(all(r["inputname"] == "imtcp" for r in records))

    def test_fields_over_udp(self):
        port = free_udp_port()
        with Rsyslog(self.folder, udp_port=port) as rsyslog:
            records = self.run_cases(rsyslog, "udp://127.0.0.1:{}".format(port))
        self.check_fields(records)
        self.assertTrue(all(r["inputname"] == "imudp" for r in records))

    def test_tcp_sender_outlives_a_collector_restart(self):
        half, total = 40, 80
        sent_half = os.path.join(self.folder, "sent-half")
        go_on = os.path.join(self.folder, "go-on")
        script = [send_line(CASES[0], n) for n in range(half)]
        script += [command(["touch", sent_half]), command(["wait", go_on])]
        script += [send_line(CASES[0], n) for n in range(half, total)]
        rsyslog = Rsyslog(self.folder).start()
        self.addCleanup(rsyslog.stop)
        probe = self.start_probe("tcp://127.0.0.1:{}".format(rsyslog.tcp_port))
        probe.stdin.write("".join(script).encode("utf-8"))
        probe.stdin.close()
        self.assertEqual(len(rsyslog.wait_for(half)), half)
        rsyslog.stop()
        # The probe goes on while the collector is away, and waits for it.
        open(go_on, "w").close()
        time.sleep(1.0)
        rsyslog.start()
        self.assertEqual(probe.wait(timeout=60), 0)
        texts = [r["msg"] for r in rsyslog.wait_for(total)]
        self.assertEqual(texts, ["{} #{}".format(CASES[0][5], n) for n in range(total)])
        with open(self.stderr_path) as stderr:
            said = stderr.read()
        self.assertIn("lost the collector at tcp://127.0.0.1:", said)
        self.assertIn("sending to tcp://127.0.0.1:{} again".format(rsyslog.tcp_port), said)


if __name__ == "__main__":
    unittest.main(verbosity=2)
