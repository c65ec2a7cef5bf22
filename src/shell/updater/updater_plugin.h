// The updater plugin's commands for the page: plugin:updater|check, |download_and_install,
// |download and |install. Offers live in the shell's resource table until the page closes them.
#pragma once

#include "shell/plugin_command.h"
#include "shell/updater/updater.h"

namespace pavix::updater {

// Adds the four command handlers. Network and disk work runs on the context's worker threads.
void register_updater_plugin(shell::PluginRegistry& registry, UpdaterSettings settings);

}  // namespace pavix::updater
