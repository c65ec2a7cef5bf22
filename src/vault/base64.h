// Standard padded Base64 (RFC 4648); the decoder accepts canonical text only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pavix {

struct Base64Error {
  enum class Kind { InvalidSymbol, InvalidLength, InvalidLastSymbol, InvalidPadding };

  Kind kind;
  // InvalidSymbol and InvalidLastSymbol: the byte and its offset in the text.
  uint8_t symbol = 0;
  std::size_t offset = 0;
  // InvalidLength: the count of symbols reported.
  std::size_t length = 0;

  // The decoder's text as the user sees it, e.g. "Invalid symbol 10, offset 4.".
  std::string text() const;

  friend bool operator==(const Base64Error&, const Base64Error&) = default;
};

std::string base64_encode(std::span<const uint8_t> bytes);
std::expected<std::vector<uint8_t>, Base64Error> base64_decode(std::string_view text);

}  // namespace pavix
