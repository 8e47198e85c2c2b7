/*
 * Turns loops of (height, radius) points into SVG or POV-Ray text. Both writers first take the
 * extent of the loops, then have them grouped into parts by winding: a positive signed area makes
 * an outer loop, and the others are matched as holes to an outer loop around them. Parts refer to
 * loops by index, so they are meaningful only beside the span they were built from. The SVG writer
 * flips heights so that the top comes first, while the POV-Ray writer keeps them and turns the
 * finished solid onto the x axis.
 */
#include "section/writers.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/shortest.h"

namespace {

std::string number(double v) {
  std::string text;
  append_shortest(text, v);
  return text;
}

// Shoelace sum, positive when the points run counterclockwise with x to the right and y up: (0,0),
// (2,0), (2,1), (0,1) sums to 4 and gives 2, and the reverse order gives -2.
double signed_area(const OutlineLoop& loop) {
  double sum = 0;
  for (size_t i = 0; i < loop.size(); ++i) {
    const OutlinePoint& a = loop[i];
    const OutlinePoint& b = loop[(i + 1) % loop.size()];
    sum += a.x * b.y - b.x * a.y;
  }
  return sum / 2;
}

// Casts a ray towards greater x and flips the answer at each edge it crosses. The strict
// comparison on both ends counts a vertex level with the point once where the outline passes
// through it, and skips horizontal edges, which would divide by zero.
bool inside(const OutlineLoop& loop, OutlinePoint p) {
  bool in = false;
  for (size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
    const OutlinePoint& a = loop[i];
    const OutlinePoint& b = loop[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

// A point inside the loop's area near its first edge: loops share no vertex, but a hole's vertex
// may lie on its outer loop's edge.
OutlinePoint probe(const OutlineLoop& loop) {
  OutlinePoint a = loop[0], b = loop[1];
  return OutlinePoint{(a.x + b.x) / 2, (a.y + b.y) / 2};
}

// Each part: an outer loop and the holes whose smallest enclosing outer loop it is.
struct Part {
  size_t outer;
  std::vector<size_t> holes;
};

// Outer loops are collected in a first pass, so a hole may come before its outer loop in the
// input.
std::vector<Part> parts_of(std::span<const OutlineLoop> loops) {
  std::vector<Part> parts;
  std::vector<double> areas;
  for (const OutlineLoop& loop : loops) areas.push_back(signed_area(loop));
  std::vector<size_t> part_of(loops.size(), SIZE_MAX);
  for (size_t i = 0; i < loops.size(); ++i) {
    if (areas[i] > 0) {
      part_of[i] = parts.size();
      parts.push_back(Part{i, {}});
    }
  }
  for (size_t i = 0; i < loops.size(); ++i) {
    if (areas[i] > 0) continue;
    size_t best = SIZE_MAX;
    for (size_t j = 0; j < loops.size(); ++j) {
      if (areas[j] <= 0 || !inside(loops[j], probe(loops[i]))) continue;
      // With outer loops of area 100 and 20 both around the hole, the one of 20 takes it.
      if (best == SIZE_MAX || areas[j] < areas[best]) best = j;
    }
    // A hole that no outer loop encloses joins no part, so neither writer emits it.
    if (best != SIZE_MAX) parts[part_of[best]].holes.push_back(i);
  }
  return parts;
}

}  // namespace

SectionExtent section_extent(std::span<const OutlineLoop> loops) {
  SectionExtent e{INFINITY, -INFINITY, 0};
  for (const OutlineLoop& loop : loops)
    for (OutlinePoint p : loop) {
      e.low = std::min(e.low, p.x);
      e.high = std::max(e.high, p.x);
      e.radius = std::max(e.radius, p.y);
    }
  // Without points the infinities would remain and reach the written numbers.
  if (loops.empty()) e = SectionExtent{};
  return e;
}

std::string section_svg(std::span<const OutlineLoop> loops) {
  SectionExtent e = section_extent(loops);
  double margin = std::max(e.high - e.low, e.radius) * 0.05;
  // No loops, or an extent of zero, would give a viewBox of no size.
  if (!(margin > 0)) margin = 1;
  // Heights 0 to 100 and radius 40 give a margin of 5, a width of 50 and a height of 110.
  double width = e.radius + 2 * margin, height = e.high - e.low + 2 * margin;
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
      number(width) + "mm\" height=\"" + number(height) + "mm\" viewBox=\"" + number(-margin) +
      " " + number(-margin) + " " + number(width) + " " + number(height) + "\">\n";
  svg += "  <line x1=\"0\" y1=\"" + number(-margin) + "\" x2=\"0\" y2=\"" +
         number(height - margin) + "\" style=\"" + std::string(CENTER_LINE_STYLE) + "\"/>\n";
  for (const Part& part : parts_of(loops)) {
    svg += "  <path style=\"fill:#c8a070;fill-rule:evenodd;stroke:none\" d=\"";
    std::vector<size_t> members{part.outer};
    members.insert(members.end(), part.holes.begin(), part.holes.end());
    for (size_t m : members) {
      const OutlineLoop& loop = loops[m];
      for (size_t i = 0; i < loop.size(); ++i) {
        svg += i == 0 ? "M " : " ";
        svg += number(loop[i].y) + "," + number(e.high - loop[i].x);
      }
      svg += " Z ";
    }
    // Drops the space left after the last Z.
    svg.pop_back();
    svg += "\"/>\n";
  }
  svg += "</svg>\n";
  return svg;
}

std::string section_pov(std::span<const OutlineLoop> loops) {
  SectionExtent e = section_extent(loops);
  std::string r = number(e.radius);
  std::string pov = "// POV-Ray 3.7 object of a section, revolved about x\n// extent: box { <" +
                    number(e.low) + ", -" + r + ", -" + r + ">  <" + number(e.high) + ", " + r +
                    ", " + r + "> }\n//#declare LatheWork =\n    union\n    {\n";
  // A lathe turns about y, so points go out as radius, height; the first is repeated at the end to
  // close the spline, hence size + 1. The callers' rotate -90*z then carries y onto x.
  auto lathe = [&](const OutlineLoop& loop) {
    std::string text = "lathe { linear_spline " + std::to_string(loop.size() + 1);
    for (size_t i = 0; i <= loop.size(); ++i) {
      const OutlinePoint& p = loop[i % loop.size()];
      text += ", <" + number(p.y) + ", " + number(p.x) + ">";
    }
    return text + " }";
  };
  for (const Part& part : parts_of(loops)) {
    if (part.holes.empty()) {
      pov += "        object { " + lathe(loops[part.outer]) + " rotate -90*z }\n";
      continue;
    }
    // A difference cuts the later objects from the first, so the outer loop must lead.
    pov += "        difference\n        {\n            " + lathe(loops[part.outer]) + "\n";
    for (size_t h : part.holes) pov += "            " + lathe(loops[h]) + "\n";
    pov += "            rotate -90*z\n        }\n";
  }
  pov += "        texture { LatheWorkTex }\n    }\n";
  return pov;
}
