#include "mesh/cut_faces.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

namespace {

// ---- The exact turn ---------------------------------------------------------------------

void two_sum(double a, double b, double& s, double& e) {
  s = a + b;
  double bb = s - a;
  e = (a - (s - bb)) + (b - bb);
}

void two_difference(double a, double b, double& s, double& e) {
  s = a - b;
  double bb = a - s;
  e = (a - (s + bb)) + (bb - b);
}

// The sign of the exact sum of `terms`: grown into a nonoverlapping expansion, smallest part
// first, whose largest part carries the sign.
int sum_sign(std::span<const double> terms) {
  double parts[16];
  size_t count = 0;
  for (double t : terms) {
    double q = t;
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
      double s, e;
      two_sum(q, parts[i], s, e);
      if (e != 0) parts[kept++] = e;
      q = s;
    }
    if (q != 0) parts[kept++] = q;
    count = kept;
  }
  return count == 0 ? 0 : parts[count - 1] > 0 ? 1 : -1;
}

// (ux + eu)(vy + ev) - (uy + fu)(vx + fv) as sixteen exact products' parts; false where a product
// over- or underflows and so is not exact.
bool cross_terms(const double u[4], const double v[4], double terms[16]) {
  const double left[2] = {u[0], u[1]}, left_by[2] = {v[2], v[3]};
  const double right[2] = {u[2], u[3]}, right_by[2] = {v[0], v[1]};
  size_t n = 0;
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) {
      double p = left[i] * left_by[j], q = right[i] * right_by[j];
      terms[n++] = p;
      terms[n++] = std::fma(left[i], left_by[j], -p);
      terms[n++] = -q;
      terms[n++] = -std::fma(right[i], right_by[j], -q);
      for (double x : {p, q}) {
        if (!std::isfinite(x) || (x != 0 && std::fabs(x) < 0x1p-960)) return false;
      }
    }
  }
  return true;
}

// The differences b - a and c - a each as x + its error, y + its error: u = {x, ex, y, ey}.
int exact_turn(OutlinePoint a, OutlinePoint b, OutlinePoint c) {
  double u[4], v[4];
  two_difference(b.x, a.x, u[0], u[1]);
  two_difference(b.y, a.y, u[2], u[3]);
  two_difference(c.x, a.x, v[0], v[1]);
  two_difference(c.y, a.y, v[2], v[3]);
  double terms[16];
  if (cross_terms(u, v, terms)) return sum_sign(terms);
  // Brought near 1 by a power of two, exact but where a coordinate falls below the doubles.
  double largest = std::max({std::fabs(a.x), std::fabs(a.y), std::fabs(b.x), std::fabs(b.y),
                             std::fabs(c.x), std::fabs(c.y)});
  int exponent = -std::ilogb(largest);
  auto scaled = [&](OutlinePoint p) {
    return OutlinePoint{std::ldexp(p.x, exponent), std::ldexp(p.y, exponent)};
  };
  two_difference(scaled(b).x, scaled(a).x, u[0], u[1]);
  two_difference(scaled(b).y, scaled(a).y, u[2], u[3]);
  two_difference(scaled(c).x, scaled(a).x, v[0], v[1]);
  two_difference(scaled(c).y, scaled(a).y, v[2], v[3]);
  cross_terms(u, v, terms);
  return sum_sign(terms);
}

// ---- The tessellator ----------------------------------------------------------------------

// A point as the tessellator holds it: its coordinates and the plan's point it is.
struct TessVertex {
  GLdouble coords[3];
  size_t point;
};

struct Tessellation {
  std::vector<size_t> corners;  // points, three a triangle
  bool failed = false;
  bool out_of_memory = false;  // told after the tessellator is gone: no exception crosses its C
};

void on_begin(GLenum type, void* data) {
  // With an edge-flag callback the tessellator gives separate triangles only.
  if (type != GL_TRIANGLES) static_cast<Tessellation*>(data)->failed = true;
}

void on_vertex(void* vertex, void* data) {
  auto* result = static_cast<Tessellation*>(data);
  try {
    result->corners.push_back(static_cast<TessVertex*>(vertex)->point);
  } catch (const std::bad_alloc&) {
    result->failed = result->out_of_memory = true;
  }
}

void on_edge_flag(GLboolean, void*) {}

// Points that coincide are merged, keeping one; a new point where edges cross would be no point
// of the section: the section's loops never cross, so only rounding in the tessellator makes one.
void on_combine(GLdouble coords[3], void* vertex[4], GLfloat[4], void** out, void* data) {
  *out = vertex[0];
  for (int k = 0; k < 4; ++k) {
    auto* v = static_cast<TessVertex*>(vertex[k]);
    if (v && v->coords[0] == coords[0] && v->coords[1] == coords[1]) {
      *out = v;
      return;
    }
  }
  static_cast<Tessellation*>(data)->failed = true;
}

void on_error(GLenum error, void* data) {
  auto* result = static_cast<Tessellation*>(data);
  result->failed = true;
  if (error == GLU_OUT_OF_MEMORY) result->out_of_memory = true;
}

using Callback = void (*)();

struct TessDeleter {
  void operator()(GLUtesselator* tess) const { gluDeleteTess(tess); }
};
using Tessellator = std::unique_ptr<GLUtesselator, TessDeleter>;

Tessellator new_tessellator() {
  Tessellator owned(gluNewTess());
  GLUtesselator* tess = owned.get();
  if (!tess) throw std::bad_alloc();
  gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(on_begin));
  gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(on_vertex));
  gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Callback>(on_edge_flag));
  gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(on_combine));
  gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<Callback>(on_error));
  // Outer loops run counterclockwise and holes clockwise: the section is where loops wind once.
  gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_POSITIVE);
  gluTessNormal(tess, 0, 0, 1);
  return owned;
}

// ---- The section's contours ---------------------------------------------------------------

OutlinePoint position(const OutlineVertex& v) { return OutlinePoint{v.x, v.y}; }

bool same_place(OutlinePoint a, OutlinePoint b) { return a.x == b.x && a.y == b.y; }

bool place_before(OutlinePoint a, OutlinePoint b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }

// A pole whose loop leaves the axis on both sides of it, one fan a side: a point where an edge
// along the axis may pass, which the faces must then hold as a corner of that edge.
bool is_split_pole(const OutlineVertex& v) { return v.pole_in && v.pole_out && !v.pole_shared; }

// The split poles' points in order of x.
std::vector<size_t> split_poles(const std::vector<OutlineVertex>& pts) {
  std::vector<size_t> poles;
  for (size_t i = 0; i < pts.size(); ++i) {
    if (is_split_pole(pts[i])) poles.push_back(i);
  }
  std::sort(poles.begin(), poles.end(), [&](size_t a, size_t b) { return pts[a].x < pts[b].x; });
  return poles;
}

// The split poles strictly inside the edge along the axis from a to b, in its direction.
std::vector<size_t> poles_inside(const std::vector<OutlineVertex>& pts,
                                 const std::vector<size_t>& poles, const OutlineVertex& a,
                                 const OutlineVertex& b) {
  double low = std::min(a.x, b.x), high = std::max(a.x, b.x);
  auto first = std::upper_bound(poles.begin(), poles.end(), low,
                                [&](double x, size_t p) { return x < pts[p].x; });
  std::vector<size_t> inside;
  for (auto it = first; it != poles.end() && pts[*it].x < high; ++it) inside.push_back(*it);
  if (b.x < a.x) std::reverse(inside.begin(), inside.end());
  return inside;
}

// Every loop as a contour, with the split poles its edges along the axis pass through.
std::vector<std::vector<size_t>> contours(const std::vector<OutlineVertex>& pts) {
  std::vector<size_t> poles = split_poles(pts);
  std::vector<std::vector<size_t>> all;
  for (size_t start = 0; start < pts.size();) {
    std::vector<size_t> contour;
    size_t i = start, length = 0;
    do {
      contour.push_back(i);
      ++length;
      const OutlineVertex& q = pts[pts[i].next];
      if (pts[i].on_axis && q.on_axis) {
        for (size_t p : poles_inside(pts, poles, pts[i], q)) contour.push_back(p);
      }
      i = pts[i].next;
    } while (i != start);
    start += length;
    all.push_back(std::move(contour));
  }
  return all;
}

// GLU's sweep does not survive an allocation that fails: it crashes rather than report it. So
// the room it takes (a piece cut open needs about 450 bytes a point more than whole) is asked for
// first, with a margin, and given back for the sweep to use. A call of operator new itself, as a
// new-expression whose result is only tested may be left out by the compiler; the throwing one,
// whose delete is its pair wherever the two are replaced.
bool room_for_sweep(size_t points) {
  constexpr size_t ROOM_A_POINT = 640;
  if (points > SIZE_MAX / ROOM_A_POINT) return false;
  size_t bytes = points * ROOM_A_POINT;
  try {
    ::operator delete(::operator new(bytes));
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// The section's triangles as the tessellator makes them, corners as the plan's points.
Tessellation tessellate(const std::vector<OutlineVertex>& pts,
                        const std::vector<std::vector<size_t>>& loops) {
  Tessellation result;
  size_t total = 0;
  for (const auto& loop : loops) total += loop.size();
  std::vector<TessVertex> vertices;
  vertices.reserve(total);  // the tessellator keeps pointers to them
  Tessellator owned = new_tessellator();
  GLUtesselator* tess = owned.get();
  gluTessBeginPolygon(tess, &result);
  for (const auto& loop : loops) {
    gluTessBeginContour(tess);
    for (size_t p : loop) {
      vertices.push_back(TessVertex{{pts[p].x, pts[p].y, 0}, p});
      gluTessVertex(tess, vertices.back().coords, &vertices.back());
    }
    gluTessEndContour(tess);
  }
  // The sweep's triangles: a point's worth each, and two more a loop.
  result.corners.reserve(3 * (total + 2 * loops.size()));
  if (!room_for_sweep(total)) throw std::bad_alloc();
  gluTessEndPolygon(tess);
  if (result.out_of_memory) throw std::bad_alloc();
  return result;
}

// ---- Flat triangles ----------------------------------------------------------------------

long double length_squared(OutlinePoint a, OutlinePoint b) {
  long double dx = static_cast<long double>(b.x) - a.x, dy = static_cast<long double>(b.y) - a.y;
  return dx * dx + dy * dy;
}

// How clear of rounding a triangle must be: of the doubles' always, and where `floats`, of
// 16 steps of a float at its largest coordinate (a piece turned over reaches `offset` further).
struct Clearance {
  bool floats = false;
  double offset = 0;
};

// 1 where the triangle turns left by more than 2^-38 of its edges' lengths' product (clear of
// any rounding when it is turned to the cut's angle) and, for floats, is higher than their 16
// steps; -1 where it turns right by as much; else 0: flat or nearly, which the tessellator's own
// rounding may even leave turned over.
// The bound is far above the long doubles' own rounding of the cross product (2^-63 of the same
// product), so the sign of a clear one is its exact turn.
int clear_turn_exactly(OutlinePoint a, OutlinePoint b, OutlinePoint c, Clearance clear) {
  long double cross =
      (static_cast<long double>(b.x) - a.x) * (static_cast<long double>(c.y) - a.y) -
      (static_cast<long double>(b.y) - a.y) * (static_cast<long double>(c.x) - a.x);
  long double ab = length_squared(a, b), bc = length_squared(b, c), ca = length_squared(c, a);
  if (cross * cross <= 0x1p-76L * ab * ca) return 0;
  int turn = cross > 0 ? 1 : -1;
  if (!clear.floats) return turn;
  long double largest = std::max({std::fabs(a.x), a.y, std::fabs(b.x), b.y, std::fabs(c.x), c.y});
  long double step = 0x1p-20L * (largest + clear.offset);
  return cross * cross > step * step * std::max({ab, bc, ca}) ? turn : 0;
}

// Which side of a bound `value` lies on, where the doubles' rounding (a 2^-12 of it at worst,
// near the bound) cannot tell, UNDECIDED.
constexpr int UNDECIDED = 2;

int side_of(double value, double bound) {
  if (!std::isnormal(bound)) return UNDECIDED;
  if (value > bound * (1 + 0x1p-8)) return 1;
  return value <= bound * (1 - 0x1p-8) ? 0 : UNDECIDED;
}

// The same test in doubles, which decide all but the triangles next to a bound or beyond their
// range; those are left to the long doubles. Most of a traced outline's triangles are decided
// here, in a third of the time.
int clear_turn_in_doubles(OutlinePoint a, OutlinePoint b, OutlinePoint c, Clearance clear) {
  double ux = b.x - a.x, uy = b.y - a.y, vx = c.x - a.x, vy = c.y - a.y;
  double wx = c.x - b.x, wy = c.y - b.y;
  double ab = ux * ux + uy * uy, ca = vx * vx + vy * vy, bc = wx * wx + wy * wy;
  double cross = ux * vy - uy * vx;
  int clear_of_doubles = side_of(cross * cross, 0x1p-76 * ab * ca);
  if (clear_of_doubles != 1) return clear_of_doubles;
  int turn = cross > 0 ? 1 : -1;
  if (!clear.floats) return turn;
  double largest = std::max({std::fabs(a.x), a.y, std::fabs(b.x), b.y, std::fabs(c.x), c.y});
  double step = 0x1p-20 * (largest + clear.offset);
  int clear_of_floats = side_of(cross * cross, step * step * std::max({ab, bc, ca}));
  return clear_of_floats == 1 ? turn : clear_of_floats;
}

int clear_turn(const std::vector<OutlineVertex>& pts, const size_t* corner, Clearance clear) {
  OutlinePoint a = position(pts[corner[0]]), b = position(pts[corner[1]]),
               c = position(pts[corner[2]]);
  int turn = clear_turn_in_doubles(a, b, c, clear);
  return turn != UNDECIDED ? turn : clear_turn_exactly(a, b, c, clear);
}

// Of a flat triangle, the corner opposite its longest edge (0, 1 or 2), which lies between the
// other two; 3 where two corners coincide.
int middle_of(const std::vector<OutlineVertex>& pts, const size_t* corner) {
  OutlinePoint p[3] = {position(pts[corner[0]]), position(pts[corner[1]]),
                       position(pts[corner[2]])};
  int middle = 3;
  long double longest = -1;
  for (int m = 0; m < 3; ++m) {
    long double opposite = length_squared(p[(m + 1) % 3], p[(m + 2) % 3]);
    if (same_place(p[(m + 1) % 3], p[m]) || opposite == 0) return 3;
    if (opposite > longest) longest = opposite, middle = m;
  }
  return middle;
}

// Across each triangle's edge (corners[t + c] to corners[t + (c + 1) % 3]), the slot of the
// same edge in the triangle on its other side, or NONE at the section's boundary.
constexpr size_t NONE = SIZE_MAX;

std::vector<size_t> edges_across(const std::vector<size_t>& corners) {
  struct Edge {
    size_t low, high, slot;
  };
  std::vector<Edge> edges(corners.size());
  for (size_t k = 0; k < corners.size(); ++k) {
    size_t from = corners[k], to = corners[k - k % 3 + (k + 1) % 3];
    edges[k] = Edge{std::min(from, to), std::max(from, to), k};
  }
  std::sort(edges.begin(), edges.end(), [](const Edge& e, const Edge& f) {
    return e.low < f.low || (e.low == f.low && e.high < f.high);
  });
  std::vector<size_t> across(corners.size(), NONE);
  for (size_t i = 0; i < edges.size();) {
    size_t j = i + 1;
    while (j < edges.size() && edges[j].low == edges[i].low && edges[j].high == edges[i].high) ++j;
    // An edge of more than two triangles, or of two that run it the same way, joins nothing.
    if (j - i == 2 && corners[edges[i].slot] != corners[edges[i + 1].slot]) {
      across[edges[i].slot] = edges[i + 1].slot;
      across[edges[i + 1].slot] = edges[i].slot;
    }
    i = j;
  }
  return across;
}

void join(std::vector<size_t>& across, size_t slot, size_t other) {
  across[slot] = other;
  if (other != NONE) across[other] = slot;
}

// Twice the area over the longest edge's square: the sine of the smallest angle, near enough,
// negative for a triangle turned over.
double quality(OutlinePoint a, OutlinePoint b, OutlinePoint c) {
  double cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  auto squared = [](OutlinePoint p, OutlinePoint q) {
    return (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y);
  };
  return cross / std::max({squared(a, b), squared(b, c), squared(c, a)});
}

// The triangle at t, (a, b, c) with b the corner opposite its longest edge, and its neighbour
// across that edge, (a, c, d), become (a, b, d) and (b, c, d), the other diagonal of their
// quadrilateral, where that makes the worse of the two better: so flips end. False where they
// are left as they were.
bool flip(const std::vector<OutlineVertex>& pts, std::vector<size_t>& corners,
          std::vector<size_t>& across, size_t t, size_t& neighbour) {
  int m = middle_of(pts, &corners[t]);
  if (m == 3) return false;
  size_t a = corners[t + (m + 2) % 3], b = corners[t + m], c = corners[t + (m + 1) % 3];
  size_t ac = across[t + (m + 1) % 3];  // the neighbour's slot of a to c
  if (ac == NONE) return false;
  neighbour = ac - ac % 3;
  size_t cd = neighbour + (ac + 1) % 3, da = neighbour + (ac + 2) % 3;
  size_t d = corners[da];
  auto at = [&](size_t p) { return position(pts[p]); };
  double before = std::min(quality(at(a), at(b), at(c)), quality(at(a), at(c), at(d)));
  double after = std::min(quality(at(a), at(b), at(d)), quality(at(b), at(c), at(d)));
  if (!(after > before)) return false;
  size_t outer[4] = {across[t + (m + 2) % 3], across[t + m], across[cd], across[da]};
  for (size_t o : outer) {
    // Two triangles of the same corners, one over the other, flip into nothing better.
    if (o != NONE && (o - o % 3 == t || o - o % 3 == neighbour)) return false;
  }
  corners[t] = a, corners[t + 1] = b, corners[t + 2] = d;
  corners[neighbour] = b, corners[neighbour + 1] = c, corners[neighbour + 2] = d;
  join(across, t, outer[0]);              // a to b
  join(across, neighbour, outer[1]);      // b to c
  join(across, neighbour + 1, outer[2]);  // c to d
  join(across, t + 2, outer[3]);          // d to a
  join(across, t + 1, neighbour + 2);     // b to d, and back
  return true;
}

// The triangles that share an edge with the triangle at t and are not clear.
void queue_flat_neighbours(const std::vector<OutlineVertex>& pts,
                           const std::vector<size_t>& corners, const std::vector<size_t>& across,
                           size_t t, Clearance clear, std::vector<size_t>& queue) {
  for (size_t c = 0; c < 3; ++c) {
    size_t other = across[t + c];
    if (other == NONE) continue;
    size_t u = other - other % 3;
    if (clear_turn(pts, &corners[u], clear) != 1) queue.push_back(u);
  }
}

// The tessellator's sweep joins points of a straight line in flat triangles, and points nearly
// so in slivers that a turn to the cut's angle or rounding to floats could flatten (or its own
// rounding turns over): each such triangle is flipped with its neighbour across its long edge
// where that makes the worse of the two better, and its neighbours are tried again after. False
// where a triangle is left that is not clear of the doubles' rounding.
bool flip_flat_triangles(const std::vector<OutlineVertex>& pts, std::vector<size_t>& corners,
                         Clearance clear) {
  std::vector<size_t> queue;
  for (size_t t = 0; t < corners.size(); t += 3) {
    if (clear_turn(pts, &corners[t], clear) != 1) queue.push_back(t);
  }
  if (queue.empty()) return true;
  std::vector<size_t> across = edges_across(corners);
  size_t flips = 8 * corners.size();
  while (!queue.empty() && flips > 0) {
    size_t t = queue.back(), neighbour;
    queue.pop_back();
    if (clear_turn(pts, &corners[t], clear) == 1 || !flip(pts, corners, across, t, neighbour)) {
      continue;
    }
    --flips;
    for (size_t u : {t, neighbour}) {
      if (clear_turn(pts, &corners[u], clear) != 1) queue.push_back(u);
      queue_flat_neighbours(pts, corners, across, u, clear, queue);
    }
  }
  for (size_t t = 0; t < corners.size(); t += 3) {
    if (clear_turn(pts, &corners[t], Clearance{}) != 1) return false;
  }
  return true;
}

// ---- Which vertex a corner is -------------------------------------------------------------

// An edge at a place where several of the section's corners meet, seen from there: `toward` is
// its other end; an edge of the axis that passes through belongs to no point there.
struct Spoke {
  OutlinePoint toward;
  bool out = false;         // leaves the place (else arrives)
  size_t point = SIZE_MAX;  // the point it leaves or arrives at
};

// Around a place counterclockwise from the direction +x: the upper half first.
bool spoke_before(OutlinePoint at, OutlinePoint a, OutlinePoint b) {
  bool lower_a = a.y < at.y || (a.y == at.y && a.x < at.x);
  bool lower_b = b.y < at.y || (b.y == at.y && b.x < at.x);
  if (lower_a != lower_b) return lower_b;
  return turn_sign(at, a, b) > 0;
}

// The places where corners meet (sorted) and the spokes around each, in counterclockwise order.
struct Places {
  std::vector<OutlinePoint> at;
  std::vector<std::vector<Spoke>> spokes;
};

size_t place_index(const Places& places, OutlinePoint p) {
  auto it = std::lower_bound(places.at.begin(), places.at.end(), p, place_before);
  return it != places.at.end() && same_place(*it, p) ? static_cast<size_t>(it - places.at.begin())
                                                     : SIZE_MAX;
}

std::vector<OutlinePoint> meeting_places(const std::vector<OutlineVertex>& pts) {
  std::vector<OutlinePoint> all;
  for (const OutlineVertex& v : pts) all.push_back(position(v));
  std::sort(all.begin(), all.end(), place_before);
  std::vector<OutlinePoint> met;
  for (size_t i = 1; i < all.size(); ++i) {
    if (same_place(all[i - 1], all[i]) && (met.empty() || !same_place(met.back(), all[i]))) {
      met.push_back(all[i]);
    }
  }
  for (const OutlineVertex& v : pts) {
    if (is_split_pole(v)) met.push_back(position(v));
  }
  std::sort(met.begin(), met.end(), place_before);
  met.erase(std::unique(met.begin(), met.end(), same_place), met.end());
  return met;
}

Places places_of(const std::vector<OutlineVertex>& pts,
                 const std::vector<std::vector<size_t>>& loops) {
  Places places;
  places.at = meeting_places(pts);
  places.spokes.resize(places.at.size());
  for (const auto& loop : loops) {
    for (size_t k = 0; k < loop.size(); ++k) {
      size_t p = loop[k], q = loop[(k + 1) % loop.size()];
      size_t at_p = place_index(places, position(pts[p]));
      size_t at_q = place_index(places, position(pts[q]));
      if (at_p != SIZE_MAX) {
        places.spokes[at_p].push_back(Spoke{position(pts[q]), true, p});
      }
      if (at_q != SIZE_MAX) {
        places.spokes[at_q].push_back(Spoke{position(pts[p]), false, q});
      }
    }
  }
  for (size_t i = 0; i < places.at.size(); ++i) {
    std::sort(places.spokes[i].begin(), places.spokes[i].end(),
              [&](const Spoke& a, const Spoke& b) {
                return spoke_before(places.at[i], a.toward, b.toward);
              });
  }
  return places;
}

// The corner of a triangle at a meeting place, whose next corner lies toward `next`: the
// triangle lies in the wedge between an edge that leaves and the next one counterclockwise,
// which arrives. The wedge's vertex is the one its arriving edge's band ends at, else (an edge
// of the axis arrives) the one its leaving edge's band starts at.
size_t corner_at_place(const Places& places, size_t place, OutlinePoint next) {
  const std::vector<Spoke>& spokes = places.spokes[place];
  OutlinePoint at = places.at[place];
  size_t k = spokes.size() - 1;
  for (size_t i = 0; i < spokes.size(); ++i) {
    if (spoke_before(at, next, spokes[i].toward)) break;
    k = i;
  }
  const Spoke& leaving = spokes[k];
  const Spoke& arriving = spokes[(k + 1) % spokes.size()];
  if (!arriving.out && !(at.y == 0 && arriving.toward.y == 0)) return 2 * arriving.point;
  return 2 * leaving.point + 1;
}

// ---- Checks -------------------------------------------------------------------------------

// The vertex a corner names (its point's, or a pole's second one).
size_t vertex_of(const std::vector<OutlineVertex>& pts, size_t code) {
  const OutlineVertex& p = pts[code / 2];
  return code / 2 * 2 + (code % 2 == 1 && is_split_pole(p) ? 1 : 0);
}

// The faces close the mesh with the bands: every edge of the triangles runs once, and is run
// back by another triangle, or by the band of a loop's edge off the axis (each band met once),
// or lies on the axis, where the other face runs it back.
bool closes_with_bands(const std::vector<OutlineVertex>& pts, const std::vector<size_t>& corners) {
  uint64_t vertices = 2 * uint64_t{pts.size()};
  auto key = [&](size_t a, size_t b) { return a * vertices + b; };
  // Sorted keys rather than a hash set: a third of the time at 100,000 points.
  std::vector<uint64_t> edges(corners.size());
  for (size_t t = 0; t < corners.size(); t += 3) {
    for (size_t c = 0; c < 3; ++c) {
      edges[t + c] = key(vertex_of(pts, corners[t + c]), vertex_of(pts, corners[t + (c + 1) % 3]));
    }
  }
  std::sort(edges.begin(), edges.end());
  if (std::adjacent_find(edges.begin(), edges.end()) != edges.end()) return false;
  auto runs = [&](size_t a, size_t b) {
    return std::binary_search(edges.begin(), edges.end(), key(a, b));
  };
  size_t bands = 0, met = 0;
  for (size_t i = 0; i < pts.size(); ++i) bands += !(pts[i].on_axis && pts[pts[i].next].on_axis);
  for (uint64_t edge : edges) {
    size_t a = edge / vertices, b = edge % vertices;
    const OutlineVertex& p = pts[a / 2];
    const OutlineVertex& q = pts[b / 2];
    bool axis = p.on_axis && q.on_axis;
    bool band = !axis && p.next == b / 2 && a == vertex_of(pts, a / 2 * 2 + 1) &&
                b == vertex_of(pts, b / 2 * 2);
    if (runs(b, a) == (axis || band)) return false;
    met += band;
  }
  return met == bands;
}

// Each corner as the vertex of the wedge its triangle lies in.
std::vector<size_t> corner_codes(const std::vector<OutlineVertex>& pts, const Places& places,
                                 const std::vector<size_t>& corners) {
  std::vector<size_t> codes(corners.size());
  for (size_t t = 0; t < corners.size(); t += 3) {
    for (size_t c = 0; c < 3; ++c) {
      size_t p = corners[t + c];
      size_t place = places.at.empty() ? SIZE_MAX : place_index(places, position(pts[p]));
      OutlinePoint next = position(pts[corners[t + (c + 1) % 3]]);
      codes[t + c] = place == SIZE_MAX ? 2 * p : corner_at_place(places, place, next);
    }
  }
  return codes;
}

// ---- Loops that meet ----------------------------------------------------------------------

// Every loop's points one after the other, each with the next and the one before in its loop.
struct Visits {
  std::vector<OutlinePoint> at;
  std::vector<size_t> next, before;
};

Visits visits_of(std::span<const OutlineLoop> loops) {
  Visits v;
  for (const OutlineLoop& loop : loops) {
    size_t start = v.at.size();
    for (size_t k = 0; k < loop.size(); ++k) {
      v.at.push_back(loop[k]);
      v.next.push_back(start + (k + 1) % loop.size());
      v.before.push_back(start + (k + loop.size() - 1) % loop.size());
    }
  }
  return v;
}

// At one place: each edge that leaves it goes on from the point whose arriving edge is next
// counterclockwise, the two bounding one wedge of the section. Where leaving and arriving edges
// do not alternate around the place, they are left as they are.
void pair_place(const Visits& v, OutlinePoint at, const std::vector<size_t>& here,
                std::vector<size_t>& next) {
  std::vector<Spoke> spokes;
  for (size_t i : here) {
    spokes.push_back(Spoke{v.at[v.next[i]], true, i});
    spokes.push_back(Spoke{v.at[v.before[i]], false, i});
  }
  std::sort(spokes.begin(), spokes.end(),
            [&](const Spoke& a, const Spoke& b) { return spoke_before(at, a.toward, b.toward); });
  for (size_t k = 0; k < spokes.size(); ++k) {
    if (spokes[k].out == spokes[(k + 1) % spokes.size()].out) return;
  }
  for (size_t k = 0; k < spokes.size(); ++k) {
    const Spoke& arriving = spokes[(k + 1) % spokes.size()];
    if (spokes[k].out) next[arriving.point] = v.next[spokes[k].point];
  }
}

std::vector<OutlineLoop> loops_of(const Visits& v, const std::vector<size_t>& next) {
  std::vector<OutlineLoop> loops;
  std::vector<bool> taken(v.at.size());
  for (size_t start = 0; start < v.at.size(); ++start) {
    if (taken[start]) continue;
    OutlineLoop loop;
    for (size_t i = start; !taken[i]; i = next[i]) {
      taken[i] = true;
      loop.push_back(v.at[i]);
    }
    loops.push_back(std::move(loop));
  }
  return loops;
}

// ---- Points on others' edges --------------------------------------------------------------

// The section's points in columns of about the square root of their count each, by x, each
// column sorted by y: the points near an edge are found in the columns its x spans, by the
// heights it has there, however the points crowd.
struct PointColumns {
  std::vector<OutlinePoint> points;  // column by column, each by y
  std::vector<size_t> first;         // of each column, its first point; one past the end
  std::vector<double> low, high;     // of each column, its smallest and largest x
  double near = 0;  // a distance from an edge that only rounding makes: 2^-44 of the extent
};

bool by_x(OutlinePoint a, OutlinePoint b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }
bool by_y(OutlinePoint a, OutlinePoint b) { return a.y < b.y; }

PointColumns columns_of(std::span<const OutlineLoop> loops) {
  PointColumns g;
  for (const OutlineLoop& loop : loops) g.points.insert(g.points.end(), loop.begin(), loop.end());
  std::sort(g.points.begin(), g.points.end(), by_x);
  double largest = 0;
  for (OutlinePoint p : g.points) largest = std::max({largest, std::fabs(p.x), std::fabs(p.y)});
  g.near = 0x1p-44 * largest;
  size_t n = g.points.size();
  size_t width = std::max<size_t>(1, static_cast<size_t>(std::sqrt(static_cast<double>(n))));
  for (size_t start = 0; start < n; start += width) {
    size_t end = std::min(n, start + width);
    g.first.push_back(start);
    g.low.push_back(g.points[start].x);
    g.high.push_back(g.points[end - 1].x);
    std::sort(g.points.begin() + static_cast<std::ptrdiff_t>(start),
              g.points.begin() + static_cast<std::ptrdiff_t>(end), by_y);
  }
  g.first.push_back(n);
  return g;
}

// Whether p lies on the edge from a to b, strictly between its ends, or off it by no more than
// `near`: the union's rounding of a crossing leaves a point that close to an edge it lies on, and
// the tessellator, seeing the two cross, would make a point of its own there.
bool inside_edge(OutlinePoint a, OutlinePoint b, OutlinePoint p, double near) {
  double dx = b.x - a.x, dy = b.y - a.y;
  bool along_x = std::fabs(dx) >= std::fabs(dy);
  double lo = along_x ? std::min(a.x, b.x) : std::min(a.y, b.y);
  double hi = along_x ? std::max(a.x, b.x) : std::max(a.y, b.y);
  double at = along_x ? p.x : p.y;
  if (!(lo < at && at < hi)) return false;
  // A point of the axis lies inside no edge off it (loops do not cross the axis), and one that
  // close to an end is that end.
  if (p.y == 0 || std::hypot(p.x - a.x, p.y - a.y) <= near ||
      std::hypot(p.x - b.x, p.y - b.y) <= near)
    return false;
  double cross = dx * (p.y - a.y) - dy * (p.x - a.x);
  return std::fabs(cross) <= near * std::hypot(dx, dy) || turn_sign(a, b, p) == 0;
}

// The edge's heights over x from x0 to x1 (within its own x), `near` more each way.
std::pair<double, double> heights_over(OutlinePoint a, OutlinePoint b, double x0, double x1,
                                       double near) {
  double y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
  if (a.x != b.x) {
    double t0 = std::clamp((x0 - a.x) / (b.x - a.x), 0.0, 1.0);
    double t1 = std::clamp((x1 - a.x) / (b.x - a.x), 0.0, 1.0);
    double ya = a.y + t0 * (b.y - a.y), yb = a.y + t1 * (b.y - a.y);
    y0 = std::max(y0, std::min(ya, yb));
    y1 = std::min(y1, std::max(ya, yb));
  }
  return {y0 - 2 * near, y1 + 2 * near};
}

// The points strictly inside the edge from a to b, in order from a.
std::vector<OutlinePoint> points_inside(const PointColumns& g, OutlinePoint a, OutlinePoint b) {
  std::vector<OutlinePoint> found;
  double xa = std::min(a.x, b.x) - 2 * g.near, xb = std::max(a.x, b.x) + 2 * g.near;
  size_t c = std::lower_bound(g.high.begin(), g.high.end(), xa) - g.high.begin();
  for (; c < g.low.size() && g.low[c] <= xb; ++c) {
    auto [y0, y1] = heights_over(a, b, std::max(g.low[c], xa), std::min(g.high[c], xb), g.near);
    auto begin = g.points.begin() + static_cast<std::ptrdiff_t>(g.first[c]);
    auto end = g.points.begin() + static_cast<std::ptrdiff_t>(g.first[c + 1]);
    for (auto i = std::lower_bound(begin, end, OutlinePoint{0, y0}, by_y); i != end && i->y <= y1;
         ++i)
      if (inside_edge(a, b, *i, g.near)) found.push_back(*i);
  }
  auto from_a = [&](OutlinePoint p, OutlinePoint q) {
    return std::fabs(p.x - a.x) + std::fabs(p.y - a.y) <
           std::fabs(q.x - a.x) + std::fabs(q.y - a.y);
  };
  std::sort(found.begin(), found.end(), from_a);
  found.erase(std::unique(found.begin(), found.end(), same_place), found.end());
  return found;
}

}  // namespace

std::vector<OutlineLoop> split_where_points_lie_on_edges(std::span<const OutlineLoop> loops) {
  PointColumns grid = columns_of(loops);
  std::vector<OutlineLoop> split;
  split.reserve(loops.size());
  for (const OutlineLoop& loop : loops) {
    OutlineLoop out;
    out.reserve(loop.size());
    for (size_t k = 0; k < loop.size(); ++k) {
      OutlinePoint a = loop[k], b = loop[(k + 1) % loop.size()];
      out.push_back(a);
      if (a.y == 0 && b.y == 0) continue;  // along the axis: its poles are split apart already
      for (OutlinePoint p : points_inside(grid, a, b)) out.push_back(p);
    }
    split.push_back(std::move(out));
  }
  return split;
}

int turn_sign(OutlinePoint a, OutlinePoint b, OutlinePoint c) {
  double left = (b.x - a.x) * (c.y - a.y);
  double right = (b.y - a.y) * (c.x - a.x);
  double det = left - right;
  // Beyond the rounding of the differences and products (Shewchuk's first bound).
  double bound = 3.3306690738754716e-16 * (std::fabs(left) + std::fabs(right));
  if (std::isfinite(bound) && bound > 0x1p-900 && std::fabs(det) > bound) return det > 0 ? 1 : -1;
  return exact_turn(a, b, c);
}

bool triangulate_section(MeshPlan& plan) {
  plan.cut_corners.clear();
  const std::vector<OutlineVertex>& pts = plan.points;
  std::vector<std::vector<size_t>> loops = contours(pts);
  Tessellation tess = tessellate(pts, loops);
  if (tess.failed || tess.corners.size() % 3 != 0) return false;
  // Slivers undone where flips can, clear of the floats' rounding as well as the doubles' (where
  // the floats' cannot be, the float formats refuse the piece and OBJ writes it).
  std::vector<size_t>& corners = tess.corners;
  if (!flip_flat_triangles(pts, corners,
                           Clearance{true, plan.up < 0 ? 2 * std::fabs(plan.pivot) : 0})) {
    return false;
  }
  std::vector<size_t> codes = corner_codes(pts, places_of(pts, loops), corners);
  if (!closes_with_bands(pts, codes)) return false;
  plan.cut_corners = std::move(codes);
  return true;
}

std::vector<OutlineLoop> paired_where_loops_meet(std::span<const OutlineLoop> loops,
                                                 std::span<const OutlinePoint> met) {
  if (met.empty()) return std::vector<OutlineLoop>(loops.begin(), loops.end());
  Visits v = visits_of(loops);
  std::vector<std::vector<size_t>> here(met.size());
  for (size_t i = 0; i < v.at.size(); ++i) {
    auto it = std::lower_bound(met.begin(), met.end(), v.at[i], place_before);
    if (it != met.end() && same_place(*it, v.at[i])) here[it - met.begin()].push_back(i);
  }
  std::vector<size_t> next = v.next;
  for (size_t m = 0; m < met.size(); ++m) {
    if (here[m].size() > 1) pair_place(v, met[m], here[m], next);
  }
  return loops_of(v, next);
}
