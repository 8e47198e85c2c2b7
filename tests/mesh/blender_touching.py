#!/usr/bin/env python3
"""What Blender 3.4 sees of a piece whose parts touch along a circle, as the warning and the manual
page say: its STL importer welds corners by position, so the N edges of that circle lie in four
faces; OBJ and PLY keep the parts apart, every edge manifold. Exit status 77 (skipped) where
Blender is not installed.

blender_touching.py VELORIN_MESH
"""

import os
import shutil
import subprocess
import sys
import tempfile

from blender_test import imported

# A cylinder with a shell standing on its rim: they touch along the circle x = 1, radius 1.
PROFILE = b"0 1 0  1 1 -1  1 2 0  2 2 1  -1 -1 -1"
SEGMENTS = 32
WARNING = (b"### Warning: two parts of the piece touch along the circle at x = 1, radius 1: STL "
           b"readers that weld by position see edges there in four facets; OBJ and PLY keep the "
           b"parts apart\n")


def main():
    if not shutil.which("blender"):
        print("blender is not installed: skipped")
        sys.exit(77)
    program = sys.argv[1]
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        for fmt, non_manifold in (("stl", SEGMENTS), ("obj", 0), ("ply", 0)):
            path = os.path.join(work, "touching." + fmt)
            result = subprocess.run([program, "-n", str(SEGMENTS), "-o", path], input=PROFILE,
                                    capture_output=True)
            found = imported(path)
            print(f"{fmt}: {found['non_manifold_edges']} non-manifold edges, "
                  f"{found['vertices']} vertices; {result.stderr.decode().strip()}")
            if result.returncode != 0 or result.stderr != WARNING:
                failures += 1
                print(f"{fmt}: FAILED: status {result.returncode}, {result.stderr!r}")
            if found["non_manifold_edges"] != non_manifold:
                failures += 1
                print(f"{fmt}: FAILED: {non_manifold} non-manifold edges expected")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
