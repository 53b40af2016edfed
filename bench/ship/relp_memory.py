"""What librelp keeps per session: relp_reconnects opens COUNT RELP sessions
one after the other (one message each, answered, closed) against a private
rsyslogd, over plain TCP (the baseline) and in TLS, in interleaved rounds,
and this prints the heap and resident size each round ended with, the
growth per session after the first STEP sessions (the warm-up: OpenSSL's
and librelp's one-time tables), and the medians. A measurement, not a test.

    relp_memory.py RELP_RECONNECTS [--sessions N] [--rounds R]

Needs rsyslog with rsyslog-relp and openssl (Debian's packages).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "ship"))
from certificates import Authority  # noqa: E402
from rsyslog_harness import Rsyslog, Tls, free_tcp_port  # noqa: E402


def run(program, target, sessions, step, tls_files):
    done = subprocess.run([program, target, str(sessions), str(step)] + tls_files,
                          capture_output=True, text=True, timeout=3600)
    if done.returncode != 0:
        raise RuntimeError(done.stderr)
    rows = [tuple(int(field) for field in line.split()) for line in done.stdout.splitlines()]
    warm = rows[1]  # after the first step
    last = rows[-1]
    per_session = (last[1] - warm[1]) / (last[0] - warm[0])
    return rows, per_session


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--sessions", type=int, default=1000)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    step = 100
    folder = tempfile.mkdtemp(prefix="slotlog-relp-memory-")
    try:
        authority = Authority(folder, "ca")
        server = authority.issue("collector", ["DNS:localhost"])
        client = authority.issue("client", ["DNS:client.example"])
        plain_port, tls_port = free_tcp_port(), free_tcp_port()
        plain = Rsyslog(os.path.join(folder, "plain"), relp_port=plain_port).start()
        secure = Rsyslog(os.path.join(folder, "tls"), relp_port=tls_port,
                         tls=Tls(authority.cert, server[0], server[1], mutual=True)).start()
        results = {"relp": [], "relp+tls": []}
        try:
            for round_number in range(args.rounds):
                for name, target, files in (
                        ("relp", "relp://127.0.0.1:{}".format(plain_port), []),
                        ("relp+tls", "relp+tls://127.0.0.1:{}".format(tls_port),
                         [authority.cert, client[0], client[1]])):
                    rows, per_session = run(args.program, target, args.sessions, step, files)
                    results[name].append(per_session)
                    print("round {} {:9}: heap {} -> {} -> {} bytes, rss {} -> {} kB, "
                          "{:+.1f} bytes per session after the first {}".format(
                              round_number + 1, name, rows[0][1], rows[1][1], rows[-1][1],
                              rows[0][2], rows[-1][2], per_session, step))
        finally:
            plain.stop()
            secure.stop()
        base = statistics.median(results["relp"])
        tls = statistics.median(results["relp+tls"])
        print("median heap growth per session over {} sessions: relp {:+.1f} bytes, "
              "relp+tls {:+.1f} bytes (difference {:+.1f})".format(
                  args.sessions, base, tls, tls - base))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
