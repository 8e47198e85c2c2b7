#pragma once

#include <cstdint>
#include <string_view>

// A profile read triple by triple from the number reader's input: an optional header, then points,
// each followed by a prefix triple when the header's kind is -2, up to a terminator. Nothing but
// the header, the prefix in force and the last point is ever held.

struct ProfilePoint {
  double x = 0;
  double radius = 0;
  double wall = 0;  // 0 nothing, negative solid, positive wall thickness of a hollow piece
};

struct ProfileHeader {
  int16_t kind = 0;  // -2 switches prefix triples on
  uint8_t segments = 8;
};

// Three numbers read after every point when the header's kind is -2; only RAW output uses them.
struct TrianglePrefix {
  double first = -1;
  double second = -1;
  double third = -1;
};

// The predecessor of the first point, on the axis and off it.
inline constexpr double IMPLIED_START = 0.01;

enum class PointRead { COMPLETE, ENDED, BAD };

// Forgets the header and prefix of an earlier profile; the input is chosen with input_from_*.
void start_profile();

// The first point, after the header when the first triple is one. The point after a header is a
// point whatever its values.
PointRead read_first_point(ProfilePoint& point);

// The next point, or the terminator (COMPLETE with is_terminator true). The input may end inside
// the prefix that follows the terminator.
PointRead read_next_point(ProfilePoint& point);

bool is_terminator(const ProfilePoint& point);

ProfileHeader profile_header();
TrianglePrefix current_prefix();

// The tokens of the last point's numbers where each is already the "%g" text of its value, as
// printf writes it; empty where it is not, or not known to be. Valid until the next read;
// G_FORM_ROOM bytes can be read from each text's start.
struct PointTexts {
  std::string_view x;
  std::string_view radius;
  std::string_view wall;
};
PointTexts point_texts();
