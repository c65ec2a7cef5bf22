// Trimming by the Unicode White_Space property, decoding UTF-8 by hand to avoid locale state.
#include "commands/blank_text.h"

#include <cstdint>

namespace pavix {

namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Decodes one code point at text[pos]; 0 length when the bytes are not well-formed UTF-8.
struct Decoded {
  char32_t code_point = 0;
  size_t length = 0;
};

Decoded decode_at(std::string_view text, size_t pos) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(pos);
  if (lead < 0x80) {
    return {lead, 1};
  }
  size_t length = 0;
  char32_t value = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
  } else {
    return {};
  }
  if (pos + length > text.size()) {
    return {};
  }
  for (size_t i = 1; i < length; ++i) {
    const uint8_t next = byte(pos + i);
    if ((next & 0xC0) != 0x80) {
      return {};
    }
    value = (value << 6) | (next & 0x3F);
  }
  // An overlong form could otherwise smuggle in a space.
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[length]) {
    return {};
  }
  return {value, length};
}

}  // namespace

bool is_blank(std::string_view utf8) {
  size_t pos = 0;
  while (pos < utf8.size()) {
    const Decoded decoded = decode_at(utf8, pos);
    if (decoded.length == 0 || !is_white_space(decoded.code_point)) {
      return false;
    }
    pos += decoded.length;
  }
  return true;
}

}  // namespace pavix
