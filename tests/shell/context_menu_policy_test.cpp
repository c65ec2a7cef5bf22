// The context menu without browser controls, its editing entries kept and no stray separators.
#include "shell/context_menu_policy.h"

#include <gtest/gtest.h>

namespace pavix::shell {
namespace {

constexpr MenuEntryKind kNav = MenuEntryKind::Navigation;
constexpr MenuEntryKind kSep = MenuEntryKind::Separator;
constexpr MenuEntryKind kItem = MenuEntryKind::Other;

struct MenuCase {
  const char* name;
  std::vector<MenuEntryKind> entries;
  std::vector<bool> kept;
};

class ContextMenu : public ::testing::TestWithParam<MenuCase> {};

TEST_P(ContextMenu, KeepsWhatIsNoNavigation) {
  EXPECT_EQ(kept_menu_entries(GetParam().entries), GetParam().kept) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Menus, ContextMenu,
    ::testing::Values(
        // Back, forward, reload: nothing is left, so no menu is shown.
        MenuCase{"page", {kNav, kNav, kNav}, {false, false, false}},
        MenuCase{"page while loading", {kNav, kNav, kSep, kNav}, {false, false, false, false}},
        // Cut, copy, paste, delete, select all.
        MenuCase{"input",
                 {kItem, kItem, kItem, kItem, kSep, kItem},
                 {true, true, true, true, true, true}},
        // Open link, open in new window, download, copy link; then back, forward, reload.
        MenuCase{"link",
                 {kNav, kNav, kNav, kItem, kSep, kNav, kNav, kNav},
                 {false, false, false, true, false, false, false, false}},
        MenuCase{"separators",
                 {kSep, kItem, kSep, kSep, kNav, kItem, kSep},
                 {false, true, true, false, false, true, false}},
        MenuCase{"empty", {}, {}}));

}  // namespace
}  // namespace pavix::shell
