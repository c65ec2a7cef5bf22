// The escaping rule shared by every JSON writer of the vault.
#include "vault/json/json_writer.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "vault/json/json_words.h"

namespace pavix::json {

namespace {

// 0: copy as is; otherwise the letter after the backslash, or 'u' for \u00XX.
constexpr std::array<char, 256> kEscapes = [] {
  std::array<char, 256> table{};
  for (int c = 0; c < 0x20; ++c) {
    table[static_cast<size_t>(c)] = 'u';
  }
  table['\b'] = 'b';
  table['\t'] = 't';
  table['\n'] = 'n';
  table['\f'] = 'f';
  table['\r'] = 'r';
  table['"'] = '"';
  table['\\'] = '\\';
  return table;
}();

}  // namespace

size_t json_string_size(std::string_view text) {
  size_t size = text.size() + 2;
  size_t i = 0;
  while (i < text.size()) {
    while (text.size() - i >= 8) {
      uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      if (has_string_stop(word) != 0) {
        break;
      }
      i += 8;
    }
    if (i == text.size()) {
      break;
    }
    const char escape = kEscapes[static_cast<uint8_t>(text[i++])];
    size += escape == 0 ? 0 : escape == 'u' ? 5 : 1;
  }
  return size;
}

void write_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  const size_t old_size = out.size();
  // The exact size: a worst-case reservation would make every large text cost six times
  // its length, and would outgrow buffers that their writers sized exactly.
  out.resize_and_overwrite(old_size + json_string_size(text), [&](char* buffer, size_t) {
    char* p = buffer + old_size;
    *p++ = '"';
    size_t i = 0;
    while (i < text.size()) {
      // Runs without anything to escape are copied a word at a time.
      while (text.size() - i >= 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        if (has_string_stop(word) != 0) {
          break;
        }
        std::memcpy(p, &word, 8);
        p += 8;
        i += 8;
      }
      if (i == text.size()) {
        break;
      }
      const auto byte = static_cast<uint8_t>(text[i++]);
      const char escape = kEscapes[byte];
      if (escape == 0) {
        *p++ = static_cast<char>(byte);
        continue;
      }
      *p++ = '\\';
      *p++ = escape;
      if (escape == 'u') {
        *p++ = '0';
        *p++ = '0';
        *p++ = kHex[byte >> 4];
        *p++ = kHex[byte & 0xF];
      }
    }
    *p++ = '"';
    return static_cast<size_t>(p - buffer);
  });
}

}  // namespace pavix::json
