// The random source of every salt and nonce.
#include "vault/random.h"

#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace pavix {

void fill_random(std::span<uint8_t> out) {
  if (out.empty()) {
    return;
  }
  // Nothing sensible can go on without randomness: a fixed salt or nonce would be far worse.
  if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) {
    std::fputs("pavix: the random generator failed\n", stderr);
    std::abort();
  }
}

std::string random_hex(std::size_t byte_count) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string bytes(byte_count, '\0');
  fill_random(std::span(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()));
  std::string hex;
  hex.reserve(2 * byte_count);
  for (unsigned char byte : bytes) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0x0f];
  }
  return hex;
}

}  // namespace pavix
