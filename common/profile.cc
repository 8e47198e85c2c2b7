#include "common/profile.h"

#include <cmath>
#include <cstring>

#include "common/profile_report.h"
#include "common/reader.h"

namespace {

// A token in "%g" form is kept as it is read, since the block it stands in is refilled by the
// next reads.
struct KeptText {
  char text[G_FORM_ROOM];
  size_t size = 0;
  std::string_view view() const { return {text, size}; }
};

struct Reading {
  ProfileHeader header;
  TrianglePrefix prefix;
  KeptText texts[3];  // of the last point triple
  bool split_reported = false;
};

Reading reading;

void keep_text(KeptText& kept, std::string_view g_form) {
  kept.size = g_form.size();
  if (!g_form.empty()) std::memcpy(kept.text, g_form.data(), G_FORM_ROOM);
}

// The first triple to run over two lines or more is told of as soon as it is read: a number left
// out shifts every later triple, and the user sees where it begins.
void check_lines(uint64_t first_line, uint64_t last_line) {
  if (first_line == last_line || reading.split_reported) return;
  reading.split_reported = true;
  report_split_triple(first_line, last_line);
}

// Each number's "%g"-form token goes to its place in `texts`. The values are the caller's to
// drop when the triple is not complete.
PointRead read_triple(double (&values)[3], KeptText (&texts)[3]) {
  uint64_t first_line = 0;
  ProfileNumber number;
  for (int i = 0; i < 3; ++i) {
    switch (read_number(number)) {
      case TokenRead::NUMBER:
        values[i] = number.value;
        keep_text(texts[i], number.g_form);
        if (i == 0) first_line = number.line;
        break;
      case TokenRead::END:
        return PointRead::ENDED;
      case TokenRead::NOT_A_NUMBER:
        return PointRead::BAD;
    }
  }
  check_lines(first_line, number.line);
  return PointRead::COMPLETE;
}

// The low bits of the value truncated toward zero, for any magnitude.
long long low_bits(double value, double modulus) {
  return static_cast<long long>(std::fmod(std::trunc(value), modulus));
}

void take_header(const double (&values)[3]) {
  reading.header.kind = static_cast<int16_t>(static_cast<uint16_t>(low_bits(values[0], 65536)));
  reading.header.segments = static_cast<uint8_t>(low_bits(values[2], 256));
}

PointRead read_prefix() {
  double values[3];
  KeptText unused[3];
  PointRead status = read_triple(values, unused);
  if (status == PointRead::COMPLETE)
    reading.prefix = TrianglePrefix{values[0], values[1], values[2]};
  return status;
}

// A point triple and, in a profile with prefixes, the prefix triple that belongs to it. A point
// whose prefix is cut off is not taken: the prefix decides its triangles. The prefix after the
// terminator is never used, so the input may end inside it.
PointRead read_point(ProfilePoint& point, bool may_terminate) {
  double values[3];
  PointRead status = read_triple(values, reading.texts);
  if (status != PointRead::COMPLETE) return status;
  point = ProfilePoint{values[0], values[1], values[2]};
  if (reading.header.kind != -2) return PointRead::COMPLETE;
  status = read_prefix();
  if (status == PointRead::ENDED && may_terminate && is_terminator(point))
    return PointRead::COMPLETE;
  return status;
}

}  // namespace

void start_profile() { reading = Reading{}; }

PointRead read_first_point(ProfilePoint& point) {
  double values[3];
  PointRead status = read_triple(values, reading.texts);
  if (status != PointRead::COMPLETE) return status;
  if (values[0] < 0) {
    take_header(values);
    return read_point(point, false);
  }
  point = ProfilePoint{values[0], values[1], values[2]};
  return PointRead::COMPLETE;
}

PointRead read_next_point(ProfilePoint& point) { return read_point(point, true); }

bool is_terminator(const ProfilePoint& point) { return point.x < 0 && point.radius < 0; }

ProfileHeader profile_header() { return reading.header; }

TrianglePrefix current_prefix() { return reading.prefix; }

PointTexts point_texts() {
  return PointTexts{reading.texts[0].view(), reading.texts[1].view(), reading.texts[2].view()};
}
