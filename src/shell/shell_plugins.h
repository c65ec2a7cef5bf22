// The shell's own plugin commands that need no GTK: the opener's open_url (with its scope
// check) and resources|close.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "shell/app_shell.h"
#include "shell/plugin_command.h"
#include "shell/resource_table.h"

namespace pavix::shell {

// launch hands an allowed address to the system's default handler.
void register_opener_plugin(PluginRegistry& registry,
                            std::function<bool(std::string_view)> url_allowed,
                            std::function<Status(const std::string&)> launch);

void register_resources_plugin(PluginRegistry& registry);

// The page script that turns external-link clicks into plugin:opener|open_url calls.
std::string_view opener_click_script();

}  // namespace pavix::shell
