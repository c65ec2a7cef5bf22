// Runs the built pavix-invoke with its own XDG_DATA_HOME and talks to it a line at a time.
#pragma once

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "build_info.h"
#include "vault/json/json_writer.h"

extern char** environ;

namespace pavix::testing_support {

// The driver's answers that say nothing more than done, yes or no.
inline constexpr const char* kOk = R"({"ok":null})";
inline constexpr const char* kTrue = R"({"ok":true})";
inline constexpr const char* kFalse = R"({"ok":false})";

// A text as a JSON string, and the unlock request built with it.
inline std::string quoted(std::string_view text) {
  std::string out;
  json::write_json_string(out, text);
  return out;
}

inline std::string verify(std::string_view password) {
  return R"({"cmd":"verify_master_password","args":{"password":)" + quoted(password) + "}}";
}

class InvokeProcess {
 public:
  explicit InvokeProcess(const std::filesystem::path& xdg_data_home,
                         std::string program = PAVIX_INVOKE_PATH) {
    std::signal(SIGPIPE, SIG_IGN);
    int to_child[2];
    int from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) {
      ADD_FAILURE() << "pipe failed";
      return;
    }
    std::vector<std::string> env_storage;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::string_view(*e).starts_with("XDG_DATA_HOME=")) {
        continue;
      }
      env_storage.emplace_back(*e);
    }
    env_storage.push_back("XDG_DATA_HOME=" + xdg_data_home.string());
    std::vector<char*> env;
    for (auto& entry : env_storage) {
      env.push_back(entry.data());
    }
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, to_child[1]);
    posix_spawn_file_actions_addclose(&actions, from_child[0]);
    char* argv[] = {program.data(), nullptr};
    const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(to_child[0]);
    close(from_child[1]);
    to_child_ = to_child[1];
    from_child_ = from_child[0];
    if (rc != 0) {
      ADD_FAILURE() << "cannot start " << program;
      pid_ = -1;
    }
  }

  ~InvokeProcess() {
    if (pid_ > 0) {
      EXPECT_EQ(finish(), 0);
    }
  }

  // Sends one request line and returns the one answer line (without its line feed).
  std::string request(std::string_view line) {
    if (!send(line)) {
      return {};
    }
    return read_line();
  }

  // The next answer line of a request sent earlier.
  std::string answer() {
    return read_line();
  }

  // Sends one request line without waiting for its answer.
  bool send(std::string_view line) {
    std::string out(line);
    out.push_back('\n');
    size_t sent = 0;
    while (sent < out.size()) {
      const ssize_t n = write(to_child_, out.data() + sent, out.size() - sent);
      if (n <= 0) {
        ADD_FAILURE() << "driver stopped reading";
        return false;
      }
      sent += static_cast<size_t>(n);
    }
    return true;
  }

  // Kills the driver with SIGKILL and returns the answer lines it wrote before it died.
  std::vector<std::string> kill_and_collect() {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the driver ended before it was killed";
    pid_ = -1;
    close(to_child_);
    std::string rest;
    char buffer[4096];
    ssize_t n;
    while ((n = read(from_child_, buffer, sizeof buffer)) > 0) {
      rest.append(buffer, static_cast<size_t>(n));
    }
    close(from_child_);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = rest.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(rest.substr(start, end - start));
    }
    return lines;
  }

  // The driver's peak resident memory so far (VmHWM), in KiB; -1 when it cannot be read.
  long peak_kib() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.starts_with("VmHWM:")) {
        return std::stol(line.substr(6));
      }
    }
    return -1;
  }

  // Ends the input and returns the exit status (-1 when it did not exit normally).
  int finish() {
    close(to_child_);
    std::string rest;
    char buffer[4096];
    ssize_t n;
    while ((n = read(from_child_, buffer, sizeof buffer)) > 0) {
      rest.append(buffer, static_cast<size_t>(n));
    }
    EXPECT_EQ(rest, "") << "output after the last answer";
    close(from_child_);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  std::string read_line() {
    std::string line;
    char c;
    while (read(from_child_, &c, 1) == 1) {
      if (c == '\n') {
        return line;
      }
      line.push_back(c);
    }
    ADD_FAILURE() << "driver ended before answering; got: " << line;
    return line;
  }

  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
};

// The data directory the driver uses under a given XDG_DATA_HOME.
inline std::filesystem::path driver_data_dir(const std::filesystem::path& xdg_data_home) {
  return xdg_data_home / build_info::kIdentifier;
}

}  // namespace pavix::testing_support
