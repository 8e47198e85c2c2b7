#pragma once

// The indented block "bounded_by { box { <x_low -r -r>  <x_high r r> } }".
void write_bounded_by(double x_low, double r_max, double x_high);

// Write the stretch from the previous point to the current one as one POV-Ray 1.0 (object around
// an intersection) or 2.0 (intersection) solid: Cylinder_X or QCone_X quadrics cut by a box, with
// a bounding box and the texture LatheWorkTex. Leave the indentation depth as they found it.
void emit_pov1_segment(double prev_x, double prev_radius, double x, double radius, double wall);
void emit_pov2_segment(double prev_x, double prev_radius, double x, double radius, double wall);
