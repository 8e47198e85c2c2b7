#pragma once

#include <span>
#include <string>

#include "section/outline.h"

// A section's own writers: the loops in (height, distance from the axis), millimetres, as a drawing
// and as a POV-Ray object of their exact revolution.

// An SVG document Inkscape opens and edits: width and height in mm, a viewBox in mm, the axis as a
// dash-dot center line at x = 0, the radius to the right and the top of the piece at the top; one
// path for each part with its holes (even-odd); every number in the fewest digits that read back
// as the same double.
std::string section_svg(std::span<const OutlineLoop> loops);

// A POV-Ray 3.7 object (for `#declare LatheWork = object { ... }`) of the loops revolved about x,
// each part a lathe of linear splines with its holes taken away, textured LatheWorkTex; a comment
// line "// extent: box { <LOW, -R, -R>  <HIGH, R, R> }" first gives what it fills.
std::string section_pov(std::span<const OutlineLoop> loops);
