// The straightforward RAW writer users would otherwise run: stdio, one printf per triangle line
// of nine "%g" numbers. It reads the same profiles and writes the same bytes as velorin -r, so
// the benchmark can compare the two on equal terms (it checks that the outputs are identical).
#include <cmath>
#include <cstdio>

namespace {

const double PI_APPROX = 3.141592653589;

void triangle(const double* prefix, double a, double ay, double az, double b, double by, double bz,
              double c, double cy, double cz) {
  if (prefix[0] >= 0) std::printf("%g %g %g  ", prefix[0], prefix[1], prefix[2]);
  std::printf("%g %g %g  %g %g %g  %g %g %g\n", a, ay, az, b, by, bz, c, cy, cz);
}

void segment(double px, double pr, double x, double r, double wall, int segments,
             const double* prefix) {
  double step = (2 * PI_APPROX) / segments;
  double ring[4][2] = {{0, pr}, {0, r}, {0, pr - wall}, {0, r - wall}};
  double radii[4] = {pr, r, pr - wall, r - wall};
  double angle = step;
  for (int k = 1; k <= segments; ++k) {
    double s = std::sin(angle), c = std::cos(angle);
    for (int surface = 0; surface < (wall >= 0 ? 2 : 1); ++surface) {
      double* old_p = ring[2 * surface];
      double* old_c = ring[2 * surface + 1];
      double q_p = radii[2 * surface], q_c = radii[2 * surface + 1];
      double py = q_p * s, pz = q_p * c, cy = q_c * s, cz = q_c * c;
      if (q_p > 0) triangle(prefix, px, py, pz, x, old_c[0], old_c[1], px, old_p[0], old_p[1]);
      if (q_c > 0) triangle(prefix, px, py, pz, x, cy, cz, x, old_c[0], old_c[1]);
      old_p[0] = py, old_p[1] = pz, old_c[0] = cy, old_c[1] = cz;
    }
    angle += step;
  }
}

bool triple(double* v) { return std::scanf("%lf %lf %lf", &v[0], &v[1], &v[2]) == 3; }

}  // namespace

int main() {
  double t[3], prefix[3] = {-1, -1, -1};
  int kind = 0, segments = 8;
  if (!triple(t)) return 2;
  if (t[0] < 0) {
    kind = static_cast<short>(static_cast<long long>(t[0]));
    segments = static_cast<unsigned char>(static_cast<long long>(t[2]));
    if (!triple(t)) return 2;
  }
  if (kind == -2 && !triple(prefix)) return 2;
  double px = 0.01, pr = 0.01;
  for (;;) {
    if (t[2] != 0) segment(px, pr, t[0], t[1], t[2], segments, prefix);
    px = t[0], pr = t[1];
    if (!triple(t)) return 2;
    if (kind == -2) triple(prefix);
    if (t[0] < 0 && t[1] < 0) return 0;
  }
}
