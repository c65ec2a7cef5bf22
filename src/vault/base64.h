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

constexpr std::size_t base64_encoded_size(std::size_t byte_count) {
  return (byte_count + 2) / 3 * 4;
}

std::string base64_encode(std::span<const uint8_t> bytes);
// Writes exactly base64_encoded_size(bytes.size()) characters, padding included.
void base64_encode_into(std::span<const uint8_t> bytes, char* out);

std::expected<std::vector<uint8_t>, Base64Error> base64_decode(std::string_view text);
// The bytes in a string sized once, with nothing written twice.
std::expected<std::string, Base64Error> base64_decode_to_string(std::string_view text);
// Writes the bytes into out, which has room for text.size() / 4 * 3 + 3 of them (out may be the
// text itself); the count written.
std::expected<std::size_t, Base64Error> base64_decode_into(std::string_view text, char* out);
// Replaces the text by the bytes it encodes, in its own buffer; on an error the text is
// left partly overwritten, with the error as base64_decode reports it.
std::expected<void, Base64Error> base64_decode_in_place(std::string& text);
// The same for the text at [offset, offset + length) of buffer: the bytes land at its start and
// the buffer is cut to them. Error offsets count from the text's own start.
std::expected<void, Base64Error> base64_decode_to_front(std::string& buffer, std::size_t offset,
                                                        std::size_t length);

}  // namespace pavix
