// The environment the web engine starts in: XDG_RUNTIME_DIR made usable before GTK reads it, the
// values it replaced (programs the application starts get those back), and the private folder
// made for the engine, removed when the process ends. GTK-free.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pavix::shell {

class EngineRuntime {
 public:
  struct Original {
    std::string name;
    std::optional<std::string> value;  // nullopt: it was unset
  };

  // Follows plan_runtime_dir for $XDG_RUNTIME_DIR; a private folder is made under
  // private_parent. Changes the environment, so it runs before any other thread. The error is
  // the one line the program ends with.
  static std::expected<EngineRuntime, std::string> prepare(
      const std::filesystem::path& private_parent = "/tmp");

  EngineRuntime() = default;
  EngineRuntime(EngineRuntime&& other) noexcept;
  EngineRuntime& operator=(EngineRuntime&& other) noexcept;
  EngineRuntime(const EngineRuntime&) = delete;
  EngineRuntime& operator=(const EngineRuntime&) = delete;
  ~EngineRuntime();

  // XDG_RUNTIME_DIR as the process received it (nullptr: unset): the single-instance socket is
  // placed by it, so that every launch in one environment meets the same socket.
  const char* original_runtime_dir() const;
  // XDG_RUNTIME_DIR was a link and now names its target.
  bool follows_link() const {
    return follows_link_;
  }
  // The line for standard error; empty when nothing changed.
  const std::string& notice() const {
    return notice_;
  }
  const std::filesystem::path& private_folder() const {
    return private_folder_;
  }
  // Every variable changed, with the value it had before the first change.
  const std::vector<Original>& originals() const {
    return originals_;
  }

  // Sets a variable for this process and the engine's processes; false when setenv fails.
  bool set(const std::string& name, const std::string& value);
  // Removes the private folder and what the engine left in it (its sockets). Idempotent.
  void remove_private_folder();

 private:
  bool follows_link_ = false;
  std::string notice_;
  std::filesystem::path private_folder_;
  std::vector<Original> originals_;
};

}  // namespace pavix::shell
