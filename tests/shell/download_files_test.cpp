// A downloaded file checked whole, a failed one's remains removed, and the system's words for a
// folder that refuses a file; the trial leaves nothing behind.
#include "shell/download_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace pavix::shell {
namespace {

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

TEST_F(DownloadFiles, AFolderThatTakesTheFileKeepsNoTrialOfIt) {
  EXPECT_EQ(write_refusal(folder_, 100000), std::nullopt);
  EXPECT_EQ(write_refusal(folder_, 0), std::nullopt);
  EXPECT_TRUE(names().empty());
}

TEST_F(DownloadFiles, AMissingFolderIsRefusedInTheSystemsWords) {
  EXPECT_EQ(write_refusal(folder_ / "gone", 10), std::string(std::strerror(ENOENT)));
  write("file", "x");
  EXPECT_EQ(write_refusal(folder_ / "file", 10), std::string(std::strerror(ENOTDIR)));
}

TEST_F(DownloadFiles, OnlyAFileOfTheWholeLengthCountsAsWritten) {
  write("b.pavix", "12345");
  struct Case {
    const char* name;
    uint64_t expected;
    std::expected<void, std::string> result;
  } cases[] = {
      {"b.pavix", 5, {}},
      {"b.pavix", 6, std::unexpected("only 5 of 6 bytes were written")},
      {"b.pavix", 4, std::unexpected("only 5 of 4 bytes were written")},
      {"missing.pavix", 5, std::unexpected(std::strerror(ENOENT))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check_written(folder_ / c.name, c.expected), c.result) << c.name << " " << c.expected;
  }
  std::filesystem::create_symlink(folder_ / "b.pavix", folder_ / "link.pavix");
  EXPECT_FALSE(check_written(folder_ / "link.pavix", 5)) << "a link put in the file's place";
}

TEST_F(DownloadFiles, AFailedDownloadLeavesNeitherItsFileNorTheIntermediate) {
  write("b.pavix", "12");
  write("b.pavix.wkdownload", "123");
  write("b (1).pavix", "other");
  write("a.pavix.wkdownload", "other");
  remove_download_remains(folder_ / "b.pavix");
  EXPECT_EQ(names(), (std::vector<std::string>{"a.pavix.wkdownload", "b (1).pavix"}));
  remove_download_remains(folder_ / "never.pavix");
  remove_download_remains({});
  EXPECT_EQ(names().size(), 2u);
}

}  // namespace
}  // namespace pavix::shell
