"""The lnav format of contrib/lnav, in Debian's lnav run headless: a wrapped
log file written by two processes of the library, read as it lies on disk
(CR LF, header, separator line) and in the form `slotlog cat` prints (LF,
no trailing blanks), gives every entry's time, process, ids, module,
source, line, level and its whole text, continuation lines included.

lnav runs with HOME, XDG_CONFIG_HOME and TMPDIR in this test's folder, so
the format is installed there, never for the real user.

Environment: SLOTLOG_CLI (the slotlog command), SLOTLOG_LNAV_FORMAT,
SLOTLOG_SHIP_WRITER, SLOTLOG_TEST_FOLDER.
"""

import json
import os
import re
import shutil
import subprocess
import unittest

CLI = os.environ["SLOTLOG_CLI"]
FORMAT = os.environ["SLOTLOG_LNAV_FORMAT"]
WRITER = os.environ["SLOTLOG_SHIP_WRITER"]
FOLDER = os.environ["SLOTLOG_TEST_FOLDER"]
LNAV = os.environ.get("SLOTLOG_LNAV", "/usr/bin/lnav")

LONG = "mark-c " + " ".join("word{}".format(n) for n in range(30)) + " end"
# lnav keeps its messages in time order: where a line's time is before the
# line above it (the oldest lines of a wrapped ring, below the newest),
# log_time is lifted to the one above, and log_actual_time keeps its own.
COLUMNS = ("log_line, log_actual_time, hundredths, process, pid, tid, module, source, line, "
           "log_level, log_body")


def squeezed(text):
    return re.sub(r"\s+", "", text)


class LnavFormatTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(FOLDER, ignore_errors=True)
        os.makedirs(FOLDER)
        cls.env = dict(os.environ, HOME=FOLDER, XDG_CONFIG_HOME=os.path.join(FOLDER, ".config"),
                       TMPDIR=FOLDER)
        installed = subprocess.run([LNAV, "-i", FORMAT], env=cls.env, capture_output=True)
        assert installed.returncode == 0, installed.stderr
        cls.log = os.path.join(FOLDER, "sample.log")
        ini = os.path.join(FOLDER, "sample.ini")
        with open(ini, "w") as settings:
            settings.write("[LOGInitSettings]\nEnable=yes\nFile={}\nWrapAtMax=yes\n"
                           "MaxLines=40\nUseOutputDebug=no\n".format(cls.log))
        # The module named like the process leaves its column blank.
        cls.ids = {}
        cls.ids["SHIP_WRITER"] = cls.write(ini, "ship_writer", [
            "burst", "1", "50", "fill",
            "comment", "connection_manager.c", "7", "mark-a one line",
            "error", "main.c", "99999", "E7", "mark-b failure text"])
        cls.ids["NET"] = cls.write(ini, "net", [
            "comment", "util_str.c", "100000", LONG,
            "comment", "x.c", "5", "mark-d after the long one"])
        with open(cls.log, "rb") as log:
            cls.content = log.read()
        cls.expected = {
            "mark-a": ("SHIP_WRITER", "SHIP_WRITER", "connection_m", 7, "info",
                       "mark-a one line"),
            "mark-b": ("SHIP_WRITER", "SHIP_WRITER", "main.c", 99999, "error",
                       "****ERROR    E7 mark-b failure text"),
            "mark-c": ("SHIP_WRITER", "NET", "util_str.c", 0, "info", LONG),
            "mark-d": ("SHIP_WRITER", "NET", "x.c", 5, "info", "mark-d after the long one"),
        }

    @classmethod
    def write(cls, ini, module, commands):
        done = subprocess.run([WRITER, ini, module] + commands, capture_output=True, text=True,
                              timeout=60)
        assert done.returncode == 0, done.stderr
        _, pid, tid = done.stdout.split()
        return pid, tid

    def query(self, path=None, stdin=None):
        command = [LNAV, "-n", "-c",
                   ";SELECT {} FROM slotlog_log WHERE log_body LIKE '%mark-%'".format(COLUMNS),
                   "-c", ":write-json-to -"]
        done = subprocess.run(command + ([path] if path else []), input=stdin, env=self.env,
                              capture_output=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        return json.loads(done.stdout)

    def check_rows(self, rows):
        self.assertEqual(len(rows), 4, rows)
        by_mark = {re.search(r"mark-[a-d]", row["log_body"]).group(0): row for row in rows}
        self.assertEqual(sorted(by_mark), sorted(self.expected))
        for mark, (process, module, source, line, level, text) in self.expected.items():
            row = by_mark[mark]
            with self.subTest(mark=mark):
                pid, tid = self.ids[module]
                self.assertEqual(row["process"], process)
                self.assertEqual(row["module"], module)
                self.assertEqual(row["pid"], pid)
                self.assertEqual(row["tid"], tid)
                self.assertEqual(row["source"], source)
                self.assertEqual(row["line"], line)
                self.assertEqual(row["log_level"], level)
                self.assertTrue(0 <= row["hundredths"] <= 99)
                # Continuation lines belong to the entry above them.
                self.assertEqual(squeezed(row["log_body"]).rstrip("*"), squeezed(text))
        return by_mark

    def test_file_on_disk(self):
        marker = int(self.content[212:222])
        self.assertGreater(marker, 0, "the sample has not wrapped")
        by_mark = self.check_rows(self.query(path=self.log))
        for mark, row in by_mark.items():
            # log_line counts the file's 200-byte lines, header included.
            stamp = self.content[row["log_line"] * 200:][:20].decode()
            self.assertEqual(row["log_actual_time"], "20" + stamp[:17] + ".000", mark)
            self.assertEqual(row["hundredths"], int(stamp[18:]), mark)

    def test_printed_lines(self):
        printed = subprocess.run([CLI, "cat", self.log], capture_output=True, check=True).stdout
        on_disk = self.check_rows(self.query(path=self.log))
        for mark, row in self.check_rows(self.query(stdin=printed)).items():
            self.assertEqual(row["log_actual_time"], on_disk[mark]["log_actual_time"], mark)
            self.assertEqual(row["hundredths"], on_disk[mark]["hundredths"], mark)

    def test_every_hundredth(self):
        # lnav reads an integer with a leading zero as octal: "08" and "09"
        # must still come out as 8 and 9.
        printed = subprocess.run([CLI, "cat", self.log], capture_output=True, check=True).stdout
        first = next(line for line in printed.decode().splitlines() if "mark-a" in line)
        lines = "".join("{}{:02d}.{:02d}{}\n".format(first[:15], n // 100, n % 100, first[20:])
                        for n in range(100))
        done = subprocess.run([LNAV, "-n", "-c", ";SELECT hundredths FROM slotlog_log",
                               "-c", ":write-json-to -"], input=lines.encode(), env=self.env,
                              capture_output=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual([row["hundredths"] for row in json.loads(done.stdout)], list(range(100)))
    def test_lines_shown_as_written(self):
        # lnav shows a hidden field as "⋮": the error marker must stay on
        # the screen, as every other column does.
        printed = subprocess.run([CLI, "cat", self.log], capture_output=True, check=True).stdout
        done = subprocess.run([LNAV, "-n"], input=printed, env=self.env, capture_output=True,
                              timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        shown = done.stdout.decode().splitlines()
        self.assertEqual(sorted(shown), sorted(printed.decode().splitlines()))
        self.assertTrue(any("****ERROR    E7 mark-b" in line for line in shown), shown)


if __name__ == "__main__":
    unittest.main(verbosity=2)
