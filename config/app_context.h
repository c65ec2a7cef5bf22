// The build configuration compiled into the program: window, policy, updater, package facts,
// the embedded page files and the page's permission set. Every value is a constant of the build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/app_error.h"

namespace pavix::config {

enum class TitleBarStyle { Visible, Transparent, Overlay };
enum class WindowTheme { Light, Dark };

struct Rgba {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 0;
};

// The window, under the shell's window configuration keys; unset optionals mean the shell's
// default.
struct WindowDefinition {
  std::string_view label;
  bool create = true;
  std::string_view url;
  std::string_view title;
  double width = 0;
  double height = 0;
  std::optional<double> minWidth;
  std::optional<double> minHeight;
  std::optional<double> maxWidth;
  std::optional<double> maxHeight;
  std::optional<double> x;
  std::optional<double> y;
  bool center = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool visible = true;
  bool focus = true;
  bool focusable = true;
  bool decorations = true;
  bool shadow = true;
  TitleBarStyle titleBarStyle = TitleBarStyle::Visible;
  bool fullscreen = false;
  bool maximized = false;
  bool transparent = false;
  bool alwaysOnTop = false;
  bool alwaysOnBottom = false;
  bool skipTaskbar = false;
  bool contentProtected = false;
  bool hiddenTitle = false;
  std::optional<WindowTheme> theme;
  std::optional<Rgba> backgroundColor;
  bool dragDropEnabled = true;
  bool incognito = false;
  std::optional<bool> devtools;
  bool zoomHotkeysEnabled = false;
  bool useHttpsScheme = false;
};

// Settings of the plugin `updater`.
struct UpdaterConfig {
  std::span<const std::string_view> endpoints;
  // Standard Base64 of a minisign public-key file (comment line and key line), 152 characters.
  std::string_view pubkey;
};

// One plugin's settings as the JSON object the plugin receives.
struct PluginSetting {
  std::string_view name;
  std::string_view settings_json;
};

struct DiskImagePoint {
  uint32_t x = 0;
  uint32_t y = 0;
};

// Packaging values; they serve only where a bundle or package is made.
struct PackagingConfig {
  std::span<const std::string_view> icons;
  std::string_view minimum_system_version;
  uint32_t dmg_window_width = 0;
  uint32_t dmg_window_height = 0;
  DiskImagePoint dmg_app_position;
  DiskImagePoint dmg_applications_link_position;
};

struct BuildConfig {
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;
  std::span<const WindowDefinition> windows;
  std::string_view csp;
  std::span<const PluginSetting> plugins;
  UpdaterConfig updater;
  PackagingConfig packaging;
};

struct SemanticVersion {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::string pre;
  std::string build;

  std::string to_string() const;
};

// MAJOR.MINOR.PATCH with optional -PRE and +BUILD; numbers without leading zeros.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

struct PackageInfo {
  std::string_view name;
  SemanticVersion version;
  std::string_view authors;
  std::string_view description;
  std::string_view library_name;
};

// One embedded page file, Brotli-compressed at build time.
struct PageFile {
  std::string_view path;  // absolute, e.g. "/index.html"
  std::string_view content_type;
  const uint8_t* compressed;
  size_t compressed_size;
  size_t raw_size;
};

struct InlineScriptDigests {
  std::string_view page;  // "/index.html"
  std::span<const std::string_view> digests;
};

struct PageFiles {
  std::span<const PageFile> files;
  // Hash sources ("'sha256-…'") added to script-src of every HTML page.
  std::span<const std::string_view> script_digests;
  std::span<const InlineScriptDigests> inline_digests;

  const PageFile* find(std::string_view path) const;
};

// The page files table; one hash and one comparison per lookup, nothing set up at start.
const PageFile* find_page_file(std::string_view path);
const PageFiles& page_files();
// The whole file, decompressed; fails only if the embedded bytes are damaged.
Result<std::vector<uint8_t>> decompress_page_file(const PageFile& file);
// The policy header for an HTML page: the policy with the page's digests added to script-src.
std::string csp_header_for(std::string_view page_path);

struct WindowIcon {
  uint32_t width = 0;
  uint32_t height = 0;
  std::span<const uint8_t> rgba;  // 8-bit RGBA, rows from the top
};

// The same access entry guards every allowed command.
struct AccessEntry {
  bool local_origin_only = true;
  std::span<const std::string_view> window_patterns;
};

struct UrlScope {
  std::span<const std::string_view> allow;
  std::span<const std::string_view> deny;
};

struct PermissionManifest {
  std::string_view name;  // "core", "core:app", …, "opener", "updater"
  std::span<const std::string_view> commands;
  std::span<const std::string_view> default_set;
};

class PagePermissions {
 public:
  std::span<const std::string_view> allowed_commands() const;
  const AccessEntry& access() const;
  const UrlScope& opener_scope() const;
  std::span<const PermissionManifest> manifests() const;

  bool is_allowed_key(std::string_view key) const;
  // nullopt when the call may run; otherwise the text to reject the page's call with.
  std::optional<std::string> check_plugin_command(std::string_view key,
                                                  std::string_view window_label,
                                                  bool local_origin) const;
};

// The opener's plugin-wide scope: only "mailto:*", "tel:*", "http://*", "https://*".
bool opener_url_allowed(std::string_view url);

struct AppContext {
  BuildConfig config;
  PackageInfo package_info;
  const PageFiles* assets = nullptr;
  WindowIcon default_window_icon;
  // The tray's padlock as PNG bytes (32x32, black, shape in alpha).
  std::span<const uint8_t> tray_icon_png;
  PagePermissions permissions;
};

// Builds the whole value from the compiled-in constants.
AppContext generated_context(const PageFiles& assets = page_files());
// What run calls on the context thread.
AppContext create_context(const PageFiles& assets = page_files());

}  // namespace pavix::config
