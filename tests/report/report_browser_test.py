#!/usr/bin/python3
"""Opens a report page in headless Chromium and checks it from outside.

    report_browser_test.py PAGE.html EXPECTED.json SCREENSHOT.png

EXPECTED.json says what the page must show, as known from how its data was
made:
    summary    {field: text} for the summary fields (files, lines, entries,
               wrapped, errors), numbers without separators
    threads    [[pid, tid], ...]: one timeline lane each, no more
    errors     how many entries the error list holds
    pid        a process id to type into the filter box ...
    pid_rows   ... and the entry numbers (the # column) that must then remain
    literal    [{find, shows}]: filter words that leave one entry, whose text
               must then show as `shows`, character for character
Exits non-zero with a message on the first difference.
"""
import json
import os
import sys
import time

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser  # noqa: E402

TIMEOUT = 60  # seconds to wait for the page; generous for loaded machines


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(driver, script, what):
    deadline = time.time() + TIMEOUT
    while time.time() < deadline:
        value = driver.execute_script(script)
        if value:
            return value
        time.sleep(0.05)
    raise Failure('timed out waiting for ' + what)


def number_text(text):
    return text.replace(',', '').strip()


def collect_rows(driver, list_id):
    """Every row of a virtualised list, scrolled through from top to bottom:
    {entry number: [cell texts]}."""
    rows = {}
    driver.execute_script('document.getElementById(arguments[0]).scrollTop = 0', list_id)
    deadline = time.time() + TIMEOUT
    while time.time() < deadline:
        # The list redraws on the next animation frame: take the rows once
        # they cover what is in view.
        seen = driver.execute_script('''
            var box = document.getElementById(arguments[0]), out = [], top = Infinity, bottom = -Infinity;
            box.querySelectorAll('.row:not([hidden])').forEach(function (row) {
              top = Math.min(top, row.offsetTop);
              bottom = Math.max(bottom, row.offsetTop + row.offsetHeight);
              out.push(Array.prototype.map.call(row.children, function (c) { return c.textContent; }));
            });
            var end = box.scrollHeight - box.clientHeight;
            var covered = top <= box.scrollTop && bottom >= Math.min(box.scrollTop + box.clientHeight, box.scrollHeight);
            return [out, covered, box.scrollTop >= end - 1];''', list_id)
        if not seen[1]:
            time.sleep(0.02)
            continue
        for cells in seen[0]:
            rows[int(cells[0])] = cells
        if seen[2]:
            return rows
        driver.execute_script(
            'var box = document.getElementById(arguments[0]);'
            'box.scrollTop = box.scrollTop + box.clientHeight / 2;', list_id)
    raise Failure('the rows of %s never came into view' % list_id)


def check_page(browser, page, expected, screenshot):
    driver = browser.driver
    driver.get('file://' + os.path.abspath(page))
    wait_for(driver, "return document.documentElement.getAttribute('data-ready')", 'the first paint')
    status = driver.find_element(By.ID, 'report-status')
    check('failed' not in status.get_attribute('class'), 'the page says: ' + status.text)

    for field, want in expected['summary'].items():
        shown = driver.find_element(By.CSS_SELECTOR, '[data-summary="%s"]' % field).text
        check(number_text(shown) == str(want), 'summary %s shows %r, expected %r' % (field, shown, want))

    lanes = driver.execute_script('''
        return Array.prototype.map.call(document.querySelectorAll('#lanes .lane.thread'),
          function (lane) { return [lane.dataset.pid, lane.dataset.tid]; });''')
    want_lanes = sorted(tuple(pair) for pair in expected['threads'])
    check(sorted(tuple(lane) for lane in lanes) == want_lanes,
          'timeline lanes %s, expected one per thread %s' % (lanes, want_lanes))

    # Hovering an entry's mark shows its tip: three lines, the logged parts
    # escaped, the tip's own line breaks kept as breaks.
    tip = driver.execute_script('''
        var canvas = document.getElementById('timeline-canvas');
        var lane = document.querySelector('#lanes .lane.thread').getBoundingClientRect();
        var box = canvas.getBoundingClientRect(), y = lane.top + lane.height / 2;
        var tip = document.getElementById('timeline-tip');
        for (var x = box.left; x < box.right && tip.hidden; x += 2) {
          canvas.dispatchEvent(new MouseEvent('mousemove', {clientX: x, clientY: y, bubbles: true}));
        }
        return tip.hidden ? null : tip.textContent;''')
    check(tip is not None, 'no tip when hovering the first thread lane')
    check(len(tip.split('\n')) >= 3 and '\\x0a' not in tip, 'the tip %r is not three lines' % tip)
    check(tip.startswith('#'), 'the tip %r does not start with the entry number' % tip)

    errors = number_text(driver.find_element(By.ID, 'errors-count').text).strip('()') or '0'
    check(errors == str(expected['errors']), 'the error list holds %s, expected %s' % (errors, expected['errors']))

    # An error's link leads to its row in the table.
    if expected['errors']:
        link = driver.find_element(By.CSS_SELECTOR, '#errors .item a')
        number = int(link.text.lstrip('#'))
        link.click()
        wait_for(driver, "return !document.getElementById('details').hidden", 'the entry details')
        selected = driver.find_elements(By.CSS_SELECTOR, '#entries .row.selected')
        check(len(selected) == 1 and selected[0].find_element(By.TAG_NAME, 'span').text == str(number),
              'the error link #%d did not select its table row' % number)
        check(selected[0].get_attribute('class').find('error') >= 0, 'the linked row is not shown as an error')

    # Typing a process id leaves exactly that process's rows.
    box = driver.find_element(By.ID, 'filter')
    box.clear()
    box.send_keys(expected['pid'])
    box.send_keys(Keys.ENTER)
    want_rows = sorted(expected['pid_rows'])
    wait_for(driver, "return document.getElementById('filter-count').textContent.indexOf(' of ') >= 0",
             'the filter')
    rows = collect_rows(driver, 'entries')
    check(sorted(rows) == want_rows, 'filtering by pid %s left rows %s, expected %s'
          % (expected['pid'], sorted(rows), want_rows))
    check(all(cells[2] == expected['pid'] for cells in rows.values()), 'a filtered row has another pid')
    check(number_text(driver.find_element(By.ID, 'filter-count').text).startswith(str(len(want_rows)) + ' of'),
          'the filter count does not say %d' % len(want_rows))

    # Logged texts stay text: nothing they hold becomes markup or runs.
    for literal in expected.get('literal', []):
        box.clear()
        box.send_keys(literal['find'])
        box.send_keys(Keys.ENTER)
        time.sleep(0.2)
        found = driver.find_elements(By.CSS_SELECTOR, '#entries .row:not([hidden])')
        check(len(found) == 1, 'filtering by %r left %d rows, expected 1' % (literal['find'], len(found)))
        found[0].click()
        shown = driver.find_element(By.ID, 'details-text').get_attribute('textContent')
        check(shown == literal['shows'], 'the text %r shows as %r' % (literal['shows'], shown))
    check(driver.execute_script('return window.injected === undefined') and
          not driver.find_elements(By.CSS_SELECTOR, 'main img, main b, body > img'),
          'a logged text became markup')

    box.clear()
    box.send_keys(Keys.ENTER)
    time.sleep(0.2)

    # In a window of 800 by 600 the page does not scroll sideways, and the
    # charts' labels all have the one size (a chart alone in its row was
    # drawn larger once).
    driver.set_window_size(800, 600)
    time.sleep(0.3)
    wide = driver.execute_script(
        'return [document.documentElement.scrollWidth, document.documentElement.clientWidth];')
    check(wide[0] <= wide[1], 'at 800x600 the page is %d px wide in a view of %d px' % tuple(wide))
    sizes = driver.execute_script(
        "return Array.prototype.map.call(document.querySelectorAll('.chart svg text'),"
        " function (text) { return Math.round(text.getBoundingClientRect().height * 10) / 10; });")
    check(sizes and len(set(sizes)) == 1, "the charts' labels differ in size: %s" % sorted(set(sizes)))

    height = driver.execute_script('return document.documentElement.scrollHeight')
    driver.set_window_size(1400, min(max(height, 900), 4000))
    driver.execute_script('window.scrollTo(0, 0)')
    time.sleep(0.3)
    driver.save_screenshot(screenshot)
    check(os.path.getsize(screenshot) > 0, 'no screenshot written')

    problems = browser.console_errors()
    check(not problems, 'console errors: %s' % problems)


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    page, expected_file, screenshot = sys.argv[1:]
    with open(expected_file, encoding='utf-8') as f:
        expected = json.load(f)
    with Browser() as browser:
        try:
            check_page(browser, page, expected, screenshot)
        except Failure as failure:
            print('FAILED: %s' % failure)
            return 1
    print('report page %s: all checks passed; screenshot %s' % (page, screenshot))
    return 0


if __name__ == '__main__':
    sys.exit(main())
