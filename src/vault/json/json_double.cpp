// Shortest round-trip text of a double, laid out in plain or exponent form.
#include "vault/json/json_double.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace pavix::json {

namespace {

// Below this decimal exponent of the first digit, and from the upper one on, the
// exponent form is used.
constexpr int kPlainLowest = -5;
constexpr int kPlainEnd = 16;

}  // namespace

void append_double(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  // Scientific form gives the shortest round-trip digits and the first digit's exponent.
  char buffer[40];
  const auto written =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view sci(buffer, static_cast<size_t>(written.ptr - buffer));
  if (sci.front() == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  const size_t e_pos = sci.find('e');
  int exponent = 0;
  std::string_view exponent_text = sci.substr(e_pos + 1);
  if (exponent_text.front() == '+') {
    exponent_text.remove_prefix(1);
  }
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
  char digits[20];
  size_t count = 0;
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') {
      digits[count++] = c;
    }
  }
  const std::string_view all(digits, count);

  if (value == 0 || (exponent >= kPlainLowest && exponent < kPlainEnd)) {
    if (exponent < 0) {
      out += "0.";
      out.append(static_cast<size_t>(-exponent - 1), '0');
      out += all;
      return;
    }
    const auto before_point = static_cast<size_t>(exponent) + 1;
    if (before_point >= count) {
      out += all;
      out.append(before_point - count, '0');
      out += ".0";
      return;
    }
    out += all.substr(0, before_point);
    out.push_back('.');
    out += all.substr(before_point);
    return;
  }
  out.push_back(all.front());
  if (count > 1) {
    out.push_back('.');
    out += all.substr(1);
  }
  out.push_back('e');
  out.push_back(exponent < 0 ? '-' : '+');
  char exponent_digits[8];
  const auto end = std::to_chars(exponent_digits, exponent_digits + sizeof exponent_digits,
                                 exponent < 0 ? -exponent : exponent);
  out.append(exponent_digits, end.ptr);
}

}  // namespace pavix::json
