#!/usr/bin/python3
"""The web edition in a real browser: Debian's chromium, headless, driven
through chromium-driver by python3-selenium, against the site that ./web.sh
built, served here on 127.0.0.1.  One case a run:

    browser_test.py CASE --site build/web/site --run build/asan/run

The picture cases run the same program of the Linux build on the virtual
clock with the same PC_SHOT and PC_KEYS and hold every picture the page took
from its canvas to the Linux one, pixel for pixel."""

import argparse
import base64
import functools
import html
import http.server
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import zlib

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys


def fail(text):
    print('FAIL: ' + text)
    sys.exit(1)


# The status CTest counts as a skip (SKIP_RETURN_CODE in CMakeLists.txt).
SKIPPED = 77


def png_pixels(data):
    """(width, height, rows of RGB bytes) of an 8-bit RGB or RGBA PNG."""
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        fail('not a PNG')
    at, idat, header = 8, b'', None
    while at < len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b'IHDR':
            header = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat += body
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        fail('PNG of depth %d colour type %d interlace %d' % (depth, colour, interlace))
    step = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * step
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - step] if i >= step else 0
            up = previous[i]
            corner = previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        previous = line
        rows.append(bytes(line) if step == 3 else bytes(b for j, b in enumerate(line) if j % 4 != 3))
    return width, height, rows


class Site:
    """The site on 127.0.0.1; paths in `missing` answer 404."""

    def __init__(self, folder, missing=()):
        class Handler(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                if urllib.parse.urlparse(self.path).path.lstrip('/') in missing:
                    self.send_error(404)
                else:
                    super().do_GET()

        self.server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), functools.partial(Handler, directory=folder))
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.address = 'http://127.0.0.1:%d/' % self.server.server_address[1]


def browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = '/usr/bin/chromium'
    for argument in ('--headless=new', '--no-sandbox', '--disable-dev-shm-usage', '--window-size=1024,900',
                     '--autoplay-policy=no-user-gesture-required', '--user-data-dir=' + profile):
        options.add_argument(argument)
    return webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)


def wait_for(driver, script, seconds, what):
    end = time.time() + seconds
    while time.time() < end:
        value = driver.execute_script(script)
        if value:
            return value
        time.sleep(0.2)
    fail('%s within %d s; the page says: %r' % (what, seconds, driver.execute_script('return qb7.messages')))


def open_page(driver, site, page, settings):
    driver.get(site.address + page + ('?' + urllib.parse.urlencode(settings) if settings else ''))
    driver.find_element(By.ID, 'start').click()


def compare_pictures(args, driver, site, page, program, settings, program_args, names, work):
    """Runs the page on the virtual clock, then the Linux program the same
    way, and holds the pictures to each other."""
    query = dict(settings, PC_CLOCK='virtual')
    if program_args:
        query['args'] = ' '.join(program_args)
    open_page(driver, site, page, query)
    wait_for(driver, 'return qb7.status !== null', 240, 'the program ends')
    status = driver.execute_script('return qb7.status')
    if status != 0:
        fail('%s ended with status %s: %r' % (page, status, driver.execute_script('return qb7.messages')))
    shots = driver.execute_script('return qb7.pictures')

    run = os.path.join(work, 'run')
    shutil.copytree(args.run, run)
    dump = os.path.join(work, 'dump')
    os.mkdir(dump)
    env = dict(os.environ, PC_DISPLAY='none', PC_DUMP=dump, **query)
    env.pop('args', None)
    subprocess.run([os.path.join(run, program)] + program_args, cwd=run, env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, check=True, timeout=240)
    for name in names:
        if name not in shots:
            fail('the page took no %s (it took %s)' % (name, sorted(shots)))
        header = 'data:image/png;base64,'
        if not shots[name].startswith(header):
            fail('%s is no PNG data address' % name)
        page_png = base64.b64decode(shots[name][len(header):])
        with open(os.path.join(work, 'page-' + name), 'wb') as out:
            out.write(page_png)
        with open(os.path.join(dump, name), 'rb') as linux:
            linux_png = linux.read()
        pw, ph, page_rows = png_pixels(page_png)
        lw, lh, linux_rows = png_pixels(linux_png)
        if (pw, ph) != (lw, lh):
            fail('%s: the page shows %dx%d, Linux %dx%d' % (name, pw, ph, lw, lh))
        differing = sum(1 for y in range(lh) for x in range(lw)
                        if page_rows[y][x * 3:x * 3 + 3] != linux_rows[y][x * 3:x * 3 + 3])
        if differing:
            fail('%s: %d of %d pixels differ from the Linux picture' % (name, differing, lw * lh))
        print('%s: %dx%d, equal' % (name, lw, lh))


def case_pictures_intro(args, driver, site, work):
    # The title, the particle field with a word, the 3D scene, a photograph
    # building up, an information line, the closing text fading in.
    shots = ['1:20', '7:58', '14:12', '16:50', '21:40', '172.5']
    compare_pictures(args, driver, site, 'index.html', 'qb7inv',
                     {'PC_SHOT': ','.join(shots), 'PC_KEYS': '170:esc'}, ['-l3'],
                     ['shot-%s.png' % s.replace(':', '-') for s in shots], work)


def case_pictures_reader(args, driver, site, work):
    # A page of text; the text scrolling by scan lines under the status line.
    compare_pictures(args, driver, site, 'telvaro.html', 'telvaro',
                     {'PC_SHOT': '3.5 4.3', 'PC_KEYS': '1:4 3:pgdn 4:down+ 4.6:down- 6:esc'}, [],
                     ['shot-3.5.png', 'shot-4.3.png'], work)


# What the screen shows, as its size and a checksum of its pixels, from the
# page's drawing context (the canvas shows an OffscreenCanvas where the
# browser has them, whose pixels the canvas element does not give).
SCREEN = ('(() => { const c = qb7.context2d, d = c.getImageData(0, 0, c.canvas.width, c.canvas.height).data; '
          'let sum = 0; for (let i = 0; i < d.length; ++i) sum = (Math.imul(sum, 31) + d[i]) | 0; '
          'return c.canvas.width + "x" + c.canvas.height + ":" + sum; })()')


def canvas_picture(driver):
    return driver.execute_script('return ' + SCREEN)


def press(driver, key, hold=0.15):
    ActionChains(driver).key_down(key).perform()
    time.sleep(hold)
    ActionChains(driver).key_up(key).perform()


def case_keys(args, driver, site, work):
    # The reader: 4 at the language menu, Down held, then Esc.
    open_page(driver, site, 'telvaro.html', {})
    wait_for(driver, 'return qb7.refreshes() > 10', 30, 'the reader shows its menu')
    time.sleep(0.5)
    menu = canvas_picture(driver)
    press(driver, '4')
    wait_for(driver, 'return %s !== %r' % (SCREEN, menu), 20,
             'the reader leaves its menu on 4')
    time.sleep(1.0)
    before = canvas_picture(driver)
    press(driver, Keys.ARROW_DOWN, 0.6)
    time.sleep(0.5)
    if canvas_picture(driver) == before:
        fail('Down held did not scroll the text')
    if driver.execute_script('return qb7.status') is not None:
        fail('the reader ended before Esc')
    press(driver, Keys.ESCAPE)
    wait_for(driver, 'return qb7.status !== null', 20, 'the reader ends on Esc')
    if driver.execute_script('return qb7.status') != 0:
        fail('the reader ended with status %r' % driver.execute_script('return qb7.status'))
    # The intro: 4 at its menu starts the show in English, Esc ends it.
    open_page(driver, site, 'index.html', {})
    wait_for(driver, 'return qb7.refreshes() > 10', 30, 'the intro shows its menu')
    time.sleep(0.5)
    if driver.execute_script('return qb7.musicPosition()') >= 0:
        fail('the music plays before the menu was answered')
    press(driver, '4')
    wait_for(driver, 'return qb7.musicPosition() > 0', 60, 'the show starts on 4')
    press(driver, Keys.ESCAPE)
    wait_for(driver, 'return qb7.status !== null', 30, 'the show ends on Esc')
    if driver.execute_script('return qb7.status') != 0:
        fail('the intro ended with status %r' % driver.execute_script('return qb7.status'))
    print('keys reached both programs')


def case_touch(args, driver, site, work):
    # On a touch screen the page offers the keys: 4 at the reader's menu,
    # then Esc.
    driver.execute_cdp_cmd('Emulation.setTouchEmulationEnabled', {'enabled': True, 'maxTouchPoints': 1})
    open_page(driver, site, 'telvaro.html', {})
    keys = driver.find_element(By.ID, 'keys')
    if not keys.is_displayed():
        fail('no on-screen keys on a touch screen')
    labels = [b.text for b in keys.find_elements(By.TAG_NAME, 'button')]
    for label in ('1', '2', '3', '4', 'Esc', 'Enter', 'PgUp', 'PgDn', 'Home', 'End', 'S', 'I'):
        if label not in labels:
            fail('no on-screen key %s among %r' % (label, labels))
    wait_for(driver, 'return qb7.refreshes() > 10', 30, 'the reader shows its menu')
    time.sleep(0.5)
    menu = canvas_picture(driver)
    button = {b.text: b for b in keys.find_elements(By.TAG_NAME, 'button')}
    button['4'].click()
    wait_for(driver, 'return %s !== %r' % (SCREEN, menu), 20,
             'the reader leaves its menu on the on-screen 4')
    time.sleep(0.5)
    # A swipe up on the screen scrolls the text down.
    time.sleep(1.0)
    before = canvas_picture(driver)
    box = driver.execute_script('const r = document.getElementById("canvas").getBoundingClientRect(); '
                                'return [r.left + r.width / 2, r.top + r.height * 0.8, r.height * 0.5];')
    driver.execute_cdp_cmd('Input.dispatchTouchEvent', {'type': 'touchStart', 'touchPoints': [{'x': box[0], 'y': box[1]}]})
    for step in range(1, 11):
        driver.execute_cdp_cmd('Input.dispatchTouchEvent', {
            'type': 'touchMove', 'touchPoints': [{'x': box[0], 'y': box[1] - box[2] * step / 10}]})
        time.sleep(0.05)
    driver.execute_cdp_cmd('Input.dispatchTouchEvent', {'type': 'touchEnd', 'touchPoints': []})
    time.sleep(0.5)
    if canvas_picture(driver) == before:
        fail('a swipe up did not scroll the text')
    button['Esc'].click()
    wait_for(driver, 'return qb7.status !== null', 20, 'the reader ends on the on-screen Esc')
    # Each page offers the keys its program takes.
    if 'End the show' in labels:
        fail('the reader offers "End the show"')
    driver.get(site.address + 'index.html')
    labels = [b.text for b in driver.find_element(By.ID, 'keys').find_elements(By.TAG_NAME, 'button')]
    if 'End the show' not in labels or any(label in labels for label in ('PgUp', 'PgDn', 'Home', 'End', 'S', 'I')):
        fail('the intro offers the keys %r' % labels)
    # A phone on its side: the keys in view, beside the screen.
    driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
        'width': 844, 'height': 390, 'deviceScaleFactor': 3, 'mobile': True,
        'screenOrientation': {'type': 'landscapePrimary', 'angle': 90}})
    for page in ('index.html', 'telvaro.html'):
        driver.get(site.address + page)
        place = driver.execute_script(
            'const s = document.getElementById("screen").getBoundingClientRect(), '
            'k = document.getElementById("keys").getBoundingClientRect(); '
            'return [k.left >= s.right, k.bottom <= innerHeight && k.right <= innerWidth, s.bottom <= innerHeight];')
        if place != [True, True, True]:
            fail('%s on a phone on its side: keys beside the screen, keys in view, screen in view: %r' % (page, place))
    driver.execute_cdp_cmd('Emulation.clearDeviceMetricsOverride', {})
    print('the on-screen keys and a swipe reached the reader; each page offers its own keys, beside the screen '
          'on a phone on its side')


def expect_message(driver, site, page, settings, text, status, missing_site=None):
    open_page(driver, missing_site or site, page, settings)
    wait_for(driver, 'return qb7.messages.length > 0 && (qb7.status !== null || %s)' % (
        'true' if status is None else 'false'), 60, 'a message on the page')
    messages = driver.execute_script('return qb7.messages')
    if not any(text in m for m in messages):
        fail('%s?%r: the page says %r, not %r' % (page, settings, messages, text))
    if status is not None and driver.execute_script('return qb7.status') != status:
        fail('%s?%r: status %r, not %d' % (page, settings, driver.execute_script('return qb7.status'), status))
    if not driver.find_element(By.ID, 'message').is_displayed():
        fail('the message is not shown')
    if not driver.execute_script('const m = document.getElementById("message").getBoundingClientRect(); '
                                 'return m.top >= 0 && m.bottom <= innerHeight'):
        fail('the message is out of the window')


def case_messages(args, driver, site, work):
    expect_message(driver, site, 'index.html', {'PC_CLOCK': 'fast'},
                   'PC_CLOCK=fast: not understood; PC_CLOCK takes real|virtual', 2)
    expect_message(driver, site, 'telvaro.html', {'PC_KEYS': '1:nokey'}, 'PC_KEYS=1:nokey: not understood', 2)
    expect_message(driver, site, 'index.html', {'PC_DISPLAY': 'sdl'},
                   'the page takes PC_CLOCK, PC_KEYS, PC_CARD and PC_SHOT', 2)
    expect_message(driver, site, 'index.html', {'PC_CARD': 'novbe', 'PC_CLOCK': 'virtual', 'args': '-l3'},
                   'qb7inv ended with status', None)
    # The program's own text went to its text screen, not to the output.
    if driver.execute_script('return qb7.output') != []:
        fail('PC_CARD=novbe: the page has the output %r' % driver.execute_script('return qb7.output'))
    # A browser without WebAssembly, or without Web Audio.
    for hidden, text in (('WebAssembly', 'This browser runs no WebAssembly'),
                         ('AudioContext', 'This browser has no Web Audio')):
        script = driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {
            'source': 'delete window.%s; delete window.webkit%s;' % (hidden, hidden)})
        driver.get(site.address + 'index.html')
        wait_for(driver, 'return qb7.messages.length > 0', 20, 'a message without ' + hidden)
        if not any(text in m for m in driver.execute_script('return qb7.messages')):
            fail('without %s the page says %r' % (hidden, driver.execute_script('return qb7.messages')))
        if driver.find_element(By.ID, 'start').is_displayed():
            fail('without %s the start button is offered' % hidden)
        driver.execute_cdp_cmd('Page.removeScriptToEvaluateOnNewDocument', script)
    # A file that does not load is one line naming it and the HTTP status,
    # the program's WebAssembly as a data file.
    for path, text in (('run/qb7inv.pak', 'The data file qb7inv.pak did not load: HTTP 404'),
                       ('qb7inv.wasm', 'The program file qb7inv.wasm did not load: HTTP 404')):
        expect_message(driver, site, 'index.html', {}, text, None, missing_site=Site(args.site, missing=(path,)))
        messages = driver.execute_script('return qb7.messages')
        if messages != [text]:
            fail('without %s the page says %r' % (path, messages))
    # What the stand-in PC prints on standard output before any screen
    # (the card list) is shown on the page's text screen.
    open_page(driver, site, 'index.html', {'PC_CARD': 'list'})
    wait_for(driver, 'return qb7.status !== null', 60, 'the card list ends the run')
    if driver.execute_script('return qb7.status') != 0:
        fail('PC_CARD=list: status %r: %r' % (driver.execute_script('return qb7.status'),
                                             driver.execute_script('return qb7.messages')))
    output = driver.execute_script('return qb7.output')
    for name in ('default', 'vbe12', 'novbe'):
        if not any(line.startswith(name + ' ') for line in output or []):
            fail('PC_CARD=list: no line for %s in the output %r' % (name, output))
    # The text screen: 720x400, light grey characters on black in the rows
    # of the lines (16 pixels each, 80 characters a row), nothing below them.
    lit = driver.execute_script(
        'const c = qb7.context2d; if (c.canvas.width !== 720 || c.canvas.height !== 400) return null; '
        'const d = c.getImageData(0, 0, 720, 400).data; const rows = new Array(25).fill(0); '
        'for (let i = 0; i < d.length; i += 4) if (d[i] + d[i + 1] + d[i + 2] > 0) rows[Math.floor(i / 4 / 720 / 16)]++; '
        'return rows;')
    if lit is None:
        fail('PC_CARD=list: the page shows no text screen')
    rows = sum(max(1, (len(line) + 79) // 80) for line in output)
    if not all(lit[:rows]) or any(lit[rows:]):
        fail('PC_CARD=list: %d rows of output, lit pixels in the rows %r' % (rows, lit))
    print('the page showed every message')


def case_realtime(args, driver, site, work):
    """The real clock: refreshes reaching the canvas, and the music heard
    against the audio context's time, through the title and the particle
    field (the first 36 seconds of music)."""
    open_page(driver, site, 'index.html', {'args': '-l3'})
    wait_for(driver, 'return qb7.musicPosition() >= 0', 60, 'the music starts')
    sample = 'return [performance.now() / 1000, qb7.refreshes(), qb7.musicSeconds(), qb7.audio.currentTime, ' \
             'qb7.musicPosition(), qb7.status]'
    samples = []
    while True:
        samples.append(driver.execute_script(sample))
        if samples[-1][5] is not None:
            fail('the intro ended: %r' % driver.execute_script('return qb7.messages'))
        if samples[-1][2] >= 36:
            break
        time.sleep(0.5)
    driver.save_screenshot(os.path.join(work, 'page.png'))
    for scene, first, last in (('title', 0, 3), ('particle field', 4, 11)):
        part = [s for s in samples if first <= s[4] >> 16 <= last]
        if len(part) < 8:
            fail('too few samples in the %s: %d' % (scene, len(part)))
        rate = (part[-1][1] - part[0][1]) / (part[-1][0] - part[0][0])
        print('%s: %.1f refreshes a second reached the canvas' % (scene, rate))
        if rate < 68:
            fail('the %s reached the canvas %.1f times a second' % (scene, rate))
    music = samples[-1][2] - samples[0][2]
    audio = samples[-1][3] - samples[0][3]
    print('music heard %.2f s while the audio context played %.2f s' % (music, audio))
    if abs(music - audio) > 0.05 * audio:
        fail('the music heard moved %.2f s in %.2f s of the audio context' % (music, audio))
    for a, b in zip(samples, samples[1:]):
        if b[2] < a[2] or b[4] < a[4]:
            fail('the music went back: %r then %r' % (a, b))
    if args.keep:
        shutil.copy(os.path.join(work, 'page.png'), args.keep)


# Full screen: the canvas in the full-screen element, keeping the
# monitor's 4:3 as high or as wide as the screen (headless, the screen is
# wider than 4:3).
FILLS = ('(() => { const canvas = document.getElementById("canvas"), c = canvas.getBoundingClientRect(); '
         'return document.fullscreenElement !== null && document.fullscreenElement.contains(canvas) && '
         '(Math.abs(c.width - innerWidth) <= 1 || Math.abs(c.height - innerHeight) <= 1) && '
         'Math.abs(c.width * 3 - c.height * 4) <= 4; })()')


def alt_enter(driver):
    ActionChains(driver).key_down(Keys.ALT).send_keys(Keys.RETURN).key_up(Keys.ALT).perform()


def case_fullscreen(args, driver, site, work):
    """Full screen on the page's button and on Alt+Enter, and back."""
    open_page(driver, site, 'telvaro.html', {})
    wait_for(driver, 'return qb7.refreshes() > 10', 30, 'the reader shows its menu')
    left = 'return document.fullscreenElement === null'
    # The button is off the full screen, which Alt+Enter leaves.
    for how, enter in (('the button', driver.find_element(By.ID, 'fullscreen').click),
                       ('Alt+Enter', lambda: alt_enter(driver))):
        enter()
        wait_for(driver, 'return ' + FILLS, 20, 'full screen on ' + how)
        alt_enter(driver)
        wait_for(driver, left, 20, 'the page back from full screen on Alt+Enter')
    if driver.execute_script('return qb7.status') is not None:
        fail('the reader ended: %r' % driver.execute_script('return qb7.messages'))
    print('full screen on the button and on Alt+Enter')


def case_loading(args, driver, site, work):
    """Each page on a phone's network (10 Mbit/s, 40 ms of round trip),
    from a cold cache: the time from the click to the first picture, the
    bytes fetched before it, the progress shown meanwhile, and only the
    files the page's program reads (and the intro's page its captions)."""
    driver.execute_cdp_cmd('Network.enable', {})
    driver.execute_cdp_cmd('Network.emulateNetworkConditions', {
        'offline': False, 'latency': 40, 'downloadThroughput': 10e6 / 8, 'uploadThroughput': 10e6 / 8})
    reads = {'index.html': ['captions/qb7inv-%s.vtt' % code for code in ('eng', 'eus', 'fra', 'spa')] + ['qb7inv.pak'],
             'telvaro.html': ['qb7_eng.txt', 'qb7_esp.txt', 'qb7_eus.txt', 'qb7_fra.txt']}
    for page, files in reads.items():
        driver.execute_cdp_cmd('Network.clearBrowserCache', {})
        driver.get(site.address + page)
        driver.execute_script(
            'window.progress = []; document.addEventListener("click", () => window.clickedAt = performance.now(), '
            '{capture: true}); new MutationObserver(() => { if (qb7.firstPicture === null) '
            'progress.push(document.querySelector("#loading span").textContent); })'
            '.observe(document.getElementById("loading"), {subtree: true, childList: true, characterData: true});')
        driver.find_element(By.ID, 'start').click()
        wait_for(driver, 'return qb7.firstPicture !== null', 60, page + ' shows its first picture')
        wait_for(driver, 'return qb7.allLoaded !== null', 60, page + ' loads its files')
        print('%s: every file in %.2f s after the click' % (page, driver.execute_script(
            'return (qb7.allLoaded - clickedAt) / 1000')))
        seconds, progress, before, fetched = driver.execute_script(
            'const first = qb7.firstPicture; const entries = [...performance.getEntriesByType("navigation"), '
            '...performance.getEntriesByType("resource")]; return [(first - clickedAt) / 1000, progress, '
            'entries.filter((e) => e.startTime < first).reduce((n, e) => n + e.transferSize, 0), '
            'entries.map((e) => new URL(e.name).pathname.replace(/^\\//, ""))];')
        print('%s: the first picture %.2f s after the click, %.2f MB fetched before it; progress %r' % (
            page, seconds, before / 1e6, progress[:3] + ['...'] + progress[-2:]))
        if len(set(progress)) < 3:
            fail('%s: the progress changed %d times before the first picture: %r' % (page, len(set(progress)) - 1,
                                                                                     progress))
        data = sorted(set(path[len('run/'):] for path in fetched if path.startswith('run/') and
                          not path.endswith('.files')))
        if data != files:
            fail('%s fetched the data files %r, not %r' % (page, data, files))
        # The bytes, not the seconds, are held: the seconds depend on the
        # machine's load, the bytes give them on the link emulated.
        most = {'index.html': 2e6, 'telvaro.html': 0.7e6}[page]
        if before > most:
            fail('%s fetched %.2f MB before its first picture, more than %.1f' % (page, before / 1e6, most / 1e6))


def file_lines(data):
    """The lines of an information file as its reader shows them: the
    colour codes (byte AAh and three bytes) taken out, a tab four blanks,
    code page 437; and the foreground colours of its text."""
    text, colours, attribute, at = bytearray(), set(), 0x07, 0
    while at < len(data) and data[at] != 0x1A:
        if data[at] == 0xAA:
            digits = data[at + 1:at + 4].strip(b' \t')
            number = int(digits[:len(digits) - len(digits.lstrip(b'+-0123456789'))] or b'0') \
                if digits[:1].isdigit() else 0
            attribute = number & 0xFF
            at += 4
            continue
        byte = data[at]
        if byte not in (0x0D, 0x0A, 0x20, 0x09):
            colours.add(attribute & 15)
        text += b'    ' if byte == 0x09 else bytes([byte])
        at += 1
    return text.decode('cp437').split('\r\n'), colours


def case_text(args, driver, site, work):
    """The reader's page as text: every line of the information file, in
    order, in the page's accessibility tree, in the file's colours; the
    intro's link to it in the language of the show; no fault axe-core
    finds on either page."""
    if not args.axe or not os.path.isfile(args.axe):
        reason = 'no axe-core at %s: the build installs it with npm' % args.axe
        if args.require_site:
            fail(reason)
        print('SKIP: ' + reason)
        sys.exit(SKIPPED)
    # The text mode's colours, dark grey lightened to be legible on black.
    palette = ['#000000', '#0000aa', '#00aa00', '#00aaaa', '#aa0000', '#aa00aa', '#aa5500', '#aaaaaa',
               '#777777', '#5555ff', '#55ff55', '#55ffff', '#ff5555', '#ff55ff', '#ffff55', '#ffffff']
    # The intro in Spanish links to the Spanish file.
    driver.get(site.address + 'index.html?args=-l1')
    link = driver.find_element(By.ID, 'information')
    if 'QB7_ESP.NFO' not in link.text or driver.execute_script('return document.documentElement.lang') != 'es':
        fail('the intro in Spanish: the link %r, the page in %r' % (
            link.text, driver.execute_script('return document.documentElement.lang')))
    check_axe(args, driver, 'index.html')
    link.click()
    wait_for(driver, 'return document.getElementById("textFile").dataset.file === "esp"', 20,
             'the link shows the Spanish file as text')
    if driver.find_element(By.ID, 'screen').is_displayed():
        fail('the text view shows with the screen')
    with open(os.path.join(args.run, 'qb7_esp.txt'), 'rb') as f:
        lines, colours = file_lines(f.read())
    driver.execute_cdp_cmd('Accessibility.enable', {})
    nodes = driver.execute_cdp_cmd('Accessibility.getFullAXTree', {})['nodes']
    text = ''.join(n.get('name', {}).get('value', '') for n in nodes if n.get('role', {}).get('value') == 'StaticText')
    text = ' '.join(text.split())
    at = 0
    for number, line in enumerate(lines, 1):
        wanted = ' '.join(line.split())
        found = text.find(wanted, at)
        if found < 0:
            fail('line %d of qb7_esp.txt, %r, is not in the accessibility tree after %r' % (
                number, wanted, text[max(0, at - 60):at]))
        at = found + len(wanted)
    shown = set(driver.execute_script(
        'return [...document.querySelectorAll("#textFile span")].filter((s) => s.textContent.trim())'
        '.map((s) => getComputedStyle(s).color)'))
    wanted = set('rgb(%d, %d, %d)' % tuple(int(palette[c][i:i + 2], 16) for i in (1, 3, 5)) for c in colours)
    if shown != wanted:
        fail('the text view\'s colours %r, not the file\'s %r' % (sorted(shown), sorted(wanted)))
    if driver.execute_script('return document.getElementById("textFile").lang') != 'es':
        fail('the Spanish text is not marked as Spanish')
    check_axe(args, driver, 'telvaro.html?text=esp')
    print('%d lines of qb7_esp.txt in order in the accessibility tree, in %d colours' % (len(lines), len(wanted)))


def vtt_cues(path):
    """(start, end, text) of each cue of a WebVTT file, the times in
    refreshes (70 a second, which the files round to milliseconds)."""
    with open(path, encoding='utf-8') as f:
        blocks = f.read().split('\n\n')
    cues = []
    for block in blocks[1:]:
        lines = block.strip('\n').split('\n')
        if ' --> ' not in lines[0]:
            continue
        times = []
        for stamp in lines[0].split(' --> '):
            h, m, s = stamp.split(':')
            times.append(round((int(h) * 3600 + int(m) * 60 + float(s)) * 70))
        cues.append((times[0], times[1], html.unescape('\n'.join(lines[1:]))))
    return cues


# In full screen: whether the captions are in the full-screen element,
# whether each cue's box is seen (not empty, in the screen, on top at its
# middle), and whether the picture is as full screen shows it.
SEEN = ('(() => { const box = document.getElementById("caption"), full = document.fullscreenElement; '
        'return [full !== null && full.contains(box), [...box.children].map((p) => { '
        'const r = p.getBoundingClientRect(), hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2); '
        'return r.width > 1 && r.height > 1 && r.left >= 0 && r.top >= 0 && r.right <= innerWidth && '
        'r.bottom <= innerHeight && p.contains(hit); }), ' + FILLS + ']; })()')


def case_captions(args, driver, site, work):
    """The intro's captions in the language its menu was answered in (on
    PC_KEYS, which the page sees only through the program), switched on
    from the keyboard, the show in full screen: at three positions the
    captions, which are the live region, hold the cues of that refresh of
    the music, each cue seen in the full screen over or under the picture;
    every cue was added to the region as it came, in order; after the show
    the closing text stays, seen in full screen and under the screen out of
    it, Alt+C hides it, and axe-core finds no fault in either.  A
    show ended early has its closing text in the region too, the switch
    off."""
    cues = vtt_cues(os.path.join(args.site, 'run', 'captions', 'qb7inv-fra.vtt'))
    # The title, three words over the particle field, an information group.
    shots = ['1:20', '7:58', '21:40']
    driver.get(site.address + 'index.html?' + urllib.parse.urlencode(
        {'PC_CLOCK': 'virtual', 'PC_KEYS': '0.5:3', 'PC_SHOT': ','.join(shots)}))
    box = driver.find_element(By.ID, 'caption')
    # Shown: more than the pixel of the visually hidden.
    shown = lambda: driver.execute_script('const r = document.getElementById("caption").getBoundingClientRect(); '
                                          'return r.width > 1 && r.height > 1')
    if box.get_attribute('role') != 'log' or shown():
        fail('before the switch the captions are shown (%r) or in no live region (role %r)' % (
            shown(), box.get_attribute('role')))
    switch = driver.find_element(By.ID, 'captions')
    driver.execute_script('arguments[0].focus()', switch)
    switch.send_keys(Keys.SPACE)
    if switch.get_attribute('aria-pressed') != 'true':
        fail('Space on the captions switch left it at aria-pressed=%r' % switch.get_attribute('aria-pressed'))
    # The show in full screen, which Alt+Enter leaves after it.
    alt_enter(driver)
    wait_for(driver, 'return ' + FILLS, 20, 'full screen on Alt+Enter')
    driver.execute_script(
        'window.added = []; new MutationObserver((records) => { for (const r of records) for (const n of r.addedNodes) '
        'added.push(n.textContent); }).observe(document.getElementById("caption"), {childList: true}); '
        'window.atShots = {}; const picture = qb7.picture; qb7.picture = function (path, w, h) { '
        'const box = document.getElementById("caption"); atShots[path.replace(/^.*\\//, "")] = [qb7.musicSeconds(), '
        '[...box.children].map((p) => p.textContent), box.lang, ' + SEEN + ']; return picture.call(this, path, w, h); }; '
        # And at each new picture while the music plays: its refresh, and
        # what the captions hold when that changed.
        'window.pictures = []; window.changes = []; const show = qb7.show; qb7.show = function (...a) { '
        'show.apply(this, a); if (qb7.musicPosition() < 0) return; pictures.push(Math.round(qb7.musicSeconds() * 70)); '
        'const texts = [...document.getElementById("caption").children].map((p) => p.textContent); '
        'if (!changes.length || JSON.stringify(changes[changes.length - 1][1]) !== JSON.stringify(texts)) '
        'changes.push([pictures.length - 1, texts]); };')
    driver.find_element(By.ID, 'start').click()
    wait_for(driver, 'return qb7.status !== null', 240, 'the intro ends')
    if driver.execute_script('return qb7.status') != 0:
        fail('the intro ended with status %r: %r' % (driver.execute_script('return qb7.status'),
                                                     driver.execute_script('return qb7.messages')))
    at_shots = driver.execute_script('return atShots')
    for shot in shots:
        name = 'shot-%s.png' % shot.replace(':', '-')
        if name not in at_shots:
            fail('no picture at %s (%r)' % (shot, sorted(at_shots)))
        seconds, texts, lang, seen = at_shots[name]
        refresh = round(seconds * 70)
        wanted = [text for start, end, text in cues if start <= refresh < end]
        if not wanted or texts != wanted or lang != 'fr':
            fail('at %s (refresh %d of the music) the captions in %r hold %r, not %r' % (
                shot, refresh, lang, texts, wanted))
        if seen != [True, [True] * len(wanted), True]:
            fail('at %s in full screen: the captions in the full screen, each cue seen, the picture as full screen '
                 'shows it: %r' % (shot, seen))
        print('%s, refresh %d: %r' % (shot, refresh, texts))
    pictures, changes = driver.execute_script('return [pictures, changes]')
    held, wrong = [], []
    for index, refresh in enumerate(pictures):
        if changes and changes[0][0] == index:
            held = changes.pop(0)[1]
        wanted = [text for start, end, text in cues if start <= refresh < end]
        if held != wanted:
            wrong.append((refresh, held, wanted))
    if wrong or len(pictures) < 1000:
        fail('of %d new pictures, %d had other captions than their cues, the first at refreshes %r' % (
            len(pictures), len(wrong), wrong[:3]))
    print('with each of the %d new pictures the captions held the cues of its refresh' % len(pictures))
    added = driver.execute_script('return added')
    if added != [text for _, _, text in cues]:
        fail('the live region was added %r, not every cue in order %r' % (added, [text for _, _, text in cues]))
    print('the live region was added the %d cues in order' % len(added))
    seen = driver.execute_script('return ' + SEEN)
    if seen != [True, [True], True]:
        fail('after the show in full screen: the captions in the full screen, the closing text seen, the picture as '
             'full screen shows it: %r' % seen)
    check_axe(args, driver, 'index.html in full screen with its captions')
    print('in full screen the captions were seen with the picture')
    alt_enter(driver)
    wait_for(driver, 'return document.fullscreenElement === null', 20, 'the page back from full screen on Alt+Enter')
    place = driver.execute_script(
        'const c = document.getElementById("canvas").getBoundingClientRect(), '
        'b = document.getElementById("caption").getBoundingClientRect(); return [b.top >= c.bottom, '
        '[...document.getElementById("caption").children].map((p) => p.textContent)];')
    if not shown() or place != [True, [cues[-1][2]]]:
        fail('after the show the captions (shown %r) under the screen, holding the closing text: %r' % (
            shown(), place))
    if driver.execute_script('return [document.documentElement.lang, document.getElementById("information").'
                             'textContent]') != ['fr', 'The information file QB7_FRA.NFO as text']:
        fail('the page does not follow the French of the menu')
    check_axe(args, driver, 'index.html with its captions')
    ActionChains(driver).key_down(Keys.ALT).send_keys('c').key_up(Keys.ALT).perform()
    if shown() or switch.get_attribute('aria-pressed') != 'false':
        fail('Alt+C did not hide the captions')
    # The switch off, a show ended early (Esc in the title, in Spanish by
    # the option): the live region has the title, then the closing text.
    cues = vtt_cues(os.path.join(args.site, 'run', 'captions', 'qb7inv-spa.vtt'))
    driver.get(site.address + 'index.html?' + urllib.parse.urlencode(
        {'PC_CLOCK': 'virtual', 'PC_KEYS': '2:0:esc', 'args': '-l1'}))
    driver.execute_script(
        'window.added = []; new MutationObserver((records) => { for (const r of records) for (const n of r.addedNodes) '
        'added.push(n.textContent); }).observe(document.getElementById("caption"), {childList: true});')
    driver.find_element(By.ID, 'start').click()
    wait_for(driver, 'return qb7.status !== null', 240, 'the intro ends on Esc')
    added, lang = driver.execute_script('return [added, document.getElementById("caption").lang]')
    if added != [cues[0][2], cues[-1][2]] or lang != 'es' or shown():
        fail('the show ended early, the captions off: the live region in %r was added %r, not the title and the '
             'closing text %r; shown %r' % (lang, added, [cues[0][2], cues[-1][2]], shown()))
    print('ended early, the captions off: the live region was added the title, then the closing text')


def check_axe(args, driver, page):
    """axe-core's checks of the page as it is now: no violation."""
    with open(args.axe) as f:
        driver.execute_script(f.read())
    result = driver.execute_async_script('const done = arguments[0]; axe.run().then((r) => done(r.violations.map('
                                         '(v) => [v.id, v.help, v.nodes.slice(0, 3).map((n) => n.html)])))')
    if result:
        fail('%s: axe-core finds %r' % (page, result))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('case')
    parser.add_argument('--site', required=True)
    parser.add_argument('--run', required=True)
    parser.add_argument('--keep', help='where the realtime case leaves its picture of the page')
    parser.add_argument('--axe', help='axe-core\'s axe.min.js, for the text case')
    parser.add_argument('--require-site', action='store_true',
                        help='a missing site fails (the build test.sh makes, which builds the site first)')
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.site, 'index.html')):
        reason = 'no site in %s: ./web.sh builds the site' % args.site
        if args.require_site:
            fail(reason)
        print('SKIP: ' + reason)
        sys.exit(SKIPPED)
    case = globals().get('case_' + args.case)
    if not case:
        fail('no case ' + args.case)
    site = Site(args.site)
    with tempfile.TemporaryDirectory() as work:
        driver = browser(os.path.join(work, 'profile'))
        try:
            case(args, driver, site, work)
        finally:
            driver.quit()


main()
