// The seed vault's exact content.
#include "vault/seed_vault.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace pavix {
namespace {

// The test pins the seed's ids, labels and two sample cells exactly, but checks the user cell and
// the password only by their shape, so those two values can change without breaking it.
TEST(SeedVault, OneSampleGroupWithFourColumnsAndOneRow) {
  const std::vector<Group> seed = default_groups();
  ASSERT_EQ(seed.size(), 1u);
  const Group& group = seed[0];
  EXPECT_EQ(group.id, "default-group");
  EXPECT_EQ(group.name, "メイン");

  // Vector equality compares in order, so the columns must keep this order too; only the password
  // column has true in its third field.
  const std::vector<Column> expected_columns = {
      {"col-service", "サービス名", false},
      {"col-user", "ユーザー名 / ID", false},
      {"col-password", "パスワード", true},
      {"col-note", "備考", false},
  };
  EXPECT_EQ(group.columns, expected_columns);

  ASSERT_EQ(group.rows.size(), 1u);
  const Row& row = group.rows[0];
  EXPECT_EQ(row.id, "row-sample");
  ASSERT_EQ(row.cells.size(), 4u);
  EXPECT_EQ(row.cells.at("col-service"), "Pavix Sample");
  EXPECT_EQ(row.cells.at("col-note"), "セルクリックでコピーできます");

  const std::string& email = row.cells.at("col-user");
  // The search for '.' starts at the '@', so a user cell whose only dot comes before the '@'
  // fails.
  auto at = email.find('@');
  ASSERT_NE(at, std::string::npos) << email;
  EXPECT_NE(email.find('.', at), std::string::npos) << email;

  const std::string& password = row.cells.at("col-password");
  EXPECT_EQ(password.size(), 15u);
  // Each char is widened to unsigned char before the <cctype> calls, since passing them a negative
  // value other than EOF is undefined behaviour.
  auto uc = [](char c) { return static_cast<unsigned char>(c); };
  // isgraph rejects spaces and control characters, so the password is 15 visible characters that
  // mix at least one letter, one digit and one punctuation mark.
  EXPECT_TRUE(std::all_of(password.begin(), password.end(),
                          [&](char c) { return std::isgraph(uc(c)) != 0; }));
  EXPECT_TRUE(std::any_of(password.begin(), password.end(),
                          [&](char c) { return std::isalpha(uc(c)) != 0; }));
  EXPECT_TRUE(std::any_of(password.begin(), password.end(),
                          [&](char c) { return std::isdigit(uc(c)) != 0; }));
  EXPECT_TRUE(std::any_of(password.begin(), password.end(),
                          [&](char c) { return std::ispunct(uc(c)) != 0; }));
}

// Renaming a group in one result must leave later results unchanged, so default_groups has to
// build fresh data on each call.
TEST(SeedVault, EachCallBuildsAnEqualNewVault) {
  std::vector<Group> first = default_groups();
  first[0].name = "renamed by the user";
  EXPECT_EQ(default_groups(), default_groups());
  EXPECT_NE(first, default_groups());
}

}  // namespace
}  // namespace pavix
