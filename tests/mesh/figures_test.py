#!/usr/bin/env python3
"""The figures --stats gives (capacity, weight_g, height_mm, diameter_mm) and --shrink, held to
figures worked out by hand and, for the shipped goblet, to shapely: the goblet's stretches united
by shapely, the air inside it up to its rim cut from a box, its volume and the piece's by Pappus
(2 pi times the area times the centroid's radius).

figures_test.py VELORIN_MESH GOBLET_PROFILE
"""

import math
import os
import subprocess
import sys

from shapely.geometry import Point, box
from shapely.ops import unary_union

import union_oracle_test as oracle

failures = []

# A floor 1 thick, a wall 0.5 thick up to 5: it holds pi 2.5^2 4, and is 20 pi itself.
CUP = "0 0 0  0 3 -1  1 3 -1  5 3 0.5  -1 -1 -1"
CUP_WATER, CUP_VOLUME = 25 * math.pi, 20 * math.pi
# The same cup listed from its foot toward smaller x: it stands on its foot all the same.
CUP_DOWNWARD = "0 0 0  0 3 -1  -1 3 -1  -5 3 0.5  -1 -1 -1"
# A drawing of a cup 60 mm across, 50 tall, its bore 50 across from 5 mm up, opening to 55 at
# its rim, a point.
DRAWN_CUP = ('<svg xmlns="http://www.w3.org/2000/svg" width="40mm" height="60mm" '
             'viewBox="0 0 40 60"><line x1="0" y1="0" x2="0" y2="60" stroke="black"/>'
             '<path d="M 0 55 H 30 L 27.5 5 L 25 50 H 0 Z"/></svg>')
DRAWN_WATER = math.pi * 45 * (27.5 ** 2 + 27.5 * 25 + 25 ** 2) / 3
SPHERE = ('<svg xmlns="http://www.w3.org/2000/svg" width="40mm" height="40mm" '
          'viewBox="0 0 40 40"><circle cx="0" cy="20" r="10"/></svg>')
SHRUNK = 1 / (1 - 0.12)


def run(program, args, stdin=b""):
    return subprocess.run([program, *args], input=stdin, capture_output=True)


def expect(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def stats_of(stderr):
    return {name: float(value) for name, _, value in
            (line.partition(" = ") for line in stderr.decode().splitlines())}


def goblet_by_shapely(profile):
    """The goblet's water up to its rim, the top of the piece, and its own volume, in mm^3. The
    oracle's union is scaled below 1 on each axis, by 2^-ex along it and 2^-er across."""
    with open(profile, "rb") as f:
        solid, ex, er = oracle.union_of(oracle.stretches(oracle.profile_points(f.read())))
    low, _, rim, radius = solid.bounds
    air = box(low - 1, 0, rim, radius + 1).difference(solid)
    floor = max(x for x, y in solid.exterior.coords if y == 0)
    inside = [p for p in air.geoms if p.intersects(Point(floor + 1e-9, 1e-9))]
    assert len(inside) == 1 and inside[0].bounds[3] < radius + 1, "the bowl is not closed"
    pappus = lambda shape: math.ldexp(2 * math.pi * oracle.moment(shape), ex + 2 * er)
    return pappus(inside[0]), pappus(solid)


# Input, options, the lines expected (in the file's units; the figures in mm and g), and how
# near: the mesh's own volume is its facets', within the tolerance of the section's.
CASES = [
    ("cup", CUP, ["--density", "2"],
     {"capacity": CUP_WATER, "weight_g": CUP_VOLUME * 2 / 1000, "height_mm": 5,
      "diameter_mm": 6}, 1e-8),
    ("cup in metres", CUP, ["--scale", "10", "-f", "glb", "--density", "1"],
     {"capacity": CUP_WATER * 1e-6, "weight_g": CUP_VOLUME, "height_mm": 50, "diameter_mm": 60,
      "size_y": 0.05}, 1e-8),
    ("cup listed downward", CUP_DOWNWARD, [], {"capacity": CUP_WATER}, 1e-8),
    ("cut open, the whole turn's", CUP, ["--angle", "90", "--density", "1"],
     {"capacity": CUP_WATER, "weight_g": CUP_VOLUME / 1000, "volume": CUP_VOLUME / 4}, 2e-3),
    ("fired to --height 100", CUP, ["--height", "100", "--shrink", "12"],
     {"size_z": 100 * SHRUNK, "height_mm": 100 * SHRUNK,
      "capacity": CUP_WATER * (20 * SHRUNK) ** 3}, 1e-8),
    ("fired to --scale 2", CUP, ["--scale", "2", "--shrink", "12", "--density", "1"],
     {"height_mm": 10 * SHRUNK, "weight_g": CUP_VOLUME * (2 * SHRUNK) ** 3 / 1000}, 1e-8),
    ("no shrinking", CUP, ["--shrink", "0"], {"height_mm": 5}, 0),
    ("drawn cup", DRAWN_CUP, [], {"capacity": DRAWN_WATER, "height_mm": 50}, 1e-8),
    # Two polygons within the tolerance t: the rings lose 4t/3 of the volume, the drawing's
    # curve 2t (its chords lie farther from the axis than the half disc's centroid).
    ("sphere", SPHERE, [], {"capacity": 0, "volume": 4 / 3 * math.pi * 1000}, 3.5e-3),
]


def check_cases(mesh):
    for name, text, args, lines, near in CASES:
        result = run(mesh, ["--stats", "-f", "stl", "-o", os.devnull, *args, "-"], text.encode())
        got = stats_of(result.stderr) if result.returncode == 0 else {}
        for line, value in lines.items():
            expect(line in got and math.isclose(got[line], value, rel_tol=near, abs_tol=0),
                   f"{name}: {line} {got.get(line)}, not {value}: {result.stderr!r}")
        expect(("weight_g" in got) == ("--density" in args), f"{name}: weight_g only with "
               f"--density: {result.stderr!r}")


def check_goblet(mesh, goblet):
    """The command the manual gives: capacity and weight within 0.5% of shapely's."""
    water, volume = goblet_by_shapely(goblet)
    result = run(mesh, [goblet, "--stats", "--density", "0.7", "-o", os.devnull, "-f", "stl"])
    got = stats_of(result.stderr) if result.returncode == 0 else {}
    for line, value in (("capacity", water), ("weight_g", volume * 0.7 / 1000)):
        expect(line in got and abs(got[line] / value - 1) < 0.005,
               f"goblet: {line} {got.get(line)}, shapely's {value}")
    print(f"goblet: capacity {got.get('capacity')} (shapely {water}), "
          f"weight_g {got.get('weight_g')} (shapely {volume * 0.7 / 1000})")


def check_sections(mesh):
    """--shrink sizes the section formats as it does the meshes."""
    drawn = run(mesh, ["--height", "100", "--shrink", "12", "-f", "svg"], CUP.encode())
    back = run(mesh, ["--stats", "-f", "stl", "-o", os.devnull, "-"], drawn.stdout)
    got = stats_of(back.stderr).get("height_mm") if back.returncode == 0 else None
    expect(got is not None and math.isclose(got, 100 * SHRUNK, rel_tol=1e-8),
           f"-f svg --shrink 12 reads back {got} tall: {back.stderr!r}")
    pov = run(mesh, ["--shrink", "50", "-f", "pov"], CUP.encode())
    expect(pov.returncode == 0 and b"// extent: box { <0, -6, -6>  <10, 6, 6> }" in pov.stdout,
           f"-f pov --shrink 50: {pov.stdout[:200]!r}")


def main():
    mesh, goblet = sys.argv[1], sys.argv[2]
    check_cases(mesh)
    check_goblet(mesh, goblet)
    check_sections(mesh)
    print(f"{len(failures)} failures")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
