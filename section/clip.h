#pragma once

#include <cstddef>
#include <vector>

#include "section/drawing.h"

// Clip paths applied to flattened shapes, and the test for an outline drawn around the rest,
// through Clipper like the section's union.

// The shape cut to each of the clips named by `which`: its fill intersected with the union of a
// clip's fills, each of those by its own rule. The result is filled by the nonzero rule. False
// where Clipper refuses the coordinates; running out of memory throws std::bad_alloc.
bool clip_shape(FlatShape& shape, const std::vector<size_t>& which,
                const std::vector<std::vector<FlatShape>>& clips);

// True when the fill of `outer` covers the fill of every shape in `others`; false where Clipper
// fails, too.
bool encloses(const FlatShape& outer, const std::vector<const FlatShape*>& others);
