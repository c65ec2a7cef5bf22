// A strict walk over the one layout the compact writer produces; the first byte off that
// layout ends it.
#include "vault/canonical_groups.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vault/json/json_reader.h"
#include "vault/json/json_words.h"
#include "vault/secure_wipe.h"

namespace pavix {

namespace {

// Printable ASCII that a string holds as it is: not the quotation mark, not the backslash.
constexpr auto kPlain = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) {
    plain[c] = c != '"' && c != '\\';
  }
  return plain;
}();

class Walk {
 public:
  explicit Walk(std::string_view text) : text_(text) {}

  // Literals have their size fixed where they are written, so the comparison is a few
  // instructions, not a call.
  template <size_t N>
  bool literal(const char (&expected)[N]) {
    constexpr size_t size = N - 1;
    if (text_.size() - at_ < size || std::memcmp(text_.data() + at_, expected, size) != 0) {
      return false;
    }
    at_ += size;
    return true;
  }

  bool literal(char expected) {
    if (at_ >= text_.size() || text_[at_] != expected) {
      return false;
    }
    ++at_;
    return true;
  }

  // A string as write_json_string writes it, valid UTF-8; gives its text with the quotation
  // marks.
  bool string(std::string_view* out = nullptr) {
    const size_t start = at_;
    if (!literal('"')) {
      return false;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(text_.data());
    for (;;) {
      // Runs of printable ASCII, the bulk of every cell, go eight bytes at a time, then by a
      // byte at a time without tests.
      while (text_.size() - at_ >= 8) {
        uint64_t word;
        std::memcpy(&word, bytes + at_, 8);
        if (((word & json::kHighs) | json::has_string_stop(word)) != 0) {
          break;
        }
        at_ += 8;
      }
      while (at_ < text_.size() && kPlain[bytes[at_]]) {
        ++at_;
      }
      if (at_ >= text_.size()) {
        return false;
      }
      const uint8_t c = bytes[at_];
      if (c >= 0x80) {
        const size_t size = json::utf8_sequence_size(bytes + at_, text_.size() - at_);
        if (size == 0) {
          return false;
        }
        at_ += size;
        continue;
      }
      ++at_;
      if (c == '"') {
        break;
      }
      if (c < 0x20) {
        return false;
      }
      if (c == '\\' && !escape()) {
        return false;
      }
    }
    if (out != nullptr) {
      *out = text_.substr(start, at_ - start);
    }
    return true;
  }

  bool boolean() {
    return literal("true") || literal("false");
  }

  // "," before the next element, or the closing bracket.
  bool more(char close, bool& first) {
    if (literal(close)) {
      return false;
    }
    if (!first && !literal(',')) {
      failed_ = true;
      return false;
    }
    first = false;
    return true;
  }

  bool failed() const {
    return failed_;
  }
  size_t offset() const {
    return at_;
  }

 private:
  // Only the writer's escapes: the two-letter ones, and \u00xx (lower-case) for the other
  // control characters.
  bool escape() {
    if (at_ >= text_.size()) {
      return false;
    }
    const char c = text_[at_++];
    switch (c) {
      case '"': case '\\': case 'b': case 't': case 'n': case 'f': case 'r': return true;
      case 'u': break;
      default: return false;
    }
    if (!literal("00") || at_ + 2 > text_.size()) {
      return false;
    }
    const char high = text_[at_];
    const char low = text_[at_ + 1];
    at_ += 2;
    const bool low_hex = (low >= '0' && low <= '9') || (low >= 'a' && low <= 'f');
    if (!low_hex || (high != '0' && high != '1')) {
      return false;
    }
    const int value = (high - '0') * 16 + (low <= '9' ? low - '0' : low - 'a' + 10);
    return value != '\b' && value != '\t' && value != '\n' && value != '\f' && value != '\r';
  }

  std::string_view text_;
  size_t at_ = 0;
  bool failed_ = false;
};

bool column(Walk& w) {
  return w.literal("{\"id\":") && w.string() && w.literal(",\"name\":") && w.string() &&
         w.literal(",\"isPassword\":") && w.boolean() && w.literal("}");
}

bool row(Walk& w, std::vector<std::string_view>& keys) {
  if (!(w.literal("{\"id\":") && w.string() && w.literal(",\"cells\":{"))) {
    return false;
  }
  keys.clear();
  bool first = true;
  while (w.more('}', first)) {
    std::string_view key;
    if (!(w.string(&key) && w.literal(':') && w.string())) {
      return false;
    }
    // Canonical escaping is one-to-one, so equal texts are equal ids. Ids of one row mostly
    // differ in their last character, which is compared first.
    for (std::string_view seen : keys) {
      if (seen.size() == key.size() && seen[seen.size() - 2] == key[key.size() - 2] &&
          std::memcmp(seen.data(), key.data(), key.size()) == 0) {
        return false;
      }
    }
    keys.push_back(key);
  }
  return !w.failed() && w.literal("}");
}

bool group(Walk& w, std::vector<std::string_view>& keys) {
  if (!(w.literal("{\"id\":") && w.string() && w.literal(",\"name\":") && w.string() &&
        w.literal(",\"columns\":["))) {
    return false;
  }
  bool first = true;
  while (w.more(']', first)) {
    if (!column(w)) {
      return false;
    }
  }
  if (w.failed() || !w.literal(",\"rows\":[")) {
    return false;
  }
  first = true;
  while (w.more(']', first)) {
    if (!row(w, keys)) {
      return false;
    }
  }
  return !w.failed() && w.literal("}");
}

}  // namespace

size_t canonical_groups_length(std::string_view text) {
  Walk w(text);
  if (!w.literal("[")) {
    return std::string_view::npos;
  }
  std::vector<std::string_view> keys;
  bool first = true;
  while (w.more(']', first)) {
    if (!group(w, keys)) {
      return std::string_view::npos;
    }
  }
  // Outside strings only ASCII matches the layout, and every string's bytes were checked.
  if (w.failed()) {
    return std::string_view::npos;
  }
  return w.offset();
}

std::optional<CompactedGroups> compact_canonical_groups(std::string_view text) {
  CompactedGroups compacted;
  size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  bool gap = false;
  bool last_word = false;
  bool split = false;
  size_t at = 0;
  compacted.text.resize_and_overwrite(text.size(), [&](char* out, size_t) {
    size_t kept = 0;
    for (; at < text.size(); ++at) {
      const char c = text[at];
      if (in_string) {
        last_word = false;
        out[kept++] = c;
        if (escaped) {
          escaped = false;
        } else if (c == '\\') {
          escaped = true;
        } else if (c == '"') {
          in_string = false;
        }
        continue;
      }
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        gap = true;
        continue;
      }
      // Whitespace within a word ("tr ue") or between two words is no gap between tokens.
      const bool word = std::isalnum(static_cast<unsigned char>(c)) != 0;
      if (gap && word && last_word) {
        split = true;
        break;
      }
      gap = false;
      last_word = word;
      out[kept++] = c;
      if (c == '"') {
        in_string = true;
      } else if (c == '[' || c == '{') {
        ++depth;
      } else if ((c == ']' || c == '}') && depth > 0 && --depth == 0) {
        ++at;
        break;
      }
    }
    return kept;
  });
  // The cells may be secrets: a text that is not taken is wiped before it goes.
  if (split || depth != 0 ||
      canonical_groups_length(compacted.text) != compacted.text.size()) {
    wipe_string(compacted.text);
    return std::nullopt;
  }
  compacted.consumed = at;
  return compacted;
}

bool is_canonical_groups_text(std::string_view text) {
  return canonical_groups_length(text) == text.size();
}

}  // namespace pavix
