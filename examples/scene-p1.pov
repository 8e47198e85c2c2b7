// velorin -p1 < goblet.dat > goblet.inc, then: povray +Iscene-p1.pov +W640 +H480
#version 3.7;
#include "shapes.inc"
global_settings { assumed_gamma 1.0 }
#declare LatheWorkTex = texture { pigment { color rgb <0.8, 0.6, 0.4> } }
#declare LatheWork = object {
#version 1.0;
#include "goblet.inc"
#version 3.7;
}
camera { location Location look_at Look_At angle 95 }
light_source { Location + <-20, 30, -10> color rgb 1 }
object { LatheWork }
