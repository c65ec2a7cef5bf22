// The random source of every salt and nonce.
#include "vault/random.h"

#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>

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

}  // namespace pavix
