#!/usr/bin/python3
"""`slotlog trace` of library-made logs loaded by a real trace loader.

    trace_loader_test.py SLOTLOG WRITER FOLDER [ENGINE_FOLDER]

Installs the trace engine of Chrome's DevTools from the npm registry into
ENGINE_FOLDER (FOLDER/npm-trace unless given; never globally) unless that
version is there already, writes sample logs with the library's writers as
trace_test.py does, and has the engine load their trace. Skips (exit 77)
only when the npm registry cannot be reached.
"""
import json
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from trace_test import Failure, check, run, trace_of, write_samples  # noqa: E402

# Pinned: a newer engine may expect more of a trace than the format asks.
ENGINE = '@paulirish/trace_engine@0.0.71'
SKIPPED = 77


def install_engine(prefix):
    """True once the engine is in prefix; False when the registry is out of reach."""
    installed = os.path.join(prefix, 'node_modules', '@paulirish', 'trace_engine', 'package.json')
    try:
        with open(installed) as package:
            if '@paulirish/trace_engine@' + json.load(package).get('version', '') == ENGINE:
                return True
    except (OSError, ValueError):
        pass
    os.makedirs(prefix, exist_ok=True)
    npm = ['npm', '--prefix', prefix, '--no-audit', '--no-fund', '--loglevel=error']
    done = subprocess.run(npm + ['install', ENGINE], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=280)
    if done.returncode == 0:
        return True
    reached = subprocess.run(npm + ['ping'], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    check(reached.returncode != 0, 'npm install %s failed while the registry answers:\n%s'
          % (ENGINE, done.stdout.decode(errors='replace')))
    return False


def main():
    if len(sys.argv) not in (4, 5):
        raise SystemExit(__doc__)
    slotlog, writer, folder = sys.argv[1:4]
    prefix = sys.argv[4] if len(sys.argv) == 5 else os.path.join(folder, 'npm-trace')
    samples = os.path.join(folder, 'samples')
    shutil.rmtree(samples, ignore_errors=True)
    os.makedirs(samples)
    try:
        if shutil.which('node') is None or shutil.which('npm') is None:
            raise Failure('node and npm are needed (Debian nodejs and npm)')
        if not install_engine(prefix):
            print('SKIPPED: the npm registry cannot be reached to install %s' % ENGINE)
            return SKIPPED
        logs, _ = write_samples(writer, samples)
        trace_of(slotlog, samples, logs)
        loaded = run(['node', os.path.join(os.path.dirname(os.path.abspath(__file__)), 'trace_engine_load.mjs'),
                      prefix, os.path.join(samples, 'trace.json')])
        print(loaded.decode(errors='replace').strip())
    except Failure as failure:
        print('FAILED: %s' % failure)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
