// The program's handlers on a fake shell: setup hook and tray, the tray's toggle and menu,
// close-to-hide, the second launch and the final exit.
#include "lib/handlers.h"

#include <gtest/gtest.h>

#include <deque>
#include <sstream>

#include "commands/app_state.h"

namespace pavix {
namespace {

using shell::ButtonState;
using shell::MouseButton;
using shell::Status;
using shell::TrayEventKind;

// Stands in for the main window. Every call is appended to log in order, so tests compare the
// exact sequence a handler tried. Only show and hide change visible.
class FakeWindow final : public shell::Window {
 public:
  const std::string& label() const override {
    return label_;
  }
  // With visibility_fails set, the query yields an error instead of a bool. The handler must then
  // choose a course without knowing whether the window is shown.
  std::expected<bool, std::string> is_visible() override {
    log.push_back("is_visible");
    if (visibility_fails) {
      return std::unexpected("unknown");
    }
    return visible;
  }
  Status show() override {
    return record("show", [this] { visible = true; });
  }
  Status hide() override {
    return record("hide", [this] { visible = false; });
  }
  Status unminimize() override {
    return record("unminimize", [] {});
  }
  Status set_focus() override {
    return record("set_focus", [] {});
  }
  Status set_title(const std::string& text) override {
    return record("set_title", [&] { title = text; });
  }

  std::vector<std::string> log;
  bool visible = true;
  bool visibility_fails = false;
  bool operations_fail = false;
  std::string title = "Pavix";

 private:
  // The name is logged before the failure check, so a failing operation still appears in log. With
  // operations_fail set, the effect never runs, and visible and title keep their old values.
  Status record(const char* name, const std::function<void()>& effect) {
    log.push_back(name);
    if (operations_fail) {
      return std::unexpected(std::string(name) + " failed");
    }
    effect();
    return {};
  }
  std::string label_ = "main";
};

// Stands in for the shell application. Each flag turns one shell service into a failure, and the
// public fields record what the handlers asked for.
class FakeApp final : public shell::App {
 public:
  shell::Window* get_window(std::string_view label) override {
    // Only the label "main" finds the window, and only while has_window is set. Any other label
    // gets null.
    return has_window && label == "main" ? &window : nullptr;
  }
  AppState* app_state() override {
    return state;
  }
  std::string package_version() const override {
    return "0.1.6";
  }
  // Records the request but always reports failure. A passing setup test therefore shows that this
  // error does not stop setup.
  Status set_accessory_activation_policy() override {
    policy_set = true;
    return std::unexpected("ignored");
  }
  // Rejects only empty input. Any other bytes give a 32 by 32 image of 32 * 32 * 4 = 4096 zero
  // bytes, so kPng only has to be non-empty.
  std::expected<shell::Image, std::string> decode_png(const std::vector<uint8_t>& png) override {
    if (png.empty()) {
      return std::unexpected("invalid PNG");
    }
    return shell::Image{32, 32, std::vector<uint8_t>(32 * 32 * 4)};
  }
  Status create_tray_icon(shell::TrayIconSpec spec) override {
    if (tray_fails) {
      return std::unexpected("no tray");
    }
    tray = std::move(spec);
    return {};
  }
  Status request_exit(int code) override {
    exit_requests.push_back(code);
    if (exit_fails) {
      return std::unexpected("loop gone");
    }
    return {};
  }
  // Ends the process with 40 plus the code. Exit status 40 in the death test therefore means the
  // handler passed code 0.
  [[noreturn]] void cleanup_and_exit(int code) override {
    std::fflush(nullptr);
    _exit(40 + code);  // distinct from an ordinary exit 0, so the test sees this path ran
  }
  std::string restart() override {
    return "not here";
  }
  // Work is queued, not run, so a test can check that nothing touched the window before drain.
  Status run_on_main_thread(std::function<void()> work) override {
    if (posting_fails) {
      return std::unexpected("event loop closed");
    }
    posted.push_back(std::move(work));
    return {};
  }
  // Runs queued work front to back, so the log follows the order the handler posted. Work posted
  // while draining also runs before this returns.
  void drain() {
    while (!posted.empty()) {
      auto work = std::move(posted.front());
      posted.pop_front();
      work();
    }
  }

  FakeWindow window;
  bool has_window = true;
  AppState* state = nullptr;
  bool policy_set = false;
  bool tray_fails = false;
  bool exit_fails = false;
  bool posting_fails = false;
  std::optional<shell::TrayIconSpec> tray;
  std::vector<int> exit_requests;
  std::deque<std::function<void()>> posted;
};

// Four non-empty bytes, which the fake decoder accepts without looking at them.
const TrayAssets kPng{{0x89, 'P', 'N', 'G'}};

TEST(SetupTray, BuildsTheTrayAndTitlesTheWindow) {
  FakeApp app;
  ASSERT_TRUE(setup_tray(app, kPng).has_value());
  EXPECT_TRUE(app.policy_set) << "its failure is ignored, but it is asked for";
  ASSERT_TRUE(app.tray.has_value());
  const shell::TrayIconSpec& tray = *app.tray;
  ASSERT_EQ(tray.menu.size(), 2u);
  EXPECT_EQ(tray.menu[0].id, "show");
  EXPECT_EQ(tray.menu[0].text, "Pavixを開く");
  EXPECT_EQ(tray.menu[1].id, "quit");
  EXPECT_EQ(tray.menu[1].text, "Pavixを終了");
  for (const shell::MenuItem& item : tray.menu) {
    EXPECT_TRUE(item.enabled);
    EXPECT_TRUE(item.accelerator.empty());
  }
  EXPECT_EQ(tray.tooltip, "Pavix");
  EXPECT_TRUE(tray.icon_as_template);
  EXPECT_FALSE(tray.menu_on_left_click);
  EXPECT_TRUE(tray.on_menu_event && tray.on_tray_icon_event);
  // The title is "Pavix v" followed by what package_version returned, here "0.1.6".
  EXPECT_EQ(app.window.title, "Pavix v0.1.6");
}

// Errors from image decoding and tray creation are returned with the shell's own text, and a bad
// image stops before any tray is made. A missing window or a failing set_title still leaves the
// result successful.
TEST(SetupTray, FailuresOfTheTrayEndTheHookButAMissingWindowDoesNot) {
  FakeApp bad_image;
  auto image = setup_tray(bad_image, TrayAssets{});
  ASSERT_FALSE(image.has_value());
  EXPECT_EQ(image.error(), "invalid PNG");
  EXPECT_FALSE(bad_image.tray.has_value());

  FakeApp no_tray;
  no_tray.tray_fails = true;
  auto tray = setup_tray(no_tray, kPng);
  ASSERT_FALSE(tray.has_value());
  EXPECT_EQ(tray.error(), "no tray");

  FakeApp no_window;
  no_window.has_window = false;
  EXPECT_TRUE(setup_tray(no_window, kPng).has_value());

  FakeApp title_fails;
  title_fails.window.operations_fail = true;
  EXPECT_TRUE(setup_tray(title_fails, kPng).has_value());
}

TEST(TrayIconEvent, OnlyTheLeftReleaseToggles) {
  const std::vector<std::string> bring_forward{"is_visible", "show", "unminimize", "set_focus"};
  // Each case gives the event, the window's starting state and the exact calls expected; an empty
  // log means the event was ignored without even asking for visibility. When visibility cannot be
  // read, the click brings the window forward as if it were hidden, rather than hiding it.
  struct Case {
    const char* name;
    shell::TrayIconEvent event;
    bool visible;
    bool visibility_fails;
    std::vector<std::string> log;
  } cases[] = {
      {"left up, visible", {TrayEventKind::Click, MouseButton::Left, ButtonState::Up}, true, false,
       {"is_visible", "hide"}},
      {"left up, hidden", {TrayEventKind::Click, MouseButton::Left, ButtonState::Up}, false, false,
       bring_forward},
      {"left up, unknown", {TrayEventKind::Click, MouseButton::Left, ButtonState::Up}, true, true,
       bring_forward},
      {"left down", {TrayEventKind::Click, MouseButton::Left, ButtonState::Down}, true, false, {}},
      {"right up", {TrayEventKind::Click, MouseButton::Right, ButtonState::Up}, true, false, {}},
      {"middle up", {TrayEventKind::Click, MouseButton::Middle, ButtonState::Up}, false, false, {}},
      {"double", {TrayEventKind::DoubleClick, MouseButton::Left, ButtonState::Up}, true, false, {}},
      {"enter", {TrayEventKind::Enter}, true, false, {}},
      {"move", {TrayEventKind::Move}, true, false, {}},
      {"leave", {TrayEventKind::Leave}, true, false, {}},
  };
  for (const Case& c : cases) {
    FakeApp app;
    app.window.visible = c.visible;
    app.window.visibility_fails = c.visibility_fails;
    on_tray_icon_event(app, c.event);
    EXPECT_EQ(app.window.log, c.log) << c.name;
  }

  // With every window call failing, show, unminimize and set_focus are still each tried in turn.
  FakeApp failing;
  failing.window.visible = false;
  failing.window.operations_fail = true;
  on_tray_icon_event(failing, {TrayEventKind::Click, MouseButton::Left, ButtonState::Up});
  EXPECT_EQ(failing.window.log, bring_forward) << "every step is tried whatever the last gave";

  // Without a main window the event makes no window call at all.
  FakeApp no_window;
  no_window.has_window = false;
  on_tray_icon_event(no_window, {TrayEventKind::Click, MouseButton::Left, ButtonState::Up});
  EXPECT_TRUE(no_window.window.log.empty());
}

TEST(MenuEvent, ShowBringsForwardWithoutHidingAndUnknownIdsDoNothing) {
  FakeApp app;
  app.window.visible = true;
  on_menu_event(app, {"show"});
  // Show from the menu never asks is_visible, so a window that is already visible is brought
  // forward again rather than hidden.
  EXPECT_EQ(app.window.log, (std::vector<std::string>{"show", "unminimize", "set_focus"}));
  EXPECT_TRUE(app.window.visible);

  FakeApp failing;
  failing.window.operations_fail = true;
  on_menu_event(failing, {"show"});
  EXPECT_EQ(failing.window.log, (std::vector<std::string>{"show", "unminimize", "set_focus"}));

  // Ids match exactly: a different case, a trailing space, an empty id or an unknown word reaches
  // neither the window nor exit.
  for (const char* id : {"Show", "quit ", "", "open"}) {
    FakeApp other;
    on_menu_event(other, {id});
    EXPECT_TRUE(other.window.log.empty()) << id;
    EXPECT_TRUE(other.exit_requests.empty()) << id;
  }
}

TEST(MenuEvent, QuitAsksForExitZero) {
  FakeApp app;
  on_menu_event(app, {"quit"});
  EXPECT_EQ(app.exit_requests, std::vector<int>{0});
  EXPECT_TRUE(app.window.log.empty());
}

// If request_exit fails, the handler must end the process itself through cleanup_and_exit(0),
// which the fake turns into status 40. Had the handler returned, std::exit(1) would give status 1
// and the test would fail.
TEST(MenuEventDeathTest, QuitCleansUpAndExitsZeroWhenTheLoopCannotTakeTheRequest) {
  EXPECT_EXIT(
      {
        FakeApp app;
        app.exit_fails = true;
        on_menu_event(app, {"quit"});
        std::exit(1);
      },
      ::testing::ExitedWithCode(40), "");
}

// A close request is turned into a hide, and prevent_close is set whether or not the hide
// succeeded. A failing hide therefore still keeps the window from closing.
TEST(WindowEvent, CloseHidesAndIsPreventedEvenWhenHidingFails) {
  for (bool hide_fails : {false, true}) {
    FakeWindow window;
    window.operations_fail = hide_fails;
    shell::WindowEvent close{shell::WindowEventKind::CloseRequested};
    on_window_event(window, close);
    EXPECT_TRUE(close.prevent_close);
    EXPECT_EQ(window.log, std::vector<std::string>{"hide"});
  }
  // Any other window event neither sets prevent_close nor calls the window.
  for (auto kind : {shell::WindowEventKind::Focused, shell::WindowEventKind::Resized,
                    shell::WindowEventKind::Moved, shell::WindowEventKind::Other}) {
    FakeWindow window;
    shell::WindowEvent event{kind};
    on_window_event(window, event);
    EXPECT_FALSE(event.prevent_close);
    EXPECT_TRUE(window.log.empty());
  }
}

// Each of the three steps is posted as its own task. The arguments and working directory change
// nothing the test observes.
TEST(SecondInstance, HandsShowUnminimiseFocusToTheMainThreadInOrder) {
  FakeApp app;
  app.window.visible = false;
  std::ostringstream err;
  on_second_instance(app, {"--x"}, "/somewhere", err);
  EXPECT_TRUE(app.window.log.empty()) << "nothing runs on the worker thread itself";
  EXPECT_EQ(app.posted.size(), 3u);
  app.drain();
  EXPECT_EQ(app.window.log, (std::vector<std::string>{"show", "unminimize", "set_focus"}));
  EXPECT_TRUE(err.str().empty());
}

// Each refused post writes one "[warn]" line carrying the loop's error text, and the handler goes
// on to the next step.
TEST(SecondInstance, WarnsForEachStepThatCannotBeHandedOver) {
  FakeApp app;
  app.posting_fails = true;
  std::ostringstream err;
  on_second_instance(app, {}, "/", err);
  EXPECT_EQ(err.str(),
            "[warn] メインウィンドウの表示に失敗しました: event loop closed\n"
            "[warn] メインウィンドウの最小化解除に失敗しました: event loop closed\n"
            "[warn] メインウィンドウのフォーカス設定に失敗しました: event loop closed\n");

  // Without a main window nothing is posted and nothing is warned, even though posting would fail.
  FakeApp no_window;
  no_window.has_window = false;
  no_window.posting_fails = true;
  std::ostringstream quiet;
  on_second_instance(no_window, {}, "/", quiet);
  EXPECT_TRUE(quiet.str().empty());
  EXPECT_TRUE(no_window.posted.empty());
}

// Every kind but Exit, including ExitRequested and Reopen, leaves the session in place.
TEST(RunEvent, OnlyTheFinalExitClearsTheSession) {
  using shell::RunEventKind;
  const RunEventKind ignored[] = {
      RunEventKind::Ready,       RunEventKind::ExitRequested, RunEventKind::WindowEvent,
      RunEventKind::WebviewEvent, RunEventKind::Resumed,      RunEventKind::MainEventsCleared,
      RunEventKind::Opened,      RunEventKind::MenuEvent,     RunEventKind::TrayEvent,
      RunEventKind::Reopen,
  };
  // A session key is stored first so that its removal can be observed.
  AppState state;
  {
    SessionKey key;
    key.bytes()[0] = 0x5a;
    ASSERT_TRUE(store_session_key(state, std::move(key)).has_value());
  }
  FakeApp app;
  app.state = &state;
  for (RunEventKind kind : ignored) {
    on_run_event(app, {kind, 0});
    EXPECT_TRUE(state.lock().session().has_value()) << static_cast<int>(kind);
  }
  EXPECT_TRUE(app.window.log.empty()) << "a reopen request does not show the window";
  on_run_event(app, {RunEventKind::Exit, 0});
  EXPECT_FALSE(state.lock().session().has_value());

  // An app whose app_state is null must take Exit without failing.
  FakeApp unregistered;
  on_run_event(unregistered, {RunEventKind::Exit, 0});  // nothing to clear, nothing breaks
}

// Ending the page clears the session. A repeat call on an already locked state, and a call with no
// state at all, both pass.
TEST(PageEnded, LocksTheSession) {
  AppState state;
  {
    SessionKey key;
    key.bytes()[0] = 0x5a;
    ASSERT_TRUE(store_session_key(state, std::move(key)).has_value());
  }
  FakeApp app;
  app.state = &state;
  on_page_ended(app);
  EXPECT_FALSE(state.lock().session().has_value());
  on_page_ended(app);  // already locked: stays so

  FakeApp unregistered;
  on_page_ended(unregistered);
}

}  // namespace
}  // namespace pavix
