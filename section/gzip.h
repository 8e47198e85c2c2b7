#pragma once

#include <string>

// The largest drawing read from a gzip stream (.svgz), in bytes once inflated: a small file may
// inflate a thousandfold.
inline constexpr size_t MAX_INFLATED_DRAWING = 64 << 20;

// When `bytes` begin as a gzip stream does (1f 8b), replaces them by what they inflate to and
// says so in `inflated`. False with `error` set when the stream is damaged or inflates past
// MAX_INFLATED_DRAWING.
bool gunzip_drawing(std::string& bytes, bool& inflated, std::string& error);
