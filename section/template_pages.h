#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "section/outline.h"
#include "section/stations.h"

// A turner's template at true size: SVG pages (width, height and viewBox in mm) holding the half
// outline to trace, seen edges solid and hidden ones (bore, cavity) dashed, the axis as a dash-dot
// center line, the stations with their diameters, and a scale bar. A piece larger than a page is
// tiled over several, each a document of its own with crop marks at its drawing's corners.

struct Paper {
  std::string_view name;   // as --page takes it
  std::string_view title;  // as the page says it
  double width = 0;        // mm, portrait
  double height = 0;
};

// The papers --page names, A4 first: the default.
inline constexpr Paper PAPERS[] = {
    {"a4", "A4", 210, 297}, {"letter", "Letter", 215.9, 279.4}, {"a3", "A3", 297, 420}};
inline constexpr std::string_view PAPER_NAMES = "a4, letter or a3";

// One of PAPERS by its name, in either case; false for anything else.
bool paper_named(std::string_view name, Paper& paper);

// What the pages show and where: the section's outline and stations, the grid of pages.
struct TemplatePlan {
  Paper paper;
  std::string title;  // plain text, escaped as the pages are written
  std::vector<OutlineRun> runs;
  std::vector<Station> stations;
  double low = 0;     // the section's lowest height, at the foot of the drawing
  double tall = 0;    // from its lowest point to its highest
  double radius = 0;  // its largest
  double font = 3;    // text size, mm
  double left = 0;    // the drawing's box about the foot of the axis: x right, y down
  double right = 0;
  double top = 0;
  double bottom = 0;
  size_t columns = 1;
  size_t rows = 1;
};

// Lays the loops (heights and radii in mm, upright) out on pages of `paper`, with stations every
// `step` mm (greater than 0); `title` names the piece on each page.
TemplatePlan plan_template(std::span<const OutlineLoop> loops, double step, const Paper& paper,
                           std::string_view title);

// Page `index` (from 0: rows from the top, each from the left) as a whole SVG document.
std::string template_page(const TemplatePlan& plan, size_t index);
