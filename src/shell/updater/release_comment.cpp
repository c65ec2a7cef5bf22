// Reading the release fields of a minisign trusted comment.
#include "shell/updater/release_comment.h"

#include <optional>

namespace pavix::updater {
namespace {

// The value of the one field called name; none when it is missing or given twice.
std::optional<std::string_view> only_field(std::string_view comment, std::string_view name) {
  std::optional<std::string_view> found;
  int count = 0;
  size_t position = 0;
  while (position < comment.size()) {
    size_t start = comment.find_first_not_of(" \t", position);
    if (start == std::string_view::npos) {
      break;
    }
    size_t end = comment.find_first_of(" \t", start);
    size_t length = end == std::string_view::npos ? end : end - start;
    std::string_view field = comment.substr(start, length);
    if (field.size() > name.size() && field.substr(0, name.size()) == name &&
        field[name.size()] == ':') {
      found = field.substr(name.size() + 1);
      ++count;
    }
    position = end == std::string_view::npos ? comment.size() : end;
  }
  return count == 1 ? found : std::nullopt;
}

}  // namespace

bool comment_names_release(std::string_view trusted_comment, std::string_view version,
                           std::string_view platform) {
  return only_field(trusted_comment, "version") == version &&
         only_field(trusted_comment, "platform") == platform;
}

}  // namespace pavix::updater
