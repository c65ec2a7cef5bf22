// The program on GDK's Wayland backend under a headless weston: the item registers, Activate
// hides and shows the window, a second launch brings it back, quit ends with 0; with no watcher
// there is one warning line. The window's state is read from weston's protocol log: a shown
// window is a live xdg_toplevel with the window's title.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "build_info.h"
#include "shell/shell_texts.h"
#include "tray_fixture.h"

namespace pavix::tray_test {
namespace {

class WaylandTray : public TrayFixture {
 protected:
  // The weston check comes before TrayFixture::SetUp(), so a skip leaves no bus behind.
  void SetUp() override {
    gchar* weston = g_find_program_in_path("weston");
    if (weston == nullptr) {
      GTEST_SKIP() << "needs weston (scripts/setup.sh --test installs it)";
    }
    g_free(weston);
    TrayFixture::SetUp();
    char* runtime = g_dir_make_tmp("pavix-wayland-XXXXXX", nullptr);
    runtime_ = runtime;
    g_free(runtime);
    // The pid in the socket name keeps test processes running side by side apart.
    socket_ = "pavix-tray-" + std::to_string(getpid());
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(static_cast<GSubprocessFlags>(
        G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
    g_subprocess_launcher_setenv(launcher, "XDG_RUNTIME_DIR", runtime_.c_str(), TRUE);
    std::string socket_option = "--socket=" + socket_;
    std::string log_option = "--log=" + runtime_ + "/weston.log";
    // The headless backend needs no display. The proto logger scope writes every request into
    // weston.log, which window_shown() parses.
    compositor_ = g_subprocess_launcher_spawn(
        launcher, nullptr, "weston", "--backend=headless-backend.so", socket_option.c_str(),
        "--idle-time=0", "--logger-scopes=proto", log_option.c_str(), nullptr);
    g_object_unref(launcher);
    ASSERT_NE(compositor_, nullptr);
    // Weston creates its socket in XDG_RUNTIME_DIR, and the file appearing is the sign it accepts
    // clients.
    ASSERT_TRUE(
        iterate_until([&] { return std::filesystem::exists(runtime_ + "/" + socket_); }, 10000))
        << "weston did not start";
  }

  // The base teardown runs first, so the program ends before the compositor gets SIGTERM. The
  // runtime folder, log included, is removed last, with errors ignored.
  void TearDown() override {
    TrayFixture::TearDown();
    if (compositor_ != nullptr) {
      g_subprocess_send_signal(compositor_, SIGTERM);
      AppProcess::wait_exit(compositor_, 5000);
      g_clear_object(&compositor_);
    }
    if (!runtime_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(runtime_, ignored);
    }
  }

  std::map<std::string, std::string> display_environment() override {
    return {{"GDK_BACKEND", "wayland"},
            {"WAYLAND_DISPLAY", socket_},
            {"XDG_RUNTIME_DIR", runtime_},
            {"DISPLAY", ""}};
  }

  // Whether a toplevel titled like the main window is alive, from the protocol log so far.
  bool window_shown() {
    // Each call re-reads the whole log from the start. Keys join the client and the toplevel id,
    // since ids are only unique per client. For example, a get_toplevel for xdg_toplevel@23 adds
    // an entry with an empty title. A later set_title fills it in, and destroy removes it. An id
    // created again after a destroy starts over empty.
    static const std::regex created(
        R"re((client \S+) rq xdg_surface@\d+\.get_toplevel\(new id xdg_toplevel@(\d+)\))re");
    static const std::regex titled(
        R"re((client \S+) rq xdg_toplevel@(\d+)\.set_title\("(.*)"\))re");
    static const std::regex destroyed(R"re((client \S+) rq xdg_toplevel@(\d+)\.destroy\(\))re");
    const std::string title = std::string(build_info::kProductName) + " v" + build_info::kVersion;
    std::map<std::string, std::string> alive;  // client and object id -> title
    std::ifstream log(runtime_ + "/weston.log");
    std::smatch m;
    for (std::string line; std::getline(log, line);) {
      if (std::regex_search(line, m, created)) {
        alive[m[1].str() + m[2].str()] = "";
      } else if (std::regex_search(line, m, titled)) {
        alive[m[1].str() + m[2].str()] = m[3].str();
      } else if (std::regex_search(line, m, destroyed)) {
        alive.erase(m[1].str() + m[2].str());
      }
    }
    // True if any live toplevel carries exactly the main window's title.
    for (const auto& [id, each] : alive) {
      if (each == title) {
        return true;
      }
    }
    return false;
  }

  // A second launch hands over and ends with 0.
  void expect_hand_over() {
    // A failed launch ends only this helper; the calling test goes on.
    GSubprocess* second = app_->launch({"--second"});
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(AppProcess::wait_exit(second, 15000), 0) << "the second launch hands over";
    g_object_unref(second);
  }

  std::string runtime_;
  std::string socket_;
  GSubprocess* compositor_ = nullptr;
};

// Keeps whole lines, prefix included, that begin with "[warn] ".
std::vector<std::string> warning_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("[warn] ")) {
      lines.push_back(line);
    }
  }
  return lines;
}

TEST_F(WaylandTray, ActivateTogglesASecondLaunchShowsAndQuitEndsWithZero) {
  watcher_->appear();
  start_app();
  ASSERT_TRUE(registered());
  ASSERT_TRUE(iterate_until([&] { return std::filesystem::exists(app_->socket_path()); }));

  // The window must show before Activate is sent, or the first toggle would have nothing to hide.
  ASSERT_TRUE(iterate_until([&] { return window_shown(); })) << "the window shows on Wayland";
  activate();
  EXPECT_TRUE(iterate_until([&] { return !window_shown(); })) << "the first Activate hides";
  activate();
  EXPECT_TRUE(iterate_until([&] { return window_shown(); })) << "the second one shows";
  activate();
  ASSERT_TRUE(iterate_until([&] { return !window_shown(); }));
  expect_hand_over();
  EXPECT_TRUE(iterate_until([&] { return window_shown(); })) << "a second launch brings it back";
  // nullopt from a 500 ms wait means the program was still running when it ended.
  EXPECT_EQ(app_->wait_exit(500), std::nullopt) << "still running after toggling and a hand-over";
  // With a watcher present the program writes no warning at all.
  EXPECT_TRUE(warning_lines(app_->stderr_text()).empty()) << app_->stderr_text();

  auto entries = menu_entries();
  ASSERT_EQ(entries.size(), 2u);
  click_menu(entries[1].first);
  EXPECT_EQ(app_->wait_exit(), 0);
  EXPECT_FALSE(std::filesystem::exists(app_->socket_path()));
}

TEST_F(WaylandTray, WithoutAWatcherOneWarningAndASecondLaunchStillHandsOver) {
  start_app();
  ASSERT_TRUE(iterate_until([&] { return std::filesystem::exists(app_->socket_path()); }));
  // Waits for the first warning, so the hand-over below cannot come before it.
  ASSERT_TRUE(iterate_until([&] { return !warning_lines(app_->stderr_text()).empty(); }));
  expect_hand_over();
  // Exactly one warning line, equal to kNoTray: the hand-over added none.
  EXPECT_EQ(warning_lines(app_->stderr_text()), std::vector<std::string>{shell::texts::kNoTray});

  // A panel that starts later still gets the item.
  watcher_->appear();
  ASSERT_TRUE(registered());
  auto entries = menu_entries();
  ASSERT_EQ(entries.size(), 2u);
  click_menu(entries[1].first);
  EXPECT_EQ(app_->wait_exit(), 0);
}

}  // namespace
}  // namespace pavix::tray_test
