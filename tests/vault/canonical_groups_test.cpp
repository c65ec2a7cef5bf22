// Which group list texts are taken as their own compact form: exactly the writer's output, and
// nothing that reads to other groups or writes out differently.
#include "vault/canonical_groups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vault/record_json.h"

namespace pavix {
namespace {

// Groups whose ids, names and cells carry quotes, backslashes, tabs, control bytes, non-ASCII text
// and empty strings, plus an empty Group and one with a row but no columns, so every escape path
// of the writer is exercised.
std::vector<Group> awkward_groups() {
  Group group{"g\"1", "名前\t\\", {{"c1", "", false}, {"c/2", "\x01\x1f\x7f\b", true}}, {}};
  group.rows = {{"r1", {{"c1", "é😀"}, {"c/2", "\f\r\n"}, {"", ""}}}, {"r2", {}}};
  return {group, Group{}, Group{"x", "y", {}, {{"r", {}}}}};
}

TEST(CanonicalGroups, TheWritersOwnTextIsTaken) {
  // Both the awkward list and an empty list must be taken exactly as groups_to_vec writes them.
  for (const auto& groups : {awkward_groups(), std::vector<Group>{}}) {
    const std::string text = groups_to_vec(groups);
    EXPECT_TRUE(is_canonical_groups_text(text)) << text;
  }
}

TEST(CanonicalGroups, AnythingElseIsLeftToTheReader) {
  const std::string base = R"([{"id":"g","name":"n","columns":[{"id":"c","name":"x","isPassword":false}],)"
                           R"("rows":[{"id":"r","cells":{"c":"v"}}]}])";
  ASSERT_TRUE(is_canonical_groups_text(base));
  // Replaces the first occurrence of from, so each case differs from base by one change.
  auto with = [&](std::string_view from, std::string_view to) {
    std::string text = base;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // Each text is refused because its layout, key order, fields, escapes, UTF-8 or ending differ
  // from what the writer would produce, even where it reads back to the same groups.
  const std::string cases[] = {
      "",
      "[",
      base + "\n",
      " " + base,
      with(",\"name\":\"n\"", ", \"name\":\"n\""),
      with("{\"id\":\"g\",\"name\":\"n\",", "{\"name\":\"n\",\"id\":\"g\","),
      with(",\"isPassword\":false", ""),
      with("{\"id\":\"c\",\"name\":\"x\",\"isPassword\":false}", "[\"c\",\"x\"]"),
      with("\"cells\":{", "\"extra\":1,\"cells\":{"),
      with("\"c\":\"v\"", "\"c\":\"v\",\"c\":\"w\""),
      with("\"v\"", "\"\\/\""),
      with("\"v\"", "\"\\u0041\""),
      with("\"v\"", "\"\\u000a\""),
      with("\"v\"", "\"\\u001F\""),
      with("\"v\"", "\"\\ud800\""),
      with("\"v\"", "\"\xc3(\""),
      with("\"v\"", "\"\t\""),
      with("false", "null"),
      base.substr(0, base.size() - 1),
      base + "[]",
  };
  for (const std::string& text : cases) {
    EXPECT_FALSE(is_canonical_groups_text(text)) << text;
  }
}

}  // namespace
}  // namespace pavix
