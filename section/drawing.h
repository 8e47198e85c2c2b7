#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "section/outline.h"

// A piece's section drawn in SVG: the area a browser paints, every shape filled by its own rule,
// folded onto one side of the axis (the drawing's center line, else an editor's vertical guide,
// else x = 0 of its user space), as loops in (height, distance from the axis) in millimetres, the
// lowest point at height 0.

// Page millimetres no drawing reaches: a point past them is a slip of a number, and a curve
// through one would take seconds and gigabytes to flatten at a tolerance set by the rest of the
// piece. Far enough out that velorin-mesh's own drawing of any profile it writes reads back.
inline constexpr double MAX_DRAWING_REACH = 1e9;

// True when the input is to be read as a drawing: named *.svg or *.svgz, compressed with gzip,
// or its first non-blank byte is '<'.
bool looks_like_drawing(std::string_view name, std::string_view start);

// Reads `text` (named `name` in messages): warnings go out with write_message as they are found.
// `tolerance` is the largest distance of a curve from its polygon as a fraction of the piece's
// largest radius. EXIT_DONE with the loops, or EXIT_BAD_INPUT after a message.
int read_drawing(std::string text, std::string_view name, double tolerance,
                 std::vector<OutlineLoop>& loops);

// Checks that `text` is well-formed XML in UTF-8 (UTF-16 with its byte-order mark is made UTF-8
// first), tags matched and every entity declared, within the bounds on nesting, and replaces
// each reference to an entity of the document's own DTD by its text (at most MAX_ENTITY_BYTES in
// all), in time linear in the text. False with `error` set to "line L, column C: what" for what
// is not well-formed, an external entity referred to, an entity that holds markup or refers to
// itself, or a bound passed.
bool expand_entities(std::string& text, std::string& error);

// The shapes of a drawing flattened at an absolute tolerance (page millimetres) for tests: each
// subpath's points on the page, closed implicitly.
struct FlatShape {
  bool evenodd = false;
  std::vector<std::vector<OutlinePoint>> rings;
};
