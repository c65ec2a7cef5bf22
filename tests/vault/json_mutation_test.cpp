// Damaged inputs: the reference inputs with bytes flipped, inserted, dropped or
// cut off, through every reader. What reads must write and read back equal; what
// fails must point at a place inside the input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "vault/json/json_value.h"
#include "vault/record_json.h"

namespace pavix {
namespace {

// Reads each ".in" file in the seven family directories under PAVIX_FIXTURES_DIR/readers into one
// string. Files with any other extension are skipped. The order follows
// std::filesystem::directory_iterator, which the standard leaves unspecified.
std::vector<std::string> reference_inputs() {
  std::vector<std::string> inputs;
  const auto root = std::filesystem::path(PAVIX_FIXTURES_DIR) / "readers";
  for (const char* family : {"settings-text", "auth-text", "payload-text", "groups-bytes", "export-bytes",
                             "groups-value", "settings-value"}) {
    for (const auto& entry : std::filesystem::directory_iterator(root / family)) {
      if (entry.path().extension() != ".in") {
        continue;
      }
      // Binary mode keeps every byte as stored, so carriage returns and non-ASCII bytes reach the
      // readers unchanged.
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      inputs.push_back(bytes.str());
    }
  }
  return inputs;
}

// Takes the text by value and applies one to three random edits. Each edit draws a position and a
// byte, then overwrites, inserts, erases, or truncates at that position. For example, "ab" with at
// = 1 and the truncate branch becomes "a". On empty text the overwrite and erase branches do
// nothing, insertion puts the byte at the start, and truncation leaves the text empty.
std::string mutate(std::string text, std::mt19937& rng) {
  static const char kBytes[] = "{}[],:\"\\ \n-0123456789.eEtrufalsn\x01\x7f\xC3\xA9\xED\xF0";
  const int edits = 1 + static_cast<int>(rng() % 3);
  for (int e = 0; e < edits; ++e) {
    // When the text is not empty, at is below its size, so text[at] and erase(at, 1) stay in
    // bounds.
    const size_t at = text.empty() ? 0 : rng() % text.size();
    // The sizeof minus one drops the literal's terminating NUL, so only the listed bytes are
    // drawn.
    const char byte = kBytes[rng() % (sizeof kBytes - 1)];
    switch (rng() % 4) {
      case 0: if (!text.empty()) { text[at] = byte; } break;
      case 1: text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), byte); break;
      case 2: if (!text.empty()) { text.erase(at, 1); } break;
      default: text.resize(at); break;
    }
  }
  return text;
}

// The reported line exists and the column does not pass its end.
::testing::AssertionResult points_inside(const json::Error& error, const std::string& input) {
  // A failure without any position counts as a miss, because every reader error is expected to
  // locate itself.
  if (!error.position()) {
    return ::testing::AssertionFailure() << "no position: " << error.text();
  }
  const auto [line, column] = *error.position();
  size_t start = 0;
  for (uint64_t l = 1; l < line; ++l) {
    start = input.find('\n', start);
    if (start == std::string::npos) {
      return ::testing::AssertionFailure() << "line past the end: " << error.text();
    }
    ++start;
  }
  // On the last line find returns npos, and min clamps it to the input size.
  const size_t end = std::min(input.find('\n', start), input.size());
  if (column > end - start) {
    return ::testing::AssertionFailure() << "column past the line: " << error.text();
  }
  return ::testing::AssertionSuccess();
}

// A failed read must carry a position inside the input. A successful one must survive
// write-then-read with an equal result. Read is given Write's output, so each pair must agree on
// the text form.
template <typename T, typename Write, typename Read>
void check_reader(const std::string& input, const JsonResult<T>& result, Write write, Read read) {
  if (!result) {
    EXPECT_TRUE(points_inside(result.error(), input)) << input;
    return;
  }
  auto again = read(write(*result));
  // ASSERT_TRUE inside this helper returns only from check_reader, and the test goes on with the
  // next reader.
  ASSERT_TRUE(again) << again.error().text() << " for " << input;
  EXPECT_EQ(*again, *result) << input;
}

TEST(JsonMutations, ReadersFailInsideTheInputOrRoundTrip) {
  // The fixed seed makes the edits repeat between runs for the same fixture order.
  std::mt19937 rng(7);
  for (const std::string& original : reference_inputs()) {
    for (int round = 0; round < 12; ++round) {
      const std::string input = mutate(original, rng);
      // Every reader sees every mutated input, whatever family the original came from, so most
      // inputs exercise failure paths.
      check_reader(input, groups_from_slice(input), groups_to_vec, groups_from_slice);
      check_reader(input, export_package_from_slice(input), export_package_to_compact_json,
                   export_package_from_slice);
      check_reader(input, parse_settings(input), settings_to_pretty_json, parse_settings);
      check_reader(input, parse_auth(input), auth_to_pretty_json, parse_auth);
      check_reader(input, parse_payload(input), payload_to_pretty_json, parse_payload);

      // When the tree fails to parse, the value-based checks below are skipped for this input.
      auto tree = json::parse_value(input);
      if (!tree) {
        EXPECT_TRUE(points_inside(tree.error(), input)) << input;
        continue;
      }
      auto reparsed = json::parse_value(json::to_json(*tree));
      ASSERT_TRUE(reparsed) << input;
      EXPECT_EQ(*reparsed, *tree) << input;
      // A failure from groups_from_value is expected to carry no position.
      if (auto groups = groups_from_value(*tree); groups) {
        EXPECT_EQ(groups_from_slice(groups_to_vec(*groups)), *groups) << input;
      } else {
        EXPECT_FALSE(groups.error().position()) << input;
      }
      // Only a successful settings conversion is checked; a failure here is not examined.
      if (auto settings = settings_from_value(*tree); settings) {
        EXPECT_EQ(parse_settings(settings_to_compact_json(*settings)), *settings) << input;
      }
    }
  }
}

}  // namespace
}  // namespace pavix
