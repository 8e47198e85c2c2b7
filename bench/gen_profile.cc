// Writes a deterministic well-formed profile of N points to standard output: a piece that wanders
// along the axis with solid and hollow stretches, cylinders and faces across the axis.
// gen_profile POINTS [SEGMENTS] [long]
// With "long" every x and radius carries 17 significant digits (no short decimal fractions), so
// that every number of the scene has six significant digits and the reader takes its general path.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: gen_profile POINTS [SEGMENTS] [long]\n");
    return 1;
  }
  long points = std::atol(argv[1]);
  int segments = argc > 2 ? std::atoi(argv[2]) : 8;
  bool long_numbers = argc > 3 && std::strcmp(argv[3], "long") == 0;
  const char* format = long_numbers ? "%.17g %.17g %.6g\n" : "%.6g %.6g %.6g\n";
  std::printf("-1 -1 %d\n", segments);
  unsigned state = 12345;
  auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 8; };
  double x = 0;
  double radius = 5;
  for (long i = 0; i < points; ++i) {
    unsigned r = next();
    double wall = i == 0 ? 0 : (r % 4 == 0 ? 0.25 + (r % 7) * 0.125 : -1);
    if (r % 11 != 0) {  // one point in 11 is a face across the axis
      x += long_numbers ? 0.1 + (next() % 100000) / 77777.0 : 0.125 + (r % 13) * 0.0625;
    }
    if (r % 5 != 0) {  // one in 5 keeps its radius: a cylinder
      radius = long_numbers ? 1 + (next() % 4000) / 433.0 : 1 + (next() % 4000) * 0.00237;
    }
    std::printf(format, x, radius, wall);
  }
  std::printf("-1 -1 -1\n");
  return 0;
}
