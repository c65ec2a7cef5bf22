// Numbers: integers kept exact while they fit, everything else as a double.
#include <algorithm>
#include <cmath>

#include "vault/json/json_found.h"
#include "vault/json/json_messages.h"
#include "vault/json/json_reader.h"

namespace pavix::json {

namespace {

namespace msg = messages;

constexpr double kPow10[] = {
    1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
    1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22, 1e23,
    1e24, 1e25, 1e26, 1e27, 1e28, 1e29, 1e30, 1e31,
    1e32, 1e33, 1e34, 1e35, 1e36, 1e37, 1e38, 1e39,
    1e40, 1e41, 1e42, 1e43, 1e44, 1e45, 1e46, 1e47,
    1e48, 1e49, 1e50, 1e51, 1e52, 1e53, 1e54, 1e55,
    1e56, 1e57, 1e58, 1e59, 1e60, 1e61, 1e62, 1e63,
    1e64, 1e65, 1e66, 1e67, 1e68, 1e69, 1e70, 1e71,
    1e72, 1e73, 1e74, 1e75, 1e76, 1e77, 1e78, 1e79,
    1e80, 1e81, 1e82, 1e83, 1e84, 1e85, 1e86, 1e87,
    1e88, 1e89, 1e90, 1e91, 1e92, 1e93, 1e94, 1e95,
    1e96, 1e97, 1e98, 1e99, 1e100, 1e101, 1e102, 1e103,
    1e104, 1e105, 1e106, 1e107, 1e108, 1e109, 1e110, 1e111,
    1e112, 1e113, 1e114, 1e115, 1e116, 1e117, 1e118, 1e119,
    1e120, 1e121, 1e122, 1e123, 1e124, 1e125, 1e126, 1e127,
    1e128, 1e129, 1e130, 1e131, 1e132, 1e133, 1e134, 1e135,
    1e136, 1e137, 1e138, 1e139, 1e140, 1e141, 1e142, 1e143,
    1e144, 1e145, 1e146, 1e147, 1e148, 1e149, 1e150, 1e151,
    1e152, 1e153, 1e154, 1e155, 1e156, 1e157, 1e158, 1e159,
    1e160, 1e161, 1e162, 1e163, 1e164, 1e165, 1e166, 1e167,
    1e168, 1e169, 1e170, 1e171, 1e172, 1e173, 1e174, 1e175,
    1e176, 1e177, 1e178, 1e179, 1e180, 1e181, 1e182, 1e183,
    1e184, 1e185, 1e186, 1e187, 1e188, 1e189, 1e190, 1e191,
    1e192, 1e193, 1e194, 1e195, 1e196, 1e197, 1e198, 1e199,
    1e200, 1e201, 1e202, 1e203, 1e204, 1e205, 1e206, 1e207,
    1e208, 1e209, 1e210, 1e211, 1e212, 1e213, 1e214, 1e215,
    1e216, 1e217, 1e218, 1e219, 1e220, 1e221, 1e222, 1e223,
    1e224, 1e225, 1e226, 1e227, 1e228, 1e229, 1e230, 1e231,
    1e232, 1e233, 1e234, 1e235, 1e236, 1e237, 1e238, 1e239,
    1e240, 1e241, 1e242, 1e243, 1e244, 1e245, 1e246, 1e247,
    1e248, 1e249, 1e250, 1e251, 1e252, 1e253, 1e254, 1e255,
    1e256, 1e257, 1e258, 1e259, 1e260, 1e261, 1e262, 1e263,
    1e264, 1e265, 1e266, 1e267, 1e268, 1e269, 1e270, 1e271,
    1e272, 1e273, 1e274, 1e275, 1e276, 1e277, 1e278, 1e279,
    1e280, 1e281, 1e282, 1e283, 1e284, 1e285, 1e286, 1e287,
    1e288, 1e289, 1e290, 1e291, 1e292, 1e293, 1e294, 1e295,
    1e296, 1e297, 1e298, 1e299, 1e300, 1e301, 1e302, 1e303,
    1e304, 1e305, 1e306, 1e307, 1e308,
};
constexpr int32_t kPow10Count = static_cast<int32_t>(sizeof kPow10 / sizeof kPow10[0]);

// True when a * 10 + b would not fit below limit.
constexpr bool overflows(uint64_t a, uint64_t b, uint64_t limit) {
  return a >= limit / 10 && (a > limit / 10 || b > limit % 10);
}

bool is_digit(int c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::string Number::found() const {
  switch (kind) {
    case Kind::UInt: return found_unsigned(u);
    case Kind::Int: return found_signed(i);
    case Kind::Float: return found_float(f);
  }
  return {};
}

Parsed<Number> Reader::parse_integer(bool positive) {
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
    if (overflows(significand, digit, UINT64_MAX)) {
      auto f = parse_long_integer(positive, significand);
      if (!f) {
        return std::unexpected(std::move(f.error()));
      }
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
    if (overflows(static_cast<uint64_t>(exp), static_cast<uint64_t>(digit), INT32_MAX)) {
      return parse_exponent_overflow(positive, significand == 0, positive_exp);
    }
    exp = exp * 10 + digit;
  }
  const int64_t wide = positive_exp ? int64_t{starting_exp} + exp : int64_t{starting_exp} - exp;
  const auto final_exp = static_cast<int32_t>(std::clamp<int64_t>(wide, INT32_MIN, INT32_MAX));
  return f64_from_parts(positive, significand, final_exp);
}

Parsed<double> Reader::parse_exponent_overflow(bool positive, bool zero_significand,
                                               bool positive_exp) {
  if (!zero_significand && positive_exp) {
    return std::unexpected(error(msg::kNumberOutOfRange));
  }
  while (is_digit(peek_or_null())) {
    eat();
  }
  return positive ? 0.0 : -0.0;
}

Parsed<double> Reader::f64_from_parts(bool positive, uint64_t significand, int32_t exponent) {
  double f = static_cast<double>(significand);
  for (;;) {
    const int64_t magnitude = exponent < 0 ? -int64_t{exponent} : int64_t{exponent};
    if (magnitude < kPow10Count) {
      if (exponent >= 0) {
        f *= kPow10[magnitude];
        if (std::isinf(f)) {
          return std::unexpected(error(msg::kNumberOutOfRange));
        }
      } else {
        f /= kPow10[magnitude];
      }
      break;
    }
    if (f == 0.0) {
      break;
    }
    if (exponent >= 0) {
      return std::unexpected(error(msg::kNumberOutOfRange));
    }
    f /= 1e308;
    exponent += 308;
  }
  return positive ? f : -f;
}

}  // namespace pavix::json
