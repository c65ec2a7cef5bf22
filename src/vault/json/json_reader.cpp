// Positions, whitespace, literals, strings and UTF-8 checks of the JSON scanner.
#include "vault/json/json_reader.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vault/json/json_messages.h"
#include "vault/json/json_words.h"

namespace pavix::json {

namespace {

namespace msg = messages;

// Bytes that end a plain run inside a string: the quote, a backslash, or a raw control byte below
// 0x20; DEL and high bytes are not stops.
bool is_string_stop(uint8_t byte) {
  return byte == '"' || byte == '\\' || byte < 0x20;
}

int hex_value(uint8_t c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// Encodes cp as 1 to 4 UTF-8 bytes without range checks; callers pass a non-surrogate BMP value or
// a combined pair, e.g. U+00E9 gives C3 A9.
void push_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

// Returns the length of one valid sequence at p, given left bytes remain, or 0. C0 and C1 leads
// are always overlong; after E0 the next byte must be at least A0, after ED at most 9F, after F0
// at least 90, after F4 at most 8F.
size_t utf8_sequence_size(const uint8_t* p, size_t left) {
  auto is_cont = [](uint8_t b) { return (b & 0xC0) == 0x80; };
  const uint8_t b0 = *p;
  if (b0 < 0x80) {
    return 1;
  }
  if (b0 < 0xC2) {
    return 0;  // a continuation byte, or an overlong two-byte lead
  }
  if (b0 < 0xE0) {
    return left >= 2 && is_cont(p[1]) ? 2 : 0;
  }
  if (b0 < 0xF0) {
    if (left < 3 || !is_cont(p[1]) || !is_cont(p[2])) {
      return 0;
    }
    // overlong, or a surrogate
    return (b0 == 0xE0 && p[1] < 0xA0) || (b0 == 0xED && p[1] > 0x9F) ? 0 : 3;
  }
  if (b0 < 0xF5) {
    if (left < 4 || !is_cont(p[1]) || !is_cont(p[2]) || !is_cont(p[3])) {
      return 0;
    }
    // overlong, or above U+10FFFF
    return (b0 == 0xF0 && p[1] < 0x90) || (b0 == 0xF4 && p[1] > 0x8F) ? 0 : 4;
  }
  return 0;
}

bool is_valid_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    // Whole files are checked: runs of ASCII are skipped 32 bytes at a time.
    while (end - p >= 32) {
      uint64_t words[4];
      std::memcpy(words, p, 32);
      if (((words[0] | words[1] | words[2] | words[3]) & kHighs) != 0) {
        break;
      }
      p += 32;
    }
    if (p == end) {
      break;
    }
    // After a 32-byte block with a high byte, or near the end, ASCII is still skipped eight bytes
    // at a time before one sequence is decoded.
    if (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      if ((word & kHighs) == 0) {
        p += 8;
        continue;
      }
    }
    const size_t size = utf8_sequence_size(p, static_cast<size_t>(end - p));
    if (size == 0) {
      return false;
    }
    p += size;
  }
  return true;
}

Position Reader::position_of(size_t index) const {
  std::string_view before(data_, index);
  const size_t last_newline = before.rfind('\n');
  const size_t line_start = last_newline == std::string_view::npos ? 0 : last_newline + 1;
  // Counts from the start of the data on each call, so the cost grows with index.
  const auto lines = static_cast<uint64_t>(std::count(data_, data_ + line_start, '\n'));
  return Position{1 + lines, index - line_start};
}

Error Reader::error(std::string_view message) const {
  return Error(std::string(message), position_of(index_));
}

// Counts the peeked byte as read, clamped at the end of input.
Error Reader::peek_error(std::string_view message) const {
  return Error(std::string(message), position_of(std::min(size_, index_ + 1)));
}

// Gives a positionless data error the position of index_; an error that already has a position is
// kept.
void Reader::fix_position(Error& err) const {
  if (!err.position()) {
    err = Error(err.message(), position_of(index_));
  }
}

// Stops on, without eating, the first byte other than space, LF, tab or CR and returns it as an
// unsigned value, or kEof at the end.
int Reader::parse_whitespace() {
  while (index_ < size_) {
    const char c = data_[index_];
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') {
      return static_cast<uint8_t>(c);
    }
    ++index_;
  }
  return kEof;
}

// Eats rest byte by byte: input ending early gives kEofValue, and a wrong byte gives
// kExpectedIdent.
Parsed<> Reader::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    const int c = next_char();
    if (c == kEof) {
      return std::unexpected(error(msg::kEofValue));
    }
    if (c != static_cast<uint8_t>(expected)) {
      return std::unexpected(error(msg::kExpectedIdent));
    }
  }
  return {};
}

// Moves index_ to the first stop byte or the end, and reports whether any byte passed over had its
// high bit set.
bool Reader::skip_to_string_stop() {
  uint64_t seen = 0;
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i last_control = _mm_set1_epi8(0x1F);
  while (size_ - index_ >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data_ + index_));
    // The unsigned minimum equals the byte exactly when the byte is at most 0x1F.
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, last_control), bytes);
    const __m128i stop =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)), control);
    const auto stops = static_cast<uint32_t>(_mm_movemask_epi8(stop));
    const auto highs = static_cast<uint32_t>(_mm_movemask_epi8(bytes));
    if (stops != 0) {
      const int offset = __builtin_ctz(stops);
      index_ += static_cast<size_t>(offset);
      // High bytes in earlier blocks count, but in this block only those before the stop do:
      // offset 3 keeps mask bits 0 to 2.
      return seen != 0 || (highs & ((1u << offset) - 1)) != 0;
    }
    seen |= highs;
    index_ += 16;
  }
  // The SSE masks hold one bit per byte, not byte values, so any hit is turned into kHighs for the
  // final test.
  seen = seen != 0 ? kHighs : 0;
#endif
  while (size_ - index_ >= 8) {
    uint64_t word;
    std::memcpy(&word, data_ + index_, 8);
    if (has_string_stop(word) != 0) {
      break;
    }
    seen |= word;
    index_ += 8;
  }
  while (index_ < size_ && !is_string_stop(static_cast<uint8_t>(data_[index_]))) {
    seen |= static_cast<uint8_t>(data_[index_]);
    ++index_;
  }
  return (seen & kHighs) != 0;
}

// Index of the closing quote, stepping over each backslash and the byte after it, or size_ if
// there is none; a trailing backslash can step past the end, hence the clamp.
size_t Reader::raw_string_end() const {
  size_t at = index_;
  while (at < size_ && data_[at] != '"') {
    at += data_[at] == '\\' ? 2 : 1;
  }
  return at < size_ ? at : size_;
}

// Copies plain runs in bulk and decodes escapes between them; on success index_ is just past the
// closing quote.
Parsed<> Reader::parse_str(std::string& out) {
  out.clear();
  const size_t start = index_;
  size_t run_start = index_;
  bool reserved = false;
  // Escapes always decode to valid UTF-8; only raw non-ASCII bytes need the check.
  bool non_ascii = false;
  for (;;) {
    non_ascii = skip_to_string_stop() || non_ascii;
    if (index_ == size_) {
      return std::unexpected(error(msg::kEofString));
    }
    const char c = data_[index_];
    if (c == '"') {
      out.append(data_ + run_start, index_ - run_start);
      ++index_;
      // The whole decoded text is checked once, and only if raw high bytes were seen.
      if (non_ascii && !is_valid_utf8(out)) {
        return std::unexpected(error(msg::kInvalidCodePoint));
      }
      return {};
    }
    if (c == '\\') {
      if (!reserved) {
        reserved = true;
        // Decoded text is never longer than its source, so one reservation up to the closing
        // quotation mark means no growth, and no freed buffer holding part of a secret.
        out.reserve(out.size() + raw_string_end() - start);
      }
      out.append(data_ + run_start, index_ - run_start);
      ++index_;
      if (auto escaped = parse_escape(out); !escaped) {
        return escaped;
      }
      run_start = index_;
      continue;
    }
    // Eating the control byte puts it inside the error's column.
    ++index_;
    return std::unexpected(error(msg::kControlCharacter));
  }
}

Parsed<> Reader::parse_escape(std::string& out) {
  const int c = next_char();
  switch (c) {
    case kEof: return std::unexpected(error(msg::kEofString));
    case '"': out.push_back('"'); return {};
    case '\\': out.push_back('\\'); return {};
    case '/': out.push_back('/'); return {};
    case 'b': out.push_back('\b'); return {};
    case 'f': out.push_back('\f'); return {};
    case 'n': out.push_back('\n'); return {};
    case 'r': out.push_back('\r'); return {};
    case 't': out.push_back('\t'); return {};
    case 'u': return parse_unicode_escape(out);
    default: return std::unexpected(error(msg::kInvalidEscape));
  }
}

// Reads exactly four hex digits, eating all four before validity is checked, so an error points
// after them. With fewer than four bytes left, index_ jumps to the end and the error is EOF in a
// string.
Parsed<uint16_t> Reader::decode_hex_escape() {
  if (size_ - index_ < 4) {
    index_ = size_;
    return std::unexpected(error(msg::kEofString));
  }
  int value = 0;
  bool valid = true;
  for (int k = 0; k < 4; ++k) {
    const int digit = hex_value(static_cast<uint8_t>(data_[index_ + static_cast<size_t>(k)]));
    valid = valid && digit >= 0;
    // Masking keeps the -1 of a bad digit out of value; valid records the fault.
    value = (value << 4) | (digit & 0xF);
  }
  index_ += 4;
  if (!valid) {
    return std::unexpected(error(msg::kInvalidEscape));
  }
  return static_cast<uint16_t>(value);
}

Parsed<> Reader::parse_unicode_escape(std::string& out) {
  auto first = decode_hex_escape();
  if (!first) {
    return std::unexpected(std::move(first.error()));
  }
  const uint16_t n1 = *first;
  if (n1 >= 0xDC00 && n1 <= 0xDFFF) {
    return std::unexpected(error(msg::kLoneLeadingSurrogate));
  }
  if (n1 < 0xD800 || n1 > 0xDBFF) {
    push_utf8(out, n1);
    return {};
  }
  // A leading surrogate must be followed by an escaped trailing one.
  for (char expected : {'\\', 'u'}) {
    const int c = peek();
    if (c == kEof) {
      return std::unexpected(error(msg::kEofString));
    }
    // The byte is eaten before the comparison, so a mismatch is reported just after it.
    eat();
    if (c != expected) {
      return std::unexpected(error(msg::kUnexpectedEndOfHexEscape));
    }
  }
  auto second = decode_hex_escape();
  if (!second) {
    return std::unexpected(std::move(second.error()));
  }
  const uint16_t n2 = *second;
  if (n2 < 0xDC00 || n2 > 0xDFFF) {
    return std::unexpected(error(msg::kLoneLeadingSurrogate));
  }
  push_utf8(out, ((static_cast<uint32_t>(n1 - 0xD800) << 10) | (n2 - 0xDC00u)) + 0x10000u);
  return {};
}

}  // namespace pavix::json
