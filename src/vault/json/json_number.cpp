// Numbers: integers kept exact while they fit, everything else as a double.
#include <algorithm>
#include <charconv>
#include <system_error>

#include "vault/json/json_found.h"
#include "vault/json/json_messages.h"
#include "vault/json/json_reader.h"

namespace pavix::json {

namespace {

namespace msg = messages;

// True when a * 10 + b would not fit below limit.
constexpr bool overflows(uint64_t a, uint64_t b, uint64_t limit) {
  // limit / 10 and limit % 10 split the bound: for UINT64_MAX these are 1844674407370955161 and 5,
  // so that prefix followed by the digit 6 overflows while 5 still fits.
  return a >= limit / 10 && (a > limit / 10 || b > limit % 10);
}

// Counts the digits of n; 0 counts as one digit.
int64_t decimal_digits(uint64_t n) {
  int64_t count = 1;
  while (n >= 10) {
    n /= 10;
    ++count;
  }
  return count;
}

bool is_digit(int c) {
  return c >= '0' && c <= '9';
}

}  // namespace

// Returns an empty string for a kind outside the three listed.
std::string Number::found() const {
  switch (kind) {
    case Kind::UInt: return found_unsigned(u);
    case Kind::Int: return found_signed(i);
    case Kind::Float: return found_float(f);
  }
  return {};
}

Parsed<Number> Reader::parse_integer(bool positive) {
  // The callers have just eaten the minus sign, if any.
  number_start_ = positive ? index_ : index_ - 1;
  const int first = next_char();
  if (first == kEof) {
    return std::unexpected(error(msg::kEofValue));
  }
  if (first == '0') {
    // There can be only one leading zero.
    if (is_digit(peek_or_null())) {
      return std::unexpected(peek_error(msg::kInvalidNumber));
    }
    return parse_number(positive, 0);
  }
  if (!is_digit(first) ) {
    return std::unexpected(error(msg::kInvalidNumber));
  }
  uint64_t significand = static_cast<uint64_t>(first - '0');
  for (;;) {
    const int c = peek_or_null();
    if (!is_digit(c)) {
      return parse_number(positive, significand);
    }
    const auto digit = static_cast<uint64_t>(c - '0');
    // Once the next digit would push past UINT64_MAX, the whole token becomes a double.
    if (overflows(significand, digit, UINT64_MAX)) {
      auto f = parse_long_integer(positive, significand);
      if (!f) {
        return std::unexpected(std::move(f.error()));
      }
      // Such integers are Float even when positive, e.g. 18446744073709551616.
      return Number{Number::Kind::Float, 0, 0, *f};
    }
    eat();
    significand = significand * 10 + digit;
  }
}

Parsed<Number> Reader::parse_number(bool positive, uint64_t significand) {
  const int c = peek_or_null();
  if (c == '.' || c == 'e' || c == 'E') {
    auto f = c == '.' ? parse_decimal(positive, significand, 0)
                      : parse_exponent(positive, significand, 0);
    if (!f) {
      return std::unexpected(std::move(f.error()));
    }
    return Number{Number::Kind::Float, 0, 0, *f};
  }
  if (positive) {
    return Number{Number::Kind::UInt, significand, 0, 0};
  }
  // -0 and magnitudes beyond the signed range become doubles.
  const auto negated = static_cast<int64_t>(0 - significand);
  if (negated >= 0) {
    return Number{Number::Kind::Float, 0, 0, -static_cast<double>(significand)};
  }
  return Number{Number::Kind::Int, 0, negated, 0};
}

// Digits beyond the 64-bit significand are eaten and each only raises the exponent by one; the
// value itself comes from the text, so these counts serve only the out-of-range test.
Parsed<double> Reader::parse_long_integer(bool positive, uint64_t significand) {
  int32_t exponent = 0;
  for (;;) {
    const int c = peek_or_null();
    if (is_digit(c)) {
      eat();
      ++exponent;
      continue;
    }
    if (c == '.') {
      return parse_decimal(positive, significand, exponent);
    }
    if (c == 'e' || c == 'E') {
      return parse_exponent(positive, significand, exponent);
    }
    return f64_from_parts(positive, significand, exponent);
  }
}

// Entered on the '.', which it eats. after_point counts fraction digits as a negative exponent,
// e.g. "1.25" leaves significand 125 and exponent -2.
Parsed<double> Reader::parse_decimal(bool positive, uint64_t significand, int32_t exponent) {
  eat();
  int32_t after_point = 0;
  for (int c = peek_or_null(); is_digit(c); c = peek_or_null()) {
    const auto digit = static_cast<uint64_t>(c - '0');
    if (overflows(significand, digit, UINT64_MAX)) {
      return parse_decimal_overflow(positive, significand, exponent + after_point);
    }
    eat();
    significand = significand * 10 + digit;
    --after_point;
  }
  // A point with no digit after it, as in "1." or "1.e5", fails at the peeked byte.
  if (after_point == 0) {
    return std::unexpected(peek_error(peek() == kEof ? msg::kEofValue : msg::kInvalidNumber));
  }
  const int c = peek_or_null();
  if (c == 'e' || c == 'E') {
    return parse_exponent(positive, significand, exponent + after_point);
  }
  return f64_from_parts(positive, significand, exponent + after_point);
}

Parsed<double> Reader::parse_decimal_overflow(bool positive, uint64_t significand,
                                              int32_t exponent) {
  // Further digits cannot change the double any more.
  while (is_digit(peek_or_null())) {
    eat();
  }
  const int c = peek_or_null();
  if (c == 'e' || c == 'E') {
    return parse_exponent(positive, significand, exponent);
  }
  return f64_from_parts(positive, significand, exponent);
}

Parsed<double> Reader::parse_exponent(bool positive, uint64_t significand, int32_t starting_exp) {
  // Eats the 'e' or 'E'; a sign is optional, but at least one digit must follow.
  eat();
  bool positive_exp = true;
  if (peek_or_null() == '+') {
    eat();
  } else if (peek_or_null() == '-') {
    eat();
    positive_exp = false;
  }
  const int first = next_char();
  if (first == kEof) {
    return std::unexpected(error(msg::kEofValue));
  }
  if (!is_digit(first)) {
    return std::unexpected(error(msg::kInvalidNumber));
  }
  int32_t exp = first - '0';
  for (int c = peek_or_null(); is_digit(c); c = peek_or_null()) {
    eat();
    const int32_t digit = c - '0';
    // The exponent digits stop accumulating once they would pass INT32_MAX.
    if (overflows(static_cast<uint64_t>(exp), static_cast<uint64_t>(digit), INT32_MAX)) {
      return parse_exponent_overflow(positive, significand == 0, positive_exp);
    }
    exp = exp * 10 + digit;
  }
  // Adding in 64 bits and clamping keeps a large starting_exp plus exp from wrapping.
  const int64_t wide = positive_exp ? int64_t{starting_exp} + exp : int64_t{starting_exp} - exp;
  const auto final_exp = static_cast<int32_t>(std::clamp<int64_t>(wide, INT32_MIN, INT32_MAX));
  return f64_from_parts(positive, significand, final_exp);
}

Parsed<double> Reader::parse_exponent_overflow(bool positive, bool zero_significand,
                                               bool positive_exp) {
  // An exponent past INT32_MAX that is positive, with a nonzero significand, is too large; a
  // negative one, or a zero significand, reads as zero with the input's sign.
  if (!zero_significand && positive_exp) {
    return std::unexpected(error(msg::kNumberOutOfRange));
  }
  while (is_digit(peek_or_null())) {
    eat();
  }
  return positive ? 0.0 : -0.0;
}

Parsed<double> Reader::f64_from_parts(bool positive, uint64_t significand, int32_t exponent) {
  // The scan checked the grammar; the value is read from the text itself, correctly rounded.
  double f = 0;
  // Reads from number_start_ to index_, the full token including the sign.
  const auto [end, ec] = std::from_chars(data_ + number_start_, data_ + index_, f);
  if (ec == std::errc::result_out_of_range) {
    // Beyond the largest double is an error; below the smallest reads as zero.
    if (significand != 0 && decimal_digits(significand) + int64_t{exponent} > 0) {
      return std::unexpected(error(msg::kNumberOutOfRange));
    }
    return positive ? 0.0 : -0.0;
  }
  return f;
}

}  // namespace pavix::json
