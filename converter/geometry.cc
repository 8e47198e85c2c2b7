/*
 * Stateless arithmetic: a bound's sign picks multiplying or dividing, and a cone's slope gives its
 * apex.
 */
#include "converter/geometry.h"

double grown_low(double low) { return low > 0 ? low / BOUND_GROWTH : low * BOUND_GROWTH; }

double grown_high(double high) { return high >= 0 ? high * BOUND_GROWTH : high / BOUND_GROWTH; }

double cone_apex_x(double x1, double r1, double x2, double r2) {
  return x2 - ((x2 - x1) / (r2 - r1)) * r2;
}
