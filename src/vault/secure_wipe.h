// The one way the vault core overwrites secrets: writes the optimiser may not remove.
#pragma once

#include <openssl/crypto.h>

#include <cstddef>
#include <span>
#include <string>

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

// Overwrites every byte the string owns (up to its capacity, the short-string buffer included),
// then empties it.
inline void wipe_string(std::string& text) {
  // Growing to the capacity never reallocates, so every byte the string owns becomes
  // addressable; resize zero-fills the tail, the cleanse covers the rest.
  text.resize(text.capacity());
  secure_wipe(text.data(), text.size());
  text.clear();
}

}  // namespace pavix
