// The records' JSON forms: exact writer output, round trips, and the readers'
// record rules (optional flag, array forms, integer ranges, duplicates, cells).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vault/base64.h"
#include "vault/json/json_value.h"
#include "vault/record_json.h"

namespace pavix {
namespace {

// sample_groups builds two groups for the size and round-trip tests. The first has a name with a
// quote, a tab and non-ASCII text, a password column and a plain one, a cell value with a
// backslash and a newline, and a row with no cells. The second is entirely empty. One call
// therefore drives every escaping path and every empty array or object through the writers and the
// readers.
std::vector<Group> sample_groups() {
  // Aggregate order is id, name, columns, rows. A column is id, name, password flag; a row is id
  // then cells. This is the same order the writers emit their keys in.
  Group web{"g1", "Web \"sites\"\t日本", {}, {}};
  web.columns = {{"c1", "User", false}, {"c2", "Pass/word", true}};
  web.rows = {{"r1", {{"c1", "alice"}, {"c2", "s3cr\\et\n"}}}, {"r2", {}}};
  // Empty id, empty name, no columns and no rows: the writer must still emit all four keys, as "",
  // "", [] and [].
  Group empty{"", "", {}, {}};
  return {web, empty};
}

// The compact writer puts keys in struct field order with no whitespace anywhere, and an empty
// group list gives "[]". write_groups_compact appends to its buffer rather than clearing it, which
// the "prefix:" check depends on.
TEST(RecordWriters, CompactGroupsInFieldOrderWithoutWhitespace) {
  Group group{"g", "n", {{"c", "x", false}}, {{"r", {{"c", "v"}}}, {"e", {}}}};
  EXPECT_EQ(groups_to_vec({group}),
            R"([{"id":"g","name":"n","columns":[{"id":"c","name":"x","isPassword":false}],)"
            R"("rows":[{"id":"r","cells":{"c":"v"}},{"id":"e","cells":{}}]}])");
  EXPECT_EQ(groups_to_vec({}), "[]");

  std::string out = "prefix:";
  write_groups_compact(out, {Group{"a", "b", {}, {}}});
  EXPECT_EQ(out, R"(prefix:[{"id":"a","name":"b","columns":[],"rows":[]}])");
}

TEST(RecordWriters, SizesAreExact) {
  for (std::string_view text : {"", "plain", "q\"b\\s/", "\x01\x1f\b\t\n\f\r", "日本語 text",
                                "0123456789abcdef0123456789\"abcdef\x7f"}) {
    std::string out = "xy";
    write_json_string(out, text);
    EXPECT_EQ(out.size(), 2 + json::json_string_size(text)) << text;
  }
  // groups_compact_size must equal the length of groups_to_vec for the sample groups, an empty
  // list and a single default Group.
  for (const auto& groups : {sample_groups(), std::vector<Group>{}, std::vector<Group>{Group{}}}) {
    EXPECT_EQ(groups_compact_size(groups), groups_to_vec(groups).size());
  }
}

// sealed_payload_to_pretty_json takes raw bytes and must produce the same text as Base64-encoding
// each part first and calling payload_to_pretty_json. Sealed sizes 16, 17 and 18 leave remainders
// 1, 2 and 0 mod 3, giving two, one and no "=" of padding; 300 is a longer unpadded case.
TEST(RecordWriters, PayloadFromBytesIsThePayloadsText) {
  const std::vector<uint8_t> salt(16, 0xfb);
  const std::vector<uint8_t> nonce(12, 0x3e);
  for (size_t sealed_size : {16, 17, 18, 300}) {
    std::vector<uint8_t> sealed(sealed_size);
    for (size_t i = 0; i < sealed.size(); ++i) {
      // i * 37 wraps modulo 256, so the bytes vary without any repeating short run.
      sealed[i] = static_cast<uint8_t>(i * 37);
    }
    const EncryptedPayload payload{1, base64_encode(salt), base64_encode(nonce),
                                   base64_encode(sealed)};
    EXPECT_EQ(sealed_payload_to_pretty_json(1, salt, nonce, sealed), payload_to_pretty_json(payload))
        << sealed_size;
  }
}

TEST(RecordWriters, StringEscaping) {
  struct Case {
    std::string text;
    std::string json;
  };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"q\"b\\s/", R"("q\"b\\s/")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f", "\"\x7f\""},
      {"日本語😀é", "\"日本語😀é\""},
  };
  for (const Case& c : cases) {
    std::string out;
    write_json_string(out, c.text);
    EXPECT_EQ(out, c.json) << c.text;
  }
}

// The pretty writer indents by two spaces, puts ": " after each key, and ends at the closing brace
// with no trailing newline. AppSettings{} is expected to read back as theme "system", language
// "ja", auto lock on, time 5. The compact settings case writes 4294967295, the u32 maximum, as a
// bare integer.
TEST(RecordWriters, PrettyFlatRecordsEndAtTheBrace) {
  EXPECT_EQ(settings_to_pretty_json(AppSettings{}),
            "{\n  \"theme\": \"system\",\n  \"language\": \"ja\",\n"
            "  \"auto_lock_enabled\": true,\n  \"auto_lock_time\": 5\n}");
  EXPECT_EQ(auth_to_pretty_json({"c2FsdA==", "aGFzaA=="}),
            "{\n  \"salt\": \"c2FsdA==\",\n  \"hash\": \"aGFzaA==\"\n}");
  EXPECT_EQ(payload_to_pretty_json({255, "s", "n\"", "c"}),
            "{\n  \"version\": 255,\n  \"salt\": \"s\",\n  \"nonce\": \"n\\\"\",\n"
            "  \"ciphertext\": \"c\"\n}");
  EXPECT_EQ(settings_to_compact_json({"dark", "en", false, 4294967295u}),
            R"({"theme":"dark","language":"en","auto_lock_enabled":false,"auto_lock_time":4294967295})");
  EXPECT_EQ(export_package_to_compact_json({7, {}}), R"({"version":7,"groups":[]})");
}

// Each nesting level adds two spaces. An array or object opens on its key's line, its elements
// start on new lines, and its closer sits at the parent's indent.
TEST(RecordWriters, PrettyExportIndentsEveryLevel) {
  ExportPackage package{1, {Group{"g", "n", {{"c", "x", true}}, {{"r", {{"c", "v"}}}}}}};
  EXPECT_EQ(export_package_to_pretty_json(package),
            "{\n  \"version\": 1,\n  \"groups\": [\n    {\n      \"id\": \"g\",\n"
            "      \"name\": \"n\",\n      \"columns\": [\n        {\n          \"id\": \"c\",\n"
            "          \"name\": \"x\",\n          \"isPassword\": true\n        }\n      ],\n"
            "      \"rows\": [\n        {\n          \"id\": \"r\",\n          \"cells\": {\n"
            "            \"c\": \"v\"\n          }\n        }\n      ]\n    }\n  ]\n}");
}

// Each record is written and read back both straight from text (the *_from_slice and parse_*
// readers) and through a parsed json tree (*_from_value). The values sit at the edges: version
// 4294967295 for the export, settings with an empty theme, escapes in the language and times 0 and
// 4294967295, auth text with a backslash and a quote, and payload versions 0 and 255, the u8 ends.
TEST(RecordRoundTrips, EveryRecordReadsBackEqual) {
  const std::vector<Group> groups = sample_groups();
  EXPECT_EQ(groups_from_slice(groups_to_vec(groups)), groups);

  auto tree = json::parse_value(groups_to_vec(groups));
  ASSERT_TRUE(tree);
  EXPECT_EQ(groups_from_value(*tree), groups);

  const ExportPackage package{4294967295u, groups};
  EXPECT_EQ(export_package_from_slice(export_package_to_compact_json(package)), package);
  EXPECT_EQ(export_package_from_slice(export_package_to_pretty_json(package)), package);

  for (const AppSettings& settings :
       {AppSettings{}, AppSettings{"", "\t\"x\"", false, 0}, AppSettings{"dark", "en", true, 4294967295u}}) {
    EXPECT_EQ(parse_settings(settings_to_pretty_json(settings)), settings);
    EXPECT_EQ(parse_settings(settings_to_compact_json(settings)), settings);
    auto value = json::parse_value(settings_to_compact_json(settings));
    ASSERT_TRUE(value);
    EXPECT_EQ(settings_from_value(*value), settings);
  }

  const PasswordAuthData auth{"c2JsnDOngXMyZKg1d5YikY==", "a\\b\"c"};
  EXPECT_EQ(parse_auth(auth_to_pretty_json(auth)), auth);

  for (uint8_t version : {0, 1, 255}) {
    const EncryptedPayload payload{version, "salt", "nonce", "cipher\u00e9"};
    EXPECT_EQ(parse_payload(payload_to_pretty_json(payload)), payload);
  }
}

// Cell order is the map's own; rewriting may reorder entries, never change them.
TEST(RecordRoundTrips, CellsSurviveAnyOrder) {
  // Fifty cells, and the result is compared only after a second write and read, so any reordering
  // that the map and the writer introduce must still leave the same key-value pairs.
  Row row{"r", {}};
  for (int i = 0; i < 50; ++i) {
    row.cells["c" + std::to_string(i)] = "v" + std::to_string(i);
  }
  const std::vector<Group> groups{Group{"g", "n", {}, {row}}};
  auto once = groups_from_slice(groups_to_vec(groups));
  ASSERT_TRUE(once);
  auto twice = groups_from_slice(groups_to_vec(*once));
  ASSERT_TRUE(twice);
  EXPECT_EQ(*twice, groups);
}

// A column with no isPassword key, or written as a two-element array, reads with the flag false.
// The writer then emits isPassword:false, so the flag is always present after a rewrite.
TEST(RecordReaders, ColumnFlagIsOptionalButAlwaysWritten) {
  for (const char* input : {R"([{"id":"g","name":"n","columns":[{"id":"c","name":"x"}],"rows":[]}])",
                            R"([{"id":"g","name":"n","columns":[["c","x"]],"rows":[]}])"}) {
    auto groups = groups_from_slice(input);
    ASSERT_TRUE(groups) << groups.error().text();
    EXPECT_EQ(groups_to_vec(*groups),
              R"([{"id":"g","name":"n","columns":[{"id":"c","name":"x","isPassword":false}],"rows":[]}])");
  }
}

// name doubles as the gtest parameter name through the lambda after each Values list, so it must
// be non-empty, unique and limited to letters, digits and underscores.
struct ReadCase {
  const char* name;
  std::string input;
  std::string expected;  // "OK" or the error text
};

// Collapses a result to "OK" or its error text, so each case compares one string.
template <typename T>
std::string outcome(const JsonResult<T>& result) {
  return result ? "OK" : result.error().text();
}

class PayloadReadCase : public testing::TestWithParam<ReadCase> {};

// Every payload case runs through both parse_payload and parse_payload_salt. The two must agree on
// acceptance and on the exact error text, and on success the salts must match.
TEST_P(PayloadReadCase, VersionRangeAndShape) {
  auto payload = parse_payload(GetParam().input);
  EXPECT_EQ(outcome(payload), GetParam().expected);
  // The unlock's salt-only reader fails exactly where, and as, the whole reader does.
  auto salt = parse_payload_salt(GetParam().input);
  EXPECT_EQ(outcome(salt), GetParam().expected);
  if (payload && salt) {
    EXPECT_EQ(*salt, payload->salt);
  }
}

std::string payload_with_ciphertext(const std::string& ciphertext) {
  return R"({"version":1,"salt":"s\u0041","nonce":"n","ciphertext":)" + ciphertext + "}";
}

// The prefix `{"version":` is 11 bytes, so the number starts at column 12, and errors point at its
// last character. "256" spans 12 to 14 and reports 14; "-1" reports 13; the 20 digits of vbig end
// at column 31.
std::string payload_with_version(const std::string& version) {
  return R"({"version":)" + version + R"(,"salt":"s","nonce":"n","ciphertext":"c"})";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PayloadReadCase,
    testing::Values(
        ReadCase{"v0", payload_with_version("0"), "OK"},
        ReadCase{"v2", payload_with_version("2"), "OK"},
        ReadCase{"v255", payload_with_version("255"), "OK"},
        ReadCase{"v256", payload_with_version("256"),
                 "invalid value: integer `256`, expected u8 at line 1 column 14"},
        ReadCase{"vneg", payload_with_version("-1"),
                 "invalid value: integer `-1`, expected u8 at line 1 column 13"},
        ReadCase{"vfloat", payload_with_version("1.0"),
                 "invalid type: floating point `1.0`, expected u8 at line 1 column 14"},
        ReadCase{"vexp", payload_with_version("1e2"),
                 "invalid type: floating point `100.0`, expected u8 at line 1 column 14"},
        ReadCase{"vminuszero", payload_with_version("-0"),
                 "invalid type: floating point `-0.0`, expected u8 at line 1 column 13"},
        ReadCase{"vbig", payload_with_version("18446744073709551616"),
                 "invalid type: floating point `1.8446744073709552e+19`, expected u8 at line 1 column 31"},
        ReadCase{"vhuge", payload_with_version("1e300"),
                 "invalid type: floating point `1e+300`, expected u8 at line 1 column 16"},
        ReadCase{"vtiny", payload_with_version("1.5e-7"),
                 "invalid type: floating point `1.5e-7`, expected u8 at line 1 column 17"},
        ReadCase{"voverflow", payload_with_version("1e309"),
                 "number out of range at line 1 column 16"},
        ReadCase{"vunderflow", payload_with_version("1e-400"),
                 "invalid type: floating point `0.0`, expected u8 at line 1 column 17"},
        ReadCase{"vleadingzero", payload_with_version("01"), "invalid number at line 1 column 13"},
        ReadCase{"trailing_lf", payload_with_version("1") + "\n", "OK"},
        ReadCase{"trailing_x", payload_with_version("1") + "\nx", "trailing characters at line 2 column 1"},
        ReadCase{"empty", "", "EOF while parsing a value at line 1 column 0"},
        ReadCase{"dup_later_in_file", "{\"salt\":\"a\",\n\"salt\" :\"b\"}",
                 "duplicate field `salt` at line 2 column 7"},
        ReadCase{"array_too_long", R"([1,"s","n","c","x"])", "trailing characters at line 1 column 16"},
        ReadCase{"ct_escaped", payload_with_ciphertext(R"("c\u00e9\/")"), "OK"},
        ReadCase{"ct_non_ascii", payload_with_ciphertext("\"c\xc3\xa9\""), "OK"},
        ReadCase{"ct_bad_utf8", payload_with_ciphertext("\"c\xc3(\""),
                 "invalid unicode code point at line 1 column 60"},
        ReadCase{"ct_lone_surrogate", payload_with_ciphertext(R"("\ud800\u0041")"),
                 "lone leading surrogate in hex escape at line 1 column 68"},
        ReadCase{"ct_control", payload_with_ciphertext("\"c\tc\""),
                 "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 58"},
        ReadCase{"ct_unterminated", payload_with_ciphertext("\"cc"),
                 "EOF while parsing a string at line 1 column 59"},
        ReadCase{"ct_number", payload_with_ciphertext("7"),
                 "invalid type: integer `7`, expected a string at line 1 column 56"},
        ReadCase{"ct_twice", R"({"ciphertext":"a","version":1,"salt":"s","nonce":"n","ciphertext":"b"})",
                 "duplicate field `ciphertext` at line 1 column 65"},
        ReadCase{"ct_missing", R"({"version":1,"salt":"s","nonce":"n"})",
                 "missing field `ciphertext` at line 1 column 36"},
        ReadCase{"array_trailing_comma", R"([1,"s","n","c",])", "trailing comma at line 1 column 16"}),
    [](const auto& info) { return std::string(info.param.name); });

// Settings cases show that unknown keys are skipped, but the skipped text is still checked for
// syntax. A lone surrogate inside a skipped string passes, though the payload reader refuses one
// in a field it reads. A leading byte-order mark is refused at column 1.
class SettingsReadCase : public testing::TestWithParam<ReadCase> {};

TEST_P(SettingsReadCase, Outcome) {
  EXPECT_EQ(outcome(parse_settings(GetParam().input)), GetParam().expected);
}

// The time value starts at column 71, so "4294967296", one past the u32 maximum, ends and is
// reported at column 80.
std::string settings_with_time(const std::string& time) {
  return R"({"theme":"t","language":"l","auto_lock_enabled":true,"auto_lock_time":)" + time + "}";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsReadCase,
    testing::Values(
        ReadCase{"time0", settings_with_time("0"), "OK"},
        ReadCase{"timemax", settings_with_time("4294967295"), "OK"},
        ReadCase{"timeover", settings_with_time("4294967296"),
                 "invalid value: integer `4294967296`, expected u32 at line 1 column 80"},
        ReadCase{"bom", "\xEF\xBB\xBF" + settings_with_time("5"), "expected value at line 1 column 1"},
        ReadCase{"letter_x", "x", "expected value at line 1 column 1"},
        ReadCase{"unknown_nested", R"({"x":{"a":[1,{"b":null}],"c":"\uD800"},)" + settings_with_time("5").substr(1),
                 "OK"},
        ReadCase{"unknown_trailing_comma", R"({"x":[1,],)" + settings_with_time("5").substr(1),
                 "expected value at line 1 column 9"},
        ReadCase{"unknown_bad_key", R"({"x":{1:2},)" + settings_with_time("5").substr(1),
                 "key must be a string at line 1 column 7"},
        ReadCase{"skip_colon", R"({"x":{"a" 1}})", "expected `:` at line 1 column 11"},
        ReadCase{"skip_list_comma", R"({"x":[1 2]})", "expected `,` or `]` at line 1 column 9"},
        ReadCase{"skip_object_comma", R"({"x":{"a":1 "b"}})", "expected `,` or `}` at line 1 column 13"},
        ReadCase{"skip_eof_list", R"({"x":[)", "EOF while parsing a list at line 1 column 6"},
        ReadCase{"skip_eof_value", R"({"x":{"a":)", "EOF while parsing a value at line 1 column 10"},
        ReadCase{"skip_eof_object", R"({"x":{)", "EOF while parsing an object at line 1 column 6"},
        ReadCase{"skip_leading_zero", R"({"x":01})", "invalid number at line 1 column 7"},
        ReadCase{"skip_no_fraction", R"({"x":1.})", "invalid number at line 1 column 8"},
        ReadCase{"skip_no_exponent", R"({"x":1e})", "invalid number at line 1 column 8"},
        ReadCase{"skip_bad_ident", R"({"x":nul})", "expected ident at line 1 column 9"},
        ReadCase{"skip_bad_hex", R"({"x":"\uZZZZ"})", "invalid escape at line 1 column 12"},
        ReadCase{"null_theme", R"({"theme":null})", "invalid type: null, expected a string at line 1 column 13"},
        ReadCase{"missing_all", "{}", "missing field `theme` at line 1 column 2"},
        ReadCase{"array_short", R"(["a","b"])", "invalid length 2, expected struct AppSettings with 4 elements at line 1 column 9"}),
    [](const auto& info) { return std::string(info.param.name); });

// Copies the view's fields, including the text returned by ciphertext(), into an EncryptedPayload
// so it can be compared with parse_payload's result.
EncryptedPayload seen_as_payload(const PayloadView& seen) {
  return EncryptedPayload{seen.version, seen.salt, seen.nonce, std::string(seen.ciphertext())};
}

// parse_payload_view must accept and refuse exactly the inputs parse_payload does, with identical
// error text, and give equal fields when it accepts. The inputs include escaped and raw non-ASCII
// ciphertext, whitespace around the value, a repeated key, a number, trailing text, an
// unterminated string, the array form, a missing key and a key order with ciphertext first.
TEST(RecordReaders, PayloadReadWhereItLiesAgreesWithTheCopy) {
  const std::string head = R"({"version":1,"salt":"c2FsdA==","nonce":"bm9uY2U=","ciphertext":)";
  const std::string cases[] = {
      head + R"("QUJDRA=="})",
      head + R"("QUJD\/RA=="})",
      head + R"("\u0051UJDRA=="})",
      head + "\"caf\xC3\xA9\"}",
      head + R"( "QUJDRA==" } )",
      head + R"("QUJDRA==","ciphertext":"QQ=="})",
      head + R"(7})",
      head + R"("QUJDRA=="} x)",
      head + R"("QUJDRA==)",
      R"([1,"c2FsdA==","bm9uY2U=","QUJDRA=="])",
      R"({"version":1,"salt":"c2FsdA==","nonce":"bm9uY2U="})",
      R"({"ciphertext":"QUJDRA==","version":1,"salt":"c2FsdA==","nonce":"bm9uY2U="})",
  };
  for (const std::string& input : cases) {
    auto copied = parse_payload(input);
    auto seen = parse_payload_view(input);
    ASSERT_EQ(seen.has_value(), copied.has_value()) << input;
    if (copied) {
      EXPECT_EQ(seen_as_payload(*seen), *copied) << input;
      continue;
    }
    EXPECT_EQ(seen.error().text(), copied.error().text()) << input;
  }
}

// read_groups_call takes only an object with exactly "cmd" and "args", where args holds exactly
// one "groups" key. Key order and whitespace are free. It refuses repeated or extra keys, a
// missing or null args, a non-string cmd, trailing or truncated text, and group lists the group
// reader refuses.
TEST(RecordReaders, GroupsCallReadsOnlyThePlainForm) {
  constexpr const char* kGroups =
      R"([{"id":"g","name":"n","columns":[{"id":"c","name":"C"}],)"
      R"("rows":[{"id":"r","cells":{"c":"1"}}]}])";
  const std::string plain =
      std::string(R"({"cmd":"save_groups","args":{"groups":)") + kGroups + "}}";
  struct Case {
    std::string message;
    bool read;
  } cases[] = {
      {plain, true},
      {std::string(" {\"args\" : {\"groups\":") + kGroups + "}, \"cmd\":\"save_groups\"}\n", true},
      {R"({"cmd":"save_groups","cmd":"save_groups","args":{"groups":[]}})", false},
      {R"({"cmd":"save_groups","args":{"groups":[],"groups":[]}})", false},
      {R"({"cmd":"save_groups","args":{"groups":[],"other":1}})", false},
      {R"({"cmd":"save_groups","args":{}})", false},
      {R"({"cmd":"save_groups","args":null})", false},
      {R"({"cmd":"save_groups","raw":"x"})", false},
      {R"({"cmd":"save_groups"})", false},
      {R"({"args":{"groups":[]}})", false},
      {R"({"cmd":7,"args":{"groups":[]}})", false},
      {plain + " x", false},
      {plain.substr(0, plain.size() - 1), false},
      // An unknown field would be skipped, and a skip lets through what the tree refuses.
      {R"({"cmd":"save_groups","args":{"groups":[{"id":"g","name":"n","columns":[],"rows":[],)"
       R"("x":"\ud800"}]}})",
       false},
      {R"({"cmd":"save_groups","args":{"groups":[{"id":"g"}]}})", false},
  };
  for (const Case& c : cases) {
    std::string cmd;
    std::vector<Group> groups;
    EXPECT_EQ(read_groups_call(c.message, cmd, groups), c.read) << c.message;
    if (c.read) {
      EXPECT_EQ(cmd, "save_groups");
      EXPECT_EQ(groups, groups_from_slice(kGroups).value()) << c.message;
    }
  }
}

// The page's own messages hold their groups in the compact form already; such a span is sealed
// as it stands, so it must hold exactly the groups the straight reader reads.
TEST(RecordReaders, ACanonicalGroupsCallGivesItsGroupsTextAsItStands) {
  const std::string groups =
      R"([{"id":"g","name":"n","columns":[{"id":"c","name":"C","isPassword":true}],)"
      R"("rows":[{"id":"r","cells":{"c":"1","d":"é\n\u001f"}}]}])";
  // Wraps a groups list in the one message shape that both call readers accept.
  auto call = [](std::string_view list) {
    return std::string(R"({"cmd":"save_groups","args":{"groups":)") + std::string(list) + "}}";
  };
  // Replaces the first occurrence of from in the canonical list; from must occur, otherwise find
  // returns npos and replace throws std::out_of_range.
  auto with = [&](std::string_view from, std::string_view to) {
    std::string text = groups;
    text.replace(text.find(from), from.size(), to);
    return call(text);
  };
  struct Case {
    std::string message;
    std::string taken;  // empty: declined
    bool compacted = false;
  } cases[] = {
      {call(groups), groups},
      {" {\"args\" : {\"groups\": " + groups + " }, \"cmd\":\"save_groups\"}\n", groups},
      {call("[]"), "[]"},
      {with(",\"isPassword\":true", ""), ""},
      // Whitespace between tokens (as other writers put it) is dropped, never inside a string.
      {with("\"cells\":{", "\"cells\" :\n\t{ "), groups, true},
      {std::string(R"({"cmd":"save_groups","args":{"groups":[ {"id" : "g", "name" : "a b",)")
           + R"( "columns" : [ ], "rows" : [ ] } ]}})",
       R"([{"id":"g","name":"a b","columns":[],"rows":[]}])", true},
      {with("\"cells\":{", "\"cells\":\f{"), ""},
      // Whitespace inside a word is not between tokens: JSON refuses "tr ue".
      {with("\"isPassword\":true", "\"isPassword\":tr\nue"), ""},
      {with("\"isPassword\":true", "\"isPassword\": true "), groups, true},
      {with("\"c\":\"1\"", "\"c\":\"1\",\"c\":\"2\""), ""},
      {with("\"1\"", "\"\\u0031\""), ""},
      {call(groups).substr(0, call(groups).size() - 1), ""},
      {R"({"cmd":"save_groups","args":{"groups":[],"groups":[]}})", ""},
      {R"({"cmd":"save_groups","args":{"groups":[],"other":1}})", ""},
      {R"({"cmd":"save_groups","args":{"groups":[]}} x)", ""},
  };
  for (const Case& c : cases) {
    std::string cmd;
    std::string_view taken;
    std::optional<std::string> compacted;
    // When it returns true, exactly one of taken and compacted carries the groups text. compacted
    // is set only when whitespace had to be removed.
    const bool canonical = read_canonical_groups_call(c.message, cmd, compacted, taken);
    EXPECT_EQ(canonical, !c.taken.empty()) << c.message;
    if (!canonical) {
      continue;
    }
    EXPECT_EQ(cmd, "save_groups");
    EXPECT_EQ(compacted.has_value(), c.compacted) << c.message;
    EXPECT_EQ(compacted ? std::string_view(*compacted) : taken, c.taken) << c.message;
    std::string straight_cmd;
    std::vector<Group> straight;
    // Cross-check against the general reader: the text that would be sealed must read to the same
    // groups as the full message.
    ASSERT_TRUE(read_groups_call(c.message, straight_cmd, straight)) << c.message;
    EXPECT_EQ(groups_from_slice(compacted ? *compacted : taken).value(), straight) << c.message;
  }
}

// Inside cells, a repeated key is not an error as it is for struct fields; the later value
// replaces the earlier one.
TEST(RecordReaders, CellsKeepTheLaterOfRepeatedKeys) {
  auto groups = groups_from_slice(R"([{"id":"g","name":"n","columns":[],"rows":[{"id":"r","cells":{"c":"1","c":"2"}}]}])");
  ASSERT_TRUE(groups) << groups.error().text();
  EXPECT_EQ(groups->at(0).rows.at(0).cells, (Cells{{"c", "2"}}));
}

// The missing field reported is the first in declared order (id), not the first absent key in the
// text. The position is the object's closing brace, column 25.
TEST(RecordReaders, MissingFieldNamesTheFirstInFieldOrder) {
  EXPECT_EQ(outcome(groups_from_slice(R"([{"rows":[],"columns":[]}])")),
            "missing field `id` at line 1 column 25");
  // An error inside a present value comes before any absent field.
  EXPECT_EQ(outcome(groups_from_slice(R"([{"rows":[7]}])")),
            "invalid type: integer `7`, expected struct Row at line 1 column 11");
}

TEST(RecordReaders, FoundStringsEscapeWhatDoesNotPrint) {
  struct Case {
    std::string json_text;
    std::string shown;
  };
  const Case cases[] = {
      {R"("a\"b\\c")", R"("a\"b\\c")"},
      {R"("\t\r\n")", R"("\t\r\n")"},
      {R"("\u0000\u0007\u001f\u007f\u0085")", R"("\u{0}\u{7}\u{1f}\u{7f}\u{85}")"},
      {R"("\u00ad\u200b\ufeff\u0301")", R"("\u{ad}\u{200b}\u{feff}\u{301}")"},
      {R"("\u00a0\u3000\u2028")", R"("\u{a0}\u{3000}\u{2028}")"},
      {R"("\uff9e")", R"("\u{ff9e}")"},
      {R"("é日本😀 /'")", R"("é日本😀 /'")"},
      {R"("e\u0301")", R"("e\u{301}")"},
  };
  for (const Case& c : cases) {
    auto read = parse_settings(c.json_text);
    ASSERT_FALSE(read);
    // message() is the text without the position suffix; text() would append "at line ...".
    EXPECT_EQ(read.error().message(), "invalid type: string " + c.shown + ", expected struct AppSettings")
        << c.json_text;
    // The same string as the third array element, where a boolean is expected. The tree reader's
    // text has no position, so it is compared whole.
    auto tree = json::parse_value("[\"t\",\"l\"," + c.json_text + ",5]");
    ASSERT_TRUE(tree);
    auto from_value = settings_from_value(*tree);
    ASSERT_FALSE(from_value);
    EXPECT_EQ(from_value.error().text(), "invalid type: string " + c.shown + ", expected a boolean");
  }
}

// The tree readers report an over-long array as "expected fewer elements in array" and a short one
// with the struct name and its field count. In "sorted" every field has the wrong type, and the
// error is for columns, the first key in sorted order (columns < id < name < rows), not the first
// in the input.
TEST(ValueReaders, ArraysTooLongAndKeysInSortedOrder) {
  struct Case {
    const char* name;
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      {"column4", R"([{"id":"g","name":"n","columns":[["c","x",true,1]],"rows":[]}])",
       "invalid length 4, expected fewer elements in array"},
      {"settings5", R"(["a","b",true,1,2])", "invalid length 5, expected fewer elements in array"},
      {"short", R"([["g"]])", "invalid length 1, expected struct Group with 4 elements"},
      {"sorted", R"([{"rows":1,"name":2,"id":3,"columns":4}])",
       "invalid type: integer `4`, expected a sequence"},
      {"range", R"(["a","b",true,-5])", "invalid value: integer `-5`, expected u32"},
      {"not_list", "null", "invalid type: null, expected a sequence"},
  };
  for (const Case& c : cases) {
    auto value = json::parse_value(c.input);
    ASSERT_TRUE(value) << c.name;
    // The two settings cases go to the settings reader; every other case is read as a group list.
    const std::string text = std::string(c.name) == "settings5" || std::string(c.name) == "range"
                                 ? outcome(settings_from_value(*value))
                                 : outcome(groups_from_value(*value));
    EXPECT_EQ(text, c.expected) << c.name;
  }
}

}  // namespace
}  // namespace pavix
