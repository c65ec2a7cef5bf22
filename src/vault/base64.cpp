// Base64 codec. Decoding checks quads in order and reports the first fault it meets; the last
// (possibly padded) quad is checked symbol by symbol, then its length, padding and unused bits.
#include "vault/base64.h"

#include <array>

#include "vault/fresh_buffer.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace pavix {

namespace {

constexpr const char* kInvalidSymbolText = "Invalid symbol {}, offset {}.";
constexpr const char* kInvalidLengthText = "Invalid input length: {}";
constexpr const char* kInvalidLastSymbolText = "Invalid last symbol {}, offset {}.";
constexpr const char* kInvalidPaddingText = "Invalid padding";

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t kInvalid = 0xFF;
constexpr uint8_t kPad = '=';

constexpr std::array<uint8_t, 256> make_decode_table() {
  std::array<uint8_t, 256> table{};
  for (auto& entry : table) {
    entry = kInvalid;
  }
  for (uint8_t i = 0; i < 64; ++i) {
    table[static_cast<uint8_t>(kAlphabet[i])] = i;
  }
  return table;
}

constexpr std::array<uint8_t, 256> kDecode = make_decode_table();

// Fills each "{}" of the pattern with the next value.
std::string fill(std::string_view pattern, std::initializer_list<std::size_t> values) {
  std::string out;
  auto value = values.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}' &&
        value != values.end()) {
      out += std::to_string(*value++);
      ++i;
      continue;
    }
    out.push_back(pattern[i]);
  }
  return out;
}

Base64Error invalid_symbol(std::size_t offset, uint8_t symbol) {
  return {.kind = Base64Error::Kind::InvalidSymbol, .symbol = symbol, .offset = offset};
}

}  // namespace

std::string Base64Error::text() const {
  switch (kind) {
    case Kind::InvalidSymbol:
      return fill(kInvalidSymbolText, {symbol, offset});
    case Kind::InvalidLength:
      return fill(kInvalidLengthText, {length});
    case Kind::InvalidLastSymbol:
      return fill(kInvalidLastSymbolText, {symbol, offset});
    case Kind::InvalidPadding:
      return kInvalidPaddingText;
  }
  return {};
}

void base64_encode_into(std::span<const uint8_t> bytes, char* o) {
  const uint8_t* in = bytes.data();
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3, o += 4) {
    uint32_t n = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
    o[0] = kAlphabet[(n >> 18) & 63];
    o[1] = kAlphabet[(n >> 12) & 63];
    o[2] = kAlphabet[(n >> 6) & 63];
    o[3] = kAlphabet[n & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    uint32_t n = uint32_t{in[i]} << 16;
    if (rest == 2) {
      n |= uint32_t{in[i + 1]} << 8;
    }
    o[0] = kAlphabet[(n >> 18) & 63];
    o[1] = kAlphabet[(n >> 12) & 63];
    o[2] = rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    o[3] = '=';
  }
}

std::string base64_encode(std::span<const uint8_t> bytes) {
  std::string out(base64_encoded_size(bytes.size()), '=');
  base64_encode_into(bytes, out.data());
  return out;
}

namespace {

#if defined(__x86_64__)

// 32 symbols to 24 bytes per step (the nibble-table method of Muła and Lemire). Each block is
// checked whole before it is written, and every write stays behind the next read, so the input
// may be the output. The 32-byte stores spill 8 bytes past the block's 24, so the loop stops
// while 44 symbols remain. Gives the count of symbols decoded.
__attribute__((target("avx2"))) std::size_t decode_clean_blocks_avx2(const uint8_t* in,
                                                                      std::size_t body,
                                                                      uint8_t* out) {
  const __m256i lut_lo = _mm256_setr_epi8(
      0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B,
      0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B,
      0x1B, 0x1A);
  const __m256i lut_hi = _mm256_setr_epi8(
      0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10,
      0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10,
      0x10, 0x10);
  const __m256i lut_roll = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0,
                                            0, 0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0,
                                            0, 0);
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i slash = _mm256_set1_epi8(0x2F);
  const __m256i pack_pairs = _mm256_set1_epi32(0x01400140);
  const __m256i pack_quads = _mm256_set1_epi32(0x00011000);
  const __m256i order = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,
                                         2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
  std::size_t i = 0;
  for (; i + 44 <= body; i += 32, out += 24) {
    const __m256i symbols = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const __m256i hi = _mm256_and_si256(_mm256_srli_epi32(symbols, 4), nibble);
    const __m256i lo = _mm256_and_si256(symbols, nibble);
    if (!_mm256_testz_si256(_mm256_shuffle_epi8(lut_lo, lo), _mm256_shuffle_epi8(lut_hi, hi))) {
      break;
    }
    const __m256i roll =
        _mm256_shuffle_epi8(lut_roll, _mm256_add_epi8(_mm256_cmpeq_epi8(symbols, slash), hi));
    const __m256i values = _mm256_add_epi8(symbols, roll);
    const __m256i pairs = _mm256_maddubs_epi16(values, pack_pairs);
    const __m256i quads = _mm256_madd_epi16(pairs, pack_quads);
    const __m256i bytes =
        _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(quads, order), lanes);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
  }
  return i;
}

std::size_t decode_clean_blocks(const uint8_t* in, std::size_t body, uint8_t* out) {
  static const bool has_avx2 = __builtin_cpu_supports("avx2");
  return has_avx2 ? decode_clean_blocks_avx2(in, body, out) : 0;
}

#else

std::size_t decode_clean_blocks(const uint8_t*, std::size_t, uint8_t*) {
  return 0;
}

#endif

// Decodes into out, which may be the input itself: each quad is read whole before its three
// bytes are written, and writes trail reads. Gives the number of bytes written.
std::expected<std::size_t, Base64Error> decode_into(const uint8_t* in, std::size_t size,
                                                    uint8_t* out) {
  const std::size_t rem = size % 4;

  // A stray last byte (typically a line feed) is reported before anything else.
  if (rem == 1) {
    uint8_t last = in[size - 1];
    if (last != kPad && kDecode[last] == kInvalid) {
      return std::unexpected(invalid_symbol(size - 1, last));
    }
  }

  // Every complete quad but the last one, which may carry padding.
  std::size_t body = size - rem;
  if (rem == 0 && body >= 4) {
    body -= 4;
  }

  // Clean runs go 32 symbols at a time; the first block with any fault, and the rest, take the
  // symbol-by-symbol loop, which names the fault.
  const std::size_t fast = decode_clean_blocks(in, body, out);
  uint8_t* o = out + fast / 4 * 3;
  for (std::size_t i = fast; i < body; i += 4, o += 3) {
    const uint32_t a = kDecode[in[i]];
    const uint32_t b = kDecode[in[i + 1]];
    const uint32_t c = kDecode[in[i + 2]];
    const uint32_t d = kDecode[in[i + 3]];
    // Valid symbols are below 64; the table's invalid mark has the two top bits set.
    if (((a | b | c | d) & 0xC0) != 0) {
      for (std::size_t j = 0; j < 4; ++j) {
        if (kDecode[in[i + j]] == kInvalid) {
          return std::unexpected(invalid_symbol(i + j, in[i + j]));
        }
      }
    }
    const uint32_t n = (a << 18) | (b << 12) | (c << 6) | d;
    o[0] = static_cast<uint8_t>(n >> 16);
    o[1] = static_cast<uint8_t>(n >> 8);
    o[2] = static_cast<uint8_t>(n);
  }

  std::array<uint8_t, 4> morsels{};
  std::size_t symbols = 0;
  std::size_t pads = 0;
  std::size_t first_pad = 0;
  uint8_t last_symbol = 0;
  for (std::size_t k = 0; body + k < size; ++k) {
    uint8_t b = in[body + k];
    if (b == kPad) {
      // Padding may only follow two or three symbols of the last quad.
      if (k < 2) {
        return std::unexpected(invalid_symbol(body + k, b));
      }
      if (pads == 0) {
        first_pad = k;
      }
      ++pads;
      continue;
    }
    if (pads > 0) {
      return std::unexpected(invalid_symbol(body + first_pad, kPad));
    }
    uint8_t value = kDecode[b];
    if (value == kInvalid) {
      return std::unexpected(invalid_symbol(body + k, b));
    }
    last_symbol = b;
    morsels[symbols++] = value;
  }

  if (size != 0 && symbols < 2) {
    return std::unexpected(
        Base64Error{.kind = Base64Error::Kind::InvalidLength, .length = body + symbols});
  }
  if ((pads + symbols) % 4 != 0) {
    return std::unexpected(Base64Error{.kind = Base64Error::Kind::InvalidPadding});
  }

  const std::size_t tail_bytes = symbols * 6 / 8;
  uint32_t n = (uint32_t{morsels[0]} << 26) | (uint32_t{morsels[1]} << 20) |
               (uint32_t{morsels[2]} << 14) | (uint32_t{morsels[3]} << 8);
  const uint32_t unused_mask = tail_bytes == 0 ? ~uint32_t{0} : ~uint32_t{0} >> (tail_bytes * 8);
  if ((n & unused_mask) != 0) {
    return std::unexpected(Base64Error{.kind = Base64Error::Kind::InvalidLastSymbol,
                                       .symbol = last_symbol,
                                       .offset = body + symbols - 1});
  }
  for (std::size_t i = 0; i < tail_bytes; ++i) {
    o[i] = static_cast<uint8_t>(n >> (24 - 8 * i));
  }
  return body / 4 * 3 + tail_bytes;
}

}  // namespace

std::expected<std::vector<uint8_t>, Base64Error> base64_decode(std::string_view text) {
  std::vector<uint8_t> out(text.size() / 4 * 3 + 3);
  auto size = decode_into(reinterpret_cast<const uint8_t*>(text.data()), text.size(), out.data());
  if (!size) {
    return std::unexpected(size.error());
  }
  out.resize(*size);
  return out;
}

std::expected<std::string, Base64Error> base64_decode_to_string(std::string_view text) {
  std::string out;
  std::expected<std::size_t, Base64Error> size = 0;
  out.resize_and_overwrite(text.size() / 4 * 3 + 3, [&](char* buffer, std::size_t capacity) {
    advise_huge_pages(buffer, capacity);
    size = decode_into(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                       reinterpret_cast<uint8_t*>(buffer));
    return size ? *size : 0;
  });
  if (!size) {
    return std::unexpected(size.error());
  }
  return out;
}

std::expected<std::size_t, Base64Error> base64_decode_into(std::string_view text, char* out) {
  return decode_into(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                     reinterpret_cast<uint8_t*>(out));
}

std::expected<void, Base64Error> base64_decode_in_place(std::string& text) {
  return base64_decode_to_front(text, 0, text.size());
}

std::expected<void, Base64Error> base64_decode_to_front(std::string& buffer, std::size_t offset,
                                                        std::size_t length) {
  auto* bytes = reinterpret_cast<uint8_t*>(buffer.data());
  // Writing behind the reads is safe however far behind: decode_into reads each quad whole
  // before it writes.
  auto size = decode_into(bytes + offset, length, bytes);
  if (!size) {
    return std::unexpected(size.error());
  }
  buffer.resize(*size);
  return {};
}

}  // namespace pavix
