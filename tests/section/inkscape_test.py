#!/usr/bin/env python3
"""Inkscape opens every drawing velorin-mesh writes for the example profiles, and the boxes it
reports (--query-all) agree in mm with the mesh read back from that drawing: the height with
size_z, the outermost edge's distance from the center line with the radius (size_x / 2 at a ring
size that is a multiple of 4). The same for examples/lamp.svg as drawn. Skipped without Inkscape.

inkscape_test.py VELORIN_MESH EXAMPLES_FOLDER
"""

import glob
import os
import shutil
import subprocess
import sys
import tempfile

MM = 25.4 / 96


def boxes(path):
    result = subprocess.run(["inkscape", "--query-all", path], capture_output=True, text=True)
    rows = {}
    for line in result.stdout.splitlines():
        fields = line.split(",")
        if len(fields) == 5:
            rows[fields[0]] = [float(v) * MM for v in fields[1:]]
    return result.returncode, rows


def stats(program, drawing):
    result = subprocess.run([program, drawing, "-n", "64", "-f", "stl", "-o", "/dev/null",
                             "--stats"], capture_output=True, text=True)
    return dict((name, float(value)) for name, value in
                (line.split(" = ") for line in result.stderr.splitlines() if " = " in line))


def check(program, drawing, axis_id, shape_ids, stroke, failures):
    status, rows = boxes(drawing)
    if status != 0 or axis_id not in rows:
        failures.append("%s: Inkscape status %d, boxes %s" % (drawing, status, rows))
        return
    ax, _, aw, _ = rows[axis_id]
    axis = ax + aw / 2
    shapes = [rows[i] for i in rows if shape_ids(i)]
    top = min(y for _, y, _, _ in shapes)
    bottom = max(y + h for _, y, _, h in shapes)
    right = max(x + w for x, _, w, _ in shapes)
    figures = stats(program, drawing)
    # Inkscape's visual boxes hold half of each stroke's width beyond the shape.
    height, radius = bottom - top - stroke, right - axis - stroke / 2
    if abs(height - figures["size_z"]) > 1e-3 * figures["size_z"] or \
            abs(radius - figures["size_x"] / 2) > 1e-3 * figures["size_x"]:
        failures.append("%s: Inkscape %.6g tall, radius %.6g; the mesh %s" %
                        (drawing, height, radius, figures))


def main():
    program, examples = sys.argv[1:3]
    if not shutil.which("inkscape"):
        print("skipped: no inkscape")
        return 77
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        os.environ["HOME"] = folder  # Inkscape's settings stay out of the user's
        for profile in sorted(glob.glob(os.path.join(examples, "*.dat"))):
            drawing = os.path.join(folder, os.path.basename(profile) + ".svg")
            subprocess.run([program, profile, "-f", "svg", "-o", drawing], check=True)
            check(program, drawing, "line2", lambda i: i.startswith("path"), 0, failures)
        check(program, os.path.join(examples, "lamp.svg"), "axis", lambda i: i == "body", 0.3,
              failures)
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
