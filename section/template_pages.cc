#include "section/template_pages.h"

#include <algorithm>
#include <cmath>

#include "common/shortest.h"
#include "section/writers.h"

namespace {

// Paper about the drawing, wider than printers leave unprinted, and below it the scale bar and
// the page's notes.
constexpr double MARGIN = 12;
constexpr double FOOTER = 18;
constexpr double NOTE_FONT = 2.5;
// The widest a sans-serif character of the labels may be, in ems (DejaVu Sans's digits: 0.64).
constexpr double CHARACTER = 0.66;
constexpr double STROKE = 0.35;

// Places on the page to a millionth of a millimetre, without the last bits of their sums; the
// outline keeps every digit of its points.
std::string number(double v) {
  std::string text;
  append_shortest(text, std::round(v * 1e6) / 1e6);
  return text;
}

std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

// Characters, not bytes: the labels hold a UTF-8 "Ø".
size_t characters(std::string_view text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// A height as the page writes it: to 0.01 mm, without trailing zeros.
std::string height_label(double height) {
  std::string text = hundredths(height);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

std::string diameter_label(const Station& s) {
  if (s.outer < 0) return "no solid";
  std::string text = "\xC3\x98 " + hundredths(s.outer);
  if (s.inner >= 0) text += "   bore \xC3\x98 " + hundredths(s.inner);
  return text;
}

double drawing_width(const Paper& paper) { return paper.width - 2 * MARGIN; }
double drawing_height(const Paper& paper) { return paper.height - 2 * MARGIN - FOOTER; }

// At most a million across, so that the count of pages a huge piece asks for stays a number.
size_t pages_for(double length, double room) {
  double pages = std::ceil(length / room - 1e-9);
  return pages < 1 ? 1 : pages > 1e6 ? 1000000 : static_cast<size_t>(pages);
}

std::string header(const TemplatePlan& plan) {
  std::string w = number(plan.paper.width), h = number(plan.paper.height);
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
         w + "mm\" height=\"" + h + "mm\" viewBox=\"0 0 " + w + " " + h + "\">\n  <title>" +
         escaped(plan.title) +
         "</title>\n"
         // Browsers print on their default paper, with margins, unless the page says otherwise.
         "  <style>@page { size: " +
         w + "mm " + h + "mm; margin: 0 }</style>\n";
}

std::string line(double x1, double y1, double x2, double y2) {
  return "<line x1=\"" + number(x1) + "\" y1=\"" + number(y1) + "\" x2=\"" + number(x2) +
         "\" y2=\"" + number(y2) + "\"/>";
}

std::string text(double x, double y, std::string_view anchor, std::string_view content) {
  return "<text x=\"" + number(x) + "\" y=\"" + number(y) + "\" text-anchor=\"" +
         std::string(anchor) + "\">" + escaped(content) + "</text>";
}

// The runs of one kind as one path's data: heights upward from the foot, radii to the right.
std::string path_data(const TemplatePlan& plan, bool hidden) {
  std::string d;
  for (const OutlineRun& run : plan.runs) {
    if (run.hidden != hidden) continue;
    d += d.empty() ? "M" : " M";
    for (OutlinePoint p : run.points) {
      d += ' ';
      append_shortest(d, p.y);
      d += ',';
      append_shortest(d, plan.low - p.x);
    }
  }
  return d;
}

void add_outline(std::string& svg, const TemplatePlan& plan) {
  svg += "      <g id=\"outline\" style=\"fill:none;stroke:#000000;stroke-width:" + number(STROKE) +
         ";stroke-linecap:round;stroke-linejoin:round\">\n";
  for (bool hidden : {false, true}) {
    std::string d = path_data(plan, hidden);
    if (d.empty()) continue;
    svg += hidden ? "        <path id=\"hidden\" style=\"stroke-dasharray:1.5,1\" d=\""
                  : "        <path id=\"seen\" d=\"";
    svg += d + "\"/>\n";
  }
  svg += "      </g>\n";
}

void add_stations(std::string& svg, const TemplatePlan& plan) {
  svg += "      <g id=\"stations\" style=\"stroke:#808080;stroke-width:0.1\">\n";
  for (const Station& s : plan.stations)
    svg += "        " + line(-1, -s.height, plan.radius + 2, -s.height) + "\n";
  svg += "      </g>\n      <g id=\"labels\" style=\"font-family:sans-serif;font-size:" +
         number(plan.font) + "px;fill:#000000\">\n";
  for (const Station& s : plan.stations) {
    double y = -s.height + 0.35 * plan.font;
    svg += "        " + text(-2, y, "end", height_label(s.height)) + "\n";
    svg += "        " + text(plan.radius + 3, y, "start", diameter_label(s)) + "\n";
  }
  svg += "      </g>\n";
}

// The drawing of page `index`: the whole piece placed so that the page shows its part, the foot
// of the piece at the foot of the lowest row of pages.
void add_piece(std::string& svg, const TemplatePlan& plan, size_t index) {
  double width = drawing_width(plan.paper), height = drawing_height(plan.paper);
  size_t row = index / plan.columns, column = index % plan.columns;
  double centring = (static_cast<double>(plan.columns) * width - (plan.right - plan.left)) / 2;
  double x = MARGIN + centring - plan.left - static_cast<double>(column) * width;
  double y = MARGIN + static_cast<double>(plan.rows - row) * height - plan.bottom;
  svg += "    <g id=\"piece\" transform=\"translate(" + number(x) + "," + number(y) + ")\">\n";
  svg += "      <line id=\"axis\" x1=\"0\" y1=\"" + number(plan.top) + "\" x2=\"0\" y2=\"" +
         number(plan.bottom) + "\" style=\"" + std::string(CENTER_LINE_STYLE) + "\"/>\n";
  add_stations(svg, plan);
  add_outline(svg, plan);
  svg += "    </g>\n";
}

// Ten-millimetre blocks, every other one filled, under a 100 mm bar (50 mm on narrow paper).
void add_scale_bar(std::string& svg, const Paper& paper, double top) {
  double length = drawing_width(paper) >= 150 ? 100 : 50, x = MARGIN + 4;
  svg += "  <g id=\"scale-bar\" style=\"font-family:sans-serif;font-size:" + number(NOTE_FONT) +
         "px;fill:#000000\">\n    <rect id=\"bar\" x=\"" + number(x) + "\" y=\"" + number(top + 2) +
         "\" width=\"" + number(length) +
         "\" height=\"2\" style=\"fill:none;stroke:#000000;stroke-width:0.1\"/>\n";
  for (double at = 0; at < length; at += 20) {
    svg += "    <rect x=\"" + number(x + at) + "\" y=\"" + number(top + 2) +
           "\" width=\"10\" height=\"2\" style=\"stroke:none\"/>\n";
  }
  double baseline = top + 4 + 1.2 * NOTE_FONT;
  svg += "    " + text(x, baseline, "middle", "0") + "\n    " +
         text(x + length / 2, baseline, "middle", height_label(length / 2)) + "\n    " +
         text(x + length, baseline, "middle", height_label(length) + " mm") + "\n  </g>\n";
}

void add_notes(std::string& svg, const TemplatePlan& plan, size_t index, double top) {
  size_t pages = plan.columns * plan.rows;
  std::string first = plan.title, second = "Print at 100 % (actual size): check the bar.";
  if (pages > 1) {
    first += ", page " + std::to_string(index + 1) + " of " + std::to_string(pages) + ": row " +
             std::to_string(index / plan.columns + 1) + " of " + std::to_string(plan.rows) +
             " from the top, column " + std::to_string(index % plan.columns + 1) + " of " +
             std::to_string(plan.columns);
    second += " Trim at the crop marks and join the pages edge to edge.";
  }
  svg += "  <g id=\"notes\" style=\"font-family:sans-serif;font-size:" + number(NOTE_FONT) +
         "px;fill:#000000\">\n    " + text(MARGIN, top + 12.5, "start", first) + "\n    " +
         text(MARGIN, top + 16.5, "start", second) + "\n  </g>\n";
}

// At each corner of the drawing, its two edges carried on outward, clear of what it holds.
void add_crop_marks(std::string& svg, const Paper& paper) {
  double xs[2] = {MARGIN, paper.width - MARGIN};
  double ys[2] = {MARGIN, MARGIN + drawing_height(paper)};
  svg += "  <g id=\"crop-marks\" style=\"stroke:#000000;stroke-width:0.2\">\n";
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      double out_x = i == 0 ? -1 : 1, out_y = j == 0 ? -1 : 1;
      svg += "    " + line(xs[i] + 2 * out_x, ys[j], xs[i] + 8 * out_x, ys[j]) + "\n    " +
             line(xs[i], ys[j] + 2 * out_y, xs[i], ys[j] + 8 * out_y) + "\n";
    }
  svg += "  </g>\n";
}

}  // namespace

bool paper_named(std::string_view name, Paper& paper) {
  for (const Paper& p : PAPERS) {
    bool same = name.size() == p.name.size() &&
                std::equal(name.begin(), name.end(), p.name.begin(), [](char a, char b) {
                  return std::tolower(static_cast<unsigned char>(a)) == b;
                });
    if (same) {
      paper = p;
      return true;
    }
  }
  return false;
}

TemplatePlan plan_template(std::span<const OutlineLoop> loops, double step, const Paper& paper,
                           std::string_view title) {
  TemplatePlan plan;
  plan.paper = paper;
  plan.title = title;
  plan.runs = outline_runs(loops);
  plan.stations = section_stations(loops, step);
  SectionExtent e = section_extent(loops);
  plan.low = e.low;
  plan.tall = e.high - e.low;
  plan.radius = e.radius;
  // Labels no taller than the stations are apart.
  plan.font = std::min(3.0, 0.8 * step);
  size_t heights = 0, diameters = 0;
  for (const Station& s : plan.stations) {
    heights = std::max(heights, characters(height_label(s.height)));
    diameters = std::max(diameters, characters(diameter_label(s)));
  }
  double em = CHARACTER * plan.font;
  plan.left = -3 - static_cast<double>(heights) * em;
  plan.right = plan.radius + 4 + static_cast<double>(diameters) * em;
  plan.top = -plan.tall - 1.5 * plan.font;
  plan.bottom = plan.font;
  plan.columns = pages_for(plan.right - plan.left, drawing_width(paper));
  plan.rows = pages_for(plan.bottom - plan.top, drawing_height(paper));
  // The axis runs on past the piece; where that alone takes another row of pages, it ends just
  // past the top station's label, which stands half a line above it.
  double tight = -plan.tall - 0.5 * plan.font;
  size_t tight_rows = pages_for(plan.bottom - tight, drawing_height(paper));
  if (tight_rows < plan.rows) {
    plan.top = tight;
    plan.rows = tight_rows;
  }
  return plan;
}

std::string template_page(const TemplatePlan& plan, size_t index) {
  bool tiled = plan.columns * plan.rows > 1;
  std::string svg = header(plan);
  if (tiled) {
    svg += "  <defs><clipPath id=\"drawing\"><rect x=\"" + number(MARGIN) + "\" y=\"" +
           number(MARGIN) + "\" width=\"" + number(drawing_width(plan.paper)) + "\" height=\"" +
           number(drawing_height(plan.paper)) + "\"/></clipPath></defs>\n";
  }
  svg += tiled ? "  <g id=\"shown\" clip-path=\"url(#drawing)\">\n" : "  <g id=\"shown\">\n";
  add_piece(svg, plan, index);
  svg += "  </g>\n";
  double footer = plan.paper.height - MARGIN - FOOTER;
  add_scale_bar(svg, plan.paper, footer);
  add_notes(svg, plan, index, footer);
  if (tiled) add_crop_marks(svg, plan.paper);
  svg += "</svg>\n";
  return svg;
}
