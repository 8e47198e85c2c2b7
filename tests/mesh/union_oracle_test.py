#!/usr/bin/env python3
"""velorin-mesh's outline held to a second route that shares none of its code: the profile read
here token by token, each stretch's region made with shapely's own set operations, their union by
shapely, and the area and the integral of the radius over it (Pappus) compared with the loops and
the volume of the mesh velorin-mesh writes. A union that loses or adds area fails.

union_oracle_test.py VELORIN_MESH CORPUS_FOLDER
"""

import math
import os
import re
import struct
import subprocess
import sys

from shapely.geometry import Polygon
from shapely.ops import unary_union

import outlines_test

# Profiles whose union went wrong once, and pieces at the ends of the grid's range.
CASES = {
    # A slit where two stretches met on x alone: 1971.9 in place of 2179.0.
    "joined_on_x_alone": "1 3 0  0 31 1  0 1 3  -1 5 3  1 -2 2  -1 31 551  0 31 1  -1 -1 -1",
    "floor_above_the_last_outer": "0 1 0  1 1 -1  1 5 0  2 5 1  -1 -1 -1",
    "outer_below_the_last_floor": "0 5 0  1 5 1  1 1 0  2 1 -1  -1 -1 -1",
    "vertical_faces_between_solids": "0 0 0  0 3 -1  2 3 -1  2 1 -1  4 1 -1  4 2 -1  6 2 -1"
                                     "  6 0 -1  -1 -1 -1",
    "wall_changes_at_one_point": "0 4 0  2 4 1  4 4 3  6 4 -1  8 4 0.5  -1 -1 -1",
    "back_and_forth": "0 1 0  " + "  ".join(
        f"{(37 * k % 100) / 10:g} {1 + (k % 7) / 3:.6f} -1" for k in range(300)) + "  -1 -1 -1",
    "thin_far_from_the_origin": "0 1e-9 0  1e6 1e-9 -1  -1 -1 -1",
    "short_far_from_the_origin": "1e6 1 0  1000000.001 1 -1  -1 -1 -1",
    "thin_wall": "0 1 0  3 1 1e-8  -1 -1 -1",
    "spans_1e300": "-1 0 8  -1e300 0 0  -1e300 1e300 -1  1e300 1e300 -1  1e300 0 -1  -1 -1 -1",
    "size_2_to_the_minus_1000": "0 0 0  0 9.332636185032189e-302 -1  9.332636185032189e-302"
                                " 9.332636185032189e-302 -1  -1 -1 -1",
}

SEGMENTS = 4
IMPLIED_START = (0.01, 0.01)
MAX_TOKEN = 4096
NUMBER = re.compile(rb"[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?")
SPACE = b" \t\n\r\f\v"


# ---- The profile, read as the format says -------------------------------------------------

class Refused(Exception):
    """A profile that holds no mesh: a token that is not a number, or no point."""


def tokens(data):
    data = data.split(b"\x1a", 1)[0]
    data = re.sub(rb"#[^\n]*", b" ", data)
    for token in re.split(rb"[ \t\n\r\f\v]+", data):
        if token:
            yield token


def numbers(data):
    for token in tokens(data):
        if len(token) > MAX_TOKEN or not NUMBER.fullmatch(token):
            raise Refused(f"not a number: {token[:20]!r}")
        value = float(token)
        if math.isinf(value):
            raise Refused(f"out of range: {token[:20]!r}")
        yield value


def profile_points(data):
    values = numbers(data)

    def triple():
        got = []
        for v in values:
            got.append(v)
            if len(got) == 3:
                return tuple(got)
        return None

    first = triple()
    if first is None:
        raise Refused("no point")
    prefixes = False
    if first[0] < 0:
        kind = int(math.fmod(first[0], 65536.0)) % 65536
        prefixes = kind == 65534
        first = triple()
        if first is None or (prefixes and triple() is None):
            raise Refused("no point")
    points = [first]
    while True:
        point = triple()
        if point is None:
            return points
        terminator = point[0] < 0 and point[1] < 0
        if prefixes and triple() is None and not terminator:
            return points
        if terminator:
            return points
        points.append(point)


def stretches(points):
    found, previous = [], IMPLIED_START
    for x, r, wall in points:
        if wall != 0:
            found.append((previous[0], previous[1], x, r, wall))
        previous = (x, r)
    return found


# ---- The union, by shapely ------------------------------------------------------------------

def power_of_two_above(values):
    largest = max((abs(v) for v in values), default=0.0)
    return math.frexp(largest)[1] if largest > 0 else 0


def region(x0, r0, x1, r1, wall):
    """Below |r|, and for a positive wall above r - wall, between x0 and x1."""
    if x0 == x1:
        return None
    if r0 * r1 < 0:
        t = r0 / (r0 - r1)
        xc = x0 + (x1 - x0) * t
        pieces = [Polygon([(x0, 0), (xc, 0), (x0, abs(r0))]),
                  Polygon([(xc, 0), (x1, 0), (x1, abs(r1))])]
        outer = unary_union([p for p in pieces if p.area > 0])
    else:
        outer = Polygon([(x0, 0), (x1, 0), (x1, abs(r1)), (x0, abs(r0))])
    if wall > 0 and outer.area > 0:
        low = min(r0, r1) - wall - 1
        bore = Polygon([(x0, low), (x1, low), (x1, r1 - wall), (x0, r0 - wall)])
        outer = outer.difference(bore)
    return outer if outer.area > 0 else None


def union_of(found):
    """The union in coordinates scaled by powers of two (exact) to below 1 on each axis; the
    scales come back with it."""
    with_volume = [s for s in found if s[0] != s[2] and (s[1] != 0 or s[3] != 0)]
    ex = power_of_two_above([v for s in with_volume for v in (s[0], s[2])])
    er = power_of_two_above([v for s in with_volume for v in (s[1], s[3])])
    regions = []
    for x0, r0, x1, r1, wall in with_volume:
        # A wall of twice the radius bores below the axis as any thicker one does.
        wall = min(wall, 2 * max(abs(r0), abs(r1)))
        piece = region(math.ldexp(x0, -ex), math.ldexp(r0, -er), math.ldexp(x1, -ex),
                       math.ldexp(r1, -er), math.ldexp(wall, -er))
        if piece is not None:
            regions.append(piece)
    return unary_union(regions), ex, er


def moment(union):
    """The integral of the radius over the region: its area times its centroid's height."""
    return union.area * union.centroid.y if union.area > 0 else 0.0


# ---- The mesh -------------------------------------------------------------------------------

def read_obj(text):
    vertices, faces = [], []
    for line in text.splitlines():
        parts = line.split()
        if parts and parts[0] == "v":
            vertices.append(tuple(float(p) for p in parts[1:4]))
        elif parts and parts[0] == "f":
            faces.append(tuple(int(p.split("/")[0]) - 1 for p in parts[1:4]))
    return vertices, faces


def outline_integrals(vertices, faces, ex, er, eps):
    """Area and moment of the outline's loops, taken from the mesh's vertices at angle 0 (third
    coordinate 0, second not negative): each edge between two of them, run the way the triangle
    on the angle's positive side runs it. Edges along the axis, which the mesh leaves out, add
    nothing to either integral. With each a bound on the rounding of the vertices (eps of each
    coordinate)."""
    at_zero = [v[2] == 0 and v[1] >= 0 for v in vertices]
    area = moment_sum = area_error = moment_error = 0.0
    for face in faces:
        for k in range(3):
            a, b, c = face[k], face[(k + 1) % 3], face[(k + 2) % 3]
            if at_zero[a] and at_zero[b] and not at_zero[c] and vertices[c][2] > 0:
                xa, ya = math.ldexp(vertices[a][0], -ex), math.ldexp(vertices[a][1], -er)
                xb, yb = math.ldexp(vertices[b][0], -ex), math.ldexp(vertices[b][1], -er)
                area += (xa * yb - xb * ya) / 2
                moment_sum -= (xb - xa) * (ya * ya + ya * yb + yb * yb) / 6
                dx = [eps * abs(v) + GRID_STEP for v in (xa, xb)]
                dy = [eps * abs(v) + GRID_STEP for v in (ya, yb)]
                area_error += sum(dx) * (abs(ya) + abs(yb)) + (abs(xa) + abs(xb)) * sum(dy)
                moment_error += (sum(dx) * (ya * ya + yb * yb)
                                 + (abs(xa) + abs(xb)) * (abs(ya) + abs(yb)) * sum(dy)) * 2
    # The side chosen turns every loop the same way; which way depends on the piece's up.
    sign = 1 if area >= 0 else -1
    return sign * area, sign * moment_sum, area_error, moment_error


def mesh_moment(vertices, faces, ex, er, eps):
    """The mesh's signed volume over N sin(2 pi / N): the moment of the outline it was made of;
    with a bound on its rounding."""
    total = error = 0.0
    for a, b, c in faces:
        p, q, s = ([math.ldexp(v[0], -ex), math.ldexp(v[1], -er), math.ldexp(v[2], -er)]
                   for v in (vertices[a], vertices[b], vertices[c]))
        terms = (p[0] * (q[1] * s[2] - q[2] * s[1]), p[1] * (q[0] * s[2] - q[2] * s[0]),
                 p[2] * (q[0] * s[1] - q[1] * s[0]))
        total += (terms[0] - terms[1] + terms[2]) / 6
        largest = max(abs(c) for c in p + q + s)
        error += (eps * 4 * sum(abs(t) for t in terms) + 12 * GRID_STEP * largest * largest) / 6
    factor = SEGMENTS * math.sin(2 * math.pi / SEGMENTS)
    return abs(total) / factor, error / factor


def coordinate_precision(text):
    """The relative rounding of the mesh's coordinates: a float's where no number has more
    digits than a float needs (9), a double's otherwise."""
    digits = max((len(re.sub(r"[-.]|e.*", "", t).lstrip("0")) for line in text.splitlines()
                  if line.startswith("v ") for t in line.split()[1:]), default=0)
    return 2.0**-23 if digits <= 9 else 2.0**-51


# ---- One case -------------------------------------------------------------------------------

# Below this area (in coordinates below 1 on each axis) a refusal is no loss.
TOLERANCE = 2e-6
# The union's grid step, with its largest coordinates below 1 on each axis: 2^-50, and as much
# again for Clipper's intersections.
GRID_STEP = 2.0**-49
RANGE_REFUSALS = ("too large", "too small", "precision")


def check(program, name, data):
    try:
        found = stretches(profile_points(data))
    except Refused as reason:
        found, refused = None, str(reason)
    result = subprocess.run([program, "-f", "obj", "--axis", "x", "-n", str(SEGMENTS)], input=data,
                            capture_output=True)
    message = result.stderr.decode(errors="replace").strip()
    if found is None:
        if result.returncode != 2:
            raise AssertionError(f"status {result.returncode} for a profile refused ({refused})")
        return f"refused as expected ({refused})"
    union, ex, er = union_of(found)
    expected_area, expected_moment = union.area, moment(union)
    if result.returncode != 0:
        if result.returncode == 2 and (expected_area < TOLERANCE
                                       or any(r in message for r in RANGE_REFUSALS)):
            return f"status 2 with area {expected_area:.3g}: {message.splitlines()[-1]}"
        raise AssertionError(f"status {result.returncode} where shapely finds area "
                             f"{expected_area!r}: {message}")
    text = result.stdout.decode()
    vertices, faces = read_obj(text)
    eps = coordinate_precision(text)
    area, loops_moment, area_error, moment_error = outline_integrals(vertices, faces, ex, er, eps)
    volume_moment, volume_error = mesh_moment(vertices, faces, ex, er, eps)
    for what, got, expected, error in (
            ("area", area, expected_area, area_error),
            ("moment of the loops", loops_moment, expected_moment, moment_error),
            ("moment of the mesh", volume_moment, expected_moment, volume_error + moment_error)):
        if abs(got - expected) > error + 1e-12:
            raise AssertionError(f"{what} {got!r} (scaled by 2^{ex}, 2^{er}), shapely "
                                 f"{expected!r}, allowed {error:.3g} for rounding")
    return (f"area {math.ldexp(area, ex + er):.9g}, Pappus volume "
            f"{2 * math.pi * math.ldexp(loops_moment, ex + 2 * er):.9g} as shapely")


def corpus_profile(data):
    """A fuzz input as a profile: the text after its two choice bytes, or its raw stretches
    written as points. None where a stretch's start would end the profile."""
    if len(data) < 2:
        return None
    if data[1] % 2 == 0:
        return data[2:]
    lines = [b"-1 0 8"]
    for at in range(2, len(data) - 39, 40):
        values = struct.unpack_from("<5d", data, at)
        if not all(math.isfinite(v) for v in values):
            continue
        x0, r0, x1, r1, wall = values
        if (len(lines) > 1 and x0 < 0 and r0 < 0) or (x1 < 0 and r1 < 0):
            return None
        lines.append(f"{x0!r} {r0!r} 0 {x1!r} {r1!r} {wall!r}".encode())
        if len(lines) > 300:
            break
    return b"\n".join(lines + [b"-1 -1 -1\n"])


def main():
    program, corpus = sys.argv[1], sys.argv[2]
    table = {name: text.encode() for name, text in CASES.items()}
    for name, (profile, _, _) in outlines_test.CASES.items():
        if profile is not None:
            table["outline " + name] = profile.encode()
    for name in sorted(os.listdir(corpus)):
        with open(os.path.join(corpus, name), "rb") as f:
            table["corpus " + name] = corpus_profile(f.read())
    failures = 0
    for name, data in table.items():
        if data is None:
            print(f"{name}: skipped: raw stretches with a start that would end a profile")
            continue
        try:
            print(f"{name}: {check(program, name, data)}")
        except AssertionError as error:
            failures += 1
            print(f"{name}: FAILED: {error}")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
