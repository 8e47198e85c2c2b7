#!/usr/bin/env python3
"""Inkscape's Save a Copy types "Lathe piece: STL", "3MF" and "GLB", run headless from an
extension folder of the test's own: examples/lamp.svg saved through each is the piece velorin-mesh
makes of the same file (Inkscape re-saves the drawing, so the volume and box, not the bytes), and
a drawing velorin-mesh refuses saves nothing. Skipped without Inkscape.

inkscape_extension_test.py VELORIN_MESH SOURCE_FOLDER
"""

import glob
import os
import shutil
import subprocess
import sys
import tempfile

import numpy

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "mesh"))
import mesh_check  # noqa: E402

READERS = {"stl": mesh_check.read_stl, "3mf": mesh_check.read_3mf, "glb": mesh_check.read_glb}
# A GLB is in metres, Y up; the others in millimetres, Z up: its box in the others' terms.
TO_MM = {"stl": (1, (0, 1, 2)), "3mf": (1, (0, 1, 2)), "glb": (1000, (0, 2, 1))}

failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def figures(fmt, path):
    """The volume and box of a file, in millimetres and Z up."""
    with open(path, "rb") as f:
        vertices, faces = READERS[fmt](f.read())[:2]
    scale, order = TO_MM[fmt]
    vertices = vertices[:, order] * scale
    return (mesh_check.signed_volume(vertices, faces),
            numpy.ptp(vertices, axis=0))


def save_a_copy(environment, fmt, drawing, path):
    return subprocess.run(["inkscape", f"--export-extension=org.lathe-tools.output.{fmt}",
                           f"--export-filename={path}", drawing], env=environment,
                          capture_output=True, timeout=120)


def main():
    program, source = os.path.abspath(sys.argv[1]), sys.argv[2]
    if not shutil.which("inkscape"):
        print("SKIPPED: inkscape is not installed")
        sys.exit(77)
    lamp = os.path.join(source, "examples", "lamp.svg")
    with tempfile.TemporaryDirectory() as work:
        extensions = os.path.join(work, "config", "inkscape", "extensions")
        os.makedirs(extensions)
        for name in glob.glob(os.path.join(source, "inkscape", "*")):
            shutil.copy(name, extensions)
        # Inkscape's preferences, cache and recent files in the test's own folders.
        environment = dict(os.environ, HOME=work, XDG_CONFIG_HOME=os.path.join(work, "config"),
                           XDG_CACHE_HOME=os.path.join(work, "cache"),
                           XDG_DATA_HOME=os.path.join(work, "data"),
                           PATH=os.path.dirname(program) + os.pathsep + os.environ["PATH"])
        for fmt in READERS:
            saved, direct = (os.path.join(work, f"{kind}.{fmt}") for kind in ("saved", "direct"))
            result = save_a_copy(environment, fmt, lamp, saved)
            if result.returncode != 0 or not os.path.exists(saved):
                expect(False, f"{fmt}: status {result.returncode} {result.stderr[-300:]!r}")
                continue
            subprocess.run([program, lamp, "-o", direct], check=True)
            (volume, box), (want, want_box) = figures(fmt, saved), figures(fmt, direct)
            same = abs(volume - want) <= 1e-6 * abs(want) and numpy.allclose(box, want_box,
                                                                               rtol=1e-6)
            expect(same, f"{fmt}: volume {volume:.9g} box {box}, velorin-mesh {want:.9g} {want_box}")
        # Refused by velorin-mesh: nothing to revolve. Inkscape 1.2 run headless ends without
        # printing an extension's message; the file must not be there.
        refused = os.path.join(work, "refused.svg")
        with open(refused, "w") as f:
            f.write('<svg xmlns="http://www.w3.org/2000/svg" width="10mm" height="10mm">'
                    '<text>no piece</text></svg>')
        piece = os.path.join(work, "refused.stl")
        result = save_a_copy(environment, "stl", refused, piece)
        expect(result.returncode != 0 and not os.path.exists(piece),
               f"a refused drawing: status {result.returncode}, file {os.path.exists(piece)}")
        # The script alone, as Inkscape runs it, passes velorin-mesh's message on.
        script = os.path.join(extensions, "lathe_piece.py")
        alone = subprocess.run([sys.executable, script, "--format=stl", refused], env=environment,
                               capture_output=True)
        expect(alone.returncode == 2 and b"nothing to revolve" in alone.stderr and
               not alone.stdout, f"the script on a refused drawing: {alone.returncode} {alone.stderr!r}")
    print(f"{len(failures)} failures")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
