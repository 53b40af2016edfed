"""What the tests of `slotlog tail` shipping share: a folder of its own for
each test, writer processes (ship_writer), followers and their standard
error.

Environment: SLOTLOG_CLI (the slotlog command), SLOTLOG_SHIP_WRITER,
SLOTLOG_TEST_FOLDER.
"""

import os
import shutil
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rsyslog_harness import wait_until, wait_while_progressing  # noqa: E402,F401  (the tests take them from here)

CLI = os.environ["SLOTLOG_CLI"]
WRITER = os.environ["SLOTLOG_SHIP_WRITER"]
FOLDER = os.environ["SLOTLOG_TEST_FOLDER"]


class ShipCase(unittest.TestCase):
    def setUp(self):
        self.folder = os.path.join(FOLDER, self.id().rsplit(".", 1)[-1])
        shutil.rmtree(self.folder, ignore_errors=True)
        os.makedirs(self.folder)
        self.log = os.path.join(self.folder, "app.log")
        self.state = os.path.join(self.folder, "follow.state")

    def path(self, name):
        return os.path.join(self.folder, name)

    def write_ini(self, max_lines):
        ini = self.path("app.ini")
        with open(ini, "w") as settings:
            settings.write("[LOGInitSettings]\nEnable=yes\nFile={}\nWrapAtMax=yes\n"
                           "MaxLines={}\nUseOutputDebug=no\n".format(self.log, max_lines))
        return ini

    def start_writer(self, ini, module, commands):
        """A writer process; (process, pid, tid) as the file shows them."""
        writer = subprocess.Popen([WRITER, ini, module] + commands, stdout=subprocess.PIPE,
                                  text=True)
        self.addCleanup(lambda: writer.poll() is None and writer.kill())
        _, pid, tid = writer.stdout.readline().split()
        return writer, int(pid, 16), int(tid, 16)

    def start_follower(self, arguments, name):
        """`slotlog tail ARGUMENTS LOG`, its standard error in NAME.err."""
        stderr = open(self.path(name + ".err"), "w")
        self.addCleanup(stderr.close)
        follower = subprocess.Popen([CLI, "tail"] + arguments + [self.log],
                                    stdout=subprocess.DEVNULL, stderr=stderr)
        self.addCleanup(lambda: follower.poll() is None and follower.kill())
        return follower

    def stop_follower(self, follower, signal_number=signal.SIGTERM):
        follower.send_signal(signal_number)
        self.assertEqual(follower.wait(timeout=30), 0)

    def said(self, name):
        """What the follower started as `name` wrote to standard error."""
        with open(self.path(name + ".err")) as said:
            return said.read()
