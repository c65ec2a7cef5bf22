// Tests on eight bytes at once, for the scans that skip plain string text.
#pragma once

#include <cstdint>

namespace pavix::json {

inline constexpr uint64_t kOnes = 0x0101010101010101ull;
inline constexpr uint64_t kHighs = 0x8080808080808080ull;

// Non-zero when some byte of word is zero.
constexpr uint64_t has_zero_byte(uint64_t word) {
  return (word - kOnes) & ~word & kHighs;
}

// Non-zero when some byte of word ends a plain run of string text: '"', '\\' or a control.
constexpr uint64_t has_string_stop(uint64_t word) {
  const uint64_t quote = has_zero_byte(word ^ (kOnes * '"'));
  const uint64_t backslash = has_zero_byte(word ^ (kOnes * '\\'));
  const uint64_t control = (word - kOnes * 0x20) & ~word & kHighs;
  return quote | backslash | control;
}

}  // namespace pavix::json
