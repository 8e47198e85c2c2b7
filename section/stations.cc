#include "section/stations.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

constexpr size_t NONE = std::numeric_limits<size_t>::max();
constexpr double NOTHING = -std::numeric_limits<double>::infinity();

// An edge that rises or falls: between two heights of vertices it crosses every height once.
struct Edge {
  OutlinePoint a, b;  // as its loop runs
  size_t id = 0;      // its place among all the loops' edges
  size_t first = 0;   // the spans between vertex heights it crosses: [first, last)
  size_t last = 0;
};

// Every vertex's height once, lowest first.
std::vector<double> vertex_heights(std::span<const OutlineLoop> loops) {
  std::vector<double> heights;
  for (const OutlineLoop& loop : loops)
    for (OutlinePoint p : loop) heights.push_back(p.x);
  std::sort(heights.begin(), heights.end());
  heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
  return heights;
}

size_t index_of(const std::vector<double>& heights, double x) {
  return static_cast<size_t>(std::lower_bound(heights.begin(), heights.end(), x) - heights.begin());
}

// Sorted by the first span they cross, as the sweep takes them up.
std::vector<Edge> slanted_edges(std::span<const OutlineLoop> loops,
                                const std::vector<double>& heights) {
  std::vector<Edge> edges;
  size_t id = 0;
  for (const OutlineLoop& loop : loops) {
    for (size_t i = 0; i < loop.size(); ++i, ++id) {
      OutlinePoint a = loop[i], b = loop[(i + 1) % loop.size()];
      if (a.x == b.x) continue;
      size_t ka = index_of(heights, a.x), kb = index_of(heights, b.x);
      edges.push_back(Edge{a, b, id, std::min(ka, kb), std::max(ka, kb)});
    }
  }
  std::sort(edges.begin(), edges.end(),
            [](const Edge& p, const Edge& q) { return p.first < q.first; });
  return edges;
}

// Exact at the edge's ends, so that edges meeting at a vertex meet there in the numbers too.
double radius_at(const Edge& e, double x) {
  if (x == e.a.x) return e.a.y;
  if (x == e.b.x) return e.b.y;
  return e.a.y + (e.b.y - e.a.y) * ((x - e.a.x) / (e.b.x - e.a.x));
}

// The edges that cross one span between vertex heights, kept as the spans are taken upward.
struct Sweep {
  const std::vector<Edge>& edges;
  size_t next = 0;
  std::vector<size_t> active;
};

void sweep_to(Sweep& sweep, size_t span) {
  while (sweep.next < sweep.edges.size() && sweep.edges[sweep.next].first <= span)
    sweep.active.push_back(sweep.next++);
  std::erase_if(sweep.active, [&](size_t i) { return sweep.edges[i].last <= span; });
}

// What the solid spans at one height hold, gathered from either side of it.
struct Measure {
  double outer = NOTHING;
  double innermost = std::numeric_limits<double>::infinity();
  bool axis_solid = false;
};

// The loops do not cross: in any span the edges, taken outward, bound solid and air in turn.
void measure_at(const Sweep& sweep, double x, Measure& m) {
  std::vector<double> radii;
  for (size_t i : sweep.active) radii.push_back(radius_at(sweep.edges[i], x));
  std::sort(radii.begin(), radii.end());
  for (size_t i = 0; i + 1 < radii.size(); i += 2) {
    m.outer = std::max(m.outer, radii[i + 1]);
    m.innermost = std::min(m.innermost, radii[i]);
    if (radii[i] <= 0) m.axis_solid = true;
  }
}

// The closed section at height x: the limits of the spans below and above it at a vertex's
// height, else the span's own.
Station station_at(Sweep& sweep, const std::vector<double>& heights, double x, double height) {
  Measure m;
  size_t j = index_of(heights, x);
  if (j < heights.size() && heights[j] == x) {
    if (j > 0) {
      sweep_to(sweep, j - 1);
      measure_at(sweep, x, m);
    }
    sweep_to(sweep, j);
  } else {
    sweep_to(sweep, j - 1);
  }
  measure_at(sweep, x, m);
  Station s{height, -1, -1};
  if (m.outer == NOTHING) return s;
  s.outer = 2 * m.outer;
  if (!m.axis_solid) s.inner = 2 * m.innermost;
  return s;
}

// A station this close to a vertex's height is taken at it.
double snapped(const std::vector<double>& heights, double x, double near) {
  size_t j = index_of(heights, x);
  if (j < heights.size() && heights[j] - x <= near) return heights[j];
  if (j > 0 && x - heights[j - 1] <= near) return heights[j - 1];
  return x;
}

// Right-aligned in 10 characters, and a space before a wider value, so that columns never run
// together.
void put_column(std::string& line, std::string_view text) {
  line.append(text.size() < 10 ? 10 - text.size() : 1, ' ');
  line += text;
}

// Runs put together one segment at a time: a segment that goes on from the last run's end, of
// its kind, lengthens it.
void add_segment(std::vector<OutlineRun>& runs, OutlinePoint p, OutlinePoint q, bool hidden) {
  if (!runs.empty() && runs.back().hidden == hidden && runs.back().points.back().x == p.x &&
      runs.back().points.back().y == p.y) {
    runs.back().points.push_back(q);
    return;
  }
  runs.push_back(OutlineRun{hidden, {p, q}});
}

// What the sweep finds for the side view: the edge farthest out in each span (NONE where no
// edge crosses it), and at each vertex height the farthest radius of the edges that go on
// above it and of those that come from below it.
struct SideView {
  std::vector<size_t> top;
  std::vector<double> above;
  std::vector<double> below;
};

SideView side_view(const std::vector<Edge>& edges, const std::vector<double>& heights) {
  size_t n = heights.size();
  SideView view{std::vector<size_t>(n, NONE), std::vector<double>(n, NOTHING),
                std::vector<double>(n, NOTHING)};
  Sweep sweep{edges, 0, {}};
  for (size_t k = 0; k + 1 < n; ++k) {
    sweep_to(sweep, k);
    double middle = heights[k] + (heights[k + 1] - heights[k]) / 2, farthest = NOTHING;
    for (size_t i : sweep.active) {
      const Edge& e = edges[i];
      view.above[k] = std::max(view.above[k], radius_at(e, heights[k]));
      view.below[k + 1] = std::max(view.below[k + 1], radius_at(e, heights[k + 1]));
      if (double r = radius_at(e, middle); r > farthest) {
        farthest = r;
        view.top[k] = e.id;
      }
    }
  }
  return view;
}

// An edge across spans: a segment for each stretch where it is seen, or hidden, throughout.
void add_slanted(std::vector<OutlineRun>& runs, const Edge& e, const SideView& view,
                 const std::vector<double>& heights) {
  bool up = e.a.x < e.b.x;
  OutlinePoint start = e.a;
  for (size_t step = 0; step < e.last - e.first; ++step) {
    size_t k = up ? e.first + step : e.last - 1 - step;
    bool hidden = view.top[k] != e.id;
    bool end = step + 1 == e.last - e.first;
    size_t next_k = up ? k + 1 : k - 1;
    if (!end && (view.top[next_k] != e.id) == hidden) continue;
    double x = up ? heights[k + 1] : heights[k];
    OutlinePoint stop = end ? e.b : OutlinePoint{x, radius_at(e, x)};
    add_segment(runs, start, stop, hidden);
    start = stop;
  }
}

// An edge across the axis at one height: hidden where solid lies beyond it on its air's side
// (above it where it runs outward, the piece always on its left).
bool level_hidden(OutlinePoint a, OutlinePoint b, const SideView& view, size_t j) {
  double beyond = b.y > a.y ? view.above[j] : view.below[j];
  return beyond > std::max(a.y, b.y);
}

}  // namespace

double station_count(std::span<const OutlineLoop> loops, double step) {
  std::vector<double> heights = vertex_heights(loops);
  if (heights.empty()) return 0;
  return std::floor((heights.back() - heights.front()) / step) + 2;
}

std::vector<Station> section_stations(std::span<const OutlineLoop> loops, double step) {
  std::vector<double> heights = vertex_heights(loops);
  std::vector<Station> stations;
  if (heights.empty()) return stations;
  std::vector<Edge> edges = slanted_edges(loops, heights);
  Sweep sweep{edges, 0, {}};
  double low = heights.front(), tall = heights.back() - low, near = tall * 1e-9;
  for (double k = 0;; ++k) {
    double height = k * step;
    if (height >= tall - near) break;
    stations.push_back(station_at(sweep, heights, snapped(heights, low + height, near), height));
  }
  stations.push_back(station_at(sweep, heights, heights.back(), tall));
  return stations;
}

std::string hundredths(double value) {
  char text[64];
  auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
  if (error != std::errc()) return "-";
  std::string_view written(text, static_cast<size_t>(end - text));
  return written == "-0.00" ? "0.00" : std::string(written);
}

std::string stations_table(std::span<const Station> stations) {
  std::string table =
      "#   height     outer     inner   (mm; inner: the bore, - where there is none)\n";
  for (const Station& s : stations) {
    put_column(table, hundredths(s.height));
    put_column(table, s.outer < 0 ? "-" : hundredths(s.outer));
    put_column(table, s.inner < 0 ? "-" : hundredths(s.inner));
    table += '\n';
  }
  return table;
}

std::vector<OutlineRun> outline_runs(std::span<const OutlineLoop> loops) {
  std::vector<double> heights = vertex_heights(loops);
  std::vector<Edge> edges = slanted_edges(loops, heights);
  SideView view = side_view(edges, heights);
  std::sort(edges.begin(), edges.end(), [](const Edge& p, const Edge& q) { return p.id < q.id; });
  std::vector<OutlineRun> runs;
  size_t id = 0, slanted = 0;
  for (const OutlineLoop& loop : loops) {
    for (size_t i = 0; i < loop.size(); ++i, ++id) {
      OutlinePoint a = loop[i], b = loop[(i + 1) % loop.size()];
      bool on_axis = a.y == 0 && b.y == 0;
      if (a.x != b.x) {
        if (!on_axis) add_slanted(runs, edges[slanted], view, heights);
        ++slanted;
      } else if (!on_axis) {
        add_segment(runs, a, b, level_hidden(a, b, view, index_of(heights, a.x)));
      }
    }
  }
  return runs;
}
