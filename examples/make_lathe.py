#!/usr/bin/env python3
"""Writes bell.lat, a small lathe file of our own (a solid bell), for kestrim to import.

A lathe file holds a division index at offset 14 (into 3, 4, 5, 6, 8, 9, 10, 12, 15, 18, 20, 24,
30, 36, 40, 45, 60, 72, 90, 120), a signed 16-bit little-endian point count at offset 48 and the
points from offset 50, each a 16-bit x then a 16-bit radius. Nothing else in it is read.
"""

import math
import struct

DIVISION_INDEX = 11  # 24 divisions
points = [(0, 0), (0, 30)]
for step in range(13):
    angle = math.radians(90 * step / 12)
    points.append((int(round(40 - 38 * math.cos(angle))), int(round(30 + 45 * math.sin(angle)))))

data = bytearray(50)
data[14] = DIVISION_INDEX
data[48:50] = struct.pack("<h", len(points))
for x, radius in points:
    data += struct.pack("<hh", x, radius)
with open("bell.lat", "wb") as f:
    f.write(data)
print("bell.lat: %d points" % len(points))
