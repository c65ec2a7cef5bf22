// The application handle of the running shell.
#include "lib/shell_app_handle.h"

#include "lib/lib_texts.h"
#include "vault/xdg_data_dir.h"

namespace pavix {

std::expected<std::filesystem::path, std::string> ShellAppHandle::app_data_dir() const {
  return resolve_xdg_data_dir(identifier_);
}

std::string ShellAppHandle::restart() {
  shell::App* app = app_.load();
  if (app == nullptr) {
    return lib_texts::kNotStarted;
  }
  return app->restart();
}

}  // namespace pavix
