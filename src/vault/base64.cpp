// Base64 codec. Decoding checks quads in order and reports the first fault it meets; the last
// (possibly padded) quad is checked symbol by symbol, then its length, padding and unused bits.
#include "vault/base64.h"

#include <array>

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

  uint8_t* o = out;
  for (std::size_t i = 0; i < body; i += 4, o += 3) {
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
  out.resize_and_overwrite(text.size() / 4 * 3 + 3, [&](char* buffer, std::size_t) {
    size = decode_into(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                       reinterpret_cast<uint8_t*>(buffer));
    return size ? *size : 0;
  });
  if (!size) {
    return std::unexpected(size.error());
  }
  return out;
}

std::expected<void, Base64Error> base64_decode_in_place(std::string& text) {
  auto* bytes = reinterpret_cast<uint8_t*>(text.data());
  auto size = decode_into(bytes, text.size(), bytes);
  if (!size) {
    return std::unexpected(size.error());
  }
  text.resize(*size);
  return {};
}

}  // namespace pavix
