#pragma once

#include <span>
#include <string>
#include <vector>

#include "section/outline.h"

// The section height by height, as a turner measures it: the diameters at stations along the
// axis, and which of the outline's edges a side view of the piece shows.

// A station `height` above the section's lowest point. The section is taken closed (its
// boundary is solid): `outer` is twice the largest distance from the axis of solid at that
// height, the larger one at a shoulder; `inner` twice the distance of the innermost solid where
// the axis there is air, the bore, and none at a bore's floor. Each is -1 where there is none.
struct Station {
  double height = 0;
  double outer = -1;
  double inner = -1;
};

// How many stations section_stations gives every `step` (greater than 0), for a bound checked
// before they are made.
double station_count(std::span<const OutlineLoop> loops, double step);

// Stations every `step` from the lowest point, and one at the highest where that is no multiple
// of the step. A station within a billionth of the piece's height of a vertex is measured at
// the vertex, so that a shoulder made at a whole height keeps its larger diameter.
std::vector<Station> section_stations(std::span<const OutlineLoop> loops, double step);

// A header line "# ...", then one line a station: its height, outer and inner diameter in mm to
// 0.01 mm, right-aligned in columns; "-" where there is no solid or no bore.
std::string stations_table(std::span<const Station> stations);

// A number as the table writes it: fixed, two decimals, never "-0.00".
std::string hundredths(double value);

// A stretch of the outline as a side view shows it: `hidden` where solid lies farther from the
// axis at the same height (a bore, a cavity, an undercut), seen otherwise. Points in (height,
// distance from the axis), as the loops'.
struct OutlineRun {
  bool hidden = false;
  std::vector<OutlinePoint> points;
};

// The loops' edges, those along the axis left out, split where they pass from seen to hidden,
// joined into runs of one kind.
std::vector<OutlineRun> outline_runs(std::span<const OutlineLoop> loops);
