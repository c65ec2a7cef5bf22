// The JSON scanner under all readers: nesting limit, string decoding and UTF-8
// checks, positions; and the parsed-value tree the command bridge uses.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "vault/json/json_reader.h"
#include "vault/json/json_value.h"
#include "vault/record_json.h"

namespace pavix {
namespace {

// Puts the given text under the unknown key "extra", ahead of a complete settings object, so the
// reader skips it. The prefix {"extra": is 9 bytes long, so the first byte of extra sits at column
// 10.
std::string settings_with_extra(const std::string& extra) {
  return R"({"extra":)" + extra + R"(,"theme":"t","language":"l","auto_lock_enabled":true,"auto_lock_time":5})";
}

std::string nested_arrays(size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// Collapses a result to "OK" or its error text, so each case compares one string.
template <typename T>
std::string outcome(const JsonResult<T>& result) {
  return result ? "OK" : result.error().text();
}

TEST(JsonNesting, LimitCountsFromTheTopLevelValue) {
  // The settings object is level 1, so the skipped value may open 127 more.
  EXPECT_EQ(outcome(parse_settings(settings_with_extra(nested_arrays(127)))), "OK");
  // The 128th '[' sits at column 9 + 128 = 137. Counting the settings object as level 1, it would
  // open level 129.
  EXPECT_EQ(outcome(parse_settings(settings_with_extra(nested_arrays(128)))),
            "recursion limit exceeded at line 1 column 137");
  // Here the outer array is itself level 1, so 128 arrays pass. The 129th '[' at column 129 fails.
  EXPECT_EQ(outcome(json::parse_value(nested_arrays(128))), "OK");
  EXPECT_EQ(outcome(json::parse_value(nested_arrays(129))), "recursion limit exceeded at line 1 column 129");
  // An object counts as a level just as an array does, so the '{' after 128 brackets fails at
  // column 129.
  EXPECT_EQ(outcome(json::parse_value(std::string(128, '[') + "{}" + std::string(128, ']'))),
            "recursion limit exceeded at line 1 column 129");
  // Far deeper input fails the same way rather than exhausting the stack.
  EXPECT_EQ(outcome(parse_settings(settings_with_extra(nested_arrays(100000)))),
            "recursion limit exceeded at line 1 column 137");
  // The same column as the 129-deep case shows that scanning stops at the first bracket past the
  // limit.
  EXPECT_EQ(outcome(json::parse_value(nested_arrays(100000))), "recursion limit exceeded at line 1 column 129");
}

TEST(JsonStrings, EscapesAndSurrogates) {
  struct Case {
    std::string input;
    std::string expected;  // the decoded "t" member, or the error
  };
  const Case cases[] = {
      {R"({"t":"\u00e9\u65e5\ud83d\ude00"})", "é日😀"},
      {R"({"t":"\/\b\f"})", "/\b\f"},
      {R"({"t":"\u004A"})", "J"},
      {R"({"t":"\u12G4,"})", "invalid escape at line 1 column 12"},
      {R"({"t":"\u12)", "EOF while parsing a string at line 1 column 10"},
      {R"({"t":"\ud83d"})", "unexpected end of hex escape at line 1 column 13"},
      {R"({"t":"\ud83d\n"})", "unexpected end of hex escape at line 1 column 14"},
      {R"({"t":"\ud83d\u0041"})", "lone leading surrogate in hex escape at line 1 column 18"},
      {R"({"t":"\ud83d)", "EOF while parsing a string at line 1 column 12"},
      {R"({"t":"\)", "EOF while parsing a string at line 1 column 7"},
      {R"({"t":"\x"})", "invalid escape at line 1 column 8"},
  };
  // Each expected string is either the decoded text or the error text, depending on whether
  // parsing succeeded.
  for (const Case& c : cases) {
    auto value = json::parse_value(c.input);
    if (!value) {
      EXPECT_EQ(value.error().text(), c.expected) << c.input;
      continue;
    }
    // find returns nullptr for a missing key, so this is checked before it is dereferenced.
    const json::Value* text = value->find("t");
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(text->is_string());
    EXPECT_EQ(text->as_string(), c.expected) << c.input;
  }
}

TEST(JsonStrings, BytesReaderChecksUtf8OfKeptTextOnly) {
  struct Case {
    const char* name;
    std::string raw;  // bytes of the group id
    std::string expected;
  };
  const Case cases[] = {
      {"valid", "\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80", "OK"},
      {"overlong_slash", "\xC0\xAF", "invalid unicode code point at line 1 column 11"},
      {"overlong_3byte", "\xE0\x80\xAF", "invalid unicode code point at line 1 column 12"},
      {"encoded_surrogate", "\xED\xA0\x80", "invalid unicode code point at line 1 column 12"},
      {"above_max", "\xF4\x90\x80\x80", "invalid unicode code point at line 1 column 13"},
      {"lone_continuation", "\x80", "invalid unicode code point at line 1 column 10"},
      {"truncated_4byte", "\xF0\x9F\x98", "invalid unicode code point at line 1 column 12"},
      {"overlong_c1", "\xC1\xBF", "invalid unicode code point at line 1 column 11"},
      {"lead_f5", "\xF5\x80\x80\x80", "invalid unicode code point at line 1 column 13"},
      {"overlong_4byte", "\xF0\x8F\xBF\xBF", "invalid unicode code point at line 1 column 13"},
      {"edges_valid", "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF", "OK"},
  };
  for (const Case& c : cases) {
    // The prefix [{"id":" is 8 bytes, so raw starts at column 9. Each bad case reports column 8 +
    // raw size + 1, the closing quote; for "\xC0\xAF" that is 11. The kept string is judged after
    // it ends, not at the bad byte.
    const std::string input = R"([{"id":")" + c.raw + R"(","name":"n","columns":[],"rows":[]}])";
    EXPECT_EQ(outcome(groups_from_slice(input)), c.expected) << c.name;
    // The same bytes in a skipped field are not checked.
    const std::string skipped = R"([{"x":")" + c.raw + R"(","id":"g","name":"n","columns":[],"rows":[]}])";
    EXPECT_EQ(outcome(groups_from_slice(skipped)), "OK") << c.name;
  }
}

// The scan runs a word or more at a time: a bad byte is caught wherever it falls.
TEST(JsonStrings, BadByteAtAnyOffsetOfALongString) {
  // The offsets fall on either side of multiples of 8, 16 and 32, so the stray byte lands at the
  // start, middle and end of a step.
  for (size_t offset : {0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 40}) {
    const std::string raw = std::string(offset, 'a') + "\x80" + std::string(5, 'b');
    const std::string input = R"([{"id":")" + raw + R"(","name":"n","columns":[],"rows":[]}])";
    EXPECT_EQ(outcome(groups_from_slice(input)),
              "invalid unicode code point at line 1 column " + std::to_string(8 + raw.size() + 1))
        << offset;
    // With no closing quote, a control byte is reported at its own column, 8 + offset + 1, unlike
    // the UTF-8 errors above.
    const std::string control = R"([{"id":")" + std::string(offset, 'a') + "\x1f";
    EXPECT_EQ(outcome(groups_from_slice(control)),
              "control character (\\u0000-\\u001F) found while parsing a string at line 1 column " +
                  std::to_string(8 + offset + 1))
        << offset;
    // A valid two-byte sequence and an escaped quote after a long run must still decode, with the
    // escape becoming a plain quote.
    const std::string good = std::string(offset, 'a') + "\xC3\xA9" + std::string(20, 'b') + "\\\"";
    auto groups = groups_from_slice(R"([{"id":")" + good + R"(","name":"n","columns":[],"rows":[]}])");
    ASSERT_TRUE(groups) << offset;
    EXPECT_EQ(groups->at(0).id, std::string(offset, 'a') + "\xC3\xA9" + std::string(20, 'b') + "\"");
  }
}

// Whole files are checked in wide steps. Each text here ends right before a page that may not be
// read, so a step that looks one byte too far ends the test in any build.
TEST(JsonUtf8, TextsEndingAtAnUnreadablePageAreCheckedToTheirLastByte) {
  // Two pages are mapped and the second is made PROT_NONE, so any read past the first page faults.
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  auto* pages = static_cast<char*>(
      mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(pages, MAP_FAILED);
  ASSERT_EQ(mprotect(pages + page, page, PROT_NONE), 0);
  const auto ending_at_guard = [&](const std::string& text) {
    // The text is copied so that its last byte is the last readable byte. An empty text has zero
    // length at the boundary.
    char* start = pages + page - text.size();
    std::memcpy(start, text.data(), text.size());
    return json::is_valid_utf8(std::string_view(start, text.size()));
  };
  // Lengths 0 to 130 move the complete character, the cut-off prefix and the stray continuation
  // byte across many offsets from the end.
  for (size_t size = 0; size <= 130; ++size) {
    const std::string ascii(size, 'a');
    EXPECT_TRUE(ending_at_guard(ascii)) << size;
    EXPECT_TRUE(ending_at_guard(ascii + "\xE6\x97\xA5")) << size;
    // A sequence cut off at the very end must be rejected without reading past it.
    EXPECT_FALSE(ending_at_guard(ascii + "\xE6\x97")) << size;
    EXPECT_FALSE(ending_at_guard(ascii + "\x80" + ascii)) << size;
  }
  munmap(pages, 2 * page);
}

TEST(JsonPositions, LinesAndColumnsCountBytes) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"[\n", "EOF while parsing a list at line 2 column 0"},
      {"[\n\n  \"\xC3\xA9\" ", "invalid type: string \"\xC3\xA9\", expected struct Group at line 3 column 6"},
      {"[\r\n 1", "invalid type: integer `1`, expected struct Group at line 2 column 2"},
      {"[{\"id\"\n:\n\"g\",\n\"id\"}]", "duplicate field `id` at line 4 column 5"},
      {"[{\"id\":\"\t\"}]", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 9"},
      {"[{\"x\":\"\t\"}]", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 7"},
      {"[{\"x\":-}]", "invalid number at line 1 column 8"},
      {"[{\"x\":-", "invalid number at line 1 column 7"},
      {"[tru", "EOF while parsing a value at line 1 column 4"},
      {"[nul]", "expected ident at line 1 column 5"},
      {"[1 2]", "invalid type: integer `1`, expected struct Group at line 1 column 2"},
      {"[[\"g\",\"n\",[],[]] 1]", "expected `,` or `]` at line 1 column 18"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(groups_from_slice(c.input)), c.expected) << c.input;
  }
}

// A string that is read reports the control character with it, a skipped one (an unknown
// key's value, or any key or string nested in it) the bytes before it, in every text reader.
TEST(JsonPositions, ControlCharacterInASkippedValue) {
  // Shared prefix of every expected message below; each case adds only its position.
  const std::string control = "control character (\\u0000-\\u001F) found while parsing a string at line ";
  struct Case {
    std::string input;
    std::string position;
  };
  const std::string rest = R"(,"language":"ja","auto_lock_enabled":true,"auto_lock_time":5})";
  const Case settings_cases[] = {
      {"{\"theme\":\"a\x01\"" + rest, "1 column 12"},
      {"{\"theme\":\"dark\",\"extra\":\"a\x01\"" + rest, "1 column 26"},
      {"{\"extra\":\"\x1f\",\"theme\":\"dark\"" + rest, "1 column 10"},
      {"{\"extra\":\"a\\n\x01\",\"theme\":\"dark\"" + rest, "1 column 13"},
      {"{\"extra\":[1,{\"k\":[\"\x02\"]}],\"theme\":\"dark\"" + rest, "1 column 19"},
      {"{\"extra\":{\"k\x03\":1},\"theme\":\"dark\"" + rest, "1 column 12"},
      {"{\"extra\":\"ab\n\",\"theme\":\"dark\"" + rest, "1 column 12"},
      {"{\"theme\":\"ab\n\"" + rest, "2 column 0"},
      {"{\"extra\":\"" + std::string(40, 'x') + "\x01\"" + rest, "1 column 50"},
  };
  for (const Case& c : settings_cases) {
    EXPECT_EQ(outcome(parse_settings(c.input)), control + c.position) << c.input;
  }
  // After {"salt":"","x":" the control byte is at column 17, so the skipped-value rule reports 16.
  EXPECT_EQ(outcome(parse_auth("{\"salt\":\"\",\"x\":\"\x01\"}")), control + "1 column 16");
  EXPECT_EQ(outcome(parse_payload("{\"x\":\"\x01\"}")), control + "1 column 6");
  EXPECT_EQ(outcome(groups_from_slice("[{\"x\":[\"\x01\"]}]")), control + "1 column 8");
  EXPECT_EQ(outcome(export_package_from_slice("{\"x\":{\"\x01\":0}}")), control + "1 column 7");
}

// The second "a" replaces the first, so "k" reads "later". Here to_json writes the keys as a, b,
// b2 and writes 1e2 as 100.0. The last check shows that a signed and an unsigned 5 compare equal.
TEST(JsonValue, TreeShapeAndAccessors) {
  auto value = json::parse_value(
      R"( {"b":[null,true,false,-7,18446744073709551615,2.5,"s"],"a":{},"b2":1e2,"a":{"k":"later"}} )");
  ASSERT_TRUE(value) << value.error().text();
  ASSERT_TRUE(value->is_object());
  EXPECT_EQ(value->find("a")->find("k")->as_string(), "later");
  EXPECT_EQ(value->find("missing"), nullptr);
  const auto& items = value->find("b")->as_array();
  ASSERT_EQ(items.size(), 7u);
  EXPECT_TRUE(items[0].is_null());
  EXPECT_TRUE(items[1].as_bool());
  EXPECT_EQ(items[3].as_int(), -7);
  // The largest uint64_t stays an unsigned integer rather than becoming a float.
  EXPECT_EQ(items[4].as_uint(), 18446744073709551615u);
  EXPECT_EQ(items[5].as_float(), 2.5);
  EXPECT_TRUE(value->find("b2")->is_float());
  EXPECT_EQ(json::to_json(*value),
            R"({"a":{"k":"later"},"b":[null,true,false,-7,18446744073709551615,2.5,"s"],"b2":100.0})");
  EXPECT_EQ(json::Value::integer(5), json::Value::uinteger(5));
}

TEST(JsonValue, RejectsWhatIsNotOneValue) {
  struct Case {
    std::string input;
    std::string expected;
  };
  // A UTF-8 byte order mark is not skipped, so its first byte at column 1 is reported. "trailing
  // characters" points at the second '{' (column 4). "number out of range" points at the last
  // digit of 1e999 (column 6).
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{} {}", "trailing characters at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[1e999]", "number out of range at line 1 column 6"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(json::parse_value(c.input)), c.expected) << c.input;
  }
}

}  // namespace
}  // namespace pavix
