// The single-instance socket: its name, the hand-over message, hand-over between two
// instances, stale-socket recovery and the refusals that keep other users out.
#include "shell/single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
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

#include "shell/instance_lock.h"
#include "shell/single_instance_claim.h"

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
    SocketLocation location = single_instance_socket_location(c.identifier, nullptr);
    EXPECT_EQ(location.path.native(), c.path) << c.identifier;
    EXPECT_EQ(location.fallback_reason, "XDG_RUNTIME_DIR is unset");
  }
}

// The runtime folder is used only where nobody else can have put anything into it; every other
// state of XDG_RUNTIME_DIR falls back to /tmp and names the reason.
TEST(SocketPath, LivesInTheRuntimeFolderOnlyWhenItIsOursAndPrivate) {
  char pattern[] = "/tmp/pavix-runtime-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::filesystem::path root = pattern;
  std::filesystem::path ours = root / "ours";
  std::filesystem::path open_to_group = root / "group";
  std::filesystem::path sticky = root / "sticky";
  std::filesystem::path foreign = root / "foreign";
  std::filesystem::path plain_file = root / "file";
  std::filesystem::path link = root / "link";
  for (const auto& [dir, mode] : {std::pair{ours, 0700}, {open_to_group, 0750}, {sticky, 01700},
                                  {foreign, 0700}}) {
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(chmod(dir.c_str(), mode), 0);
  }
  bool can_chown = getuid() == 0 && chown(foreign.c_str(), 65534, 65534) == 0;
  std::ofstream(plain_file) << "";
  std::filesystem::create_directory_symlink(ours, link);

  const std::string name = "dev_pavix_vault_si.sock";
  struct Case {
    std::string runtime_dir;
    std::string path;
    std::string reason;  // empty: in the runtime folder
  } cases[] = {
      {ours.native(), (ours / name).native(), ""},
      {ours.native() + "/", (ours / name).native(), ""},
      {"", "/tmp/" + name, "XDG_RUNTIME_DIR is unset"},
      {"run/user/0", "/tmp/" + name, "XDG_RUNTIME_DIR run/user/0 is not an absolute path"},
      {(root / "missing").native(), "/tmp/" + name,
       "XDG_RUNTIME_DIR " + (root / "missing").native() + ": No such file or directory"},
      {plain_file.native(), "/tmp/" + name,
       "XDG_RUNTIME_DIR " + plain_file.native() + " is not a folder"},
      {link.native(), "/tmp/" + name, "XDG_RUNTIME_DIR " + link.native() + " is not a folder"},
      {open_to_group.native(), "/tmp/" + name,
       "XDG_RUNTIME_DIR " + open_to_group.native() + " has mode 0750, not 0700"},
      {sticky.native(), "/tmp/" + name,
       "XDG_RUNTIME_DIR " + sticky.native() + " has mode 1700, not 0700"},
  };
  for (const Case& c : cases) {
    SocketLocation location = single_instance_socket_location("dev.pavix.vault", c.runtime_dir.c_str());
    EXPECT_EQ(location.path.native(), c.path) << c.runtime_dir;
    EXPECT_EQ(location.fallback_reason, c.reason) << c.runtime_dir;
  }
  if (can_chown) {
    SocketLocation location = single_instance_socket_location("dev.pavix.vault", foreign.c_str());
    EXPECT_EQ(location.path.native(), "/tmp/" + name);
    EXPECT_EQ(location.fallback_reason, "XDG_RUNTIME_DIR " + foreign.native() + " belongs to uid 65534");
  }
  std::filesystem::remove_all(root);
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

  // A connected client socket that sends nothing of its own accord; -1 when the queue is full.
  int connect_raw() {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path_.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  }

  std::filesystem::path dir_;
  std::filesystem::path path_;
};

Deadline in_a_deadline() {
  return std::chrono::steady_clock::now() + kHandoverDeadline;
}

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

TEST_F(SocketDir, APathTooLongForASocketAddressRunsWithoutInstance) {
  std::filesystem::path deep = dir_ / std::string(120, 'd') / "test_si.sock";
  auto claim = claim_instance(deep, std::nullopt, [](Handover) {}, in_a_deadline());
  ASSERT_TRUE(claim.has_value()) << claim.error();
  EXPECT_EQ(claim->outcome, ClaimOutcome::WithoutInstance);
  EXPECT_EQ(claim->detail, deep.native() + " is too long for a socket address");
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

// A listener that serves one peer at a time would let this trickle hold up every hand-over;
// a per-read timeout would never drop it. Neither may happen.
TEST_F(SocketDir, ATricklingPeerDelaysNoHandoverAndIsDroppedAtTheDeadline) {
  Recorder recorder;
  auto listener = SingleInstanceListener::start(path_, recorder.callback());
  ASSERT_TRUE(listener.has_value());
  int trickle = connect_raw();
  ASSERT_GE(trickle, 0);
  auto accepted = std::chrono::steady_clock::now();
  ASSERT_EQ(send(trickle, "/", 1, MSG_NOSIGNAL), 1);

  auto before = std::chrono::steady_clock::now();
  ASSERT_EQ(hand_over_to_running_instance(path_, encode_handover("/", {"prompt"})),
            ConnectOutcome::HandedOver);
  ASSERT_TRUE(recorder.wait_for({"prompt"}));
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1s) << "the trickle held up the hand-over";

  // A byte every 300 ms is faster than any per-read timeout; the whole-message deadline still
  // ends the peer about 2 s after it was accepted.
  bool dropped = false;
  while (!dropped && std::chrono::steady_clock::now() - accepted < 5s) {
    pollfd entry{trickle, POLLIN, 0};
    if (poll(&entry, 1, 300) > 0) {
      char byte;
      dropped = recv(trickle, &byte, 1, MSG_DONTWAIT) == 0 || (entry.revents & POLLHUP) != 0;
    } else {
      dropped = send(trickle, "x", 1, MSG_NOSIGNAL) < 0;
    }
  }
  auto lived = std::chrono::steady_clock::now() - accepted;
  EXPECT_TRUE(dropped);
  EXPECT_GE(lived, kHandoverDeadline - 100ms);
  EXPECT_LT(lived, kHandoverDeadline + 1s);
  close(trickle);
  EXPECT_EQ(recorder.seen(), (std::vector<std::vector<std::string>>{{"prompt"}}))
      << "the trickle's bytes were not taken for a hand-over";
}

TEST_F(SocketDir, StalledPeersNeitherFillTheQueueNorStallALaunch) {
  Recorder recorder;
  auto listener = SingleInstanceListener::start(path_, recorder.callback());
  ASSERT_TRUE(listener.has_value());
  std::vector<int> stalled;
  for (int i = 0; i < 300; ++i) {
    if (int fd = connect_raw(); fd >= 0) {
      stalled.push_back(fd);
    }
  }
  auto before = std::chrono::steady_clock::now();
  auto claim = claim_instance(path_, encode_handover("/", {"through"}), {}, in_a_deadline());
  ASSERT_TRUE(claim.has_value()) << claim.error();
  EXPECT_EQ(claim->outcome, ClaimOutcome::HandedOver) << claim->detail;
  EXPECT_LT(std::chrono::steady_clock::now() - before, kHandoverDeadline + 500ms);
  EXPECT_TRUE(recorder.wait_for({"through"}));
  for (int fd : stalled) {
    close(fd);
  }
}

// An instance that is alive but never accepts (hung, or stopped): its queue fills, and a launch
// must give up at the deadline instead of blocking in connect() or starting a second instance.
TEST_F(SocketDir, ALaunchGivesUpOnAnInstanceThatNeverAccepts) {
  int hung = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path_.c_str());
  ASSERT_EQ(bind(hung, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(hung, 1), 0);
  std::vector<int> queued;
  for (int i = 0; i < 8; ++i) {
    if (int fd = connect_raw(); fd >= 0) {
      queued.push_back(fd);
    }
  }
  for (std::optional<std::string_view> message :
       {std::optional<std::string_view>(encode_handover("/", {"late"})),
        std::optional<std::string_view>()}) {
    auto before = std::chrono::steady_clock::now();
    auto claim = claim_instance(path_, message, {}, in_a_deadline());
    auto took = std::chrono::steady_clock::now() - before;
    ASSERT_TRUE(claim.has_value()) << claim.error();
    EXPECT_EQ(claim->outcome, ClaimOutcome::TimedOut);
    EXPECT_EQ(claim->listener, nullptr);
    EXPECT_GE(took, kHandoverDeadline - 100ms);
    EXPECT_LT(took, kHandoverDeadline + 500ms);
  }
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path_)))
      << "a live instance's socket is never removed";
  for (int fd : queued) {
    close(fd);
  }
  close(hung);
}

// Two launches over a stale socket: without one lock around probe, unlink and bind, both can
// find the socket refused, and each unlinks the other's fresh file and binds its own.
TEST_F(SocketDir, TwoSimultaneousLaunchesOverAStaleSocketMakeOneInstance) {
  for (int trial = 0; trial < 20; ++trial) {
    SCOPED_TRACE(trial);
    unlink(path_.c_str());  // what the last trial's killed instance left, made afresh
    leave_stale_socket();
    int start[2];
    int report[2];
    ASSERT_EQ(pipe(start), 0);
    ASSERT_EQ(pipe(report), 0);
    pid_t children[2];
    for (pid_t& child : children) {
      child = fork();
      if (child == 0) {
        close(start[1]);
        char go;
        (void)read(start[0], &go, 1);
        auto claim = claim_instance(path_, encode_handover("/", {"race"}), {}, in_a_deadline());
        char outcome = !claim ? 'E' : "HLWT"[static_cast<int>(claim->outcome)];
        (void)write(report[1], &outcome, 1);
        pause();  // stay the instance, if we are one, until the parent ends us
        _exit(0);
      }
    }
    close(start[0]);
    close(start[1]);  // both children start at once
    std::string outcomes(2, '?');
    for (char& outcome : outcomes) {
      ASSERT_EQ(read(report[0], &outcome, 1), 1);
    }
    for (pid_t child : children) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    close(report[0]);
    close(report[1]);
    std::sort(outcomes.begin(), outcomes.end());
    EXPECT_EQ(outcomes, "HL") << "H: handed over, L: listening";
  }
}

TEST_F(SocketDir, TheLockFileIsPrivateNeverFollowedAndWaitedForOnlyUntilTheDeadline) {
  std::filesystem::path lock = instance_lock_path(path_);
  EXPECT_EQ(lock.native(), path_.native() + ".lock");
  mode_t previous = umask(022);
  auto claim = claim_instance(path_, std::nullopt, [](Handover) {}, in_a_deadline());
  umask(previous);
  ASSERT_TRUE(claim.has_value()) << claim.error();
  ASSERT_EQ(claim->outcome, ClaimOutcome::Listening);
  struct stat status{};
  ASSERT_EQ(lstat(lock.c_str(), &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  claim->listener->close_and_remove();

  // Opened up by someone: brought back to 0600 on the next launch.
  chmod(lock.c_str(), 0666);
  ASSERT_TRUE(InstanceLock::acquire(lock, in_a_deadline()).has_value());
  ASSERT_EQ(lstat(lock.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  // Held by another launch for longer than the deadline: give up, never listen.
  int holder = open(lock.c_str(), O_RDWR);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  auto before = std::chrono::steady_clock::now();
  auto waited = claim_instance(path_, std::nullopt, {}, in_a_deadline());
  EXPECT_LT(std::chrono::steady_clock::now() - before, kHandoverDeadline + 500ms);
  ASSERT_TRUE(waited.has_value());
  EXPECT_EQ(waited->outcome, ClaimOutcome::TimedOut);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path_)));
  close(holder);

  // A link at the lock path is never followed: run without single instance, target untouched.
  std::filesystem::path target = dir_ / "target";
  std::ofstream(target) << "keep";
  std::filesystem::remove(lock);
  std::filesystem::create_symlink(target, lock);
  auto linked = claim_instance(path_, std::nullopt, {}, in_a_deadline());
  ASSERT_TRUE(linked.has_value());
  EXPECT_EQ(linked->outcome, ClaimOutcome::WithoutInstance);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path_)));
  std::ifstream kept(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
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

  // A lock file planted by another user is not ours to lock: run without single instance.
  std::filesystem::path lock = instance_lock_path(path_);
  std::filesystem::remove(lock);
  chmod(dir_.c_str(), 01777);  // sticky and open to all, as /tmp is
  int planted = as_other_user([&] {
    int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
    fchmod(fd, 0666);
    return fd >= 0 ? 0 : 1;
  });
  ASSERT_EQ(planted, 0);
  auto claim = claim_instance(path_, foreign, {}, in_a_deadline());
  ASSERT_TRUE(claim.has_value());
  EXPECT_EQ(claim->outcome, ClaimOutcome::WithoutInstance);
  std::filesystem::remove(lock);

  // A socket owned by another user is never connected to: run without single instance.
  (*listener)->close_and_remove();
  leave_stale_socket();
  ASSERT_EQ(chown(path_.c_str(), 65534, 65534), 0);
  EXPECT_EQ(hand_over_to_running_instance(path_, foreign), ConnectOutcome::NotOurs);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path_)));
}

}  // namespace
}  // namespace pavix::shell
