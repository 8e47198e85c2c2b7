#include "pov3/scene_check.h"

#include <cstddef>

#include "common/messages.h"
#include "common/reader.h"

namespace {

// Where the scene stands: which lines may come next.
enum class State {
  START,
  SEE,
  DECLARE,
  BLOCK,
  BLOCK_OPEN,
  BODY,
  MARKED,
  POINT,
  OBJECT_OPEN,
  OBJECT,
  PIECE_OPEN,
  SOLIDS,
  CLIP_OPEN,
  CLIP_CONE,
  CLIP_PLANE,
  CLIP_INVERSE,
  CLIP_CLOSE,
  CUT_CLOSE,
  PIECE_BOUNDED,
  PIECE_BOUND_OPEN,
  PIECE_BOX,
  PIECE_BOUND_CLOSE,
  TEXTURE,
  TEXTURE_OPEN,
  TEXTURE_NAME,
  TEXTURE_CLOSE,
  PIECE_CLOSE,
  WHOLE_BOUND_OPEN,
  WHOLE_BOX,
  WHOLE_BOUND_CLOSE,
  BLOCK_CLOSE,
  LOOK_AT,
  LOCATION,
  DIMENSIONS,
  END,
};

enum class Pov { ANY, ONE, TWO };

// One shape of line. `code` is a list of items separated by one blank: V a vector of three
// numbers (commas between them allowed), N a number, X a number followed by "*x", [,] and [;] a
// comma or semicolon that may stand there (velorin-pov3 adds them), any other item a word or
// mark that must stand there. `comment` is the comment that ends the line (none when empty); a
// final '*' lets any text follow it.
struct Shape {
  State from;
  Pov pov;  // the dialect the shape belongs to; at START, the dialect the line announces
  std::string_view code;
  std::string_view comment;
  State to;
};

constexpr std::string_view CYLINDER = "quadric { Cylinder_X scale V }";
constexpr std::string_view BORE_CYLINDER = "quadric { Cylinder_X scale V inverse }";
constexpr std::string_view CONE_1 = "quadric { QCone_X scale V translate V }";
constexpr std::string_view BORE_CONE_1 = "quadric { QCone_X scale V translate V inverse }";
constexpr std::string_view CONE_2 = "quadric { QCone_X scale V translate X }";
constexpr std::string_view BORE_CONE_2 = "quadric { QCone_X scale V translate X inverse }";
constexpr std::string_view BOX = "box { V V }";

constexpr Shape SHAPES[] = {
    {State::START, Pov::ONE, "", "// POVRAY 1.0 object created by Velorin v*", State::SEE},
    {State::START, Pov::TWO, "", "// POVRAY 2.0 object created by Velorin v*", State::SEE},
    {State::SEE, Pov::ANY, "", "// See suggested camera vectors at end of this file",
     State::DECLARE},
    {State::DECLARE, Pov::ANY, "", "//#declare LatheWork =", State::BLOCK},
    {State::BLOCK, Pov::ONE, "composite", "", State::BLOCK_OPEN},
    {State::BLOCK, Pov::ONE, "union", "", State::BLOCK_OPEN},
    {State::BLOCK, Pov::TWO, "merge", "", State::BLOCK_OPEN},
    {State::BLOCK_OPEN, Pov::ANY, "{", "", State::BODY},
    // The pieces, each after the comment lines of its point.
    {State::BODY, Pov::ANY, "", "// ###", State::MARKED},
    {State::BODY, Pov::ANY, "bounded_by", "", State::WHOLE_BOUND_OPEN},
    {State::MARKED, Pov::ANY, "", "// ### Line *", State::POINT},
    {State::POINT, Pov::ANY, "", "// ###", State::MARKED},
    {State::POINT, Pov::ANY, "bounded_by", "", State::WHOLE_BOUND_OPEN},
    {State::POINT, Pov::ONE, "object", "", State::OBJECT_OPEN},
    {State::POINT, Pov::TWO, "intersection", "", State::PIECE_OPEN},
    {State::OBJECT_OPEN, Pov::ONE, "{", "", State::OBJECT},
    {State::OBJECT, Pov::ONE, "intersection", "", State::PIECE_OPEN},
    {State::PIECE_OPEN, Pov::ANY, "{", "", State::SOLIDS},
    {State::SOLIDS, Pov::ANY, CYLINDER, "", State::SOLIDS},
    {State::SOLIDS, Pov::ANY, BORE_CYLINDER, "", State::SOLIDS},
    {State::SOLIDS, Pov::ONE, CONE_1, "", State::SOLIDS},
    {State::SOLIDS, Pov::ONE, BORE_CONE_1, "", State::SOLIDS},
    {State::SOLIDS, Pov::TWO, CONE_2, "", State::SOLIDS},
    {State::SOLIDS, Pov::TWO, BORE_CONE_2, "", State::SOLIDS},
    {State::SOLIDS, Pov::ANY, "intersection", "", State::CLIP_OPEN},
    {State::SOLIDS, Pov::ONE, BOX, "", State::CUT_CLOSE},
    {State::SOLIDS, Pov::TWO, BOX, "", State::PIECE_BOUNDED},
    // A bore cone clipped by the plane through its apex.
    {State::CLIP_OPEN, Pov::ANY, "{", "", State::CLIP_CONE},
    {State::CLIP_CONE, Pov::ONE, CONE_1, "", State::CLIP_PLANE},
    {State::CLIP_CONE, Pov::TWO, CONE_2, "", State::CLIP_PLANE},
    {State::CLIP_PLANE, Pov::ANY, "plane { V [,] N }", "", State::CLIP_INVERSE},
    {State::CLIP_INVERSE, Pov::ANY, "inverse", "", State::CLIP_CLOSE},
    {State::CLIP_CLOSE, Pov::ANY, "}", "", State::SOLIDS},
    {State::CUT_CLOSE, Pov::ONE, "}", "// intersection", State::PIECE_BOUNDED},
    {State::PIECE_BOUNDED, Pov::ANY, "bounded_by", "", State::PIECE_BOUND_OPEN},
    {State::PIECE_BOUND_OPEN, Pov::ANY, "{", "", State::PIECE_BOX},
    {State::PIECE_BOX, Pov::ANY, BOX, "", State::PIECE_BOUND_CLOSE},
    {State::PIECE_BOUND_CLOSE, Pov::ANY, "}", "", State::TEXTURE},
    {State::TEXTURE, Pov::ANY, "texture", "", State::TEXTURE_OPEN},
    {State::TEXTURE_OPEN, Pov::ANY, "{", "", State::TEXTURE_NAME},
    {State::TEXTURE_NAME, Pov::ANY, "LatheWorkTex", "", State::TEXTURE_CLOSE},
    {State::TEXTURE_CLOSE, Pov::ANY, "}", "", State::PIECE_CLOSE},
    {State::PIECE_CLOSE, Pov::ONE, "}", "// object", State::BODY},
    {State::PIECE_CLOSE, Pov::TWO, "}", "// intersection", State::BODY},
    // The frame's end: the bounds of the whole, the camera and the dimensions.
    {State::WHOLE_BOUND_OPEN, Pov::ANY, "{", "", State::WHOLE_BOX},
    {State::WHOLE_BOX, Pov::ANY, BOX, "", State::WHOLE_BOUND_CLOSE},
    {State::WHOLE_BOUND_CLOSE, Pov::ANY, "}", "", State::BLOCK_CLOSE},
    {State::BLOCK_CLOSE, Pov::ONE, "}", "// composite", State::LOOK_AT},
    {State::BLOCK_CLOSE, Pov::TWO, "}", "// union", State::LOOK_AT},
    {State::LOOK_AT, Pov::ANY, "#declare Look_At = V [;]", "// Center of object", State::LOCATION},
    {State::LOCATION, Pov::ANY, "#declare Location = V [;]", "// Good camera position",
     State::DIMENSIONS},
    {State::DIMENSIONS, Pov::ANY, "", "// Min X Y Z = *", State::END},
};

struct Check {
  State state = State::START;
  Pov pov = Pov::ANY;
};

Check check;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_mark(char c) {
  return c == '{' || c == '}' || c == '<' || c == '>' || c == ',' || c == ';';
}

// The words, marks and final comment of a line, one at a time.
struct Tokens {
  std::string_view line;
  size_t at = 0;
};

std::string_view next_token(Tokens& t) {
  while (t.at < t.line.size() && is_blank(t.line[t.at])) ++t.at;
  size_t start = t.at;
  if (t.line.substr(start, 2) == "//") {
    t.at = t.line.size();
  } else if (t.at < t.line.size() && is_mark(t.line[t.at])) {
    ++t.at;
  } else {
    while (t.at < t.line.size() && !is_blank(t.line[t.at]) && !is_mark(t.line[t.at])) ++t.at;
  }
  return t.line.substr(start, t.at - start);
}

// Takes the next token when it is `token`.
bool take(Tokens& t, std::string_view token) {
  Tokens ahead = t;
  if (next_token(ahead) != token) return false;
  t = ahead;
  return true;
}

bool is_axis_number(std::string_view word) {
  return word.size() > 2 && word.substr(word.size() - 2) == "*x" &&
         has_decimal_form(word.substr(0, word.size() - 2));
}

bool take_vector(Tokens& t) {
  if (!take(t, "<")) return false;
  for (int i = 0; i < 3; ++i) {
    if (!has_decimal_form(next_token(t))) return false;
    if (i < 2) take(t, ",");
  }
  return take(t, ">");
}

bool take_item(Tokens& t, std::string_view item) {
  if (item == "V") return take_vector(t);
  if (item == "N") return has_decimal_form(next_token(t));
  if (item == "X") return is_axis_number(next_token(t));
  if (item == "[,]" || item == "[;]") {
    take(t, item.substr(1, 1));
    return true;
  }
  return next_token(t) == item;
}

bool comment_fits(std::string_view comment, std::string_view pattern) {
  if (!pattern.empty() && pattern.back() == '*') {
    pattern.remove_suffix(1);
    return comment.substr(0, pattern.size()) == pattern;
  }
  return comment == pattern;
}

bool fits(std::string_view line, const Shape& shape) {
  Tokens t{line};
  std::string_view code = shape.code;
  while (!code.empty()) {
    size_t blank = code.find(' ');
    if (!take_item(t, code.substr(0, blank))) return false;
    code.remove_prefix(blank == std::string_view::npos ? code.size() : blank + 1);
  }
  return comment_fits(next_token(t), shape.comment) && next_token(t).empty();
}

bool is_blank_line(std::string_view line) {
  for (char c : line) {
    if (!is_blank(c)) return false;
  }
  return true;
}

bool belongs(const Shape& shape) {
  return check.state == State::START || shape.pov == Pov::ANY || shape.pov == check.pov;
}

// The line without its indentation, quoted for a message.
std::string shown(std::string_view line) {
  while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
  return quoted_token(line);
}

}  // namespace

void start_scene_check() { check = Check{}; }

bool scene_check_at_start() { return check.state == State::START; }

bool check_scene_line(std::string_view line, std::string& problem) {
  if (is_blank_line(line)) return true;
  for (const Shape& shape : SHAPES) {
    if (shape.from != check.state || !belongs(shape) || !fits(line, shape)) continue;
    if (check.state == State::START) check.pov = shape.pov;
    check.state = shape.to;
    return true;
  }
  problem = check.state == State::END ? "text after the end of the scene: "
                                      : "a line velorin does not write here: ";
  problem += shown(line);
  return false;
}

std::string scene_end_problem() {
  switch (check.state) {
    case State::END:
      return "";
    case State::START:
    case State::SEE:
    case State::DECLARE:
    case State::BLOCK:
    case State::BLOCK_OPEN:
      return "the scene ends inside its header";
    case State::BODY:
    case State::MARKED:
    case State::POINT:
    case State::BLOCK_CLOSE:
      return "the scene ends inside the block that holds the pieces";
    case State::WHOLE_BOUND_OPEN:
    case State::WHOLE_BOX:
    case State::WHOLE_BOUND_CLOSE:
      return "the scene ends inside the bounds of the whole";
    case State::LOOK_AT:
      return "the scene ends before its camera declarations";
    case State::LOCATION:
      return "the scene ends inside its camera declarations";
    case State::DIMENSIONS:
      return "the scene ends before its dimensions line";
    default:
      return "the scene ends inside a piece";
  }
}
