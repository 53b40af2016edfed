#!/usr/bin/python3
"""`slotlog trace` and `slotlog report` on sample logs the library writes.

    trace_test.py SLOTLOG WRITER FOLDER [REPORT_CHECK]

Three writer processes fill two log files at once (two processes share the
first), each writer saying what it wrote. The trace must hold every entry
once, with the pids and tids the lines show, each thread's entries in the
order of writing, with the right kind and name; its filters must choose
what `slotlog cat` chooses. With REPORT_CHECK (report_browser_test.py) the
report of the same files is opened in headless Chromium and checked there.
"""
import json
import os
import shutil
import subprocess
import sys


# The narrowest piece of a text on one line (a variable's value).
ONE_LINE = 69


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run(command, **kwargs):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300, **kwargs)
    check(done.returncode == 0, '%s: exit %d\n%s' % (' '.join(command), done.returncode,
                                                     done.stderr.decode(errors='replace')))
    return done.stdout


def write_samples(writer, folder):
    """Starts the writers, waits for them; their expectations, one list per module."""
    logs = [os.path.join(folder, 'shared.log'), os.path.join(folder, 'single.log')]
    plan = [('alpha', logs[0], 3, 60), ('beta', logs[0], 2, 60), ('gamma', logs[1], 2, 25)]
    running = []
    for module, log, threads, entries in plan:
        ini = os.path.join(folder, module + '.INI')
        with open(ini, 'w', newline='') as f:
            f.write('[LOGInitSettings]\r\nEnable=yes\r\nFile=%s\r\nWrapAtMax=no\r\nUseOutputDebug=no\r\n'
                    'Timeout=30000\r\n' % log)  # a loaded machine may hold the lock long
        expected = os.path.join(folder, module + '.expected')
        running.append((module, expected, subprocess.Popen(
            [writer, ini, module, str(threads), str(entries), expected])))
    written = {}
    for module, expected, process in running:
        result = process.wait(timeout=300)
        check(result == 0, 'the writer of %s failed with result %d' % (module, result))
        with open(expected, encoding='utf-8') as f:
            written[module] = [json.loads(line) for line in f]
    return logs, written


def trace_of(slotlog, folder, arguments):
    out = os.path.join(folder, 'trace.json')
    run([slotlog, 'trace'] + arguments + ['-o', out])
    with open(out, encoding='utf-8') as f:
        return json.load(f)  # a real JSON parser: the file must be JSON


def instants(trace):
    events = [e for e in trace['traceEvents'] if e['ph'] != 'M']
    check(all(e['ph'] == 'i' and e['s'] == 't' for e in events), 'an entry is no thread-scoped instant event')
    return events


METADATA_NAMES = {'process_name', 'process_labels', 'process_sort_index', 'thread_name',
                  'thread_sort_index'}


def check_format(trace):
    """The Trace Event Format's own rules (its public description), as the
    trace loaders take them: every event names its phase, name, category,
    process and thread; an instant has a time stamp and a scope; a metadata
    event is one of the known names with its value in args."""
    check(trace.get('displayTimeUnit', 'ms') in ('ms', 'ns'), 'displayTimeUnit is neither ms nor ns')
    for event in trace['traceEvents']:
        for field, kind in (('ph', str), ('name', str), ('cat', str), ('pid', int), ('tid', int)):
            check(isinstance(event.get(field), kind), 'an event has no %s: %r' % (field, event))
        if event['ph'] == 'M':
            check(event['name'] in METADATA_NAMES, 'unknown metadata event %r' % event['name'])
            check(isinstance(event.get('args'), dict) and len(event['args']) == 1,
                  'a metadata event without its value: %r' % event)
        else:
            check(isinstance(event.get('ts'), (int, float)) and event.get('s') in ('g', 'p', 't'),
                  'an instant event without a time or scope: %r' % event)


def check_trace(trace, logs, written):
    check_format(trace)
    events = instants(trace)
    expected = [entry for entries in written.values() for entry in entries]
    check(len(events) == len(expected), '%d events for %d entries' % (len(events), len(expected)))
    check(min(e['ts'] for e in events) == 0, 'the earliest entry is not at 0')

    by_thread = {}
    for event in events:
        check(isinstance(event['ts'], int) and event['ts'] >= 0, 'a time is no whole number of µs')
        for field in ('time', 'file', 'slots', 'process', 'module', 'source', 'line', 'message', 'text'):
            check(field in event['args'], 'an event has no args.' + field)
        check(event['args']['file'] in logs, 'an event names the file %r' % event['args']['file'])
        by_thread.setdefault((event['pid'], event['tid']), []).append(event)
    for module, entries in written.items():
        threads = {}
        for entry in entries:
            threads.setdefault((int(entry['pid'], 16), int(entry['tid'], 16)), []).append(entry)
        for thread, wrote in threads.items():
            wrote.sort(key=lambda entry: entry['seq'])
            got = sorted(by_thread.get(thread, []), key=lambda event: event['ts'])
            check(len(got) == len(wrote), 'thread %x of %s: %d events for %d entries'
                  % (thread[1], module, len(got), len(wrote)))
            check(len(set(event['ts'] for event in got)) == len(got), 'two events of a thread share a time')
            for event, entry in zip(got, wrote):
                what = '%s thread %s entry %d' % (module, entry['tid'], entry['seq'])
                check(event['cat'] == entry['kind'], '%s: category %s, wrote %s' % (what, event['cat'], entry['kind']))
                check(event['args']['module'] == module.upper(), '%s: module %s' % (what, event['args']['module']))
                if entry['kind'] == 'session':
                    check(event['name'] == 'log session', '%s: named %r' % (what, event['name']))
                    continue
                # Lines of other writers may come between the lines of a
                # long entry (and the reader then gives its continuation
                # lines to the entry before them): only an entry written on
                # one line that holds one slot is sure to be whole.
                if len(event['args']['slots']) == 1 and len(entry['message']) <= ONE_LINE:
                    check(event['args']['message'] == entry['message'], '%s: message %r, wrote %r'
                          % (what, event['args']['message'], entry['message']))
                if 'name' in entry:
                    check(event['name'] == entry['name'], '%s: named %r, wrote %r' % (what, event['name'], entry['name']))
                else:
                    # A comment is named by its first words, one space apart:
                    # those it wrote, or, when another writer's continuation
                    # lines joined it, those of the text the reader gave it.
                    name = event['name']
                    message = entry['message'] if len(event['args']['slots']) == 1 else event['args']['message']
                    message = ' '.join(message.split())
                    check(len(name) <= 32 and message.startswith(name) and message[len(name):len(name) + 1] in ('', ' '),
                          '%s: a comment named %r (its text %r)' % (what, name, message))
            check(set(by_thread) >= set(threads), 'a thread of %s is missing' % module)

    names = {(e['pid'], e['tid']): e['args']['name'] for e in trace['traceEvents']
             if e['ph'] == 'M' and e['name'] == 'thread_name'}
    check(set(names) == set(by_thread), 'the thread names do not match the threads')
    processes = {e['pid']: e['args']['name'] for e in trace['traceEvents']
                 if e['ph'] == 'M' and e['name'] == 'process_name'}
    for event in events:
        check(processes.get(event['pid']) == event['args']['process'], 'a process is not named by its column')


def cat_entries(slotlog, logs, filters):
    """What `slotlog cat --json` chooses: (file, first slot) of each entry, in order."""
    lines = run([slotlog, 'cat', '--json'] + filters + logs).decode('utf-8').splitlines()
    return [(entry['file'], entry['slots'][0]) for entry in map(json.loads, lines)]


def check_filters(slotlog, folder, logs, trace, written):
    events = instants(trace)
    middle = sorted(events, key=lambda e: e['args']['time'])[len(events) // 2]['args']['time']
    alpha = written['alpha'][0]['pid']
    # Each filter with what it must choose, stated from the writers and the
    # unfiltered trace's own fields (a time is "YY-MM-DD HH:MM:SS.cc", which
    # sorts as text): cat shares the filter code, so agreeing with cat alone
    # would prove nothing.
    cases = [
        (['--pid', alpha], lambda e: e['pid'] == int(alpha, 16), len(written['alpha'])),
        (['--module', 'BETA'], lambda e: e['args']['module'] == 'BETA', len(written['beta'])),
        (['--since', middle], lambda e: e['args']['time'] >= middle, None),
        (['--until', middle], lambda e: e['args']['time'] <= middle, None),
        (['--since', middle, '--module', 'alpha'],
         lambda e: e['args']['time'] >= middle and e['args']['module'] == 'ALPHA', None),
    ]
    for filters, keeps, count in cases:
        chosen = [(e['args']['file'], e['args']['slots'][0]) for e in instants(trace_of(slotlog, folder, filters + logs))]
        kept = sorted((e['args']['file'], e['args']['slots'][0]) for e in events if keeps(e))
        check(sorted(chosen) == kept, 'trace %s chose %d entries, where %d are wanted'
              % (' '.join(filters), len(chosen), len(kept)))
        check(count is None or len(chosen) == count, 'trace %s chose %d entries; the writers wrote %s'
              % (' '.join(filters), len(chosen), count))
        wanted = cat_entries(slotlog, logs, filters)
        check(sorted(chosen) == sorted(wanted), 'trace %s chose %d entries, cat %d'
              % (' '.join(filters), len(chosen), len(wanted)))
        check(chosen == wanted, 'trace %s does not keep the order of cat' % ' '.join(filters))
        check(0 < len(chosen) < len(events), 'the filter %s chose nothing or everything' % ' '.join(filters))


def report_expectations(slotlog, logs, written):
    """What the report of the samples must show, from the writers and cat."""
    entries = [entry for entries in written.values() for entry in entries]
    order = cat_entries(slotlog, logs, [])
    alpha = written['alpha'][0]['pid']
    alpha_slots = set(cat_entries(slotlog, logs, ['--pid', alpha]))
    return {
        'summary': {'files': '2', 'lines': str(sum((os.path.getsize(log) - 1000) // 200 for log in logs)),
                    'entries': str(len(entries)), 'errors': str(sum(e['kind'] == 'error' for e in entries)),
                    'wrapped': 'no'},
        'threads': sorted({(e['pid'], e['tid']) for e in entries}),
        'errors': sum(e['kind'] == 'error' for e in entries),
        'pid': alpha,
        'pid_rows': [number + 1 for number, key in enumerate(order) if key in alpha_slots],
        'literal': [{'find': 'gamma done', 'shows': 'gamma done </script><b>bold</b> & \\x1b[2J'}],
    }


def main():
    if len(sys.argv) not in (4, 5):
        raise SystemExit(__doc__)
    slotlog, writer, folder = sys.argv[1:4]
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    try:
        logs, written = write_samples(writer, folder)
        trace = trace_of(slotlog, folder, logs)
        check_trace(trace, logs, written)
        check_filters(slotlog, folder, logs, trace, written)
        if len(sys.argv) == 5:
            page = os.path.join(folder, 'report.html')
            run([slotlog, 'report'] + logs + ['-o', page])
            expected = os.path.join(folder, 'report.expected.json')
            with open(expected, 'w', encoding='utf-8') as f:
                json.dump(report_expectations(slotlog, logs, written), f)
            done = subprocess.run(['/usr/bin/python3', sys.argv[4], page, expected,
                                   os.path.join(folder, 'report.png')], timeout=300)
            check(done.returncode == 0, 'the report failed in the browser')
    except Failure as failure:
        print('FAILED: %s' % failure)
        return 1
    print('trace and report of %s: all checks passed' % ', '.join(logs))
    return 0


if __name__ == '__main__':
    sys.exit(main())
