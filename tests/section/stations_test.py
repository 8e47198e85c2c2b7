#!/usr/bin/env python3
"""velorin-mesh -f stations against the profiles themselves: at each height the solid is the
union of the stretches' closed regions there, each below |r| and above r - wall for a positive
wall, worked out here from the profile's points without the union; the outer diameter is twice
the farthest solid, the inner twice the nearest where the axis is air. A cylinder with a bore
gives its table exactly. Then the template's pages as files, and the refusals.

stations_test.py VELORIN_MESH EXAMPLES_FOLDER
"""

import glob
import os
import subprocess
import sys
import tempfile

failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)


def run(program, *arguments, stdin=None):
    return subprocess.run([program, *arguments], input=stdin, capture_output=True, text=True)


def profile_points(path):
    numbers = [float(t) for t in open(path).read().split()]
    triples = [numbers[i:i + 3] for i in range(0, len(numbers) - 2, 3)]
    kind = None
    if triples[0][0] < 0:
        kind = int(triples[0][0])
        triples = triples[1:]
    points = []
    while triples:
        point = triples.pop(0)
        if points and point[0] < 0 and point[1] < 0:
            break
        points.append(point)
        if kind == -2 and triples:
            triples.pop(0)  # the prefix triple, for RAW output only
    return points


# Each stretch with area: its ends' heights and radii, and its wall; heights as the piece stands.
def stretches(points, scale):
    up = -1 if points[-1][0] < points[0][0] else 1
    previous = (0.01, 0.01)
    result = []
    for x, r, wall in points:
        if wall != 0 and x != previous[0] and (previous[1] != 0 or r != 0):
            result.append((up * previous[0] * scale, abs(previous[1]) * scale, up * x * scale,
                           abs(r) * scale, wall * scale))
        previous = (x, r)
    low = min(min(s[0], s[2]) for s in result)
    return [(x0 - low, r0, x1 - low, r1, wall) for x0, r0, x1, r1, wall in result]


def diameters(pieces, height):
    spans = []
    for x0, r0, x1, r1, wall in pieces:
        if not min(x0, x1) <= height <= max(x0, x1):
            continue
        r = r0 if height == x0 else r1 if height == x1 else \
            r0 + (r1 - r0) * (height - x0) / (x1 - x0)
        spans.append((max(0, r - wall) if wall > 0 else 0, r))
    if not spans:
        return None, None
    outer = 2 * max(hi for _, hi in spans)
    nearest = min(lo for lo, _ in spans)
    return outer, (2 * nearest if nearest > 0 else None)


def table_rows(text):
    lines = text.splitlines()
    expect(lines and lines[0].startswith("#"), "no header line: %r" % text[:80])
    rows = []
    for line in lines[1:]:
        fields = line.split()
        rows.append([None if f == "-" else float(f) for f in fields])
    return rows


def check_profile(program, profile, scale, step):
    result = run(program, profile, "-f", "stations", "--scale", str(scale), "--stations", str(step))
    name = "%s at scale %g every %g" % (os.path.basename(profile), scale, step)
    if result.returncode != 0:
        failures.append("%s: status %d: %s" % (name, result.returncode, result.stderr))
        return
    pieces = stretches(profile_points(profile), scale)
    tall = max(max(s[0], s[2]) for s in pieces)
    heights = [k * step for k in range(int(tall / step) + 1) if k * step < tall - 1e-9 * tall]
    heights.append(tall)
    rows = table_rows(result.stdout)
    expect(len(rows) == len(heights), "%s: %d rows, %d heights" % (name, len(rows), len(heights)))
    for row, height in zip(rows, heights):
        outer, inner = diameters(pieces, height)
        close = lambda a, b: (a is None) == (b is None) and (a is None or abs(a - b) <= 0.0051)
        if not (abs(row[0] - height) <= 0.0051 and close(row[1], outer) and close(row[2], inner)):
            failures.append("%s at %g: %s, the stretches give %s %s" % (name, height, row, outer,
                                                                          inner))


# 40 mm across, 50 tall, a 15 mm bore from 20 up: its floor is solid, the rim a bore.
CYLINDER = "0 0 0  0 20 -1  20 20 -1  50 20 12.5  -1 -1 -1\n"
CYLINDER_TABLE = """\
#   height     outer     inner   (mm; inner: the bore, - where there is none)
      0.00     40.00         -
     10.00     40.00         -
     20.00     40.00         -
     30.00     40.00     15.00
     40.00     40.00     15.00
     50.00     40.00     15.00
"""
# The same standing on its rim (listed toward smaller x), every 15 mm, with the top's station.
TURNED_TABLE = """\
#   height     outer     inner   (mm; inner: the bore, - where there is none)
      0.00     40.00     15.00
     15.00     40.00     15.00
     30.00     40.00         -
     45.00     40.00         -
     50.00     40.00         -
"""


def check_exact(program):
    result = run(program, "-f", "stations", stdin=CYLINDER)
    expect(result.stdout == CYLINDER_TABLE and result.returncode == 0,
           "cylinder: %d %r %r" % (result.returncode, result.stdout, result.stderr))
    result = run(program, "-f", "stations", "--stations", "15",
                 stdin="50 20 0  20 20 12.5  0 20 -1  -1 -1 -1\n")
    expect(result.stdout == TURNED_TABLE and result.returncode == 0,
           "turned over: %d %r %r" % (result.returncode, result.stdout, result.stderr))


def check_pages(program, examples, folder):
    vase = os.path.join(examples, "vase.dat")
    one = os.path.join(folder, "vase-template.svg")
    result = run(program, vase, "-f", "template", "-o", one)
    expect(result.returncode == 0 and result.stderr == "" and os.path.exists(one),
           "one page: %d %r" % (result.returncode, result.stderr))
    text = open(one).read()
    expect('width="210mm" height="297mm" viewBox="0 0 210 297"' in text, "A4: " + text[:300])
    section = os.path.join(folder, "vase.svg")
    run(program, vase, "-o", section)
    expect('id="piece"' not in open(section).read(), "-o vase.svg is the section's drawing")
    for page, size in (("letter", "215.9mm\" height=\"279.4mm"), ("A3", "297mm\" height=\"420mm")):
        result = run(program, vase, "-f", "template", "--page", page)
        expect(size in result.stdout, "--page %s: %s" % (page, result.stdout[:300]))
    # 500 mm tall and 368 across: two rows of two A4 pages, from NAME-1.svg.
    tall = os.path.join(folder, "tall.svg")
    result = run(program, vase, "-f", "template", "--height", "500", "-o", tall)
    names = sorted(os.listdir(folder))
    expect(result.returncode == 0 and [n for n in names if n.startswith("tall")] ==
           ["tall-%d.svg" % k for k in (1, 2, 3, 4)],
           "tiled: %d %r %s" % (result.returncode, result.stderr, names))
    expect("4 pages of A4: '%s' to '%s'" % (tall[:-4] + "-1.svg", tall[:-4] + "-4.svg")
           in result.stderr, "the pages named: %r" % result.stderr)
    # A smaller template after it names the pages it leaves; a device names no folder for pages.
    result = run(program, vase, "-f", "template", "--height", "300", "-o", tall)
    expect(result.returncode == 0 and "2 pages of A4" in result.stderr and
           "'%s' and any after it are from an earlier template" % (tall[:-4] + "-3.svg")
           in result.stderr, "earlier pages: %d %r" % (result.returncode, result.stderr))
    result = run(program, vase, "-f", "template", "--height", "500", "-o", "/dev/null")
    expect(result.returncode == 1 and "'/dev/null' is not a file" in result.stderr and
           not os.path.exists("/dev/null-1.svg"),
           "pages beside /dev/null: %d %r" % (result.returncode, result.stderr))
    # 250 mm fills the A4 page's height but for the axis's run past the piece, which gives way.
    result = run(program, vase, "-f", "template", "--height", "250")
    expect(result.returncode == 0 and result.stdout.count("<svg") == 1,
           "250 mm on one page: %d %r" % (result.returncode, result.stderr))
    result = run(program, vase, "-f", "template", "--height", "500")
    expect(result.returncode == 1 and result.stdout == "" and
           "### ERROR!  The template takes 4 pages of A4, each a file of its own: name one with -o"
           in result.stderr, "tiled to standard output: %d %r" % (result.returncode, result.stderr))
    # Every page's file is checked before any is written: none may be the drawing read.
    drawing = os.path.join(folder, "lamp-2.svg")
    open(drawing, "w").write(open(os.path.join(examples, "lamp.svg")).read())
    result = run(program, drawing, "-f", "template", "--height", "600", "-o",
                 os.path.join(folder, "lamp.svg"))
    expect(result.returncode == 1 and "it is the drawing" in result.stderr and
           sorted(n for n in os.listdir(folder) if n.startswith("lamp")) == ["lamp-2.svg"],
           "a page that is the drawing: %d %r %s" % (result.returncode, result.stderr,
                                                     os.listdir(folder)))
    result = run(program, vase, "-f", "template", "--height", "30000", "-o", tall)
    expect(result.returncode == 2 and "### ERROR!  The template would take" in result.stderr,
           "too many pages: %d %r" % (result.returncode, result.stderr))


REFUSED = [
    (["--page", "a5"], "### ERROR!  Bad value 'a5' for --page: a4, letter or a3\n"),
    (["--page", ""], "### ERROR!  Bad value '' for --page: a4, letter or a3\n"),
    (["--stations", "0"], "### ERROR!  Bad value '0' for --stations: millimetres between "
     "stations, more than 0, e.g. 10\n"),
    (["--stations", "-5"], "### ERROR!  Bad value '-5' for --stations: millimetres between "
     "stations, more than 0, e.g. 10\n"),
    (["--stations", "inf"], "### ERROR!  Bad value 'inf' for --stations: millimetres between "
     "stations, more than 0, e.g. 10\n"),
    (["--stations", "ten"], "### ERROR!  Bad value 'ten' for --stations: millimetres between "
     "stations, more than 0, e.g. 10\n"),
    (["--stations"], "### ERROR!  Bad option '--stations'\n"),
]


def check_refusals(program, examples):
    vase = os.path.join(examples, "vase.dat")
    for arguments, message in REFUSED:
        result = run(program, vase, "-f", "template", *arguments)
        expect(result.returncode == 1 and result.stderr.startswith(message) and
               "### Usage: velorin-mesh" in result.stderr and result.stdout == "",
               "%s: %d %r" % (arguments, result.returncode, result.stderr))
    result = run(program, vase, "-f", "stations", "--stations", "1e-6")
    expect(result.returncode == 2 and result.stderr ==
           "### ERROR!  --stations 1e-06 gives 12500002 stations on the piece: 10000 at most\n",
           "too many stations: %d %r" % (result.returncode, result.stderr))
    result = run(program, vase, "-f", "stl", "-o", os.devnull, "--page", "a3", "--stations", "5")
    expect(result.returncode == 0 and "--page lays out -f template only" in result.stderr and
           "--stations places the stations" in result.stderr, "unused: %r" % result.stderr)


def main():
    program, examples = sys.argv[1:3]
    check_exact(program)
    for profile in sorted(glob.glob(os.path.join(examples, "*.dat"))):
        check_profile(program, profile, 1, 10)
        check_profile(program, profile, 10, 2.5)
    check_refusals(program, examples)
    with tempfile.TemporaryDirectory() as folder:
        check_pages(program, examples, folder)
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
