"""Reads `slotlog cat --json`, `slotlog trace` and `slotlog report` back
with Python's JSON parser.

    check_json.py FIXTURES [EMULATOR...] SLOTLOG

For every sample file: the output is valid UTF-8, every line one JSON
object with the fields in place, and the text of each one-line entry is the
slot's text column read byte for byte: UTF-8 where it is UTF-8, each other
byte as its Latin-1 character. The trace is one JSON object with an event
for every entry that has a first line, at its pid and tid, and the report's
data block is JSON holding the same entries. The real jq turns
timestamp_utc (fromdate) and epoch into the entry's time. Exits 1 on the
first difference.
"""
import codecs
import datetime
import json
import os
import subprocess
import shutil
import sys

JQ = shutil.which("jq") or sys.exit("jq is needed (Debian jq)")

FIELDS = ["file", "slots", "kind", "time", "process", "pid", "tid", "module", "source", "line",
          "text", "message", "type", "timestamp", "timestamp_utc", "epoch", "pid_hex", "tid_hex"]
ADDED = ("type", "timestamp", "timestamp_utc", "epoch", "pid_hex", "tid_hex")


def check_added_fields(name, number, entry):
    """The RFC 3339 time with this machine's offset at that time, the ids in hex
    as the file shows them, the text without its indentation, the error code."""
    if entry["kind"] != "entry":
        if [entry[f] for f in ADDED] != [None] * len(ADDED):
            sys.exit("%s:%d: fields of a first line on a %s" % (name, number, entry["kind"]))
        return
    stamp = datetime.datetime.fromisoformat(entry["timestamp"])
    local = datetime.datetime.strptime("20" + entry["time"] + "0000", "%Y-%m-%d %H:%M:%S.%f")
    if stamp.replace(tzinfo=None) != local or stamp.utcoffset() != local.astimezone().utcoffset():
        sys.exit("%s:%d: timestamp %s for %s" % (name, number, entry["timestamp"], entry["time"]))
    utc = stamp.astimezone(datetime.timezone.utc)
    if entry["timestamp_utc"] != utc.strftime("%Y-%m-%dT%H:%M:%SZ") or \
            round(entry["epoch"] * 100) != round(stamp.timestamp() * 100):
        sys.exit("%s:%d: UTC times %s %r for %s" % (name, number, entry["timestamp_utc"],
                                                     entry["epoch"], entry["timestamp"]))
    if entry["pid_hex"] != "%08X" % entry["pid"] or entry["tid_hex"] != "%08X" % entry["tid"]:
        sys.exit("%s:%d: hexadecimal ids %s %s" % (name, number, entry["pid_hex"], entry["tid_hex"]))
    if entry["message"] != entry["text"].lstrip(" "):
        sys.exit("%s:%d: message %r" % (name, number, entry["message"]))
    error = entry["text"].startswith("****ERROR")
    if error != ("error_code" in entry) or error != (entry["type"] == "error"):
        sys.exit("%s:%d: error code or type of %r" % (name, number, entry["text"]))
    if error and entry["error_code"] != entry["text"][10:15].strip():
        sys.exit("%s:%d: error code %r" % (name, number, entry["error_code"]))


def check_jq(name, text, entries):
    """jq reads the times as numbers: timestamp_utc with fromdate, epoch as it is."""
    done = subprocess.run([JQ, "-r", "select(.timestamp_utc) | [(.timestamp_utc | fromdate), .epoch] | @tsv"],
                          input=text.encode("utf-8"), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if done.returncode != 0:
        sys.exit("%s: jq: %s" % (name, done.stderr.decode(errors="replace")))
    got = [tuple(float(value) for value in line.split("\t")) for line in done.stdout.decode().splitlines()]
    wanted = []
    for entry in entries:
        if entry["kind"] == "entry":
            seconds = datetime.datetime.fromisoformat(entry["timestamp"]).timestamp()
            wanted.append((float(int(seconds // 1)), seconds))
    if len(got) != len(wanted) or any(g[0] != w[0] or abs(g[1] - w[1]) > 0.001 for g, w in zip(got, wanted)):
        sys.exit("%s: jq read the times as %s, the entries hold %s" % (name, got[:3], wanted[:3]))


def latin1_fallback(error):
    return (error.object[error.start:error.end].decode("latin-1"), error.end)


codecs.register_error("latin1-fallback", latin1_fallback)


def run_command(command, arguments, fixtures, name):
    run = subprocess.run(command + arguments + [name], cwd=fixtures,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if run.returncode != 0:
        sys.exit("%s %s: exit %d: %s" % (arguments[0], name, run.returncode,
                                         run.stderr.decode(errors="replace")))
    return run.stdout.decode("utf-8")  # strict: the output must be UTF-8


def check_timeline(command, fixtures, name, entries):
    """The trace and the report hold one event or row per entry with a first line."""
    wanted = [(e["pid"], e["tid"], e["slots"]) for e in entries if e["kind"] == "entry"]
    trace = json.loads(run_command(command, ["trace"], fixtures, name))
    events = [e for e in trace["traceEvents"] if e["ph"] != "M"]
    if [(e["pid"], e["tid"], e["args"]["slots"]) for e in events] != wanted:
        sys.exit("%s: the trace's events are not the entries" % name)
    page = run_command(command, ["report"], fixtures, name)
    start = page.index('<script type="application/json" id="slotlog-data">')
    data = page[page.index(">", start) + 1:page.index("</script>", start)]
    report = json.loads(data)
    if [(int(e["pid"], 16), int(e["tid"], 16), e["slots"]) for e in report["entries"]] != wanted:
        sys.exit("%s: the report's rows are not the entries" % name)


def main():
    fixtures, command = sys.argv[1], sys.argv[2:]
    checked = 0
    for name in sorted(os.listdir(fixtures)):
        path = os.path.join(fixtures, name)
        data = open(path, "rb").read()
        text = run_command(command, ["cat", "--json"], fixtures, name)
        entries = []
        for number, line in enumerate(text.splitlines(), 1):
            entry = json.loads(line)
            entries.append(entry)
            if [f for f in entry if f != "error_code"] != FIELDS or entry["file"] != name:
                sys.exit("%s:%d: fields %s" % (name, number, list(entry)))
            check_added_fields(name, number, entry)
            if entry["kind"] != "entry" or len(entry["slots"]) != 1:
                continue
            offset = 1000 + (entry["slots"][0] - 1) * 200
            column = data[offset + 84:offset + 198].rstrip(b" ")
            expected = column.decode("utf-8", errors="latin1-fallback")
            if entry["text"] != expected:
                sys.exit("%s:%d: text %r, file %r" % (name, number, entry["text"], expected))
            checked += 1
        check_jq(name, text, entries)
        check_timeline(command, fixtures, name, entries)
    print("%d one-line entries read back exactly; traces and reports hold every entry" % checked)


main()
