#!/usr/bin/python3
"""How long a report of many entries takes to open in headless Chromium.

    report_open.py TEMPLATE.html [--entries N] [--runs R]

Makes a report page of N entries (default 100,000) from the page template,
then opens it R times (default 3) beside a baseline page that holds the same
data and only parses it, and prints the median times from navigation start
to first paint, and their ratio. A measurement, not a test: nothing fails on
a slow machine.
"""
import argparse
import json
import os
import random
import statistics
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, '..', '..', 'tests', 'report'))
from browser import Browser  # noqa: E402
from render_report import page_with_data  # noqa: E402

BASELINE = '''<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>
<script type="application/json" id="slotlog-data">/*@data*/</script>
<script>
var data = JSON.parse(document.getElementById('slotlog-data').textContent);
document.body.textContent = data.entries.length + ' entries';
requestAnimationFrame(function () { setTimeout(function () {
  window.slotlogPaintedAt = performance.now();
  document.documentElement.setAttribute('data-ready', 'true'); }, 0); });
</script></body></html>'''

WORDS = ('open close read write flush retry queue socket cache page buffer lock wait '
         'commit parse send receive timeout handle table index').split()


def synthetic(entries, seed=7):
    """Entries of 4 processes with 6 threads each over ten minutes, 1% errors."""
    rng = random.Random(seed)
    kinds = ['function'] * 30 + ['params'] * 20 + ['variable'] * 25 + ['comment'] * 24 + ['error']
    span = 600 * 1000000
    threads = [('%08X' % (0x1000 * p + 0x400), '%08X' % (0x1000 * p + 0x400 + 4 * t), 'PROC%d.EXE' % p)
               for p in range(1, 5) for t in range(6)]
    times = sorted(rng.randrange(0, span // 10000) * 10000 for _ in range(entries))
    last, rows = {}, []
    for at in times:
        pid, tid, process = rng.choice(threads)
        ts = max(at, last.get(tid, -1) + 1)
        last[tid] = ts
        kind = rng.choice(kinds)
        name = rng.choice(WORDS).capitalize() + rng.choice(WORDS).capitalize()
        text = ' '.join(rng.choice(WORDS) for _ in range(rng.randrange(3, 14)))
        if kind == 'error':
            name = str(-rng.randrange(1, 200))
            text = '****ERROR %5s %s' % (name, text)
        cs = at // 10000
        stamp = '26-12-22 %02d:%02d:%02d.%02d' % (10 + cs // 360000, cs // 6000 % 60, cs // 100 % 60, cs % 100)
        rows.append({'time': stamp, 'us': ts, 'file': 0, 'slots': [len(rows) + 1], 'pid': pid, 'tid': tid,
                     'process': process, 'module': rng.choice(['NETCORE', 'STORE', process]),
                     'source': rng.choice(['net.c', 'store.c', 'main.cpp']), 'line': rng.randrange(1, 2000),
                     'kind': kind, 'name': name, 'text': text})
    errors = sum(1 for r in rows if r['kind'] == 'error')
    summary = {'files': [{'path': 'synthetic.log', 'lines': entries, 'entries': entries, 'errors': errors,
                          'wrapped': True, 'marker': 1, 'first': rows[0]['time'], 'last': rows[-1]['time']}],
               'lines': entries, 'entries': entries, 'errors': errors, 'wrapped': True,
               'first': rows[0]['time'], 'last': rows[-1]['time'], 'span_us': rows[-1]['us'], 'filters': ''}
    return {'report': 1, 'summary': summary, 'entries': rows}


def open_time(browser, page):
    """Milliseconds from navigation start to the page's first paint, and the wall time."""
    driver = browser.driver
    driver.get('about:blank')
    started = time.time()
    driver.get('file://' + page)
    while not driver.execute_script("return document.documentElement.getAttribute('data-ready')"):
        time.sleep(0.01)
    wall = (time.time() - started) * 1000
    return driver.execute_script('return window.slotlogPaintedAt'), wall


def filter_time(browser, words):
    """Milliseconds from pressing Enter in the filter box to the new count."""
    driver = browser.driver
    box = driver.find_element('id', 'filter')
    box.clear()
    box.send_keys(words)
    before = driver.find_element('id', 'filter-count').text
    started = time.time()
    box.send_keys('\n')
    while driver.find_element('id', 'filter-count').text == before:
        time.sleep(0.005)
    return (time.time() - started) * 1000


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('template')
    parser.add_argument('--entries', type=int, default=100000)
    parser.add_argument('--runs', type=int, default=3)
    parser.add_argument('--screenshot', help='a PNG of the opened report')
    args = parser.parse_args()
    with open(args.template, encoding='utf-8') as f:
        template = f.read()
    data = synthetic(args.entries)
    folder = tempfile.mkdtemp(prefix='slotlog-report-bench-')
    report, baseline = os.path.join(folder, 'report.html'), os.path.join(folder, 'baseline.html')
    with open(report, 'w', encoding='utf-8') as f:
        f.write(page_with_data(template, data))
    with open(baseline, 'w', encoding='utf-8') as f:
        f.write(page_with_data(BASELINE, data))
    print('report of %d entries: %.1f MB' % (args.entries, os.path.getsize(report) / 1e6))
    report_times, baseline_times = [], []
    with Browser() as browser:
        for _ in range(args.runs):
            baseline_times.append(open_time(browser, baseline))
            report_times.append(open_time(browser, report))
        filtering = [(words, filter_time(browser, words)) for words in ('queue', 'pid:00001400', 'kind:error')]
        if args.screenshot:
            browser.driver.find_element('id', 'filter').clear()
            browser.driver.find_element('id', 'filter').send_keys('\n')
            browser.driver.execute_script('window.scrollTo(0, 0)')
            time.sleep(0.3)
            browser.driver.save_screenshot(args.screenshot)
        problems = browser.console_errors()
    for name, times in (('baseline (parse only)', baseline_times), ('report', report_times)):
        print('%-22s first paint %6.0f ms after navigation start, %6.0f ms wall (median of %d)'
              % (name, statistics.median(t[0] for t in times), statistics.median(t[1] for t in times), len(times)))
    print('ratio report / baseline: %.2f' % (statistics.median(t[0] for t in report_times) /
                                             statistics.median(t[0] for t in baseline_times)))
    for words, ms in filtering:
        print('filter %-14s %6.0f ms to the new count' % (words, ms))
    if problems:
        print('console errors: %s' % problems)
    for path in (report, baseline):
        os.remove(path)
    os.rmdir(folder)


if __name__ == '__main__':
    main()
