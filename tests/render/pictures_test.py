#!/usr/bin/env python3
"""Measures velorin-render's pictures against the profiles they come from.

pictures_test.py VELORIN_RENDER CHECK   (CHECK: aspect, ortho, cut, far, near_equal)

- aspect: a cylinder 10 long of radius 2 keeps its proportions in pixels, within 2%, at 480x360,
  960x360 and 360x480, and fits inside the picture with a margin.
- ortho: seen from the side with --ortho, a rook's width at several heights is its profile's
  diameter there, on the scale of its length; the same profile written from its other end
  gives the same picture, since the first point always stands at the bottom.
- cut: a cup cut away (--cut) shows the cut color where its section has material (the floor,
  the walls) and none in its bore.
- far: a piece at x = 100,000 is framed like the same piece at x = 0.
- near_equal: cylinders whose two radii differ by 1e-9 to 1e-5 are drawn as cylinders.

Exits 77 (skipped) when POV-Ray is not installed.
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib


def read_png(path):
    """The rows of an 8-bit RGB or RGBA PNG as lists of (r, g, b)."""
    data = open(path, "rb").read()
    pos, idat, header = 8, b"", None
    while pos < len(data):
        size, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + size]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + size
    width, height, depth, color_type = header[:4]
    channels = {2: 3, 6: 4}[color_type]
    step = channels * depth // 8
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
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                guess = left + up - corner
                near = min((abs(guess - left), 0, left), (abs(guess - up), 1, up),
                           (abs(guess - corner), 2, corner))[2]
                line[i] = (line[i] + near) & 255
        previous = line
        size = depth // 8
        rows.append([tuple(line[x * step + c * size] for c in range(3)) for x in range(width)])
    return rows


def piece_mask(image):
    """True where a pixel differs clearly from the background, taken at the top left corner."""
    ground = image[0][0]
    return [[sum(abs(a - b) for a, b in zip(p, ground)) > 40 for p in row] for row in image]


def extent(mask):
    """(top, bottom, left, right) of the piece's pixels, inclusive; None for an empty picture."""
    rows = [y for y, row in enumerate(mask) if any(row)]
    cols = [x for x in range(len(mask[0])) if any(row[x] for row in mask)]
    if not rows:
        return None
    return rows[0], rows[-1], cols[0], cols[-1]


class Renderer:
    def __init__(self, script, folder):
        self.script, self.folder, self.count = script, folder, 0

    def picture(self, profile_text, *options):
        self.count += 1
        profile = os.path.join(self.folder, "p%d.dat" % self.count)
        out = os.path.join(self.folder, "p%d.png" % self.count)
        with open(profile, "w") as f:
            f.write(profile_text)
        result = subprocess.run([self.script, *options, profile, out], capture_output=True,
                                text=True)
        if result.returncode != 0:
            sys.exit("velorin-render %s failed (%d): %s" % (" ".join(options), result.returncode,
                                                            result.stderr))
        return read_png(out)


CYLINDER = "0 2 0  10 2 -1  -1 -1 -1\n"
# A rook: base of radius 3, a body that narrows upward, a wider crown.
ROOK = [(0, 0), (0, 3), (2, 3), (3, 2), (9, 1.5), (10, 2.5), (12, 2.5), (12, 0)]


def profile_text(points):
    lines = ["%g %g %d" % (x, r, 0 if i == 0 else -1) for i, (x, r) in enumerate(points)]
    return "\n".join(lines + ["-1 -1 -1\n"])


def check_aspect(render):
    failures, ratios = [], []
    for size in ["480x360", "960x360", "360x480"]:
        width, height = map(int, size.split("x"))
        image = render.picture(CYLINDER, "-s", size)
        box = extent(piece_mask(image))
        if box is None:
            failures.append("%s: an empty picture" % size)
            continue
        top, bottom, left, right = box
        if top < 2 or left < 2 or bottom > height - 3 or right > width - 3:
            failures.append("%s: the piece touches the picture's edge: %s" % (size, box))
        if max(bottom - top + 1, 0) < 0.8 * height and max(right - left + 1, 0) < 0.8 * width:
            failures.append("%s: the piece fills less than 80%% of the picture: %s" % (size, box))
        ratios.append((size, (right - left + 1) / (bottom - top + 1)))
    for size, ratio in ratios:
        for other, other_ratio in ratios:
            if ratio > other_ratio * 1.02:
                failures.append("width/height %.4f at %s, %.4f at %s" % (ratio, size, other_ratio,
                                                                       other))
    return failures


def radius_at(points, x):
    best = 0.0
    for (x0, r0), (x1, r1) in zip(points, points[1:]):
        if x0 < x1 and x0 <= x <= x1:
            best = max(best, r0 + (r1 - r0) * (x - x0) / (x1 - x0))
    return best


def check_ortho(render):
    failures = []
    image = render.picture(profile_text(ROOK), "--ortho", "--elevation", "0", "-s", "300x400")
    mask = piece_mask(image)
    top, bottom, left, right = extent(mask)
    pixel = 12 / (bottom - top + 1)
    centre = (left + right + 1) / 2
    if abs((right - left + 1) * pixel - 6) > 2 * pixel:
        failures.append("width %.3f where the rook is 6 wide" % ((right - left + 1) * pixel))
    for x in [1, 2.5, 4, 6, 8.5, 11]:
        row = int(round(bottom + 1 - x / pixel))
        cols = [c for c, on in enumerate(mask[row]) if on]
        measured = (cols[-1] - cols[0] + 1) * pixel / 2 if cols else 0
        if abs(measured - radius_at(ROOK, x)) > 1.5 * pixel:
            failures.append("x=%g: radius %.3f in the picture, %.3f in the profile"
                            % (x, measured, radius_at(ROOK, x)))
        if cols and abs((cols[0] + cols[-1] + 1) / 2 - centre) > 1.5:
            failures.append("x=%g: off the axis" % x)
    # Written from the crown down, the crown stands at the bottom: the picture upside down.
    flipped = [(12 - x, r) for x, r in reversed(ROOK)]
    other = piece_mask(render.picture(profile_text(flipped), "--ortho", "--elevation", "0",
                                      "-s", "300x400"))
    upside_down = other[::-1]
    differ = sum(1 for a, b in zip(mask, upside_down) for p, q in zip(a, b) if p != q)
    if differ > 2 * (bottom - top):
        failures.append("the profile written from its other end differs in %d pixels" % differ)
    return failures


def check_cut(render):
    failures = []
    # A cup: a floor 1 thick, then walls 0.5 thick around a bore of radius 2.5, 6 high in all.
    cup = "0 0 0  0 3 -1  1 3 -1  6 3 0.5  -1 -1 -1\n"
    image = render.picture(cup, "--cut", "--ortho", "--elevation", "0", "-s", "400x400",
                           "-c", "0.8,0.62,0.42")
    mask = piece_mask(image)
    top, bottom, left, right = extent(mask)
    pixel = 6 / (bottom - top + 1)
    centre = (left + right + 1) / 2

    def cut(p):  # the complement of the piece's color: blue where the piece is tan
        return p[2] > p[0] + 40

    def radii(x):
        row = image[int(round(bottom + 1 - x / pixel))]
        return [abs(c + 0.5 - centre) * pixel for c, p in enumerate(row) if cut(p)]

    floor = radii(0.5)
    if not floor or min(floor) > 2 * pixel or max(floor) < 3 - 2 * pixel:
        failures.append("the floor's section is not in the cut color across the cup")
    for x in [2, 3.5, 5]:
        wall = radii(x)
        if not any(2.5 + 2 * pixel < r < 3 - 2 * pixel for r in wall):
            failures.append("x=%g: no cut color in the wall" % x)
        if any(r < 2.5 - 2 * pixel for r in wall):
            failures.append("x=%g: cut color inside the bore" % x)
    return failures


def check_drawing_cut(render):
    """The cup of check_cut drawn in SVG, and the shipped lamp: cut away, the cut color shows
    the walls and never the bore (the lamp's straight cord hole, radius 2.5 mm). The cup read
    from standard input gives the same picture as the cup named."""
    failures = []
    options = ["--cut", "--ortho", "--elevation", "0", "-s", "400x400", "-c", "0.8,0.62,0.42"]
    images = {}
    cup = ('<svg xmlns="http://www.w3.org/2000/svg" width="10mm" height="10mm" '
           'viewBox="0 0 10 10"><path d="M 0 6 H 3 V 0 H 2.5 V 5 H 0 Z"/></svg>\n')
    lamp = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples",
                             "lamp.svg")).read()
    for name, text, height, bore, rows in [("cup", cup, 6, 2.5, [2, 3.5, 5]),
                                           ("lamp", lamp, 150, 2.5, [30, 75, 120])]:
        image = images[name] = render.picture(text, *options)
        top, bottom, left, right = extent(piece_mask(image))
        pixel = height / (bottom - top + 1)
        centre = (left + right + 1) / 2
        for x in rows:
            row = image[int(round(bottom + 1 - x / pixel))]
            cut = [abs(c + 0.5 - centre) * pixel for c, p in enumerate(row) if p[2] > p[0] + 40]
            if not any(r > bore + 2 * pixel for r in cut):
                failures.append("%s, x=%g: no cut color in the wall" % (name, x))
            if any(r < bore - 2 * pixel for r in cut):
                failures.append("%s, x=%g: cut color inside the bore" % (name, x))
    # A dialect is the profiles'; a velorin-render without velorin-mesh beside it or on the PATH.
    drawing = os.path.join(render.folder, "cup.svg")
    with open(drawing, "w") as f:
        f.write(cup)
    out = os.path.join(render.folder, "cup.png")
    result = subprocess.run([render.script, "-p2", drawing, out], capture_output=True, text=True)
    if result.returncode != 1 or "is a drawing" not in result.stderr:
        failures.append("-p2 with a drawing: status %d %s" % (result.returncode, result.stderr))
    for dialect in [[], ["-p2"]]:
        result = subprocess.run([render.script, *dialect, *options, "-", out], input=cup,
                                capture_output=True, text=True)
        expected = 1 if dialect else 0
        if result.returncode != expected or (dialect and "is a drawing" not in result.stderr):
            failures.append("%s - < cup.svg: status %d %s" % (" ".join(dialect),
                                                              result.returncode, result.stderr))
        elif not dialect and read_png(out) != images["cup"]:
            failures.append("- < cup.svg: not the picture of cup.svg named")
    alone = os.path.join(render.folder, "velorin-render")
    shutil.copy(render.script, alone)
    result = subprocess.run([alone, drawing, out], capture_output=True, text=True,
                            env=dict(os.environ, PATH="/usr/bin:/bin"))
    if result.returncode != 5 or "velorin-mesh is not installed" not in result.stderr:
        failures.append("no velorin-mesh: status %d %s" % (result.returncode, result.stderr))
    return failures


def check_far(render):
    # No face across the axis: a face is drawn a thousandth of its distance from 0 thick.
    near = [(1, 0), (2, 2), (4, 2), (6, 1), (9, 1.5), (10, 0)]
    far = [(x + 100000, r) for x, r in near]
    a = piece_mask(render.picture(profile_text(near)))
    b = piece_mask(render.picture(profile_text(far)))
    differ = sum(1 for ra, rb in zip(a, b) for p, q in zip(ra, rb) if p != q)
    box_a, box_b = extent(a), extent(b)
    if box_b is None or any(abs(p - q) > 1 for p, q in zip(box_a, box_b)) or differ > 200:
        return ["at x = 100000 the piece spans %s, at x = 0 %s; %d pixels differ"
                % (box_b, box_a, differ)]
    return []


def check_near_equal(render):
    failures = []
    for delta in ["0.000000001", "0.00000001", "0.0000001", "0.000001", "0.00001"]:
        for dialect in ["-p1", "-p2"]:
            text = "1 2 0  5 2%s -1  -1 -1 -1\n" % delta[1:]
            image = render.picture(text, dialect, "--ortho", "--elevation", "0", "-s", "200x200")
            box = extent(piece_mask(image))
            if box is None:
                failures.append("radii 2 and 2%s (%s): nothing drawn" % (delta[1:], dialect))
                continue
            top, bottom, left, right = box
            ratio = (right - left + 1) / (bottom - top + 1)
            if abs(ratio - 1) > 0.02:
                failures.append("radii 2 and 2%s (%s): width/height %.3f where the cylinder has 1"
                                % (delta[1:], dialect, ratio))
    return failures


CHECKS = {"aspect": check_aspect, "ortho": check_ortho, "cut": check_cut, "far": check_far,
          "drawing_cut": check_drawing_cut,
          "near_equal": check_near_equal}


def main():
    if shutil.which("povray") is None:
        print("SKIPPED: povray is not installed")
        sys.exit(77)
    script, check = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as folder:
        failures = CHECKS[check](Renderer(script, folder))
    for failure in failures:
        print(failure)
    if failures:
        sys.exit(1)
    print("velorin-render pictures: %s holds" % check)


if __name__ == "__main__":
    main()
