// Naming of downloaded files.
#include "shell/download_path.h"

namespace pavix::shell {

std::string safe_download_name(std::string_view suggested) {
  // Only '/' splits the name: "a/b/c.txt" keeps "c.txt", while "dir/" leaves an empty name and so
  // becomes "download".
  size_t slash = suggested.find_last_of('/');
  std::string name(slash == std::string_view::npos ? suggested : suggested.substr(slash + 1));
  if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos) {
    return "download";
  }
  return name;
}

std::string numbered_download_name(const std::string& name, unsigned n) {
  if (n == 0) {
    return name;
  }
  // "archive.tar.gz" keeps ".gz" as its extension; a leading dot is part of the stem.
  size_t dot = name.find_last_of('.');
  // A dot at position 0 is not an extension, so ".profile" becomes ".profile (1)"; with no dot the
  // number goes at the end.
  if (dot == 0 || dot == std::string::npos) {
    dot = name.size();
  }
  return name.substr(0, dot) + " (" + std::to_string(n) + ")" + name.substr(dot);
}

std::filesystem::path unique_download_path(
    const std::filesystem::path& folder, const std::string& name,
    const std::function<bool(const std::filesystem::path&)>& exists) {
  // n starts at 0 so the plain name is tried first; the loop ends only when exists returns false
  // for a candidate.
  for (unsigned n = 0;; ++n) {
    std::filesystem::path candidate = folder / numbered_download_name(name, n);
    if (!exists(candidate)) {
      return candidate;
    }
  }
}

}  // namespace pavix::shell
