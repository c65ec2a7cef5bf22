// The one way the vault core overwrites secrets: writes the optimiser may not remove.
#pragma once

#include <openssl/crypto.h>

#include <cstddef>
#include <span>

namespace pavix {

inline void secure_wipe(void* data, std::size_t size) {
  if (size != 0) {
    OPENSSL_cleanse(data, size);
  }
}

template <typename T, std::size_t N>
void secure_wipe(std::span<T, N> bytes) {
  secure_wipe(bytes.data(), bytes.size_bytes());
}

}  // namespace pavix
