// Reference cases for the record readers and the pretty writers, one folder per
// reader family under tests/fixtures/readers/: index.tsv lists "id mode type
// description"; <id>.in holds the input bytes, <id>.out "OK <json>" or "ERR <text>".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "vault/json/json_value.h"
#include "vault/record_json.h"

namespace pavix {
namespace {

// One row of an index.tsv. family is the folder it came from, id names the .in and .out files
// beside it, and mode and type choose the reader in run_case.
struct FixtureCase {
  std::string family;
  std::string id;
  std::string mode;
  std::string type;
};

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string rather
// than an error.
std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::filesystem::path family_dir(const std::string& family) {
  return std::filesystem::path(PAVIX_FIXTURES_DIR) / "readers" / family;
}

// Blank lines and lines starting with '#' are skipped. Other lines are split on tabs into id, mode
// and type, and the description field is never read. A short line leaves the missing fields empty.
std::vector<FixtureCase> load_cases() {
  std::vector<FixtureCase> cases;
  for (const char* family : {"settings-text", "auth-text", "payload-text", "groups-bytes",
                             "export-bytes", "groups-value", "settings-value", "pretty"}) {
    std::istringstream index(read_bytes(family_dir(family) / "index.tsv"));
    std::string line;
    while (std::getline(index, line)) {
      if (line.empty() || line.front() == '#') {
        continue;
      }
      std::istringstream fields(line);
      FixtureCase c{family, "", "", ""};
      std::getline(fields, c.id, '\t');
      std::getline(fields, c.mode, '\t');
      std::getline(fields, c.type, '\t');
      cases.push_back(c);
    }
  }
  return cases;
}

// Turns a reader's result into the fixtures' notation: "ERR " plus the error text, or "OK " plus
// the value as the given writer prints it.
template <typename T, typename Write>
std::string answer(const JsonResult<T>& result, Write write) {
  if (!result) {
    return "ERR " + result.error().text();
  }
  return "OK " + write(*result);
}

std::string compact_groups(const std::vector<Group>& groups) {
  return groups_to_vec(groups);
}

// What the program answers for one case, in the fixtures' notation.
std::string run_case(const FixtureCase& c, const std::string& input) {
  if (c.mode == "from-value") {
    auto value = json::parse_value(input);
    if (!value) {
      return "ERR (argument not parsed) " + value.error().text();
    }
    if (c.type == "groups") {
      return answer(groups_from_value(*value), compact_groups);
    }
    return answer(settings_from_value(*value), settings_to_compact_json);
  }
  if (c.mode == "pretty") {
    if (c.type == "settings") {
      return answer(parse_settings(input), settings_to_pretty_json);
    }
    if (c.type == "payload") {
      return answer(parse_payload(input), payload_to_pretty_json);
    }
    return answer(export_package_from_slice(input), export_package_to_pretty_json);
  }
  if (c.type == "settings") {
    return answer(parse_settings(input), settings_to_compact_json);
  }
  if (c.type == "auth") {
    // The auth and payload answers are built here field by field, in a fixed order, with
    // write_json_string.
    return answer(parse_auth(input), [](const PasswordAuthData& a) {
      // Compact form of the verifier, only for comparing here.
      std::string out = "{\"salt\":";
      write_json_string(out, a.salt);
      out += ",\"hash\":";
      write_json_string(out, a.hash);
      return out + "}";
    });
  }
  if (c.type == "payload") {
    return answer(parse_payload(input), [](const EncryptedPayload& p) {
      std::string out = "{\"version\":" + std::to_string(p.version) + ",\"salt\":";
      write_json_string(out, p.salt);
      out += ",\"nonce\":";
      write_json_string(out, p.nonce);
      out += ",\"ciphertext\":";
      write_json_string(out, p.ciphertext);
      return out + "}";
    });
  }
  if (c.type == "groups") {
    return answer(groups_from_slice(input), compact_groups);
  }
  return answer(export_package_from_slice(input), export_package_to_compact_json);
}

// Cell entries may come in any order: compare such answers as parsed trees.
std::string canonical(const std::string& answer) {
  // Only OK answers are normalised: the body after "OK " is parsed and written back with
  // json::to_json, so answers whose entries differ only in order compare equal. ERR answers and
  // unparsable bodies are returned as they are.
  if (answer.rfind("OK ", 0) != 0) {
    return answer;
  }
  auto value = json::parse_value(answer.substr(3));
  return value ? "OK " + json::to_json(*value) : answer;
}

class ReaderFixture : public testing::TestWithParam<FixtureCase> {};

TEST_P(ReaderFixture, AnswersAsTheReference) {
  const FixtureCase& c = GetParam();
  const std::string input = read_bytes(family_dir(c.family) / (c.id + ".in"));
  std::string expected = read_bytes(family_dir(c.family) / (c.id + ".out"));
  if (!expected.empty() && expected.back() == '\n') {
    expected.pop_back();
  }
  const std::string actual = run_case(c, input);
  if (actual != expected) {
    EXPECT_EQ(canonical(actual), canonical(expected)) << "input: " << input;
  }
}

// Test names may hold only letters, digits and underscores, so every other character becomes '_'.
// For example, family settings-text with id 01.a gives settings_text_01_a.
std::string case_name(const testing::TestParamInfo<FixtureCase>& info) {
  std::string name = info.param.family + "_" + info.param.id;
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) {
      ch = '_';
    }
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(References, ReaderFixture, testing::ValuesIn(load_cases()), case_name);

std::vector<FixtureCase> payload_cases() {
  std::vector<FixtureCase> cases;
  for (const FixtureCase& c : load_cases()) {
    if (c.family == "payload-text") {
      cases.push_back(c);
    }
  }
  return cases;
}

// Reading the record where it lies in the file's text succeeds and fails exactly as reading a
// copy.
class PayloadViewFixture : public testing::TestWithParam<FixtureCase> {};

// parse_payload_view must agree with parse_payload on success or failure, on every field, and on
// the error text.
TEST_P(PayloadViewFixture, ReadsAsTheCopyingReader) {
  const FixtureCase& c = GetParam();
  const std::string input = read_bytes(family_dir(c.family) / (c.id + ".in"));
  auto copied = parse_payload(input);
  auto seen = parse_payload_view(input);
  ASSERT_EQ(seen.has_value(), copied.has_value()) << input;
  if (copied) {
    EXPECT_EQ(seen->version, copied->version) << input;
    EXPECT_EQ(seen->salt, copied->salt) << input;
    EXPECT_EQ(seen->nonce, copied->nonce) << input;
    EXPECT_EQ(seen->ciphertext(), copied->ciphertext) << input;
    return;
  }
  EXPECT_EQ(seen.error().text(), copied.error().text()) << input;
}

INSTANTIATE_TEST_SUITE_P(References, PayloadViewFixture, testing::ValuesIn(payload_cases()),
                         case_name);

// Selects by type alone, so groups cases of both the bytes and the value families are included.
std::vector<FixtureCase> group_list_cases() {
  std::vector<FixtureCase> cases;
  for (const FixtureCase& c : load_cases()) {
    if (c.type == "groups") {
      cases.push_back(c);
    }
  }
  return cases;
}

// A save_groups message read straight into groups must be one the value tree reads to the same
// groups; any other may only be declined, never answered differently.
class GroupsCallFixture : public testing::TestWithParam<FixtureCase> {};

// The fixture bytes become the groups argument of a save_groups message. If the direct reader
// declines, the canonical reader must decline too. If it reads, the canonical slice (the compacted
// copy when one was made, else the span taken) and the full tree must both give the same groups.
TEST_P(GroupsCallFixture, IsReadStraightOnlyWhereTheValueTreeAgrees) {
  const FixtureCase& c = GetParam();
  const std::string message = R"({"cmd":"save_groups","args":{"groups":)" +
                              read_bytes(family_dir(c.family) / (c.id + ".in")) + "}}";
  std::string cmd;
  std::vector<Group> read;
  std::string_view taken;
  std::optional<std::string> compacted;
  const bool canonical = read_canonical_groups_call(message, cmd, compacted, taken);
  if (!read_groups_call(message, cmd, read)) {
    EXPECT_FALSE(canonical) << "taken as its own text, but not read straight: " << message;
    return;
  }
  if (canonical) {
    EXPECT_EQ(groups_from_slice(compacted ? *compacted : taken).value(), read) << message;
  }
  EXPECT_EQ(cmd, "save_groups");
  auto tree = json::parse_value(message);
  ASSERT_TRUE(tree) << "read straight, but the tree refuses: " << message;
  const json::Value* groups = tree->find("args")->find("groups");
  ASSERT_NE(groups, nullptr);
  auto from_tree = groups_from_value(*groups);
  ASSERT_TRUE(from_tree) << from_tree.error().text() << "\n" << message;
  EXPECT_EQ(read, *from_tree) << message;
}

INSTANTIATE_TEST_SUITE_P(References, GroupsCallFixture, testing::ValuesIn(group_list_cases()),
                         case_name);

}  // namespace
}  // namespace pavix
