// The commands' view of the running shell: data directory, package version, restart.
#pragma once

#include <atomic>
#include <string>

#include "commands/app_handle.h"
#include "shell/app_shell.h"

namespace pavix {

class ShellAppHandle final : public AppHandle {
 public:
  ShellAppHandle(std::string identifier, std::string version)
      : identifier_(std::move(identifier)), version_(std::move(version)) {}
  // The shell exists only after the build; commands arrive only after that.
  void attach(shell::App* app) {
    app_ = app;
  }

  std::expected<std::filesystem::path, std::string> app_data_dir() const override;
  std::string package_version() const override {
    return version_;
  }
  std::string restart() override;

 private:
  std::string identifier_;
  std::string version_;
  std::atomic<shell::App*> app_{nullptr};
};

}  // namespace pavix
