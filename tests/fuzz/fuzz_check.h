// What every harness checks: a broken invariant aborts, so libFuzzer keeps the input.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vault/json/json_error.h"

namespace pavix::fuzz {

[[noreturn]] inline void fail(std::string_view what, std::string_view detail = {}) {
  std::fprintf(stderr, "invariant broken: %.*s %.*s\n", static_cast<int>(what.size()), what.data(),
               static_cast<int>(detail.size()), detail.data());
  std::abort();
}

inline void check(bool holds, std::string_view what, std::string_view detail = {}) {
  if (!holds) {
    fail(what, detail);
  }
}

inline std::string_view as_text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A text reader's error names a line that exists and a column that does not pass its end.
inline void check_points_inside(const json::Error& error, std::string_view input) {
  check(error.position().has_value(), "text reader error without a position", error.text());
  const auto [line, column] = *error.position();
  size_t start = 0;
  for (uint64_t l = 1; l < line; ++l) {
    start = input.find('\n', start);
    check(start != std::string_view::npos, "error line past the input", error.text());
    ++start;
  }
  check(line >= 1, "error line 0", error.text());
  const size_t end = std::min(input.find('\n', start), input.size());
  check(column <= end - start, "error column past its line", error.text());
}

// Reads input; on success writes it with each writer and reads that back equal.
template <typename Read, typename... Writers>
void check_text_reader(std::string_view input, Read read, Writers... writers) {
  auto record = read(input);
  if (!record) {
    check_points_inside(record.error(), input);
    return;
  }
  auto round_trip = [&](auto write) {
    const std::string written = write(*record);
    auto again = read(written);
    if (!again) {
      fail("written record does not read back", again.error().text());
    }
    check(*again == *record, "written record reads back different", written);
  };
  (round_trip(writers), ...);
}

}  // namespace pavix::fuzz
