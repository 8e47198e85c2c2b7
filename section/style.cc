/*
 * Turns the CSS of a drawing's <style> elements into plain style attributes, so that a reader of
 * attributes alone gets the cascaded result. The sheets' text loses its comments, is cut at
 * braces, commas and semicolons outside quotes and brackets, and ends as one StyleRule for each
 * pair of selector and declaration in a shared StyleSheet. That sheet also gathers the selectors,
 * at-rules and properties that are not followed, which become warnings. Every sheet must be
 * collected before the first element is restyled, since a <style> also governs elements that come
 * before it. The elements' own declarations go through the same splitter as the sheets' blocks.
 */
#include "section/style.h"

#include <algorithm>
#include <cstring>
#include <rapidxml_ns/rapidxml_ns.hpp>

namespace {

using Node = rapidxml_ns::xml_node<char>;

// The properties the section is made from (the paint ones tell whether a shape paints at all);
// a sheet's other properties are named in a warning.
constexpr const char* READ_PROPERTIES[] = {
    "fill",       "fill-rule", "fill-opacity", "stroke", "stroke-opacity", "opacity", "display",
    "visibility", "clip-path", "clip-rule",    "mask",   "filter",         "overflow"};

// The match is exact, case included. Only sheet rules are filtered by it: an element's own style
// attribute keeps its other properties.
bool is_read(std::string_view name) {
  return std::any_of(std::begin(READ_PROPERTIES), std::end(READ_PROPERTIES),
                     [&](const char* p) { return name == p; });
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The result is a view into the caller's text, so that text must outlive it.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// The text without its comments; a comment left open runs to the end, as CSS has it.
std::string without_comments(std::string_view css) {
  std::string out;
  for (size_t i = 0; i < css.size(); ++i) {
    if (css.compare(i, 2, "/*") == 0) {
      size_t end = css.find("*/", i + 2);
      if (end == std::string_view::npos) break;
      // The loop's own step then passes the closing slash.
      i = end + 1;
      // A space stands in for the comment, so that the words on its two sides do not join into
      // one.
      out.push_back(' ');
      continue;
    }
    out.push_back(css[i]);
  }
  return out;
}

// The end of the part that starts at `i`: the first `stop` outside quotes and brackets.
size_t part_end(std::string_view text, size_t i, char stop) {
  // Returns the text's size when there is no such stop, so callers must check or clamp before they
  // step past it. The stop is tested before the brackets, which lets a brace itself be the stop:
  // from just after a block's '{', a search for '}' passes over nested pairs and ends at the
  // block's own.
  int depth = 0;
  char quote = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      // An escaped character, a quote among them, cannot end the string.
      if (c == '\\')
        ++i;
      else if (c == quote)
        quote = 0;
    } else if (c == stop && depth == 0) {
      return i;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if ((c == ')' || c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return text.size();
}

// Name and value are trimmed and not empty once declarations() hands one out, and the value no
// longer holds its "!important".
struct Declaration {
  std::string name, value;
  bool important = false;
};

std::vector<Declaration> declarations(std::string_view block) {
  std::vector<Declaration> out;
  std::string text = without_comments(block);
  // The views below point into `text`, so what is kept is copied into strings.
  std::string_view rest = text;
  while (!rest.empty()) {
    size_t end = part_end(rest, 0, ';');
    std::string_view one = rest.substr(0, end);
    // The last declaration may lack its semicolon; `end` is then the size, and one more would run
    // past it.
    rest.remove_prefix(std::min(end + 1, rest.size()));
    // The first colon splits the two, so a value may hold colons of its own, as a url does.
    size_t colon = one.find(':');
    if (colon == std::string_view::npos) continue;
    Declaration d;
    d.name = std::string(trimmed(one.substr(0, colon)));
    std::string_view value = trimmed(one.substr(colon + 1));
    // "none ! important" gives the value "none" and the flag, as blanks after the mark are trimmed
    // too.
    size_t bang = value.rfind('!');
    if (bang != std::string_view::npos && trimmed(value.substr(bang + 1)) == "important") {
      d.important = true;
      value = trimmed(value.substr(0, bang));
    }
    d.value = std::string(value);
    if (!d.name.empty() && !d.value.empty()) out.push_back(std::move(d));
  }
  return out;
}

// Bytes from 0x80 up are let in so that UTF-8 names stay whole; the cast is needed where char is
// signed.
bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// A compound of a type (or `*`), classes and ids; false for any other selector.
bool read_selector(std::string_view text, StyleRule& rule) {
  size_t i = 0;
  if (!text.empty() && text[0] == '*') {
    i = 1;
  } else {
    while (i < text.size() && is_name_char(text[i])) ++i;
    rule.element = std::string(text.substr(0, i));
  }
  int ids = 0, classes = 0;
  while (i < text.size()) {
    char kind = text[i];
    size_t start = ++i;
    while (i < text.size() && is_name_char(text[i])) ++i;
    // A combinator, pseudo-class or attribute test ends here: in "g path" the blank is read as the
    // kind and refused.
    if (i == start || (kind != '.' && kind != '#')) return false;
    std::string name(text.substr(start, i - start));
    if (kind == '#') {
      // No element has two ids, so "#a#b" is refused, while "#a#a" passes and counts twice.
      if (!rule.id.empty() && rule.id != name) return false;
      rule.id = name;
      ++ids;
    } else {
      rule.classes.push_back(name);
      ++classes;
    }
  }
  // "g.st0" gives 101 and "#a.b" gives 10100; "*" adds nothing. A hundred classes would weigh as
  // much as one id.
  rule.specificity = ids * 10000 + classes * 100 + (rule.element.empty() ? 0 : 1);
  return !text.empty();
}

void read_rule(std::string_view selectors, std::string_view block, StyleSheet& sheet) {
  std::vector<Declaration> kept;
  for (Declaration& d : declarations(block)) {
    if (is_read(d.name))
      kept.push_back(std::move(d));
    else
      sheet.other_properties.insert(d.name);
  }
  std::string_view rest = selectors;
  while (!rest.empty()) {
    size_t end = part_end(rest, 0, ',');
    std::string_view text = trimmed(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
    StyleRule rule;
    if (!read_selector(text, rule)) {
      sheet.other_selectors.insert(std::string(text));
      continue;
    }
    // ".a,.b{fill:none;stroke:red}" adds four rules, with four successive order numbers. The
    // counter lives in the sheet, so a later <style> continues it and wins ties.
    for (const Declaration& d : kept) {
      StyleRule r = rule;
      r.name = d.name;
      r.value = d.value;
      r.important = d.important;
      r.order = sheet.next_order++;
      sheet.rules.push_back(std::move(r));
    }
  }
}

// An at-rule: its block, or up to its semicolon, whichever comes first.
size_t skip_at_rule(std::string_view css, size_t i, StyleSheet& sheet) {
  size_t name_end = i + 1;
  while (name_end < css.size() && is_name_char(css[name_end])) ++name_end;
  sheet.at_rules.insert(std::string(css.substr(i, name_end - i)));
  // Semicolons inside the block are not seen, as part_end passes over brackets: "@import
  // url(a.css);" ends at its semicolon, "@media print{...}" at its closing brace. With neither,
  // both are the size and the rest of the text is skipped.
  size_t semicolon = part_end(css, i, ';'), open = part_end(css, i, '{');
  if (semicolon < open) return semicolon + 1;
  size_t close = part_end(css, open + 1, '}');
  return std::min(close + 1, css.size());
}

// Whole words are compared, so "st1" is not found in "st10".
bool has_class(std::string_view list, std::string_view name) {
  size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && is_blank(list[i])) ++i;
    size_t start = i;
    while (i < list.size() && !is_blank(list[i])) ++i;
    if (i > start && list.substr(start, i - start) == name) return true;
  }
  return false;
}

// An empty part of the rule asks for nothing, so "*" matches every element.
bool matches(const StyleRule& rule, std::string_view element, std::string_view id,
             std::string_view classes) {
  if (!rule.element.empty() && rule.element != element) return false;
  if (!rule.id.empty() && rule.id != id) return false;
  return std::all_of(rule.classes.begin(), rule.classes.end(),
                     [&](const std::string& c) { return has_class(classes, c); });
}

void append(std::string& out, std::string_view name, std::string_view value) {
  out.append(name);
  out.push_back(':');
  out.append(value);
  out.push_back(';');
}

// A missing attribute and an empty one look the same to callers. The size is passed along because
// the parser's values need not end in a null.
std::string_view attribute(const Node* node, const char* name) {
  auto* a = node->first_attribute(name);
  return a ? std::string_view(a->value(), a->value_size()) : std::string_view();
}

std::string_view local_name(const Node* node) {
  return std::string_view(node->local_name(), node->local_name_size());
}

void collect_sheets(const Node* node, StyleSheet& sheet) {
  for (const Node* child = node->first_node(); child; child = child->next_sibling()) {
    if (child->type() != rapidxml_ns::node_element) continue;
    if (local_name(child) == "style") {
      // The pieces are joined before they are parsed, as a rule may run across text and CDATA
      // nodes.
      std::string text;
      for (const Node* part = child->first_node(); part; part = part->next_sibling())
        if (part->type() == rapidxml_ns::node_data || part->type() == rapidxml_ns::node_cdata)
          text.append(part->value(), part->value_size());
      read_style_sheet(text, sheet);
    }
    collect_sheets(child, sheet);
  }
}

// Such an attribute is rewritten even without any sheet, since cascaded_style turns it into plain
// declarations in order of precedence.
bool needs_rewriting(std::string_view own) {
  return own.find('!') != std::string_view::npos || own.find("/*") != std::string_view::npos;
}

void restyle(rapidxml_ns::xml_document<char>& doc, Node* node, const StyleSheet& sheet) {
  std::string_view own = attribute(node, "style");
  if (!sheet.rules.empty() || needs_rewriting(own)) {
    std::string style = cascaded_style(sheet, local_name(node), attribute(node, "id"),
                                       attribute(node, "class"), own);
    if (style != own) {
      // The attribute keeps the pointer, not a copy, so the text must live in the document's own
      // pool; the extra one is for the closing null.
      char* text = doc.allocate_string(style.c_str(), style.size() + 1);
      if (auto* a = node->first_attribute("style"))
        a->value(text, style.size());
      else if (!style.empty())
        node->append_attribute(doc.allocate_attribute("style", text, 0, style.size()));
    }
  }
  for (Node* child = node->first_node(); child; child = child->next_sibling())
    if (child->type() == rapidxml_ns::node_element) restyle(doc, child, sheet);
}

std::string names(const std::set<std::string>& items) {
  std::string list;
  for (const std::string& item : items) list += (list.empty() ? "" : ", ") + item;
  return list;
}

}  // namespace

void read_style_sheet(std::string_view css_text, StyleSheet& sheet) {
  std::string text = without_comments(css_text);
  std::string_view css = text;
  size_t i = 0;
  while (i < css.size()) {
    while (i < css.size() && is_blank(css[i])) ++i;
    // HTML comment marks around a sheet are passed over, or they would become part of the next
    // selector. Comparing at the very end of the text is allowed, which is why the end can be
    // tested after this.
    if (css.compare(i, 4, "<!--") == 0 || css.compare(i, 3, "-->") == 0) {
      i += css[i] == '<' ? 4 : 3;
      continue;
    }
    if (i >= css.size()) break;
    if (css[i] == '@') {
      i = skip_at_rule(css, i, sheet);
      continue;
    }
    size_t open = part_end(css, i, '{');
    if (open >= css.size()) break;
    // A block left open takes the rest of the text; `i` then lands one past the size, which ends
    // the loop.
    size_t close = part_end(css, open + 1, '}');
    read_rule(css.substr(i, open - i), css.substr(open + 1, close - open - 1), sheet);
    i = close + 1;
  }
}

std::string cascaded_style(const StyleSheet& sheet, std::string_view element, std::string_view id,
                           std::string_view classes, std::string_view own_style) {
  std::vector<const StyleRule*> matched;
  for (const StyleRule& rule : sheet.rules)
    if (matches(rule, element, id, classes)) matched.push_back(&rule);
  // Weakest first, as the last declaration wins: a rule for "#a" (10000) follows one for ".b"
  // (100) wherever they stand in the sheets.
  std::stable_sort(matched.begin(), matched.end(), [](const StyleRule* a, const StyleRule* b) {
    return a->specificity != b->specificity ? a->specificity < b->specificity : a->order < b->order;
  });
  std::vector<Declaration> own = declarations(own_style);
  std::string out;
  // Two passes put every important declaration after all the normal ones: ".b{fill:red
  // !important}" with an own "fill:blue" gives "fill:blue;fill:red;". Overridden declarations stay
  // in the text, and within each pass the element's own come last.
  for (bool important : {false, true}) {
    for (const StyleRule* rule : matched)
      if (rule->important == important) append(out, rule->name, rule->value);
    for (const Declaration& d : own)
      if (d.important == important) append(out, d.name, d.value);
  }
  return out;
}

std::vector<std::string> style_sheet_warnings(const StyleSheet& sheet) {
  std::vector<std::string> out;
  if (!sheet.other_selectors.empty())
    out.push_back(
        "rules of the style sheet that are not followed (only type, class and id "
        "selectors are): " +
        names(sheet.other_selectors));
  if (!sheet.at_rules.empty())
    out.push_back("at-rules of the style sheet that are not followed: " + names(sheet.at_rules));
  if (!sheet.other_properties.empty())
    out.push_back("properties of the style sheet that do not change the section are not read: " +
                  names(sheet.other_properties));
  return out;
}

void apply_style_sheets(rapidxml_ns::xml_document<char>& doc, Node* root,
                        std::vector<std::string>& warnings) {
  StyleSheet sheet;
  collect_sheets(root, sheet);
  for (std::string& w : style_sheet_warnings(sheet)) warnings.push_back(std::move(w));
  // The root is restyled too, then everything below it.
  restyle(doc, root, sheet);
}
