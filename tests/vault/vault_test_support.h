// Helpers shared by the vault tests: a scratch directory, a fake application handle, bytes.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "commands/app_handle.h"

namespace pavix::testing {

// A fresh directory under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pavix-test-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    path_ = pattern;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const {
    return path_;
  }

 private:
  std::filesystem::path path_;
};

// Hands out a fixed data directory, or the shell's failure text when there is none.
class FakeApp : public AppHandle {
 public:
  explicit FakeApp(std::filesystem::path dir) : dir_(std::move(dir)) {}
  static FakeApp without_directory(std::string failure) {
    FakeApp app({});
    app.failure_ = std::move(failure);
    return app;
  }

  std::expected<std::filesystem::path, std::string> app_data_dir() const override {
    if (failure_) {
      return std::unexpected(*failure_);
    }
    return dir_;
  }
  std::string package_version() const override {
    return "0.0.0-test";
  }
  std::string restart() override {
    return "no restart in tests";
  }

 private:
  std::filesystem::path dir_;
  std::optional<std::string> failure_;
};

inline void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::vector<uint8_t> from_hex(std::string_view hex) {
  std::vector<uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoul(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

template <typename Bytes>
std::string to_hex(const Bytes& bytes) {
  static const char* kDigits = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    auto byte = static_cast<uint8_t>(b);
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 15]);
  }
  return out;
}

inline std::span<const uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Runs body in a child process as an unprivileged user (uid and gid 65534 when this process is
// root), after handing dir over to that user. Answers body's failure text ("" for success), or
// a text starting "SKIP: " when the child could not drop its privileges.
inline std::string run_unprivileged(const std::filesystem::path& dir,
                                    const std::function<std::string()>& body) {
  constexpr uid_t kNobody = 65534;
  const bool root = ::geteuid() == 0;
  if (root && ::chown(dir.c_str(), kNobody, kNobody) != 0) {
    return "SKIP: cannot hand the scratch directory to uid 65534";
  }
  int fds[2];
  if (::pipe(fds) != 0) {
    return "pipe failed";
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string answer;
    if (root && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      answer = "SKIP: setuid(65534) refused";
    } else {
      answer = body();
    }
    ssize_t ignored = ::write(fds[1], answer.data(), answer.size());
    (void)ignored;
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string answer;
  char buffer[512];
  for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "the unprivileged child did not finish";
  }
  return answer;
}

// Collects failed checks inside a child process, where GoogleTest's own checks cannot report.
class ChildChecks {
 public:
  void expect(bool ok, const std::string& what) {
    if (!ok) {
      failures_ += what + "\n";
    }
  }
  std::string failures() const {
    return failures_;
  }

 private:
  std::string failures_;
};

}  // namespace pavix::testing
