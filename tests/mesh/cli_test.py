#!/usr/bin/env python3
"""velorin-mesh's command line, reading, statuses and files.

cli_test.py VELORIN_MESH VELORIN
"""

import math
import os
import pty
import random
import resource
import stat
import struct
import subprocess
import sys
import tempfile

CYLINDER = "0 0 0  0 2 -1  3 2 -1  3 0 -1  -1 -1 -1\n"
# A wide foot at the first point, a thin neck after it; and the same piece listed from its top.
FOOTED = "0 0 0  0 3 -1  1 3 -1  1 1 -1  5 1 -1  5 0 -1  -1 -1 -1"
FOOTED_FROM_TOP = "5 0 0  5 1 -1  1 1 -1  1 3 -1  0 3 -1  0 0 -1  -1 -1 -1"

failures = []


def run(program, args, stdin=b"", **kwargs):
    return subprocess.run([program, *args], input=stdin, capture_output=True, **kwargs)


def expect(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def obj_vertices(text):
    return [tuple(float(v) for v in line.split()[1:4]) for line in text.decode().splitlines()
            if line.startswith("v ")]


def check_reading_as_velorin(mesh, velorin):
    """Errors at or before the first point read exactly as velorin writes them; later ones say
    where, as velorin does, and that no mesh is written."""
    for profile in ["", "-1 0 8", "-1 0 8\n", "abc", "0 1", "\x1a0 1 -1", "-2 0 8  0 1 -1"]:
        ours = run(mesh, [], profile.encode())
        theirs = run(velorin, [], profile.encode())
        # velorin's first line is its banner.
        theirs_messages = theirs.stderr.split(b"\n", 1)[1]
        expect((ours.returncode, ours.stderr, ours.stdout) == (2, theirs_messages, b""),
               f"first-point error for {profile!r}: {ours.returncode} {ours.stderr!r} "
               f"against {theirs.returncode} {theirs_messages!r}")
    bad = run(mesh, [], b"0 0 0  1 2 -1  2 x -1  -1 -1 -1")
    expect((bad.returncode, bad.stderr, bad.stdout) ==
           (2, b"### ERROR!  Not a number: 'x' on line 1, while reading point 3; no mesh is written\n", b""),
           f"bad token after the first point: {bad.stderr!r}")
    plain = run(mesh, [], CYLINDER.encode())
    dos = run(mesh, [], CYLINDER.replace("\n", "\r\n").replace("  ", "\r\n").encode() +
              b"\x1a 1 2 x")
    expect(plain.returncode == 0 and plain.stderr == b"" and dos.stdout == plain.stdout and
           dos.returncode == 0 and dos.stderr == b"", "CR LF and 0x1A read as velorin reads them")
    open_end = run(mesh, [], CYLINDER.replace("-1 -1 -1", "").encode())
    expect(open_end.returncode == 0 and open_end.stdout == plain.stdout and
           open_end.stderr == b"### Warning: the profile ends without a terminator\n",
           f"missing terminator: {open_end.stderr!r}")


def check_no_volume(mesh):
    # Walls of 0 only; a stretch of radius 0; one of length 0 (the implied start is used by
    # none of them).
    for profile in ["0 1 0  2 1 0  -1 -1 -1", "0 0 0  5 0 -1  -1 -1 -1", "1 1 0  1 5 -1"]:
        result = run(mesh, [], profile.encode())
        expect(result.returncode == 2 and result.stdout == b"" and
               b"### ERROR!  The profile describes no volume" in result.stderr,
               f"no volume for {profile!r}: {result.returncode} {result.stderr!r}")


def check_command_line(mesh):
    refused = [["-n", "2"], ["-n", "65537"], ["-n", "x"], ["-n"], ["-t", "0"], ["-t", "-1"],
               ["-t", "1e-12"], ["-t", "nan"], ["-f", "amf"], ["--axis", "w"], ["--bogus"],
               ["--scale", "0"], ["--scale", "-1"], ["--scale", "nan"],
               ["--scale", "inf"], ["--scale", "x"], ["--scale"], ["-o", "a.txt"],
               ["--angle", "0"], ["--angle", "-90"], ["--angle", "360.1"], ["--angle", "nan"],
               ["--angle"], ["--height", "0"], ["--height", "-1"], ["--height", "nan"],
               ["--height", "inf"], ["--height", "x"], ["--height"], ["--shrink", "100"],
               ["--shrink", "-1"], ["--shrink", "nan"], ["--shrink", "x"], ["--shrink"],
               ["--density", "0"], ["--density", "-1"], ["--density", "inf"],
               ["--density", "x"], ["--density"]]
    for args in refused:
        result = run(mesh, args, CYLINDER.encode())
        expect(result.returncode == 1 and result.stdout == b"" and
               result.stderr.startswith(b"### ERROR!  Bad ") and b"### Usage: velorin-mesh" in
               result.stderr, f"refused {args}: {result.returncode} {result.stderr!r}")
    two = run(mesh, ["a.dat", "b.dat"], CYLINDER.encode())
    expect(two.returncode == 1 and two.stdout == b"" and two.stderr.startswith(
        b"### ERROR!  velorin-mesh takes one profile or drawing: 'a.dat' and 'b.dat' are two\n"
        b"### Usage:"),
        f"two profiles: {two.returncode} {two.stderr!r}")
    # -t names its range, and the finest tolerance it names is taken.
    fine = run(mesh, ["-t", "1e-12"], CYLINDER.encode())
    expect(b"for -t: a tolerance from 1.15e-09 (65536 segments) up" in fine.stderr,
           f"-t out of range: {fine.stderr!r}")
    finest = subprocess.run([mesh, "-t", "1.15e-09"], input=CYLINDER.encode(),
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    expect(finest.returncode == 0, f"the finest tolerance named is taken: {finest.stderr!r}")
    # Help asked for is the output, and the run has gone well.
    for args in (["-?"], ["--help"], ["-n", "5", "--help"]):
        result = run(mesh, args)
        expect(result.returncode == 0 and result.stderr == b"" and
               result.stdout.startswith(b"### Usage: velorin-mesh"),
               f"{args}: {result.returncode} {result.stdout!r} {result.stderr!r}")


# A drawing named on the command line is the drawing in every message; run in a folder holding
# folder.svg and folder.dat (folders) and piece.svg (a drawing). args, status, first line of
# standard error.
NO_FILE = "No such file or directory"
WORDS = [
    (["nosuch.svg"], 2, "### ERROR!  Cannot open the drawing 'nosuch.svg': " + NO_FILE),
    (["NOSUCH.SVG"], 2, "### ERROR!  Cannot open the drawing 'NOSUCH.SVG': " + NO_FILE),
    (["nosuch.dat"], 2, "### ERROR!  Cannot open the profile 'nosuch.dat': " + NO_FILE),
    (["folder.svg"], 2, "### ERROR!  Cannot read the drawing from 'folder.svg': Is a directory"),
    (["folder.dat"], 2, "### ERROR!  Cannot read the profile from 'folder.dat': Is a directory"),
    (["-o", "piece.svg", "piece.svg"], 1,
     "### ERROR!  Cannot write the mesh to 'piece.svg': it is the drawing"),
    (["-o"], 1, "### ERROR!  -o needs a file name"),
    (["piece.svg", "-o"], 1, "### ERROR!  -o needs a file name"),
    (["-o", ""], 1, "### ERROR!  -o needs a file name"),
    (["--height", "95", "--scale", "2"], 1,
     "### ERROR!  --height and --scale both set the piece's size: give one of them"),
    (["--scale", "2", "piece.svg", "--height", "95"], 1,
     "### ERROR!  --height and --scale both set the piece's size: give one of them"),
    (["-c", "2,0,0", "piece.svg"], 1,
     "### ERROR!  Bad value '2,0,0' for -c: three numbers from 0 to 1, e.g. 0.8,0.6,0.4"),
    (["-c", "0.5,0.5", "piece.svg"], 1,
     "### ERROR!  Bad value '0.5,0.5' for -c: three numbers from 0 to 1, e.g. 0.8,0.6,0.4"),
    (["-c", "1,1,1,"], 1,
     "### ERROR!  Bad value '1,1,1,' for -c: three numbers from 0 to 1, e.g. 0.8,0.6,0.4"),
    (["-c"], 1, "### ERROR!  Bad option '-c'"),
    (["-c", "0,0.5,1", "-f", "glb", "-o", os.devnull, "piece.svg"], 0, ""),
    (["-c", "0,0.5,1", "-f", "stl", "-o", os.devnull, "piece.svg"], 0,
     "### Warning: -c colors a GLB and a page only; the STL is written without color"),
    (["-c", "0,0.5,1", "-o", "section.svg", "piece.svg"], 0,
     "### Warning: -c colors a GLB and a page only; the SVG drawing is written without color"),
    (["piece.svg", "b.svg"], 1,
     "### ERROR!  velorin-mesh takes one profile or drawing: 'piece.svg' and 'b.svg' are two"),
]


def check_words(mesh, work):
    folder = os.path.join(work, "words")
    for name in ("folder.svg", "folder.dat"):
        os.makedirs(os.path.join(folder, name))
    with open(os.path.join(folder, "piece.svg"), "w") as f:
        f.write('<svg xmlns="http://www.w3.org/2000/svg" width="5mm" height="9mm" '
                'viewBox="0 0 5 9"><rect width="5" height="9"/></svg>')
    for args, status, line in WORDS:
        result = run(mesh, args, cwd=folder)
        first = result.stderr.decode().split("\n")[0]
        expect(result.returncode == status and first == line and result.stdout == b"",
               f"{args}: status {result.returncode}, {first!r}")
        if status == 1 and "Cannot" not in line:  # a command line that is wrong
            expect(b"\n### Usage: velorin-mesh" in result.stderr, f"{args}: no usage")
    # Asked for, the usage names both inputs.
    usage = run(mesh, ["--help"]).stdout
    expect(b"[PROFILE | DRAWING]" in usage and b"SVG drawing" in usage, f"--help: {usage!r}")


def stats_of(stderr):
    return {name: float(value) for name, _, value in
            (line.partition(" = ") for line in stderr.decode().splitlines())}


# --height sets the extent along the axis, in the file's units, for a profile and a drawing:
# input, options, the size along the axis that --stats gives (a GLB in metres, Y up).
HEIGHTS = [
    (CYLINDER, ["--height", "95", "-f", "stl"], "size_z", 95),
    (CYLINDER, ["--height", "95", "-f", "glb", "-o", "-"], "size_y", 0.095),
    (FOOTED_FROM_TOP, ["--height", "12.5", "-f", "ply", "-o", "-"], "size_z", 12.5),
    (CYLINDER, ["--height", "7", "--angle", "90", "-f", "obj", "--axis", "x"], "size_x", 7),
    ('<svg xmlns="http://www.w3.org/2000/svg" width="10mm" height="40mm" viewBox="0 0 10 40">'
     '<circle cx="0" cy="20" r="5"/><rect width="4" height="30" y="5"/></svg>',
     ["--height", "60", "-f", "stl"], "size_z", 60),
]


def check_height(mesh):
    for text, args, size, expected in HEIGHTS:
        result = run(mesh, ["--stats", *args], text.encode())
        got = stats_of(result.stderr).get(size) if result.returncode == 0 else None
        expect(got is not None and math.isclose(got, expected, rel_tol=1e-9),
               f"{args}: {size} {got}, not {expected}: {result.stderr!r}")
    # The scale that --height finds is the --scale that gives it: the same bytes.
    tall = run(mesh, ["--height", "4.5", "-f", "stl"], CYLINDER.encode())
    scaled = run(mesh, ["--scale", "1.5", "-f", "stl"], CYLINDER.encode())
    expect(tall.returncode == 0 and tall.stdout == scaled.stdout, "--height 4.5 is --scale 1.5")
    # The section formats are sized as the meshes: the drawing of the piece at --height 95 reads
    # back 95 tall, and its POV-Ray object's extent is scaled too.
    drawn = run(mesh, ["--height", "95", "-f", "svg"], CYLINDER.encode())
    back = run(mesh, ["--stats", "-f", "stl", "-o", "/dev/null", "-"], drawn.stdout)
    got = stats_of(back.stderr).get("size_z") if back.returncode == 0 else None
    expect(got is not None and math.isclose(got, 95, rel_tol=1e-9),
           f"-f svg --height 95 reads back {got} tall: {back.stderr!r}")
    pov = run(mesh, ["--scale", "2", "-f", "pov"], CYLINDER.encode())
    expect(pov.returncode == 0 and b"// extent: box { <0, -4, -4>  <6, 4, 4> }" in pov.stdout,
           f"-f pov --scale 2: {pov.stdout[:200]!r}")
    # A drawing reaches as far as velorin-mesh reads one back; a POV-Ray object, a double.
    for fmt, scale, message in [("svg", "1e9", b"too large for a drawing"),
                                ("pov", "1e308", b"too large for POV-Ray's numbers")]:
        huge = run(mesh, ["--scale", scale, "-f", fmt], CYLINDER.encode())
        expect(huge.returncode == 2 and message in huge.stderr,
               f"-f {fmt} --scale {scale}: {huge.returncode} {huge.stderr!r}")


def ring_count(mesh, args):
    vertices = obj_vertices(run(mesh, args, CYLINDER.encode()).stdout)
    return sum(1 for v in vertices if v[1] == 3.0) if vertices else 0


def check_segments(mesh):
    # The cylinder's top ring: N vertices at height 3, and its pole.
    table = [([], 72), (["-t", "0.001"], 72), (["-t", "0.01"], 24), (["-t", "0.5"], 4),
             (["-n", "3"], 4), (["-n", "1000"], 1001)]
    for args, count in table:
        expect(ring_count(mesh, args) == count, f"{args}: {ring_count(mesh, args)} vertices on top")


def check_formats_and_axes(mesh, work):
    def output(args, name):
        path = os.path.join(work, name)
        result = run(mesh, [*args, "-o", path], CYLINDER.encode())
        with open(path, "rb") as f:
            return result.returncode, f.read()

    expect(output([], "a.stl")[1][:80].rstrip(b"\0") == b"binary STL written by velorin-mesh",
           "-o a.stl writes STL")
    expect(output([], "a.PLY")[1].startswith(b"ply\nformat binary_little_endian 1.0\n"),
           "-o a.PLY writes PLY")
    expect(output([], "a")[1].startswith(b"# written by velorin-mesh\nv "), "-o a: OBJ")
    expect(output(["-f", "obj"], "b.stl")[1].startswith(b"# written"), "-f obj over -o b.stl")
    expect(run(mesh, [], CYLINDER.encode()).stdout.startswith(b"# written"), "OBJ by default")
    heights = {
        "obj": (1, run(mesh, [], CYLINDER.encode()).stdout),
        "x": (0, run(mesh, ["--axis", "x"], CYLINDER.encode()).stdout),
        "z": (2, run(mesh, ["--axis", "z"], CYLINDER.encode()).stdout),
    }
    for name, (axis, text) in heights.items():
        extent = sorted({v[axis] for v in obj_vertices(text)})
        expect(extent[0] == 0 and extent[-1] == 3, f"axis {name}: the piece along it, {extent[:3]}")
    stl = output([], "c.stl")[1]
    zs = [struct.unpack_from("<f", stl, 84 + 50 * i + 12 + 4 * k + 8)[0]
          for i in range((len(stl) - 84) // 50) for k in (0, 3, 6)]
    expect(min(zs) == 0 and max(zs) == 3, "STL stands along Z")
    for profile in (FOOTED, FOOTED_FROM_TOP):
        vertices = obj_vertices(run(mesh, [], profile.encode()).stdout)
        bottom = min(v[1] for v in vertices)
        widest = max(v[0] ** 2 + v[2] ** 2 for v in vertices if v[1] == bottom)
        first_radius = 3 if profile == FOOTED else 1
        expect(abs(widest - first_radius ** 2) < 1e-4, f"first point at the bottom: {profile}")


def check_files(mesh, work):
    profile_path = os.path.join(work, "cyl.dat")
    with open(profile_path, "w") as f:
        f.write(CYLINDER)
    named = run(mesh, [profile_path])
    dash = run(mesh, ["-"], CYLINDER.encode())
    expect(named.returncode == 0 and named.stdout == dash.stdout, "a profile named or as -")
    missing = run(mesh, [os.path.join(work, "missing.dat")])
    expect(missing.returncode == 2 and b"### ERROR!  Cannot open the profile" in missing.stderr,
           f"missing profile: {missing.stderr!r}")
    target = os.path.join(work, "out", "piece.stl")
    os.mkdir(os.path.dirname(target))
    with open(target, "wb") as f:
        f.write(b"kept")
    failed = run(mesh, ["-o", target], b"0 0 0  1 x")
    expect(failed.returncode == 2 and open(target, "rb").read() == b"kept" and
           os.listdir(os.path.dirname(target)) == ["piece.stl"],
           "a failed run leaves the file named by -o as it was, and no temporary file")
    done = run(mesh, ["-o", target], CYLINDER.encode())
    expect(done.returncode == 0 and os.listdir(os.path.dirname(target)) == ["piece.stl"] and
           open(target, "rb").read().startswith(b"binary STL"), "-o writes the file, nothing else")
    os.chmod(target, 0o640)
    again = run(mesh, ["-o", target], CYLINDER.encode())
    mode = os.stat(target).st_mode & 0o777
    expect(again.returncode == 0 and mode == 0o640, f"a replaced file keeps its mode: {oct(mode)}")
    fresh = os.path.join(work, "out", "fresh.obj")
    run(mesh, ["-o", fresh], CYLINDER.encode())
    mode = os.stat(fresh).st_mode & 0o777
    expect(mode == 0o666 & ~current_umask(), f"a new file's mode {oct(mode)}")
    nowhere = run(mesh, ["-o", os.path.join(work, "no", "such", "x.stl")], CYLINDER.encode())
    expect(nowhere.returncode == 2 and b"### ERROR!  Cannot write the mesh to" in nowhere.stderr,
           f"-o in a missing folder: {nowhere.stderr!r}")


def current_umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


def wavy_profile(points):
    """A piece of `points` rings: at -n 65536 billions of triangles, hours of writing."""
    rings = "  ".join(f"{i / 1000:g} {1 + i % 2 / 2:g} -1" for i in range(points))
    return f"0 0 0  {rings}  {(points - 1) / 1000:g} 0 -1  -1 -1 -1".encode()


def check_failed_writes(mesh):
    """A failed write ends the run at once with its reason: a mesh of billions of triangles into a
    full disk or a pipe whose reader has gone (the run would otherwise go on for hours)."""
    huge = wavy_profile(20000)
    if os.path.exists("/dev/full") and stat.S_ISCHR(os.stat("/dev/full").st_mode):
        for args in ([], ["-f", "stl"], ["-f", "ply", "--smooth"]):
            with open("/dev/full", "wb") as full:
                result = subprocess.run([mesh, "-n", "65536", *args], input=huge, stdout=full,
                                        stderr=subprocess.PIPE, timeout=300)
            expect(result.returncode == 2 and result.stderr.startswith(
                b"### ERROR!  Cannot write the mesh to standard output: No space left on device"),
                f"full disk {args}: {result.returncode} {result.stderr!r}")
    for fmt in ("obj", "stl"):
        piped = subprocess.run(f"'{mesh}' -n 65536 -f {fmt} | head -c 100 > /dev/null; "
                               "echo ${PIPESTATUS[0]}", shell=True, executable="bash",
                               input=huge, capture_output=True, timeout=300)
        expect(piped.stdout.strip() == b"2" and piped.stderr ==
               b"### ERROR!  Cannot write the mesh to standard output: Broken pipe\n",
               f"closed pipe, {fmt}: {piped.stdout!r} {piped.stderr!r}")


def check_too_large(mesh):
    """STL counts triangles in 32 bits and PLY indexes vertices with int: a mesh beyond either is
    refused before anything is written."""
    huge = wavy_profile(32770)
    for fmt in ("stl", "ply"):
        result = run(mesh, ["-n", "65536", "-f", fmt], huge, timeout=300)
        expect(result.returncode == 2 and result.stdout == b"" and result.stderr ==
               f"### ERROR!  The mesh is too large for {fmt.upper()}: use fewer segments (-n, -t) "
               "or OBJ\n".encode(), f"too large for {fmt}: {result.returncode} {result.stderr!r}")


# Features a float cannot hold where they lie, which merging would take away or move by more than
# the tolerance: STL and PLY refuse them, naming the feature, the floats' step there, the tolerance
# and OBJ standing up; OBJ writes them.
FINE_FEATURES = [
    ("0 1 0  3 1 1e-8  -1 -1 -1", ["-n", "24"], "A feature of 1e-08 at height 0", "1.2e-07"),
    ("0 1 0  3 1 1e-6  -1 -1 -1", [], "A feature of 1e-06 at height 0", "1.2e-07"),
    ("0 1 0  3 1 1e-7  -1 -1 -1", [], "A feature of 1e-07 at height 0", "1.2e-07"),
    ("1000000 0 0  1000000 1 -1  1000000.001 1 -1  1000000.001 0 -1  -1 -1 -1", [],
     "A feature of 0.001 at height 1000000", "0.062"),
    ("0 0 0  0 1 -1  1000000 1 -1  1000000.01 1.00000001 -1  1000000.02 1 -1  1000000.02 0 -1"
     "  -1 -1 -1", ["-n", "8"], "A feature of 0.01 at height 1000000.02", "0.062"),
]

# Points closer than the floats hold, merged where that moves the piece by less than the
# tolerance: a gap of 1e-8 between two cylinders closes (their volume is the two together's).
# A traced fence of 40,000 points 2.5e-5 apart beside a part 1,000 along the axis: merged onto
# the floats' steps there, hundreds of points fell on one column, and measuring how far the merge
# had moved them took minutes.
FENCE_RADII = random.Random(1)
TRACED_FENCE = ("0 0 0  " + "  ".join(f"{i / 40000:.9g} {10 + 10 * FENCE_RADII.random():.6f} -1"
                                      for i in range(40000))
                + "  1 0 -1  1000 0 0  1000 1000 -1  3000 1000 -1  3000 0 -1  -1 -1 -1")

MERGED_FEATURES = [
    ("0 0 0  0 1 -1  1 1 -1  1 0 -1  1.00000001 0 0  1.00000001 1 -1  2 1 -1  2 0 -1  -1 -1 -1",
     [], 2 * math.pi),
    (TRACED_FENCE, [], 2e9 * math.pi),
]


def check_fine_features(mesh):
    for profile, args, feature, step in FINE_FEATURES:
        for fmt in ("stl", "ply"):
            result = run(mesh, [*args, "-f", fmt], profile.encode())
            message = (f"### ERROR!  {feature} is too fine for {fmt.upper()}'s floats, whose steps "
                       f"there are {step}, and merging it would move the piece's heights or radii "
                       "by more than the tolerance (0.001): write OBJ standing up (-f obj --axis "
                       "z), which keeps every digit\n")
            expect((result.returncode, result.stdout, result.stderr.decode()) == (2, b"", message),
                   f"{fmt} of {profile!r}: {result.returncode} {result.stderr!r}")
        obj = run(mesh, args, profile.encode())
        expect(obj.returncode == 0 and obj.stderr == b"" and obj.stdout.startswith(b"# written"),
               f"obj of {profile!r}: {obj.returncode} {obj.stderr!r}")
    for profile, args, volume in MERGED_FEATURES:
        for fmt in ("stl", "ply"):
            result = run(mesh, [*args, "-f", fmt, "--stats"], profile.encode())
            stats = dict(line.split(" = ") for line in result.stderr.decode().splitlines())
            expect(result.returncode == 0 and result.stdout and
                   abs(float(stats["volume"]) / volume - 1) < 1e-2,
                   f"merged {fmt} of {profile!r}: {result.returncode} {result.stderr!r}")
    # Every digit: a coordinate reads back as the double, and a quarter turn is exactly 0.
    text = run(mesh, ["-n", "4"], b"0 0 0  0 10 -1  0.25 10 -1  0.25 0 -1  -1 -1 -1").stdout
    expect(b"\nv 0 0.25 10\n" in text and b"\nv 10 0 0\n" in text and b"e-16" not in text,
           f"OBJ digits: {text[:200]!r}")


def check_touching(mesh):
    """Parts touching along a circle or at a point: a warning names each place, and the mesh is
    still written."""
    table = [
        ("0 1 0  1 1 -1  1 2 0  2 2 1  -1 -1 -1",
         "### Warning: two parts of the piece touch along the circle at x = 1, radius 1: STL "
         "readers that weld by position see edges there in four facets; OBJ and PLY keep the "
         "parts apart\n"),
        ("0 2 0  3 0 -1  6 2 -1  -1 -1 -1",
         "### Warning: two parts of the piece touch at the point x = 3 on the axis: STL readers "
         "that weld by position join their tips in one vertex; OBJ and PLY keep the parts "
         "apart\n"),
    ]
    for profile, warning in table:
        for fmt in ("obj", "stl"):
            result = run(mesh, ["-f", fmt], profile.encode())
            expect(result.returncode == 0 and result.stderr.decode() == warning and result.stdout,
                   f"touching {profile!r} {fmt}: {result.returncode} {result.stderr!r}")
    # Eight rings in a stair, each touching the next at a corner: five places named, then the
    # count of the rest.
    stair = "  ".join(f"{k} {k + 2} 0  {k + 1} {k + 2} 1" for k in range(8)) + "  -1 -1 -1"
    lines = run(mesh, [], stair.encode()).stderr.decode().splitlines()
    expect(len(lines) == 6 and lines[0].startswith("### Warning: two parts of the piece touch "
                                                   "along the circle at x = 1, radius 2: ") and
           lines[-1] == "### Warning: and 2 more places where two parts touch",
           f"many touching places: {lines}")


def check_turned_over(mesh):
    """A profile running toward smaller x stands on its first point, where that point is."""
    vertices = obj_vertices(run(mesh, ["--axis", "z"],
                                b"10 0 0  10 2 -1  0 2 -1  0 0 -1  -1 -1 -1").stdout)
    heights = sorted({v[2] for v in vertices})
    expect(heights == [10, 20], f"turned over: heights {heights}")


def check_3mf_glb_scale_stats(mesh, work):
    """3MF only where the output seeks, decided before the profile is read (a bad one is not
    reported); GLB by its extension; --scale on every coordinate; --stats beside the same mesh."""
    if b"built without 3MF" in run(mesh, ["-f", "3mf", "-o", os.devnull]).stderr:
        return
    fifo = os.path.join(work, "fifo.3mf")
    os.mkfifo(fifo)
    appended = os.path.join(work, "appended.3mf")
    with open(appended, "ab") as f:
        outputs = {"a pipe": ([], subprocess.PIPE), "a FIFO": (["-o", fifo], subprocess.PIPE),
                   "a file opened for appending": ([], f)}
        for what, (args, stdout) in outputs.items():
            result = subprocess.run([mesh, "-f", "3mf", *args], input=b"0 0 0  1 x", stdout=stdout,
                                    stderr=subprocess.PIPE, timeout=20)
            expect(result.returncode == 1 and not result.stdout and
                   b"### ERROR!  A 3MF mesh is a ZIP package, which cannot be written" in
                   result.stderr, f"3MF to {what}: {result.returncode} {result.stderr!r}")
    expect(os.path.getsize(appended) == 0, "nothing appended")
    redirected = os.path.join(work, "redirected.3mf")
    with open(redirected, "wb") as f:
        result = subprocess.run([mesh, "-f", "3mf"], input=CYLINDER.encode(), stdout=f,
                                stderr=subprocess.PIPE)
    with open(redirected, "rb") as f:
        package = f.read()
    named = os.path.join(work, "named.3mf")
    run(mesh, ["-o", named], CYLINDER.encode())
    expect(result.returncode == 0 and package.startswith(b"PK\3\4") and
           package == open(named, "rb").read(), "3MF to a file on standard output, as to -o")
    huge = run(mesh, ["--scale", "1e20", "-o", os.path.join(work, "huge.3mf")], CYLINDER.encode())
    expect(huge.returncode == 2 and b"too large for 3MF" in huge.stderr,
           f"3MF beyond its readers' range: {huge.stderr!r}")
    for fmt in ("3mf", "glb"):
        fine = run(mesh, ["-n", "24", "-o", os.path.join(work, "fine." + fmt)],
                   b"0 1 0  3 1 1e-8  -1 -1 -1")
        expect(fine.returncode == 2 and f"too fine for {fmt.upper()}'s floats".encode() in
               fine.stderr, f"a wall finer than {fmt}'s floats: {fine.stderr!r}")
    glb = os.path.join(work, "a.glb")
    run(mesh, ["-o", glb], CYLINDER.encode())
    expect(open(glb, "rb").read(4) == b"glTF", "-o a.glb writes glTF binary")
    scaled = obj_vertices(run(mesh, ["--scale", "2.5"], CYLINDER.encode()).stdout)
    plain = obj_vertices(run(mesh, [], CYLINDER.encode()).stdout)
    expect(len(scaled) == len(plain) and
           all(abs(s - 2.5 * c) <= 1e-6 * 2.5 * 3 for v, w in zip(plain, scaled)
               for c, s in zip(v, w)), "--scale 2.5 on every coordinate")
    with_stats = run(mesh, ["--stats", "-f", "obj"], CYLINDER.encode())
    names = [line.split(" = ")[0] for line in with_stats.stderr.decode().splitlines()]
    expect(with_stats.stdout == run(mesh, [], CYLINDER.encode()).stdout and
           names == ["size_x", "size_y", "size_z", "volume", "area", "triangles", "vertices",
                     "parts", "capacity", "height_mm", "diameter_mm"], f"--stats: {with_stats.stderr!r}")


def check_terminal(mesh):
    """No binary mesh to a terminal, nor a page (a megabyte of base64 and script); OBJ text is
    allowed there."""
    for fmt, status in (("stl", 1), ("ply", 1), ("glb", 1), ("3mf", 1), ("html", 1), ("obj", 0)):
        leader, follower = pty.openpty()
        result = subprocess.run([mesh, "-f", fmt], input=CYLINDER.encode(), stdout=follower,
                                stderr=subprocess.PIPE)
        os.close(follower)
        os.close(leader)
        expect(result.returncode == status and
               (status == 0 or b"not written to a terminal" in result.stderr),
               f"{fmt} to a terminal: {result.returncode} {result.stderr!r}")


def limited_to(megabytes):
    def limit():
        size = megabytes << 20
        resource.setrlimit(resource.RLIMIT_AS, (size, size))
    return limit


def check_address_space(mesh):
    """Under every address-space limit the piece is written or the run says it ran out of memory:
    never a signal (GLU's sweep, cut open, crashed where an allocation failed) and never a fault
    of the drawing. Only where the program starts under the smallest limit: a sanitizer's own
    reservations do not fit in it."""
    if run(mesh, ["--help"], preexec_fn=limited_to(10)).returncode != 0:
        return
    sawtooth = "".join(f"{(i + 1) / 100} {10 if i % 2 else 20} -1\n" for i in range(20000))
    rects = ('<svg xmlns="http://www.w3.org/2000/svg" width="100mm" height="100mm" '
             'viewBox="0 0 100 100">' + "".join(
                 f'<rect x="0" y="{i / 100}" width="{10 + i % 7}" height="0.02"/>'
                 for i in range(5000)) + "</svg>")
    for text, args in [(sawtooth + "-1 -1 -1\n", ["-n", "16", "--angle", "90"]),
                       (rects, ["-n", "16", "--angle", "90"])]:
        for megabytes in range(10, 60, 2):
            result = run(mesh, [*args, "-f", "stl", "-o", os.devnull, "-"], text.encode(),
                         preexec_fn=limited_to(megabytes))
            expect(result.returncode == 0 or (result.returncode == 2 and
                                              b"Out of memory" in result.stderr),
                   f"{args} in {megabytes} MB: status {result.returncode} {result.stderr[-200:]!r}")


def main():
    mesh, velorin = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as work:
        check_reading_as_velorin(mesh, velorin)
        check_no_volume(mesh)
        check_command_line(mesh)
        check_segments(mesh)
        check_formats_and_axes(mesh, work)
        check_files(mesh, work)
        check_words(mesh, work)
        check_height(mesh)
        check_failed_writes(mesh)
        check_too_large(mesh)
        check_fine_features(mesh)
        check_touching(mesh)
        check_turned_over(mesh)
        check_3mf_glb_scale_stats(mesh, work)
        check_terminal(mesh)
        check_address_space(mesh)
    print(f"{len(failures)} failures")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
