"""Reads velorin-mesh's STL, OBJ, PLY, 3MF and GLB files and holds a mesh to what a turned piece must be.

The volume it expects is computed by another route than the program's: the profile read here,
each stretch's region made with shapely (outer region minus bore), their union by shapely, and
Pappus's theorem on that union.
"""

import io
import json
import math
import struct
import xml.etree.ElementTree
import zipfile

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


CORE_3MF = "{http://schemas.microsoft.com/3dmanufacturing/core/2015/02}"


def read_3mf(data):
    """The package's parts and relationship as 3MF names them; every object,
    with its vertices and triangles; returns them with the model's unit and object count."""
    with zipfile.ZipFile(io.BytesIO(data)) as package:
        if package.testzip() is not None:
            raise AssertionError("3MF: a part whose CRC does not match")
        names = set(package.namelist())
        if names != {"[Content_Types].xml", "_rels/.rels", "3D/3dmodel.model"}:
            raise AssertionError(f"3MF parts: {sorted(names)}")
        rels = xml.etree.ElementTree.fromstring(package.read("_rels/.rels"))
        targets = [r.get("Target") for r in rels]
        if targets != ["/3D/3dmodel.model"]:
            raise AssertionError(f"3MF relationships: {targets}")
        model = xml.etree.ElementTree.fromstring(package.read("3D/3dmodel.model"))
    objects = model.findall(f"{CORE_3MF}resources/{CORE_3MF}object")
    vertices = [[float(v.get(k)) for k in "xyz"]
                for v in model.iter(f"{CORE_3MF}vertex")]
    faces = [[int(t.get(k)) for k in ("v1", "v2", "v3")]
             for t in model.iter(f"{CORE_3MF}triangle")]
    items = model.findall(f"{CORE_3MF}build/{CORE_3MF}item")
    if len(items) != len(objects):
        raise AssertionError("3MF: an object not built")
    return (numpy.array(vertices, dtype=numpy.float64), numpy.array(faces, dtype=numpy.int64),
            model.get("unit"), len(objects))


def read_glb(data):
    """glTF 2.0 binary: one mesh of one triangle primitive; returns its positions, triangles and
    normals, and the JSON."""
    magic, version, length = struct.unpack_from("<III", data)
    if (magic, version, length) != (0x46546C67, 2, len(data)):
        raise AssertionError(f"GLB header {magic:#x} {version} {length} for {len(data)} bytes")
    json_length, json_type = struct.unpack_from("<II", data, 12)
    gltf = json.loads(data[20:20 + json_length])
    bin_at = 20 + json_length
    bin_length, bin_type = struct.unpack_from("<II", data, bin_at)
    if json_type != 0x4E4F534A or bin_type != 0x004E4942 or bin_at + 8 + bin_length != len(data):
        raise AssertionError("GLB chunks")
    binary = data[bin_at + 8:]
    (primitive,) = [p for mesh in gltf["meshes"] for p in mesh["primitives"]]
    if primitive.get("mode", 4) != 4:
        raise AssertionError("GLB: not triangles")

    def accessor(index):
        a = gltf["accessors"][index]
        view = gltf["bufferViews"][a["bufferView"]]
        dtype = {5126: "<f4", 5125: "<u4", 5123: "<u2"}[a["componentType"]]
        width = {"VEC3": 3, "SCALAR": 1}[a["type"]]
        size = numpy.dtype(dtype).itemsize
        stride = view.get("byteStride", size * width) // size
        start = view.get("byteOffset", 0) + a.get("byteOffset", 0)
        values = numpy.frombuffer(binary, dtype=dtype, count=(a["count"] - 1) * stride + width,
                                  offset=start)
        rows = numpy.lib.stride_tricks.as_strided(values, (a["count"], width),
                                                  (stride * size, size))
        return numpy.array(rows), a

    positions, position_accessor = accessor(primitive["attributes"]["POSITION"])
    normals, _ = accessor(primitive["attributes"]["NORMAL"])
    indices, _ = accessor(primitive["indices"])
    if (positions.min(axis=0).tolist() != position_accessor["min"] or
            positions.max(axis=0).tolist() != position_accessor["max"]):
        raise AssertionError("GLB: POSITION's min and max are not the data's")
    return (positions.astype(numpy.float64), indices.reshape(-1, 3).astype(numpy.int64),
            normals.astype(numpy.float64), gltf)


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


def expected_volume(profile_text, segments, angle=360):
    """Pappus on the union, times N sin(2 pi / N) / (2 pi): the volume of N-sided rings. Turned
    only `angle` degrees, ceil(N angle / 360) segments, the last one short: each segment of angle
    a holds sin(a) times the integral of y."""
    union = outline_union(profile_points(profile_text))
    integral_y = union.area * union.centroid.y
    steps = math.ceil(segments * angle / 360)
    last = math.radians(angle) - (steps - 1) * 2 * math.pi / segments
    return integral_y * ((steps - 1) * math.sin(2 * math.pi / segments) + math.sin(last))
