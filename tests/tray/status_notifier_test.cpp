// The tray of the real program on a private session bus, against our own watcher: the item,
// its properties and icon, the toggle, the menu and quit, a watcher that comes late or
// restarts, and the XEmbed fallback on X11 without ever showing two icons.
#include <filesystem>
#include <set>

#include "build_info.h"
#include "tray_fixture.h"

namespace pavix::tray_test {
namespace {

// The main window's title, which window_visible() matches together with the program's pid.
const std::string kTitle = std::string(build_info::kProductName) + " v" + build_info::kVersion;
// The XEmbed icon is a small window named after the product.
const std::string kXEmbedIcon = build_info::kProductName;

class X11Tray : public TrayFixture {
 protected:
  // The skip comes before TrayFixture::SetUp(), so a skipped test starts no private bus.
  void SetUp() override {
    if (g_getenv("DISPLAY") == nullptr) {
      GTEST_SKIP() << "needs an X display with a tray host (scripts/with-display.sh)";
    }
    TrayFixture::SetUp();
  }
  bool window_visible() {
    return x_window_visible(app_->pid(), kTitle);
  }
  bool xembed_icon_visible() {
    return x_window_visible(app_->pid(), kXEmbedIcon);
  }
};

// Returns the literal "<missing>" when the key is absent or not a string, so a failed EXPECT_EQ
// shows that case in its message.
std::string string_property(GVariant* properties, const char* name) {
  const gchar* value = nullptr;
  return g_variant_lookup(properties, name, "&s", &value) ? value : "<missing>";
}

// Counts feed the check that an icon size has pixels that stand out on both panel colours.
struct PixmapShades {
  int dark = 0;   // opaque pixels a light panel shows
  int light = 0;  // opaque pixels a dark panel shows
};

// Reads 4 bytes per pixel with alpha first, then red, green and blue. Pixels with alpha below 200
// are skipped, and the rest are weighted with the usual luma weights. For example, opaque black
// gives luma 0 and counts as dark. Opaque white gives (255*299 + 255*587 + 255*114)/1000 = 255 and
// counts as light. Mid greys between 80 and 180 count as neither.
PixmapShades shades(const guint8* argb, gsize pixels) {
  PixmapShades counted;
  for (gsize i = 0; i < pixels; ++i) {
    const guint8* p = argb + i * 4;
    if (p[0] < 200) {
      continue;
    }
    int luma = (p[1] * 299 + p[2] * 587 + p[3] * 114) / 1000;
    counted.dark += luma < 80 ? 1 : 0;
    counted.light += luma > 180 ? 1 : 0;
  }
  return counted;
}

// The watcher appears before the program starts, so the item registers during startup rather than
// late.
TEST_F(X11Tray, RegistersItsItemWithTheReadPropertiesAndNoSecondIcon) {
  watcher_->appear();
  start_app();
  ASSERT_TRUE(registered());
  // Properties are read only after the main window shows, so startup has finished.
  ASSERT_TRUE(iterate_until([&] { return window_visible(); }));

  GVariant* properties = item_properties();
  ASSERT_NE(properties, nullptr);
  const std::pair<const char*, std::string> expected[] = {
      {"Id", build_info::kIdentifier},
      {"Category", "ApplicationStatus"},
      {"Status", "Active"},
      {"Title", build_info::kProductName},
  };
  for (const auto& [name, value] : expected) {
    EXPECT_EQ(string_property(properties, name), value) << name;
  }
  // Starting at TRUE means a missing ItemIsMenu key fails the EXPECT_FALSE below as well as the
  // lookup check.
  gboolean item_is_menu = TRUE;
  EXPECT_TRUE(g_variant_lookup(properties, "ItemIsMenu", "b", &item_is_menu));
  EXPECT_FALSE(item_is_menu);
  // ToolTip is (icon name, pixmaps, title, description); the null pointers skip every part but the
  // title.
  const gchar* tooltip_title = nullptr;
  EXPECT_TRUE(g_variant_lookup(properties, "ToolTip", "(&s@a(iiay)&s&s)", nullptr, nullptr,
                               &tooltip_title, nullptr));
  EXPECT_STREQ(tooltip_title, build_info::kProductName);

  // The symbolic icon is where IconThemePath says, in the hicolor theme.
  std::string icon_name = string_property(properties, "IconName");
  EXPECT_TRUE(icon_name.ends_with("-symbolic")) << icon_name;
  // The expected file is <IconThemePath>/hicolor/scalable/status/<IconName>.svg.
  std::filesystem::path icon = std::filesystem::path(string_property(properties, "IconThemePath")) /
                               "hicolor" / "scalable" / "status" / (icon_name + ".svg");
  EXPECT_TRUE(std::filesystem::is_regular_file(icon)) << icon;

  GVariant* pixmaps = g_variant_lookup_value(properties, "IconPixmap", G_VARIANT_TYPE("a(iiay)"));
  ASSERT_NE(pixmaps, nullptr);
  std::set<int> sizes;
  GVariantIter iter;
  gint32 width = 0;
  gint32 height = 0;
  GVariant* bytes = nullptr;
  g_variant_iter_init(&iter, pixmaps);
  while (g_variant_iter_next(&iter, "(ii@ay)", &width, &height, &bytes)) {
    gsize length = 0;
    const auto* data = static_cast<const guint8*>(g_variant_get_fixed_array(bytes, &length, 1));
    EXPECT_EQ(width, height);
    // Each pixmap must be square, with 4 bytes per pixel. A 22 px entry must hold 22*22*4 = 1936
    // bytes.
    ASSERT_EQ(length, gsize(width) * height * 4) << width;
    PixmapShades counted = shades(data, length / 4);
    EXPECT_GT(counted.dark, 0) << width << " px: nothing shows on a light panel";
    EXPECT_GT(counted.light, 0) << width << " px: nothing shows on a dark panel";
    sizes.insert(width);
    g_variant_unref(bytes);
  }
  // The set drops duplicates, so two entries of one size still count once, and the sizes must be
  // exactly these four.
  EXPECT_EQ(sizes, (std::set<int>{16, 22, 32, 48}));
  g_variant_unref(pixmaps);
  g_variant_unref(properties);

  EXPECT_FALSE(xembed_icon_visible()) << "a watcher is there: no XEmbed icon besides the item";
  // Exactly one registration: the item did not register twice.
  EXPECT_EQ(watcher_->registrations().size(), 1u);
}

TEST_F(X11Tray, ActivateTogglesTheWindowAndTheMenuShowsIt) {
  watcher_->appear();
  start_app();
  ASSERT_TRUE(registered());
  ASSERT_TRUE(iterate_until([&] { return window_visible(); }));

  // Activate toggles: it hides a shown window and shows a hidden one.
  activate();
  EXPECT_TRUE(iterate_until([&] { return !window_visible(); })) << "the first Activate hides";
  activate();
  EXPECT_TRUE(iterate_until([&] { return window_visible(); })) << "the second one shows";

  // The window is hidden again so the menu's open entry has something to show.
  activate();
  ASSERT_TRUE(iterate_until([&] { return !window_visible(); }));
  auto entries = menu_entries();
  ASSERT_EQ(entries.size(), 2u);
  click_menu(entries[0].first);
  EXPECT_TRUE(iterate_until([&] { return window_visible(); })) << "the open entry shows it";
  click_menu(entries[0].first);
  // A state that must stay unchanged cannot be waited for with iterate_until, so a fixed 300 ms
  // pause gives a wrong hide time to happen.
  g_usleep(300000);
  EXPECT_TRUE(window_visible()) << "the open entry never hides it";
}

TEST_F(X11Tray, MenuReadsBothEntriesInOrderAndQuitEndsWithZero) {
  watcher_->appear();
  start_app();
  ASSERT_TRUE(registered());
  ASSERT_TRUE(iterate_until([&] { return std::filesystem::exists(app_->socket_path()); }));

  auto entries = menu_entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].second, "Pavixを開く");
  EXPECT_EQ(entries[1].second, "Pavixを終了");

  click_menu(entries[1].first);
  EXPECT_EQ(app_->wait_exit(), 0);
  EXPECT_FALSE(std::filesystem::exists(app_->socket_path())) << "quit removes the socket file";
}

// No watcher appears before the start, so the program has no item host and must fall back to
// XEmbed.
TEST_F(X11Tray, WithoutAWatcherTheXEmbedIconShowsUntilAWatcherTakesTheItem) {
  start_app();
  ASSERT_TRUE(iterate_until([&] { return window_visible(); }));
  EXPECT_TRUE(iterate_until([&] { return xembed_icon_visible(); })) << "no watcher: XEmbed";
  // On X11 the fallback itself must write no "[warn] " line.
  EXPECT_EQ(app_->stderr_text().find("[warn] "), std::string::npos) << app_->stderr_text();

  watcher_->appear();
  // registered() waits for a registration on this watcher, which appeared only now, after the
  // program started.
  ASSERT_TRUE(registered()) << "a watcher that comes after the start gets the item";
  EXPECT_TRUE(iterate_until([&] { return !xembed_icon_visible(); })) << "never both icons";

  // A panel restart: the watcher goes and comes back; the item registers again.
  watcher_->vanish();
  // appear() clears the old registrations, so registered() below waits for a fresh one.
  // call_item() then targets that newest registration.
  watcher_->appear();
  ASSERT_TRUE(registered());
  activate();
  EXPECT_TRUE(iterate_until([&] { return !window_visible(); })) << "the new registration works";
  EXPECT_FALSE(xembed_icon_visible());

  auto entries = menu_entries();
  ASSERT_EQ(entries.size(), 2u);
  click_menu(entries[1].first);
  EXPECT_EQ(app_->wait_exit(), 0);
}

}  // namespace
}  // namespace pavix::tray_test
