#!/usr/bin/env python3
"""An independent model of velorin for well-formed profiles, written straight from the format's
description, for differential testing: reference.py DIALECT TAB_WIDTH < profile > scene, or
scene(dialect, tab_width, profile_text) from another script.

Python's float arithmetic is IEEE double without fused operations, its "%g" and "%f" give the same
text as C's printf, and math.sin and math.cos come from the same C library.
"""

import math
import sys

NOTICE = "(c) 2026 the lathe tools authors"
NEAR_ZERO = 1e-10
GROWTH = 1.001
PI_APPROX = 3.141592653589

out = []
tab = 4
depth = 0


def w(text):
    out.append(text)


def ind():
    w(" " * (tab * depth))


def i_in():
    global depth
    depth += 1


def i_out():
    global depth
    depth = max(0, depth - 1)


def g(v):
    return "%g" % v


def low(v):
    return v / GROWTH if v > 0 else v * GROWTH


def high(v):
    return v * GROWTH if v >= 0 else v / GROWTH


def apex(x1, r1, x2, r2):
    return x2 - ((x2 - x1) / (r2 - r1)) * r2


def box(lo, r, hi):
    ind()
    w("box { <%s %s %s>  <%s %s %s> }\n" % (g(lo), g(-r), g(-r), g(hi), g(r), g(r)))


def vivid(px, pr, x, r, wall):
    def cone(half_end, bx, br, ax, ar):
        ind()
        w("cone { base %s 0.0 0.0  base_radius %s%s" % (g(bx), g(br), half_end))
        i_in()
        ind()
        w("apex %s 0.0 0.0  apex_radius %s }\n" % (g(ax), g(ar)))
        i_out()

    def clamp(v):
        return v if v > 0 else 0.0

    cone("   ", px, pr, x, r)
    if wall > 0:
        cone("  ", px, clamp(pr - wall), x, clamp(r - wall))
        cone("  ", px, clamp(pr), px, clamp(pr - wall))
        cone("  ", x, clamp(r), x, clamp(r - wall))


def radii_equal(px, pr, x, r):
    # Radii within 1e-5 of the stretch's size make a cylinder (px after a face has grown it).
    d = abs(pr - r)
    return d < NEAR_ZERO or d <= 1e-5 * max(abs(pr), abs(r), abs(x - px))


def pov(two, px, pr, x, r, wall):
    if abs(px - x) < NEAR_ZERO:
        if abs(wall) <= NEAR_ZERO:
            return
        px = px * GROWTH
    x_lo = px if px < x else x
    x_hi = px if px > x else x
    r_max = pr if pr > r else r
    if not two:
        ind(); w("object\n"); ind(); w("{\n"); i_in()
    ind(); w("intersection\n"); ind(); w("{\n"); i_in()

    def translate(a, inverse):
        tail = " inverse }\n" if inverse else " }\n"
        return ("  translate %s*x" % g(a) if two else "  translate <%s 0 0>" % g(a)) + tail

    outer = 0.0
    if radii_equal(px, pr, x, r):
        if abs(pr) > NEAR_ZERO:
            ind(); w("quadric { Cylinder_X  scale <1 %s %s> }\n" % (g(pr), g(pr)))
    else:
        if abs(pr) < NEAR_ZERO:
            outer = 0.0 if abs(px) < NEAR_ZERO else px
        elif abs(r) < NEAR_ZERO:
            outer = 0.0 if abs(x) < NEAR_ZERO else x
        else:
            outer = apex(px, pr, x, r)
        ind(); w("quadric { QCone_X  ")
        if abs(pr) < NEAR_ZERO:
            w("scale <%s %s %s>" % (g(abs(outer - x)), g(r), g(r)))
        else:
            w("scale <%s %s %s>" % (g(abs(outer - px)), g(pr), g(pr)))
        w(translate(outer, False))
    if wall > 0 and (pr - wall > 0 or r - wall > 0):
        if radii_equal(px, pr, x, r):
            if pr - wall > 0:
                ind()
                w("quadric { Cylinder_X  scale <1%s %s %s> inverse }\n"
                  % ("," if two else "", g(pr - wall), g(pr - wall)))
        elif max(pr - wall, r - wall) >= NEAR_ZERO:
            a, b = pr - wall, r - wall
            if abs(a) < NEAR_ZERO:
                inner = px
            elif abs(b) < NEAR_ZERO:
                inner = x
            elif abs(pr) >= NEAR_ZERO:
                inner = (a / pr) * (outer - px) + px
            else:
                inner = apex(px, a, x, b)
            if a >= NEAR_ZERO:
                scale = "scale <%s %s %s>" % (g(abs(inner - px)), g(a), g(a))
                bore_x = px
            else:
                scale = "scale <%s %s %s>" % (g(abs(inner - x)), g(b), g(b))
                bore_x = x
            if (a >= NEAR_ZERO and b <= -NEAR_ZERO) or (a <= -NEAR_ZERO and b >= NEAR_ZERO):
                ind(); w("intersection\n"); ind(); w("{\n"); i_in()
                ind(); w("quadric { QCone_X  " + scale + translate(inner, False))
                ind()
                if bore_x < inner:
                    w("plane { <1 0 0> %s }\n" % g(inner))
                else:
                    w("plane { <-1 0 0> %s }\n" % g(-inner))
                ind(); w("inverse\n")
                i_out(); ind(); w("}\n")
            else:
                ind(); w("quadric { QCone_X  " + scale + translate(inner, True))
    box(x_lo, r_max, x_hi)
    if not two:
        i_out(); ind(); w("} // intersection\n")
    ind(); w("bounded_by\n"); ind(); w("{\n"); i_in()
    box(low(x_lo), r_max * GROWTH, high(x_hi))
    i_out(); ind(); w("}\n")
    ind(); w("texture\n"); ind(); w("{\n"); i_in(); ind(); w("LatheWorkTex\n"); i_out(); ind(); w("}\n")
    i_out(); ind(); w("} // intersection\n" if two else "} // object\n")


def raw(px, pr, x, r, wall, segments, prefix):
    step = (2 * PI_APPROX) / segments
    # circle: position, radius (decides the triangles), previous y, previous z, corner distance
    circles = [[px, pr, 0.0, pr, pr], [x, r, 0.0, r, r], [px, pr - wall, 0.0, pr - wall, pr - wall],
               [x, r - wall, 0.0, r - wall, r - wall]]
    a, b = pr - wall, r - wall
    if (a > 0 and b < 0) or (a < 0 and b > 0):
        # the inner surface ends on the axis where its radius reaches 0
        negative = circles[3] if b < 0 else circles[2]
        negative[0], negative[2], negative[3], negative[4] = apex(px, a, x, b), 0.0, 0.0, 0.0
    lead = "%s %s %s  " % tuple(g(v) for v in prefix) if prefix[0] >= 0 else ""

    def corner(p, y, z):
        return "%s %s %s" % (g(p), g(y), g(z))

    a = step
    for _ in range(segments):
        s, c = math.sin(a), math.cos(a)
        surfaces = [(0, 1)] + ([(2, 3)] if wall >= 0 else [])
        for i, j in surfaces:
            P, C = circles[i], circles[j]
            p_now = (P[4] * s, P[4] * c)
            c_now = (C[4] * s, C[4] * c)
            if P[1] > 0:
                w(lead + corner(P[0], *p_now) + "  " + corner(C[0], C[2], C[3]) + "  "
                  + corner(P[0], P[2], P[3]) + "\n")
            if C[1] > 0:
                w(lead + corner(P[0], *p_now) + "  " + corner(C[0], *c_now) + "  "
                  + corner(C[0], C[2], C[3]) + "\n")
            P[2], P[3] = p_now
            C[2], C[3] = c_now
        a += step


def scene(dialect, tab_width, text):
    """The scene velorin writes for the profile text with -DIALECT -tTAB_WIDTH."""
    global out, tab, depth
    out, tab, depth = [], tab_width, 0
    numbers = [float(t) for t in text.split()]
    pos = [0]

    def triple():
        t = numbers[pos[0]:pos[0] + 3]
        pos[0] += 3
        return t

    kind, segments, prefix = 0, 8, [-1.0, -1.0, -1.0]
    t = triple()
    if t[0] < 0:
        kind = ((int(t[0]) + 32768) % 65536) - 32768
        segments = int(t[2]) % 256
        t = triple()
    if kind == -2:
        prefix = triple()
    header = {"p1": "// POVRAY 1.0 object created by Velorin v2.10 " + NOTICE + "\n",
              "p2": "// POVRAY 2.0 object created by Velorin v2.10 " + NOTICE + "\n"}
    if dialect in header:
        w(header[dialect])
        w("// See suggested camera vectors at end of this file\n\n//#declare LatheWork =\n")
        i_in(); ind(); w("composite\n" if dialect == "p1" else "merge\n"); ind(); w("{\n"); i_in()
    elif dialect == "v":
        w("// Vivid 2.0 object created by Velorin v2.10 " + NOTICE + "\n")
        w("// See overall dimensions of object at end of this file\n\n")
    px, pr = 0.01, 0.01
    min_x, max_x, max_r = 1e8, -1e8, 0.0
    line = 1
    while True:
        x, r, wall = t
        if dialect != "r":
            ind(); w("// ###\n")
            ind(); w("// ### Line %-4d (%s, %s, %s)\n" % (line, g(x), g(r), g(wall)))
        if wall != 0:
            if line == 1:
                min_x, max_x, max_r = 0.01, 0.01, 0.01
            if dialect == "v":
                vivid(px, pr, x, r, wall)
            elif dialect == "r":
                raw(px, pr, x, r, wall, segments, prefix)
            else:
                pov(dialect == "p2", px, pr, x, r, wall)
        max_x = max_x if max_x > x else x
        min_x = min_x if min_x < x else x
        max_r = max_r if max_r > r else r
        px, pr = x, r
        t = triple()
        if kind == -2:
            prefix = triple()
        line += 1
        if t[0] < 0 and t[1] < 0:
            break
    min_x, max_x, max_r = low(min_x), high(max_x), max_r * GROWTH
    dims = "\n// Min X Y Z = %f %f %f    Max X Y Z = %f %f %f\n" % (
        min_x, -max_r, -max_r, max_x, max_r, max_r)
    if dialect in ("p1", "p2"):
        ind(); w("bounded_by\n"); ind(); w("{\n"); i_in()
        box(min_x, max_r, max_x)
        i_out(); ind(); w("}\n"); i_out()
        ind(); w("} // composite\n" if dialect == "p1" else "} // union\n"); i_out()
        centre = (max_x - min_x) / 2 + min_x
        length, width = abs(max_x - min_x), 2.4 * max_r
        distance = length if length > width else width
        w("\n#declare Look_At = <%s 0 0>  // Center of object\n" % g(centre))
        w("#declare Location = <%s 0 %s>  // Good camera position\n" % (g(centre), g(-distance)))
        w(dims)
    elif dialect == "v":
        w(dims)
    return "".join(out)


def main():
    sys.stdout.write(scene(sys.argv[1], int(sys.argv[2]), sys.stdin.read()))


if __name__ == "__main__":
    main()
