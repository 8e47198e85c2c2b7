#!/usr/bin/env python3
"""The capacity and weight --stats gives, measured by FreeCAD on the mesh written: the STL made a
solid, the air around it up to its rim cut from a box (OpenCASCADE's boolean), and the part of
that air that does not reach the box's sides is the water. A ring of N segments holds
N sin(2 pi / N) / (2 pi) of every circle's area, so the mesh's water and solid are the section's
figures times that, to the floats' digits. Skipped (77) without freecadcmd.

freecad_test.py VELORIN_MESH EXAMPLES_FOLDER
"""

import math
import os
import shutil
import subprocess
import sys
import tempfile

SEGMENTS = 256
DENSITY = 0.7
# The shipped pieces that hold water up to their rims: the goblet, and the vase, whose neck is
# narrower than its body.
PIECES = ["goblet.dat", "vase.dat"]


def freecad_side(path):
    """Run by freecadcmd: the piece's volume, and the water's (the air parts inside the box)."""
    import FreeCAD
    import Mesh
    import Part
    shape = Part.Shape()
    shape.makeShapeFromMesh(Mesh.Mesh(path).Topology, 1e-6)
    solid = Part.Solid(Part.Shell(shape.Faces))
    b = solid.BoundBox
    box = Part.makeBox(b.XLength + 4, b.YLength + 4, b.ZLength + 2,
                       FreeCAD.Vector(b.XMin - 2, b.YMin - 2, b.ZMin - 2))
    water = sum(s.Volume for s in box.cut(solid).Solids if s.BoundBox.XMin > b.XMin - 1)
    print(f"figures {solid.Volume!r} {water!r}")


def main():
    mesh, examples = sys.argv[1], sys.argv[2]
    freecad = shutil.which("freecadcmd")
    if freecad is None:
        print("freecadcmd is missing (apt-get install freecad)")
        sys.exit(77)
    ring = SEGMENTS * math.sin(2 * math.pi / SEGMENTS) / (2 * math.pi)
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        for piece in PIECES:
            stl = os.path.join(work, piece + ".stl")
            made = subprocess.run([mesh, os.path.join(examples, piece), "-n", str(SEGMENTS),
                                   "--stats", "--density", str(DENSITY), "-o", stl],
                                  capture_output=True, text=True)
            stats = dict(line.split(" = ") for line in made.stderr.splitlines())
            measured = subprocess.run([freecad, os.path.abspath(__file__)], capture_output=True,
                                      text=True, env={**os.environ, "LATHE_FREECAD_STL": stl})
            line = [w for w in measured.stdout.splitlines() if w.startswith("figures ")]
            if made.returncode != 0 or not line:
                print(f"FAILED: {piece}: {made.stderr} {measured.stdout} {measured.stderr}")
                failures += 1
                continue
            volume, water = (float(v) for v in line[0].split()[1:])
            weight = volume * DENSITY / 1000
            for name, ours, theirs in (("capacity", float(stats["capacity"]) * ring, water),
                                       ("weight_g", float(stats["weight_g"]) * ring, weight)):
                good = math.isclose(ours, theirs, rel_tol=1e-6)
                print(f"{piece}: {name} {stats[name]}, FreeCAD's {theirs / ring!r} over the ring's "
                      f"{ring!r}{'' if good else ': FAILED'}")
                failures += not good
    print(f"{failures} failures")
    sys.exit(1 if failures else 0)


if os.environ.get("LATHE_FREECAD_STL"):
    freecad_side(os.environ["LATHE_FREECAD_STL"])
elif __name__ == "__main__":
    main()
