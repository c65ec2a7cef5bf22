// The environment the web engine starts in: what prepare() changes, what it keeps for the
// single-instance socket and for programs the application starts, and the private folder's life.
#include "shell/engine_runtime.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

namespace pavix::shell {
namespace {

namespace fs = std::filesystem;

// nullopt tells an unset variable apart from one set to empty, so restore can bring back exactly
// what was there.
std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// Overwrites the variable when it had a value, and unsets it otherwise.
void restore(const char* name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

// Binds a listening socket at path, as the engine's proxies leave them; the descriptor stays open.
int listen_at(const fs::path& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  // address was zero-initialised and strncpy copies at most one byte fewer than sun_path holds, so
  // the path stays null-terminated.
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
  EXPECT_EQ(listen(fd, 1), 0);
  return fd;
}

// Each test gets a scratch folder, and the variables prepare() may change come back afterwards.
class EngineRuntimeTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pavix-engine-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // canonical resolves the made path, so comparisons with the paths prepare() reports hold even
    // where /tmp is itself reached through a link.
    root_ = fs::canonical(pattern);
    parent_ = root_ / "parent";
    fs::create_directory(parent_);
    // Unset, so only the tests that set WAYLAND_DISPLAY see a compositor socket. Its earlier value
    // comes back in TearDown.
    unsetenv("WAYLAND_DISPLAY");
  }
  void TearDown() override {
    restore("XDG_RUNTIME_DIR", runtime_dir_);
    restore("WAYLAND_DISPLAY", wayland_display_);
    // The error_code overload keeps cleanup from throwing if something in root_ cannot be removed.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  // A folder with a compositor's socket that the engine cannot use even as root: another
  // user's, or ours without write access.
  fs::path unusable_folder_with_socket(const char* socket) {
    fs::path path = root_ / "theirs";
    fs::create_directory(path);
    // The listener is closed at once, but its socket file stays in the folder.
    close(listen_at(path / socket));
    if (getuid() == 0) {
      EXPECT_EQ(chown(path.c_str(), 65534, 65534), 0);
    } else {
      chmod(path.c_str(), 0500);
    }
    return path;
  }

  fs::path root_;
  fs::path parent_;
  // These members are set when the fixture is built, before SetUp unsets WAYLAND_DISPLAY, so
  // TearDown restores the values from before the test.
  std::optional<std::string> runtime_dir_ = env("XDG_RUNTIME_DIR");
  std::optional<std::string> wayland_display_ = env("WAYLAND_DISPLAY");
};

// A real folder is kept as it is: no notice, no originals to pass on, and nothing made in parent_.
TEST_F(EngineRuntimeTest, OurFolderIsLeftAsItIs) {
  fs::path ours = root_ / "ours";
  fs::create_directory(ours);
  setenv("XDG_RUNTIME_DIR", ours.c_str(), 1);
  auto runtime = EngineRuntime::prepare(parent_);
  ASSERT_TRUE(runtime) << runtime.error();
  EXPECT_EQ(env("XDG_RUNTIME_DIR"), ours.native());
  EXPECT_STREQ(runtime->original_runtime_dir(), ours.c_str());
  EXPECT_EQ(runtime->notice(), "");
  EXPECT_TRUE(runtime->originals().empty());
  EXPECT_TRUE(fs::is_empty(parent_));
}

// A link is replaced by its resolved target, and the link's value is kept among the originals for
// programs the application starts.
TEST_F(EngineRuntimeTest, ALinkIsReplacedByItsTargetAndTheLinkIsRemembered) {
  fs::path target = root_ / "real";
  fs::create_directory(target);
  chmod(target.c_str(), 0700);
  fs::path link = root_ / "link";
  fs::create_symlink(target, link);
  setenv("XDG_RUNTIME_DIR", link.c_str(), 1);
  auto runtime = EngineRuntime::prepare(parent_);
  ASSERT_TRUE(runtime) << runtime.error();
  EXPECT_EQ(env("XDG_RUNTIME_DIR"), target.native());
  EXPECT_TRUE(runtime->follows_link());
  EXPECT_STREQ(runtime->original_runtime_dir(), link.c_str());
  EXPECT_EQ(runtime->notice(), "Pavix's web engine uses " + target.native() +
                                   " because XDG_RUNTIME_DIR " + link.native() +
                                   " is a link, which its sandbox cannot follow");
  ASSERT_EQ(runtime->originals().size(), 1u);
  EXPECT_EQ(runtime->originals()[0].name, "XDG_RUNTIME_DIR");
  EXPECT_EQ(runtime->originals()[0].value, link.native());
  EXPECT_TRUE(fs::is_empty(parent_));
}

TEST_F(EngineRuntimeTest, AFileGivesAPrivateFolderThatGoesWithWhatTheEngineLeftInIt) {
  fs::path file = root_ / "file";
  std::ofstream(file) << "x";
  setenv("XDG_RUNTIME_DIR", file.c_str(), 1);
  // 0077 | 0700 is 0777, which gives mkdtemp a folder with no permissions at all, so prepare()
  // must set 0700 itself.
  mode_t previous = umask(0077 | 0700);  // a umask that would leave mkdtemp's folder unusable
  auto prepared = EngineRuntime::prepare(parent_);
  umask(previous);
  ASSERT_TRUE(prepared) << prepared.error();
  EngineRuntime runtime = std::move(*prepared);
  fs::path folder = runtime.private_folder();
  ASSERT_EQ(folder.parent_path(), parent_);
  EXPECT_EQ(env("XDG_RUNTIME_DIR"), folder.native());
  EXPECT_STREQ(runtime.original_runtime_dir(), file.c_str());
  EXPECT_EQ(runtime.notice(), "Pavix's web engine uses the private folder " + folder.native() +
                                  " (removed at exit) because XDG_RUNTIME_DIR " + file.native() +
                                  " is not a folder");
  struct stat status{};
  ASSERT_EQ(lstat(folder.c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  EXPECT_EQ(status.st_mode & 07777, 0700u);
  EXPECT_EQ(status.st_uid, getuid());
  EXPECT_EQ(env("WAYLAND_DISPLAY"), std::nullopt) << "no compositor socket was there to keep";

  fs::create_directories(folder / "webkitgtk");
  int fd = listen_at(folder / "webkitgtk" / "bus-proxy");
  // Removal must take nested contents, a socket still bound and listening included.
  runtime.remove_private_folder();
  close(fd);
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(fs::exists(file)) << "the file XDG_RUNTIME_DIR named is not ours to remove";
}

// The private folder goes only when the runtime that owns it is destroyed. The moved-from one,
// destroyed at the end of the scope, leaves it in place.
TEST_F(EngineRuntimeTest, APrivateFolderGoesWithTheRuntimeThatOwnsItNotWithOneMovedFrom) {
  setenv("XDG_RUNTIME_DIR", (root_ / "missing").c_str(), 1);
  fs::path folder;
  std::optional<EngineRuntime> owner;
  {
    auto prepared = EngineRuntime::prepare(parent_);
    ASSERT_TRUE(prepared) << prepared.error();
    folder = prepared->private_folder();
    owner.emplace(std::move(*prepared));
  }
  EXPECT_TRUE(fs::is_directory(folder));
  owner.reset();
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(EngineRuntimeTest, ACompositorSocketInTheReplacedFolderStaysReachable) {
  fs::path theirs = unusable_folder_with_socket("wayland-1");
  setenv("WAYLAND_DISPLAY", "wayland-1", 1);
  setenv("XDG_RUNTIME_DIR", theirs.c_str(), 1);
  auto runtime = EngineRuntime::prepare(parent_);
  ASSERT_TRUE(runtime) << runtime.error();
  EXPECT_EQ(env("XDG_RUNTIME_DIR"), runtime->private_folder().native());
  // WAYLAND_DISPLAY becomes the socket's full path in the replaced folder, so the engine still
  // reaches it under the new XDG_RUNTIME_DIR. Both earlier values are kept as originals.
  EXPECT_EQ(env("WAYLAND_DISPLAY"), (theirs / "wayland-1").native());
  ASSERT_EQ(runtime->originals().size(), 2u);
  for (const EngineRuntime::Original& original : runtime->originals()) {
    EXPECT_EQ(original.value, original.name == "WAYLAND_DISPLAY" ? "wayland-1" : theirs.native());
  }
  // Gives back write access where the folder was set to 0500, so TearDown can remove it.
  chmod(theirs.c_str(), 0700);
}

TEST_F(EngineRuntimeTest, NoFolderForTheEngineIsAOneLineErrorThatNamesTheVariable) {
  fs::path file = root_ / "file";
  std::ofstream(file) << "x";
  setenv("XDG_RUNTIME_DIR", file.c_str(), 1);
  fs::path nowhere = root_ / "no-such-parent";
  auto runtime = EngineRuntime::prepare(nowhere);
  ASSERT_FALSE(runtime);
  // The one line names the variable and its value, the parent folder, and the system's reason.
  EXPECT_EQ(runtime.error(), "Pavix cannot start: XDG_RUNTIME_DIR " + file.native() +
                                 " is not a folder, and no private folder for its web engine "
                                 "could be made in " +
                                 nowhere.native() + ": No such file or directory");
  // A failed prepare() leaves XDG_RUNTIME_DIR as it was.
  EXPECT_EQ(env("XDG_RUNTIME_DIR"), file.native());
}

}  // namespace
}  // namespace pavix::shell
