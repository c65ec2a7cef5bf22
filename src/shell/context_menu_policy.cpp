// Filtering the context menu's entries.
#include "shell/context_menu_policy.h"

#include <cstddef>
#include <optional>

namespace pavix::shell {

std::vector<bool> kept_menu_entries(const std::vector<MenuEntryKind>& entries) {
  std::vector<bool> kept(entries.size(), false);
  // A separator stays only between two kept entries: held back until the next one shows.
  bool after_item = false;
  std::optional<std::size_t> pending_separator;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i] == MenuEntryKind::Separator) {
      if (after_item && !pending_separator) {
        pending_separator = i;
      }
      continue;
    }
    if (entries[i] == MenuEntryKind::Navigation) {
      continue;
    }
    if (pending_separator) {
      kept[*pending_separator] = true;
      pending_separator.reset();
    }
    kept[i] = true;
    after_item = true;
  }
  return kept;
}

}  // namespace pavix::shell
