#include "converter/number_text.h"

#include <cstdint>
#include <cstring>

namespace {

struct RecentNumber {
  uint64_t bits = 0;
  size_t size = 0;  // 0: the slot is empty
  char text[MAX_G_ROOM];
};

// Keyed by the number's bits, all its text depends on: the table never needs a reset.
// A thousand slots: with 64, the stream of new numbers pushed out the few that keep coming back
// (a profile's walls, the radius a cylinder keeps), and a third of all formatting was done again.
constexpr int RECENT_BITS = 10;
RecentNumber recent_numbers[1 << RECENT_BITS];

uint64_t bits_of(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

RecentNumber& slot_for(uint64_t bits) {
  return recent_numbers[(bits * 0x9e3779b97f4a7c15ull) >> (64 - RECENT_BITS)];
}

}  // namespace

NumberText number_text(double value) {
  uint64_t bits = bits_of(value);
  RecentNumber& slot = slot_for(bits);
  if (slot.size == 0 || slot.bits != bits) {
    slot.bits = bits;
    slot.size = static_cast<size_t>(format_g(slot.text, value) - slot.text);
  }
  NumberText text;
  std::memcpy(text.bytes, slot.text, MAX_G_ROOM);
  text.size = slot.size;
  return text;
}

void remember_number_text(double value, std::string_view text) {
  if (text.empty() || text.size() > MAX_G_TEXT) return;
  uint64_t bits = bits_of(value);
  RecentNumber& slot = slot_for(bits);
  slot.bits = bits;
  slot.size = text.size();
  std::memcpy(slot.text, text.data(), MAX_G_ROOM);
}
