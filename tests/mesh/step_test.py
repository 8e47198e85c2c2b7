#!/usr/bin/env python3
"""STEP solids read back: each piece of the table written with -f step, read by OpenCASCADE's own
reader (step_read) or opened by FreeCAD (freecadcmd freecad_step.py), and held to one valid closed
solid a part, the volume that Pappus gives the section's polygon (as -f svg writes it), the box
of the mesh (OBJ, Z up, quarter turns exact), and faces of the kinds a lathe makes: true planes,
cylinders and cones, never anything else. Then the sections that no valid solid can be made of,
refused with their places, and the options that do not apply, warned of. Exit status 77
(skipped) where FreeCAD is not installed.

step_test.py VELORIN_MESH EXAMPLES occt STEP_READ
step_test.py VELORIN_MESH EXAMPLES freecad
"""

import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

CYLINDER_WITH_BORE = "0 10 0  20 10 6  -1 -1 -1"
FRUSTUM = "0 10 0  20 5 -1  -1 -1 -1"
# Listed from its top: it stands turned over about its first point, as its mesh does.
FROM_THE_TOP = "10 0 0  10 5 -1  4 5 -1  0 2 -1  0 0 -1  -1 -1 -1"
SEALED_CAVITY = "0 0 0  0 3 -1  1 3 -1  4 3 0.5  5 3 -1  5 0 -1  -1 -1 -1"
TWO_RINGS = "0 3 0  1 3 1  2 3 0  3 3 1  -1 -1 -1"


def drawing(body):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="100mm" height="100mm" '
            'viewBox="0 0 100 100"><line x1="50" y1="0" x2="50" y2="100" style="stroke:black"/>'
            + body + "</svg>")


HALF_CIRCLE = drawing('<path d="M 50,30 A 20,20 0 0 1 50,70 Z"/>')
CIRCLE_OFF_AXIS = drawing('<circle cx="80" cy="50" r="10"/>')
BEZIERS = drawing('<path d="M 50,90 H 70 C 90,70 55,45 68,20 C 72,12 62,10 60,10 H 50 Z"/>')
# A diamond whose corner alone is on the axis: folded, one loop pinched to a point there.
DIAMOND_ON_AXIS = drawing('<path d="M 50,50 L 60,40 L 70,50 L 60,60 Z"/>')

# name, input (a file of EXAMPLES, or the text), options, expected: solids, the faces' counts
# where they are the test, a cylinder's radius that must be there, the exact solid's volume that
# that the drawn curves' polygons approximate and how near, relative: the polygon lies within -t of
# the largest radius (20 mm, 40 mm) of the circle (radius 20 mm, 10 mm).
TABLE = [
    ("bell", "bell.dat", [], {}),
    ("goblet", "goblet.dat", [], {}),
    ("pawn", "pawn.dat", [], {}),
    ("striped", "striped.dat", [], {}),
    ("vase", "vase.dat", [], {}),
    ("goblet_scale_10", "goblet.dat", ["--scale", "10"], {}),
    ("vase_angle_90", "vase.dat", ["--angle", "90"], {}),
    ("cylinder_with_bore", CYLINDER_WITH_BORE, [],
     {"faces": {"plane": 2, "cylinder": 2, "cone": 0}, "radius": 4}),
    ("cylinder_with_bore_angle_90", CYLINDER_WITH_BORE, ["--angle", "90"],
     {"faces": {"plane": 4, "cylinder": 2, "cone": 0}, "radius": 10}),
    ("frustum", FRUSTUM, [], {"faces": {"plane": 2, "cylinder": 0, "cone": 1}}),
    ("from_the_top", FROM_THE_TOP, [], {"faces": {"plane": 2, "cylinder": 1, "cone": 1}}),
    ("sealed_cavity", SEALED_CAVITY, [], {}),
    ("two_rings", TWO_RINGS, [], {"solids": 2, "faces": {"plane": 4, "cylinder": 4, "cone": 0}}),
    ("half_circle", HALF_CIRCLE, ["-t", "0.0001"], {"exact": (4 / 3 * math.pi * 20 ** 3, 3e-4)}),
    ("circle_off_axis", CIRCLE_OFF_AXIS, ["-t", "0.0001"],
     {"exact": (2 * math.pi ** 2 * 30 * 10 ** 2, 2 * 1e-4 * 40 / 10)}),
    ("beziers", BEZIERS, [], {}),
    # Its cord hole, 2.5 mm from the axis, is one cylinder.
    ("lamp", "lamp.svg", [], {"radius": 2.5}),
    ("lamp_height_100", "lamp.svg", ["--height", "100"], {}),
    ("lamp_angle_90", "lamp.svg", ["--angle", "90"], {"radius": 2.5}),
]

# name, input, options, the message's end that names the place.
REFUSALS = [
    ("corner_touch", "0 0 0  0 1 -1  1 1 -1  1 2 0  2 2 1  -1 -1 -1", [],
     "touch along the circle at x = 1, radius 1: a STEP solid's parts cannot meet in a circle; "
     "join them or part them in the section\n"),
    # A cone's rim on a tube's bore, where the tube has no corner: the kernel finds the touch.
    ("rim_on_bore", "1 0.5 -1  0 1 0  5 1 0.5  -1 -1 -1", [],
     "touch along the circle at x = 1, radius 0.5: a STEP solid's parts cannot meet in a circle; "
     "join them or part them in the section\n"),
    ("hourglass_waist_0", "0 0 0  0 2 -1  3 0 -1  6 2 -1  6 0 -1  -1 -1 -1", [],
     "touch at the point x = 3 on the axis: a STEP solid's parts cannot meet in a point; join "
     "them or part them in the section\n"),
    ("diamond_on_axis", DIAMOND_ON_AXIS, [],
     "meets the axis in the point x = 10 alone: a STEP solid cannot be pinched to a point; close "
     "the section along the axis there or keep it off the axis\n"),
    ("goblet_too_small", "goblet.dat", ["--scale", "1e-5"],
     "its shortest edge is 1.5e-06 mm, and OpenCASCADE joins points closer than 1e-7 mm (edges "
     "from 1e-5 mm are written): use a larger --scale\n"),
    ("goblet_too_large", "goblet.dat", ["--scale", "1e300"],
     "its largest coordinate is 9.5e+300 mm, and OpenCASCADE's reach is 1e9 mm\n"),
]

failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def run(mesh, source, options, examples, output):
    args = [mesh, *options]
    text = None
    if os.path.exists(os.path.join(examples, source)):
        args.append(os.path.join(examples, source))
    else:
        text = source
    if output:
        args += ["-o", output]
    return subprocess.run(args, input=text, capture_output=True, text=True)


def section_loops(svg):
    """The loops of velorin-mesh's -f svg: one even-odd path a part, "M x,y x,y ... Z" each."""
    loops = []
    for d in re.findall(r' d="([^"]*)"', svg):
        for ring in re.findall(r"M ([^MZ]*) Z", d):
            loops.append([tuple(float(v) for v in p.split(",")) for p in ring.split()])
    return loops


def pappus(loops):
    """2 pi times the integral of the radius over the section: the drawing's x is the radius."""
    moment = 0
    for loop in loops:
        for (r0, z0), (r1, z1) in zip(loop, loop[1:] + loop[:1]):
            moment += (z1 - z0) * (r0 * r0 + r0 * r1 + r1 * r1) / 6
    return 2 * math.pi * abs(moment)


def angle_of(options):
    return float(options[options.index("--angle") + 1]) if "--angle" in options else 360


def mesh_box(mesh, source, options, examples):
    obj = run(mesh, source, [*options, "-f", "obj", "--axis", "z", "-n", "64"], examples, None)
    vertices = [[float(v) for v in line.split()[1:4]] for line in obj.stdout.splitlines()
                if line.startswith("v ")]
    return [min(v[k] for v in vertices) for k in range(3)] + \
        [max(v[k] for v in vertices) for k in range(3)]


def check_piece(name, summary, expected_volume, box, expected, options):
    expect(summary.get("read"), f"{name}: not read: {summary}")
    if not summary.get("read"):
        return
    solids = expected.get("solids", 1)
    expect(summary["solids"] == solids, f"{name}: {summary['solids']} solids, not {solids}")
    expect(summary["valid"] and summary["closed"], f"{name}: valid {summary['valid']}, closed "
           f"{summary['closed']}")
    error = abs(summary["volume"] - expected_volume) / expected_volume
    expect(error <= 1e-6, f"{name}: volume {summary['volume']}, the section's {expected_volume} "
           f"(relative {error:.2g})")
    if "exact" in expected:
        exact, within = expected["exact"]
        off = abs(summary["volume"] - exact) / exact
        expect(off <= within, f"{name}: volume {summary['volume']}, the exact solid's {exact} "
               f"(relative {off:.2g})")
    size = max(b - a for a, b in zip(box[:3], box[3:]))
    expect(all(abs(a - b) <= 1e-6 * size for a, b in zip(summary["box"], box)),
           f"{name}: box {summary['box']}, the mesh's {box}")
    faces = summary["faces"]
    expect(faces["other"] == 0, f"{name}: faces other than planes, cylinders and cones: {faces}")
    for kind, count in expected.get("faces", {}).items():
        expect(faces[kind] == count, f"{name}: {faces[kind]} {kind} faces, not {count}: {faces}")
    if "radius" in expected:
        radius = expected["radius"] * (10 if "--scale" in options else 1)
        expect(any(abs(r - radius) <= 1e-9 * size for r in summary["cylinder_radii"]),
               f"{name}: no cylinder of radius {radius}: {summary['cylinder_radii']}")
    print(f"{name}: {summary['solids']} solid, volume {summary['volume']:.9g} (relative "
          f"{error:.1e} from Pappus), faces {faces}")


def read_back(reader, paths):
    if reader[0] == "occt":
        env = dict(os.environ, LSAN_OPTIONS="suppressions=" + os.path.join(HERE, "step_read.supp"))
        done = subprocess.run([reader[1], *paths], capture_output=True, text=True, env=env)
        lines = done.stdout.splitlines()
    else:
        out = os.path.join(os.path.dirname(paths[0]), "freecad.json")
        done = subprocess.run(["freecadcmd", os.path.join(HERE, "freecad_step.py"), out, *paths],
                              capture_output=True, text=True, timeout=600)
        with open(out) as f:
            lines = f.read().splitlines()
    expect(len(lines) == len(paths), f"{reader[0]} read {len(lines)} of {len(paths)} files: "
           f"{done.stdout[-2000:]} {done.stderr[-2000:]}")
    return {json.loads(line)["file"]: json.loads(line) for line in lines}


def check_table(mesh, examples, reader, work):
    pieces = []
    for name, source, options, expected in TABLE:
        path = os.path.join(work, name + ".step")
        done = run(mesh, source, [*options, "-f", "step"], examples, path)
        expect(done.returncode == 0 and done.stdout == "" and done.stderr == "",
               f"{name}: status {done.returncode}, {done.stdout[:200]!r} {done.stderr!r}")
        section = run(mesh, source, [*options, "-f", "svg"], examples, None).stdout
        volume = pappus(section_loops(section)) * angle_of(options) / 360
        pieces.append((name, path, volume, mesh_box(mesh, source, options, examples), expected,
                       options))
    summaries = read_back(reader, [p[1] for p in pieces])
    for name, path, volume, box, expected, options in pieces:
        check_piece(name, summaries.get(path, {}), volume, box, expected, options)


def check_refusals(mesh, examples, work):
    for name, source, options, message in REFUSALS:
        path = os.path.join(work, name + ".step")
        done = run(mesh, source, [*options, "-f", "step"], examples, path)
        expect(done.returncode == 2 and done.stderr.startswith("### ERROR!  ") and
               done.stderr.endswith(message) and not os.path.exists(path),
               f"{name}: status {done.returncode}, {done.stderr!r}, file left: "
               f"{os.path.exists(path)}")


def check_options(mesh, examples, work):
    """STEP by extension, on standard output, and the options that shape only a mesh warned of."""
    for extension in ("step", "stp", "STEP"):
        path = os.path.join(work, "by_name." + extension)
        done = run(mesh, FRUSTUM, [], examples, path)
        with open(path) as f:
            expect(done.returncode == 0 and f.read().startswith("ISO-10303-21;"),
                   f"-o by_name.{extension}: {done.returncode} {done.stderr!r}")
    done = run(mesh, FRUSTUM, ["-f", "step"], examples, None)
    expect(done.returncode == 0 and done.stdout.startswith("ISO-10303-21;") and
           done.stdout.rstrip().endswith("END-ISO-10303-21;"), "-f step to standard output")
    done = run(mesh, FRUSTUM, ["-f", "step", "--stats", "--density", "2"], examples,
               os.path.join(work, "s.step"))
    expect(done.returncode == 0 and done.stderr ==
           "volume = 3665.19143\nsolids = 1\nfaces_plane = 2\nfaces_cylinder = 0\n"
           "faces_cone = 1\nfaces_other = 0\ncapacity = 0\nweight_g = 7.33038286\n"
           "height_mm = 20\ndiameter_mm = 20\n", f"--stats: {done.stderr!r}")
    done = run(mesh, FRUSTUM, ["-f", "step", "--axis", "y", "-c", "1,0,0", "-n", "8",
                               "--smooth"], examples, os.path.join(work, "warned.step"))
    expect(done.returncode == 0 and done.stderr ==
           "### Warning: -c colors a GLB and a page only; the STEP solid is written without color\n"
           "### Warning: --axis turns a mesh only; the STEP solid stands with Z up\n"
           "### Warning: -n sets a mesh's rings only; the STEP solid is turned exactly\n"
           "### Warning: --smooth shades a mesh only; the STEP solid's faces are exact\n",
           f"the options that do not apply: {done.stderr!r}")


def check_module_missing(mesh, work):
    """A velorin-mesh with no module beside it or in ../lib/velorin/modules refuses STEP alone."""
    alone = os.path.join(work, "alone", "bin", "velorin-mesh")
    os.makedirs(os.path.dirname(alone))
    shutil.copy(mesh, alone)
    done = run(alone, FRUSTUM, ["-f", "step"], work, None)
    expect(done.returncode == 1 and done.stdout == "" and
           done.stderr.startswith("### ERROR!  Cannot load velorin-mesh's STEP module: ") and
           "lib/velorin/modules/velorin-mesh-step.so" in done.stderr,
           f"no module: status {done.returncode}, {done.stderr!r}")
    done = run(alone, FRUSTUM, ["-f", "stl"], work, os.path.join(work, "alone.stl"))
    expect(done.returncode == 0, f"no module, STL: status {done.returncode}, {done.stderr!r}")


def main():
    mesh, examples, reader = sys.argv[1], sys.argv[2], sys.argv[3:]
    if reader[0] == "freecad" and not shutil.which("freecadcmd"):
        print("freecadcmd is not installed: skipped")
        sys.exit(77)
    with tempfile.TemporaryDirectory() as work:
        check_table(mesh, examples, reader, work)
        if reader[0] == "occt":
            check_refusals(mesh, examples, work)
            check_options(mesh, examples, work)
            check_module_missing(mesh, work)
    print(f"{len(failures)} failed" if failures else "every STEP solid holds")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
