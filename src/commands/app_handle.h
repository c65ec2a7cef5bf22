// The narrow view of the shell that the commands need, so they run and test without a window.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace pavix {

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // The per-user application data directory, or the shell's text for why it has none.
  virtual std::expected<std::filesystem::path, std::string> app_data_dir() const = 0;
  virtual std::string package_version() const = 0;
  // Restarts the process and does not return; returns only when this host cannot restart,
  // with the text to reject the call with.
  virtual std::string restart() = 0;
};

}  // namespace pavix
