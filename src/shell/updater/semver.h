// Semantic versions (semver.org 2.0) as the update check compares them.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pavix::updater {

struct Version {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  // Dot-separated pre-release identifiers; empty for a release.
  std::vector<std::string> pre;
  // Build metadata is kept for display only: it never takes part in the order.
  std::string build;
};

// The whole text must be one version; a single leading "v" is accepted, as release
// manifests often write it.
std::optional<Version> parse_version(std::string_view text);

// Precedence order: build metadata ignored, a pre-release below its release,
// numeric identifiers below alphanumeric ones.
std::strong_ordering compare_versions(const Version& a, const Version& b);

inline bool is_newer(const Version& candidate, const Version& current) {
  return compare_versions(candidate, current) == std::strong_ordering::greater;
}

}  // namespace pavix::updater
