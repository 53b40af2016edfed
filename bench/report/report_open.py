"""How long the report of a 100,000-entry log takes to make and to open.

    report_open.py SLOTLOG WRITER [--entries N] [--runs R] [--screenshot PNG]

SLOTLOG is the command, WRITER the tests' trace_sample_writer (both in a
native build tree: tools/slotlog/slotlog, tests/trace/trace_sample_writer).
Four writer processes of five threads each write about N entries (default
100,000) into one log file through the library; then `slotlog report` and
`slotlog trace` make their files, timed beside `slotlog cat --json` of the
same file, and the report is opened R times (default 3) in headless
Chromium beside a baseline page that holds the same data and only parses
it. Prints the medians and the ratios. A measurement, not a test: nothing
fails on a slow machine.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, '..', '..', 'tests', 'report'))
from browser import Browser  # noqa: E402

DATA_START = '<script type="application/json" id="slotlog-data">'

BASELINE = '''<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>
<script type="application/json" id="slotlog-data">%s</script>
<script>
var data = JSON.parse(document.getElementById('slotlog-data').textContent);
document.body.textContent = data.entries.length + ' entries';
requestAnimationFrame(function () { setTimeout(function () {
  window.slotlogPaintedAt = performance.now();
  document.documentElement.setAttribute('data-ready', 'true'); }, 0); });
</script></body></html>'''

PROCESSES, THREADS = 4, 5


def write_log(writer, folder, entries):
    log = os.path.join(folder, 'bench.log')
    ini = os.path.join(folder, 'bench.INI')
    with open(ini, 'w', newline='') as f:
        f.write('[LOGInitSettings]\r\nEnable=yes\r\nFile=%s\r\nWrapAtMax=no\r\n'
                'UseOutputDebug=no\r\nTimeout=60000\r\n' % log)
    per_thread = max(1, entries // (PROCESSES * THREADS))
    writers = [subprocess.Popen([writer, ini, 'bench%d' % p, str(THREADS), str(per_thread),
                                 os.path.join(folder, 'bench%d.expected' % p)])
               for p in range(PROCESSES)]
    for process in writers:
        if process.wait() != 0:
            raise SystemExit('a writer failed')
    return log


def timed(command, runs):
    """Median seconds of a command, its output thrown away."""
    times = []
    for _ in range(runs):
        started = time.time()
        subprocess.run(command, stdout=subprocess.DEVNULL, check=True)
        times.append(time.time() - started)
    return statistics.median(times)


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
    parser.add_argument('slotlog')
    parser.add_argument('writer')
    parser.add_argument('--entries', type=int, default=100000)
    parser.add_argument('--runs', type=int, default=3)
    parser.add_argument('--screenshot', help='a PNG of the opened report')
    args = parser.parse_args()
    folder = tempfile.mkdtemp(prefix='slotlog-report-bench-')
    try:
        log = write_log(args.writer, folder, args.entries)
        report, trace = os.path.join(folder, 'report.html'), os.path.join(folder, 'trace.json')
        cat_s = timed([args.slotlog, 'cat', '--json', log], args.runs)
        report_s = timed([args.slotlog, 'report', log, '-o', report], args.runs)
        trace_s = timed([args.slotlog, 'trace', log, '-o', trace], args.runs)
        with open(report, encoding='utf-8') as f:
            page = f.read()
        start = page.index('>', page.index(DATA_START)) + 1
        data = page[start:page.index('</script>', start)]
        baseline = os.path.join(folder, 'baseline.html')
        with open(baseline, 'w', encoding='utf-8') as f:
            f.write(BASELINE % data)
        entries = data.count('"kind":')
        print('log: %d lines, %d entries; report %.1f MB, trace %.1f MB'
              % ((os.path.getsize(log) - 1000) // 200, entries, os.path.getsize(report) / 1e6,
                 os.path.getsize(trace) / 1e6))
        print('slotlog cat --json  %6.2f s' % cat_s)
        print('slotlog report      %6.2f s  (%.2f x cat --json)' % (report_s, report_s / cat_s))
        print('slotlog trace       %6.2f s  (%.2f x cat --json)' % (trace_s, trace_s / cat_s))

        report_times, baseline_times = [], []
        with Browser() as browser:
            for _ in range(args.runs):
                baseline_times.append(open_time(browser, baseline))
                report_times.append(open_time(browser, report))
            filtering = [(words, filter_time(browser, words)) for words in ('failed', 'pid:' + first_pid(data), 'kind:error')]
            if args.screenshot:
                browser.driver.find_element('id', 'filter').clear()
                browser.driver.find_element('id', 'filter').send_keys('\n')
                browser.driver.execute_script('window.scrollTo(0, 0)')
                time.sleep(0.3)
                browser.driver.save_screenshot(args.screenshot)
            problems = browser.console_errors()
        for name, times in (('baseline (parse only)', baseline_times), ('report', report_times)):
            print('%-22s first paint %6.0f ms after navigation start, %6.0f ms wall (median of %d)'
                  % (name, statistics.median(t[0] for t in times), statistics.median(t[1] for t in times),
                     len(times)))
        print('ratio report / baseline: %.2f' % (statistics.median(t[0] for t in report_times) /
                                                 statistics.median(t[0] for t in baseline_times)))
        for words, ms in filtering:
            print('filter %-16s %6.0f ms to the new count' % (words, ms))
        if problems:
            print('console errors: %s' % problems)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def first_pid(data):
    at = data.index('"pid":"') + 7
    return data[at:at + 8]


if __name__ == '__main__':
    main()
