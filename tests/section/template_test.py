#!/usr/bin/env python3
"""The template's pages as Inkscape and Chromium take them. Inkscape (--query-all, px at 96 to
the inch) puts the outline's box, less its stroke, at the section's height and radius beside the
center line, with the foot on the station at 0; its page export is the paper's size in mm; the
pages of a piece larger than the paper, put back side by side, hold the whole outline. Chromium
prints a page as one sheet of that paper, the scale bar at its length. Skipped without them.

template_test.py VELORIN_MESH EXAMPLES_FOLDER
"""

import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

import inkscape_test

STROKE = 0.35
failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)


def boxes(path):
    return inkscape_test.boxes(path)[1]


# The page exported at one pixel a millimetre: the PNG's own width and height.
def page_size(path, folder):
    png = os.path.join(folder, "page.png")
    subprocess.run(["inkscape", path, "--export-area-page", "--export-dpi=25.4",
                    "--export-filename=" + png], capture_output=True, check=True)
    with open(png, "rb") as f:
        return struct.unpack(">II", f.read(24)[16:24])


def template(program, folder, name, *arguments):
    path = os.path.join(folder, name)
    result = subprocess.run([program, *arguments, "-f", "template", "-o", path],
                            capture_output=True, text=True)
    expect(result.returncode == 0, "%s: status %d %s" % (name, result.returncode, result.stderr))
    return path


def check_one_page(program, examples, folder):
    vase = os.path.join(examples, "vase.dat")
    # The shipped vase at 125 mm: 46 mm its largest radius.
    for paper, size in (("a4", (210, 297)), ("letter", (216, 279)), ("a3", (297, 420))):
        path = template(program, folder, "vase-%s.svg" % paper, vase, "--scale", "10",
                        "--page", paper)
        expect(page_size(path, folder) == size, "%s: page %s" % (paper, page_size(path, folder)))
        rows = boxes(path)
        x, y, w, h = rows["outline"]
        axis = rows["axis"][0] + rows["axis"][2] / 2
        foot = rows["stations"][1] + rows["stations"][3] - 0.1 / 2
        measured = (w - STROKE, h - STROKE, x + STROKE / 2 - axis, y + h - STROKE / 2 - foot)
        expect(all(abs(a - b) < 0.01 for a, b in zip(measured, (46, 125, 0, 0))),
               "%s: radius, height, left of the axis, above the foot: %s" % (paper, measured))
        expect(abs(rows["bar"][2] - 0.1 - 100) < 0.01, "%s: the bar %s" % (paper, rows["bar"]))
        expect("crop-marks" not in rows, "%s: crop marks on one page" % paper)


def check_tiled(program, examples, folder):
    vase = os.path.join(examples, "vase.dat")
    template(program, folder, "tall.svg", vase, "--height", "500")
    cell_w, cell_h = 210 - 24, 297 - 24 - 18
    outlines, shown = [], []
    for page in range(4):
        path = os.path.join(folder, "tall-%d.svg" % (page + 1))
        expect(page_size(path, folder) == (210, 297), "tiled page %d size" % (page + 1))
        rows = boxes(path)
        expect("crop-marks" in rows, "tiled page %d: no crop marks" % (page + 1))
        # Each page's place in the pages joined edge to edge at their marks, two by two.
        row, column = divmod(page, 2)
        joined = lambda b: (b[0] + column * cell_w, b[1] + row * cell_h, b[2], b[3])
        outlines.append(joined(rows["outline"]))
        # What the page shows of the piece: its drawing clipped to the area within the marks.
        x, y, w, h = rows["shown"]
        expect(x >= 12 - 0.01 and y >= 12 - 0.01 and x + w <= 12 + cell_w + 0.01 and
               y + h <= 12 + cell_h + 0.01, "tiled page %d shows %s" % (page + 1, rows["shown"]))
        shown.append(joined(rows["shown"]))
    # Joined, the pages place the whole outline alike, 500 mm tall and 184 across, and between
    # them show all of it.
    x, y, w, h = outlines[0]
    expect(all(max(abs(a - b) for a, b in zip(o, outlines[0])) < 0.01 for o in outlines) and
           abs(w - STROKE - 184) < 0.01 and abs(h - STROKE - 500) < 0.01,
           "tiled outlines: %s" % outlines)
    expect(min(b[0] for b in shown) <= x and min(b[1] for b in shown) <= y and
           max(b[0] + b[2] for b in shown) >= x + w and max(b[1] + b[3] for b in shown) >= y + h,
           "the pages show %s of the outline %s" % (shown, outlines[0]))


def pdf_pages(path):
    data = open(path, "rb").read()
    media = [[float(v) / 72 * 25.4 for v in m.split()]
             for m in re.findall(rb"/MediaBox\s*\[([^\]]*)\]", data)]
    streams = []
    for m in re.finditer(rb"stream\r?\n(.*?)endstream", data, re.S):
        try:
            streams.append(zlib.decompress(m.group(1)).decode("latin-1"))
        except zlib.error:
            pass
    return media, streams


# The width in mm, through the transformations in force, of the rectangles the page draws 100
# by 2 of its units: the scale bar's frame.
def bar_widths(stream):
    matrix, saved, widths, values = [1, 0, 0, 1, 0, 0], [], [], []
    for token in stream.split():
        if re.fullmatch(r"-?(\d+\.?\d*|\.\d+)", token):
            values.append(float(token))
            continue
        if token == "q":
            saved.append(matrix)
        elif token == "Q" and saved:
            matrix = saved.pop()
        elif token == "cm" and len(values) >= 6:
            a, b, c, d, e, f = values[-6:]
            m = matrix
            matrix = [a * m[0] + b * m[2], a * m[1] + b * m[3], c * m[0] + d * m[2],
                      c * m[1] + d * m[3], e * m[0] + f * m[2] + m[4], e * m[1] + f * m[3] + m[5]]
        elif token == "re" and len(values) >= 4 and values[-2:] == [100, 2]:
            widths.append(values[-2] * matrix[0] / 72 * 25.4)
        values = []
    return widths


def check_print(program, examples, folder):
    path = template(program, folder, "vase-template.svg", os.path.join(examples, "vase.dat"))
    pdf = os.path.join(folder, "vase.pdf")
    subprocess.run(["chromium", "--headless", "--no-sandbox", "--disable-gpu",
                    "--no-pdf-header-footer", "--print-to-pdf=" + pdf, path],
                   capture_output=True, timeout=120)
    if not os.path.exists(pdf):
        failures.append("Chromium printed nothing")
        return
    media, streams = pdf_pages(pdf)
    # Chromium lays the page out in whole pixels: A4 is 209.89 by 297.01 mm.
    expect(len(media) == 1 and abs(media[0][2] - 210) < 0.5 and abs(media[0][3] - 297) < 0.5,
           "Chromium's pages: %s" % media)
    bars = [w for s in streams for w in bar_widths(s)]
    expect(len(bars) == 1 and abs(bars[0] - 100) < 0.2,
           "Chromium prints the 100 mm bar as %s mm" % bars)


def main():
    program, examples = sys.argv[1:3]
    for client in ("inkscape", "chromium"):
        if not shutil.which(client):
            print("skipped: no " + client)
            return 77
    with tempfile.TemporaryDirectory() as folder:
        os.environ["HOME"] = folder  # the clients' settings stay out of the user's
        check_one_page(program, examples, folder)
        check_tiled(program, examples, folder)
        check_print(program, examples, folder)
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
