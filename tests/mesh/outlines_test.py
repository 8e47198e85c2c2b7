#!/usr/bin/env python3
"""A table of outlines that each break a naive mesh, written by velorin-mesh in every format and
held to the guarantees of a closed, outward-facing mesh of the profile's solid; the figures of
--stats held to the checker's own.

outlines_test.py VELORIN_MESH GOBLET_PROFILE [CASE]
"""

import os
import shutil
import subprocess
import sys
import tempfile

import numpy

import mesh_check

# name: (profile, options, parts): parts counts the separate surfaces (a closed cavity is one).
CASES = {
    "goblet": (None, [], 1),
    # A hollow bowl on a solid stem, with a floor: one part, the bowl open at its rim.
    "wine_glass": ("-1 0 24  0 0 0  0 3 -1  0.3 3 -1  0.3 0.4 -1  4 0.4 -1  4.2 1.2 -1"
                   "  6 2.5 0.2  8 3 0.2  -1 -1 -1", [], 1),
    "cup_with_base": ("-1 0 24  0 0 0  0 3 -1  0.3 3 -1  4 3.5 0.25  -1 -1 -1", [], 1),
    # A thin shell open at both ends: its outline never reaches the axis.
    "lampshade": ("0 3 0  4 2 0.1  -1 -1 -1", [], 1),
    "first_point_with_wall": ("1 2 -1  3 2 -1  3 0 -1  -1 -1 -1", [], 1),
    "hollow_flare_from_0": ("-1 0 24  0 0 0  5 3 0.5  -1 -1 -1", [], 1),
    # Two cones meeting at one point of the axis.
    "hourglass_waist_0": ("0 0 0  0 2 -1  3 0 -1  6 2 -1  6 0 -1  -1 -1 -1", [], 2),
    "double_cone_bore": ("0 0 0  0 3 -1  3 1 2  6 3 2  6 0 -1  -1 -1 -1", [], 1),
    # A square and a shell on top of it that touch only at a corner: a circle in the solid.
    "corner_touch": ("0 0 0  0 1 -1  1 1 -1  1 2 0  2 2 1  -1 -1 -1", [], 2),
    # A parallelogram whose corner touches the middle of the square's top edge.
    "corner_on_edge": ("0 0 0  0 1 -1  2 1 -1  2 0 -1  1 2 0  2 3 1  -1 -1 -1", [], 2),
    # A cone whose rim touches the bore of a tube inside its wall, where the tube has no corner.
    "rim_on_bore": ("1 0.5 -1  0 1 0  5 1 0.5  -1 -1 -1", [], 2),
    # The union rounds a crossing to a corner a hair off the edge it lies on.
    "corner_rounded_off_edge": ("3 2 0.25  2 1.5 1  1 3 -1  5 2 0.5  -1 -1 -1", [], 2),
    "retraced": ("0 0 0  0 2 -1  4 2 -1  0 2 -1  4 2 -1  4 0 -1  -1 -1 -1", [], 1),
    "radius_changes_sign": ("0 0 0  0 2 -1  4 -2 -1  4 0 -1  -1 -1 -1", [], 2),
    "negative_x_with_header": ("-1 0 24  -3 0 0  -3 2 -1  1 2 -1  1 0 -1  -1 -1 -1", [], 1),
    "prefix_header": ("-2 0 16  0 0 0  1 1 1  0 2 -1  1 1 1  3 2 -1  1 1 1  3 0 -1  1 1 1"
                      "  -1 -1 -1  -1 -1 -1", [], 1),
    # A cavity that reaches the axis (closed, facing into itself) and one that does not (a
    # hole of the outline).
    "sealed_cavity": ("0 0 0  0 3 -1  1 3 -1  4 3 0.5  5 3 -1  5 0 -1  -1 -1 -1", [], 2),
    "ring_cavity": ("0 0 0  0 3 -1  1 3 -1  4 3 0.5  5 3 -1  5 1 0  1 1 -1  1 0 -1  -1 -1 -1",
                    [], 2),
    "three_segments": ("0 0 0  0 2 -1  3 2 -1  3 0 -1  -1 -1 -1", ["-n", "3"], 1),
    "most_segments": ("0 0 0  0 2 -1  3 2 -1  3 0 -1  -1 -1 -1", ["-n", "65536"], 1),
    # Every coordinate times the factor: the shipped goblet 95 mm tall; far from 1 both ways.
    "scale_goblet": (None, ["--scale", "10"], 1),
    "scale_tiny": ("0 0 0  0 2 -1  3 2 -1  3 1 0.5  -1 -1 -1", ["--scale", "1e-20"], 1),
    "scale_huge": ("0 0 0  0 2 -1  3 2 -1  3 1 0.5  -1 -1 -1", ["--scale", "1e8"], 1),
    # A hollow stretch whose bore closes on the axis at its end: the section's corner lies there.
    "bore_closing_on_the_axis": ("30 34 0  2 32 32  -1 -1 -1", [], 1),
}


# Where parts touch only along a circle or at a point, the run says so, naming the place.
TOUCHING = {
    "hourglass_waist_0": "at the point x = 3 on the axis",
    "corner_touch": "along the circle at x = 1, radius 1",
    "radius_changes_sign": "at the point x = 2 on the axis",
    "bore_closing_on_the_axis": "at the point x = 2 on the axis",
}

# Cut open: the section closes both cut faces, a cavity opening into them, a pole on them.
CUT_OUTLINES = ("wine_glass", "cup_with_base", "lampshade", "hourglass_waist_0", "corner_touch",
                "corner_on_edge", "rim_on_bore", "corner_rounded_off_edge", "sealed_cavity",
                "ring_cavity", "three_segments", "bore_closing_on_the_axis")
CUT_PARTS = {"hourglass_waist_0": 2, "corner_touch": 2, "corner_on_edge": 2, "rim_on_bore": 2,
             "corner_rounded_off_edge": 1, "sealed_cavity": 1}
# Cut open, a corner on another part's edge is a corner of both, and the parts touch there.
CUT_TOUCHING = {"corner_on_edge": "along the circle at x = 1, radius 1",
                "rim_on_bore": "along the circle at x = 1, radius 0.5",
                "corner_rounded_off_edge": "along the circle at x = 3, radius 2"}
# Cut open, the section's corner on the axis is one vertex that both fans and the faces share.
CUT_JOINED = ("bore_closing_on_the_axis",)
for _name in CUT_OUTLINES:
    for _angle in ("90", "180", "270", "359.9"):
        CASES[f"cut_{_name}_{_angle}"] = (CASES[_name][0], [*CASES[_name][1], "--angle", _angle],
                                          CUT_PARTS.get(_name, 1))
        TOUCHING[f"cut_{_name}_{_angle}"] = ("" if _name in CUT_JOINED else
                                             CUT_TOUCHING.get(_name, TOUCHING.get(_name, "")))
# The review's reproduction as it was given (open edges before the section's corner was shared).
CASES["cut_bore_closing_on_the_axis_n64_180"] = (CASES["bore_closing_on_the_axis"][0],
                                                 ["-n", "64", "--angle", "180"], 1)
TOUCHING["cut_bore_closing_on_the_axis_n64_180"] = ""

FORMATS = ("stl", "obj", "ply", "3mf", "glb")
DEFAULT_SEGMENTS = 71


def formats(program):
    """Every format this velorin-mesh writes: 3MF only where it was built with minizip."""
    result = subprocess.run([program, "-f", "3mf", "-o", os.devnull], input=b"0 0 0  1 x",
                            capture_output=True)
    return FORMATS if b"built without 3MF" not in result.stderr else FORMATS[:3] + FORMATS[4:]


def segments_of(options):
    return int(options[options.index("-n") + 1]) if "-n" in options else DEFAULT_SEGMENTS


def angle_of(options):
    return float(options[options.index("--angle") + 1]) if "--angle" in options else 360.0


def scale_of(options):
    return float(options[options.index("--scale") + 1]) if "--scale" in options else 1.0


def run_mesh(program, profile, options, path, touching=None):
    """The file's bytes and the figures --stats gives. touching: the place named by the warning
    that parts touch, "" for no warning, None to let it be."""
    result = subprocess.run([program, *options, "--stats", "-o", path], input=profile.encode(),
                            capture_output=True)
    lines = result.stderr.decode().splitlines()
    warnings = [line for line in lines if line.startswith("### Warning: two parts of the piece")]
    stats = dict(line.split(" = ") for line in lines if " = " in line and line not in warnings)
    expected = [f"### Warning: two parts of the piece touch {touching}: "] if touching else []
    if (result.returncode != 0 or len(stats) + len(warnings) != len(lines) or
            (touching is not None and (len(warnings) != len(expected) or
                                       not all(w.startswith(e) for w, e in zip(warnings, expected))))):
        raise AssertionError(f"status {result.returncode}: {result.stderr.decode()}")
    with open(path, "rb") as f:
        return f.read(), {name: float(value) for name, value in stats.items()}


def mesh_of(fmt, data, program, profile, options, work):
    """The file's vertices and triangles as an indexed mesh (for STL, the corners merged by
    position) and its unit's size in millimetres."""
    if fmt == "stl":
        vertices, faces, normals = mesh_check.read_stl(data)
        check_facet_normals(vertices, faces, normals)
        return vertices, faces, 1
    if fmt == "obj":
        vertices, faces, _, _ = mesh_check.read_obj(data.decode())
        return vertices, faces, 1
    if fmt == "3mf":
        vertices, faces, unit, objects = mesh_check.read_3mf(data)
        if (unit, objects) != ("millimeter", 1):
            raise AssertionError(f"3MF: unit {unit}, {objects} objects")
        return vertices, faces, 1
    if fmt == "glb":
        return glb_mesh(data, program, profile, options, work)
    vertices, faces, _ = mesh_check.read_ply(data)
    return vertices, faces, 1


def glb_mesh(data, program, profile, options, work):
    """glTF has one index for a position and its normal, so a vertex where the outline turns
    sharply is split. The same piece as OBJ --smooth names the vertex of each normal: the GLB
    must be that mesh, its triangles those, its positions those in metres, its normals those."""
    positions, faces, normals, _ = mesh_check.read_glb(data)
    path = os.path.join(work, "smooth.obj")
    obj, _ = run_mesh(program, profile, [*options, "--smooth", "-f", "obj"], path)
    vertices, obj_faces, obj_normals, face_normals = mesh_check.read_obj(obj.decode())
    vertex_of = numpy.full(len(obj_normals), -1)
    vertex_of[face_normals.reshape(-1)] = obj_faces.reshape(-1)
    if not numpy.array_equal(faces, face_normals) or numpy.any(vertex_of < 0):
        raise AssertionError("GLB triangles are not OBJ --smooth's")
    if not numpy.allclose(positions * 1000, vertices[vertex_of], rtol=1e-6,
                          atol=1e-6 * numpy.abs(vertices).max()):
        raise AssertionError("GLB positions are not OBJ's in metres")
    if not numpy.allclose(normals, obj_normals, atol=1e-6):
        raise AssertionError("GLB normals are not OBJ's")
    welded = numpy.zeros_like(vertices)
    welded[vertex_of] = positions
    return welded, vertex_of[faces], 0.001


def check_smooth_glb(program, profile, options, work):
    """--smooth gives each GLB vertex one normal, as PLY --smooth does (the mean where the outline
    turns sharply): the GLB must be that mesh in metres (the same axis), and closed by its own
    indices."""
    glb, _ = run_mesh(program, profile, [*options, "--smooth", "--axis", "y"],
                      os.path.join(work, "smooth.glb"))
    positions, faces, normals, _ = mesh_check.read_glb(glb)
    ply, _ = run_mesh(program, profile, [*options, "--smooth", "--axis", "y"],
                      os.path.join(work, "smooth.ply"))
    vertices, ply_faces, ply_normals = mesh_check.read_ply(ply)
    if not numpy.array_equal(faces, ply_faces):
        raise AssertionError("GLB --smooth triangles are not PLY --smooth's")
    if not numpy.allclose(positions * 1000, vertices, rtol=1e-6,
                          atol=1e-6 * numpy.abs(vertices).max()):
        raise AssertionError("GLB --smooth positions are not PLY's in metres")
    if not numpy.allclose(normals, ply_normals, atol=1e-6):
        raise AssertionError("GLB --smooth normals are not PLY's")
    mesh_check.check_closed_manifold(faces, len(positions))


def check_stats(fmt, stats, vertices, faces, parts):
    """What --stats says, against the file as read back; vertices where the file indexes them."""
    used = numpy.unique(faces)
    box = numpy.ptp(vertices[used], axis=0)
    extent = float(box.max())
    found = {
        "size_x": box[0], "size_y": box[1], "size_z": box[2],
        "volume": mesh_check.signed_volume(vertices, faces),
        "area": float(numpy.sum(mesh_check.triangle_areas(vertices, faces))),
        "triangles": len(faces),
    }
    if fmt != "stl":  # whose corners, merged by position, join parts that touch
        found["vertices"] = len(used)
        found["parts"] = parts
    for name, value in found.items():
        said = stats[name]
        scale = {"volume": extent ** 3, "area": extent ** 2}.get(name, extent)
        if abs(said - value) > 1e-5 * abs(value) + 1e-6 * scale:
            raise AssertionError(f"{fmt} --stats: {name} = {said}, the file's {value}")


def check_facet_normals(vertices, faces, normals):
    a, b, c = (vertices[faces[:, k]] for k in range(3))
    turned = numpy.einsum("ij,ij->i", numpy.cross(b - a, c - a), normals)
    if numpy.any(turned <= 0):
        raise AssertionError(f"{numpy.sum(turned <= 0)} STL normals against their corners")


def check_admesh(path, parts):
    """admesh, asked to fix nothing, must find nothing to fix and the right number of parts."""
    text = subprocess.run(["admesh", path], capture_output=True, text=True, check=True).stdout
    found = {}
    for line in text.splitlines():
        for key in ("Number of parts", "Degenerate facets", "Edges fixed", "Facets removed",
                    "Facets added", "Facets reversed", "Backwards edges"):
            if line.startswith(key):
                found[key] = int(line.split(":")[1].split()[0])
    expected = {key: 0 for key in found}
    expected["Number of parts"] = parts
    if found != expected:
        raise AssertionError(f"admesh: {found}")


def run_case(program, name, profile, options, parts, work):
    segments = segments_of(options)
    expected = (mesh_check.expected_volume(profile, segments, angle_of(options)) *
                scale_of(options) ** 3)
    volumes = []
    for fmt in formats(program):
        path = os.path.join(work, f"{name}.{fmt}")
        data, stats = run_mesh(program, profile, options, path, TOUCHING.get(name, ""))
        vertices, faces, unit = mesh_of(fmt, data, program, profile, options, work)
        # GLB's volume is checked in millimetres, as OBJ's vertices it shares.
        mm = vertices * 1000 if unit != 1 else vertices
        volumes.append(mesh_check.check_mesh(mm, faces, expected, indexed=fmt != "stl"))
        check_stats(fmt, stats, vertices, faces, parts)
        if fmt != "stl" and mesh_check.shells(faces, len(vertices)) != parts:
            raise AssertionError(f"{fmt}: {mesh_check.shells(faces, len(vertices))} parts")
        if fmt == "stl" and shutil.which("admesh"):
            check_admesh(path, parts)
    check_smooth_glb(program, profile, options, work)
    print(f"{name}: N {segments}, volume {volumes[1]:.9g} (expected {expected:.9g}), {parts} part(s)")


def main():
    program, goblet = sys.argv[1], sys.argv[2]
    chosen = sys.argv[3:] or list(CASES)
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        for name in chosen:
            profile, options, parts = CASES[name]
            if profile is None:
                with open(goblet) as f:
                    profile = f.read()
            try:
                run_case(program, name, profile, options, parts, work)
            except AssertionError as error:
                failures += 1
                print(f"{name}: FAILED: {error}")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
