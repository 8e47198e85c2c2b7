// The one unit that holds SVG++'s templates: the XML walk, path data, transform lists, lengths
// and basic shapes become shapes of segments here, and nowhere else.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <numbers>
#include <rapidxml_ns/rapidxml_ns.hpp>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
// SVG++'s shape adapters hold boost::optional attributes that GCC, with the length factory taken
// from the context, reports as read before they are set; each is set or the shape refused.
// GCC also takes them for unset once a clip path's shapes are read through a second traversal.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// clang-format off
#include "section/svgpp_setup.h"
#include <svgpp/policy/xml/rapidxml_ns.hpp>
#include <svgpp/svgpp.hpp>
// clang-format on
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#include <vector>

#include "common/messages.h"
#include "common/shortest.h"
#include "section/drawing.h"
#include "section/shapes.h"
#include "section/style.h"

namespace {

using Node = rapidxml_ns::xml_node<char>;

// Thrown with the place in the text where reading stopped.
struct ReadFailure {
  // Points into the text buffer that parse_svg handed to the XML parser, or is null when no single
  // place is to blame; placed() then gives the message alone.
  const char* where;
  std::string what;
};

// The product applies n first, then m, so an inner transform goes on the right. A scale by 2 times
// a shift by 5 in x gives e = 2 * 5 = 10: the shift is scaled too.
Matrix multiply(const Matrix& m, const Matrix& n) {
  return {m[0] * n[0] + m[2] * n[1],        m[1] * n[0] + m[3] * n[1],
          m[0] * n[2] + m[2] * n[3],        m[1] * n[2] + m[3] * n[3],
          m[0] * n[4] + m[2] * n[5] + m[4], m[1] * n[4] + m[3] * n[5] + m[5]};
}

struct ReadState {
  Drawing* drawing = nullptr;
  // Where each line of the text starts, to give an element its line.
  const char* base = nullptr;
  std::vector<size_t> line_starts;
  std::map<std::string, const Node*, std::less<>> by_id;
  size_t segments = 0;
  int use_depth = 0;
  const char* last_value = nullptr;  // the last attribute value SVG++ refused
  // A mask or filter that is not applied, and what became of the shapes under it.
  struct Effect {
    std::string what;
    size_t drawn = 0, left_out = 0;
  };
  std::vector<Effect> effects;
  std::map<std::string, size_t> effect_index;
};

constexpr int MAX_USE_DEPTH = 64;

size_t line_of(const ReadState& state, const char* where) {
  if (!state.base || where < state.base) return 0;
  auto offset = static_cast<size_t>(where - state.base);
  return static_cast<size_t>(
      std::upper_bound(state.line_starts.begin(), state.line_starts.end(), offset) -
      state.line_starts.begin());
}

constexpr char TOO_MANY_SEGMENTS[] =
    "the drawing holds more than 10000000 path segments once every <use> is placed";

// SVG++ hands every element a context of this type, made from its parent's: what is inherited
// (the matrix, the fill rule, visibility) comes along.
struct Walk {
  ReadState* state;
  Matrix matrix{1, 0, 0, 1, 0, 0};
  bool evenodd = false;
  bool display_none = false;
  bool hidden = false;
  std::string href;
  double use_x = 0, use_y = 0;
  double use_width = -1, use_height = -1;  // -1: not given
  std::string id;
  // What a <use> places is named in messages by the <use>'s line, where the user can look.
  bool placed_by_use = false;
  size_t line = 0;
  const char* element_at = nullptr;  // its name in the text, for a message's place
  // The size a <use> gives the <symbol> or <svg> it places, which overrides theirs.
  double reference_width = -1, reference_height = -1;
  Shape shape;
  PagePoint current, subpath_start;
  bool closed = false;
  // Percentages of the nearest viewport: `lengths` for the element's own attributes, `inner` for
  // its children's, which its own viewport or viewBox sets.
  using length_factory_type = svgpp::factory::length::unitless<>;
  length_factory_type lengths, inner;
  // What a browser paints: opacity 0 here or above hides all; the fill and the stroke each
  // paint unless none or of opacity 0.
  std::string_view element_name = "svg";
  bool transparent = false, fill_paint = true, fill_clear = false, stroke_paint = false,
       stroke_clear = false;
  // A clip path's own shapes go to its Clip, filled by the clip rule, and are not painted.
  std::vector<Shape>* out = nullptr;
  bool in_clip = false, clip_evenodd = false;
  std::string clip_ref, mask_ref, filter_ref;
  // Resolved once the element's own matrix and id are known: when its first child or its shape
  // asks.
  mutable std::vector<size_t> clips, effects;
  mutable bool own_clip_taken = false, own_effects_taken = false;
  // The page's own <svg> (or a clip path's reader) is not clipped to its viewport; a nested one
  // is, as browsers hide what overflows it, unless its overflow is visible.
  bool page = true, overflow_visible = false;

  explicit Walk(ReadState* s) : state(s), out(&s->drawing->shapes) {}
  Walk(const Walk& parent, const Node* element)
      : state(parent.state),
        matrix(parent.matrix),
        evenodd(parent.evenodd),
        display_none(parent.display_none),
        hidden(parent.hidden),
        placed_by_use(parent.placed_by_use || !parent.href.empty()),
        line(placed_by_use ? parent.line : line_of(*parent.state, element->name())),
        element_at(placed_by_use ? parent.element_at : element->name()),
        reference_width(parent.href.empty() ? -1 : parent.use_width),
        reference_height(parent.href.empty() ? -1 : parent.use_height),
        lengths(parent.inner),
        inner(parent.inner),
        element_name(element->local_name(), element->local_name_size()),
        transparent(parent.transparent),
        fill_paint(parent.fill_paint),
        fill_clear(parent.fill_clear),
        stroke_paint(parent.stroke_paint),
        stroke_clear(parent.stroke_clear),
        out(parent.out),
        in_clip(parent.in_clip),
        clip_evenodd(parent.clip_evenodd),
        clips(parent.clip_list()),
        effects(parent.effect_list()),
        page(false) {}

  void on_exit_element();
  const std::vector<size_t>& clip_list() const;
  const std::vector<size_t>& effect_list() const;
  std::string named() const {
    return std::string(element_name) + (id.empty() ? "" : " '" + id + "'") + " (line " +
           std::to_string(line) + ")";
  }

  void transform_matrix(const boost::array<double, 6>& m) {
    matrix = multiply(matrix, Matrix{m[0], m[1], m[2], m[3], m[4], m[5]});
  }
  void set_viewport(double x, double y, double width, double height) {
    inner.set_viewport_size(width, height);
    if (!page && !in_clip && !overflow_visible) clip_to_viewport(x, y, width, height);
  }
  void clip_to_viewport(double x, double y, double width, double height);
  void set_viewbox_size(double width, double height) { inner.set_viewport_size(width, height); }
  const length_factory_type& length_factory() const { return lengths; }
  void get_reference_viewport_size(double& width, double& height) {
    if (reference_width >= 0) width = reference_width;
    if (reference_height >= 0) height = reference_height;
  }
  void disable_rendering() { display_none = true; }

  void set(svgpp::tag::attribute::fill_rule, svgpp::tag::value::evenodd) { evenodd = true; }
  void set(svgpp::tag::attribute::fill_rule, svgpp::tag::value::nonzero) { evenodd = false; }
  void set(svgpp::tag::attribute::fill_rule, svgpp::tag::value::inherit) {}
  void set(svgpp::tag::attribute::display, svgpp::tag::value::none) { display_none = true; }
  template <class Value>
  void set(svgpp::tag::attribute::display, Value) {}
  void set(svgpp::tag::attribute::visibility, svgpp::tag::value::hidden) { hidden = true; }
  void set(svgpp::tag::attribute::visibility, svgpp::tag::value::collapse) { hidden = true; }
  void set(svgpp::tag::attribute::visibility, svgpp::tag::value::visible) { hidden = false; }
  void set(svgpp::tag::attribute::visibility, svgpp::tag::value::inherit) {}
  template <class Range>
  void set(svgpp::tag::attribute::id, const Range& range) {
    id.assign(boost::begin(range), boost::end(range));
  }
  template <class Iri>
  void set(svgpp::tag::attribute::xlink::href, svgpp::tag::iri_fragment, const Iri& fragment) {
    href.assign(boost::begin(fragment), boost::end(fragment));
  }
  template <class Iri>
  void set(svgpp::tag::attribute::xlink::href, const Iri& iri) {
    state->drawing->warnings.push_back("a <use> of another file ('" +
                                       std::string(boost::begin(iri), boost::end(iri)) +
                                       "') draws nothing");
  }
  void set(svgpp::tag::attribute::opacity, double v) { transparent = transparent || !(v > 0); }
  void set(svgpp::tag::attribute::fill_opacity, double v) { fill_clear = !(v > 0); }
  void set(svgpp::tag::attribute::stroke_opacity, double v) { stroke_clear = !(v > 0); }
  void set(svgpp::tag::attribute::opacity, svgpp::tag::value::inherit) {}
  void set(svgpp::tag::attribute::fill_opacity, svgpp::tag::value::inherit) {}
  void set(svgpp::tag::attribute::stroke_opacity, svgpp::tag::value::inherit) {}
  void set(svgpp::tag::attribute::fill, svgpp::tag::value::inherit) {}
  void set(svgpp::tag::attribute::stroke, svgpp::tag::value::inherit) {}
  void set(svgpp::tag::attribute::clip_rule, svgpp::tag::value::inherit) {}
  void set(svgpp::tag::attribute::fill, svgpp::tag::value::none) { fill_paint = false; }
  void set(svgpp::tag::attribute::stroke, svgpp::tag::value::none) { stroke_paint = false; }
  template <class... Paint>
  void set(svgpp::tag::attribute::fill, const Paint&...) {
    fill_paint = true;
  }
  template <class... Paint>
  void set(svgpp::tag::attribute::stroke, const Paint&...) {
    stroke_paint = true;
  }
  void set(svgpp::tag::attribute::overflow, svgpp::tag::value::visible) { overflow_visible = true; }
  void set(svgpp::tag::attribute::overflow, svgpp::tag::value::auto_) { overflow_visible = true; }
  void set(svgpp::tag::attribute::overflow, svgpp::tag::value::hidden) { overflow_visible = false; }
  void set(svgpp::tag::attribute::overflow, svgpp::tag::value::scroll) { overflow_visible = false; }
  void set(svgpp::tag::attribute::overflow, svgpp::tag::value::inherit) {}
  void set(svgpp::tag::attribute::clip_rule, svgpp::tag::value::evenodd) { clip_evenodd = true; }
  void set(svgpp::tag::attribute::clip_rule, svgpp::tag::value::nonzero) { clip_evenodd = false; }
  template <class Iri>
  void set(svgpp::tag::attribute::clip_path, svgpp::tag::iri_fragment, const Iri& fragment) {
    clip_ref.assign(boost::begin(fragment), boost::end(fragment));
  }
  template <class Iri>
  void set(svgpp::tag::attribute::mask, svgpp::tag::iri_fragment, const Iri& fragment) {
    mask_ref.assign(boost::begin(fragment), boost::end(fragment));
  }
  template <class Iri>
  void set(svgpp::tag::attribute::filter, svgpp::tag::iri_fragment, const Iri& fragment) {
    filter_ref.assign(boost::begin(fragment), boost::end(fragment));
  }
  // none, or another file's: nothing to apply.
  template <class... Value>
  void set(svgpp::tag::attribute::clip_path, const Value&...) {}
  template <class... Value>
  void set(svgpp::tag::attribute::mask, const Value&...) {}
  template <class... Value>
  void set(svgpp::tag::attribute::filter, const Value&...) {}
  void set(svgpp::tag::attribute::x, double v) { use_x = v; }
  void set(svgpp::tag::attribute::y, double v) { use_y = v; }
  void set(svgpp::tag::attribute::width, double v) { use_width = v; }
  void set(svgpp::tag::attribute::height, double v) { use_height = v; }

  void count_segment() {
    if (++state->segments > MAX_DRAWING_SEGMENTS) {
      throw ReadFailure{nullptr, TOO_MANY_SEGMENTS};
    }
  }
  std::vector<Segment>& subpath() {
    if (shape.subpaths.empty() || closed) shape.subpaths.emplace_back();
    closed = false;
    return shape.subpaths.back();
  }
  void path_move_to(double x, double y, svgpp::tag::coordinate::absolute) {
    if (shape.subpaths.empty() || !shape.subpaths.back().empty()) shape.subpaths.emplace_back();
    closed = false;
    current = subpath_start = PagePoint{x, y};
  }
  void path_line_to(double x, double y, svgpp::tag::coordinate::absolute) {
    count_segment();
    Segment s;
    s.p[0] = current;
    s.p[1] = current = PagePoint{x, y};
    subpath().push_back(s);
  }
  void path_quadratic_bezier_to(double x1, double y1, double x, double y,
                                svgpp::tag::coordinate::absolute) {
    count_segment();
    Segment s;
    s.kind = SegmentKind::QUADRATIC;
    s.p[0] = current;
    s.p[1] = PagePoint{x1, y1};
    s.p[2] = current = PagePoint{x, y};
    subpath().push_back(s);
  }
  void path_cubic_bezier_to(double x1, double y1, double x2, double y2, double x, double y,
                            svgpp::tag::coordinate::absolute) {
    count_segment();
    Segment s;
    s.kind = SegmentKind::CUBIC;
    s.p[0] = current;
    s.p[1] = PagePoint{x1, y1};
    s.p[2] = PagePoint{x2, y2};
    s.p[3] = current = PagePoint{x, y};
    subpath().push_back(s);
  }
  void path_elliptical_arc_to(double rx, double ry, double rotation_degrees, bool large_arc,
                              bool sweep, double x, double y, svgpp::tag::coordinate::absolute);
  void path_close_subpath() {
    // A drawing command after a close starts a new subpath where the closed one started.
    current = subpath_start;
    closed = true;
  }
  void path_exit() {}
};

// The centre parameterisation of an SVG arc, its radii grown where they cannot reach the end.
void Walk::path_elliptical_arc_to(double rx, double ry, double rotation_degrees, bool large_arc,
                                  bool sweep, double x, double y,
                                  svgpp::tag::coordinate::absolute tag) {
  PagePoint from = current, to{x, y};
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  if (from.x == to.x && from.y == to.y) return;
  if (rx == 0 || ry == 0 || !std::isfinite(rx) || !std::isfinite(ry)) {
    path_line_to(x, y, tag);
    return;
  }
  count_segment();
  double phi = rotation_degrees * std::numbers::pi / 180;
  double c = std::cos(phi), s = std::sin(phi);
  double dx = (from.x - to.x) / 2, dy = (from.y - to.y) / 2;
  double x1 = c * dx + s * dy, y1 = -s * dx + c * dy;
  double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  double k = std::sqrt(std::max(0.0, num / den));
  if (large_arc == sweep) k = -k;
  double cx1 = k * rx * y1 / ry, cy1 = -k * ry * x1 / rx;
  Segment seg;
  seg.kind = SegmentKind::ARC;
  seg.p[0] = from;
  seg.p[1] = current = to;
  seg.center =
      PagePoint{c * cx1 - s * cy1 + (from.x + to.x) / 2, s * cx1 + c * cy1 + (from.y + to.y) / 2};
  seg.rx = rx;
  seg.ry = ry;
  seg.rotation = phi;
  seg.start = std::atan2((y1 - cy1) / ry, (x1 - cx1) / rx);
  double end = std::atan2((-y1 - cy1) / ry, (-x1 - cx1) / rx);
  double delta = end - seg.start;
  if (sweep && delta < 0) delta += 2 * std::numbers::pi;
  if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
  seg.sweep = delta;
  // Radii far apart (1e-300 and 1e300) overflow on the way to the centre.
  for (double v : {seg.center.x, seg.center.y, seg.rx, seg.ry, seg.start, seg.sweep}) {
    if (!std::isfinite(v)) {
      throw ReadFailure{element_at, "an arc whose radii give no ellipse through its ends"};
    }
  }
  subpath().push_back(seg);
}

struct ChildContexts {
  template <class ParentContext, class ElementTag>
  struct apply {
    using type = svgpp::factory::context::on_stack_with_xml_element<Walk>;
  };
};

using ProcessedElements = boost::mpl::fold<
    svgpp::traits::shape_elements,
    boost::mpl::set<svgpp::tag::element::svg, svgpp::tag::element::g, svgpp::tag::element::a,
                    svgpp::tag::element::switch_, svgpp::tag::element::use_>::type,
    boost::mpl::insert<boost::mpl::_1, boost::mpl::_2>>::type;

using ProcessedAttributes = boost::mpl::fold<
    boost::mpl::protect<boost::mpl::joint_view<svgpp::traits::shapes_attributes_by_element,
                                               svgpp::traits::viewport_attributes>>,
    boost::mpl::set<svgpp::tag::attribute::transform, svgpp::tag::attribute::fill_rule,
                    svgpp::tag::attribute::display, svgpp::tag::attribute::visibility,
                    svgpp::tag::attribute::id, svgpp::tag::attribute::opacity,
                    svgpp::tag::attribute::fill_opacity, svgpp::tag::attribute::stroke_opacity,
                    svgpp::tag::attribute::fill, svgpp::tag::attribute::stroke,
                    svgpp::tag::attribute::clip_path, svgpp::tag::attribute::clip_rule,
                    svgpp::tag::attribute::mask, svgpp::tag::attribute::filter,
                    svgpp::tag::attribute::overflow,
                    boost::mpl::pair<svgpp::tag::element::use_, svgpp::tag::attribute::xlink::href>,
                    boost::mpl::pair<svgpp::tag::element::use_, svgpp::tag::attribute::x>,
                    boost::mpl::pair<svgpp::tag::element::use_, svgpp::tag::attribute::y>>::type,
    boost::mpl::insert<boost::mpl::_1, boost::mpl::_2>>::type;

// Attributes and style properties SVG++ does not know (an editor's own) are left alone; a value
// it cannot read stops the reading at that value.
struct ReadErrors : svgpp::policy::error::raise_exception<Walk> {
  template <class Attribute, class Name>
  static bool unknown_attribute(const Walk&, const Attribute&, const Name&,
                                BOOST_SCOPED_ENUM(svgpp::detail::namespace_id),
                                svgpp::tag::source::attribute) {
    return true;
  }
  template <class Attribute, class Name>
  static bool unknown_attribute(const Walk&, const Attribute&, const Name&,
                                svgpp::tag::source::css) {
    return true;
  }
  template <class AttributeTag, class Value>
  static bool parse_failed(const Walk&, AttributeTag, const Value& value) {
    throw ReadFailure{&*boost::begin(value),
                      "cannot read the value of '" +
                          std::string(svgpp::attribute_name<char>::get<AttributeTag>()) + "'"};
  }
  // A paint or opacity a browser cannot read is dropped, as CSS drops it.
  template <class Value>
  static bool parse_failed(const Walk&, svgpp::tag::attribute::fill, const Value&) {
    return true;
  }
  template <class Value>
  static bool parse_failed(const Walk&, svgpp::tag::attribute::stroke, const Value&) {
    return true;
  }
  template <class Value>
  static bool parse_failed(const Walk&, svgpp::tag::attribute::opacity, const Value&) {
    return true;
  }
  template <class Value>
  static bool parse_failed(const Walk&, svgpp::tag::attribute::fill_opacity, const Value&) {
    return true;
  }
  template <class Value>
  static bool parse_failed(const Walk&, svgpp::tag::attribute::stroke_opacity, const Value&) {
    return true;
  }
  template <class Value>
  static bool parse_failed(const Walk&, svgpp::tag::attribute::overflow, const Value&) {
    return true;
  }
  // CSS's own forms (`filter: blur(2px)`, `clip-path: inset(5px)`) are not read: said, not refused.
  template <class Value>
  static bool not_applied(const Walk& walk, const char* name, const Value& value) {
    walk.state->drawing->warnings.push_back(std::string("the ") + name + " '" +
                                            std::string(boost::begin(value), boost::end(value)) +
                                            "' on line " + std::to_string(walk.line) +
                                            " is not applied: the shapes under it are drawn whole");
    return true;
  }
  template <class Value>
  static bool parse_failed(const Walk& walk, svgpp::tag::attribute::clip_path, const Value& v) {
    return not_applied(walk, "clip-path", v);
  }
  template <class Value>
  static bool parse_failed(const Walk& walk, svgpp::tag::attribute::mask, const Value& v) {
    return not_applied(walk, "mask", v);
  }
  template <class Value>
  static bool parse_failed(const Walk& walk, svgpp::tag::attribute::filter, const Value& v) {
    return not_applied(walk, "filter", v);
  }
  template <class AttributeTag>
  static bool negative_value(const Walk&, AttributeTag) {
    throw ReadFailure{
        nullptr,
        "a negative '" + std::string(svgpp::attribute_name<char>::get<AttributeTag>()) + "'"};
  }
};

using Traversal = svgpp::document_traversal<
    svgpp::processed_elements<ProcessedElements>, svgpp::processed_attributes<ProcessedAttributes>,
    svgpp::viewport_policy<svgpp::policy::viewport::as_transform>,
    svgpp::length_policy<svgpp::policy::length::forward_to_method<Walk>>,
    svgpp::basic_shapes_policy<svgpp::policy::basic_shapes::all_to_path>,
    svgpp::context_factories<ChildContexts>, svgpp::error_policy<ReadErrors>>;

void check_reach(const Shape& shape, const char* where) {
  auto check = [&](PagePoint local) {
    PagePoint p = transformed(shape.matrix, local);
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
      throw ReadFailure{where,
                        "a point of the shape that is no finite number of millimetres (its "
                        "numbers or transforms overflow)"};
    }
    if (!(std::fabs(p.x) <= MAX_DRAWING_REACH && std::fabs(p.y) <= MAX_DRAWING_REACH)) {
      throw ReadFailure{where, "a point of the shape at (" + message_number(p.x) + ", " +
                                   message_number(p.y) +
                                   ") mm, past the 1e9 mm (1000 km) a drawing may reach"};
    }
  };
  for (const auto& subpath : shape.subpaths) {
    for (const Segment& s : subpath) {
      int points = s.kind == SegmentKind::CUBIC ? 4 : s.kind == SegmentKind::QUADRATIC ? 3 : 2;
      for (int i = 0; i < points; ++i) check(s.p[i]);
      if (s.kind == SegmentKind::ARC) {
        // The corners of a square about the centre that holds the whole ellipse.
        double r = std::max(s.rx, s.ry);
        for (double dx : {-r, r})
          for (double dy : {-r, r}) check(PagePoint{s.center.x + dx, s.center.y + dy});
      }
    }
  }
}

void Walk::on_exit_element() {
  if (display_none) return;
  // Only a <use> is given an href.
  if (!href.empty()) {
    auto target = state->by_id.find(href);
    if (target == state->by_id.end()) return;
    if (++state->use_depth > MAX_USE_DEPTH) {
      throw ReadFailure{nullptr, "<use> refers to itself through '" + href + "'"};
    }
    matrix = multiply(matrix, Matrix{1, 0, 0, 1, use_x, use_y});
    Traversal::load_referenced_element<
        svgpp::referencing_element<svgpp::tag::element::use_>,
        svgpp::expected_elements<svgpp::traits::reusable_elements>,
        svgpp::processed_elements<boost::mpl::insert<
            ProcessedElements, svgpp::tag::element::symbol>::type>>::load(target->second, *this);
    --state->use_depth;
    return;
  }
  if (hidden || shape.subpaths.empty()) return;
  bool fill = fill_paint && !fill_clear, stroke = stroke_paint && !stroke_clear;
  bool paints = in_clip || (!transparent && (fill || stroke));
  for (size_t e : effect_list()) ++(paints ? state->effects[e].drawn : state->effects[e].left_out);
  if (!paints) return;
  shape.matrix = matrix;
  check_reach(shape, element_at);
  shape.evenodd = in_clip ? clip_evenodd : evenodd;
  shape.name = id.empty() ? "one without id" : "'" + id + "'";
  shape.line = line;
  shape.element = element_name;
  shape.unfilled = !in_clip && !fill;
  shape.clips = clip_list();
  out->push_back(std::move(shape));
}

// The viewport's rectangle, in the user space the <svg> is placed in, becomes one more clip of
// everything inside: a clip like a clip path's, so that both cut the same way.
void Walk::clip_to_viewport(double x, double y, double width, double height) {
  Shape rect;
  rect.matrix = matrix;
  rect.name = id.empty() ? "one without id" : "'" + id + "'";
  rect.line = line;
  rect.element = element_name;
  const PagePoint corners[] = {{x, y}, {x + width, y}, {x + width, y + height}, {x, y + height}};
  std::vector<Segment>& sides = rect.subpaths.emplace_back();
  for (int i = 0; i < 4; ++i) {
    Segment side;
    side.p[0] = corners[i];
    side.p[1] = corners[(i + 1) % 4];
    sides.push_back(side);
  }
  check_reach(rect, element_at);
  clips.push_back(state->drawing->clips.size());
  state->drawing->clips.push_back(Clip{{std::move(rect)}});
}

// The clip path's shapes in the user space of the element that refers to it.
const std::vector<size_t>& Walk::clip_list() const {
  if (own_clip_taken || clip_ref.empty() || in_clip) return clips;
  own_clip_taken = true;
  auto target = state->by_id.find(clip_ref);
  if (target == state->by_id.end() ||
      std::string_view(target->second->local_name(), target->second->local_name_size()) !=
          "clipPath") {
    state->drawing->warnings.push_back("the clip path '" + clip_ref + "' of the " + named() +
                                       " is not in the drawing: drawn unclipped");
    return clips;
  }
  if (auto* units = target->second->first_attribute("clipPathUnits");
      units && std::string_view(units->value(), units->value_size()) == "objectBoundingBox") {
    state->drawing->warnings.push_back("the clip path '" + clip_ref + "' of the " + named() +
                                       " is in objectBoundingBox units, which are not read: "
                                       "drawn unclipped");
    return clips;
  }
  Clip clip;
  Walk reader(state);
  reader.matrix = matrix;
  reader.line = line;
  reader.out = &clip.shapes;
  reader.in_clip = true;
  Traversal::load_referenced_element<
      svgpp::expected_elements<boost::mpl::set<svgpp::tag::element::clipPath>>,
      svgpp::processed_elements<boost::mpl::insert<
          ProcessedElements, svgpp::tag::element::clipPath>::type>>::load(target->second, reader);
  clips.push_back(state->drawing->clips.size());
  state->drawing->clips.push_back(std::move(clip));
  return clips;
}

const std::vector<size_t>& Walk::effect_list() const {
  if (own_effects_taken || in_clip) return effects;
  own_effects_taken = true;
  for (auto [kind, ref] : {std::pair{"mask", &mask_ref}, std::pair{"filter", &filter_ref}}) {
    if (ref->empty()) continue;
    // Each <use> of the element counts toward the one warning.
    std::string what = "the " + std::string(kind) + " '" + *ref + "' of the " + named();
    auto [known, added] = state->effect_index.emplace(what, state->effects.size());
    if (added) state->effects.push_back({what});
    effects.push_back(known->second);
  }
  return effects;
}

std::string_view local_name(const Node* node) {
  return std::string_view(node->local_name(), node->local_name_size());
}

constexpr std::string_view SODIPODI_NAMESPACE =
    "http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd";

bool is_sodipodi(const Node* node, std::string_view name) {
  return local_name(node) == name &&
         std::string_view(node->namespace_uri(), node->namespace_uri_size()) == SODIPODI_NAMESPACE;
}

// Inkscape's guides, in the root's user units along the page: a vertical one has a normal
// ("orientation") across the page.
struct UserGuide {
  double x = 0;
  std::string name;
};

void read_guide(const Node* guide, const ReadState& state, std::vector<UserGuide>& guides) {
  auto* position = guide->first_attribute("position");
  auto* orientation = guide->first_attribute("orientation");
  if (!position || !orientation) return;
  double x, y, nx, ny;
  auto two_numbers = [](const rapidxml_ns::xml_attribute<char>* a, double& first, double& second) {
    std::string text(a->value(), a->value_size());
    for (char& c : text)
      if (c == ',') c = ' ';
    return std::sscanf(text.c_str(), "%lf %lf", &first, &second) == 2 && std::isfinite(first) &&
           std::isfinite(second);
  };
  if (!two_numbers(position, x, y) || !two_numbers(orientation, nx, ny)) return;
  if (ny != 0 || nx == 0) return;
  auto* id = guide->first_attribute("id");
  guides.push_back(
      UserGuide{x, id ? "'" + std::string(id->value(), id->value_size()) + "'"
                      : "one without id on line " + std::to_string(line_of(state, guide->name()))});
}

// What draws nothing here is said once for each kind.
using Attribute = rapidxml_ns::xml_attribute<char>;

constexpr std::string_view XLINK_NAMESPACE = "http://www.w3.org/1999/xlink";

bool is_xml_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// What browsers forgive in attributes, made what SVG++ reads: blanks about a value (" 20mm "), and
// SVG 2's href without the xlink namespace.
void forgive_attributes(Node* element) {
  bool has_xlink_href = false;
  Attribute* plain_href = nullptr;
  for (Attribute* a = element->first_attribute(); a; a = a->next_attribute()) {
    const char* begin = a->value();
    const char* end = begin + a->value_size();
    while (begin < end && is_xml_blank(*begin)) ++begin;
    while (end > begin && is_xml_blank(end[-1])) --end;
    a->value(begin, static_cast<size_t>(end - begin));
    std::string_view name(a->local_name(), a->local_name_size());
    std::string_view space(a->namespace_uri(), a->namespace_uri_size());
    if (name == "href" && space == XLINK_NAMESPACE) has_xlink_href = true;
    if (name == "href" && space.empty()) plain_href = a;
  }
  if (plain_href && !has_xlink_href)
    plain_href->namespace_uri(XLINK_NAMESPACE.data(), XLINK_NAMESPACE.size());
}

// A browser draws a polygon or polyline of an odd count of numbers without the last one.
void drop_odd_number(Node* element, ReadState& state) {
  Attribute* points = element->first_attribute("points");
  if (!points) return;
  std::string_view text(points->value(), points->value_size());
  size_t count = 0, last = 0;
  for (size_t i = 0; i < text.size();) {
    if (is_xml_blank(text[i]) || text[i] == ',') {
      ++i;
      continue;
    }
    last = i;
    ++count;
    // One number: a sign, digits with one point, an exponent with its own sign (".5.5" is two).
    if (text[i] == '+' || text[i] == '-') ++i;
    bool point = false, exponent = false;
    while (i < text.size()) {
      char c = text[i];
      if (c >= '0' && c <= '9') {
        ++i;
      } else if (c == '.' && !point && !exponent) {
        point = true;
        ++i;
      } else if ((c == 'e' || c == 'E') && !exponent) {
        exponent = true;
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
      } else {
        break;
      }
    }
    if (i == last) ++i;  // no number: SVG++ refuses the value
  }
  if (count % 2 == 0) return;
  while (last > 0 && (is_xml_blank(text[last - 1]) || text[last - 1] == ',')) --last;
  points->value(points->value(), last);
  state.drawing->warnings.push_back("a <" + std::string(local_name(element)) +
                                    "> has an odd count of numbers in 'points': the last one is "
                                    "left out, as browsers do");
}

void walk_tree(Node* node, ReadState& state, std::map<std::string, int>& skipped,
               std::vector<UserGuide>& guides) {
  for (Node* child = node->first_node(); child; child = child->next_sibling()) {
    if (child->type() != rapidxml_ns::node_element) continue;
    forgive_attributes(child);
    if (local_name(child) == "polygon" || local_name(child) == "polyline")
      drop_odd_number(child, state);
    if (is_sodipodi(child, "guide") && is_sodipodi(node, "namedview"))
      read_guide(child, state, guides);
    std::string_view name = local_name(child);
    for (const char* kind : {"text", "image", "foreignObject"}) {
      if (name == kind) ++skipped[kind];
    }
    if (auto* id = child->first_attribute("id")) {
      state.by_id.emplace(std::string(id->value(), id->value_size()), child);
    }
    walk_tree(child, state, skipped, guides);
  }
}

// What an element places once its <use>s are placed: at least one segment for each drawing
// command of a path and one for another shape, and every element, which costs its walk though it
// draws nothing (a path "M0 0" has no segment). <defs> and <symbol> count only through a <use>.
struct Placed {
  double segments = 0;
  double elements = 0;
  int height = 0;  // elements and <use>s nested, which the walk follows on the stack
};

constexpr double MAX_PLACED_ELEMENTS = 1'000'000;
constexpr int MAX_PLACED_DEPTH = 256;

constexpr char TOO_MANY_ELEMENTS[] =
    "the drawing places more than 1000000 elements once every <use> is placed";
constexpr char TOO_DEEP[] = "elements nest more than 256 deep once every <use> is placed";

std::string_view href_of(const Node* node) {
  auto* href = node->first_attribute("xlink:href");
  if (!href) href = node->first_attribute("href");
  return href ? std::string_view(href->value(), href->value_size()) : std::string_view();
}

// Counted before the walk, each element once (a <use> takes its target's count), so that a file
// of nested <use>s is refused at once rather than after placing millions.
Placed placed_by(const Node* node, const ReadState& state, std::map<const Node*, Placed>& known,
                 std::set<const Node*>& open, int depth) {
  auto memo = known.find(node);
  if (memo != known.end()) return memo->second;
  if (depth > MAX_PLACED_DEPTH) {
    throw ReadFailure{node->name(), TOO_DEEP};
  }
  std::string_view name = local_name(node);
  Placed placed;
  if (name == "path") {
    if (auto* d = node->first_attribute("d")) {
      for (char c : std::string_view(d->value(), d->value_size()))
        placed.segments += std::strchr("LlHhVvCcSsQqTtAa", c) && c != 0 ? 1 : 0;
    }
  } else if (name == "rect" || name == "circle" || name == "ellipse" || name == "line" ||
             name == "polyline" || name == "polygon") {
    placed.segments = 1;
  } else if (name == "use") {
    std::string_view target = href_of(node);
    if (!target.empty() && target[0] == '#') {
      auto found = state.by_id.find(target.substr(1));
      if (found != state.by_id.end()) {
        open.insert(node);
        if (open.count(found->second)) {
          throw ReadFailure{node->name(), "<use> refers to itself through '" +
                                              std::string(target.substr(1)) + "'"};
        }
        placed = placed_by(found->second, state, known, open, depth + 1);
        open.erase(node);
      }
    }
  } else if (name != "defs" && name != "symbol") {
    open.insert(node);
    for (const Node* child = node->first_node(); child; child = child->next_sibling()) {
      if (child->type() != rapidxml_ns::node_element) continue;
      Placed c = placed_by(child, state, known, open, depth + 1);
      placed.segments += c.segments;
      placed.elements += c.elements;
      placed.height = std::max(placed.height, c.height);
    }
    open.erase(node);
  }
  placed.elements += 1;
  placed.height += 1;
  if (placed.height > MAX_PLACED_DEPTH) {
    throw ReadFailure{node->name(), TOO_DEEP};
  }
  known[node] = placed;
  return placed;
}

struct Place {
  size_t line = 1, column = 1;
};

Place place_of(std::string_view text, size_t offset) {
  Place p;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++p.line;
      p.column = 1;
    } else {
      ++p.column;
    }
  }
  return p;
}

std::string placed(std::string_view original, const char* base, const char* where,
                   std::string_view what) {
  // A value added by size_the_page lies outside the buffer and has no place in the source. The end
  // of the text is allowed, since parsing may stop there.
  if (!where || where < base || where > base + original.size()) return std::string(what);
  Place p = place_of(original, static_cast<size_t>(where - base));
  return "line " + std::to_string(p.line) + ", column " + std::to_string(p.column) + ": " +
         std::string(what);
}

bool view_box_of(Node* root, double box[4]) {
  auto* view_box = root->first_attribute("viewBox");
  if (!view_box) return false;
  std::string text(view_box->value(), view_box->value_size());
  for (char& c : text)
    if (c == ',') c = ' ';
  return std::sscanf(text.c_str(), "%lf %lf %lf %lf", &box[0], &box[1], &box[2], &box[3]) == 4 &&
         box[2] > 0 && box[3] > 0;
}

void add_attribute(rapidxml_ns::xml_document<char>& doc, Node* root, const char* name,
                   const std::string& value) {
  root->append_attribute(doc.allocate_attribute(name, doc.allocate_string(value.c_str())));
}

void add_attribute(rapidxml_ns::xml_document<char>& doc, Node* root, const char* name,
                   double value) {
  std::string text;
  append_shortest(text, value);
  add_attribute(doc, root, name, text);
}

// The missing one of width and height: the given length times ratio, in its units.
void add_other_length(rapidxml_ns::xml_document<char>& doc, Node* root, const Attribute* given,
                      double ratio) {
  std::string text(given->value(), given->value_size());
  char* unit = nullptr;
  double length = std::strtod(text.c_str(), &unit);
  // A length that is no size is left for the reader to name as it stands.
  if (unit == text.c_str() || !(length > 0) || !std::isfinite(length * ratio)) return;
  std::string other;
  append_shortest(other, length * ratio);
  add_attribute(doc, root, given->name()[0] == 'w' ? "height" : "width", other + unit);
}

// A drawing without width and height is read in px: its viewBox, if any, is then the size.
void size_the_page(rapidxml_ns::xml_document<char>& doc, Node* root, Drawing& drawing) {
  // A width or height of 100% asks for the window's size, which a piece has not: it is read as
  // none. Another percentage, em or ex gives no size at all.
  for (const char* name : {"width", "height"}) {
    Attribute* a = root->first_attribute(name);
    if (!a) continue;
    std::string_view v(a->value(), a->value_size());
    if (v == "100%") {
      root->remove_attribute(a);
      continue;
    }
    auto ends = [&](std::string_view unit) {
      return v.size() >= unit.size() && v.substr(v.size() - unit.size()) == unit;
    };
    if (ends("%") || ends("em") || ends("ex")) {
      throw ReadFailure{a->value(), "the drawing's " + std::string(name) + " \"" + std::string(v) +
                                        "\" gives it no size: set " + name +
                                        " in mm, cm, in, pt, pc or px"};
    }
  }
  Attribute* width = root->first_attribute("width");
  Attribute* height = root->first_attribute("height");
  if (width && height) return;
  double box[4];
  bool boxed = view_box_of(root, box);
  if (width || height) {
    // One length and a viewBox: the other follows from the viewBox's proportions, as a browser
    // sizes the picture. Without a viewBox the user space is px whatever the page's size.
    if (boxed)
      add_other_length(doc, root, width ? width : height,
                       width ? box[3] / box[2] : box[2] / box[3]);
    return;
  }
  drawing.warnings.push_back("the drawing has no width and height: it is read in px (1/96 in)");
  if (!boxed) return;
  add_attribute(doc, root, "width", box[2]);
  add_attribute(doc, root, "height", box[3]);
}

// Masks and filters are not applied: each is named with what became of the shapes under it.
void warn_of_effects(ReadState& state) {
  for (const ReadState::Effect& e : state.effects) {
    auto count = [](size_t n) { return std::to_string(n) + (n == 1 ? " shape" : " shapes"); };
    std::string what = e.drawn > 0 ? count(e.drawn) + " drawn whole" : "";
    if (e.left_out > 0)
      what += (what.empty() ? "" : ", ") + count(e.left_out) +
              (e.left_out == 1 ? " left out, as it paints nothing"
                               : " left out, as they paint nothing");
    if (what.empty()) what = "it holds no shape";
    state.drawing->warnings.push_back(e.what + " is not applied: " + what);
  }
}

}  // namespace

bool parse_svg(std::string& text, Drawing& drawing, std::string& error) {
  std::string original = text;
  text.push_back('\0');
  const char* base = text.data();
  rapidxml_ns::xml_document<char> doc;
  ReadState state;
  state.drawing = &drawing;
  state.base = base;
  state.line_starts.push_back(0);
  for (size_t i = 0; i < original.size(); ++i)
    if (original[i] == '\n') state.line_starts.push_back(i + 1);
  try {
    doc.parse<rapidxml_ns::parse_default>(text.data());
    Node* root = doc.first_node();
    while (root && root->type() != rapidxml_ns::node_element) root = root->next_sibling();
    if (!root || local_name(root) != "svg") {
      error = "the document is not an SVG drawing (its root element is not <svg>)";
      return false;
    }
    apply_style_sheets(doc, root, drawing.warnings);
    std::map<std::string, int> skipped;
    std::vector<UserGuide> guides;
    forgive_attributes(root);
    walk_tree(root, state, skipped, guides);
    for (const auto& [kind, count] : skipped) {
      drawing.warnings.push_back("skipped " + std::to_string(count) + " <" + kind + "> element" +
                                 (count > 1 ? "s" : "") + ": only shapes are drawn");
    }
    std::map<const Node*, Placed> known;
    std::set<const Node*> open;
    Placed placed = placed_by(root, state, known, open, 0);
    if (placed.segments > static_cast<double>(MAX_DRAWING_SEGMENTS))
      throw ReadFailure{nullptr, TOO_MANY_SEGMENTS};
    if (placed.elements > MAX_PLACED_ELEMENTS) throw ReadFailure{nullptr, TOO_MANY_ELEMENTS};
    size_the_page(doc, root, drawing);
    // Page units (px, 96 to the inch) to millimetres.
    Walk walk(&state);
    walk.matrix = Matrix{25.4 / 96, 0, 0, 25.4 / 96, 0, 0};
    walk.line = line_of(state, root->name());
    walk.element_at = root->name();
    Traversal::load_document(static_cast<const Node*>(root), walk);
    warn_of_effects(state);
    // The root's own matrix is now its viewBox's: it takes the root's user space to the page.
    drawing.user_origin_x = walk.matrix[4];
    // Inkscape places a guide from the page's left edge, its user units scaled by the viewBox
    // but not moved by the viewBox's origin.
    for (const UserGuide& g : guides) drawing.guides.push_back(Guide{g.x * walk.matrix[0], g.name});
  } catch (const rapidxml_ns::parse_error& e) {
    error = placed(original, base, e.where<char>(), e.what());
    return false;
  } catch (const ReadFailure& f) {
    error = placed(original, base, f.where, f.what);
    return false;
  } catch (const std::bad_alloc&) {
    throw;  // the caller's to tell as out of memory, not as a fault of the drawing
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  return true;
}
