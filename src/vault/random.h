// Salts and nonces from OpenSSL's CSPRNG (a per-thread generator seeded by the system).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace pavix {

// Fills out; a generator that cannot deliver ends the process.
void fill_random(std::span<uint8_t> out);

// byte_count random bytes as lower-case hex: names no other writer draws.
std::string random_hex(std::size_t byte_count);

template <std::size_t N>
std::array<uint8_t, N> random_array() {
  std::array<uint8_t, N> out;
  fill_random(out);
  return out;
}

}  // namespace pavix
