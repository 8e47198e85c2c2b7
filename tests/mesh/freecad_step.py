# Run by FreeCAD 0.20 headless: freecadcmd freecad_step.py FILE.step... Reads each file as
# FreeCAD's Part workbench imports it and prints one "STEP-SUMMARY {json}" line a file: its solids,
# isValid, closed, volume, bounding box, faces by kind and the cylinders' radii; exits 1 unless
# each file holds solids that are all valid and closed. (Lines of FreeCAD's own go to the same
# output, so the summaries are marked.)
import json
import sys

import Part

KINDS = {"Plane": "plane", "Cylinder": "cylinder", "Cone": "cone"}


def summary(path):
    shape = Part.Shape()
    shape.read(path)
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
for path in sys.argv[1:]:
    try:
        line = summary(path)
    except Exception as error:  # FreeCAD raises its own kinds for a file it cannot read
        line = {"file": path, "read": False, "error": str(error)}
    if not (line["read"] and line["solids"] > 0 and line["valid"] and line["closed"]):
        status = 1
    print("STEP-SUMMARY " + json.dumps(line), flush=True)
sys.exit(status)
