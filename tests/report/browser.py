"""Headless Chromium through Selenium and Debian's chromedriver, offline.

Used by the report's browser test and its open-time measurement. Run them
with /usr/bin/python3, which has Debian's python3-selenium.
"""
import os
import shutil
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

CHROMIUM = os.environ.get('SLOTLOG_CHROMIUM', '/usr/bin/chromium')
CHROMEDRIVER = os.environ.get('SLOTLOG_CHROMEDRIVER', '/usr/bin/chromedriver')


class Browser:
    """A fresh browser profile per instance, removed on close."""

    def __init__(self, width=1400, height=1000):
        self.profile = tempfile.mkdtemp(prefix='slotlog-chromium-')
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for argument in ('--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                         '--disable-background-networking', '--disable-component-update',
                         '--disable-sync', '--disable-dev-shm-usage',
                         '--window-size=%d,%d' % (width, height),
                         '--user-data-dir=' + self.profile):
            options.add_argument(argument)
        if os.geteuid() == 0:
            options.add_argument('--no-sandbox')  # Chromium refuses to run as root otherwise
        options.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
        # An explicit driver: Selenium would otherwise try to fetch one.
        try:
            self.driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        except Exception:
            shutil.rmtree(self.profile, ignore_errors=True)
            raise

    def close(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def console_errors(self):
        """The console's error messages since the last call."""
        return [entry for entry in self.driver.get_log('browser') if entry.get('level') == 'SEVERE']
