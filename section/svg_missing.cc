/*
 * Refuses each drawing with one fixed message, leaving text and shapes untouched.
 */
#include "section/shapes.h"

bool parse_svg(std::string&, Drawing&, std::string& error) {
  error = "this velorin-mesh was built without SVG++ (libsvgpp-dev), which reads drawings";
  return false;
}
