// Doubles in JSON: the one text form (shortest round-trip digits, plain or exponent) that the
// value writer and the readers' "floating point" messages share, and correctly rounded reading.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "vault/json/json_double.h"
#include "vault/json/json_value.h"
#include "vault/record_json.h"

namespace pavix {
namespace {

std::string text_of(double value) {
  std::string out;
  json::append_double(out, value);
  return out;
}

TEST(JsonDoubleText, PlainBetweenTheSwitchOversExponentOutside) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {100.0, "100.0"},
      {0.25, "0.25"},
      {-1.5, "-1.5"},
      {0.1, "0.1"},
      {1.0 / 3, "0.3333333333333333"},
      // Upper switch-over: the last double below 1e16 is plain, 1e16 takes the exponent.
      {1e15, "1000000000000000.0"},
      {1234567890123456.7, "1234567890123456.8"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e16, "1e+16"},
      {-1e16, "-1e+16"},
      {12345678901234568.0, "1.2345678901234568e+16"},
      {1e21, "1e+21"},
      {18446744073709551616.0, "1.8446744073709552e+19"},
      // Lower switch-over: 1e-5 is plain, anything smaller takes the exponent.
      {1e-5, "0.00001"},
      {1.5e-5, "0.000015"},
      {9.999999999999999e-6, "9.999999999999999e-6"},
      {1e-6, "1e-6"},
      {1e-7, "1e-7"},
      {-2.5e-7, "-2.5e-7"},
      {5e-324, "5e-324"},
      {2.2250738585072014e-308, "2.2250738585072014e-308"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_of(c.value), c.text);
  }
}

TEST(JsonDoubleText, ReadersReportFloatsInThatForm) {
  auto settings = parse_settings(R"({"theme":1e16,"language":"ja","auto_lock_enabled":true,"auto_lock_time":5})");
  ASSERT_FALSE(settings);
  EXPECT_EQ(settings.error().text(), "invalid type: floating point `1e+16`, expected a string at line 1 column 13");
  auto value = json::parse_value(R"({"theme":"t","language":"l","auto_lock_enabled":true,"auto_lock_time":-0.0})");
  ASSERT_TRUE(value);
  auto from_value = settings_from_value(*value);
  ASSERT_FALSE(from_value);
  EXPECT_EQ(from_value.error().text(), "invalid type: floating point `-0.0`, expected u32");
}

// Each text reads as the double the compiler makes of the same literal (correctly rounded),
// writes back as its shortest form, and that reads as the same double again.
TEST(JsonDoubleRoundTrip, ReadCorrectlyRoundedAndWrittenShortest) {
  struct Case {
    const char* input;
    double value;
    const char* written;
  };
  const Case cases[] = {
      {"1.79767e308", 1.79767e308, "1.79767e+308"},
      {"1.7976931348623157e308", 1.7976931348623157e308, "1.7976931348623157e+308"},
      {"179769313486231570000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000.0",
       1.7976931348623157e308, "1.7976931348623157e+308"},
      {"-1.7976931348623157e308", -1.7976931348623157e308, "-1.7976931348623157e+308"},
      {"5e-324", 5e-324, "5e-324"},
      {"2.4703282292062328e-324", 5e-324, "5e-324"},
      {"2.2250738585072011e-308", 2.2250738585072011e-308, "2.225073858507201e-308"},
      {"8.98846567431158e307", 8.98846567431158e307, "8.98846567431158e+307"},
      {"0.1", 0.1, "0.1"},
      {"0.30000000000000004", 0.30000000000000004, "0.30000000000000004"},
      {"1e23", 1e23, "1e+23"},
      {"9007199254740993.0", 9007199254740992.0, "9007199254740992.0"},
      // Halfway between 1 and the next double rounds to even; a hair above rounds up.
      {"1.00000000000000011102230246251565404236316680908203125", 1.0, "1.0"},
      {"1.00000000000000011102230246251565404236316680908203126", 1.0000000000000002,
       "1.0000000000000002"},
      {"18446744073709551616", 18446744073709551616.0, "1.8446744073709552e+19"},
      {"-9223372036854775809", -9223372036854775808.0, "-9.223372036854776e+18"},
      {"1e-400", 0.0, "0.0"},
      {"-1e-400", -0.0, "-0.0"},
      {"0e999999999999", 0.0, "0.0"},
      {"-0", -0.0, "-0.0"},
  };
  for (const Case& c : cases) {
    auto read = json::parse_value(c.input);
    ASSERT_TRUE(read) << c.input << ": " << read.error().text();
    ASSERT_TRUE(read->is_float()) << c.input;
    EXPECT_EQ(read->as_float(), c.value) << c.input;
    EXPECT_EQ(std::signbit(read->as_float()), std::signbit(c.value)) << c.input;
    const std::string written = json::to_json(*read);
    EXPECT_EQ(written, c.written) << c.input;
    auto again = json::parse_value(written);
    ASSERT_TRUE(again) << written << ": " << again.error().text();
    EXPECT_EQ(json::to_json(*again), written);
  }
}

TEST(JsonDoubleRoundTrip, BeyondTheLargestDoubleIsOutOfRange) {
  const char* inputs[] = {"1.7976931348623159e308", "1e309", "-1e309", "1e99999999999",
                          "17976931348623159e292"};
  for (const char* input : inputs) {
    auto read = json::parse_value(input);
    ASSERT_FALSE(read) << input;
    EXPECT_EQ(read.error().message(), "number out of range") << input;
  }
}

}  // namespace
}  // namespace pavix
