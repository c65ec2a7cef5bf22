// The application context: the window, policy, updater and package values, the version, the icons.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "build_info.h"
#include "config/app_context.h"
#include "test_util.h"

namespace pavix::config {
namespace {

using testing::base64_decode;
using testing::rgba_by_imagemagick;

TEST(BuildConfigTest, PackageFactsComeFromTheOneVersion) {
  const AppContext context = create_context();
  const BuildConfig& config = context.config;
  EXPECT_EQ(config.product_name, "Pavix");
  EXPECT_EQ(config.version, "0.1.6");
  // Both the version and the identifier must equal build_info's values, so the package facts come
  // from that single source.
  EXPECT_EQ(config.version, build_info::kVersion);
  EXPECT_EQ(config.identifier, build_info::kIdentifier);
  // The identifier is exactly three dot-separated lowercase parts, each starting with a letter,
  // with hyphens allowed only in the second and third, as in a.b-c.d.
  EXPECT_TRUE(std::regex_match(std::string(config.identifier),
                               std::regex("[a-z][a-z0-9]*(\\.[a-z][a-z0-9-]*){2}")));

  const PackageInfo& package = context.package_info;
  EXPECT_EQ(package.name, "Pavix");
  // The package version holds the same text parsed into numbers, with empty pre-release and build
  // parts, and prints back unchanged.
  EXPECT_EQ(package.version.major, 0u);
  EXPECT_EQ(package.version.minor, 1u);
  EXPECT_EQ(package.version.patch, 6u);
  EXPECT_TRUE(package.version.pre.empty());
  EXPECT_TRUE(package.version.build.empty());
  EXPECT_EQ(package.version.to_string(), "0.1.6");
  EXPECT_EQ(package.description, "Secure Text & Password Manager");
  EXPECT_EQ(package.library_name, "pavix");
  EXPECT_FALSE(package.authors.empty());
  // Compared by address: assets must be the very object page_files() returns, not an equal copy.
  EXPECT_EQ(context.assets, &page_files());
}

TEST(BuildConfigTest, PolicyIsTheExactText) {
  // The policy is checked as one exact string, so any reordering, extra source or added space
  // fails.
  const std::string_view expected =
      "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; script-src "
      "'self'";
  EXPECT_EQ(generated_context().config.csp, expected);
  EXPECT_EQ(generated_context().config.csp.size(), 93u);
}

TEST(BuildConfigTest, MainWindowHasTheConfiguredValues) {
  const BuildConfig config = generated_context().config;
  // Exactly one window is defined; the checks below index it directly.
  ASSERT_EQ(config.windows.size(), 1u);
  const WindowDefinition& w = config.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Pavix");
  EXPECT_EQ(w.width, 1280);
  EXPECT_EQ(w.height, 720);
  EXPECT_EQ(w.minWidth, 1280);
  EXPECT_EQ(w.minHeight, 720);
  // Each of these must test false, that is, be unset, so no size limit, position, theme,
  // background colour or devtools setting is configured.
  EXPECT_FALSE(w.maxWidth || w.maxHeight || w.x || w.y);
  EXPECT_FALSE(w.theme || w.backgroundColor || w.devtools);
  EXPECT_EQ(w.titleBarStyle, TitleBarStyle::Visible);

  // Pairs a key name with a pointer to a bool member, so one loop checks every flag and a failure
  // names the key.
  struct Flag {
    const char* key;
    bool WindowDefinition::*member;
    bool expected;
  };
  const Flag flags[] = {
      {"create", &WindowDefinition::create, true},
      {"center", &WindowDefinition::center, false},
      {"resizable", &WindowDefinition::resizable, true},
      {"maximizable", &WindowDefinition::maximizable, true},
      {"minimizable", &WindowDefinition::minimizable, true},
      {"closable", &WindowDefinition::closable, true},
      {"visible", &WindowDefinition::visible, true},
      {"focus", &WindowDefinition::focus, true},
      {"focusable", &WindowDefinition::focusable, true},
      {"decorations", &WindowDefinition::decorations, true},
      {"shadow", &WindowDefinition::shadow, true},
      {"fullscreen", &WindowDefinition::fullscreen, false},
      {"maximized", &WindowDefinition::maximized, false},
      {"transparent", &WindowDefinition::transparent, false},
      {"alwaysOnTop", &WindowDefinition::alwaysOnTop, false},
      {"alwaysOnBottom", &WindowDefinition::alwaysOnBottom, false},
      {"skipTaskbar", &WindowDefinition::skipTaskbar, false},
      {"contentProtected", &WindowDefinition::contentProtected, false},
      {"hiddenTitle", &WindowDefinition::hiddenTitle, false},
      {"dragDropEnabled", &WindowDefinition::dragDropEnabled, true},
      {"incognito", &WindowDefinition::incognito, false},
      {"zoomHotkeysEnabled", &WindowDefinition::zoomHotkeysEnabled, false},
      {"useHttpsScheme", &WindowDefinition::useHttpsScheme, false},
  };
  for (const Flag& flag : flags) {
    // w.*flag.member reads the flag through the member pointer, so adding a flag means adding one
    // table row.
    EXPECT_EQ(w.*flag.member, flag.expected) << flag.key;
  }
}

TEST(BuildConfigTest, UpdaterSettingsHaveTheirForm) {
  const BuildConfig config = generated_context().config;
  // Exactly one endpoint: https on any host name, with an optional port, and a path that ends in
  // pavix/latest.json.
  ASSERT_EQ(config.updater.endpoints.size(), 1u);
  const std::string endpoint(config.updater.endpoints[0]);
  EXPECT_TRUE(std::regex_match(endpoint,
                               std::regex("https://[A-Za-z0-9.-]+(:[0-9]+)?/pavix/latest\\.json")))
      << endpoint;

  // The key is a minisign public-key file: comment line, then "Ed" + 8-byte id + 32-byte key.
  const std::string pubkey(config.updater.pubkey);
  // The pubkey value is itself base64 of the whole key file and has a fixed length of 152
  // characters.
  ASSERT_EQ(pubkey.size(), 152u);
  const std::vector<uint8_t> file = base64_decode(pubkey);
  const std::string text(file.begin(), file.end());
  ASSERT_TRUE(text.starts_with("untrusted comment: ")) << text;
  // The key is on the line after the first newline; a trailing newline is dropped before it is
  // decoded.
  const size_t newline = text.find('\n');
  ASSERT_NE(newline, std::string::npos);
  std::string key_line = text.substr(newline + 1);
  if (!key_line.empty() && key_line.back() == '\n') {
    key_line.pop_back();
  }
  const std::vector<uint8_t> key = base64_decode(key_line);
  // Only the decoded length and the first two bytes are checked, not the key's value, so any key
  // of this form passes.
  ASSERT_EQ(key.size(), 42u);
  EXPECT_EQ(key[0], 'E');
  EXPECT_EQ(key[1], 'd');

  // The plugin receives exactly these two keys, under "updater" and nowhere else.
  ASSERT_EQ(config.plugins.size(), 1u);
  EXPECT_EQ(config.plugins[0].name, "updater");
  // The plugin settings are compared as exact text built from the same endpoint and pubkey, which
  // fixes the key order and the spacing too.
  EXPECT_EQ(config.plugins[0].settings_json,
            "{\"endpoints\":[\"" + endpoint + "\"],\"pubkey\":\"" + pubkey + "\"}");
}

TEST(BuildConfigTest, PackagingListsTheIconsInOrder) {
  const PackagingConfig packaging = generated_context().config.packaging;
  // Comparing vectors makes order part of the check, so the same icons in another order fail.
  const std::vector<std::string_view> expected = {"icons/32x32.png", "icons/128x128.png",
                                                  "icons/128x128@2x.png", "icons/icon.icns",
                                                  "icons/icon.ico"};
  EXPECT_EQ(std::vector<std::string_view>(packaging.icons.begin(), packaging.icons.end()),
            expected);
  EXPECT_EQ(packaging.minimum_system_version, "10.13");
  EXPECT_EQ(packaging.dmg_window_width, 660u);
  EXPECT_EQ(packaging.dmg_window_height, 400u);
  EXPECT_EQ(packaging.dmg_app_position.x, 180u);
  EXPECT_EQ(packaging.dmg_applications_link_position.x, 480u);
  EXPECT_EQ(packaging.dmg_applications_link_position.y, 170u);
}

TEST(SemanticVersionTest, ParsesOnlyWellFormedVersions) {
  struct Case {
    const char* text;
    bool ok;
    uint64_t major, minor, patch;
    const char* pre;
    const char* build;
  };
  // Each accepted case must print back exactly as given. The refused cases are: too few or too
  // many parts, a leading zero, an empty part, a non-digit, an empty pre-release after '-', the
  // empty string, and a major one above the largest uint64_t value, which must be refused rather
  // than wrap.
  const Case cases[] = {
      {"0.1.6", true, 0, 1, 6, "", ""},
      {"12.0.345", true, 12, 0, 345, "", ""},
      {"1.2.3-beta.1+exp.7", true, 1, 2, 3, "beta.1", "exp.7"},
      {"1.2.3+build", true, 1, 2, 3, "", "build"},
      {"1.2", false, 0, 0, 0, "", ""},
      {"1.2.3.4", false, 0, 0, 0, "", ""},
      {"01.2.3", false, 0, 0, 0, "", ""},
      {"1..3", false, 0, 0, 0, "", ""},
      {"1.2.x", false, 0, 0, 0, "", ""},
      {"1.2.3-", false, 0, 0, 0, "", ""},
      {"", false, 0, 0, 0, "", ""},
      {"18446744073709551616.0.0", false, 0, 0, 0, "", ""},
  };
  for (const Case& c : cases) {
    const std::optional<SemanticVersion> v = parse_semantic_version(c.text);
    ASSERT_EQ(v.has_value(), c.ok) << c.text;
    if (!v) {
      continue;
    }
    EXPECT_EQ(v->major, c.major) << c.text;
    EXPECT_EQ(v->minor, c.minor) << c.text;
    EXPECT_EQ(v->patch, c.patch) << c.text;
    EXPECT_EQ(v->pre, c.pre) << c.text;
    EXPECT_EQ(v->build, c.build) << c.text;
    // to_string must reproduce the input, so parsing loses nothing, including the pre-release and
    // build parts.
    EXPECT_EQ(v->to_string(), c.text);
  }
}

TEST(IconTest, WindowIconIsTheDecoded32PixelIcon) {
  const WindowIcon icon = generated_context().default_window_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  // 32 × 32 pixels × 4 bytes per pixel = 4096.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // Transparent outside the rounded square, opaque inside it.
  EXPECT_EQ(icon.rgba[3], 0);
  // Byte (row × 32 + column) × 4 + 3 is a pixel's alpha: byte 3 is the corner pixel (0,0), and (16
  // × 32 + 16) × 4 + 3 is the centre.
  EXPECT_EQ(icon.rgba[(16 * 32 + 16) * 4 + 3], 255);

  const auto reference = rgba_by_imagemagick(PAVIX_SOURCE_DIR "/icons/32x32.png");
  // Without the convert tool, only the byte-for-byte comparison is skipped; the checks above have
  // already run.
  if (!reference) {
    GTEST_SKIP() << "ImageMagick's convert is not installed";
  }
  EXPECT_EQ(std::vector<uint8_t>(icon.rgba.begin(), icon.rgba.end()), *reference);
}

TEST(IconTest, TrayImageIsABlackGlyphInAlpha) {
  const std::span<const uint8_t> png = generated_context().tray_icon_png;
  // At least 34 bytes: the 8-byte signature plus the first chunk's 25 bytes (4 length, 4 type, 13
  // header data, 4 CRC) cover every offset read below.
  ASSERT_GT(png.size(), 33u);
  const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  ASSERT_TRUE(std::equal(std::begin(signature), std::end(signature), png.begin()));
  // Reads a big-endian 32-bit value, the way PNG stores integers. Offsets 16 and 20 are the
  // header's width and height, right after the signature, the 4-byte length and the 4-byte type.
  auto be32 = [&](size_t at) {
    return (uint32_t{png[at]} << 24) | (uint32_t{png[at + 1]} << 16) |
           (uint32_t{png[at + 2]} << 8) | png[at + 3];
  };
  EXPECT_EQ(be32(16), 32u);
  EXPECT_EQ(be32(20), 32u);
  EXPECT_EQ(png[24], 8);  // bit depth
  EXPECT_EQ(png[25], 6);  // colour type RGBA
  EXPECT_EQ(png[28], 0);  // not interlaced

  const auto rgba = rgba_by_imagemagick(PAVIX_SOURCE_DIR "/icons/tray-icon.png");
  if (!rgba) {
    GTEST_SKIP() << "ImageMagick's convert is not installed";
  }
  ASSERT_EQ(rgba->size(), 4096u);
  size_t opaque = 0;
  // Steps 4 bytes per pixel. Red, green and blue OR-ed together must be zero, so every pixel is
  // black whatever its alpha, and only alpha 255 counts as opaque.
  for (size_t i = 0; i < rgba->size(); i += 4) {
    EXPECT_EQ((*rgba)[i] | (*rgba)[i + 1] | (*rgba)[i + 2], 0)
        << "pixel " << i / 4 << " is not black";
    opaque += (*rgba)[i + 3] == 255 ? 1 : 0;
  }
  // A glyph, neither empty nor a filled square; the key slot is cut out of the body.
  EXPECT_GT(opaque, 200u);
  EXPECT_LT(opaque, 700u);
  // In row 18, the pixel at column 15 must be transparent, inside the slot, while column 9 of the
  // same row is opaque body.
  EXPECT_EQ((*rgba)[(18 * 32 + 15) * 4 + 3], 0);
  EXPECT_EQ((*rgba)[(18 * 32 + 9) * 4 + 3], 255);
}

}  // namespace
}  // namespace pavix::config
