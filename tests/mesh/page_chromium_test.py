#!/usr/bin/env python3
"""velorin-mesh's page (-f html) as a person sees it in Chromium, headless on SwiftShader through
ANGLE (--use-gl=swiftshader restarts the GPU process at start-up, losing WebGL's first context),
with every host name unresolvable: driven through the DevTools protocol on a pipe, it is clicked,
dragged, turned by touch and zoomed, and its screenshots are measured.

page_chromium_test.py VELORIN_MESH GOBLET_PROFILE [SCREENSHOT.png]
page_chromium_test.py VELORIN_MESH GOBLET_PROFILE --refused

- The page loads from file:// with no request but file: and data: and no script error, and its
  title becomes the profile's file name once the piece is shown; served over HTTP (on the
  loopback address), it asks the server for itself alone.
- The goblet, in the color -c gives it, is framed whole: its box inside the view with a margin,
  at least 60% of the view's height, centred, in the goblet's proportions.
- The Cut away button cuts the near half away: the cut surface shows in the cap color around the
  axis; a second click makes the goblet whole again; #cut opens the page cut away.
- A mouse drag and a one-finger touch drag turn the piece, the wheel zooms in.
- Its figures: the volume in cm³, the height and the largest diameter in mm.
- --axis changes nothing on a page, which shows the piece upright, and says so.

With SCREENSHOT, the page of the goblet in its own color is also saved there (docs/images).
Exits 77 (skipped) where Chromium is not installed.

--refused: a velorin-mesh built without the viewer refuses -f html and -o NAME.html with status 1,
a message that says how to build it, and no file.
"""

import base64
import fcntl
import functools
import http.server
import json
import math
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "render"))
from pictures_test import read_png  # noqa: E402

CHROMIUM = "/usr/bin/chromium"
VIEW = (1100, 600)  # the window; the page's side panel takes 17rem of its width
COLOR = (0.2, 0.45, 0.8)
BACKGROUND = (228, 228, 226)  # the viewer's #e4e4e2
WAIT = 90  # seconds at most for the browser to answer or the page to show the piece


def srgb(linear):
    c = linear * 12.92 if linear <= 0.0031308 else 1.055 * linear ** (1 / 2.4) - 0.055
    return round(255 * c)


# The viewer's cap: the complement of the piece's color, drawn unlit, so exactly these pixels.
CAP = tuple(srgb(1 - c) for c in COLOR)


class Browser:
    """Chromium on --remote-debugging-pipe: commands on its descriptor 3, answers on 4."""

    def __init__(self, folder):
        to_browser = os.pipe()
        from_browser = os.pipe()
        # High numbers first, so that moving them onto 3 and 4 overwrites neither.
        keep_in = fcntl.fcntl(to_browser[0], fcntl.F_DUPFD, 10)
        keep_out = fcntl.fcntl(from_browser[1], fcntl.F_DUPFD, 10)

        def descriptors():
            os.dup2(keep_in, 3)
            os.dup2(keep_out, 4)

        self.process = subprocess.Popen(
            [CHROMIUM, "--headless", "--no-sandbox", "--use-angle=swiftshader",
             "--enable-unsafe-swiftshader", "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
             "--remote-debugging-pipe", "--user-data-dir=" + os.path.join(folder, "profile"),
             "--no-first-run", "--hide-scrollbars", "--window-size=%d,%d" % VIEW,
             "about:blank"],
            preexec_fn=descriptors, close_fds=False, start_new_session=True,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=open(os.path.join(folder, "chromium.log"), "w"))
        for fd in (to_browser[0], from_browser[1], keep_in, keep_out):
            os.close(fd)
        self.send_fd, self.receive_fd = to_browser[1], from_browser[0]
        self.pending = b""
        self.next_id = 0
        self.events = []
        self.session = None

    def close(self):
        """Asked to close, Chromium ends its helpers too before it exits; else they are killed
        with it, all of its own process group."""
        try:
            self.session = None
            self.call("Browser.close")
            self.process.wait(timeout=WAIT)
        except (RuntimeError, TimeoutError, EOFError, OSError, subprocess.TimeoutExpired):
            pass
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        os.close(self.send_fd)
        os.close(self.receive_fd)

    def message(self, deadline):
        while b"\0" not in self.pending:
            left = deadline - time.monotonic()
            ready, _, _ = select.select([self.receive_fd], [], [], max(0, left))
            if not ready:
                raise TimeoutError("Chromium did not answer within %d s" % WAIT)
            chunk = os.read(self.receive_fd, 1 << 20)
            if not chunk:
                raise EOFError("Chromium closed its pipe")
            self.pending += chunk
        text, self.pending = self.pending.split(b"\0", 1)
        return json.loads(text)

    def call(self, method, **params):
        self.next_id += 1
        request = {"id": self.next_id, "method": method, "params": params}
        if self.session and not method.startswith("Target."):
            request["sessionId"] = self.session
        os.write(self.send_fd, json.dumps(request).encode() + b"\0")
        deadline = time.monotonic() + WAIT
        while True:
            answer = self.message(deadline)
            if answer.get("id") != self.next_id:
                self.events.append(answer)
                continue
            if "error" in answer:
                raise RuntimeError("%s: %s" % (method, answer["error"]))
            return answer["result"]

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, awaitPromise=True,
                           returnByValue=True)
        if "exceptionDetails" in result:
            raise RuntimeError("%s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")


def open_page(browser):
    page = browser.call("Target.createTarget", url="about:blank")["targetId"]
    browser.session = browser.call("Target.attachToTarget", targetId=page,
                                   flatten=True)["sessionId"]
    for domain in ("Page", "Network", "Runtime"):
        browser.call(domain + ".enable")
    browser.call("Emulation.setDeviceMetricsOverride", width=VIEW[0], height=VIEW[1],
                 deviceScaleFactor=1, mobile=False)


def load(browser, url, title):
    """Navigates and waits until the page's title names the piece, as the viewer sets it once
    the piece is shown. Each load is a new one, by way of about:blank: the same page again, or
    with another fragment, would stay the document it was."""
    browser.call("Page.navigate", url="about:blank")
    browser.call("Page.navigate", url=url)
    deadline = time.monotonic() + WAIT
    while time.monotonic() < deadline:
        now = browser.evaluate("document.title")
        if now == title:
            settle(browser)
            return
        if now.endswith("(not shown)"):
            raise RuntimeError("the page says: " +
                               browser.evaluate("document.getElementById('status').textContent"))
        time.sleep(0.1)
    raise TimeoutError("the title is still %r after %d s" % (now, WAIT))


def settle(browser):
    """Two animation frames: what was drawn is on the screen."""
    browser.evaluate("new Promise(done => requestAnimationFrame(() => requestAnimationFrame("
                     "() => done(true))))")


def rect(browser, selector):
    return browser.evaluate("(() => { const r = document.querySelector(%s)"
                            ".getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; })()"
                            % json.dumps(selector))


def screenshot(browser):
    """The whole view, as the screen shows it (a clipped capture paints again, without WebGL's
    picture)."""
    data = base64.b64decode(browser.call("Page.captureScreenshot", format="png")["data"])
    path = os.path.join(tempfile.gettempdir(), "page_test_%d.png" % os.getpid())
    with open(path, "wb") as out:
        out.write(data)
    try:
        return read_png(path), data
    finally:
        os.remove(path)


def canvas_shot(browser):
    x, y, width, height = (round(v) for v in rect(browser, "#canvas"))
    rows = screenshot(browser)[0]
    return [row[x:x + width] for row in rows[y:y + height]]


def click(browser, selector):
    x, y, width, height = rect(browser, selector)
    for kind in ("mousePressed", "mouseReleased"):
        browser.call("Input.dispatchMouseEvent", type=kind, x=x + width / 2, y=y + height / 2,
                     button="left", buttons=1 if kind == "mousePressed" else 0, clickCount=1)
    settle(browser)


def drag(browser, start, end, steps=12):
    browser.call("Input.dispatchMouseEvent", type="mouseMoved", x=start[0], y=start[1])
    browser.call("Input.dispatchMouseEvent", type="mousePressed", x=start[0], y=start[1],
                 button="left", buttons=1, clickCount=1)
    for k in range(1, steps + 1):
        x = start[0] + (end[0] - start[0]) * k / steps
        y = start[1] + (end[1] - start[1]) * k / steps
        browser.call("Input.dispatchMouseEvent", type="mouseMoved", x=x, y=y, button="left",
                     buttons=1)
    browser.call("Input.dispatchMouseEvent", type="mouseReleased", x=end[0], y=end[1],
                 button="left", buttons=0, clickCount=1)
    settle(browser)


def touch_drag(browser, start, end, steps=12):
    browser.call("Input.dispatchTouchEvent", type="touchStart",
                 touchPoints=[{"x": start[0], "y": start[1]}])
    for k in range(1, steps + 1):
        x = start[0] + (end[0] - start[0]) * k / steps
        y = start[1] + (end[1] - start[1]) * k / steps
        browser.call("Input.dispatchTouchEvent", type="touchMove", touchPoints=[{"x": x, "y": y}])
    browser.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])
    settle(browser)


def is_piece(pixel):
    return max(abs(a - b) for a, b in zip(pixel, BACKGROUND)) > 24


def is_cap(pixel):
    return max(abs(a - b) for a, b in zip(pixel, CAP)) <= 3


def box(rows, test):
    """The box (left, top, right, bottom) of the pixels that pass `test`, and their count."""
    left = top = math.inf
    right = bottom = -math.inf
    count = 0
    for y, row in enumerate(rows):
        xs = [x for x, pixel in enumerate(row) if test(pixel)]
        if xs:
            left, right = min(left, xs[0]), max(right, xs[-1])
            top, bottom = min(top, y), max(bottom, y)
            count += len(xs)
    return (left, top, right, bottom), count


def hue(r, g, b):
    return math.degrees(math.atan2(math.sqrt(3) * (g - b), 2 * r - g - b)) % 360


def differing(a, b):
    """The fraction of pixels that differ between two pictures of one size."""
    changed = sum(1 for ra, rb in zip(a, b) for pa, pb in zip(ra, rb)
                  if max(abs(x - y) for x, y in zip(pa, pb)) > 24)
    return changed / (len(a) * len(a[0]))


def check_framed(rows, failures):
    height, width = len(rows), len(rows[0])
    (left, top, right, bottom), count = box(rows, is_piece)
    if count == 0:
        failures.append("no piece in the view")
        return None
    margin = 0.02
    if left < margin * width or right > (1 - margin) * width or top < margin * height or \
            bottom > (1 - margin) * height:
        failures.append("the piece is not framed whole: box %s in %dx%d" %
                        ((left, top, right, bottom), width, height))
    tall = (bottom - top + 1) / height
    if tall < 0.6:
        failures.append("the piece takes %.0f%% of the view's height, under 60%%" % (100 * tall))
    centre = (left + right) / 2 / width
    if abs(centre - 0.5) > 0.05:
        failures.append("the piece's centre is at %.2f of the view's width" % centre)
    # The goblet is 6.8 wide and 9.5 tall; seen from 20 degrees up, its rim and foot add height.
    ratio = (right - left + 1) / (bottom - top + 1)
    if not 0.55 <= ratio <= 0.75:
        failures.append("the piece's box is %.2f as wide as tall, not the goblet's 0.55 to 0.75"
                        % ratio)
    return (left, top, right, bottom), count


def check_color(rows, failures):
    pixels = [p for row in rows for p in row if is_piece(p) and max(p) - min(p) > 12]
    want = hue(*COLOR)
    near = sum(1 for p in pixels if abs((hue(*p) - want + 180) % 360 - 180) < 20)
    if not pixels or near < 0.9 * len(pixels):
        failures.append("%d of %d colored pixels of the piece have the hue of -c %s (%.0f deg)"
                        % (near, len(pixels), COLOR, want))


def check_cut(whole, cut, failures, what):
    """The cut surface shows in the cap color about the axis, and beside it the piece's inside,
    where the whole piece showed its near half."""
    (left, _, right, _), caps = box(cut, is_cap)
    (_, _, _, _), in_whole = box(whole, is_cap)
    if in_whole:
        failures.append("the whole piece shows %d pixels of the cap color" % in_whole)
    (piece_left, _, piece_right, _), piece = box(whole, is_piece)
    if caps < 0.1 * piece:
        failures.append("%s shows %d pixels of the cap color %s, under 10%% of the piece's %d"
                        % (what, caps, CAP, piece))
        return
    inside = sum(1 for rw, rc in zip(whole, cut) for pw, pc in zip(rw, rc)
                 if not is_cap(pc) and max(abs(x - y) for x, y in zip(pw, pc)) > 24)
    if inside < 0.15 * piece:
        failures.append("%s changes %d pixels beside the cut surface, under 15%% of the piece's %d"
                        % (what, inside, piece))
    middle, axis = (left + right) / 2, (piece_left + piece_right) / 2
    if abs(middle - axis) > 0.05 * (piece_right - piece_left):
        failures.append("%s: the cut surface is centred at x = %.0f, the axis at %.0f"
                        % (what, middle, axis))


def check_figures(browser, failures):
    rows = browser.evaluate("[...document.querySelectorAll('#figures tr')].map(r => "
                            "[...r.cells].map(c => c.textContent))")
    names = {row[0]: row[1:] for row in rows}
    # 9.5 mm tall, 2 x 3.4 mm across, tens of cubic millimetres.
    expected = {"Height": ("9.5", "mm"), "Largest diameter": ("6.8", "mm")}
    for name, (value, unit) in expected.items():
        if names.get(name) != [value, unit]:
            failures.append("figure %s: %s, not %s %s" % (name, names.get(name), value, unit))
    volume = names.get("Volume")
    if not volume or volume[1] != "cm\u00b3" or not 0.03 < float(volume[0]) < 0.04:
        failures.append("figure Volume: %s, not 0.03 to 0.04 cm\u00b3" % volume)


def check_requests(browser, failures, allowed=()):
    for event in browser.events:
        if event.get("method") == "Network.requestWillBeSent":
            url = event["params"]["request"]["url"]
            if not url.startswith(("file:", "data:", "blob:", "about:")) and url not in allowed:
                failures.append("the page asked for " + url)
        if event.get("method") == "Runtime.exceptionThrown":
            failures.append("script error: %s" % event["params"]["exceptionDetails"])
    browser.events.clear()


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def check_served(browser, folder, failures):
    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", 0), functools.partial(Quiet, directory=folder))
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        url = "http://127.0.0.1:%d/goblet.html" % server.server_address[1]
        load(browser, url, "goblet.dat")
        check_requests(browser, failures, allowed=(url,))
    finally:
        server.shutdown()
        server.server_close()


def run_checks(browser, page, failures):
    url = "file://" + page
    load(browser, url, "goblet.dat")
    check_figures(browser, failures)
    whole = canvas_shot(browser)
    framed = check_framed(whole, failures)
    check_color(whole, failures)

    click(browser, "#cut")
    if browser.evaluate("document.getElementById('cut').getAttribute('aria-pressed')") != "true":
        failures.append("the Cut away button is not pressed after a click")
    cut = canvas_shot(browser)
    check_cut(whole, cut, failures, "a click on Cut away")
    click(browser, "#cut")
    again = canvas_shot(browser)
    if differing(whole, again) > 0.001:
        failures.append("a second click leaves the piece cut: %.1f%% of the view differs"
                        % (100 * differing(whole, again)))

    x, y, width, height = rect(browser, "#canvas")
    centre = (x + width / 2, y + height / 2)
    drag(browser, centre, (centre[0], centre[1] + 0.3 * height))
    turned = canvas_shot(browser)
    if differing(whole, turned) < 0.05:
        failures.append("a mouse drag does not turn the piece")

    load(browser, url, "goblet.dat")
    touch_drag(browser, centre, (centre[0], centre[1] + 0.3 * height))
    if differing(whole, canvas_shot(browser)) < 0.05:
        failures.append("a touch drag does not turn the piece")

    load(browser, url, "goblet.dat")
    browser.call("Input.dispatchMouseEvent", type="mouseWheel", x=centre[0], y=centre[1],
                 deltaX=0, deltaY=-300)
    settle(browser)
    zoomed, _ = box(canvas_shot(browser), is_piece)
    if framed and zoomed[3] - zoomed[1] <= 1.1 * (framed[0][3] - framed[0][1]):
        failures.append("the wheel does not zoom in: the piece's box from %s to %s"
                        % (framed[0], zoomed))

    load(browser, url + "#cut", "goblet.dat")
    check_cut(whole, canvas_shot(browser), failures, "#cut")
    check_requests(browser, failures)
    check_served(browser, os.path.dirname(page), failures)


def check_axis_ignored(velorin_mesh, profile, page, failures):
    upright = open(page, "rb").read()
    color = ",".join(str(c) for c in COLOR)
    run = subprocess.run([velorin_mesh, profile, "-c", color, "--axis", "z", "-f", "html", "-o",
                          "-"], capture_output=True)
    warning = "### Warning: --axis has no effect on a page, which shows the piece upright\n"
    if run.returncode != 0 or run.stdout != upright or run.stderr.decode() != warning:
        failures.append("--axis z: status %d, %r, %s page" % (
            run.returncode, run.stderr, "the same" if run.stdout == upright else "another"))


def save_screenshot(browser, velorin_mesh, profile, folder, path):
    page = os.path.join(folder, "goblet.html")
    subprocess.run([velorin_mesh, profile, "-o", page], check=True)
    load(browser, "file://" + page, "goblet.dat")
    with open(path, "wb") as out:
        out.write(screenshot(browser)[1])


def check_refused(velorin_mesh, profile):
    folder = tempfile.mkdtemp()
    failures = []
    try:
        page = os.path.join(folder, "goblet.html")
        for arguments in (["-o", page], ["-f", "html", "-o", page], ["-f", "html", "-o", "-"]):
            run = subprocess.run([velorin_mesh, profile] + arguments, capture_output=True)
            message = run.stderr.decode()
            if run.returncode != 1 or "LATHE_PAGE=ON" not in message or "npm" not in message or \
                    run.stdout or os.path.exists(page):
                failures.append("%s: status %d, %r, %d bytes out, file %s" % (
                    " ".join(arguments), run.returncode, message, len(run.stdout),
                    "written" if os.path.exists(page) else "not written"))
    finally:
        shutil.rmtree(folder)
    for failure in failures:
        print("FAILED: " + failure)
    if failures:
        sys.exit(1)
    print("without its viewer, velorin-mesh refuses a page and says how to build it")


def main():
    velorin_mesh, profile = sys.argv[1], os.path.abspath(sys.argv[2])
    if sys.argv[3:] == ["--refused"]:
        check_refused(velorin_mesh, profile)
        return
    if not os.access(CHROMIUM, os.X_OK):
        print("%s is not installed: skipped" % CHROMIUM)
        sys.exit(77)
    folder = tempfile.mkdtemp()
    failures = []
    try:
        page = os.path.join(folder, "goblet.html")
        color = ",".join(str(c) for c in COLOR)
        subprocess.run([velorin_mesh, profile, "-c", color, "-o", page], check=True)
        check_axis_ignored(velorin_mesh, profile, page, failures)
        browser = Browser(folder)
        try:
            open_page(browser)
            run_checks(browser, page, failures)
            if len(sys.argv) > 3:
                save_screenshot(browser, velorin_mesh, profile, folder, sys.argv[3])
        finally:
            browser.close()
    except (RuntimeError, TimeoutError, EOFError) as error:
        failures.append(str(error))
        log = os.path.join(folder, "chromium.log")
        if os.path.exists(log):
            failures.append("Chromium's log:\n" + open(log).read()[-3000:])
    finally:
        shutil.rmtree(folder)
    for failure in failures:
        print("FAILED: " + failure)
    if failures:
        sys.exit(1)
    print("the page shows the goblet framed in its color, turns, zooms and cuts away, offline")


if __name__ == "__main__":
    main()
