#pragma once

#include "mesh/revolve.h"

// The section's own triangles for the two faces of a piece cut open, made by GLU's tessellator
// from the plan's points alone, so that the faces' edges are exactly the bands' and the axis's.

// Sets plan.cut_corners: the section's triangles, counterclockwise, each corner a point's index
// times 2, plus 1 for a pole's outgoing vertex. False (and no triangles) when the tessellator
// fails or its triangles would not close the mesh with the bands.
bool triangulate_section(MeshPlan& plan);

// The turn a -> b -> c, exactly: 1 to the left, -1 to the right, 0 straight on.
int turn_sign(OutlinePoint a, OutlinePoint b, OutlinePoint c);
