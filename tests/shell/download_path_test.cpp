// Naming of downloaded files: the suggested name, never over an existing file, never outside
// the folder.
#include "shell/download_path.h"

#include <gtest/gtest.h>

#include <set>

namespace pavix::shell {
namespace {

// unique_download_path tries the name itself, then inserts " (n)" before the last extension,
// counting n from 1, until exists says false. Only the final dot counts, so archive.tar.gz becomes
// "archive.tar (1).gz". A leading dot starts no extension, so ".profile" becomes ".profile (1)".
TEST(DownloadPath, NumbersBeforeTheExtensionUntilAFreeName) {
  struct Case {
    const char* name;
    std::set<std::string> taken;
    const char* expected;
  } cases[] = {
      {"pavix_backup_2026-12-16.pavix", {}, "pavix_backup_2026-12-16.pavix"},
      {"pavix_backup_2026-12-16.pavix",
       {"pavix_backup_2026-12-16.pavix"},
       "pavix_backup_2026-12-16 (1).pavix"},
      {"pavix_backup_2026-12-16.pavix",
       {"pavix_backup_2026-12-16.pavix", "pavix_backup_2026-12-16 (1).pavix"},
       "pavix_backup_2026-12-16 (2).pavix"},
      {"archive.tar.gz", {"archive.tar.gz"}, "archive.tar (1).gz"},
      {"notes", {"notes"}, "notes (1)"},
      {".profile", {".profile"}, ".profile (1)"},
  };
  const std::filesystem::path folder = "/downloads";
  for (const Case& c : cases) {
    // The callback stands in for the filesystem. It checks that every probed path stays directly
    // in folder, and answers from the taken set.
    auto exists = [&](const std::filesystem::path& p) {
      EXPECT_EQ(p.parent_path(), folder);
      return c.taken.contains(p.filename().string());
    };
    EXPECT_EQ(unique_download_path(folder, c.name, exists), folder / c.expected) << c.name;
  }
}

// safe_download_name keeps only the last path component, so "../../.bashrc" gives ".bashrc".
// Empty, ".", ".." and a trailing-slash name leave nothing usable and fall back to "download".
TEST(DownloadPath, SuggestedNameCannotLeaveTheFolder) {
  struct Case {
    const char* suggested;
    const char* expected;
  } cases[] = {
      {"pavix_backup_2026-12-16.pavix", "pavix_backup_2026-12-16.pavix"},
      {"../../.bashrc", ".bashrc"},
      {"/etc/passwd", "passwd"},
      {"dir/", "download"},
      {"..", "download"},
      {".", "download"},
      {"", "download"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(safe_download_name(c.suggested), c.expected) << c.suggested;
  }
}

}  // namespace
}  // namespace pavix::shell
