// The hash-and-displace lookup shared by the build-time tables (page files, permitted commands).
// cmake/phash.py builds the seeds and slots with the same arithmetic.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace pavix::config::phash {

inline constexpr int32_t kEmptySlot = -1;

constexpr uint64_t hash(std::string_view key) {
  uint64_t h = 14695981039346656037ULL;
  for (unsigned char c : key) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  return h;
}

constexpr uint64_t mix(uint64_t h, uint64_t seed) {
  uint64_t x = h ^ seed;
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  return x;
}

struct Table {
  std::span<const uint32_t> seeds;  // one per bucket
  std::span<const int32_t> slots;   // entry index, or kEmptySlot
};

// The only candidate entry for key; the caller compares it once.
constexpr int32_t candidate(const Table& table, std::string_view key) {
  if (table.seeds.empty() || table.slots.empty()) {
    return kEmptySlot;
  }
  const uint64_t h = hash(key);
  const uint32_t seed = table.seeds[h % table.seeds.size()];
  return table.slots[mix(h, seed) % table.slots.size()];
}

}  // namespace pavix::config::phash
