// The engine's context menu without browser controls: nothing in it leaves or reloads the page;
// the editing entries stay. GTK-free: the backend maps the engine's entries to these kinds.
#pragma once

#include <vector>

namespace pavix::shell {

enum class MenuEntryKind {
  // Back, forward, stop, reload, and opening or saving a link, image or frame elsewhere.
  Navigation,
  Separator,
  Other,
};

// For each entry, whether it stays: no navigation, and no separator at an end or beside another.
std::vector<bool> kept_menu_entries(const std::vector<MenuEntryKind>& entries);

}  // namespace pavix::shell
