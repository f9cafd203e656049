#!/usr/bin/python3
"""The web page's cost while the show plays, after it ended, or in the
reader: Debian's chromium, headless, runs the page of each site given on
the real clock, and the CPU time of every process of that browser (its
renderer, GPU and network processes and the browser itself) over a
stretch of seconds is read from /proc, as a share of one core.  Several sites are measured in turn in the
same browser, round after round, so that their figures share the
machine's load:

    page-cpu.py [--case show|ended|reader] [--seconds S] [--rounds N] SITE...

Each line printed: the site, the median share of a core over the rounds,
and every round's figure."""

import argparse
import functools
import http.server
import os
import statistics
import sys
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By


def serve(folder):
    class Handler(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), functools.partial(Handler, directory=folder))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return 'http://127.0.0.1:%d/' % server.server_address[1]


def tree(root):
    """The process root and every process below it."""
    children = {}
    for name in os.listdir('/proc'):
        if not name.isdigit():
            continue
        try:
            with open('/proc/%s/stat' % name) as f:
                fields = f.read().rsplit(')', 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(name))
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def cpu_seconds(pids):
    ticks = 0
    for pid in pids:
        try:
            with open('/proc/%d/stat' % pid) as f:
                fields = f.read().rsplit(')', 1)[1].split()
        except OSError:
            continue
        ticks += int(fields[11]) + int(fields[12])  # utime, stime
    return ticks / os.sysconf('SC_CLK_TCK')


# What is measured: the show playing (from --order), the intro's page after
# its show ended (Esc a second in), the reader's page still, with its text
# shown and no key pressed.
CASES = {
    'show': ('index.html?args=-l3', 'return qb7.musicPosition() >> 16 >= %(order)d && qb7.musicPosition() >= 0'),
    'ended': ('index.html?args=-l3&PC_KEYS=1:esc', 'return qb7.status !== null'),
    'reader': ('telvaro.html?PC_KEYS=1:4', 'return qb7.module !== null'),
}


def measure(driver, service_pid, address, seconds, case, order):
    page, ready = CASES[case]
    driver.get(address + page)
    driver.find_element(By.ID, 'start').click()
    end = time.time() + 60 + order * 8
    while not driver.execute_script(ready % {'order': order}):
        if time.time() > end:
            sys.exit('%s: the page did not come to the %s; the page says %r' %
                     (address, case, driver.execute_script('return qb7.messages')))
        time.sleep(0.2)
    time.sleep(2)  # past the start's loading (the reader's text is shown at 1 s)
    pids = tree(service_pid)
    before, start = cpu_seconds(pids), time.monotonic()
    time.sleep(seconds)
    pids = tree(service_pid)
    share = (cpu_seconds(pids) - before) / (time.monotonic() - start)
    driver.get('about:blank')
    return share


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('sites', nargs='+')
    parser.add_argument('--seconds', type=float, default=20)
    parser.add_argument('--rounds', type=int, default=3)
    parser.add_argument('--order', type=int, default=0, help='the order of the music from which to measure')
    parser.add_argument('--case', choices=sorted(CASES), default='show',
                        help='the show playing, the show ended, or the reader still')
    args = parser.parse_args()
    addresses = [serve(site) for site in args.sites]
    with tempfile.TemporaryDirectory() as profile:
        options = webdriver.ChromeOptions()
        options.binary_location = '/usr/bin/chromium'
        for argument in ('--headless=new', '--disable-dev-shm-usage', '--window-size=1024,900',
                         '--autoplay-policy=no-user-gesture-required', '--user-data-dir=' + profile,
                         '--disable-background-networking', '--disable-component-update', '--no-first-run'):
            options.add_argument(argument)
        if os.geteuid() == 0:
            options.add_argument('--no-sandbox')
        service = Service('/usr/bin/chromedriver')
        driver = webdriver.Chrome(service=service, options=options)
        try:
            shares = {site: [] for site in args.sites}
            for _ in range(args.rounds):
                for site, address in zip(args.sites, addresses):
                    shares[site].append(measure(driver, service.process.pid, address, args.seconds, args.case, args.order))
        finally:
            driver.quit()
    for site in args.sites:
        print('%s: %.1f %% of a core (%s)' % (site, 100 * statistics.median(shares[site]),
                                             ', '.join('%.1f' % (100 * s) for s in shares[site])))


if __name__ == '__main__':
    main()
