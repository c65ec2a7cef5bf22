// Assembles the application context from the generated constants.
#include "config/app_context.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "config/context_data.h"
#include "config/texts.h"

namespace pavix::config {
namespace {

// Rejects empty text, and a leading zero unless the text is exactly "0". from_chars must consume
// the whole text without overflowing uint64_t. So "0" passes, while "07", "1a", "-1" and "" fail.
bool parse_number(std::string_view text, uint64_t& out) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) {
    return false;
  }
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

// For example, {1, 2, 3, "beta", "7"} gives "1.2.3-beta+7"; empty pre and build parts are left out
// with their separators.
std::string SemanticVersion::to_string() const {
  std::string text =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) {
    text += "-" + pre;
  }
  if (!build.empty()) {
    text += "+" + build;
  }
  return text;
}

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion version;
  if (const size_t plus = text.find('+'); plus != std::string_view::npos) {
    version.build = std::string(text.substr(plus + 1));
    text = text.substr(0, plus);
    if (version.build.empty()) {
      return std::nullopt;
    }
  }
  if (const size_t dash = text.find('-'); dash != std::string_view::npos) {
    version.pre = std::string(text.substr(dash + 1));
    text = text.substr(0, dash);
    if (version.pre.empty()) {
      return std::nullopt;
    }
  }
  const size_t first = text.find('.');
  const size_t second = first == std::string_view::npos ? first : text.find('.', first + 1);
  if (second == std::string_view::npos) {
    return std::nullopt;
  }
  if (!parse_number(text.substr(0, first), version.major) ||
      !parse_number(text.substr(first + 1, second - first - 1), version.minor) ||
      !parse_number(text.substr(second + 1), version.patch)) {
    return std::nullopt;
  }
  return version;
}

// The build configuration is copied by value, and the version is parsed, aborting if it does not
// parse. assets is kept only as a pointer, so the caller's PageFiles must outlive the returned
// context. permissions is left default-constructed.
AppContext generated_context(const PageFiles& assets) {
  const BuildConfig& config = generated::kBuildConfig;
  std::optional<SemanticVersion> version = parse_semantic_version(config.version);
  if (!version) {
    // The build checks the version's form, so this is a broken build, not a run-time condition.
    std::fprintf(stderr, "%.*s%.*s\n", static_cast<int>(texts::kVersionUnparsable.size()),
                 texts::kVersionUnparsable.data(), static_cast<int>(config.version.size()),
                 config.version.data());
    std::abort();
  }
  AppContext context;
  context.config = config;
  context.package_info = PackageInfo{
      .name = config.product_name,
      .version = std::move(*version),
      .authors = generated::kAuthors,
      .description = generated::kDescription,
      .library_name = generated::kLibraryName,
  };
  context.assets = &assets;
  context.default_window_icon = generated::kWindowIcon;
  context.tray_icon_png = generated::kTrayIconPng;
  return context;
}

// Forwards straight to generated_context.
AppContext create_context(const PageFiles& assets) {
  return generated_context(assets);
}

}  // namespace pavix::config
