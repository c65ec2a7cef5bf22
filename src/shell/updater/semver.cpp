// Parsing and precedence of semantic versions.
#include "shell/updater/semver.h"

#include <charconv>

namespace pavix::updater {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view s) {
  for (char c : s) {
    if (!is_digit(c)) {
      return false;
    }
  }
  return true;
}

// A numeric part: digits only, no leading zero, fits 64 bits.
std::optional<uint64_t> parse_number(std::string_view s) {
  // Rejects "", "01" and any non-digit; from_chars reports out of range above 2^64 - 1, so
  // "18446744073709551616" yields none instead of wrapping.
  if (s.empty() || !all_digits(s) || (s.size() > 1 && s[0] == '0')) {
    return std::nullopt;
  }
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) {
    return std::nullopt;
  }
  return value;
}

// Splits on dots and refuses an empty identifier, so "rc..1", a leading or trailing dot, or
// nothing after '-' or '+' all fail. numeric_rule forbids leading zeros in all-digit identifiers,
// which pre-release needs and build metadata does not.
std::optional<std::vector<std::string>> split_identifiers(std::string_view s, bool numeric_rule) {
  std::vector<std::string> out;
  while (true) {
    size_t dot = s.find('.');
    std::string_view part = s.substr(0, dot);
    if (part.empty()) {
      return std::nullopt;
    }
    for (char c : part) {
      if (!is_identifier_char(c)) {
        return std::nullopt;
      }
    }
    if (numeric_rule && all_digits(part) && part.size() > 1 && part[0] == '0') {
      return std::nullopt;
    }
    out.emplace_back(part);
    if (dot == std::string_view::npos) {
      return out;
    }
    s.remove_prefix(dot + 1);
  }
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  bool a_num = all_digits(a);
  bool b_num = all_digits(b);
  if (a_num && b_num) {
    // Without leading zeros a longer number is a larger one; this also covers values
    // beyond 64 bits.
    if (a.size() != b.size()) {
      return a.size() <=> b.size();
    }
    return a <=> b;
  }
  if (a_num != b_num) {
    // A numeric identifier ranks below an alphanumeric one; two alphanumeric ones compare byte by
    // byte in ASCII, so "RC" < "alpha".
    return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  return a <=> b;
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
  if (!text.empty() && text[0] == 'v') {
    text.remove_prefix(1);
  }
  Version v;
  // '+' is split off first because build metadata may itself hold '-': "1.0.0-rc.1+exp-2" keeps
  // "exp-2" as build and "rc.1" as pre-release.
  size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    std::string_view build = text.substr(plus + 1);
    if (!split_identifiers(build, false)) {
      return std::nullopt;
    }
    v.build = std::string(build);
    text = text.substr(0, plus);
  }
  // The first '-' starts the pre-release; later hyphens belong to its identifiers, as in
  // "1.0.0-x-y".
  size_t dash = text.find('-');
  if (dash != std::string_view::npos) {
    auto pre = split_identifiers(text.substr(dash + 1), true);
    if (!pre) {
      return std::nullopt;
    }
    v.pre = std::move(*pre);
    text = text.substr(0, dash);
  }
  size_t d1 = text.find('.');
  if (d1 == std::string_view::npos) {
    return std::nullopt;
  }
  size_t d2 = text.find('.', d1 + 1);
  if (d2 == std::string_view::npos) {
    return std::nullopt;
  }
  auto major = parse_number(text.substr(0, d1));
  auto minor = parse_number(text.substr(d1 + 1, d2 - d1 - 1));
  auto patch = parse_number(text.substr(d2 + 1));
  if (!major || !minor || !patch) {
    return std::nullopt;
  }
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

std::strong_ordering compare_versions(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) {
    return c;
  }
  if (auto c = a.minor <=> b.minor; c != 0) {
    return c;
  }
  if (auto c = a.patch <=> b.patch; c != 0) {
    return c;
  }
  // A release ranks above any of its pre-releases.
  if (a.pre.empty() || b.pre.empty()) {
    // false compares below true, so the side without a pre-release is greater: 1.0.0 against
    // 1.0.0-rc gives greater, and two releases give equal.
    return a.pre.empty() <=> b.pre.empty();
  }
  size_t n = std::min(a.pre.size(), b.pre.size());
  for (size_t i = 0; i < n; ++i) {
    if (auto c = compare_identifier(a.pre[i], b.pre[i]); c != 0) {
      return c;
    }
  }
  // When one list is a prefix of the other, the longer ranks higher: "alpha" < "alpha.1".
  return a.pre.size() <=> b.pre.size();
}

}  // namespace pavix::updater
