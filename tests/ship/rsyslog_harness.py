"""A private rsyslogd for tests: started in the foreground with its own
configuration, work folder, pid file and output file, all in one folder of
the test, listening on the loopback interface only; stopped by its pid.

Each message it receives is stored as one JSON object per line: the RFC 5424
header fields as rsyslog parsed them, its raw structured data, the
structured data as rsyslog's own parser (mmpstrucdata) took it apart, and
the message text. Control characters are kept as they came (rsyslog's
escaping on receipt is off), so a test can compare bytes.
"""

import json
import os
import signal
import socket
import subprocess
import time

RSYSLOGD = os.environ.get("SLOTLOG_RSYSLOGD", "/usr/sbin/rsyslogd")

_CONFIG = """\
global(workDirectory="{work}" maxMessageSize="64k"
       parser.escapeControlCharactersOnReceive="off")
module(load="mmpstrucdata")
{inputs}
template(name="slotlogFields" type="list") {{
  constant(value="{{")
  property(name="pri" format="jsonf") constant(value=",")
  property(name="syslogfacility" format="jsonf") constant(value=",")
  property(name="syslogseverity" format="jsonf") constant(value=",")
  property(name="timereported" dateFormat="rfc3339" format="jsonf") constant(value=",")
  property(name="hostname" format="jsonf") constant(value=",")
  property(name="app-name" format="jsonf") constant(value=",")
  property(name="procid" format="jsonf") constant(value=",")
  property(name="msgid" format="jsonf") constant(value=",")
  property(name="structured-data" format="jsonf") constant(value=",")
  property(name="$!rfc5424-sd" format="jsonf" outname="sd") constant(value=",")
  property(name="inputname" format="jsonf") constant(value=",")
  property(name="msg" format="jsonf")
  constant(value="}}\\n")
}}
ruleset(name="slotlogTest"{queue}) {{
  action(type="mmpstrucdata" sd_name.lowercase="off")
  action(type="omfile" file="{output}" template="slotlogFields" flushOnTXEnd="on")
}}
"""


def wait_until(condition, timeout=60.0, step=0.05):
    """Whether `condition()` came true within `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(step)
    return True


def wait_while_progressing(condition, progress, stall=60.0, step=0.05):
    """Whether `condition()` came true before `progress()` (a count of work
    done) stood still for `stall` seconds: a wait for work that goes on as
    fast as the machine lets it, with no budget from a quiet machine."""
    last, since = progress(), time.monotonic()
    while not condition():
        now = progress()
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since > stall:
            return False
        time.sleep(step)
    return True


def free_udp_port():
    """A loopback UDP port that nothing uses at the moment."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def free_tcp_port():
    """A loopback TCP port that nothing listens on at the moment."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Tls:
    """The TLS side of a private collector: its certificate and key, the CA
    that its peers' certificates must be signed by, and whether it asks for
    one (mutual TLS)."""

    def __init__(self, ca, cert, key, mutual=False):
        self.ca, self.cert, self.key, self.mutual = ca, cert, key, mutual


class Rsyslog:
    """rsyslogd in `folder`; `tcp_port` 0 lets the system pick a free port
    (rsyslogd writes it to a file), `udp_port` None opens no UDP input.
    With `tls` (a Tls) the TCP input takes TLS (RFC 5425) only; with
    `relp_port` it listens for RELP there as well, in TLS too when `tls`
    is given. `direct`: each message is in the output file before the input
    answers for it (no queue in between that a SIGKILL would empty)."""

    def __init__(self, folder, tcp_port=0, udp_port=None, tls=None, relp_port=None,
                 direct=False):
        self.folder = folder
        self.work = os.path.join(folder, "work")
        self.config = os.path.join(folder, "rsyslog.conf")
        self.pid_file = os.path.join(folder, "rsyslogd.pid")
        self.port_file = os.path.join(folder, "tcp.port")
        self.output = os.path.join(folder, "received.jsonl")
        self.log = os.path.join(folder, "rsyslogd.log")
        self.tcp_port = tcp_port
        self.udp_port = udp_port
        self.tls = tls
        self.relp_port = relp_port
        self.direct = direct
        self.process = None

    def _tls_inputs(self):
        tls = self.tls
        auth = "x509/certvalid" if tls.mutual else "anon"
        inputs = ['global(defaultNetstreamDriver="ossl" defaultNetstreamDriverCAFile="{}" '
                  'defaultNetstreamDriverCertFile="{}" defaultNetstreamDriverKeyFile="{}")'
                  .format(tls.ca, tls.cert, tls.key),
                  'module(load="imtcp" streamDriver.name="ossl" streamDriver.mode="1" '
                  'streamDriver.authMode="{}")'.format(auth)]
        return inputs

    def _relp_input(self):
        line = 'input(type="imrelp" address="127.0.0.1" port="{}" ruleset="slotlogTest"'.format(
            self.relp_port)
        if self.tls is not None:
            tls = self.tls
            line += (' tls="on" tls.caCert="{}" tls.myCert="{}" '
                     'tls.myPrivKey="{}"').format(tls.ca, tls.cert, tls.key)
            # imrelp checks its peers' certificates in any case.
            line += ' tls.authMode="certvalid"'
        return ['module(load="imrelp")', line + ")"]

    def _write_config(self):
        os.makedirs(self.work, exist_ok=True)
        inputs = self._tls_inputs() if self.tls is not None else ['module(load="imtcp")']
        inputs.append('input(type="imtcp" address="127.0.0.1" port="{}" '
                      'listenPortFileName="{}" ruleset="slotlogTest")'
                      .format(self.tcp_port, self.port_file))
        if self.relp_port is not None:
            inputs += self._relp_input()
        if self.udp_port is not None:
            inputs.append('module(load="imudp")')
            inputs.append('input(type="imudp" address="127.0.0.1" port="{}" '
                          'ruleset="slotlogTest")'.format(self.udp_port))
        with open(self.config, "w") as config:
            config.write(_CONFIG.format(work=self.work, output=self.output,
                                        inputs="\n".join(inputs),
                                        queue=' queue.type="Direct"' if self.direct else ""))

    def start(self, timeout=20.0):
        """Starts rsyslogd and returns once its TCP input accepts
        connections; a restart listens on the port it had before."""
        for stale in (self.port_file, self.pid_file):
            if os.path.exists(stale):
                os.remove(stale)
        self._write_config()
        with open(self.log, "ab") as log:
            self.process = subprocess.Popen(
                [RSYSLOGD, "-n", "-f", self.config, "-i", self.pid_file],
                stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError("rsyslogd ended at start:\n" + self.log_text())
            port = self.tcp_port or self._read_port()
            if port and self._accepts(port) and (
                    self.relp_port is None or self._accepts(self.relp_port)):
                self.tcp_port = port
                return self
            time.sleep(0.05)
        self.stop()
        raise RuntimeError("rsyslogd did not listen in time:\n" + self.log_text())

    def _read_port(self):
        try:
            with open(self.port_file) as text:
                return int(text.read().strip() or 0)
        except (OSError, ValueError):
            return 0

    @staticmethod
    def _accepts(port):
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return True
        except OSError:
            return False

    def kill(self):
        """Ends rsyslogd at once, as a crash would (SIGKILL)."""
        if self.process is not None and self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGKILL)
            self.process.wait()
        self.process = None

    def stop(self):
        """Stops rsyslogd by its pid (SIGTERM, SIGKILL when it lingers)."""
        if self.process is None:
            return
        if self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=15)
            except subprocess.TimeoutExpired:
                os.kill(self.process.pid, signal.SIGKILL)
                self.process.wait()
        self.process = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    def log_text(self):
        try:
            with open(self.log, errors="replace") as log:
                return log.read()
        except OSError:
            return ""

    def records(self):
        """Every message stored so far, in the order of arrival; `sd` is
        rsyslog's parse of the structured data as a dictionary."""
        if not os.path.exists(self.output):
            return []
        found = []
        with open(self.output, "rb") as stored:
            for line in stored:
                if not line.endswith(b"\n"):
                    break  # rsyslogd is writing it still
                # A collector killed in the middle of a write leaves part of
                # a record, and the next one goes on the same line after it.
                start = line.rfind(b'{"pri":')
                record = json.loads(line[max(start, 0):].decode("utf-8",
                                                                errors="surrogateescape"))
                sd = record.get("sd") or ""
                record["sd"] = json.loads(sd) if sd else {}
                found.append(record)
        return found

    def wait_for(self, count, timeout=30.0, accept=lambda record: True):
        """The stored messages that `accept` takes, once there are `count`
        of them (or the time is up)."""
        deadline = time.monotonic() + timeout
        while True:
            wanted = [r for r in self.records() if accept(r)]
            if len(wanted) >= count or time.monotonic() > deadline:
                return wanted
            time.sleep(0.1)
