// The plugin's settings from the build configuration: the one endpoint, the public key, the
// package version, and the running executable as the program an update replaces.
#pragma once

#include <string_view>

#include "config/app_context.h"
#include "shell/updater/install.h"
#include "shell/updater/updater.h"

namespace pavix::updater {

inline UpdaterSettings settings_from_config(const config::UpdaterConfig& config,
                                            std::string_view package_version) {
  UpdaterSettings settings;
  // The configuration holds exactly one address; there is no second one to fall back to.
  if (!config.endpoints.empty()) {
    settings.endpoint = std::string(config.endpoints.front());
  }
  settings.pubkey = std::string(config.pubkey);
  settings.current_version = std::string(package_version);
  // Resolved now: once an update has replaced the file, the kernel's name for it changes.
  if (auto exe = running_executable()) {
    settings.target = *exe;
  }
  return settings;
}

}  // namespace pavix::updater
