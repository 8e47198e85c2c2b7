#!/usr/bin/env python3
"""Blender 3.4 imports velorin-mesh's STL, OBJ, PLY and GLB with its default settings: every edge
manifold, the volume positive and the file's, the piece standing along Blender's Z on its first
point, its size the profile's in millimetres (GLB: in metres). Exit status 77 (skipped) where
Blender is not installed. A drawing's piece stands on its lowest point: its length and the radius
of its foot, in millimetres as read off the drawing, are given after it.

blender_test.py VELORIN_MESH PROFILE [OPTIONS...]
blender_test.py VELORIN_MESH DRAWING.svg LENGTH FOOT_RADIUS [OPTIONS...]
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile

import mesh_check

HERE = os.path.dirname(os.path.abspath(__file__))


def file_volume(fmt, data):
    if fmt == "stl":
        vertices, faces, _ = mesh_check.read_stl(data)
    elif fmt == "obj":
        vertices, faces, _, _ = mesh_check.read_obj(data.decode())
    elif fmt == "glb":
        vertices, faces, _, _ = mesh_check.read_glb(data)
    else:
        vertices, faces, _ = mesh_check.read_ply(data)
    return mesh_check.signed_volume(vertices, faces)


def imported(path):
    result = subprocess.run(["blender", "-b", "--factory-startup", "--python",
                             os.path.join(HERE, "blender_import.py"), "--", path],
                            capture_output=True, text=True, timeout=600)
    for line in result.stdout.splitlines():
        if line.startswith("IMPORTED "):
            return json.loads(line[len("IMPORTED "):])
    raise AssertionError(f"Blender imported nothing:\n{result.stdout}\n{result.stderr}")


def main():
    if not shutil.which("blender"):
        print("blender is not installed: skipped")
        sys.exit(77)
    program, profile_path, options = sys.argv[1], sys.argv[2], sys.argv[3:]
    if profile_path.endswith(".svg"):
        profile_length, profile_radius = float(options[0]), float(options[1])
        options = options[2:]
    else:
        points = mesh_check.profile_points(open(profile_path).read())
        first_x, last_x = points[0][0], points[-1][0]
        profile_length = abs(last_x - first_x)
        profile_radius = max(abs(r) for x, r, _ in points if x == first_x)
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        for fmt in ("stl", "obj", "ply", "glb"):
            unit = 0.001 if fmt == "glb" else 1
            length, first_radius = profile_length * unit, profile_radius * unit
            path = os.path.join(work, "piece." + fmt)
            subprocess.run([program, *options, "-o", path, profile_path], check=True)
            with open(path, "rb") as f:
                expected = file_volume(fmt, f.read())
            found = imported(path)
            problems = []
            if found["non_manifold_edges"] != 0:
                problems.append("non-manifold edges")
            if fmt == "glb" and "--smooth" in options and found["non_manifold_edges_as_read"]:
                problems.append("non-manifold edges before welding (--smooth: one vertex each)")
            if not (found["volume"] > 0 and abs(found["volume"] - expected) <= 1e-5 * expected):
                problems.append(f"volume {found['volume']} against the file's {expected}")
            # Along Z: the extent in Z is the profile's length, and X and Y are symmetric.
            if abs(found["max"][2] - found["min"][2] - length) > 1e-4 * length:
                problems.append(f"Z extent {found['min'][2]}..{found['max'][2]}")
            if abs(found["max"][0] + found["min"][0]) > 1e-3 * found["max"][0]:
                problems.append("X not centred on the axis")
            if abs(found["bottom_radius"] - first_radius) > 1e-5 * first_radius:
                problems.append(f"radius {found['bottom_radius']} at the bottom, not the first "
                                f"point's {first_radius}")
            print(f"{fmt}: {found}")
            if problems:
                failures += 1
                print(f"{fmt}: FAILED: {'; '.join(problems)}")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
