#pragma once

#include <polyclipping/clipper.hpp>

// Clipper's union output made into loops, for the profile's union and the drawing's alike; X is
// the distance from the axis.

// Grid coordinates stay below 2^50: exact as doubles, far inside Clipper's range, and its
// intersection points (computed in doubles) are still rounded to the nearest grid point.
inline constexpr int GRID_BITS = 50;

// Appends p unless it repeats the path's last point.
inline void push_distinct(ClipperLib::Path& path, ClipperLib::IntPoint p) {
  if (path.empty() || !(path.back() == p)) path.push_back(p);
}

// Each loop that the path closes at a point it passed before, taken out as a loop of its own, so
// that parts touching there share no vertex and a hole touching its outer loop is a hole.
void split_at_touches(ClipperLib::Path path, ClipperLib::Paths& loops);

// The path with each point that Clipper rounded a step past the axis put on it, and no point
// repeated in a row or at the ends.
ClipperLib::Path kept_in_half_plane(const ClipperLib::Path& path);
