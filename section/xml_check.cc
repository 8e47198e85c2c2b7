// The XML of a drawing, checked and its entities expanded in one pass before the XML reader sees
// it: the reader (rapidxml_ns) takes text as well-formed, recurses once an element, and knows no
// DTD, so whatever could make it wrong, deep or slow is refused here, with its place.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "section/drawing.h"
#include "section/shapes.h"

namespace {

// Each of these bounds a cost that the text alone does not: references resolved (empty entities
// write no text, so the byte bound alone lets ten a level run for hours), the nesting of
// entities, and the nesting of elements, which the reader follows on the stack.
constexpr size_t MAX_ENTITY_REFERENCES = 1'000'000;
constexpr int MAX_ENTITY_NESTING = 32;
constexpr size_t MAX_ELEMENT_DEPTH = 256;

// An entity's replacement text, cut once at its references so that each use costs its length.
struct Piece {
  std::string_view text;   // literal text, or the name referred to
  bool reference = false;  // to another general entity, by name
};

struct Entity {
  std::vector<Piece> pieces;
  bool external = false;
  bool markup = false;  // holds a '<'
  bool expanding = false;
};

struct Failure {
  size_t at;  // in the document
  std::string what;
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool is_name_char(char c) {
  auto u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == ':' || c == '-' || c == '.' || u >= 0x80;
}

bool is_predefined(std::string_view name) {
  return name == "lt" || name == "gt" || name == "amp" || name == "quot" || name == "apos";
}

// The first byte that does not begin or continue a well-formed UTF-8 sequence (no overlong forms,
// no surrogates, nothing past U+10FFFF), or npos.
size_t invalid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t length;
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return i;
    }
    if (i + length > s.size()) return i;
    for (size_t k = 1; k < length; ++k) {
      auto d = static_cast<unsigned char>(s[i + k]);
      if (d < (k == 1 ? low : 0x80) || d > (k == 1 ? high : 0xBF)) return i;
    }
    i += length;
  }
  return std::string_view::npos;
}

class Checker {
 public:
  explicit Checker(std::string_view in) : in_(in) {}

  std::string run() {
    size_t bad = invalid_utf8(in_);
    if (bad != std::string_view::npos) {
      char byte[8];
      std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(in_[bad]));
      throw Failure{bad, std::string("a byte that is not UTF-8 (") + byte +
                             "): the drawing is to be saved as UTF-8"};
    }
    out_.reserve(in_.size());
    size_t i = 0;
    while (i < in_.size()) {
      size_t next = in_.find_first_of("<&", i);
      if (next == std::string_view::npos) break;
      i = in_[next] == '&' ? reference(next, false) : markup(next);
    }
    if (!open_.empty()) {
      throw Failure{open_.back().at, "<" + std::string(open_.back().name) + "> is never closed"};
    }
    out_.append(in_, copied_, std::string_view::npos);
    return std::move(out_);
  }

 private:
  struct Open {
    std::string_view name;
    size_t at;
  };

  bool starts(size_t i, std::string_view what) const { return in_.substr(i, what.size()) == what; }

  size_t skip_blanks(size_t i) const {
    while (i < in_.size() && is_blank(in_[i])) ++i;
    return i;
  }

  size_t name_end(size_t i) const {
    while (i < in_.size() && is_name_char(in_[i])) ++i;
    return i;
  }

  // The end of a construct that closes with `close`.
  size_t past(size_t from, std::string_view close, size_t start, const char* what) const {
    size_t end = in_.find(close, from);
    if (end == std::string_view::npos) throw Failure{start, std::string(what) + " never ends"};
    return end + close.size();
  }

  // A quoted literal from its opening quote to past its closing one.
  size_t literal_end(size_t i) const {
    char quote = in_[i];
    size_t end = in_.find(quote, i + 1);
    if (end == std::string_view::npos) throw Failure{i, "a quoted value never ends"};
    return end + 1;
  }

  size_t markup(size_t i) {
    if (starts(i, "<!--")) return past(i + 4, "-->", i, "a comment");
    if (starts(i, "<![CDATA[")) return past(i + 9, "]]>", i, "a CDATA section");
    if (starts(i, "<?")) return past(i + 2, "?>", i, "a processing instruction");
    if (starts(i, "<!DOCTYPE")) return doctype(i);
    if (starts(i, "</")) return end_tag(i);
    return start_tag(i);
  }

  size_t end_tag(size_t at) {
    size_t end = name_end(at + 2);
    std::string_view name = in_.substr(at + 2, end - at - 2);
    size_t close = skip_blanks(end);
    if (name.empty() || close >= in_.size() || in_[close] != '>')
      throw Failure{at, "an end tag that is not '</name>'"};
    if (open_.empty()) throw Failure{at, "</" + std::string(name) + "> closes no element"};
    if (open_.back().name != name) {
      throw Failure{at, "</" + std::string(name) + "> where <" + std::string(open_.back().name) +
                            "> of line " + std::to_string(line_of(open_.back().at)) +
                            " is to be closed"};
    }
    open_.pop_back();
    return close + 1;
  }

  size_t start_tag(size_t at) {
    size_t i = name_end(at + 1);
    std::string_view name = in_.substr(at + 1, i - at - 1);
    if (name.empty()) throw Failure{at, "a '<' that starts no element (write &lt;)"};
    for (;;) {
      i = skip_blanks(i);
      if (i >= in_.size()) throw Failure{at, "<" + std::string(name) + " never ends"};
      if (in_[i] == '>') {
        if (open_.size() >= MAX_ELEMENT_DEPTH) {
          throw Failure{at, "elements nest more than " + std::to_string(MAX_ELEMENT_DEPTH) +
                                " deep, the most a drawing may"};
        }
        open_.push_back(Open{name, at});
        return i + 1;
      }
      if (starts(i, "/>")) return i + 2;
      size_t attribute_end = name_end(i);
      std::string_view attribute = in_.substr(i, attribute_end - i);
      size_t equals = skip_blanks(attribute_end);
      size_t quote = skip_blanks(equals + 1);
      if (attribute.empty() || equals >= in_.size() || in_[equals] != '=' || quote >= in_.size() ||
          (in_[quote] != '"' && in_[quote] != '\'')) {
        throw Failure{i, "an attribute of <" + std::string(name) + "> that is not name=\"value\""};
      }
      i = value(quote, attribute);
    }
  }

  size_t value(size_t quote, std::string_view attribute) {
    size_t close = in_.find(in_[quote], quote + 1);
    if (close == std::string_view::npos) throw Failure{quote, "a quoted value never ends"};
    // A reference holds no quote, so the value ends where it first seemed to.
    std::string_view value = in_.substr(0, close);
    size_t i = quote + 1;
    for (;;) {
      size_t next = value.find_first_of("<&", i);
      if (next == std::string_view::npos) return close + 1;
      if (in_[next] == '<') {
        throw Failure{next, "a '<' in the value of '" + std::string(attribute) + "' (write &lt;)"};
      }
      i = reference(next, true);
    }
  }

  // The internal subset's general entities; the rest of the DTD is never read, nor loaded.
  size_t doctype(size_t at) {
    if (!open_.empty()) throw Failure{at, "a <!DOCTYPE inside an element"};
    size_t i = at + 9;
    for (;;) {
      i = skip_blanks(i);
      if (i >= in_.size()) throw Failure{at, "the <!DOCTYPE never ends"};
      if (in_[i] == '>') return i + 1;
      if (in_[i] == '"' || in_[i] == '\'') {
        i = literal_end(i);
      } else if (in_[i] == '[') {
        i = subset(i + 1, at);
      } else {
        ++i;
      }
    }
  }

  size_t subset(size_t i, size_t doctype_at) {
    for (;;) {
      i = skip_blanks(i);
      if (i >= in_.size()) throw Failure{doctype_at, "the <!DOCTYPE never ends"};
      if (in_[i] == ']') return i + 1;
      if (starts(i, "<!--")) {
        i = past(i + 4, "-->", i, "a comment");
      } else if (starts(i, "<?")) {
        i = past(i + 2, "?>", i, "a processing instruction");
      } else if (starts(i, "<!ENTITY")) {
        i = entity_declaration(i);
      } else if (starts(i, "<!")) {
        // Another declaration: its literals may hold '>'.
        i += 2;
        while (i < in_.size() && in_[i] != '>')
          i = in_[i] == '"' || in_[i] == '\'' ? literal_end(i) : i + 1;
        if (i >= in_.size()) throw Failure{doctype_at, "the <!DOCTYPE never ends"};
        ++i;
      } else {
        ++i;  // a parameter entity reference: never expanded
      }
    }
  }

  size_t entity_declaration(size_t at) {
    size_t i = skip_blanks(at + 8);
    bool parameter = i < in_.size() && in_[i] == '%';
    if (parameter) i = skip_blanks(i + 1);
    size_t end = name_end(i);
    std::string_view name = in_.substr(i, end - i);
    if (name.empty()) throw Failure{at, "an <!ENTITY without a name"};
    i = skip_blanks(end);
    Entity entity;
    if (i < in_.size() && (in_[i] == '"' || in_[i] == '\'')) {
      size_t close = literal_end(i);
      cut(in_.substr(i + 1, close - i - 2), entity);
      i = close;
    } else {
      entity.external = true;  // SYSTEM or PUBLIC
    }
    while (i < in_.size() && in_[i] != '>')
      i = in_[i] == '"' || in_[i] == '\'' ? literal_end(i) : i + 1;
    if (i >= in_.size()) throw Failure{at, "an <!ENTITY never ends"};
    // The first declaration of a name is the one that holds.
    if (!parameter) entities_.emplace(name, std::move(entity));
    return i + 1;
  }

  static void cut(std::string_view text, Entity& entity) {
    size_t literal = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '<') entity.markup = true;
      if (text[i] != '&' || (i + 1 < text.size() && text[i + 1] == '#')) continue;
      size_t end = i + 1;
      while (end < text.size() && is_name_char(text[end])) ++end;
      std::string_view name = text.substr(i + 1, end - i - 1);
      if (name.empty() || end >= text.size() || text[end] != ';' || is_predefined(name)) continue;
      if (i > literal) entity.pieces.push_back(Piece{text.substr(literal, i - literal), false});
      entity.pieces.push_back(Piece{name, true});
      literal = end + 1;
      i = end;
    }
    if (text.size() > literal) entity.pieces.push_back(Piece{text.substr(literal), false});
  }

  // A reference at `at`: character references and the five predefined ones stay for the reader;
  // a declared entity is replaced by its text. Returns where reading goes on.
  size_t reference(size_t at, bool in_attribute) {
    size_t i = at + 1;
    if (i < in_.size() && in_[i] == '#') {
      ++i;
      bool hex = i < in_.size() && in_[i] == 'x';
      if (hex) ++i;
      size_t digits = i;
      unsigned long code = 0;
      while (i < in_.size() && (hex ? std::isxdigit(static_cast<unsigned char>(in_[i]))
                                    : std::isdigit(static_cast<unsigned char>(in_[i])))) {
        int d = std::isdigit(static_cast<unsigned char>(in_[i]))
                    ? in_[i] - '0'
                    : (std::tolower(static_cast<unsigned char>(in_[i])) - 'a' + 10);
        code = std::min(code * (hex ? 16 : 10) + static_cast<unsigned long>(d), 0x110000UL);
        ++i;
      }
      bool allowed = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code < 0xD800) ||
                     (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
      if (i == digits || i >= in_.size() || in_[i] != ';' || !allowed)
        throw Failure{at, "a character reference that is not a character"};
      return i + 1;
    }
    size_t end = name_end(i);
    std::string_view name = in_.substr(i, end - i);
    if (name.empty() || end >= in_.size() || in_[end] != ';')
      throw Failure{at, "a '&' that starts no reference (write &amp;)"};
    if (is_predefined(name)) return end + 1;
    out_.append(in_, copied_, at - copied_);
    expand(name, at, in_attribute, 0);
    copied_ = end + 1;
    return end + 1;
  }

  void expand(std::string_view name, size_t at, bool in_attribute, int nesting) {
    auto found = entities_.find(name);
    if (found == entities_.end())
      throw Failure{at, "the entity '" + std::string(name) + "' is not declared"};
    Entity& entity = found->second;
    if (entity.external)
      throw Failure{at, "the external entity '" + std::string(name) + "' is never loaded"};
    if (entity.markup) {
      throw Failure{at, "the entity '" + std::string(name) +
                            "' holds markup ('<'), which a drawing's entities may not"};
    }
    if (entity.expanding)
      throw Failure{at, "the entity '" + std::string(name) + "' refers to itself"};
    if (nesting >= MAX_ENTITY_NESTING) {
      throw Failure{at, "entities nest more than " + std::to_string(MAX_ENTITY_NESTING) +
                            " deep, the most a drawing may"};
    }
    if (++references_ > MAX_ENTITY_REFERENCES) {
      throw Failure{at, "its entities are referred to more than " +
                            std::to_string(MAX_ENTITY_REFERENCES) +
                            " times in all, the most a drawing may"};
    }
    entity.expanding = true;
    for (const Piece& piece : entity.pieces) {
      if (piece.reference) {
        expand(piece.text, at, in_attribute, nesting + 1);
        continue;
      }
      for (char c : piece.text) {
        // Line ends stay out of the text, so that the reader's lines are the file's; quotes
        // would end an attribute's value.
        if (c == '\n') {
          out_ += "&#10;";
        } else if (c == '\r') {
          out_ += "&#13;";
        } else if (in_attribute && c == '"') {
          out_ += "&quot;";
        } else if (in_attribute && c == '\'') {
          out_ += "&apos;";
        } else {
          out_.push_back(c);
        }
      }
      if (out_.size() > in_.size() + MAX_ENTITY_BYTES)
        throw Failure{at, "its entities expand to more than 1 MB of text"};
    }
    entity.expanding = false;
  }

  size_t line_of(size_t at) const {
    size_t line = 1;
    for (size_t i = 0; i < at && i < in_.size(); ++i) line += in_[i] == '\n';
    return line;
  }

  std::string_view in_;
  std::string out_;
  size_t copied_ = 0;
  std::map<std::string_view, Entity, std::less<>> entities_;
  std::vector<Open> open_;
  size_t references_ = 0;
};

// A file in UTF-16 with its byte-order mark, as some Windows programs save, made UTF-8; false at
// the first unit that is half a surrogate pair, with its byte offset.
bool utf16_to_utf8(std::string& text, size_t& bad) {
  bool little = static_cast<unsigned char>(text[0]) == 0xFF;
  auto unit = [&](size_t i) {
    auto a = static_cast<unsigned char>(text[i]), b = static_cast<unsigned char>(text[i + 1]);
    return little ? static_cast<unsigned>(a | b << 8) : static_cast<unsigned>(a << 8 | b);
  };
  std::string out;
  out.reserve(text.size());
  size_t i = 2;
  for (; i + 1 < text.size(); i += 2) {
    unsigned code = unit(i);
    if (code >= 0xD800 && code < 0xDC00 && i + 3 < text.size() && unit(i + 2) >= 0xDC00 &&
        unit(i + 2) < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    } else if (code >= 0xD800 && code < 0xE000) {
      bad = i;
      return false;
    }
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | code >> 6));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | code >> 12));
      out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | code >> 18));
      out.push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  if (i < text.size()) {
    bad = i;  // an odd byte at the end
    return false;
  }
  text = std::move(out);
  return true;
}

}  // namespace

bool expand_entities(std::string& text, std::string& error) {
  if (text.size() >= 2 && ((static_cast<unsigned char>(text[0]) == 0xFF &&
                            static_cast<unsigned char>(text[1]) == 0xFE) ||
                           (static_cast<unsigned char>(text[0]) == 0xFE &&
                            static_cast<unsigned char>(text[1]) == 0xFF))) {
    size_t bad = 0;
    if (!utf16_to_utf8(text, bad)) {
      error = "byte " + std::to_string(bad) + ": UTF-16 that does not decode";
      return false;
    }
  }
  try {
    std::string checked = Checker(text).run();
    text = std::move(checked);
    return true;
  } catch (const Failure& f) {
    size_t line = 1, column = 1;
    for (size_t i = 0; i < f.at && i < text.size(); ++i) {
      if (text[i] == '\n') {
        ++line;
        column = 1;
      } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
        ++column;  // characters, not bytes
      }
    }
    error = "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + f.what;
    return false;
  }
}
