#!/usr/bin/python3
"""The web page's cost while the show plays: Debian's chromium, headless,
plays the intro's page of each site given on the real clock, and the CPU
time of every process of that browser (its renderer, GPU and network
processes and the browser itself) over a stretch of the show is read from
/proc, as a share of one core.  Several sites are measured in turn in the
same browser, round after round, so that their figures share the
machine's load:

    page-cpu.py [--seconds S] [--rounds N] SITE...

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


def measure(driver, service_pid, address, seconds, order):
    driver.get(address + 'index.html?args=-l3')
    driver.find_element(By.ID, 'start').click()
    end = time.time() + 60 + order * 8
    while driver.execute_script('return qb7.musicPosition()') >> 16 < order or \
            driver.execute_script('return qb7.musicPosition()') < 0:
        if time.time() > end:
            sys.exit('%s: the music did not reach order %d; the page says %r' %
                     (address, order, driver.execute_script('return qb7.messages')))
        time.sleep(0.2)
    time.sleep(1)  # past the start's loading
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
                    shares[site].append(measure(driver, service.process.pid, address, args.seconds, args.order))
        finally:
            driver.quit()
    for site in args.sites:
        print('%s: %.1f %% of a core (%s)' % (site, 100 * statistics.median(shares[site]),
                                             ', '.join('%.1f' % (100 * s) for s in shares[site])))


if __name__ == '__main__':
    main()
