#!/usr/bin/env python3
"""Checks that velorin's RAW triangles make the surface the profile describes.

raw_triangles_test.py VELORIN

- A solid profile that starts and ends on the axis gives one closed surface: once vertices that
  coincide within the print precision are merged, every edge belongs to exactly two triangles and
  the orientation is consistent (each directed edge once, its reverse once).
- Every vertex lies at a radius of its point from the axis, within the print precision: the outer
  radius, or for a hollow segment the inner one.
- A hollow piece: no edge in more than two triangles, consistent orientation, inner surfaces open
  at the ends as the format has them.
- A bore whose inner radius changes sign along a stretch ends on the axis where that radius reaches
  0: the inner triangles make a fan from the circle of positive inner radius to that apex, and
  nothing lies across the axis.
- Prefix triples: every line carries the triple read with the point that ends its segment.
"""

import collections
import math
import subprocess
import sys

SOLID = "-1 0 12  0 0 0  0 3 -1  2 3 -1  3 1.5 -1  5 1.5 -1  5 2.5 -1  6 2.5 -1  8 0.8 -1  10 2 -1  11 0 -1  -1 -1 -1"
HOLLOW = "-1 0 10  0 3 0  2 3 0.5  6 4 0.8  9 2.5 0.3  11 3.5 1  -1 -1 -1"
# Stretches whose inner radius changes sign: (2, 4) -> (6, 0) with wall 1 closes at x = 5,
# (0, 0) -> (5, 3) with wall 0.5 opens at x = 5/6. Each strip: one outer, then one inner triangle.
CLOSING = ("-1 0 12  2 4 0  6 0 1  -1 -1 -1", 5.0, 2.0, 3.0)
OPENING = ("-1 0 12  0 0 0  5 3 0.5  -1 -1 -1", 5 / 6, 5.0, 2.5)
PREFIXED = "-2 0 6  0 0 0  1 2 3  2 2 -1  0.5 0.25 0  4 0 -1  7 8 9  -1 -1 -1  -1 -1 -1"


def triangles(velorin, profile):
    text = subprocess.run([velorin, "-r"], input=profile, capture_output=True, text=True,
                          check=True).stdout
    return [[float(v) for v in line.split()] for line in text.splitlines()]


def key(x, y, z):
    # Six significant digits: merge what coincides within the print precision.
    return tuple(round(v, 4) + 0.0 for v in (x, y, z))


def edges_of(tris):
    directed = collections.Counter()
    for t in tris:
        corners = [key(*t[i:i + 3]) for i in (0, 3, 6)]
        for a, b in ((0, 1), (1, 2), (2, 0)):
            directed[(corners[a], corners[b])] += 1
    return directed


def radii_by_x(profile, hollow_inner):
    numbers = [float(v) for v in profile.split()]
    triples = [numbers[i:i + 3] for i in range(3, len(numbers) - 3, 3)]
    radii = collections.defaultdict(set)
    previous = None
    for x, r, wall in triples:
        if x < 0 and r < 0:
            break
        radii[x].add(r)
        if hollow_inner and wall > 0 and previous:
            radii[previous[0]].add(previous[1] - wall)
            radii[x].add(r - wall)
        previous = (x, r)
    return radii


def check_radii(tris, radii, failures, name):
    for t in tris:
        for i in (0, 3, 6):
            x, y, z = t[i:i + 3]
            distance = math.hypot(y, z)
            if not any(abs(distance - abs(r)) <= 2e-5 * max(1, abs(r)) for r in radii[x]):
                failures.append("%s: vertex (%g, %g, %g) at %g from the axis" % (name, x, y, z,
                                                                                 distance))
                return


def check_bore_apex(velorin, case, failures):
    profile, apex, rim_x, rim_radius = case
    inner = triangles(velorin, profile)[1::2]
    name = "bore ending at x = %g" % apex
    if len(inner) != 12:
        failures.append("%s: %d inner triangles, expected a fan of 12" % (name, len(inner)))
    for t in inner:
        corners = [t[i:i + 3] for i in (0, 3, 6)]
        on_axis = [c for c in corners if math.hypot(c[1], c[2]) < 1e-9]
        rim = [c for c in corners if c not in on_axis]
        if len(on_axis) != 1 or abs(on_axis[0][0] - apex) > 1e-5:
            failures.append("%s: triangle %s does not end at the apex on the axis" % (name, t))
            return
        if any(c[0] != rim_x or abs(math.hypot(c[1], c[2]) - rim_radius) > 1e-5 for c in rim):
            failures.append("%s: triangle %s leaves the rim of the bore" % (name, t))
            return
    directed = edges_of(inner)
    if any(n > 1 for n in directed.values()):
        failures.append("%s: a directed edge in two triangles" % name)


def main():
    velorin = sys.argv[1]
    failures = []

    solid = triangles(velorin, SOLID)
    directed = edges_of(solid)
    for (a, b), n in directed.items():
        if n != 1 or directed.get((b, a)) != 1:
            failures.append("solid: edge %s-%s in %d triangles, %d the other way round"
                            % (a, b, n, directed.get((b, a), 0)))
            break
    if len(solid) != 12 * 16:
        failures.append("solid: %d triangles, expected 192" % len(solid))
    check_radii(solid, radii_by_x(SOLID, False), failures, "solid")

    hollow = triangles(velorin, HOLLOW)
    directed = edges_of(hollow)
    if any(n > 1 for n in directed.values()):
        failures.append("hollow: a directed edge in two triangles (inconsistent orientation)")
    undirected = collections.Counter()
    for (a, b), n in directed.items():
        undirected[frozenset((a, b))] += n
    if any(n > 2 for n in undirected.values()):
        failures.append("hollow: an edge in more than two triangles")
    open_edges = sum(1 for n in undirected.values() if n == 1)
    if open_edges == 0:
        failures.append("hollow: no open rim, but the ends of hollow segments are open")
    check_radii(hollow, radii_by_x(HOLLOW, True), failures, "hollow")

    check_bore_apex(velorin, CLOSING, failures)
    check_bore_apex(velorin, OPENING, failures)

    prefixed = triangles(velorin, PREFIXED)
    expected = [[0.5, 0.25, 0.0]] * 6 + [[7.0, 8.0, 9.0]] * 6  # a fan each: one triangle a strip
    if [t[:3] for t in prefixed] != expected or any(len(t) != 12 for t in prefixed):
        failures.append("prefixed: the prefix triples are not the ones read with their points")

    for failure in failures:
        print(failure)
    if failures:
        sys.exit(1)
    print("RAW meshes: closed solid, consistent orientation, vertices on their radii, bores that "
          "end on the axis, prefixes")


if __name__ == "__main__":
    main()
