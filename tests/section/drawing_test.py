#!/usr/bin/env python3
"""Drawings read by velorin-mesh against an independent reading: svgelements parses the same
drawing, shapely fills each shape by its rule, folds the fills about the center line and unites
them; the mesh's volume is Pappus's times N sin(2 pi / N) / (2 pi) at -n N. Then the refusals,
the warnings, and every example profile and thin rod back from its own -f svg drawing.

drawing_test.py VELORIN_MESH EXAMPLES_FOLDER
"""

import glob
import gzip
import io
import math
import os
import shutil
import subprocess
import sys
import tempfile
from fractions import Fraction
from xml.etree import ElementTree

# Skipped only where an outside module is missing; the tree's own helpers must import.
try:
    import svgelements
    from shapely.geometry import LineString, Point, Polygon, box
    from shapely.ops import polygonize, unary_union
except ImportError as missing:
    print(f"{missing.name} is not installed: skipped")
    sys.exit(77)
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "mesh"))
import mesh_check
import outlines_test

N = 256
failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def page(body, attributes='width="100mm" height="100mm" viewBox="0 0 100 100"'):
    return ('<svg xmlns="http://www.w3.org/2000/svg" '
            'xmlns:xlink="http://www.w3.org/1999/xlink" %s>%s</svg>' % (attributes, body))


AXIS = '<line x1="50" y1="0" x2="50" y2="100" style="stroke:black"/>'
HALF = '<rect x="50" y="20" width="20" height="60"/>'


def inkscape_page(guides, body):
    """A page as Inkscape 1.x saves it, with guides at user x (orientation 1,0: vertical) or
    y (0,-1: horizontal)."""
    return page('<sodipodi:namedview id="namedview1" inkscape:document-units="mm">%s'
                '</sodipodi:namedview>%s' % (''.join(
                    '<sodipodi:guide position="%s" orientation="%s" id="guide%d" '
                    'inkscape:locked="false"/>' % (position, orientation, i + 1)
                    for i, (position, orientation) in enumerate(guides)), body),
                'xmlns:sodipodi="http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd" '
                'xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" '
                'width="100mm" height="100mm" viewBox="0 0 100 100"')


# OpenSCAD's export of translate([5,0]) square([20,70]): the page fits the drawing, so its left
# edge is x = 5; revolved about x = 0 it is a tube of bore 5.
OPENSCAD_SQUARE = ('<svg width="20mm" height="70mm" viewBox="5 -70 20 70" '
                   'xmlns="http://www.w3.org/2000/svg" version="1.1">\n'
                   '<path d="M 5,-0 L 25,-0 L 25,-70 L 5,-70 z" stroke="black" fill="lightgray" '
                   'stroke-width="0.5"/>\n</svg>\n')
# A whole silhouette about the origin of a CAD program's drawing.
CAD_ORIGIN = page('<path d="M -10 0 L 10 0 L 5 -30 L -5 -30 Z"/>',
                  'width="40mm" height="50mm" viewBox="-20 -40 40 50"')
# Inkscape's Path > Union left the edge meant for the axis 0.000049 mm off it.
HAIRLINE = page(AXIS + '<path d="M 50.000049 20 H 70 V 80 H 50.000049 Z"/>')

# Illustrator's default export: a style sheet of classes, the cavity by .st0's even-odd rule, a
# construction shape hidden by its class, the center line an outline.
ILLUSTRATOR = ('<?xml version="1.0" encoding="utf-8"?>\n'
               '<svg version="1.1" id="Layer_1" xmlns="http://www.w3.org/2000/svg" '
               'xmlns:xlink="http://www.w3.org/1999/xlink" x="0px" y="0px" width="100mm" '
               'height="100mm" viewBox="0 0 100 100" style="enable-background:new 0 0 100 100;" '
               'xml:space="preserve">\n'
               '<style type="text/css">\n'
               '\t.st0{fill-rule:evenodd;clip-rule:evenodd;}\n'
               '\t.st1{fill:none;stroke:#000000;stroke-miterlimit:10;}\n'
               '\t.st2{display:none;}\n'
               '</style>\n'
               '<line class="st1" x1="50" y1="0" x2="50" y2="100"/>\n'
               '<path class="st0" d="M50,10h30v80H50V10z M60,30h10v30H60V30z"/>\n'
               '<rect x="50" y="90" class="st2" width="40" height="5"/>\n'
               '</svg>\n')
# matplotlib's patches, each clipped to the axes by a clipPath in <defs>, styled inline.
MATPLOTLIB = page(AXIS + '<defs><clipPath id="p0c1a2b3"><rect x="50" y="20" width="30" '
                  'height="40"/></clipPath></defs>'
                  '<g id="patch_1"><path d="M 50 10 L 90 10 L 90 90 L 50 90 z" '
                  'clip-path="url(#p0c1a2b3)" style="fill: #1f77b4; stroke-linejoin: miter"/></g>'
                  '<g id="patch_2"><path d="M 50 50 L 60 50 L 60 95 L 50 95 z" '
                  'clip-path="url(#p0c1a2b3)" style="fill: #ff7f0e"/></g>')
# A rect 70 mm tall clipped to 40 mm.
CLIPPED = page(AXIS + '<clipPath id="c"><rect x="50" y="10" width="40" height="40"/></clipPath>'
               '<rect x="50" y="10" width="20" height="70" clip-path="url(#c)"/>')
FRAME = page(AXIS + HALF + '<rect id="frame" x="1" y="1" width="98" height="98" '
             'style="fill:none;stroke:black"/>')

# name, drawing, and where svgelements does not read it as a browser does, the volume: each read
# by both sides.
CASES = [
    ("mm page, rect on the axis", page(AXIS + '<rect x="50" y="20" width="20" height="60"/>')),
    ("px page without size", '<svg xmlns="http://www.w3.org/2000/svg">'
     '<rect x="0" y="10" width="40" height="60"/></svg>'),
    ("scaled, offset viewBox", page('<rect x="0" y="0" width="8" height="30"/>',
                                    'width="60mm" height="90mm" viewBox="-5 -5 20 30"')),
    ("nested transforms", page(AXIS + '<g transform="translate(50 10)"><g transform="scale(2 1) '
                               'rotate(10)"><rect x="0" y="0" width="10" height="40"/></g></g>')),
    ("arcs, all four flag pairs", page(AXIS + ''.join(
        '<path d="M 50 %d a 12 9 30 %d %d 0 14 z"/>' % (10 + 22 * i, large, sweep)
        for i, (large, sweep) in enumerate([(0, 0), (0, 1), (1, 0), (1, 1)])))),
    ("rounded rect", page(AXIS + '<rect x="55" y="10" width="25" height="70" rx="6" ry="4"/>')),
    ("circle on the axis: a sphere", page(AXIS + '<circle cx="50" cy="50" r="30"/>')),
    ("ring off the axis: a torus", page(AXIS + '<circle cx="75" cy="50" r="10"/>')),
    ("whole silhouette, folded", page(AXIS + '<path d="M 30 90 C 20 60 45 40 40 10 L 60 10 '
                                      'C 55 40 80 60 70 90 Z"/>')),
    ("outline without fill", page(AXIS + '<ellipse cx="60" cy="40" rx="8" ry="25" '
                                  'style="fill:none;stroke:black"/>')),
    ("hole by even-odd", page(AXIS + '<path fill-rule="evenodd" d="M 50 10 H 80 V 90 H 50 Z '
                              'M 60 30 H 70 V 60 H 60 Z"/>')),
    ("hole by reversed winding", page(AXIS + '<path d="M 50 10 H 80 V 90 H 50 Z '
                                      'M 60 30 V 60 H 70 V 30 Z"/>')),
    ("quadratic and smooth curves", page(AXIS + '<path d="M 50 90 Q 90 70 70 50 T 60 20 '
                                         'L 55 15 C 60 12 70 10 65 8 S 60 5 50 5 Z"/>')),
    ("use and defs", page(AXIS + '<defs><rect id="r" width="10" height="10"/></defs>'
                          '<use xlink:href="#r" x="50" y="10"/><use xlink:href="#r" x="55" '
                          'y="30" transform="scale(1 2)"/>')),
    ("preserveAspectRatio, a wide viewBox in a tall page",
     page('<line x1="10" y1="0" x2="10" y2="10"/><rect x="10" y="2" width="15" height="6"/>',
          'width="50mm" height="100mm" viewBox="0 0 40 10" preserveAspectRatio="xMidYMax meet"')),
    ("a hidden group", page(AXIS + '<rect x="50" y="10" width="10" height="10"/>'
                            '<g style="display:none"><rect x="50" y="50" width="30" height="10"/>'
                            '</g>')),
    ("hidden shapes", page(AXIS + '<rect x="50" y="10" width="10" height="10"/>'
                           '<rect x="50" y="50" width="30" height="10" style="display:none"/>'
                           '<rect x="50" y="70" width="30" height="10" visibility="hidden"/>')),
    ("OpenSCAD's export of a square off the origin: a tube", OPENSCAD_SQUARE),
    ("a CAD drawing, the origin inside the page", CAD_ORIGIN),
    ("center line of two segments", page('<path d="M 50,0 V 50 V 100"/>' + HALF)),
    ("dashed center line drawn as pieces", page(
        '<path d="M50 0 V10 M50 20 V30 M50 40 V50 M50 60 V70 M50 80 V90"/>' + HALF)),
    ("a closed path back along the center line", page('<path d="M 50 0 V 100 Z"/>' + HALF)),
    ("dashed center line drawn as separate lines", page(''.join(
        '<line x1="50" y1="%d" x2="50" y2="%d" stroke="black"/>' % (y, y + 10)
        for y in range(0, 100, 20)) + HALF)),
    # A browser takes the width from the viewBox's proportions: 100 by 200 user units at 100 mm
    # tall is 50 mm wide, a rect of radius 10 and height 50.
    ("a height alone beside a viewBox", page(AXIS + '<rect x="50" y="0" width="20" height="100"/>',
                                             'height="100mm" viewBox="0 0 100 200"'),
     math.pi * 10 ** 2 * 50),
    ("a width alone beside a viewBox", page(AXIS + '<rect x="50" y="0" width="20" height="100"/>',
                                            'width="50mm" viewBox="0 0 100 200"'),
     math.pi * 10 ** 2 * 50),
    # Straight in its own coordinates, a hair off straight on the page.
    ("center line of two segments in a turned layer", page(
        '<g transform="rotate(90 50 50)"><path d="M 0.3 50 H 30.7 H 100"/></g>' + HALF)),
    ("a rect 1e-8 wide beside the center line: a rod, not a second line",
     page(AXIS + '<rect x="50" y="0" width="1e-8" height="100"/>')),
    ("Inkscape's vertical guide where no line is drawn", inkscape_page(
        [("50,60", "1,0"), ("0,30", "0,-1")], HALF)),
    ("a drawn line wins over a guide", inkscape_page([("60,0", "-1,0")], AXIS + HALF)),
    ("an edge a hair off the axis (Inkscape's union)", HAIRLINE),
    ("Illustrator's export with a style sheet", ILLUSTRATOR),
    ("matplotlib's clipped patches", MATPLOTLIB),
    ("a clip path", CLIPPED),
    ("an empty clip path hides its shape", page(
        AXIS + '<clipPath id="c"></clipPath><rect x="50" y="10" width="20" height="70" '
        'clip-path="url(#c)"/><rect x="50" y="85" width="10" height="10"/>')),
    ("a clip path on a group, its shapes by their clip rule", page(
        AXIS + '<defs><clipPath id="c"><path clip-rule="evenodd" d="M 50 10 H 80 V 90 H 50 Z '
        'M 50 40 H 80 V 60 H 50 Z"/></clipPath></defs><g clip-path="url(#c)">'
        '<rect x="50" y="0" width="20" height="100"/><circle cx="50" cy="50" r="25"/></g>')),
    ("opacity 0 on a shape", page(AXIS + HALF + '<rect x="50" y="85" width="40" height="10" '
                                  'opacity="0"/>')),
    ("opacity 0 on a layer", page(AXIS + HALF + '<g id="layer2" style="opacity:0">'
                                  '<rect x="50" y="85" width="40" height="10"/></g>')),
    ("fill-opacity 0 on a layer", page(AXIS + HALF + '<g fill-opacity="0"><rect x="50" y="85" '
                                       'width="40" height="10"/></g>')),
    ("fill-opacity 0 over an outline: counted", page(
        AXIS + '<rect x="50" y="30" width="20" height="40" style="fill-opacity:0;stroke:red"/>')),
    ("an unfilled frame, revolved as drawn", FRAME),
    # svgelements lets a class win over an id: the volume is stated, three boxes about the axis
    # 30 mm in radius, 20, 30 and 7 mm tall.
    ("a style sheet's cascade: id over class over type, the style attribute over both", page(
        AXIS + '<style>rect{display:none} .shown{display:inline} #plain{fill-rule:nonzero}'
        ' .ring{fill-rule:evenodd}</style>'
        '<rect class="shown" x="50" y="10" width="30" height="20"/>'
        '<rect x="50" y="40" width="30" height="20"/>'
        '<path id="plain" class="shown ring" d="M 50 60 H 80 V 90 H 50 Z M 55 65 H 75 V 85 H 55 Z"/>'
        '<path class="shown ring" style="fill-rule:nonzero" '
        'd="M 50 92 H 80 V 99 H 50 Z M 55 93 H 75 V 98 H 55 Z"/>'), math.pi * 30**2 * (20 + 30 + 7)),
]


def mesh(program, text, *args, cpu_seconds=None):
    with tempfile.NamedTemporaryFile("wb", suffix=".svg", delete=False) as f:
        f.write(text if isinstance(text, bytes) else text.encode())
    limit = None
    if cpu_seconds:
        import resource

        def limit():
            resource.setrlimit(resource.RLIMIT_CPU, (cpu_seconds, cpu_seconds))
    try:
        return subprocess.run([program, f.name, *args], capture_output=True, preexec_fn=limit)
    finally:
        os.unlink(f.name)


def stats(stderr):
    values = {}
    for line in stderr.decode().splitlines():
        if " = " in line and not line.startswith("###"):
            name, value = line.split(" = ")
            values[name] = float(value)
    return values


def filled(rings, evenodd):
    """The area a ring set paints under its rule: each face of the noded rings is in when its
    winding number says so."""
    lines = [LineString(r + [r[0]]) for r in rings if len(r) >= 3]
    noded = unary_union(lines)
    faces = []
    for face in polygonize(noded):
        p = face.representative_point()
        winding = sum(winding_number(r, p.x, p.y) for r in rings)
        crossings = sum(abs(winding_number(r, p.x, p.y)) % 2 for r in rings)
        if (crossings % 2 == 1) if evenodd else (winding != 0):
            faces.append(face)
    return unary_union(faces)


def winding_number(ring, x, y):
    w = 0
    for (x0, y0), (x1, y1) in zip(ring, ring[1:] + ring[:1]):
        if y0 <= y < y1 and (x1 - x0) * (y - y0) - (x - x0) * (y1 - y0) > 0:
            w += 1
        elif y1 <= y < y0 and (x1 - x0) * (y - y0) - (x - x0) * (y1 - y0) < 0:
            w -= 1
    return w


def encloses_area(points):
    """Whether a subpath's shoelace area, exact on the points svgelements places on the page, is
    more than their rounding could leave: a thin rect's is, a turned line's is not."""
    exact = [(Fraction(p.x), Fraction(p.y)) for p in points]
    twice = sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(exact, exact[1:] + exact[:1]))
    size = max(max(abs(x - exact[0][0]), abs(y - exact[0][1])) for x, y in exact)
    return abs(twice) > 1e-12 * size * size


def vertical_line_x(element):
    """x of an element drawn as straight pieces of one vertical line, no piece enclosing area,
    else None."""
    path = svgelements.Path(element)
    path.reify()
    points = []
    for subpath in path.as_subpaths():
        own = []
        for segment in subpath:
            if isinstance(segment, (svgelements.Line, svgelements.Close)):
                own += [segment.start, segment.end]
            elif not isinstance(segment, svgelements.Move):
                return None
        if own and encloses_area(own):
            return None
        points += own
    xs, ys = [p.x for p in points], [p.y for p in points]
    if points and max(ys) > min(ys) and max(xs) - min(xs) <= 1e-9 * (max(ys) - min(ys)):
        return xs[0]
    return None


def guides_x(text, user_to_page):
    """Inkscape's vertical guides: a guide's orientation is its normal, its position in user
    units."""
    root = ElementTree.fromstring(text)
    found = []
    for guide in root.iter("{http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd}guide"):
        nx, ny = (float(v) for v in guide.get("orientation").split(","))
        if ny == 0 and nx != 0:
            x = float(guide.get("position").split(",")[0])
            found.append(user_to_page.point_in_matrix_space((x, 0)).x)
    return found


def number(values, name):
    try:
        return float(values.get(name, 1))
    except ValueError:
        return 1.0


def painted(element):
    """What a browser paints: nothing at opacity 0, nor where neither fill nor stroke shows."""
    v = element.values
    if number(v, "opacity") <= 0:
        return False
    fill = str(v.get("fill", "black")).strip() != "none" and number(v, "fill-opacity") > 0
    stroke = str(v.get("stroke", "none")).strip() != "none" and number(v, "stroke-opacity") > 0
    return fill or stroke


def shapes_and_clips(node, clips=()):
    """Each shape with the clip paths over it, its own and its groups'."""
    for child in node:
        own = clips + ((child.clip_path,) if getattr(child, "clip_path", None) is not None else ())
        if isinstance(child, svgelements.Shape):
            yield child, own
        elif isinstance(child, svgelements.Group):
            yield from shapes_and_clips(child, own)


def fill_of(element, mm, rule="fill-rule"):
    path = svgelements.Path(element)
    path.reify()
    rings = []
    for sub in path.as_subpaths():
        # Each segment by its own parameter: a path's own point(t) goes by arc length, slowly.
        points = [segment.point(k / 200) for segment in sub
                  if not isinstance(segment, svgelements.Move) for k in range(200)]
        if len(points) >= 3:
            rings.append([(p.x * mm, p.y * mm) for p in points])
    return filled(rings, element.values.get(rule) == "evenodd")


def expected_volume(text):
    drawing = svgelements.SVG.parse(io.StringIO(text), ppi=96)
    mm = 25.4 / 96
    user_to_page = svgelements.Matrix(drawing.viewbox_transform)
    # Without a drawn line or a guide, x = 0 of the user space.
    axis = (guides_x(text, user_to_page) + [user_to_page.point_in_matrix_space((0, 0)).x])[0] * mm
    fills = []
    for element, clips in shapes_and_clips(drawing):
        if element.values.get("display") == "none" or \
                element.values.get("visibility") == "hidden" or not painted(element):
            continue
        line = vertical_line_x(element)
        if line is not None:
            axis = line * mm
            continue
        fill = fill_of(element, mm)
        for clip in clips:
            fill = fill.intersection(unary_union([fill_of(c, mm, "clip-rule") for c in clip
                                                  if isinstance(c, svgelements.Shape)]))
        fills.append(fill)
    shape = unary_union(fills)
    mirrored = unary_union([shape, scale_about(shape, axis)])
    right = mirrored.intersection(box(axis, -1e6, axis + 1e6, 1e6))
    # Pappus: 2 pi times the integral of the distance from the axis.
    return 2 * math.pi * right.area * (right.centroid.x - axis)


def scale_about(geometry, axis):
    from shapely.affinity import scale
    return scale(geometry, xfact=-1, yfact=1, origin=(axis, 0))


def check_clients(program, name, text):
    with tempfile.TemporaryDirectory() as folder:
        obj, stl = os.path.join(folder, "piece.obj"), os.path.join(folder, "piece.stl")
        for path in (obj, stl):
            result = mesh(program, text, "-n", "48", "-o", path, "--stats")
            if result.returncode != 0:
                expect(False, "%s -o %s: %s" % (name, path, result.stderr))
                return
        volume = stats(result.stderr)["volume"]
        try:
            with open(obj) as f:
                vertices, faces, _, _ = mesh_check.read_obj(f.read())
            mesh_check.check_mesh(vertices, faces, volume, tolerance=1e-6)
            if shutil.which("admesh"):
                outlines_test.check_admesh(stl, int(stats(result.stderr)["parts"]))
        except AssertionError as error:
            expect(False, "%s: %s" % (name, error))


def check_independent_reading(program):
    """The volume of each case's STL against the independent reading; its OBJ held to the mesh
    checker's guarantees, its STL to admesh."""
    factor = N * math.sin(2 * math.pi / N) / (2 * math.pi)
    for name, text, *stated in CASES:
        check_clients(program, name, text)
        result = mesh(program, text, "-n", str(N), "-t", "0.0005", "-f", "stl", "-o", "/dev/null",
                      "--stats")
        if result.returncode != 0:
            expect(False, "%s: status %d %s" % (name, result.returncode, result.stderr))
            continue
        got = stats(result.stderr)["volume"]
        want = (stated[0] if stated else expected_volume(text)) * factor
        expect(abs(got - want) <= 5e-3 * want, "%s: volume %.6g, expected %.6g" % (name, got, want))


# name, drawing, the bore: the smallest distance of the mesh from the axis (mm).
BORES = [
    ("OpenSCAD's square, no center line", OPENSCAD_SQUARE, 5),
    ("an edge a hair off the axis lies on it", HAIRLINE, 0),
    ("a bore wider than the tolerance stays", page(AXIS + '<path d="M 50.5 20 H 70 V 80 H 50.5 '
                                                   'Z"/>'), 0.5),
    ("a point a hair left of the axis", page(AXIS + '<path d="M 49.99999 20 L 70 50 L 50 80 '
                                             'Z"/>'), 0),
]


def check_bores(program):
    """The radius of the innermost vertex of each row's OBJ (Y up, so x and z)."""
    with tempfile.TemporaryDirectory() as folder:
        obj = os.path.join(folder, "piece.obj")
        for name, text, bore in BORES:
            result = mesh(program, text, "-n", "64", "-o", obj)
            if result.returncode != 0:
                expect(False, "%s: status %d %s" % (name, result.returncode, result.stderr))
                continue
            with open(obj) as f:
                vertices, _, _, _ = mesh_check.read_obj(f.read())
            inner = min(math.hypot(x, z) for x, _, z in vertices)
            expect(abs(inner - bore) <= 1e-9 * max(bore, 1), "%s: bore %.9g, expected %g" %
                   (name, inner, bore))


def lines(*elements):
    """A page with each element on a line of its own, the first on line 2."""
    return page(''.join('\n' + e for e in elements) + '\n')


SLANT = '<line id="slant" x1="50" y1="0" x2="50.02" y2="100"/>'

# name, drawing, every message it gives after the drawing's name.
WARNINGS = [
    ("OpenSCAD's square, no center line", OPENSCAD_SQUARE,
     ["no center line: the section lies from x = 5 to 25 mm and is revolved about x = 0, which "
      "leaves a bore of radius 5; draw a vertical center line to set the axis"]),
    ("a section on x = 0, no center line", page('<rect x="0" y="0" width="8" height="30"/>'), []),
    ("a section across x = 0, no center line", CAD_ORIGIN, []),
    ("a ring about a center line", page(AXIS + '<circle cx="75" cy="50" r="10"/>'), []),
    ("a line 0.02 mm off vertical, no other", lines(SLANT, HALF),
     ["1 line that is not vertical and encloses no area: ignored ('slant' from x = 50 to 50.02 "
      "mm (line 2)); the axis is x = 0 of the drawing, which has no vertical center line",
      "no center line: the section lies from x = 50 to 70 mm and is revolved about x = 0, which "
      "leaves a bore of radius 50; draw a vertical center line to set the axis"]),
    ("a dimension line, no center line", lines('<line x1="0" y1="95" x2="100" y2="95"/>',
                                                '<rect x="5" y="0" width="20" height="70"/>'),
     ["1 line that is not vertical and encloses no area: ignored (one without id from x = 0 to "
      "100 mm (line 2)); the axis is x = 0 of the drawing, which has no vertical center line",
      "no center line: the section lies from x = 5 to 25 mm and is revolved about x = 0, which "
      "leaves a bore of radius 5; draw a vertical center line to set the axis"]),
    ("a line off vertical beside the center line",
     lines('<line id="axis" x1="50" y1="0" x2="50" y2="100"/>', SLANT, HALF),
     ["1 line that is not vertical and encloses no area: ignored ('slant' from x = 50 to 50.02 "
      "mm (line 3)); the axis is the center line 'axis' at x = 50 mm (line 2)"]),
    ("four lines off vertical, a dashed center line",
     lines('<path d="M 20 0 L 30 10 M 40 20 L 50 30"/>', '<path d="M50 0 V10 M50 20 V30"/>',
           *('<line x1="%d" y1="0" x2="0" y2="9"/>' % x for x in (1, 2, 3)), HALF),
     ["4 lines that are not vertical and enclose no area: ignored (one without id from x = 20 to "
      "50 mm (line 2), one without id from x = 0 to 1 mm (line 4), one without id from x = 0 to 2 "
      "mm (line 5) and 1 more); the axis is the center line without id at x = 50 mm (line 3)"]),
    ("a line off vertical beside a guide", inkscape_page([("50,0", "1,0")], SLANT + HALF),
     ["1 line that is not vertical and encloses no area: ignored ('slant' from x = 50 to 50.02 "
      "mm (line 1)); the axis is the guide 'guide1' at x = 50 mm"]),
]


WARNINGS += [
    ("an unfilled frame around the piece", FRAME,
     ["the unfilled rect 'frame' encloses every other shape: revolved as part of the piece"]),
    ("an unfilled frame without id", lines(AXIS, HALF, '<path d="M 1 1 H 99 V 99 H 1 Z" '
                                           'fill="none" stroke="black"/>'),
     ["the unfilled path (line 4) encloses every other shape: revolved as part of the piece"]),
    ("an outline beside the rest is no frame", page(AXIS + HALF + '<rect x="75" y="20" '
                                                    'width="20" height="60" fill="none" '
                                                    'stroke="red"/>'), []),
    ("a filled rect around the rest is no outline", page(AXIS + HALF + '<rect x="1" y="1" '
                                                         'width="98" height="98"/>'), []),
    ("Illustrator's style sheet", ILLUSTRATOR,
     ["properties of the style sheet that do not change the section are not read: "
      "stroke-miterlimit"]),
    ("selectors and at-rules not followed", lines(
        '<style>g > rect, a:hover {fill:none} rect.a {stroke:red;font-size:2px} '
        '@media print {rect {display:none}} @import url(x.css);</style>', AXIS, HALF),
     ["rules of the style sheet that are not followed (only type, class and id selectors are): "
      "a:hover, g > rect",
      "at-rules of the style sheet that are not followed: @import, @media",
      "properties of the style sheet that do not change the section are not read: font-size"]),
    ("a mask on a shape", lines('<mask id="m"><rect width="100" height="100" fill="white"/>'
                                '</mask>', AXIS, '<rect id="r" x="50" y="20" width="20" '
                                'height="60" mask="url(#m)"/>'),
     ["the mask 'm' of the rect 'r' (line 4) is not applied: 1 shape drawn whole"]),
    ("a filter on a layer", lines('<filter id="blur"><feGaussianBlur stdDeviation="2"/></filter>',
                                  AXIS, '<g id="layer1" style="filter:url(#blur)">', HALF,
                                  '<rect x="50" y="0" width="9" height="9" opacity="0"/>',
                                  '<rect x="50" y="90" width="9" height="9" fill="none"/>',
                                  '</g>'),
     ["the filter 'blur' of the g 'layer1' (line 4) is not applied: 1 shape drawn whole, "
      "2 shapes left out, as they paint nothing"]),
    ("a filter on a hidden shape", lines('<filter id="f"/>', AXIS, HALF,
                                         '<rect x="50" y="0" width="9" height="9" '
                                         'fill-opacity="0" filter="url(#f)"/>'),
     ["the filter 'f' of the rect (line 5) is not applied: 1 shape left out, as it paints "
      "nothing"]),
    ("a clip path not in the drawing", lines(AXIS, '<rect x="50" y="20" width="20" height="60" '
                                             'clip-path="url(#gone)"/>'),
     ["the clip path 'gone' of the rect (line 3) is not in the drawing: drawn unclipped"]),
    ("a clip path, no word", CLIPPED, []),
    ("CSS's own filter and clip-path forms", lines(
        AXIS, '<rect x="50" y="20" width="20" height="60" style="filter:blur(2px)" '
        'clip-path="inset(5px)"/>'),
     ["the clip-path 'inset(5px)' on line 3 is not applied: the shapes under it are drawn whole",
      "the filter 'blur(2px)' on line 3 is not applied: the shapes under it are drawn whole"]),
]


def check_warnings(program):
    for name, text, messages in WARNINGS:
        result = mesh(program, text, "-f", "stl", "-o", "/dev/null")
        got = [line.split(": ", 2)[2] for line in result.stderr.decode().splitlines()]
        expect(result.returncode == 0 and got == messages, "%s: status %d, messages %s" %
               (name, result.returncode, got))


REFUSALS = [
    ("two center lines", page(AXIS + '<path id="second" d="M 70 0 V 100"/><rect x="50" y="0" '
                              'width="9" height="9"/>'), "2 center lines"),
    ("two center lines named and placed", lines(
        '<line id="axis" x1="50" y1="0" x2="50" y2="100"/>', '<path d="M 60 0 V 50 V 100"/>',
        HALF), "it has 2 center lines, where one is the axis: 'axis' at x = 50 mm (line 2), one "
     "without id at x = 60 mm (line 3)\n"),
    ("two guides, no center line", inkscape_page([("50,0", "1,0"), ("70,0", "-1,0")], HALF),
     "it has no center line and 2 vertical guides, where one is the axis: the guide 'guide1' at "
     "x = 50 mm, the guide 'guide2' at x = 70 mm\n"),
    ("nothing enclosed", page(AXIS), "nothing to revolve"),
    ("external entity", '<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY x SYSTEM '
     '"file:///etc/passwd">]>' + page('<text>&x;</text><rect width="5" height="5"/>'),
     "external entity 'x' is never loaded"),
    ("billion laughs", '<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY a "aaaaaaaaaa">' +
     ''.join('<!ENTITY %s "%s">' % (chr(98 + i), ("&%s;" % chr(97 + i)) * 10) for i in range(9)) +
     ']>' + page('<text>&j;</text>'), "more than 1 MB"),
    ("nested <use>s, 10^8 squares", page(
        '<defs><g id="g0"><path d="M 0 0 h 1 v 1 h -1 z"/></g>' +
        ''.join('<g id="g%d">%s</g>' % (i + 1, '<use xlink:href="#g%d"/>' % i * 10)
                for i in range(8)) + '</defs><use xlink:href="#g8"/>'),
     "more than 10000000 path segments"),
    ("truncated", page('<rect x="0" y="0" width="5" height="5"/>')[:-12], "line 1, column"),
    ("bad path data", page('<path d="M 0 0 L 5 x"/>'), "line 1, column"),
]


def empty_entity_bomb(levels):
    return ('<?xml version="1.0"?>\n<!DOCTYPE svg [\n<!ENTITY e0 "">\n' +
            ''.join('<!ENTITY e%d "%s">\n' % (i, ("&e%d;" % (i - 1)) * 10)
                    for i in range(1, levels + 1)) +
            ']>\n' + page('<g id="&e%d;"><rect width="5" height="5"/></g>' % levels))


def use_fan_out(levels, leaf):
    return page('<defs><g id="g0">%s</g>' % leaf +
                ''.join('<g id="g%d">%s</g>' % (i + 1, '<use xlink:href="#g%d"/>' % i * 10)
                        for i in range(levels)) +
                '</defs><use xlink:href="#g%d"/><rect width="5" height="5"/>' % levels)


def use_chain(levels, groups):
    """Each level a <use> of the one before inside `groups` nested groups."""
    return page('<defs><g id="c0"><rect width="5" height="5"/></g>' +
                ''.join('<g id="c%d">%s<use xlink:href="#c%d"/>%s</g>' %
                        (i, '<g>' * groups, i - 1, '</g>' * groups) for i in range(1, levels + 1)) +
                '</defs><use xlink:href="#c%d"/>' % levels)


# XML and <use>s that would cost any amount of time, memory or stack, or XML that is not
# well-formed: each refused with status 2, its place and the bound or the fault named, within a
# CPU-time bound far above the tenth of a second each takes (ten references a level through 9
# levels once took 23 s; 7 levels of ten <use>s of an empty path 39 s and 2.1 GB).
HOSTILE_DRAWINGS = [
    ("empty-entity bomb", empty_entity_bomb(9),
     "line 14, column 142: its entities are referred to more than 1000000 times in all"),
    ("2 MB of '&' in text", page('<text>' + '&' * 2000000 + '</text>'),
     "line 1, column 141: a '&' that starts no reference"),
    ("1 MB of '&' in a value", page('<g id="' + '&' * 1000000 + '"/>'),
     "line 1, column 142: a '&' that starts no reference"),
    ("'&' and a name, no ';'", page('<g id="' + '&a' * 500000 + '"/>'),
     "a '&' that starts no reference"),
    ("100,000 nested groups", page('<g>' * 100000 + '</g>' * 100000),
     "line 1, column 900: elements nest more than 256 deep"),
    ("an entity referring to itself", '<!DOCTYPE svg [<!ENTITY a "x&b;"><!ENTITY b "&a;">]>\n' +
     page('<rect width="&a;" height="5"/>'), "line 2, column 148: the entity 'a' refers to itself"),
    ("mismatched tags", page('\n<g><rect width="5" height="5"/>\n</a>'),
     "line 3, column 1: </a> where <g> of line 2 is to be closed"),
    ("a closing tag missing", page('\n<g><rect width="5" height="5"/>'),
     "line 2, column 32: </svg> where <g> of line 2 is to be closed"),
    ("an element never closed", page('<rect width="5" height="5"/>')[:-len("</svg>")],
     "line 1, column 1: <svg> is never closed"),
    ("an undefined entity", page('\n<rect width="&nope;" height="5"/>'),
     "line 2, column 14: the entity 'nope' is not declared"),
    ("invalid UTF-8", page('\n<rect id="\u00e9X" width="5" height="5"/>').encode().replace(
        b"X", b"\xff"), "line 2, column 12: a byte that is not UTF-8 (0xFF)"),
    ("an overlong UTF-8 '/'", page('<rect id="X" width="5" height="5"/>').encode().replace(
        b"X", b"\xc0\xaf"), "a byte that is not UTF-8 (0xC0)"),
    ("an entity holding markup", '<!DOCTYPE svg [<!ENTITY m "<rect width=\'9\' height=\'9\'/>">]>'
     '\n' + page('\n<g>&m;</g>'), "line 3, column 4: the entity 'm' holds markup"),
    ("'<' in a value", page('<rect id="a<b" width="5" height="5"/>'),
     "a '<' in the value of 'id'"),
    ("7 levels of ten <use>s of an empty path", use_fan_out(7, '<path d="M0 0"/>'),
     "places more than 1000000 elements once every <use> is placed"),
    ("<use>s of their own group", page('<g id="a">' + '<use xlink:href="#a"/>' * 10 + '</g>'),
     "line 1, column 146: <use> refers to itself through 'a'"),
    ("a <use> of itself", page('<use id="u" href="#u"/><rect width="5" height="5"/>'),
     "line 1, column 136: <use> refers to itself through 'u'"),
    ("60 <use>s through 200 groups each", use_chain(60, 200),
     "elements nest more than 256 deep once every <use> is placed"),
    # Numbers: no arc, curve or transform that overflows reaches the flattening, and no point
    # farther out than anyone draws, which would cost seconds there.
    ("an arc of radii 1e-300 and 1e300", page('\n<path d="M60 10 A 1e-300 1e300 45 1 1 80 90 Z"/>'),
     "line 2, column 2: an arc whose radii give no ellipse through its ends"),
    ("a control point at 1e189", page(AXIS + '\n<path d="M50 0 C 1e189 0 50 10 60 10 Z"/>'),
     "line 2, column 2: a point of the shape at (1e+189, 0) mm, past the 1e9 mm"),
    ("an arc of radius 1e300", page('<path d="M0 0 A 1e300 1e300 0 1 1 10 0 Z"/>'),
     "past the 1e9 mm (1000 km) a drawing may reach"),
    ("transforms that overflow", page('<g transform="scale(1e200)"><rect transform="scale(1e200)" '
                                      'width="5" height="5"/></g>'),
     "line 1, column 164: a point of the shape that is no finite number of millimetres"),
]


# SVG's corners as browsers follow them: each drawing is the same piece as its plain equivalent.
SQUARE = '<rect x="50" y="10" width="20" height="20"/>'
SAME_PIECE = [
    ("100% page", page(AXIS + SQUARE, 'width="100%" height="100%" viewBox="0 0 100 100"'),
     page(AXIS + SQUARE, 'viewBox="0 0 100 100"')),
    ("blanks about lengths", page(AXIS + '<rect x=" 50" y="10 " width="\n20 " height="\t20"/>',
                                  'width=" 100mm " height="100mm\n" viewBox=" 0 0 100 100 "'),
     page(AXIS + SQUARE)),
    ("SVG 2 href", page(AXIS + '<defs><rect id="r" width="20" height="20"/></defs>'
                        '<use href="#r" x="50" y="10"/>'), page(AXIS + SQUARE)),
    ("a command after Z", page(AXIS + '<path d="M 60 20 H 70 V 30 Z L 55 50 H 70 V 10 H 55 Z"/>'),
     page(AXIS + '<path d="M 60 20 H 70 V 30 Z M 60 20 L 55 50 H 70 V 10 H 55 Z"/>')),
    ("a polygon's odd last number", page(AXIS + '<polygon points="50,10 70,10 70,30 50,30 9"/>'),
     page(AXIS + SQUARE)),
    ("percentages of the viewBox", page(AXIS + '<rect x="50%" y="10%" width="20%" height="20%"/>'),
     page(AXIS + SQUARE)),
    ("percentages of a nested <svg>", page(
        AXIS + '<svg x="50" y="10" width="40" height="40"><rect width="50%" height="50%"/></svg>'),
     page(AXIS + SQUARE)),
    ("a radius's percentage of the normalised diagonal", page(
        AXIS + '<circle cx="60" cy="30" r="10%"/>', 'width="120mm" height="160mm" '
        'viewBox="0 0 60 80"'), page(AXIS + '<circle cx="60" cy="30" r="7.0710678118654755"/>',
                                     'width="120mm" height="160mm" viewBox="0 0 60 80"')),
    ("UTF-16 little-endian", ("\ufeff" + page(AXIS + SQUARE)).encode("utf-16-le"),
     page(AXIS + SQUARE)),
    ("UTF-16 big-endian, beyond the BMP", ("\ufeff" + page(AXIS + '<rect id="\U0001F3FA" x="50" '
                                            'y="10" width="20" height="20"/>')).encode("utf-16-be"),
     page(AXIS + SQUARE)),
    ("compressed with gzip", gzip.compress(page(AXIS + SQUARE).encode()), page(AXIS + SQUARE)),
    ("a symbol sized by its use", page(
        AXIS + '<defs><symbol id="s" viewBox="0 0 10 10"><rect width="10" height="10"/></symbol>'
        '</defs><use xlink:href="#s" x="50" y="10" width="20" height="20"/>'), page(AXIS + SQUARE)),
    ("a nested <svg> clipped to its viewport", page(
        AXIS + '<svg x="50" y="10" width="20" height="20"><rect width="40" height="70"/></svg>'),
     page(AXIS + SQUARE)),
    ("a nested <svg>'s viewport in its parent's units, not its viewBox's", page(
        AXIS + '<g transform="translate(10 0)"><svg x="40" y="10" width="20" height="20" '
        'viewBox="0 0 10 10"><rect y="5" width="30" height="30"/></svg></g>'),
     page(AXIS + '<rect x="50" y="20" width="20" height="10"/>')),
    ("a nested <svg> placed by a <use>, clipped", page(
        AXIS + '<defs><svg id="v" width="20" height="20"><rect width="40" height="70"/></svg>'
        '</defs><use href="#v" x="50" y="10"/>'), page(AXIS + SQUARE)),
    ("an overflow browsers read as hidden", page(
        AXIS + '<svg x="50" y="10" width="20" height="20" overflow="clip"><rect width="40" '
        'height="70"/></svg>'), page(AXIS + SQUARE)),
] + [("a nested <svg> of visible overflow, by " + how, page(AXIS + sheet + '<svg x="50" y="10" '
      'width="20" height="20" %s><rect width="40" height="70"/></svg>' % attribute),
      page(AXIS + '<rect x="50" y="10" width="40" height="70"/>'))
     for how, sheet, attribute in (
         ("attribute", "", 'overflow="visible"'),
         ("style", "", 'style="overflow: visible"'),
         ("style sheet", "<style>.open { overflow: visible }</style>", 'class="open"'),
         ("auto", "", 'overflow="auto"'))]


def check_same_pieces(program):
    for name, text, plain in SAME_PIECE:
        got, want = [mesh(program, t, "-n", "64", "-f", "stl", "-o", "/dev/null", "--stats")
                     for t in (text, plain)]
        a, b = stats(got.stderr), stats(want.stderr)
        expect(got.returncode == 0 and a.get("volume") and
               abs(a["volume"] - b["volume"]) <= 1e-9 * b["volume"] and
               abs(a["size_z"] - b["size_z"]) <= 1e-9 * b["size_z"],
               "%s: %s against %s (%s)" % (name, a, b, got.stderr))
    # A compressed drawing is told by its bytes alone on standard input, and by its name as a file.
    packed = gzip.compress(page(AXIS + SQUARE).encode())
    plain = stats(mesh(program, page(AXIS + SQUARE), "-f", "stl", "-o", "/dev/null",
                       "--stats").stderr)
    piped = subprocess.run([program, "-", "-f", "stl", "-o", "/dev/null", "--stats"],
                           input=packed, capture_output=True)
    with tempfile.TemporaryDirectory() as folder:
        named = os.path.join(folder, "piece.svgz")
        with open(named, "wb") as f:
            f.write(packed)
        by_name = subprocess.run([program, named, "-f", "stl", "-o", "/dev/null", "--stats"],
                                 capture_output=True)
    for how, result in (("piped", piped), ("named .svgz", by_name)):
        expect(result.returncode == 0 and stats(result.stderr) == plain,
               "gzip %s: %s" % (how, result.stderr))
    for value in ("50%", "10em", "3ex"):
        result = mesh(program, page(AXIS + SQUARE, 'width="%s" height="100mm"' % value))
        expect(result.returncode == 2 and ('the drawing\'s width "%s" gives it no size: set width in '
                                           'mm, cm, in, pt, pc or px' % value).encode()
               in result.stderr, "width %s: %s" % (value, result.stderr))


def check_refusals(program):
    for name, text, message in REFUSALS:
        result = mesh(program, text, "-f", "stl", "-o", "/dev/null")
        expect(result.returncode == 2 and message.encode() in result.stderr,
               "%s: status %d %s" % (name, result.returncode, result.stderr))
    for name, text, message in HOSTILE_DRAWINGS:
        result = mesh(program, text, "-f", "stl", "-o", "/dev/null", cpu_seconds=5)
        expect(result.returncode == 2 and message.encode() in result.stderr,
               "%s: status %d %s" % (name, result.returncode, result.stderr[:300]))
    # What the checks must not refuse: a document's own entities in values and text, with line
    # ends and quotes, the predefined entities and character references.
    entities = ('<?xml version="1.0"?>\n<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" '
                '"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd" [\n'
                '<!ENTITY ns_svg "http://www.w3.org/2000/svg">\n<!-- a > in a comment -->\n'
                '<!ENTITY w "2&#48;"><!ENTITY s \'fill:#000;\n stroke:"none"\'>\n]>\n'
                '<svg xmlns="&ns_svg;" width="100mm" height="100mm" viewBox="0 0 100 100">\n' +
                AXIS + '<![CDATA[ </a> & ]]><text>&lt;&amp;&#x41;&s;</text>\n'
                '<rect style="&s;" x="50" width="&w;" height="10" id="r&amp;&#65;"/></svg>')
    result = mesh(program, entities, "-f", "stl", "-o", "/dev/null", "--stats")
    expect(result.returncode == 0 and b"volume" in result.stderr,
           "entities as exporters write them: %s" % result.stderr)
    # Within the bounds: 4 <use>s through 60 groups each, 10^5 placed copies of a path.
    for name, text in [("4 <use>s through 60 groups", use_chain(4, 60)),
                       ("5 levels of ten <use>s", use_fan_out(5, '<path d="M0 0"/>'))]:
        result = mesh(program, text, "-f", "stl", "-o", "/dev/null", "--stats", cpu_seconds=20)
        expect(result.returncode == 0 and b"volume" in result.stderr,
               "%s: status %d %s" % (name, result.returncode, result.stderr))
    result = mesh(program, page(AXIS + '<rect x="50" y="0" width="9" height="9"/><text>hi</text>'
                                '<image href="x.png"/>'), "-f", "stl", "-o", "/dev/null")
    expect(result.returncode == 0 and b"<text>" in result.stderr and b"<image>" in result.stderr,
           "text and image warned: %s" % result.stderr)
    result = mesh(program, CASES[1][1], "-f", "stl", "-o", "/dev/null")
    expect(b"read in px" in result.stderr, "no width and height warned: %s" % result.stderr)
    entity = ('<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY w "20">]>' +
              page(AXIS + '<rect x="50" y="0" width="&w;" height="10"/>'))
    result = mesh(program, entity, "-f", "stl", "-o", "/dev/null", "--stats")
    expect(result.returncode == 0, "an internal entity: %s" % result.stderr)


# Drawings whose flattening, folding or nearly equal edges leave points closer than the floats
# hold: merged within the tolerance, each writes in every format, as the independent reading's
# piece.
EVERY_FORMAT = [
    ("ellipse on the page's edge", '<svg xmlns="http://www.w3.org/2000/svg">'
     '<ellipse cx="0" cy="50" rx="10" ry="20"/></svg>'),
    ("circle on the axis", page(AXIS + '<circle cx="50" cy="50" r="20"/>')),
    ("two rects 0.00002 apart", page(AXIS + '<rect x="50" y="10" width="20" height="30"/>'
                                     '<rect x="50" y="40.00002" width="15" height="30"/>')),
    ("edges 0.00002 apart", page(AXIS + '<rect x="50" y="10" width="20" height="30"/>'
                                 '<rect x="50" y="10" width="20.00002" height="20"/>')),
]


def check_every_format(program):
    factor = N * math.sin(2 * math.pi / N) / (2 * math.pi)
    with tempfile.TemporaryDirectory() as folder:
        for name, text in EVERY_FORMAT:
            for fmt in ("stl", "ply", "obj", "3mf", "glb"):
                result = mesh(program, text, "-n", str(N), "-o",
                              os.path.join(folder, "piece." + fmt), "--stats")
                expect(result.returncode == 0, "%s as %s: status %d %s" %
                       (name, fmt, result.returncode, result.stderr))
                if fmt != "stl" or result.returncode != 0:
                    continue
                got = stats(result.stderr)["volume"]
                want = expected_volume(text) * factor
                expect(abs(got - want) <= 5e-3 * want,
                       "%s: volume %.6g, expected %.6g" % (name, got, want))


# Profiles read back from their own -f svg drawing as the examples are: rods whose radius one grid
# for radius and height rounded (3.3e-6 by 1000 came back 3.29999966e-6), or whose thin rect was
# taken for a second center line (1e-9 by 1e6).
THIN_RODS = [
    ("rod-3.3e-6-by-1000", "0 3.3e-6 0\n1000 3.3e-6 -1\n-1 -1 -1\n"),
    ("rod-1e-9-by-1e6", "0 1e-9 0\n1e6 1e-9 -1\n-1 -1 -1\n"),
]


def check_round_trip(program, examples):
    """Each example profile and thin rod, drawn by -f svg and read back, is the same piece, its
    width too; so is the drawing with its center line deleted, whose viewBox puts x = 0 on the
    axis."""
    with tempfile.TemporaryDirectory() as folder:
        profiles = sorted(glob.glob(os.path.join(examples, "*.dat")))
        for name, text in THIN_RODS:
            profiles.append(os.path.join(folder, name + ".dat"))
            with open(profiles[-1], "w") as f:
                f.write(text)
        for profile in profiles:
            drawing = os.path.join(folder, "piece.svg")
            made = subprocess.run([program, profile, "-f", "svg", "-o", drawing],
                                  capture_output=True)
            expect(made.returncode == 0, "%s -f svg: %s" % (profile, made.stderr))
            own = subprocess.run([program, profile, "-n", "64", "-f", "stl", "-o", "/dev/null",
                                  "--stats"], capture_output=True)
            with open(drawing) as f:
                text = f.read()
            without_line = "".join(line + "\n" for line in text.splitlines()
                                   if not line.lstrip().startswith("<line "))
            expect(without_line != text, "%s -f svg: no center line to delete" % profile)
            a = stats(own.stderr)
            for what, drawn in (("round trip", text), ("without its center line", without_line)):
                back = mesh(program, drawn, "-n", "64", "-f", "stl", "-o", "/dev/null", "--stats")
                b = stats(back.stderr)
                expect(back.returncode == 0 and a.get("parts") == b.get("parts") and
                       all(abs(a[size] - b[size]) <= 1e-9 * a[size]
                           for size in ("volume", "size_x", "size_z")),
                       "%s %s: %s against %s" % (profile, what, b, a))


def main():
    program, examples = sys.argv[1:3]
    check_independent_reading(program)
    check_bores(program)
    check_warnings(program)
    check_refusals(program)
    check_every_format(program)
    check_same_pieces(program)
    check_round_trip(program, examples)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
