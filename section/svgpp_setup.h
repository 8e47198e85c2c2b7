#pragma once

// SVG++ as the drawing reader builds it, included before any SVG++ header in each unit that has
// one. Its grammars are compiled in units of their own (section/svg_*_grammar.cc) through SVG++'s
// external parser functions: in the unit of the document traversal they took a gigabyte of the
// compiler's memory. Attribute names are looked up for char text alone.

#define SVGPP_CHAR_TYPES ((char, BOOST_PP_EMPTY()))
#define SVGPP_USE_EXTERNAL_PATH_DATA_PARSER
#define SVGPP_USE_EXTERNAL_TRANSFORM_PARSER
#define SVGPP_USE_EXTERNAL_PAINT_PARSER
#define SVGPP_USE_EXTERNAL_LENGTH_PARSER
#define SVGPP_USE_EXTERNAL_MISC_PARSER
#define SVGPP_USE_EXTERNAL_PRESERVE_ASPECT_RATIO_PARSER
