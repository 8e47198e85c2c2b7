// SVG++'s grammar of transform lists, for the document traversal in svg_parse.cc.

#include "section/svgpp_setup.h"
// Spirit's number parsers, compiled here, hold values that GCC reports as read before they are set.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <svgpp/parser/external_function/parse_transform_impl.hpp>

SVGPP_PARSE_TRANSFORM_IMPL(const char*, double)
