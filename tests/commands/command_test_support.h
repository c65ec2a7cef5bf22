// Test helpers for the commands: a fake application handle over a temporary folder and a
// responder that records what the dispatcher answered.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "commands/app_handle.h"
#include "commands/app_state.h"
#include "commands/command_call.h"
#include "vault/json/json_value.h"
#include "vault/json/json_writer.h"

namespace pavix::testing_support {

// A fresh folder per test; the data directory inside it does not exist until a command makes it.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pavix-cmd-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  const std::filesystem::path& root() const {
    return root_;
  }

 private:
  std::filesystem::path root_;
};

class FakeApp : public AppHandle {
 public:
  explicit FakeApp(std::filesystem::path data_dir) : data_dir_(std::move(data_dir)) {}

  std::expected<std::filesystem::path, std::string> app_data_dir() const override {
    if (dir_error_) {
      return std::unexpected(*dir_error_);
    }
    return data_dir_;
  }
  std::string package_version() const override {
    return version_;
  }
  std::string restart() override {
    ++restarts_;
    return restart_refusal_;
  }

  void fail_data_dir(std::string text) {
    dir_error_ = std::move(text);
  }
  void set_version(std::string version) {
    version_ = std::move(version);
  }
  void set_restart_refusal(std::string text) {
    restart_refusal_ = std::move(text);
  }
  int restarts() const {
    return restarts_;
  }
  const std::filesystem::path& data_dir() const {
    return data_dir_;
  }

 private:
  std::filesystem::path data_dir_;
  std::optional<std::string> dir_error_;
  std::string version_ = "9.9.9";
  std::string restart_refusal_ = "cannot restart here";
  int restarts_ = 0;
};

struct Answer {
  bool handled = false;
  int answers = 0;
  std::optional<std::string> ok;   // the answer JSON text
  std::optional<std::string> err;  // the rejection JSON value
};

class RecordingResponder : public Responder {
 public:
  explicit RecordingResponder(Answer& answer) : answer_(answer) {}
  void resolve(std::string answer_json) override {
    ++answer_.answers;
    answer_.ok = std::move(answer_json);
  }
  void reject(std::string rejection_json) override {
    ++answer_.answers;
    answer_.err = std::move(rejection_json);
  }

 private:
  Answer& answer_;
};

inline json::Value parse(std::string_view text) {
  auto value = json::parse_value(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? std::move(*value) : json::Value();
}

inline Answer dispatch(AppHandle& app, AppState* state, std::string name, CommandPayload payload) {
  Answer answer;
  CommandCall call{std::move(name), std::move(payload),
                   std::make_unique<RecordingResponder>(answer), &app, state};
  answer.handled = dispatch_command(call);
  return answer;
}

inline Answer dispatch(AppHandle& app, AppState* state, std::string name,
                       std::string_view args_json = "{}") {
  return dispatch(app, state, std::move(name), CommandPayload(parse(args_json)));
}

// The text inside a rejection (the rejection value is a JSON string).
inline std::string rejection_text(const Answer& answer) {
  EXPECT_TRUE(answer.err.has_value()) << "answered ok: " << answer.ok.value_or("");
  if (!answer.err) {
    return {};
  }
  json::Value value = parse(*answer.err);
  EXPECT_TRUE(value.is_string()) << *answer.err;
  return value.is_string() ? value.as_string() : std::string();
}

inline std::string ok_json(const Answer& answer) {
  EXPECT_TRUE(answer.ok.has_value()) << "rejected: " << answer.err.value_or("");
  return answer.ok.value_or("");
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Every file under the folder with its bytes, to show that a refused call wrote nothing.
inline std::map<std::string, std::string> snapshot(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  if (!std::filesystem::exists(folder, ec)) {
    return files;
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      files[entry.path().lexically_relative(folder).string()] = read_file(entry.path());
    }
  }
  return files;
}

// The arguments of import_data.
inline std::string import_args(std::string_view password, std::string_view raw) {
  std::string out = R"({"importPassword":)";
  json::write_json_string(out, password);
  out += R"(,"rawContent":)";
  json::write_json_string(out, raw);
  return out + "}";
}

// What every vault command answers without an unlocked session.
inline constexpr const char* kSessionInvalid = "認証セッションが無効またはロックされています";

// A test over a fresh data directory and a fresh application state; run() dispatches one command.
class CommandTest : public ::testing::Test {
 protected:
  TempFolder folder;
  FakeApp app{folder.root() / "data"};
  AppState state;

  std::filesystem::path file(const char* name) const {
    return app.data_dir() / name;
  }
  Answer run(const char* name, const std::string& args = "{}") {
    return dispatch(app, &state, name, args);
  }
};

}  // namespace pavix::testing_support
