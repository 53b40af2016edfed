"""Reads `slotlog cat --json` back with Python's JSON parser.

    check_json.py FIXTURES [EMULATOR...] SLOTLOG

For every sample file: the output is valid UTF-8, every line one JSON
object with the fields in place, and the text of each one-line entry is the
slot's text column read byte for byte: UTF-8 where it is UTF-8, each other
byte as its Latin-1 character. Exits 1 on the first difference.
"""
import codecs
import json
import os
import subprocess
import sys

FIELDS = ["file", "slots", "kind", "time", "process", "pid", "tid", "module", "source", "line",
          "text"]


def latin1_fallback(error):
    return (error.object[error.start:error.end].decode("latin-1"), error.end)


codecs.register_error("latin1-fallback", latin1_fallback)


def main():
    fixtures, command = sys.argv[1], sys.argv[2:]
    checked = 0
    for name in sorted(os.listdir(fixtures)):
        path = os.path.join(fixtures, name)
        data = open(path, "rb").read()
        run = subprocess.run(command + ["cat", "--json", name], cwd=fixtures,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if run.returncode != 0:
            sys.exit("%s: exit %d: %s" % (name, run.returncode, run.stderr.decode(errors="replace")))
        text = run.stdout.decode("utf-8")  # strict: the output must be UTF-8
        for number, line in enumerate(text.splitlines(), 1):
            entry = json.loads(line)
            if list(entry) != FIELDS or entry["file"] != name:
                sys.exit("%s:%d: fields %s" % (name, number, list(entry)))
            if entry["kind"] != "entry" or len(entry["slots"]) != 1:
                continue
            offset = 1000 + (entry["slots"][0] - 1) * 200
            column = data[offset + 84:offset + 198].rstrip(b" ")
            expected = column.decode("utf-8", errors="latin1-fallback")
            if entry["text"] != expected:
                sys.exit("%s:%d: text %r, file %r" % (name, number, entry["text"], expected))
            checked += 1
    print("%d one-line entries read back exactly" % checked)


main()
