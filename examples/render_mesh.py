"""Run inside Blender 3.4: imports a mesh with the importer's default settings and renders it
with the Workbench engine, the camera framing the piece from the front and a little above.

blender -b --factory-startup --python render_mesh.py -- MESH OUT.png [WIDTHxHEIGHT]
"""

import math
import sys

import bpy
from mathutils import Vector


def import_mesh(path):
    if path.endswith(".stl"):
        bpy.ops.import_mesh.stl(filepath=path)
    elif path.endswith(".ply"):
        bpy.ops.import_mesh.ply(filepath=path)
    else:
        bpy.ops.wm.obj_import(filepath=path)
    return [obj for obj in bpy.context.scene.objects if obj.type == "MESH"]


def bounds(objects):
    corners = [obj.matrix_world @ Vector(c) for obj in objects for c in obj.bound_box]
    low = Vector([min(c[k] for c in corners) for k in range(3)])
    high = Vector([max(c[k] for c in corners) for k in range(3)])
    return low, high


def place_camera(low, high, aspect):
    centre = (low + high) / 2
    size = max(high.z - low.z, (high.x - low.x) * aspect)
    camera = bpy.data.objects.new("camera", bpy.data.cameras.new("camera"))
    bpy.context.scene.collection.objects.link(camera)
    camera.data.lens = 50
    distance = 1.25 * size / (2 * math.tan(camera.data.angle / 2))
    elevation = math.radians(15)
    camera.location = centre + Vector((0, -distance * math.cos(elevation),
                                       distance * math.sin(elevation)))
    camera.rotation_euler = (centre - camera.location).to_track_quat("-Z", "Y").to_euler()
    bpy.context.scene.camera = camera


def main():
    args = sys.argv[sys.argv.index("--") + 1:]
    path, out = args[0], args[1]
    width, height = (int(v) for v in (args[2] if len(args) > 2 else "480x600").split("x"))
    for obj in list(bpy.data.objects):
        bpy.data.objects.remove(obj)
    objects = import_mesh(path)
    scene = bpy.context.scene
    scene.render.engine = "BLENDER_WORKBENCH"
    scene.render.resolution_x, scene.render.resolution_y = width, height
    scene.render.film_transparent = False
    shading = scene.display.shading
    shading.light = "STUDIO"
    shading.color_type = "SINGLE"
    shading.single_color = (0.8, 0.6, 0.4)
    shading.show_cavity = True
    scene.world = bpy.data.worlds.new("world")
    scene.world.color = (1, 1, 1)
    low, high = bounds(objects)
    place_camera(low, high, height / width)
    scene.render.filepath = out
    bpy.ops.render.render(write_still=True)


main()
