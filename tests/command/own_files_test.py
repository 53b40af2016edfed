"""The files the command writes for itself, in a folder others can write
to or read: the -o output of trace and report (never through a planted
link, with the old file's mode), the copy of standard input that `cat -`
reads (gone however the command ends) and the state of `tail --state`
(checked before the first entry goes out; refused when another user owns
it or others may write it).

    own_files_test.py FIXTURES SLOTLOG

Run as root, the checks that need another user run the command as nobody
(uid 65534), or chown a file to nobody.
"""
import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

FIXTURES, CLI = sys.argv[1], sys.argv[2]
NOBODY = 65534
ROOT = os.geteuid() == 0


def can_act_as_nobody():
    """Root of a user namespace that maps no other user is root only in name."""
    if not ROOT:
        return False
    with tempfile.NamedTemporaryFile() as probe:
        try:
            os.chown(probe.name, NOBODY, NOBODY)
        except OSError:
            return False
    return True


AS_NOBODY = can_act_as_nobody()


def as_nobody():
    os.setgroups([])
    os.setgid(NOBODY)
    os.setuid(NOBODY)


class OwnFilesTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="slotlog-own-files-")
        os.chmod(self.folder, 0o755)  # nobody may look in
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.log = self.path("small.log")
        shutil.copy(os.path.join(FIXTURES, "small.log"), self.log)
        os.chmod(self.log, 0o644)

    def path(self, name):
        return os.path.join(self.folder, name)

    def run_cli(self, *arguments, **options):
        return subprocess.run([CLI] + list(arguments), capture_output=True, text=True,
                              timeout=60, cwd=self.folder, **options)

    def test_output_never_goes_through_a_link_planted_where_its_temporary_was(self):
        victim = self.path("victim")
        for command in ("report", "trace"):
            with self.subTest(command=command):
                with open(victim, "w") as text:
                    text.write("precious\n")
                out = self.path("out." + command)
                # The child's pid is known before it runs: a link at the name
                # its temporary had ('.NAME.PID.tmp') is planted first.
                ready, go = os.pipe()
                child = os.fork()
                if child == 0:
                    os.close(go)
                    os.read(ready, 1)
                    null = os.open(os.devnull, os.O_WRONLY)
                    os.dup2(null, 1)
                    os.dup2(null, 2)
                    os.execv(CLI, [CLI, command, self.log, "-o", out])
                os.close(ready)
                planted = self.path(".{}.{}.tmp".format(os.path.basename(out), child))
                os.symlink(victim, planted)
                os.write(go, b"x")
                os.close(go)
                _, status = os.waitpid(child, 0)
                self.assertEqual(os.waitstatus_to_exitcode(status), 0)
                with open(victim) as text:
                    self.assertEqual(text.read(), "precious\n")
                self.assertTrue(stat.S_ISREG(os.lstat(out).st_mode))
                self.assertGreater(os.path.getsize(out), 100)
                self.assertTrue(os.path.islink(planted))
                os.remove(planted)
                # No temporary of its own is left either.
                self.assertEqual(sorted(n for n in os.listdir(self.folder) if n.startswith(".")),
                                 [])

    def test_output_keeps_the_old_files_mode_and_a_new_one_gets_the_usual_mode(self):
        for command in ("report", "trace"):
            out = self.path("kept." + command)
            for mode in (0o600, 0o640, 0o444):
                with self.subTest(command=command, mode=oct(mode)):
                    with open(out, "w") as text:
                        text.write("old\n")
                    os.chmod(out, mode)
                    done = self.run_cli(command, self.log, "-o", out)
                    self.assertEqual(done.returncode, 0, done.stderr)
                    self.assertEqual(stat.S_IMODE(os.stat(out).st_mode), mode)
                    with open(out) as text:
                        self.assertNotEqual(text.read(), "old\n")
            for umask, mode in ((0o022, 0o644), (0o027, 0o640)):
                with self.subTest(command=command, umask=oct(umask)):
                    fresh = self.path("new{:o}.{}".format(umask, command))
                    done = self.run_cli(command, self.log, "-o", fresh,
                                        preexec_fn=lambda: os.umask(umask))
                    self.assertEqual(done.returncode, 0, done.stderr)
                    self.assertEqual(stat.S_IMODE(os.stat(fresh).st_mode), mode)

    def big_log(self):
        """small.log's header and its lines again and again: some MB."""
        with open(self.log, "rb") as small:
            content = small.read()
        big = self.path("big.log")
        with open(big, "wb") as out:
            out.write(content[:1000] + content[1000:] * 2000)
        return big

    def copies_in(self, temporary, process):
        """Files of the command in its temporary folder: named ones, and
        those it holds open without a name."""
        named = os.listdir(temporary)
        held = []
        try:
            for fd in os.listdir("/proc/{}/fd".format(process.pid)):
                target = os.readlink("/proc/{}/fd/{}".format(process.pid, fd))
                if target.startswith(temporary):
                    held.append(target)
        except OSError:
            pass
        return named, held

    def test_the_copy_of_standard_input_is_gone_however_cat_ends(self):
        big = self.big_log()
        temporary = self.path("tmp")
        os.mkdir(temporary)
        env = dict(os.environ, TMPDIR=temporary)
        # cat big.log | slotlog cat - | head -2
        with open(big, "rb") as source:
            cat = subprocess.Popen([CLI, "cat", "-"], stdin=source, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, env=env)
            head = [cat.stdout.readline() for _ in range(2)]
            cat.stdout.close()
            self.assertEqual(cat.wait(timeout=60), -signal.SIGPIPE)
        self.assertTrue(all(line for line in head))
        self.assertEqual(os.listdir(temporary), [])
        # Ended by a signal while it copies a stream that has not ended yet.
        with open(big, "rb") as source:
            start = source.read(1 << 20)
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=signal.Signals(number).name):
                cat = subprocess.Popen([CLI, "cat", "-"], stdin=subprocess.PIPE,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                       env=env)
                cat.stdin.write(start)
                cat.stdin.flush()
                deadline = time.monotonic() + 60
                while not any(self.copies_in(temporary, cat)) and time.monotonic() < deadline:
                    time.sleep(0.01)
                named, held = self.copies_in(temporary, cat)
                self.assertEqual(named, [])  # no name even while it lives
                self.assertEqual(len(held), 1)
                cat.send_signal(number)
                self.assertEqual(cat.wait(timeout=60), -number)
                cat.stdin.close()
                self.assertEqual(os.listdir(temporary), [])

    def state_run(self, state, **options):
        return self.run_cli("tail", "-n", "3", "--state", state, self.log, **options)

    def test_a_state_that_cannot_be_saved_is_said_before_the_first_entry(self):
        shut = self.path("shut")
        os.mkdir(shut)
        state = os.path.join(shut, "follow.state")
        if AS_NOBODY:
            os.chmod(shut, 0o755)  # nobody may not write in it
            done = self.state_run(state, preexec_fn=as_nobody)
        elif not ROOT:
            os.chmod(shut, 0o555)
            done = self.state_run(state)
        else:
            self.skipTest("root here can neither act as another user nor be kept out of a folder")
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stdout, "")
        self.assertIn("slotlog tail: cannot save the state: " + shut + ": cannot create a "
                      "temporary file: Permission denied", done.stderr)

    def test_a_state_of_another_user_or_that_others_may_write_is_refused(self):
        state = self.path("follow.state")
        first = self.state_run(state)
        self.assertEqual(first.returncode, 0, first.stderr)
        self.assertEqual(stat.S_IMODE(os.stat(state).st_mode), 0o600)
        for mode in (0o666, 0o620, 0o602):
            with self.subTest(mode=oct(mode)):
                os.chmod(state, mode)
                refused = self.state_run(state)
                self.assertEqual(refused.returncode, 1)
                self.assertEqual(refused.stdout, "")
                self.assertIn("will not use {}: others than its owner may write it (mode {:04o})"
                              .format(state, mode), refused.stderr)
        os.chmod(state, 0o644)
        self.assertEqual(self.state_run(state).returncode, 0)
        if not AS_NOBODY:
            return  # only root (of the whole machine) can give a file to another user
        os.chown(state, NOBODY, NOBODY)
        refused = self.state_run(state)
        self.assertEqual(refused.returncode, 1)
        self.assertEqual(refused.stdout, "")
        self.assertIn("will not use {}: it belongs to another user (uid {})".format(state, NOBODY),
                      refused.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
