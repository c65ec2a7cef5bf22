// Where the tray tells panels to look for its symbolic icon: beside the executable's prefix
// first (an install anywhere, or the build tree), then the installed data folder, else nowhere.
#include "shell/tray_icon_theme.h"

#include <gtest/gtest.h>

#include <fstream>

namespace pavix::shell {
namespace {

namespace fs = std::filesystem;

class TrayIconTheme : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name joins gtest's random seed and the test's name, so repeated or concurrent
    // runs never share one; removing it first clears anything an interrupted earlier run left
    // behind.
    root_ =
        fs::temp_directory_path() /
        ("pavix-icon-theme-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
  }
  void TearDown() override {
    fs::remove_all(root_);
  }
  void place_icon(const fs::path& icons) {
    // The lookup only counts an SVG named exactly after the icon at hicolor/scalable/status under
    // an icons folder, so this is the one spot the icon is written.
    fs::path dir = icons / "hicolor" / "scalable" / "status";
    fs::create_directories(dir);
    std::ofstream(dir / (name_ + ".svg")) << "<svg/>";
  }

  fs::path root_;
  std::string name_ = tray_icon_name("dev.example.app");
};

TEST_F(TrayIconTheme, NameIsSymbolic) {
  EXPECT_EQ(name_, "dev.example.app-tray-symbolic");
}

TEST_F(TrayIconTheme, PicksThePrefixBesideTheExecutableThenTheInstalledFolder) {
  const fs::path executable = root_ / "prefix" / "bin" / "pavix";
  // The prefix is two levels above the executable (prefix/bin/pavix gives prefix), so the icons
  // beside it are prefix/share/icons.
  const fs::path beside = root_ / "prefix" / "share" / "icons";
  const fs::path installed = root_ / "usr" / "share" / "icons";
  struct Case {
    const char* what;
    bool beside;
    bool installed;
    fs::path expected;
  };
  const Case cases[] = {
      {"both", true, true, beside},
      {"installed only", false, true, installed},
      {"beside only", true, false, beside},
      {"neither", false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty root, so icons placed by the previous case cannot change the
    // answer.
    fs::remove_all(root_);
    fs::create_directories(executable.parent_path());
    if (c.beside) {
      place_icon(beside);
    }
    if (c.installed) {
      place_icon(installed);
    }
    EXPECT_EQ(tray_icon_theme_path(executable, name_, installed), c.expected.string());
  }
}

TEST_F(TrayIconTheme, AnotherIconInTheFolderDoesNotCount) {
  const fs::path installed = root_ / "icons";
  place_icon(installed);
  // The folder holds an icon, but it is named after name_, not "other-symbolic", so nothing is
  // found and the answer is empty.
  EXPECT_EQ(tray_icon_theme_path(root_ / "bin" / "pavix", "other-symbolic", installed), "");
}

}  // namespace
}  // namespace pavix::shell
