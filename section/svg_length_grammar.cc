// SVG++'s grammars of lengths, viewBox and preserveAspectRatio, for the document traversal in
// svg_parse.cc, with the length factory of its contexts.

#include "section/svgpp_setup.h"
// Spirit's number parsers, compiled here, hold values that GCC reports as read before they are set.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <svgpp/factory/unitless_length.hpp>
#include <svgpp/parser/external_function/parse_length_impl.hpp>
#include <svgpp/parser/external_function/parse_misc_impl.hpp>
#include <svgpp/parser/external_function/parse_preserveAspectRatio_impl.hpp>

SVGPP_PARSE_LENGTH_IMPL(const char*, svgpp::factory::length::unitless<>)
SVGPP_PARSE_MISC_IMPL(const char*, double)
SVGPP_PARSE_PRESERVE_ASPECT_RATIO_IMPL(const char*)
