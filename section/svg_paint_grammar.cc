// SVG++'s grammar of paints (fill, stroke), colours among them, for the document traversal in
// svg_parse.cc. The colour grammar's header defines its table of names: no other unit includes it.

#include "section/svgpp_setup.h"
// Spirit's number parsers, compiled here, hold values that GCC reports as read before they are set.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <svgpp/factory/color.hpp>
#include <svgpp/factory/icc_color_stub.hpp>
#include <svgpp/parser/external_function/parse_paint_impl.hpp>

SVGPP_PARSE_PAINT_IMPL(const char*, svgpp::factory::color::integer<>,
                       svgpp::factory::icc_color::stub)
