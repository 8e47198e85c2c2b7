#!/usr/bin/env python3
"""Inkscape's Save a Copy as a lathe piece: the drawing Inkscape hands over is revolved by
velorin-mesh into the format the menu entry names. velorin-mesh's messages go to standard error,
which Inkscape shows as the extension's own; a failure leaves its status and writes nothing.

lathe_piece.py --format=stl|3mf|glb [--tolerance=T] [--scale=F] [--output=FILE] DRAWING
(without --output the piece goes to standard output, which Inkscape saves)
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile


def velorin_mesh():
    """velorin-mesh beside this script's installed folders' programs, else on the PATH."""
    here = os.path.dirname(os.path.abspath(__file__))
    beside = os.path.join(here, "..", "..", "..", "bin")  # PREFIX/share/inkscape/extensions
    return shutil.which("velorin-mesh", path=os.pathsep.join([beside, os.environ.get("PATH", "")]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--format", choices=("stl", "3mf", "glb"), default="stl")
    parser.add_argument("--tolerance", default="0.001")
    parser.add_argument("--scale", default="1")
    parser.add_argument("--output")
    parser.add_argument("drawing")
    options, _ = parser.parse_known_args()
    program = velorin_mesh()
    if not program:
        sys.stderr.write("velorin-mesh is not installed (it is needed to save a lathe piece)\n")
        return 1
    # 3MF is a ZIP, written with seeks: never to a pipe, so always through a file.
    with tempfile.TemporaryDirectory() as work:
        piece = os.path.join(work, "piece." + options.format)
        result = subprocess.run([program, "-t", options.tolerance, "--scale", options.scale,
                                 "-o", piece, options.drawing], stdin=subprocess.DEVNULL,
                                capture_output=True)
        sys.stderr.write(result.stderr.decode("utf-8", "replace"))
        if result.returncode != 0:
            return result.returncode
        if options.output:
            shutil.copyfile(piece, options.output)
        else:
            with open(piece, "rb") as f:
                shutil.copyfileobj(f, sys.stdout.buffer)
    return 0


if __name__ == "__main__":
    sys.exit(main())
