#!/usr/bin/env python3
"""The outline table's meshes read by the formats' own clients: the 3MF Consortium's library
(lib3mf), the Khronos glTF validator, PrusaSlicer's --info. Exit status 77 (skipped) where the
client is not installed.

clients_test.py VELORIN_MESH GOBLET_PROFILE lib3mf READER
clients_test.py VELORIN_MESH GOBLET_PROFILE gltf NODE_MODULES
clients_test.py VELORIN_MESH GOBLET_PROFILE prusa
"""

import json
import math
import os
import shutil
import subprocess
import sys
import tempfile

import mesh_check
import outlines_test

# PrusaSlicer takes a second or two a file: the pieces that a slicer could get wrong.
PRUSA_CASES = ("scale_goblet", "wine_glass", "corner_touch", "ring_cavity", "hourglass_waist_0",
               "cut_bore_closing_on_the_axis_n64_180")

VALIDATE = """
const validator = require(process.argv[1] + '/gltf-validator');
const fs = require('fs');
(async () => {
  for (const path of process.argv.slice(2)) {
    const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(path)));
    console.log(JSON.stringify({path: path, issues: report.issues, info: report.info}));
  }
})().catch((error) => { console.error(error); process.exit(1); });
"""


def skip(why):
    print(f"{why}: skipped")
    sys.exit(77)


def profile_of(name, goblet):
    profile, options, parts = outlines_test.CASES[name]
    if profile is None:
        with open(goblet) as f:
            profile = f.read()
    return profile, options, parts


def expected_volume(profile, options):
    return (mesh_check.expected_volume(profile, outlines_test.segments_of(options),
                                       outlines_test.angle_of(options)) *
            outlines_test.scale_of(options) ** 3)


def close(a, b, tolerance):
    return math.isclose(a, b, rel_tol=tolerance)


def check_lib3mf(program, goblet, reader, work):
    failures = 0
    for name in outlines_test.CASES:
        profile, options, _ = profile_of(name, goblet)
        path = os.path.join(work, name + ".3mf")
        _, stats = outlines_test.run_mesh(program, profile, options, path)
        # lib3mf's own ZIP reader leaks a few hundred bytes a file: a sanitizer build of the
        # reader must not count that against the file read.
        result = subprocess.run([reader, path], capture_output=True, text=True,
                                env={**os.environ, "ASAN_OPTIONS": "detect_leaks=0"})
        found = dict(line.split() for line in result.stdout.splitlines())
        expected = expected_volume(profile, options)
        ok = (result.returncode == 0 and found.get("objects") == "1" and found["unit"] == "1" and
              found["warnings"] == "0" and found["manifold"] == "1" and
              int(found["vertices"]) == stats["vertices"] and
              int(found["triangles"]) == stats["triangles"] and
              close(float(found["volume"]), expected, 1e-5))
        print(f"{name}: {found} (volume expected {expected:.9g}){'' if ok else ': FAILED'}",
              result.stderr)
        failures += not ok
    return failures


def check_gltf(program, goblet, modules, work):
    if not shutil.which("node"):
        skip("node is not installed")
    if not os.path.isdir(os.path.join(modules, "gltf-validator")):
        skip(f"gltf-validator is not installed in {modules}")
    paths = []
    for name in outlines_test.CASES:
        profile, options, _ = profile_of(name, goblet)
        path = os.path.join(work, name + ".glb")
        outlines_test.run_mesh(program, profile, options, path)
        paths.append(path)
    # A color of the user's own, at the ends of its range; one normal a vertex.
    colored = os.path.join(work, "colored.glb")
    outlines_test.run_mesh(program, profile_of("scale_goblet", goblet)[0],
                           ["-c", "0,0.5,1", "--smooth"], colored)
    paths.append(colored)
    result = subprocess.run(["node", "-e", VALIDATE, modules, *paths], capture_output=True,
                            text=True, check=True)
    failures = 0
    for line in result.stdout.splitlines():
        report = json.loads(line)
        issues = report["issues"]
        # The material is in use (no "unused object" info) and within its ranges (no error).
        ok = (issues["numErrors"] == 0 and issues["numWarnings"] == 0 and
              issues["numInfos"] == 0 and report["info"].get("materialCount") == 1)
        print(f"{os.path.basename(report['path'])}: {issues['numErrors']} errors, "
              f"{issues['numWarnings']} warnings, {issues['numInfos']} infos"
              f"{'' if ok else ': FAILED ' + json.dumps(issues['messages'][:5])}")
        failures += not ok
    return failures + (len(result.stdout.splitlines()) != len(paths))


def prusa_info(path):
    result = subprocess.run(["prusa-slicer", "--info", path], capture_output=True, text=True,
                            timeout=300)
    found = {}
    for line in result.stdout.splitlines():
        if " = " in line:
            key, value = line.split(" = ")
            found[key.strip()] = value.strip()
    return found


def check_prusa(program, goblet, work):
    if not shutil.which("prusa-slicer"):
        skip("prusa-slicer is not installed")
    failures = 0
    for name in PRUSA_CASES:
        profile, options, _ = profile_of(name, goblet)
        path = os.path.join(work, name + ".3mf")
        _, stats = outlines_test.run_mesh(program, profile, options, path)
        found = prusa_info(path)
        expected = expected_volume(profile, options)
        # PrusaSlicer sums volumes in floats and prints sizes to six decimals.
        ok = (found.get("manifold") == "yes" and
              close(float(found["volume"]), expected, 1e-4) and
              all(abs(float(found[k]) - stats[k]) <= 2e-6 + 1e-6 * stats[k]
                  for k in ("size_x", "size_y", "size_z")))
        print(f"{name}: {found}{'' if ok else ': FAILED'}")
        failures += not ok
    return failures


def main():
    program, goblet, client = sys.argv[1:4]
    if client != "gltf" and "3mf" not in outlines_test.formats(program):
        skip("velorin-mesh was built without 3MF")
    with tempfile.TemporaryDirectory() as work:
        if client == "lib3mf":
            if len(sys.argv) < 5 or not os.path.exists(sys.argv[4]):
                skip("lib3mf (lib3mf-dev) was not found when configuring")
            failures = check_lib3mf(program, goblet, sys.argv[4], work)
        elif client == "gltf":
            failures = check_gltf(program, goblet, sys.argv[4], work)
        else:
            failures = check_prusa(program, goblet, work)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
