// Naming of downloaded files: the suggested name, numbered when taken, never outside the folder.
#include "shell/download_path.h"

#include <gtest/gtest.h>

namespace pavix::shell {
namespace {

TEST(DownloadPath, NumbersGoBeforeTheExtension) {
  struct Case {
    const char* name;
    unsigned n;
    const char* expected;
  } cases[] = {
      {"pavix_backup_2026-12-16.pavix", 0, "pavix_backup_2026-12-16.pavix"},
      {"pavix_backup_2026-12-16.pavix", 1, "pavix_backup_2026-12-16 (1).pavix"},
      {"pavix_backup_2026-12-16.pavix", 12, "pavix_backup_2026-12-16 (12).pavix"},
      {"archive.tar.gz", 1, "archive.tar (1).gz"},
      {"notes", 1, "notes (1)"},
      {".profile", 2, ".profile (2)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(numbered_download_name(c.name, c.n), c.expected) << c.name << " " << c.n;
  }
}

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
