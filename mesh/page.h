#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mesh/glb.h"
#include "mesh/revolve.h"
#include "mesh/sink.h"

// A web page that shows the piece in 3D: one HTML file holding the GLB in base64 and the viewer
// script (three.js, bundled at build time from page/), opened from a file or any server with no
// request leaving it.

// One row of the figures shown beside the piece: "Volume", "12.3", "cm³".
struct PageFigure {
  std::string name;
  std::string value;
  std::string unit;
};

// What the page says besides the mesh: its title (the piece's name) and its figures, in order.
struct PageText {
  std::string title;
  std::vector<PageFigure> figures;
};

// The viewer script, or nothing where velorin-mesh was built without it (LATHE_PAGE off).
std::string_view page_script();

// A browser's longest string (V8's, 2^29 - 24 characters) holds the mesh's base64.
inline constexpr uint64_t PAGE_MESH_LARGEST = (uint64_t{1} << 29) - 24;

// Whether the mesh's base64 fits in PAGE_MESH_LARGEST.
bool page_holds(const MeshPlan& plan);

// A figure's value for people: four significant digits at most, no exponent, no trailing zeros
// ("9.5", "1235", "0.0125"); "0" for 0.
std::string figure_value(double value);

// Writes the whole page into the sink (without flushing it): `text`, the GLB of `color` that
// write_glb makes, and `script` (page_script(), which must not hold "</script").
void write_page(const MeshPlan& plan, bool smooth, MeshSink& sink, const MeshColor& color,
                const PageText& text, std::string_view script);
