#include "converter/vivid.h"

#include <string_view>

#include "converter/indent.h"
#include "converter/output.h"

namespace {

double clamped(double value) { return value > 0 ? value : 0; }

// The indentation of the apex half lands in the middle of the line, after the base half's own
// trailing blanks: that is how the format has always looked, so it stays.
void write_cone(std::string_view first_half_end, double base_x, double base_radius, double apex_x,
                double apex_radius) {
  write_indent();
  write_text("cone { base ");
  write_g(base_x);
  write_text(" 0.0 0.0  base_radius ");
  write_g(base_radius);
  write_text(first_half_end);
  indent_in();
  write_indent();
  write_text("apex ");
  write_g(apex_x);
  write_text(" 0.0 0.0  apex_radius ");
  write_g(apex_radius);
  write_text(" }\n");
  indent_out();
}

}  // namespace

void emit_vivid_segment(double prev_x, double prev_radius, double x, double radius, double wall) {
  write_cone("   ", prev_x, prev_radius, x, radius);
  if (!(wall > 0)) return;
  write_cone("  ", prev_x, clamped(prev_radius - wall), x, clamped(radius - wall));
  write_cone("  ", prev_x, clamped(prev_radius), prev_x, clamped(prev_radius - wall));
  write_cone("  ", x, clamped(radius), x, clamped(radius - wall));
}
