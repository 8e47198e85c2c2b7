#pragma once

#include <span>
#include <string>
#include <string_view>

#include "section/outline.h"

// A section's own writers: the loops in (height, distance from the axis), millimetres, as a drawing
// and as a POV-Ray object of their exact revolution.

// The drawings' center line: a dash-dot line of a quarter of a millimetre.
inline constexpr std::string_view CENTER_LINE_STYLE =
    "fill:none;stroke:#000000;stroke-width:0.25;stroke-dasharray:4,1,1,1";

// The heights the loops span and their largest radius; all 0 for no loops.
struct SectionExtent {
  double low = 0, high = 0, radius = 0;
};
SectionExtent section_extent(std::span<const OutlineLoop> loops);

// An SVG document Inkscape opens and edits: width and height in mm, a viewBox in mm, the axis as a
// dash-dot center line at x = 0, the radius to the right and the top of the piece at the top; one
// path for each part with its holes (even-odd); every number in the fewest digits that read back
// as the same double.
std::string section_svg(std::span<const OutlineLoop> loops);

// A POV-Ray 3.7 object (for `#declare LatheWork = object { ... }`) of the loops revolved about x,
// each part a lathe of linear splines with its holes taken away, textured LatheWorkTex; a comment
// line "// extent: box { <LOW, -R, -R>  <HIGH, R, R> }" first gives what it fills.
std::string section_pov(std::span<const OutlineLoop> loops);
