#include "converter/vivid.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "converter/indent.h"
#include "converter/output.h"

namespace {

double clamped(double value) { return value > 0 ? value : 0; }

// The indented pieces of a cone's line, made once for the indentation in force, so that the line
// is put together in place with a few copies. Keyed by the width and depth, all the pieces depend
// on, so they never need a reset.
// A piece that fits PIECE_ROOM bytes is copied with that fixed size; only an indentation deeper
// than any run goes needs the long form.
constexpr size_t PIECE_ROOM = 64;
struct Piece {
  char fixed[PIECE_ROOM];
  std::string long_text;
  size_t size = 0;
};

struct ConePieces {
  int made_for_width = 0;
  int made_for_depth = -1;
  Piece head;     // the indentation and "cone { base "
  Piece apex[2];  // the base half's end, the apex half's indentation, "apex "
  size_t line_room[2];
};

ConePieces pieces;

// The base half of the outer cone ends in three blanks, that of the others in two.
constexpr int OUTER_CONE = 0;
constexpr int OTHER_CONE = 1;
constexpr std::string_view BASE_HALF_ENDS[2] = {"   ", "  "};

// The indentation of the apex half lands in the middle of the line, after the base half's own
// trailing blanks: that is how the format has always looked, so it stays.
Piece padded(std::string text) {
  Piece piece;
  piece.size = text.size();
  if (text.size() <= PIECE_ROOM) {
    text.copy(piece.fixed, text.size());
  } else {
    piece.long_text = std::move(text);
  }
  return piece;
}

Piece apex_piece(int end, int blanks) {
  return padded(std::string(BASE_HALF_ENDS[end]) + std::string(static_cast<size_t>(blanks), ' ') +
                "apex ");
}

void make_pieces() {
  int width = indent_writer.tab_width;
  int depth = indent_writer.depth;
  pieces.head = padded(std::string(static_cast<size_t>(width * depth), ' ') + "cone { base ");
  pieces.apex[OUTER_CONE] = apex_piece(OUTER_CONE, width * (depth + 1));
  pieces.apex[OTHER_CONE] = apex_piece(OTHER_CONE, width * (depth + 1));
  for (int end : {OUTER_CONE, OTHER_CONE}) {
    pieces.line_room[end] = std::max(pieces.head.size, PIECE_ROOM) +
                            std::max(pieces.apex[end].size, PIECE_ROOM) + 4 * MAX_G_ROOM + 64;
  }
  pieces.made_for_width = width;
  pieces.made_for_depth = depth;
}

void put_piece(LineBuilder& line, const Piece& piece) {
  if (piece.size <= PIECE_ROOM) {
    put_bytes(line, piece.fixed, PIECE_ROOM, piece.size);
  } else {
    put_bytes(line, piece.long_text.data(), piece.size, piece.size);
  }
}

void write_cone(int end, const NumberText& base_x, const NumberText& base_radius,
                const NumberText& apex_x, const NumberText& apex_radius) {
  if (pieces.made_for_width != indent_writer.tab_width ||
      pieces.made_for_depth != indent_writer.depth) {
    make_pieces();
  }
  const Piece& head = pieces.head;
  const Piece& apex = pieces.apex[end];
  LineBuilder line = begin_line(pieces.line_room[end]);
  put_piece(line, head);
  put_g(line, base_x);
  put_literal(line, " 0.0 0.0  base_radius ");
  put_g(line, base_radius);
  put_piece(line, apex);
  put_g(line, apex_x);
  put_literal(line, " 0.0 0.0  apex_radius ");
  put_g(line, apex_radius);
  put_literal(line, " }\n");
  end_line(line);
}

// The text of clamped(value), which is most often value itself, whose text is at hand.
NumberText clamped_text(double value, const NumberText& text) {
  return value > 0 ? text : number_text(clamped(value));
}

}  // namespace

// A segment's four cones share six numbers: each is looked up once.
void emit_vivid_segment(double prev_x, double prev_radius, double x, double radius, double wall) {
  NumberText start = number_text(prev_x);
  NumberText start_radius = number_text(prev_radius);
  NumberText end = number_text(x);
  NumberText end_radius = number_text(radius);
  write_cone(OUTER_CONE, start, start_radius, end, end_radius);
  if (!(wall > 0)) return;
  NumberText start_inner = number_text(clamped(prev_radius - wall));
  NumberText end_inner = number_text(clamped(radius - wall));
  write_cone(OTHER_CONE, start, start_inner, end, end_inner);
  write_cone(OTHER_CONE, start, clamped_text(prev_radius, start_radius), start, start_inner);
  write_cone(OTHER_CONE, end, clamped_text(radius, end_radius), end, end_inner);
}
