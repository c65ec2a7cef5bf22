// The single-instance socket: its name, the hand-over message, hand-over between two
// instances, stale-socket recovery and the refusals that keep other users out.
#include "shell/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <fstream>
#include <future>

namespace pavix::shell {
namespace {

using namespace std::chrono_literals;

TEST(SocketPath, ReplacesDotsAndDashesOnly) {
  struct Case {
    const char* identifier;
    const char* path;
  } cases[] = {
      {"dev.pavix.vault", "/tmp/dev_pavix_vault_si.sock"},
      {"a-b.c-d", "/tmp/a_b_c_d_si.sock"},
      {"Ab9_x+y", "/tmp/Ab9_x+y_si.sock"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(single_instance_socket_path(c.identifier).native(), c.path) << c.identifier;
  }
}

TEST(HandoverMessage, HasTheWireFormAndRoundTrips) {
  using namespace std::string_literals;
  EXPECT_EQ(encode_handover("/home/u", {"--a", "b"}), "/home/u\0\0--a\0b"s);
  EXPECT_EQ(encode_handover("/", {}), "/\0\0"s);

  struct Case {
    std::string cwd;
    std::vector<std::string> args;
  } cases[] = {
      {"/work", {}},
      {"/work", {"one"}},
      {"/a b/c", {"--automation", "", "x y"}},
  };
  for (const Case& c : cases) {
    std::optional<Handover> decoded = decode_handover(encode_handover(c.cwd, c.args));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->cwd, c.cwd);
    EXPECT_EQ(decoded->args, c.args);
  }
  EXPECT_FALSE(decode_handover("no separator").has_value());
  EXPECT_FALSE(decode_handover("").has_value());
}

class SocketDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pavix-si-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    chmod(dir_.c_str(), 0755);
    path_ = dir_ / "test_si.sock";
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
  }

  // A socket file nobody listens on: what a killed process leaves behind.
  void leave_stale_socket() {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path_.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
  }

  std::filesystem::path dir_;
  std::filesystem::path path_;
};

TEST_F(SocketDir, SecondInstanceHandsOverToTheListener) {
  std::promise<Handover> received;
  auto listener = SingleInstanceListener::start(
      path_, [&received](Handover handover) { received.set_value(std::move(handover)); });
  ASSERT_TRUE(listener.has_value()) << listener.error();

  struct stat status{};
  ASSERT_EQ(lstat(path_.c_str(), &status), 0);
  EXPECT_TRUE(S_ISSOCK(status.st_mode));
  EXPECT_EQ(status.st_mode & 077, 0u) << "the socket must not be reachable by other users";

  std::string message = encode_handover("/home/me", {"--flag", "value"});
  EXPECT_EQ(hand_over_to_running_instance(path_, message), ConnectOutcome::HandedOver);
  auto future = received.get_future();
  ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
  Handover handover = future.get();
  EXPECT_EQ(handover.cwd, "/home/me");
  EXPECT_EQ(handover.args, (std::vector<std::string>{"--flag", "value"}));

  (*listener)->close_and_remove();
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path_)));
  EXPECT_EQ(hand_over_to_running_instance(path_, message), ConnectOutcome::NoInstance);
}

TEST_F(SocketDir, StaleSocketIsRemovedAndTheNextStartListens) {
  leave_stale_socket();
  ASSERT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path_)));
  EXPECT_EQ(hand_over_to_running_instance(path_, std::string_view("x\0\0", 3)),
            ConnectOutcome::NoInstance);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path_)));
  auto listener = SingleInstanceListener::start(path_, [](Handover) {});
  EXPECT_TRUE(listener.has_value());
}

TEST_F(SocketDir, NoInstanceWhenNothingIsThere) {
  EXPECT_EQ(hand_over_to_running_instance(path_, std::nullopt), ConnectOutcome::NoInstance);
}

TEST_F(SocketDir, NonSocketAtThePathIsLeftAlone) {
  std::ofstream(path_) << "not a socket";
  EXPECT_EQ(hand_over_to_running_instance(path_, std::string_view("m\0\0", 3)),
            ConnectOutcome::NotOurs);
  EXPECT_TRUE(std::filesystem::exists(path_));
}

// Collects hand-overs and lets a test wait for the one carrying given arguments.
class Recorder {
 public:
  HandoverCallback callback() {
    return [this](Handover handover) {
      std::lock_guard lock(mutex_);
      seen_.push_back(handover.args);
      changed_.notify_all();
    };
  }
  bool wait_for(const std::vector<std::string>& args) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 5s, [&] {
      return std::find(seen_.begin(), seen_.end(), args) != seen_.end();
    });
  }
  std::vector<std::vector<std::string>> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::vector<std::string>> seen_;
};

TEST_F(SocketDir, ProbeIsNotTakenForAHandover) {
  Recorder recorder;
  auto listener = SingleInstanceListener::start(path_, recorder.callback());
  ASSERT_TRUE(listener.has_value());
  EXPECT_EQ(hand_over_to_running_instance(path_, std::nullopt), ConnectOutcome::HandedOver);
  // The listener serves connections in order: once the real one arrived, the probe was seen.
  ASSERT_EQ(hand_over_to_running_instance(path_, encode_handover("/", {"real"})),
            ConnectOutcome::HandedOver);
  ASSERT_TRUE(recorder.wait_for({"real"}));
  EXPECT_EQ(recorder.seen(), (std::vector<std::vector<std::string>>{{"real"}}));
}

TEST_F(SocketDir, CloseLeavesAFileThatIsNotItsOwn) {
  auto listener = SingleInstanceListener::start(path_, [](Handover) {});
  ASSERT_TRUE(listener.has_value());
  // Another instance took the path over (its old file was removed and a new one bound).
  unlink(path_.c_str());
  leave_stale_socket();
  (*listener)->close_and_remove();
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path_)));
}

// Runs body as the unprivileged user 65534 in a child process; its exit code is returned.
int as_other_user(const std::function<int()>& body) {
  pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) {
      _exit(99);
    }
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(SocketDir, OtherUsersCanNeitherHandOverNorPlantTheSocket) {
  if (getuid() != 0) {
    GTEST_SKIP() << "needs root to act as a second user";
  }
  Recorder recorder;
  auto listener = SingleInstanceListener::start(path_, recorder.callback());
  ASSERT_TRUE(listener.has_value());
  std::string foreign = encode_handover("/", {"from-other-user"});

  // Seen from another user, our socket is not theirs: they never connect to it.
  int refused = as_other_user([&] {
    return hand_over_to_running_instance(path_, foreign) == ConnectOutcome::NotOurs ? 0 : 1;
  });
  EXPECT_EQ(refused, 0);

  // Opened up by hand, the peer check still drops the other user's hand-over.
  chmod(path_.c_str(), 0777);
  int sent = as_other_user([&] {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path_.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      return 2;
    }
    // The listener may drop us before we finish writing; that is the point, not a failure.
    (void)send(fd, foreign.data(), foreign.size(), MSG_NOSIGNAL);
    close(fd);
    return 0;
  });
  ASSERT_EQ(sent, 0);
  ASSERT_EQ(hand_over_to_running_instance(path_, encode_handover("/", {"ours"})),
            ConnectOutcome::HandedOver);
  ASSERT_TRUE(recorder.wait_for({"ours"}));
  EXPECT_EQ(recorder.seen(), (std::vector<std::vector<std::string>>{{"ours"}}));

  // A socket owned by another user is never connected to: run without single instance.
  (*listener)->close_and_remove();
  leave_stale_socket();
  ASSERT_EQ(chown(path_.c_str(), 65534, 65534), 0);
  EXPECT_EQ(hand_over_to_running_instance(path_, foreign), ConnectOutcome::NotOurs);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path_)));
}

}  // namespace
}  // namespace pavix::shell
