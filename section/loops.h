#pragma once

#include <vector>

#include "section/drawing.h"
#include "section/outline.h"

// A drawing's flattened shapes to the loops of its section.

enum class SectionStatus { DONE, NOTHING, FAILED };

// Each shape filled by its own rule, the fills united, the union folded about the vertical line
// x = axis onto its right (the union with its mirror image), as loops in (height, distance from
// the axis) with height = -y shifted so that the lowest point is at 0. Each ring first loses the
// points within `simplify` (page millimetres; 0 keeps every point) of the line through the points
// it keeps, as a traced outline needs.
SectionStatus section_of(const std::vector<FlatShape>& shapes, double axis,
                         std::vector<OutlineLoop>& loops, double simplify = 0);
