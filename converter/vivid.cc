#include "converter/vivid.h"

#include <cstring>
#include <string_view>

#include "converter/indent.h"
#include "converter/output.h"

namespace {

double clamped(double value) { return value > 0 ? value : 0; }

// The indented pieces of a cone's line, made once for the indentation in force, so that the line
// is put together in place with copies of fixed size. Keyed by the width and depth, all the
// pieces depend on, so they never need a reset.
constexpr size_t PIECE_ROOM = 64;
struct ConePieces {
  int made_for_width = 0;
  int made_for_depth = -1;
  bool fit = false;
  char head[PIECE_ROOM];  // the indentation and "cone { base "
  size_t head_size = 0;
  char apex[2][PIECE_ROOM];  // the base half's end, the apex half's indentation, "apex "
  size_t apex_size[2] = {};
};

ConePieces pieces;

// The base half of the outer cone ends in three blanks, that of the others in two.
constexpr int OUTER_CONE = 0;
constexpr int OTHER_CONE = 1;
constexpr std::string_view BASE_HALF_ENDS[2] = {"   ", "  "};

bool put_piece(char (&piece)[PIECE_ROOM], size_t& size, std::string_view a, int blanks,
               std::string_view b) {
  size = a.size() + static_cast<size_t>(blanks) + b.size();
  if (size > PIECE_ROOM) return false;
  std::memcpy(piece, a.data(), a.size());
  std::memset(piece + a.size(), ' ', static_cast<size_t>(blanks));
  std::memcpy(piece + a.size() + blanks, b.data(), b.size());
  return true;
}

void make_pieces() {
  int width = indent_writer.tab_width;
  int depth = indent_writer.depth;
  pieces.fit = put_piece(pieces.head, pieces.head_size, "", width * depth, "cone { base ") &&
               put_piece(pieces.apex[0], pieces.apex_size[0], BASE_HALF_ENDS[0],
                         width * (depth + 1), "apex ") &&
               put_piece(pieces.apex[1], pieces.apex_size[1], BASE_HALF_ENDS[1],
                         width * (depth + 1), "apex ");
  pieces.made_for_width = width;
  pieces.made_for_depth = depth;
}

// The indentation of the apex half lands in the middle of the line, after the base half's own
// trailing blanks: that is how the format has always looked, so it stays.
void write_cone_slowly(int end, const NumberText& base_x, const NumberText& base_radius,
                       const NumberText& apex_x, const NumberText& apex_radius) {
  write_indent();
  write_text("cone { base ");
  write_text(base_x.view());
  write_text(" 0.0 0.0  base_radius ");
  write_text(base_radius.view());
  write_text(BASE_HALF_ENDS[end]);
  indent_in();
  write_indent();
  write_text("apex ");
  write_text(apex_x.view());
  write_text(" 0.0 0.0  apex_radius ");
  write_text(apex_radius.view());
  write_text(" }\n");
  indent_out();
}

void write_cone(int end, const NumberText& base_x, const NumberText& base_radius,
                const NumberText& apex_x, const NumberText& apex_radius) {
  if (pieces.made_for_width != indent_writer.tab_width ||
      pieces.made_for_depth != indent_writer.depth) {
    make_pieces();
  }
  if (!pieces.fit) {
    write_cone_slowly(end, base_x, base_radius, apex_x, apex_radius);
    return;
  }
  LineBuilder line = begin_line(2 * PIECE_ROOM + 4 * MAX_G_ROOM + 64);
  put_bytes(line, pieces.head, PIECE_ROOM, pieces.head_size);
  put_g(line, base_x);
  put_literal(line, " 0.0 0.0  base_radius ");
  put_g(line, base_radius);
  put_bytes(line, pieces.apex[end], PIECE_ROOM, pieces.apex_size[end]);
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
