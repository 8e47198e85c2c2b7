#include "pov3/scene_check.h"

#include <cstddef>
#include <iterator>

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

// The words of velorin's POV-Ray text, the most frequent first; a word's code is its place here.
constexpr std::string_view KNOWN_WORDS[] = {
    "quadric",      "QCone_X", "scale",    "translate",  "box",          "Cylinder_X", "inverse",
    "intersection", "object",  "texture",  "bounded_by", "LatheWorkTex", "plane",      "composite",
    "union",        "merge",   "#declare", "Look_At",    "Location",     "="};

// A shape's code item: the token's code, and whether the token may be left out.
struct Item {
  char code;
  bool optional;
};

struct Pattern {
  std::array<Item, MAX_CODES> item;
  size_t size = 0;
};

constexpr size_t SHAPE_COUNT = std::size(SHAPES);
constexpr size_t STATE_COUNT = static_cast<size_t>(State::END) + 1;
constexpr size_t MOST_SHAPES_A_STATE = 12;

// The shapes a line may have in one state: their places in SHAPES.
struct StateShapes {
  std::array<unsigned char, MOST_SHAPES_A_STATE> shape;
  size_t size = 0;
};

struct Tables {
  std::array<Pattern, SHAPE_COUNT> pattern;
  std::array<StateShapes, STATE_COUNT> from;
};

bool is_blank(char c) { return class_of(c) == CharClass::BLANK; }

bool is_axis_number(std::string_view word) {
  return word.size() > 2 && word.substr(word.size() - 2) == "*x" &&
         has_decimal_form(word.substr(0, word.size() - 2));
}

void add_item(Pattern& pattern, char code, bool optional = false) {
  pattern.item[pattern.size++] = Item{code, optional};
}

// A shape's code: V a vector of three numbers with a comma allowed after the first two, N a
// number, X a number along the axis, [,] and [;] a mark that may stand there, and anything else
// the word or mark itself.
Pattern pattern_of(std::string_view code) {
  Pattern pattern;
  while (!code.empty()) {
    size_t blank = code.find(' ');
    std::string_view item = code.substr(0, blank);
    code.remove_prefix(blank == std::string_view::npos ? code.size() : blank + 1);
    if (item == "V") {
      add_item(pattern, '<');
      for (int i = 0; i < 3; ++i) {
        add_item(pattern, NUMBER_CODE);
        if (i < 2) add_item(pattern, ',', true);
      }
      add_item(pattern, '>');
    } else if (item == "N" || item == "X") {
      add_item(pattern, item == "N" ? NUMBER_CODE : AXIS_NUMBER_CODE);
    } else if (item == "[,]" || item == "[;]") {
      add_item(pattern, item[1], true);
    } else if (item.size() == 1 && class_of(item[0]) == CharClass::MARK) {
      add_item(pattern, item[0]);
    } else {
      add_item(pattern, code_of_word(item));
    }
  }
  return pattern;
}

Tables make_tables() {
  Tables t;
  for (size_t i = 0; i < SHAPE_COUNT; ++i) {
    t.pattern[i] = pattern_of(SHAPES[i].code);
    StateShapes& from = t.from[static_cast<size_t>(SHAPES[i].from)];
    from.shape[from.size++] = static_cast<unsigned char>(i);
  }
  return t;
}

// Optional items are taken whenever they stand there, as a reader going left to right would.
bool codes_fit(const LineCodes& codes, const Pattern& pattern) {
  size_t at = 0;
  for (size_t i = 0; i < pattern.size; ++i) {
    const Item& item = pattern.item[i];
    if (at < codes.size && codes.code[at] == item.code) {
      ++at;
    } else if (!item.optional) {
      return false;
    }
  }
  return at == codes.size;
}

bool comment_fits(std::string_view comment, std::string_view pattern) {
  if (!pattern.empty() && pattern.back() == '*') {
    pattern.remove_suffix(1);
    return comment.substr(0, pattern.size()) == pattern;
  }
  return comment == pattern;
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

char code_of_word(std::string_view word) {
  if (has_decimal_form(word)) return NUMBER_CODE;
  if (is_axis_number(word)) return AXIS_NUMBER_CODE;
  for (size_t i = 0; i < std::size(KNOWN_WORDS); ++i) {
    if (word == KNOWN_WORDS[i]) return static_cast<char>('a' + i);
  }
  return UNKNOWN_WORD_CODE;
}

LineCodes codes_of(std::string_view line) {
  LineCodes codes;
  size_t at = 0;
  while (at < line.size()) {
    char c = line[at];
    CharClass kind = class_of(c);
    if (kind == CharClass::BLANK) {
      ++at;
    } else if (c == '/' && at + 1 < line.size() && line[at + 1] == '/') {
      codes.comment = line.substr(at);
      break;
    } else if (kind == CharClass::MARK) {
      add_code(codes, c);
      ++at;
    } else {
      size_t start = at;
      while (at < line.size() && class_of(line[at]) == CharClass::WORD) ++at;
      add_code(codes, code_of_word(line.substr(start, at - start)));
    }
  }
  return codes;
}

namespace {

// Each shape's pattern and the shapes that may follow each state, made once at start.
const Tables TABLES = make_tables();

}  // namespace

void start_scene_check() { check = Check{}; }

bool scene_check_at_start() { return check.state == State::START; }

bool check_scene_line(std::string_view line, std::string& problem) {
  return check_scene_codes(codes_of(line), line, problem);
}

bool check_scene_codes(const LineCodes& codes, std::string_view line, std::string& problem) {
  if (codes.size == 0 && codes.comment.empty()) return true;  // a line of blanks
  const StateShapes& candidates = TABLES.from[static_cast<size_t>(check.state)];
  for (size_t k = 0; k < candidates.size && !codes.too_many; ++k) {
    size_t i = candidates.shape[k];
    const Shape& shape = SHAPES[i];
    if (!belongs(shape) || !codes_fit(codes, TABLES.pattern[i]) ||
        !comment_fits(codes.comment, shape.comment)) {
      continue;
    }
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
