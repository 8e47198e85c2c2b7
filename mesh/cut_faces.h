#pragma once

#include "mesh/revolve.h"

// The section's own triangles for the two faces of a piece cut open, made by GLU's tessellator
// from the plan's points alone, so that the faces' edges are exactly the bands' and the axis's.

// Sets plan.cut_corners: the section's triangles, counterclockwise, each corner a point's index
// times 2, plus 1 for a pole's outgoing vertex. False (and no triangles) when the tessellator
// fails or its triangles would not close the mesh with the bands.
bool triangulate_section(MeshPlan& plan);

// Cut open, the loops joined anew where they meet (at the sorted places `met`), so that each
// point's two edges bound one wedge of the section: a point's ring or pole is then the vertex of
// that wedge on the cut faces. Where they already do, the loops are as they were.
std::vector<OutlineLoop> paired_where_loops_meet(std::span<const OutlineLoop> loops,
                                                 std::span<const OutlinePoint> met);

// The loops with a point added to each edge wherever a point of the section lies strictly inside
// it, or within rounding of it (a corner of one part on the wall of another, a crossing the union
// rounded): the tessellator would split the edge there,
// so the band must be split there too for the cut faces to close the mesh. Edges along the axis
// are left as they are.
std::vector<OutlineLoop> split_where_points_lie_on_edges(std::span<const OutlineLoop> loops);

// The turn a -> b -> c, exactly: 1 to the left, -1 to the right, 0 straight on.
int turn_sign(OutlinePoint a, OutlinePoint b, OutlinePoint c);
