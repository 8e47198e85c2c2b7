#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace rapidxml_ns {
template <class Ch>
class xml_document;
template <class Ch>
class xml_node;
}  // namespace rapidxml_ns

// A drawing's <style> sheets, as editors write them: rules of type, class and id selectors
// (Illustrator's `.st0{fill-rule:evenodd}`), cascaded with each element's style attribute.

struct StyleRule {
  std::string element;  // empty for any
  std::string id;
  std::vector<std::string> classes;
  int specificity = 0;  // ids, classes, type, each in its own decimal place
  size_t order = 0;     // in the sheets, from 0
  std::string name, value;
  bool important = false;
};

struct StyleSheet {
  std::vector<StyleRule> rules;  // one a declaration
  size_t next_order = 0;
  // What is not followed, for the warnings.
  std::set<std::string> other_selectors, other_properties, at_rules;
};

// Adds the rules of one sheet's text to `sheet`.
void read_style_sheet(std::string_view css, StyleSheet& sheet);

// The declarations that apply to an element (its name, id, class attribute and style attribute),
// one after the other so that a later one wins as a style attribute's do: the sheet's below the
// element's own, each `!important` one above both.
std::string cascaded_style(const StyleSheet& sheet, std::string_view element, std::string_view id,
                           std::string_view classes, std::string_view own_style);

// What the sheet holds that is not followed, in words; none for a sheet without such.
std::vector<std::string> style_sheet_warnings(const StyleSheet& sheet);

// Every <style> element's rules written into the style attribute of the elements they match,
// with the element's own declarations after them, so that the drawing's reader sees the cascade.
void apply_style_sheets(rapidxml_ns::xml_document<char>& doc, rapidxml_ns::xml_node<char>* root,
                        std::vector<std::string>& warnings);
