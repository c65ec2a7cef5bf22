// The vault file, the verifier and a backup written through pavix-invoke open with Node's
// built-in PBKDF2 and AES-256-GCM, and a backup Node seals imports.
#include <gtest/gtest.h>

#include <cstdlib>

#include "command_test_support.h"
#include "invoke_process.h"
#include "vault/record_json.h"

namespace pavix {
namespace {

using testing_support::InvokeProcess;
using testing_support::TempFolder;

// Reads a string field of the Node tool's output. A field that is missing or not a string records
// a failure and yields an empty string, so the test's later checks still run.
std::string json_field_text(const json::Value& object, std::string_view key) {
  const json::Value* value = object.find(key);
  EXPECT_TRUE(value != nullptr && value->is_string()) << key;
  return value != nullptr && value->is_string() ? value->as_string() : std::string();
}

// The "ok" value of one driver answer line.
json::Value ok_value(const std::string& line) {
  // A line without "ok", such as an error answer, records a failure and gives a
  // default-constructed json::Value in place of the answer.
  json::Value parsed = testing_support::parse(line);
  const json::Value* ok = parsed.find("ok");
  EXPECT_NE(ok, nullptr) << line;
  return ok != nullptr ? *ok : json::Value();
}

TEST(Interop, RecordsOpenWithNodeAndNodesBackupImports) {
  // std::system returns non-zero when "node --version" cannot run, so the test is skipped on
  // machines without Node on the shell's path.
  if (std::system("node --version > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "node is not installed";
  }
  // The master password and the group name are not ASCII, and the cell holds a newline and quotes.
  // Both programs must therefore agree on UTF-8 bytes and on JSON escaping.
  const std::string master = "pässwörd ü";
  const char* groups_json =
      R"([{"id":"g","name":"メイン","columns":[{"id":"c","name":"PW","isPassword":true}],)"
      R"("rows":[{"id":"r","cells":{"c":"s3cr3t\n\"x\""}}]}])";
  const std::vector<Group> groups = *groups_from_slice(groups_json);

  TempFolder xdg;
  const std::filesystem::path data_dir = testing_support::driver_data_dir(xdg.root());
  std::string backup;
  {
    // The driver lives only inside this block, so its session ends before Node reads the data
    // folder.
    InvokeProcess driver(xdg.root());
    std::string set_args = R"({"password":)";
    // write_json_string appends the password as a quoted, escaped JSON string. The "}}" after it
    // closes "args" and then the request.
    write_json_string(set_args, master);
    ASSERT_EQ(driver.request(R"({"cmd":"set_master_password","args":)" + set_args + "}}"),
              R"({"ok":null})");
    ASSERT_EQ(driver.request(std::string(R"({"cmd":"save_groups","args":{"groups":)") +
                             groups_json + "}}"),
              R"({"ok":null})");
    json::Value exported =
        ok_value(driver.request(R"({"cmd":"export_data","args":{"exportPassword":"backup pw"}})"));
    ASSERT_TRUE(exported.is_string());
    backup = exported.as_string();
  }

  const std::filesystem::path backup_file = xdg.root() / "backup.pavix";
  const std::filesystem::path out_file = xdg.root() / "node-out.json";
  testing_support::write_file(backup_file, backup);
  // The Node tool gets six arguments: the data folder, the master password, the backup file, the
  // backup's password, the password its own backup is sealed with, and the output file. Each is
  // wrapped in single quotes so the spaces in "pässwörd ü" and "backup pw" survive the shell.
  const std::string command = std::string("node ") + PAVIX_FIXTURES_DIR +
                              "/interop/node_vault_tool.js '" + data_dir.string() + "' '" + master +
                              "' '" + backup_file.string() + "' 'backup pw' 'node pw' '" +
                              out_file.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const json::Value out = testing_support::parse(testing_support::read_file(out_file));

  // The tool's output carries verifierMatches, "vault" (the groups it opened), "backup" (the
  // package it opened) and "made" (a backup it sealed itself).
  ASSERT_NE(out.find("verifierMatches"), nullptr);
  EXPECT_TRUE(out.find("verifierMatches")->as_bool());
  EXPECT_EQ(*groups_from_slice(json_field_text(out, "vault")), groups);
  const auto package = export_package_from_slice(json_field_text(out, "backup"));
  ASSERT_TRUE(package);
  EXPECT_EQ(package->version, 1u);
  EXPECT_EQ(package->groups, groups);

  // Node's backup restores a first start, and its password becomes the master password.
  TempFolder fresh;
  // A new temporary root holds no vault, so this import is a first-start restore.
  InvokeProcess driver(fresh.root());
  std::string import_args = R"({"importPassword":"node pw","rawContent":)";
  write_json_string(import_args, json_field_text(out, "made"));
  json::Value restored =
      ok_value(driver.request(R"({"cmd":"import_data","args":)" + import_args + "}}"));
  EXPECT_EQ(*groups_from_value(restored), groups);
  // After locking, the stored verifier answers to "node pw". That password came only from Node's
  // backup.
  EXPECT_EQ(driver.request(R"({"cmd":"lock_app"})"), R"({"ok":null})");
  EXPECT_EQ(driver.request(R"({"cmd":"verify_master_password","args":{"password":"node pw"}})"),
            R"({"ok":true})");
}

}  // namespace
}  // namespace pavix
