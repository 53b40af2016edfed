"""`slotlog.exe tail --syslog tls://...` under Wine: the Windows command
ships over the system's TLS (Schannel, in Wine backed by GnuTLS) to the
same private rsyslogd as the Linux tests, verified as on Linux: a
certificate of another CA, of another name or address, or one the system's
store does not know, is refused and nothing arrives; a collector that
speaks nothing newer than TLS 1.1 is refused; entries written while the
collector is away arrive once it listens.

Environment: SLOTLOG_CLI_EXE (slotlog.exe), SLOTLOG_EMULATOR (what runs a
Windows program, its words separated by "|"), SLOTLOG_COMMAND_FIXTURES,
SLOTLOG_TEST_FOLDER.
"""

import os
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from certificates import OPENSSL, CollectorCertificates  # noqa: E402
from rsyslog_harness import Rsyslog, Tls, free_tcp_port, wait_until  # noqa: E402

CLI = os.environ["SLOTLOG_CLI_EXE"]
EMULATOR = os.environ["SLOTLOG_EMULATOR"].split("|")
FIXTURES = os.environ["SLOTLOG_COMMAND_FIXTURES"]
FOLDER = os.environ["SLOTLOG_TEST_FOLDER"]
SD_ID = "slotlog@32473"
# The entries of the fixture small.log, in the order of writing.
TEXTS = ["line {}".format(n) for n in range(4, 9)]


def read(path):
    with open(path, errors="replace") as text:
        return text.read()


def windows_path(path):
    """A path of this machine as a Windows program under Wine names it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class TlsWineTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        made = CollectorCertificates(os.path.join(FOLDER, "certificates"), full_signatures=True)
        cls.folder, cls.ca, cls.server = made.folder, made.ca, made.server
        cls.elsewhere, cls.stranger, cls.client = made.elsewhere, made.stranger, made.client
        # The CA's certificate alone in a folder, as --ca also takes it.
        cls.ca_folder = os.path.join(cls.folder, "ca-folder")
        os.makedirs(cls.ca_folder)
        shutil.copy(cls.ca.cert, cls.ca_folder)

    def setUp(self):
        self.work = os.path.join(FOLDER, self.id().rsplit(".", 1)[-1])
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        self.log = os.path.join(self.work, "small.log")
        shutil.copy(os.path.join(FIXTURES, "small.log"), self.log)

    def ship(self, target, *options, timeout=90):
        return subprocess.run(EMULATOR + [CLI, "tail", "-n", "100", "--hostname", "testhost",
                                          "--syslog", target] + list(options) +
                              [windows_path(self.log)],
                              capture_output=True, text=True, timeout=timeout, cwd=self.work)

    def collector(self, name, server, **options):
        rsyslog = Rsyslog(os.path.join(self.work, name),
                          tls=Tls(self.ca.cert, server[0], server[1]), **options)
        self.addCleanup(rsyslog.stop)
        return rsyslog

    @staticmethod
    def texts(records):
        return [r["msg"].strip() for r in records if r["sd"].get(SD_ID, {}).get("source")]

    def test_entries_arrive_with_their_fields(self):
        rsyslog = self.collector("rsyslog", self.server).start()
        ca = windows_path(self.ca.cert)
        cases = [("tls://localhost:{}", ["--ca", ca]),
                 # An address is checked against the certificate's addresses.
                 ("tls://127.0.0.1:{}", ["--ca", ca]),
                 # The CA in a folder.
                 ("tls://127.0.0.1:{}", ["--ca", windows_path(self.ca_folder)]),
                 ("tls://127.0.0.1:{}", ["--ca", ca, "--server-name", "localhost"])]
        for n, (target, options) in enumerate(cases):
            with self.subTest(target=target, options=options):
                done = self.ship(target.format(rsyslog.tcp_port), *options)
                self.assertEqual(done.returncode, 0, done.stderr)
                records = rsyslog.wait_for((n + 1) * len(TEXTS), timeout=20,
                                           accept=lambda r: self.texts([r]))
                shipped = records[n * len(TEXTS):]
                self.assertEqual(self.texts(shipped), TEXTS)
                for record in shipped:
                    sd = record["sd"][SD_ID]
                    self.assertEqual(record["hostname"], "testhost")
                    self.assertEqual(record["inputname"], "imtcp")
                    self.assertEqual((sd["module"], sd["source"]), ("SMALL", "small.c"))

    def test_a_collector_that_cannot_be_verified_is_refused_and_receives_nothing(self):
        ca = ["--ca", windows_path(self.ca.cert)]
        cases = [
            (self.stranger, "tls://localhost:{}", ca, "unable to get local issuer certificate"),
            (self.elsewhere, "tls://localhost:{}", ca, "hostname mismatch"),
            (self.server, "tls://localhost:{}", ca + ["--server-name", "elsewhere.example"],
             "hostname mismatch"),
            (self.server, "tls://127.0.0.1:{}", ca + ["--server-name", "127.0.0.2"],
             "IP address mismatch"),
            # Without --ca the system's store, which does not know the CA
            # that the collector sends along.
            (self.server, "tls://localhost:{}", [], "self-signed certificate in certificate chain"),
        ]
        for n, (server, target, options, reason) in enumerate(cases):
            with self.subTest(reason=reason, options=options):
                rsyslog = self.collector("refusing{}".format(n), server).start()
                try:
                    # -f: a refusal ends even a follower at once.
                    done = self.ship(target.format(rsyslog.tcp_port), "-f", *options,
                                     timeout=60)
                    time.sleep(0.5)
                    received = rsyslog.records()
                finally:
                    rsyslog.stop()
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertIn("the collector's certificate does not verify: " + reason,
                              done.stderr)
                self.assertEqual(received, [])

    def test_a_collector_older_than_tls_1_2_is_refused(self):
        port = free_tcp_port()
        said = os.path.join(self.work, "s_server.out")
        with open(said, "w") as out:
            # A TLS server that speaks TLS 1.1 at most, and prints what it
            # receives.
            server = subprocess.Popen(
                [OPENSSL, "s_server", "-accept", "127.0.0.1:{}".format(port), "-cert",
                 self.server[0], "-key", self.server[1], "-tls1_1", "-cipher",
                 "DEFAULT@SECLEVEL=0", "-quiet"],
                stdin=subprocess.PIPE, stdout=out, stderr=subprocess.STDOUT)
        self.addCleanup(lambda: server.poll() is None and (server.kill(), server.wait()))
        # It does speak TLS 1.1, to a client that allows it.
        probe = None
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            probe = subprocess.run([OPENSSL, "s_client", "-connect", "127.0.0.1:{}".format(port),
                                    "-tls1_1", "-cipher", "DEFAULT@SECLEVEL=0"],
                                   input="", capture_output=True, text=True, timeout=20)
            if "Protocol  : TLSv1.1" in probe.stdout or "connect:errno" not in probe.stderr:
                break
            time.sleep(0.1)
        self.assertIn("TLSv1.1", probe.stdout, probe.stderr)
        done = self.ship("tls://localhost:{}".format(port), "-f", "--ca",
                         windows_path(self.ca.cert), timeout=60)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertRegex(done.stderr, "TLS handshake failed|older than TLS 1.2")
        server.kill()
        server.wait()
        self.assertNotIn(SD_ID, read(said))

    def test_entries_wait_for_a_collector_that_is_away(self):
        port = free_tcp_port()
        rsyslog = self.collector("later", self.server, tcp_port=port)
        err = os.path.join(self.work, "follower.err")
        with open(err, "w") as said:
            follower = subprocess.Popen(
                EMULATOR + [CLI, "tail", "-f", "-n", "100", "--syslog",
                            "tls://localhost:{}".format(port), "--ca",
                            windows_path(self.ca.cert), windows_path(self.log)],
                stdout=subprocess.DEVNULL, stderr=said, cwd=self.work)
        self.addCleanup(lambda: follower.poll() is None and (follower.kill(), follower.wait()))
        self.assertTrue(wait_until(lambda: "trying again" in read(err), timeout=60), read(err))
        rsyslog.start()
        records = rsyslog.wait_for(len(TEXTS), timeout=60, accept=lambda r: self.texts([r]))
        self.assertEqual(self.texts(records), TEXTS, read(err))
        follower.kill()
        follower.wait()


if __name__ == "__main__":
    unittest.main(verbosity=2)
