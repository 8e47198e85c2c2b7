#!/usr/bin/env python3
"""Renders velorin's POV-Ray output with POV-Ray 3.7 and measures the picture against the profile.

render_test.py VELORIN VELORIN_POV3 PROFILE DIALECT   (DIALECT: p1 or p2)

1. Silhouette: an orthographic view along z, the piece flat white on black. In every column away
   from the profile's points the white span must be one unbroken run, centred on the axis, whose
   half-height is the profile's outer radius there within two pixels.
2. Wall: for a hollow piece, the far half (z > 0) with its cut face red. Where a segment is hollow,
   the red band above the axis runs from the inner radius (the axis, where the wall is thicker
   than the radius) to the outer one.
3. Camera: a perspective view from the suggested Location toward Look_At holds the whole piece.

Exits 77 (skipped) when POV-Ray is not installed.
"""

import os
import shutil
import subprocess
import sys
import tempfile

WIDTH = 720


def read_profile(path):
    numbers = [float(t) for t in open(path).read().split()]
    triples = [numbers[i:i + 3] for i in range(0, len(numbers) - 2, 3)]
    if triples[0][0] < 0:
        triples = triples[1:]
    points = [triples[0]]
    for t in triples[1:]:
        if t[0] < 0 and t[1] < 0:
            break
        points.append(t)
    segments = []
    prev = (0.01, 0.01)
    for x, r, wall in points:
        prev_x = prev[0]
        if abs(prev_x - x) < 1e-10:
            # A face across the axis is drawn with the thickness the format has always given it:
            # its previous end moves to x * 1.001 (and stays flat at x = 0).
            if abs(wall) <= 1e-10:
                wall = 0
            prev_x *= 1.001
        if wall != 0:
            segments.append((prev_x, prev[1], x, r, wall))
        prev = (x, r)
    return points, segments


def radius_at(segments, x, inner=False):
    """The largest outer radius at x (or the inner radius of the hollow segment there)."""
    best = 0.0
    for x0, r0, x1, r1, wall in segments:
        lo, hi = min(x0, x1), max(x0, x1)
        if hi - lo < 1e-9 or not lo <= x <= hi:
            continue
        r = r0 + (r1 - r0) * (x - x0) / (x1 - x0)
        if inner:
            if wall > 0:
                return r - wall
        else:
            best = max(best, r)
    return best


def render(workdir, scene, width, height, name):
    pov = os.path.join(workdir, name + ".pov")
    out = os.path.join(workdir, name + ".ppm")
    with open(pov, "w") as f:
        f.write(scene)
    result = subprocess.run(
        ["povray", "+I" + pov, "+O" + out, "+FP", "+W%d" % width, "+H%d" % height, "-D", "-A",
         "+L" + workdir, "-GA"],
        cwd=workdir, capture_output=True, text=True)
    if result.returncode != 0 or not os.path.exists(out):
        sys.exit("POV-Ray failed on %s:\n%s" % (name, result.stderr[-3000:]))
    return read_ppm(out)


def read_ppm(path):
    data = open(path, "rb").read()
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":  # a comment runs to the end of its line
            pos = data.index(b"\n", pos)
            continue
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    width, height, maximum = int(fields[1]), int(fields[2]), int(fields[3])
    pos += 1
    step = 2 if maximum > 255 else 1
    pixels = []
    for row in range(height):
        line = []
        for col in range(width):
            at = pos + (row * width + col) * 3 * step
            line.append(tuple(data[at + i * step] for i in range(3)))
        pixels.append(line)
    return pixels


SCENE_HEAD = """#version 3.7;
#include "shapes.inc"
global_settings { assumed_gamma 1.0 }
#declare LatheWorkTex = texture { pigment { rgb 1 } finish { ambient 1 diffuse 0 } }
#declare LatheWork = object {
#include "piece.inc"
}
background { rgb 0 }
"""


def main():
    if shutil.which("povray") is None:
        print("SKIPPED: povray is not installed")
        sys.exit(77)
    velorin, pov3, profile, dialect = sys.argv[1:5]
    points, segments = read_profile(profile)
    text = subprocess.run([velorin, "-" + dialect], stdin=open(profile), capture_output=True,
                          text=True, check=True).stdout
    text = subprocess.run([pov3], input=text, capture_output=True, text=True, check=True).stdout
    failures = []
    with tempfile.TemporaryDirectory() as workdir:
        with open(os.path.join(workdir, "piece.inc"), "w") as f:
            f.write(text)
        xs = [p[0] for p in points]
        r_max = max(max(s[1], s[3]) for s in segments)
        ends = xs + [s[0] for s in segments]
        x_lo, x_hi = min(ends), max(ends)
        margin = 0.05 * max(x_hi - x_lo, 2 * r_max)
        left, right = x_lo - margin, x_hi + margin
        pixel = (right - left) / WIDTH
        half = r_max + margin
        height = int(round(2 * half / pixel))
        half = height * pixel / 2
        centre = (left + right) / 2
        camera = ("camera { orthographic location <%r, 0, -1000> look_at <%r, 0, 0> "
                  "right x*%r up y*%r }\n" % (centre, centre, right - left, 2 * half))

        def column_x(col):
            return left + (col + 0.5) * pixel

        def near_point(x):
            return any(abs(x - p) < 2.5 * pixel for p in ends + [0.01])

        image = render(workdir, SCENE_HEAD + camera + "object { LatheWork }\n", WIDTH, height,
                       "silhouette")
        for col in range(WIDTH):
            x = column_x(col)
            white = [row for row in range(height) if image[row][col][0] > 127]
            if white and len(white) != white[-1] - white[0] + 1:
                failures.append("x=%.4g: the silhouette has a gap (a crack)" % x)
                continue
            if near_point(x):
                continue
            expected = radius_at(segments, x)
            measured = (len(white) * pixel / 2) if white else 0.0
            if abs(measured - expected) > 2 * pixel:
                failures.append("x=%.4g: half-height %.4g, profile radius %.4g" %
                                (x, measured, expected))
            if white and abs((white[0] + white[-1] + 1) / 2 - height / 2) > 1.5:
                failures.append("x=%.4g: the silhouette is off the axis" % x)

        if any(s[4] > 0 for s in segments):
            cut = ("intersection { object { LatheWork } plane { -z, 0 texture { pigment { rgb x } "
                   "finish { ambient 1 diffuse 0 } } } }\n")
            image = render(workdir, SCENE_HEAD + camera + cut, WIDTH, height, "cut")
            for col in range(WIDTH):
                x = column_x(col)
                here = [s for s in segments if min(s[0], s[2]) <= x <= max(s[0], s[2])]
                hollow = [s for s in here if s[4] > 0]
                if near_point(x) or not hollow or len(hollow) < len(here):
                    continue  # no hollow segment here, or a solid one overlaps it
                red = [row for row in range(height // 2)
                       if image[row][col][0] > 127 and image[row][col][1] < 64]
                # Where the wall is thicker than the radius the piece is solid to the axis.
                outer = radius_at(segments, x)
                inner = max(0.0, radius_at(segments, x, inner=True))
                if not red:
                    failures.append("x=%.4g: no wall in the cut" % x)
                    continue
                top = (height / 2 - red[0]) * pixel
                bottom = (height / 2 - red[-1] - 1) * pixel
                if abs(top - outer) > 2 * pixel or abs(bottom - inner) > 2 * pixel:
                    failures.append("x=%.4g: wall from %.4g to %.4g, profile %.4g to %.4g" %
                                    (x, bottom, top, inner, outer))

        # The suggested camera frames the piece's outline: its length, or 2.4 times its radius,
        # from the middle of the axis. The piece is flattened into the plane of the axis for this
        # check, since the default 67-degree view of a short, wide piece can lose the rims nearest
        # the camera, which the outline does not count.
        scene = (SCENE_HEAD + "camera { location Location look_at Look_At }\n"
                 "object { LatheWork scale <1, 1, 0.0001> }\n")
        image = render(workdir, scene, 320, 240, "camera")
        border = [image[0], image[-1], [row[0] for row in image], [row[-1] for row in image]]
        if any(p[0] > 127 for edge in border for p in edge):
            failures.append("the suggested camera cuts the piece off at the picture's edge")
        lit = [(r, c) for r, row in enumerate(image) for c, p in enumerate(row) if p[0] > 127]
        if not lit:
            failures.append("the suggested camera does not see the piece")
        else:
            rows = [r for r, _ in lit]
            cols = [c for _, c in lit]
            # The grown extents' middle, which the camera looks at, may stand off the drawn
            # piece's middle by the 0.1% growth of the ends: allow 5% of the picture.
            middle = ((min(rows) + max(rows)) / 2, (min(cols) + max(cols)) / 2)
            if abs(middle[0] - 120) > 12 or abs(middle[1] - 160) > 16:
                failures.append("the suggested camera looks at row %g, column %g of the piece"
                                % middle)

    for failure in failures[:20]:
        print(failure)
    if failures:
        print("%d failures (%s, -%s)" % (len(failures), os.path.basename(profile), dialect))
        sys.exit(1)
    print("%s -%s: silhouette, wall and camera match the profile" % (os.path.basename(profile), dialect))


if __name__ == "__main__":
    main()
