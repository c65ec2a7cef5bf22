// Whether the web engine can use $XDG_RUNTIME_DIR as it is, and bus addresses without links.
#include "shell/runtime_dir_plan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace pavix::shell {
namespace {

// Why the entry at path (not a link) cannot serve as the runtime folder; empty when it can.
std::string why_unusable(const std::string& path, const struct stat& status, uid_t uid) {
  if (!S_ISDIR(status.st_mode)) {
    return "is not a folder";
  }
  if (status.st_uid != uid) {
    return "belongs to uid " + std::to_string(status.st_uid);
  }
  if (access(path.c_str(), W_OK | X_OK) != 0) {
    return "is not writable";
  }
  return {};
}

// The absolute path without links, or empty with errno set.
std::string resolved(const char* path) {
  char* real = realpath(path, nullptr);
  if (real == nullptr) {
    return {};
  }
  std::string text(real);
  std::free(real);
  return text;
}

// The bytes a D-Bus address may carry unescaped; anything else would need %xx.
bool plain_address_text(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '/' || c == '.' || c == '\\' || c == '*';
  });
}

}  // namespace

RuntimeDirPlan plan_runtime_dir(const char* value, uid_t uid) {
  if (value == nullptr || *value == '\0') {
    return {};
  }
  std::string named = std::string("XDG_RUNTIME_DIR ") + value;
  auto replace = [&named](const std::string& why) {
    return RuntimeDirPlan{RuntimeDirAction::UsePrivateFolder, {}, named + why};
  };
  if (*value != '/') {
    return replace(" is not an absolute path");
  }
  struct stat status{};
  if (lstat(value, &status) != 0) {
    return replace(std::string(": ") + std::strerror(errno));
  }
  if (!S_ISLNK(status.st_mode)) {
    std::string why = why_unusable(value, status, uid);
    return why.empty() ? RuntimeDirPlan{} : replace(" " + why);
  }
  std::string target = resolved(value);
  if (target.empty() || stat(target.c_str(), &status) != 0) {
    return replace(std::string(" is a link that leads nowhere: ") + std::strerror(errno));
  }
  if (std::string why = why_unusable(target, status, uid); !why.empty()) {
    return replace(" links to " + target + ", which " + why);
  }
  return {RuntimeDirAction::UseTarget, target, named + " is a link"};
}

std::optional<std::string> bus_address_without_links(std::string_view address) {
  constexpr std::string_view kPrefix = "unix:path=";
  if (!address.starts_with(kPrefix) || address.find(';') != std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view rest = address.substr(kPrefix.size());
  size_t comma = rest.find(',');
  std::string_view path = rest.substr(0, comma);
  std::string_view keys = comma == std::string_view::npos ? "" : rest.substr(comma);
  // An escaped path is left alone rather than decoded and encoded again.
  if (!path.starts_with('/') || !plain_address_text(path)) {
    return std::nullopt;
  }
  std::filesystem::path socket(path);
  std::filesystem::path folder = socket.parent_path();
  std::string real = resolved(folder.c_str());
  if (real.empty() || real == folder.native() || !plain_address_text(real)) {
    return std::nullopt;
  }
  return std::string(kPrefix) + (std::filesystem::path(real) / socket.filename()).native() +
         std::string(keys);
}

}  // namespace pavix::shell
