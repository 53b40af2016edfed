"""`slotlog tail --syslog tls://...`: entries shipped over TLS to a private
rsyslogd, with certificates made for the test; collectors that cannot be
verified are refused and receive nothing; mutual TLS.

Environment: SLOTLOG_CLI, SLOTLOG_SHIP_WRITER, SLOTLOG_TEST_FOLDER.
"""

import os
import shutil
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from certificates import CollectorCertificates  # noqa: E402
from rsyslog_harness import Rsyslog, Tls  # noqa: E402

CLI = os.environ["SLOTLOG_CLI"]
WRITER = os.environ["SLOTLOG_SHIP_WRITER"]
FOLDER = os.environ["SLOTLOG_TEST_FOLDER"]
SD_ID = "slotlog@32473"
TEXTS = ["over TLS {}".format(n) for n in range(5)]


class TlsShipTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        made = CollectorCertificates(os.path.join(FOLDER, "certificates"))
        cls.folder, cls.ca, cls.server = made.folder, made.ca, made.server
        cls.elsewhere, cls.stranger, cls.client = made.elsewhere, made.stranger, made.client

    def setUp(self):
        self.work = os.path.join(FOLDER, self.id().rsplit(".", 1)[-1])
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        self.log = os.path.join(self.work, "app.log")
        ini = os.path.join(self.work, "app.ini")
        with open(ini, "w") as settings:
            settings.write("[LOGInitSettings]\nEnable=yes\nFile={}\nWrapAtMax=yes\n"
                           "MaxLines=1000\nUseOutputDebug=no\n".format(self.log))
        commands = []
        for text in TEXTS:
            commands += ["comment", "tls.c", "7", text]
        writer = subprocess.Popen([WRITER, ini, "tlsmod"] + commands, stdout=subprocess.PIPE)
        writer.communicate(timeout=60)
        self.assertEqual(writer.returncode, 0)

    def collector(self, server, mutual=False):
        rsyslog = Rsyslog(os.path.join(self.work, "rsyslog"),
                          tls=Tls(self.ca.cert, server[0], server[1], mutual)).start()
        self.addCleanup(rsyslog.stop)
        return rsyslog

    def ship(self, target, *options, timeout=60):
        return subprocess.run([CLI, "tail", "-n", "100", "--hostname", "testhost", "--syslog",
                               target] + list(options) + [self.log],
                              capture_output=True, text=True, timeout=timeout)

    @staticmethod
    def written(record):
        """One of the entries of TEXTS (not the settings report)."""
        return record["sd"].get(SD_ID, {}).get("source") == "tls.c"

    def entries(self, rsyslog, count):
        return rsyslog.wait_for(count, timeout=20, accept=self.written)

    def test_entries_arrive_with_their_fields(self):
        rsyslog = self.collector(self.server)
        cases = [("tls://localhost:{}", ["--ca", self.ca.cert]),
                 # An address is checked against the certificate's addresses.
                 ("tls://127.0.0.1:{}", ["--ca", self.ca.cert]),
                 # The CA in a hashed folder, as the system keeps its own.
                 ("tls://127.0.0.1:{}", ["--ca", self.hashed_folder()]),
                 ("tls://127.0.0.1:{}", ["--ca", self.ca.cert, "--server-name", "localhost"])]
        for n, (target, options) in enumerate(cases):
            with self.subTest(target=target, options=options):
                done = self.ship(target.format(rsyslog.tcp_port), *options)
                self.assertEqual(done.returncode, 0, done.stderr)
                records = self.entries(rsyslog, (n + 1) * len(TEXTS))
                shipped = records[n * len(TEXTS):]
                self.assertEqual([r["msg"].strip() for r in shipped], TEXTS)
                for record in shipped:
                    sd = record["sd"][SD_ID]
                    self.assertEqual(record["hostname"], "testhost")
                    self.assertEqual(record["inputname"], "imtcp")
                    self.assertEqual((sd["module"], sd["source"], sd["line"]),
                                     ("TLSMOD", "tls.c", "7"))
                    self.assertRegex(sd["id"], r"^[0-9a-f]{16}-\d+-[0-9a-f]{16}$")

    def hashed_folder(self):
        folder = os.path.join(self.work, "ca-folder")
        os.makedirs(folder, exist_ok=True)
        shutil.copy(self.ca.cert, folder)
        subprocess.run(["openssl", "rehash", folder], check=True, capture_output=True)
        return folder

    def test_a_collector_that_cannot_be_verified_is_refused_and_receives_nothing(self):
        cases = [
            (self.stranger, "tls://localhost:{}", [], "unable to get local issuer certificate"),
            (self.elsewhere, "tls://localhost:{}", [], "hostname mismatch"),
            (self.server, "tls://localhost:{}", ["--server-name", "elsewhere.example"],
             "hostname mismatch"),
            (self.server, "tls://127.0.0.1:{}", ["--server-name", "127.0.0.2"],
             "IP address mismatch"),
        ]
        for n, (server, target, options, reason) in enumerate(cases):
            with self.subTest(reason=reason, options=options):
                rsyslog = Rsyslog(os.path.join(self.work, "refusing{}".format(n)),
                                  tls=Tls(self.ca.cert, server[0], server[1])).start()
                try:
                    # -f: a refusal ends even a follower at once.
                    done = self.ship(target.format(rsyslog.tcp_port), "-f", "--ca",
                                     self.ca.cert, *options, timeout=30)
                    time.sleep(0.5)
                    received = rsyslog.records()
                finally:
                    rsyslog.stop()
                self.assertEqual(done.returncode, 1)
                self.assertIn("the collector's certificate does not verify", done.stderr)
                self.assertIn(reason, done.stderr)
                self.assertEqual(received, [])

    def test_mutual_tls_with_and_without_a_client_certificate(self):
        rsyslog = self.collector(self.server, mutual=True)
        target = "tls://localhost:{}".format(rsyslog.tcp_port)
        done = self.ship(target, "--ca", self.ca.cert, "--cert", self.client[0],
                         "--key", self.client[1])
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(len(self.entries(rsyslog, len(TEXTS))), len(TEXTS))
        # Without one the collector ends each connection: said, and nothing
        # more arrives; Ctrl-C ends the follower.
        err = os.path.join(self.work, "anonymous.err")
        with open(err, "w") as said:
            follower = subprocess.Popen([CLI, "tail", "-f", "--syslog", target, "--ca",
                                         self.ca.cert, self.log], stderr=said,
                                        stdout=subprocess.DEVNULL)
        self.addCleanup(lambda: follower.poll() is None and follower.kill())
        deadline = time.monotonic() + 30
        while "certificate required" not in open(err).read() and time.monotonic() < deadline:
            time.sleep(0.1)
        follower.send_signal(signal.SIGINT)
        self.assertEqual(follower.wait(timeout=30), 0)
        with open(err) as said:
            self.assertIn("certificate required", said.read())
        time.sleep(0.3)
        self.assertEqual(len([r for r in rsyslog.records() if self.written(r)]), len(TEXTS))


if __name__ == "__main__":
    unittest.main(verbosity=2)
