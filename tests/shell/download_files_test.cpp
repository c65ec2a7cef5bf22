// A downloaded file checked whole, the system's words for a folder that refuses a file (the trial
// leaves nothing behind), and a missing folder made with its parents.
#include "shell/download_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

namespace pavix::shell {
namespace {

// Each test gets a fresh temporary folder. names() sorts what it lists, so expectations do not
// depend on directory order.
class DownloadFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "pavix-dl-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
  }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(folder_ / name, std::ios::binary) << text;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }
  std::filesystem::path folder_;
};

// write_refusal tries a file of the given size in the folder, and nullopt means the folder takes
// it. For both sizes, zero included, the trial file must be gone afterwards.
TEST_F(DownloadFiles, AFolderThatTakesTheFileKeepsNoTrialOfIt) {
  EXPECT_EQ(write_refusal(folder_, 100000), std::nullopt);
  EXPECT_EQ(write_refusal(folder_, 0), std::nullopt);
  EXPECT_TRUE(names().empty());
}

// The refusal text is strerror's: ENOENT for a missing folder, and ENOTDIR when the path names a
// file.
TEST_F(DownloadFiles, AMissingFolderIsRefusedInTheSystemsWords) {
  EXPECT_EQ(write_refusal(folder_ / "gone", 10), std::string(std::strerror(ENOENT)));
  write("file", "x");
  EXPECT_EQ(write_refusal(folder_ / "file", 10), std::string(std::strerror(ENOTDIR)));
}

// check_written compares the file's size with the expected length. Equal passes, while smaller or
// larger each give a counted message: a 5-byte file expected at 6 gives "only 5 of 6 bytes were
// written".
TEST_F(DownloadFiles, OnlyAFileOfTheWholeLengthCountsAsWritten) {
  write("b.pavix", "12345");
  // link.pavix points at a whole 5-byte file, yet ELOOP is expected, so check_written does not
  // follow a link at the final name.
  std::filesystem::create_symlink(folder_ / "b.pavix", folder_ / "link.pavix");
  std::filesystem::create_directory(folder_ / "dir.pavix");
  struct Case {
    const char* name;
    uint64_t expected;
    std::expected<void, std::string> result;
  } cases[] = {
      {"b.pavix", 5, {}},
      {"b.pavix", 6, std::unexpected("only 5 of 6 bytes were written")},
      {"b.pavix", 3, std::unexpected("5 bytes were written, more than the 3 expected")},
      {"missing.pavix", 5, std::unexpected(std::strerror(ENOENT))},
      {"link.pavix", 5, std::unexpected(std::strerror(ELOOP))},
      {"dir.pavix", 5, std::unexpected("the downloaded file is not a regular file")},
  };
  // Each case is checked twice, by directory descriptor plus name and by full path, and both forms
  // must give the same result.
  int dir = open(folder_.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  for (const Case& c : cases) {
    EXPECT_EQ(check_written(dir, c.name, c.expected), c.result) << c.name << " " << c.expected;
    EXPECT_EQ(check_written(folder_ / c.name, c.expected), c.result) << c.name << " by path";
  }
  close(dir);
}

TEST_F(DownloadFiles, AMissingFolderIsMadeWithItsParentsAndPrivate) {
  const std::filesystem::path deep = folder_ / "home" / "user" / "Downloads";
  // All three missing levels, home, user and Downloads, are made, each with mode 0700.
  ASSERT_TRUE(make_folder_durably(deep));
  for (const auto& made : {folder_ / "home", folder_ / "home" / "user", deep}) {
    struct stat status{};
    ASSERT_EQ(stat(made.c_str(), &status), 0) << made;
    EXPECT_TRUE(S_ISDIR(status.st_mode)) << made;
    EXPECT_EQ(status.st_mode & 07777, 0700u) << made;
  }
  // An existing folder is left as it is; a file in the way is refused.
  ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
  EXPECT_TRUE(make_folder_durably(folder_));
  struct stat status{};
  ASSERT_EQ(stat(folder_.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0755u);
  write("file", "x");
  // A regular file partway along the path stops the creation with ENOTDIR, returned as text in the
  // unexpected.
  EXPECT_EQ(make_folder_durably(folder_ / "file" / "Downloads"),
            std::unexpected(std::string(std::strerror(ENOTDIR))));
}

}  // namespace
}  // namespace pavix::shell
