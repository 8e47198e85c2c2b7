"""Reads velorin-mesh's STL, OBJ and PLY files and holds a mesh to what a turned piece must be.

The volume it expects is computed by another route than the program's: the profile read here,
each stretch's region made with shapely (outer region minus bore), their union by shapely, and
Pappus's theorem on that union.
"""

import math
import struct

import numpy
from shapely.geometry import Polygon, box
from shapely.ops import unary_union

IMPLIED_START = (0.01, 0.01)


# ---- Files ----------------------------------------------------------------------------------

def read_stl(data):
    count = struct.unpack_from("<I", data, 80)[0]
    if len(data) != 84 + 50 * count:
        raise AssertionError(f"STL of {len(data)} bytes for {count} triangles")
    records = numpy.frombuffer(data, dtype=numpy.dtype([("n", "<f4", 3), ("v", "<f4", (3, 3)),
                                                        ("a", "<u2")]), offset=84)
    corners = records["v"].astype(numpy.float64)
    # STL has no indices: corners that are the same floats are the same vertex.
    vertices, index = numpy.unique(corners.reshape(-1, 3), axis=0, return_inverse=True)
    return vertices, index.reshape(-1, 3), records["n"].astype(numpy.float64)


def read_obj(text):
    vertices, normals, faces, face_normals = [], [], [], []
    for line in text.splitlines():
        parts = line.split()
        if not parts or parts[0] == "#":
            continue
        if parts[0] == "v":
            vertices.append([float(p) for p in parts[1:4]])
        elif parts[0] == "vn":
            normals.append([float(p) for p in parts[1:4]])
        elif parts[0] == "f":
            corners = [p.split("//") for p in parts[1:]]
            if len(corners) != 3:
                raise AssertionError(f"a face that is not a triangle: {line}")
            faces.append([int(c[0]) - 1 for c in corners])
            if len(corners[0]) == 2:
                face_normals.append([int(c[1]) - 1 for c in corners])
        else:
            raise AssertionError(f"unexpected OBJ line: {line}")
    return (numpy.array(vertices, dtype=numpy.float64), numpy.array(faces, dtype=numpy.int64),
            numpy.array(normals, dtype=numpy.float64), numpy.array(face_normals, dtype=numpy.int64))


def read_ply(data):
    end = data.index(b"end_header\n") + len(b"end_header\n")
    header = data[:end].decode("ascii").splitlines()
    if header[1] != "format binary_little_endian 1.0":
        raise AssertionError(f"PLY format line: {header[1]}")
    counts = {line.split()[1]: int(line.split()[2]) for line in header if line.startswith("element")}
    properties = [line.split()[-1] for line in header if line.startswith("property float")]
    width = len(properties)
    nv, nf = counts["vertex"], counts["face"]
    floats = numpy.frombuffer(data, dtype="<f4", count=nv * width, offset=end).reshape(nv, width)
    faces = numpy.frombuffer(data, dtype=numpy.dtype([("n", "u1"), ("i", "<i4", 3)]), count=nf,
                             offset=end + 4 * nv * width)
    if len(data) != end + 4 * nv * width + 13 * nf or numpy.any(faces["n"] != 3):
        raise AssertionError("PLY body does not match its header")
    return floats[:, :3].astype(numpy.float64), faces["i"].astype(numpy.int64), floats[:, 3:]


# ---- Guarantees -----------------------------------------------------------------------------

def edge_codes(faces, vertex_count):
    a = faces.reshape(-1)
    b = numpy.roll(faces, -1, axis=1).reshape(-1)
    return a * vertex_count + b, b * vertex_count + a


def check_closed_manifold(faces, vertex_count):
    """Every edge in exactly two triangles that run it in opposite directions, and around every
    vertex one fan of triangles (a disk), so that parts touching at a point or a circle share no
    vertex."""
    forward, backward = edge_codes(faces, vertex_count)
    unique, counts = numpy.unique(forward, return_counts=True)
    if numpy.any(counts != 1):
        raise AssertionError(f"{numpy.sum(counts != 1)} directed edges in more than one triangle")
    if not numpy.array_equal(unique, numpy.unique(backward)):
        raise AssertionError("an edge that no triangle runs the other way (open or misturned)")
    used = numpy.unique(faces)
    if len(used) != vertex_count:
        raise AssertionError(f"{vertex_count - len(used)} vertices in no triangle")
    check_vertex_disks(faces)


def check_vertex_disks(faces):
    rotations = numpy.concatenate([faces, numpy.roll(faces, 1, axis=1),
                                   numpy.roll(faces, 2, axis=1)])
    order = numpy.argsort(rotations[:, 0], kind="stable")
    rotations = rotations[order]
    starts = numpy.flatnonzero(numpy.r_[True, rotations[1:, 0] != rotations[:-1, 0]])
    ends = numpy.r_[starts[1:], len(rotations)]
    for s, e in zip(starts.tolist(), ends.tolist()):
        following = dict(zip(rotations[s:e, 1].tolist(), rotations[s:e, 2].tolist()))
        first = rotations[s, 1]
        at, steps = following[first], 1
        while at != first:
            at, steps = following[at], steps + 1
        if steps != e - s:
            raise AssertionError(f"vertex {rotations[s, 0]}: its triangles make {e - s} corners but "
                                 f"one fan of {steps} (parts touching there share the vertex)")


def triangle_areas(vertices, faces):
    a, b, c = (vertices[faces[:, k]] for k in range(3))
    return numpy.linalg.norm(numpy.cross(b - a, c - a), axis=1) / 2


def signed_volume(vertices, faces):
    a, b, c = (vertices[faces[:, k]] for k in range(3))
    return float(numpy.sum(numpy.einsum("ij,ij->i", a, numpy.cross(b, c)))) / 6


def check_mesh(vertices, faces, expected_volume, indexed=True, tolerance=2e-5):
    """indexed: the file's own vertex indices, held to the manifold guarantees; STL has none,
    and its corners merged by position join the parts that touch, so only admesh judges it."""
    if indexed:
        check_closed_manifold(faces, len(vertices))
    areas = triangle_areas(vertices, faces)
    if numpy.any(areas <= 0):
        raise AssertionError(f"{numpy.sum(areas <= 0)} triangles of zero area")
    volume = signed_volume(vertices, faces)
    if not math.isclose(volume, expected_volume, rel_tol=tolerance):
        raise AssertionError(f"volume {volume!r}, expected {expected_volume!r}")
    return volume


def shells(faces, vertex_count):
    """The number of parts: sets of triangles connected through shared vertices."""
    parent = list(range(vertex_count))

    def root(v):
        while parent[v] != v:
            parent[v] = parent[parent[v]]
            v = parent[v]
        return v

    for a, b, c in faces.tolist():
        for u, w in ((a, b), (b, c)):
            ru, rw = root(u), root(w)
            if ru != rw:
                parent[ru] = rw
    return len({root(v) for v in numpy.unique(faces).tolist()})


# ---- The profile, read independently --------------------------------------------------------

def profile_points(text):
    """The points of a profile: header, prefixes and terminator as the format has them."""
    values = [float(t) for t in text.split()]
    triples = [values[i:i + 3] for i in range(0, len(values) - len(values) % 3, 3)]
    kind = 0
    if triples and triples[0][0] < 0:
        kind = int(math.trunc(triples[0][0]))
        triples = triples[1:]
    step = 2 if kind == -2 else 1
    points = []
    for i in range(0, len(triples), step):
        x, r, wall = triples[i]
        if points and x < 0 and r < 0:
            break
        points.append((x, r, wall))
    return points


def stretch_region(x0, r0, x1, r1, wall):
    lo, hi = min(x0, x1), max(x0, x1)
    if lo == hi:
        return None
    if r0 * r1 < 0:
        xc = x0 + (x1 - x0) * r0 / (r0 - r1)
        outer = unary_union([Polygon([(x0, 0), (xc, 0), (x0, abs(r0))]),
                             Polygon([(xc, 0), (x1, 0), (x1, abs(r1))])])
    else:
        outer = Polygon([(x0, 0), (x1, 0), (x1, abs(r1)), (x0, abs(r0))])
    if wall > 0:
        bottom = min(0, r0 - wall, r1 - wall) - 1
        bore = Polygon([(x0, bottom), (x1, bottom), (x1, r1 - wall), (x0, r0 - wall)])
        top = max(abs(r0), abs(r1), abs(r0 - wall), abs(r1 - wall)) + 1
        bore = bore.buffer(0).intersection(box(lo, 0, hi, top))
        outer = outer.difference(bore)
    return outer


def outline_union(points):
    regions = []
    prev = IMPLIED_START
    for x, r, wall in points:
        if wall != 0:
            region = stretch_region(prev[0], prev[1], x, r, wall)
            if region is not None and region.area > 0:
                regions.append(region)
        prev = (x, r)
    return unary_union(regions)


def expected_volume(profile_text, segments):
    """Pappus on the union, times N sin(2 pi / N) / (2 pi): the volume of N-sided rings."""
    union = outline_union(profile_points(profile_text))
    integral_y = union.area * union.centroid.y
    return integral_y * segments * math.sin(2 * math.pi / segments)
