// Found-texts of the data errors, with the escaping of non-printing characters.
#include "vault/json/json_found.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "vault/json/json_double.h"
#include "vault/json/json_messages.h"

namespace pavix::json {

namespace {

// Inclusive bounds of one run of code points; the table must be sorted by first for the binary
// search below.
struct CodeRange {
  uint32_t first;
  uint32_t last;
};

// Code points from U+0080 up that a found string shows as \u{HEX}.
constexpr CodeRange kEscapedRanges[] = {
#include "vault/json/escape_ranges.inc"
};

// ASCII controls and DEL are always escaped and other ASCII never is; above that, upper_bound
// finds the first range starting past cp, and the range just before it is the only one that can
// contain cp.
bool needs_unicode_escape(uint32_t cp) {
  if (cp < 0x20 || cp == 0x7F) {
    return true;
  }
  if (cp < 0x80) {
    return false;
  }
  const auto* it = std::upper_bound(std::begin(kEscapedRanges), std::end(kEscapedRanges), cp,
                                    [](uint32_t c, const CodeRange& r) { return c < r.first; });
  // cp lies below every range.
  if (it == std::begin(kEscapedRanges)) {
    return false;
  }
  --it;
  return cp <= it->last;
}

// Decodes one UTF-8 sequence at text[i]; the readers only hand over valid UTF-8.
uint32_t decode_utf8(std::string_view text, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  // The lead byte alone picks the length; continuation bits are masked with 0x3F but not checked.
  // If the sequence would run past the end, one byte is skipped and U+FFFD is returned.
  const uint8_t b0 = byte(i);
  if (b0 < 0x80) {
    i += 1;
    return b0;
  }
  if (b0 < 0xE0 && i + 1 < text.size()) {
    uint32_t cp = ((b0 & 0x1Fu) << 6) | (byte(i + 1) & 0x3Fu);
    i += 2;
    return cp;
  }
  if (b0 < 0xF0 && i + 2 < text.size()) {
    uint32_t cp = ((b0 & 0x0Fu) << 12) | ((byte(i + 1) & 0x3Fu) << 6) | (byte(i + 2) & 0x3Fu);
    i += 3;
    return cp;
  }
  if (i + 3 < text.size()) {
    uint32_t cp = ((b0 & 0x07u) << 18) | ((byte(i + 1) & 0x3Fu) << 12) |
                  ((byte(i + 2) & 0x3Fu) << 6) | (byte(i + 3) & 0x3Fu);
    i += 4;
    return cp;
  }
  i += 1;
  return 0xFFFD;
}

void append_hex_escape(std::string& out, uint32_t cp) {
  char digits[8];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, cp, 16);
  out += "\\u{";
  out.append(digits, end);
  out.push_back('}');
}

std::string in_backticks(std::string_view prefix, std::string_view inner) {
  std::string out;
  out.reserve(prefix.size() + inner.size() + 2);
  out += prefix;
  out.push_back('`');
  out += inner;
  out.push_back('`');
  return out;
}

// Builds "head found, expected expected"; the 12 extra bytes of reservation cover the 11-byte join
// text.
Error data_error(std::string_view head, std::string_view found, std::string_view expected) {
  std::string text;
  text.reserve(head.size() + found.size() + expected.size() + 12);
  text += head;
  text += found;
  text += messages::kExpectedJoin;
  text += expected;
  return Error(std::move(text));
}

}  // namespace

std::string found_bool(bool value) {
  return in_backticks(messages::kFoundBoolean, value ? "true" : "false");
}

std::string found_unsigned(uint64_t value) {
  return in_backticks(messages::kFoundInteger, std::to_string(value));
}

std::string found_signed(int64_t value) {
  return in_backticks(messages::kFoundInteger, std::to_string(value));
}

// Float digits use the same text form as the value writer, e.g. "floating point `100.0`".
std::string found_float(double value) {
  std::string digits;
  append_double(digits, value);
  return in_backticks(messages::kFoundFloat, digits);
}

std::string found_string(std::string_view value) {
  std::string out(messages::kFoundString);
  out.push_back('"');
  size_t i = 0;
  while (i < value.size()) {
    const size_t start = i;
    const uint32_t cp = decode_utf8(value, i);
    // continue here resumes the while loop and skips the general escape check.
    switch (cp) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      case '\n': out += "\\n"; continue;
      default: break;
    }
    if (needs_unicode_escape(cp)) {
      append_hex_escape(out, cp);
    } else {
      out.append(value.substr(start, i - start));
    }
  }
  out.push_back('"');
  return out;
}

Error invalid_type(std::string_view found, std::string_view expected) {
  return data_error(messages::kInvalidType, found, expected);
}

Error invalid_value(std::string_view found, std::string_view expected) {
  return data_error(messages::kInvalidValue, found, expected);
}

// The length is shown bare, without backticks: "invalid length 3, expected ...".
Error invalid_length(uint64_t length, std::string_view expected) {
  return data_error(messages::kInvalidLength, std::to_string(length), expected);
}

// E.g. "missing field `name`"; the field name is not escaped.
Error missing_field(std::string_view field) {
  return Error(in_backticks(messages::kMissingField, field));
}

Error duplicate_field(std::string_view field) {
  return Error(in_backticks(messages::kDuplicateField, field));
}

}  // namespace pavix::json
