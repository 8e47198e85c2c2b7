"""Run inside Blender: imports one mesh file with the importer's default settings and prints what
it found as one line, "IMPORTED <json>".

blender -b --factory-startup --python blender_import.py -- FILE
"""

import json
import sys

import bmesh
import bpy
import numpy

# Blender 3.4's glTF importer uses numpy.bool, which NumPy 1.24 (Debian 12's) removed.
if "bool" not in numpy.__dict__:
    numpy.bool = bool


def import_file(path):
    if path.endswith(".stl"):
        bpy.ops.import_mesh.stl(filepath=path)
    elif path.endswith(".ply"):
        bpy.ops.import_mesh.ply(filepath=path)
    elif path.endswith(".glb"):
        bpy.ops.import_scene.gltf(filepath=path)
    elif hasattr(bpy.ops.wm, "obj_import"):
        bpy.ops.wm.obj_import(filepath=path)  # what File > Import > Wavefront (.obj) runs in 3.4
    else:
        bpy.ops.import_scene.obj(filepath=path)


def main():
    path = sys.argv[sys.argv.index("--") + 1]
    for obj in list(bpy.data.objects):
        bpy.data.objects.remove(obj)
    import_file(path)
    meshes = [obj for obj in bpy.data.objects if obj.type == "MESH"]
    bm = bmesh.new()
    for obj in meshes:
        part = bmesh.new()
        part.from_mesh(obj.data)
        part.transform(obj.matrix_world)
        mesh = bpy.data.meshes.new("joined")
        part.to_mesh(mesh)
        bm.from_mesh(mesh)
        part.free()
    # As imported, before any weld: a GLB written with --smooth must be closed by its indices.
    as_read = sum(1 for e in bm.edges if not e.is_manifold)
    if path.endswith(".glb"):
        # glTF has a vertex for each normal: a sharp turn of the outline is two, in one place.
        # The file holds them equal; Blender's import can leave them a float's step apart (the
        # drawn lamp), so they are welded within 0.1 micrometre, far below any ring's spacing.
        bmesh.ops.remove_doubles(bm, verts=bm.verts, dist=1e-7)
    zs = [v.co.z for v in bm.verts]
    found = {
        "objects": len(meshes),
        "vertices": len(bm.verts),
        "faces": len(bm.faces),
        "non_manifold_edges": sum(1 for e in bm.edges if not e.is_manifold),
        "non_manifold_edges_as_read": as_read,
        "volume": bm.calc_volume(signed=True),
        "min": [min(v.co[k] for v in bm.verts) for k in range(3)],
        "max": [max(v.co[k] for v in bm.verts) for k in range(3)],
        # The ring at the lowest point: its largest distance from Blender's Z axis.
        "bottom_radius": max((v.co.x ** 2 + v.co.y ** 2) ** 0.5 for v in bm.verts
                             if v.co.z - min(zs) < 1e-6),
    }
    print("IMPORTED " + json.dumps(found))


main()
