#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// Whether text is a whole scene as velorin writes it with -p1 or -p2 (or as velorin-pov3 has
// rewritten it), taken one line at a time in constant memory.

// A line taken apart into the codes of its tokens: a mark ({ } < > , ;) stands for itself, a
// number is 'N', a number along the axis ("-3*x") 'X', each word of velorin's text a letter of its
// own, any other word '?'. Blanks part tokens; a comment ("//" where a token starts) runs to the
// line's end and is kept beside the codes.
inline constexpr size_t MAX_CODES = 32;  // more than the longest line velorin writes has
inline constexpr char NUMBER_CODE = 'N';
inline constexpr char AXIS_NUMBER_CODE = 'X';
inline constexpr char UNKNOWN_WORD_CODE = '?';

struct LineCodes {
  std::array<char, MAX_CODES> code;
  size_t size = 0;
  bool too_many = false;  // more tokens than MAX_CODES: no line of a scene
  std::string_view comment;
};

enum class CharClass : unsigned char { WORD, BLANK, MARK };

inline constexpr std::array<CharClass, 256> CHAR_CLASSES = [] {
  std::array<CharClass, 256> classes{};
  classes[' '] = classes['\t'] = CharClass::BLANK;
  for (unsigned char c : std::string_view("{}<>,;")) classes[c] = CharClass::MARK;
  return classes;
}();

inline CharClass class_of(char c) { return CHAR_CLASSES[static_cast<unsigned char>(c)]; }

inline void add_code(LineCodes& codes, char code) {
  if (codes.size == MAX_CODES) {
    codes.too_many = true;
    return;
  }
  codes.code[codes.size++] = code;
}

// The code of a word: NUMBER_CODE, AXIS_NUMBER_CODE, a word's letter or UNKNOWN_WORD_CODE.
char code_of_word(std::string_view word);

// Takes a line apart; the line must outlive the codes' comment.
LineCodes codes_of(std::string_view line);

// Forgets the lines of an earlier scene: the next line must be the first of velorin's header.
void start_scene_check();

// Takes the next line (without its end) when it has a shape that velorin writes at this point of
// a scene; otherwise returns false with `problem` set. Lines of blanks are taken anywhere.
bool check_scene_line(std::string_view line, std::string& problem);

// The same, for a line already taken apart into `codes`.
bool check_scene_codes(const LineCodes& codes, std::string_view line, std::string& problem);

// True while no line but blank ones has been taken.
bool scene_check_at_start();

// Empty when the lines taken make a whole scene; otherwise says where it stopped.
std::string scene_end_problem();
