// The byte-level JSON scanner under every reader: whitespace, literals, numbers,
// strings, skipped values, nesting depth and error positions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "vault/json/json_error.h"
#include "vault/secure_wipe.h"

namespace pavix::json {

template <typename T = void>
using Parsed = std::expected<T, Error>;

inline constexpr int kEof = -1;
// Containers may nest this deep, counted from the top-level value.
inline constexpr uint32_t kMaxDepth = 128;

struct Number {
  enum class Kind : uint8_t { UInt, Int, Float };
  Kind kind = Kind::UInt;
  uint64_t u = 0;
  int64_t i = 0;
  double f = 0;

  // "integer `5`" or "floating point `0.5`".
  std::string found() const;
};

class Reader {
 public:
  explicit Reader(std::string_view input) : data_(input.data()), size_(input.size()) {}
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  // Keys and skipped strings pass through the scratch buffer; any of them may be a secret.
  ~Reader() {
    wipe_string(scratch_);
  }

  // How far the input is read.
  size_t offset() const {
    return index_;
  }
  int peek() const {
    return index_ < size_ ? static_cast<uint8_t>(data_[index_]) : kEof;
  }
  void eat() {
    ++index_;
  }
  // Steps over bytes the caller has checked by other means.
  void step_over(size_t count) {
    index_ += count;
  }
  // Skips whitespace and peeks at the byte after it.
  int parse_whitespace();

  // An error at the bytes read so far, or including the byte peeked at.
  Error error(std::string_view message) const;
  Error peek_error(std::string_view message) const;
  // Gives a data error (which has no position) the position reached now.
  void fix_position(Error& error) const;

  Parsed<> parse_ident(std::string_view rest);
  // After the sign, if any, has been eaten.
  Parsed<Number> parse_integer(bool positive);
  // After the opening quotation mark: the decoded text into out (replaced).
  Parsed<> parse_str(std::string& out);
  // The same checks and errors as parse_str, without keeping the text (large values cost
  // no copy). May use scratch().
  Parsed<> check_str();
  Parsed<> parse_object_colon();
  // Skips one well-formed value of any kind.
  Parsed<> ignore_value();
  // From now on every skip fails: a reader that must check each byte as the value tree does
  // cannot pass over what the tree would check more strictly.
  void refuse_skips() {
    refuse_skips_ = true;
  }

  // Around a container: check the nesting limit before the bracket is eaten.
  Parsed<> enter_container();
  void leave_container() {
    --depth_;
  }

  // Inside an array: true when an element follows, false at the closing bracket (not eaten).
  Parsed<bool> next_element(bool& first);
  // Inside an object: true when a key follows (its quotation mark not yet eaten).
  Parsed<bool> next_key(bool& first);
  Parsed<> end_seq();
  Parsed<> end_map();
  // After the top-level value: nothing but whitespace may follow.
  Parsed<> end();

  // The invalid-type error for the value ahead, read far enough to describe it.
  Error peek_invalid_type(std::string_view expected);

  // A reusable buffer for keys and skipped strings.
  std::string& scratch() {
    return scratch_;
  }

 private:
  Position position_of(size_t index) const;
  int next_char() {
    return index_ < size_ ? static_cast<uint8_t>(data_[index_++]) : kEof;
  }
  int peek_or_null() const {
    return index_ < size_ ? static_cast<uint8_t>(data_[index_]) : 0;
  }
  // Moves to the next '"', '\\' or control byte; true when a byte >= 0x80 was passed.
  bool skip_to_string_stop();
  // Inside a string: the index of its closing quotation mark (or the end of the input).
  size_t raw_string_end() const;
  Parsed<> parse_escape(std::string& out);
  Parsed<> parse_unicode_escape(std::string& out);
  Parsed<uint16_t> decode_hex_escape();
  Parsed<> ignore_str();
  Parsed<> ignore_escape();
  Parsed<> ignore_integer();
  Parsed<> ignore_decimal();
  Parsed<> ignore_exponent();
  Parsed<Number> parse_number(bool positive, uint64_t significand);
  Parsed<double> parse_long_integer(bool positive, uint64_t significand);
  Parsed<double> parse_decimal(bool positive, uint64_t significand, int32_t exponent);
  Parsed<double> parse_decimal_overflow(bool positive, uint64_t significand, int32_t exponent);
  Parsed<double> parse_exponent(bool positive, uint64_t significand, int32_t starting_exp);
  Parsed<double> parse_exponent_overflow(bool positive, bool zero_significand, bool positive_exp);
  Parsed<double> f64_from_parts(bool positive, uint64_t significand, int32_t exponent);

  const char* data_;
  size_t size_;
  size_t index_ = 0;
  uint32_t depth_ = 0;
  // Where the number being read began, its sign included.
  size_t number_start_ = 0;
  std::string scratch_;
  std::vector<char> frames_;
  bool refuse_skips_ = false;
};

// True when the bytes form valid UTF-8 (no surrogates, no overlong forms, <= U+10FFFF).
bool is_valid_utf8(std::string_view bytes);
// The size of the one valid UTF-8 sequence that starts at p (left > 0 bytes on), or 0.
size_t utf8_sequence_size(const uint8_t* p, size_t left);

}  // namespace pavix::json
