// The web engine's runtime folder made usable before GTK starts, and removed at the end.
#include "shell/engine_runtime.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "shell/runtime_dir_plan.h"
#include "shell/shell_texts.h"

namespace pavix::shell {
namespace {

// GDK looks for a relative WAYLAND_DISPLAY (by default "wayland-0") in XDG_RUNTIME_DIR: a
// compositor's socket in the folder being replaced stays reachable by its whole path.
bool keep_wayland_socket(EngineRuntime& runtime, const char* replaced_dir) {
  // With no replaced folder, or a relative one, there is no socket path to keep; true lets prepare
  // go on.
  if (replaced_dir == nullptr || *replaced_dir != '/') {
    return true;
  }
  const char* display = std::getenv("WAYLAND_DISPLAY");
  // An unset or empty WAYLAND_DISPLAY is read as GDK's default "wayland-0".
  std::string name = display != nullptr && *display != '\0' ? display : "wayland-0";
  // An absolute display path does not depend on XDG_RUNTIME_DIR, so it needs no change.
  if (name.starts_with('/')) {
    return true;
  }
  std::string socket = std::string(replaced_dir) + "/" + name;
  struct stat status{};
  // No socket at that path (or something else there) means nothing to keep, which is not a
  // failure.
  if (stat(socket.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode)) {
    return true;
  }
  // E.g. replaced "/run/user/1000" and "wayland-0" set WAYLAND_DISPLAY to
  // "/run/user/1000/wayland-0"; a failing setenv fails prepare.
  return runtime.set("WAYLAND_DISPLAY", socket);
}

}  // namespace

std::expected<EngineRuntime, std::string> EngineRuntime::prepare(
    const std::filesystem::path& private_parent) {
  EngineRuntime runtime;
  const char* value = std::getenv("XDG_RUNTIME_DIR");
  RuntimeDirPlan plan = plan_runtime_dir(value, getuid());
  // Every failure line is the start prefix, then the plan's reason, then the specific cause.
  auto cannot_start = [&plan](const std::string& why) {
    return std::unexpected(texts::kCannotStartPrefix + plan.reason + why);
  };
  switch (plan.action) {
    case RuntimeDirAction::Keep:
      // Keep changes nothing, so originals and notice stay empty.
      return runtime;
    case RuntimeDirAction::UseTarget:
      // set records the previous value before overwriting, so original_runtime_dir still gives
      // what the process received.
      if (!runtime.set("XDG_RUNTIME_DIR", plan.target)) {
        return cannot_start(std::string(texts::kCannotSetRuntimeDir) + std::strerror(errno));
      }
      runtime.follows_link_ = true;
      runtime.notice_ = texts::kEngineUsesPrefix + plan.target + texts::kEngineUsesBecause +
                        plan.reason + texts::kEngineCannotFollowLinks;
      return runtime;
    case RuntimeDirAction::UsePrivateFolder:
      break;
  }
  std::string folder = (private_parent / "pavix-rt-XXXXXX").native();
  if (mkdtemp(folder.data()) == nullptr) {
    return cannot_start(texts::kNoPrivateFolderPrefix + private_parent.native() + ": " +
                        std::strerror(errno));
  }
  // Stored before the steps below, so a failure after this point still removes the folder when the
  // local runtime is destroyed on return.
  runtime.private_folder_ = folder;
  // mkdtemp's 0700 is narrowed by the umask; the engine needs the whole of it.
  if (chmod(folder.c_str(), 0700) != 0 || !keep_wayland_socket(runtime, value) ||
      !runtime.set("XDG_RUNTIME_DIR", folder)) {
    return cannot_start(texts::kNoPrivateFolderPrefix + private_parent.native() + ": " +
                        std::strerror(errno));
  }
  runtime.notice_ = texts::kEngineUsesPrivatePrefix + folder + texts::kEngineUsesPrivateSuffix +
                    texts::kEngineUsesBecause + plan.reason;
  return runtime;
}

// std::exchange empties other's folder, so only this object removes it on destruction.
EngineRuntime::EngineRuntime(EngineRuntime&& other) noexcept
    : follows_link_(other.follows_link_),
      notice_(std::move(other.notice_)),
      private_folder_(std::exchange(other.private_folder_, {})),
      originals_(std::move(other.originals_)) {}

EngineRuntime& EngineRuntime::operator=(EngineRuntime&& other) noexcept {
  if (this != &other) {
    // The folder this object already owns is removed before it takes the other's.
    remove_private_folder();
    follows_link_ = other.follows_link_;
    notice_ = std::move(other.notice_);
    private_folder_ = std::exchange(other.private_folder_, {});
    originals_ = std::move(other.originals_);
  }
  return *this;
}

EngineRuntime::~EngineRuntime() {
  remove_private_folder();
}

const char* EngineRuntime::original_runtime_dir() const {
  // A recorded original answers first; a variable never changed is read from the current
  // environment.
  for (const Original& original : originals_) {
    if (original.name == "XDG_RUNTIME_DIR") {
      return original.value ? original.value->c_str() : nullptr;
    }
  }
  return std::getenv("XDG_RUNTIME_DIR");
}

bool EngineRuntime::set(const std::string& name, const std::string& value) {
  // Only the first change records a value, so repeated sets keep the value from before any change.
  bool known = std::any_of(originals_.begin(), originals_.end(),
                           [&name](const Original& original) { return original.name == name; });
  if (!known) {
    const char* before = std::getenv(name.c_str());
    originals_.push_back({name, before ? std::optional<std::string>(before) : std::nullopt});
  }
  return setenv(name.c_str(), value.c_str(), 1) == 0;
}

void EngineRuntime::remove_private_folder() {
  if (private_folder_.empty()) {
    return;
  }
  // Removal errors are ignored since the destructor cannot report them; clearing the path makes a
  // second call do nothing.
  std::error_code ignored;
  std::filesystem::remove_all(private_folder_, ignored);
  private_folder_.clear();
}

}  // namespace pavix::shell
