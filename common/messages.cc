/*
 * Builds message texts and sends them to one process-wide target, standard error or a caller's
 * string, as last selected.
 */
#include "common/messages.h"

#include <unistd.h>

#include <cstdio>

#include "common/io.h"

namespace {

// Null means standard error; the string is borrowed, so it must outlive its use here.
std::string* message_target = nullptr;

}  // namespace

std::string message_number(double value, const char* format) {
  char number[32];
  // A format may give at most 31 characters: snprintf cuts the rest.
  std::snprintf(number, sizeof number, format, value);
  return number;
}

std::string version_line(std::string_view before, double version) {
  char number[32];
  std::snprintf(number, sizeof number, "%2.2f", version);
  std::string line(before);
  line += number;
  line += ' ';
  line += MAKERS_NOTICE;
  line += '\n';
  return line;
}

std::string quoted_token(std::string_view token) {
  constexpr size_t SHOWN = 40;
  static constexpr char HEX[] = "0123456789abcdef";
  std::string text = "'";
  // Unsigned, so that bytes from 0x80 up index HEX correctly: 0xe9 gives 14 and 9, hence \xe9.
  for (unsigned char c : token.substr(0, SHOWN)) {
    if (c >= 0x20 && c < 0x7f) {
      text += static_cast<char>(c);
    } else {
      text += "\\x";
      text += HEX[c >> 4];
      text += HEX[c & 15];
    }
  }
  text += token.size() > SHOWN ? "'..." : "'";
  return text;
}

void messages_to_stderr() { message_target = nullptr; }

void messages_to_string(std::string* target) { message_target = target; }

void write_message(std::string_view text) {
  if (message_target) {
    message_target->append(text);
  } else {
    write_all(STDERR_FILENO, text.data(), text.size());
  }
}
