#!/usr/bin/env python3
"""Writes a lathe file from a profile, to make test files for kestrim:

    make_lathe.py PROFILE.dat NAME.lat      (PROFILE.dat may be - for standard input)

A lathe file holds a division index at offset 14 (into 3, 4, 5, 6, 8, 9, 10, 12, 15, 18, 20, 24,
30, 36, 40, 45, 60, 72, 90, 120), a signed 16-bit little-endian point count at offset 48 and the
points from offset 50, each a 16-bit x then a 16-bit radius. Nothing else in it is read.

The profile's points (up to its terminator) become the lathe points; their x and radius must be
whole numbers from -32768 to 32767, and their walls are not kept (kestrim writes the first point
with wall 0 and the rest solid). The header's segment count picks the division index when it is
in the table; otherwise the file gets 24 divisions.
"""

import struct
import sys

DIVISIONS = [3, 4, 5, 6, 8, 9, 10, 12, 15, 18, 20, 24, 30, 36, 40, 45, 60, 72, 90, 120]


def fail(message):
    sys.exit("make_lathe.py: " + message)


def read_profile(text):
    try:
        numbers = [float(t) for t in text.split()]
    except ValueError as error:
        fail("not a profile: %s" % error)
    triples = [numbers[i:i + 3] for i in range(0, len(numbers) - 2, 3)]
    if not triples:
        fail("the profile holds no point")
    divisions = 24
    if triples[0][0] < 0:
        segments = int(triples[0][2]) % 256
        divisions = segments if segments in DIVISIONS else 24
        triples = triples[1:]
    points = []
    for i, (x, radius, _) in enumerate(triples):
        if i > 0 and x < 0 and radius < 0:
            break
        if x != int(x) or radius != int(radius) or not all(-32768 <= v <= 32767 for v in (x, radius)):
            fail("point %d (%g, %g): a lathe file holds whole numbers from -32768 to 32767"
                 % (i + 1, x, radius))
        points.append((int(x), int(radius)))
    return divisions, points


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source = sys.stdin if sys.argv[1] == "-" else open(sys.argv[1])
    divisions, points = read_profile(source.read())
    data = bytearray(50)
    data[14] = DIVISIONS.index(divisions)
    data[48:50] = struct.pack("<h", len(points))
    for x, radius in points:
        data += struct.pack("<hh", x, radius)
    with open(sys.argv[2], "wb") as f:
        f.write(data)
    print("%s: %d points, %d divisions" % (sys.argv[2], len(points), divisions))


if __name__ == "__main__":
    main()
