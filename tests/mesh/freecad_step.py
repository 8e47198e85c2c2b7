# Run by FreeCAD 0.20 headless: freecadcmd freecad_step.py SUMMARY FILE.step... Opens each file
# as FreeCAD's File > Open does (the Import module, into a document of its own) and writes to
# SUMMARY one JSON line a file: the document's objects, their solids, isValid, closed, volume,
# bounding box, faces by kind and the cylinders' radii; exits 1 unless each file gives solids that
# are all valid and closed. (FreeCAD takes standard output over once it imports: hence the file.)
import json
import sys

import FreeCAD
import Import

KINDS = {"Plane": "plane", "Cylinder": "cylinder", "Cone": "cone"}


def summary(path):
    document = FreeCAD.newDocument()
    Import.insert(path, document.Name)
    # A piece of several parts comes as one compound of a solid each: the objects at the top.
    objects = [o for o in document.Objects if hasattr(o, "Shape") and not o.InList]
    shape = objects[0].Shape if len(objects) == 1 else None
    if shape is None:
        return {"file": path, "read": False, "objects": len(objects)}
    faces = {"plane": 0, "cylinder": 0, "cone": 0, "other": 0}
    radii = []
    for face in shape.Faces:
        kind = KINDS.get(type(face.Surface).__name__, "other")
        faces[kind] += 1
        if kind == "cylinder":
            radii.append(face.Surface.Radius)
    box = shape.BoundBox
    return {"file": path, "read": True, "solids": len(shape.Solids), "valid": shape.isValid(),
            "closed": all(s.isClosed() for s in shape.Solids), "volume": shape.Volume,
            "box": [box.XMin, box.YMin, box.ZMin, box.XMax, box.YMax, box.ZMax],
            "faces": faces, "cylinder_radii": radii}


status = 0
with open(sys.argv[1], "w") as out:
    for path in sys.argv[2:]:
        try:
            line = summary(path)
        except Exception as error:  # FreeCAD raises its own kinds for a file it cannot read
            line = {"file": path, "read": False, "error": str(error)}
        if not (line["read"] and line["solids"] > 0 and line["valid"] and line["closed"]):
            status = 1
        out.write(json.dumps(line) + "\n")
sys.exit(status)
