// Whether the web engine can use $XDG_RUNTIME_DIR as it is. The engine's sandbox (bubblewrap and
// its D-Bus proxies) puts sockets there and ends the program when it cannot. GTK-free.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace pavix::shell {

enum class RuntimeDirAction {
  Keep,              // usable as it is, or unset (GLib then uses the cache folder)
  UseTarget,         // a link to a folder we could keep: use the folder itself
  UsePrivateFolder,  // unusable: the engine gets a private folder of its own
};

struct RuntimeDirPlan {
  RuntimeDirAction action = RuntimeDirAction::Keep;
  std::string target;  // UseTarget: the link's target, absolute and without links
  std::string reason;  // why the value cannot serve as it is; empty for Keep
};

// A folder is kept when it is one of our uid's that we can create entries in, whatever its
// mode: the engine works there, and the single-instance socket has its own stricter rule. A link
// is judged by its target. Anything else (a file, another user's folder, a path that does not
// exist, which the engine would create and a later launch would then judge differently) is
// replaced.
RuntimeDirPlan plan_runtime_dir(const char* value, uid_t uid);

// The same bus address with the links in its socket's folder resolved, or nullopt when there is
// nothing to resolve (not a single unix:path= address, or a folder without links). The sandbox
// cannot bind a bus socket reached through a link.
std::optional<std::string> bus_address_without_links(std::string_view address);

}  // namespace pavix::shell
