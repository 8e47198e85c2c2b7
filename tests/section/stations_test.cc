#include "section/stations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

std::vector<OutlineLoop> union_of(std::vector<ProfilePoint> points) {
  return union_outline(stretches_of(points));
}

// The stations as the table's rows would give them, "-" for none.
std::string rows(const std::vector<Station>& stations) {
  std::string text;
  for (const Station& s : stations) {
    text += hundredths(s.height) + " " + (s.outer < 0 ? "-" : hundredths(s.outer)) + " " +
            (s.inner < 0 ? "-" : hundredths(s.inner)) + "; ";
  }
  return text;
}

struct StationCase {
  const char* name;
  std::vector<ProfilePoint> points;
  double step;
  const char* expected;
};

const StationCase STATION_CASES[] = {
    // At 20 the shoulder's face is solid: the larger diameter; the top is a station of its own.
    {"shoulder at a station",
     {{0, 0, 0}, {0, 20, -1}, {20, 20, -1}, {20, 10, -1}, {45, 10, -1}},
     10,
     "0.00 40.00 -; 10.00 40.00 -; 20.00 40.00 -; 30.00 20.00 -; 40.00 20.00 -; 45.00 20.00 -; "},
    // A sealed cavity on the axis is a bore where it is air; its floor and roof are solid.
    {"cavity on the axis",
     {{0, 0, 0}, {0, 20, -1}, {10, 20, -1}, {30, 20, 15}, {40, 20, -1}},
     10,
     "0.00 40.00 -; 10.00 40.00 -; 20.00 40.00 10.00; 30.00 40.00 -; 40.00 40.00 -; "},
    // A ring of air about a solid core: the axis is solid, so there is no bore.
    {"ring cavity",
     {{0, 0, 0}, {0, 20, -1}, {10, 20, -1}, {30, 20, 15}, {10, 3, 0}, {30, 3, -1}, {40, 20, -1}},
     20,
     "0.00 40.00 -; 20.00 40.00 -; 40.00 40.00 -; "},
    // Two parts apart: nothing at 15; at 10 and 20 their faces.
    {"gap between parts",
     {{0, 0, 0}, {0, 10, -1}, {10, 10, -1}, {20, 10, 0}, {30, 10, -1}},
     5,
     "0.00 20.00 -; 5.00 20.00 -; 10.00 20.00 -; 15.00 - -; 20.00 20.00 -; 25.00 20.00 -; "
     "30.00 20.00 -; "},
    // A cone's tip on the axis at the top, and a station at a vertex of a slanted outline.
    {"cone on a cylinder",
     {{0, 0, 0}, {0, 5, -1}, {10, 5, -1}, {20, 0, -1}},
     5,
     "0.00 10.00 -; 5.00 10.00 -; 10.00 10.00 -; 15.00 5.00 -; 20.00 0.00 -; "},
    // A station a rounding away from a vertex is measured at it: 3 * 0.1 is not 0.3.
    {"near a vertex",
     {{0, 0, 0}, {0, 0.2, -1}, {0.3, 0.2, -1}, {0.3, 0.1, -1}, {0.5, 0.1, -1}},
     0.1,
     "0.00 0.40 -; 0.10 0.40 -; 0.20 0.40 -; 0.30 0.40 -; 0.40 0.20 -; 0.50 0.20 -; "},
};

TEST(SectionStations, DiametersAtEachStation) {
  for (const StationCase& c : STATION_CASES) {
    std::vector<OutlineLoop> loops = union_of(c.points);
    EXPECT_EQ(rows(section_stations(loops, c.step)), c.expected) << c.name;
  }
}

TEST(SectionStations, TableColumnsAndNone) {
  std::vector<Station> stations = {{0, 40, -1}, {12.345, 9.999, 0.004}, {1234.5, -1, -1}};
  EXPECT_EQ(stations_table(stations),
            "#   height     outer     inner   (mm; inner: the bore, - where there is none)\n"
            "      0.00     40.00         -\n"
            "     12.35     10.00      0.00\n"
            "   1234.50         -         -\n");
}

struct RunCase {
  const char* name;
  std::vector<ProfilePoint> points;
  double seen;    // the length of the outline a side view shows
  double hidden;  // and of what solid farther out hides
};

const RunCase RUN_CASES[] = {
    // The bottom, the wall and the rim seen; the bore's wall and floor hidden.
    {"cylinder with a bore", {{0, 0, 0}, {0, 20, -1}, {20, 20, -1}, {50, 20, 12.5}}, 82.5, 37.5},
    // A stem under a cap with a skirt: the stem is hidden only where the skirt is outside it.
    {"skirted cap",
     {{0, 0, 0}, {0, 3, -1}, {14, 3, -1}, {8, 10, 0}, {14, 10, 2}, {16, 10, -1}},
     31,
     17},
};

double length(const OutlineRun& run) {
  double sum = 0;
  for (size_t i = 1; i < run.points.size(); ++i)
    sum += std::hypot(run.points[i].x - run.points[i - 1].x, run.points[i].y - run.points[i - 1].y);
  return sum;
}

TEST(SectionStations, OutlineSeenAndHidden) {
  for (const RunCase& c : RUN_CASES) {
    double seen = 0, hidden = 0;
    for (const OutlineRun& run : outline_runs(union_of(c.points)))
      (run.hidden ? hidden : seen) += length(run);
    EXPECT_DOUBLE_EQ(seen, c.seen) << c.name;
    EXPECT_DOUBLE_EQ(hidden, c.hidden) << c.name;
  }
}

}  // namespace
