// Base64: decoding accepts only the one canonical text of each byte string, so what decodes
// encodes back to the input; every byte string encodes to a text that decodes back to it;
// a rejected symbol is the byte at the offset it names.
#include <span>

#include "fuzz_check.h"
#include "vault/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pavix;
  using fuzz::check;
  const std::string_view text = fuzz::as_text(data, size);

  auto decoded = base64_decode(text);
  if (decoded) {
    check(base64_encode(*decoded) == text, "decoded text is not canonical", text);
  } else if (decoded.error().kind == Base64Error::Kind::InvalidSymbol ||
             decoded.error().kind == Base64Error::Kind::InvalidLastSymbol) {
    const Base64Error& error = decoded.error();
    check(error.offset < size && data[error.offset] == error.symbol, "symbol error points elsewhere",
          error.text());
  }

  const std::string encoded = base64_encode(std::span(data, size));
  check(encoded.size() == (size + 2) / 3 * 4, "encoded length");
  auto back = base64_decode(encoded);
  check(back.has_value(), "encoded text does not decode", back ? std::string() : back.error().text());
  check(std::equal(back->begin(), back->end(), data, data + size) && back->size() == size,
        "encoded text decodes to other bytes");
  return 0;
}
