// Turns the build configuration into what the shell needs: window, page files with their
// policy header, permission check, opener scope, icons.
#pragma once

#include "config/app_context.h"
#include "shell/builder.h"

namespace pavix {

shell::ShellContext shell_context_from(const config::AppContext& context);

}  // namespace pavix
