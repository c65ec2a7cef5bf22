// pavix-invoke: reads one JSON request a line on stdin, runs it through the command dispatcher
// with one AppState for the whole process, and writes one JSON answer line per request.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "build_info.h"
#include "commands/app_handle.h"
#include "commands/app_state.h"
#include "commands/command_call.h"
#include "commands/secret_text.h"
#include "vault/json/json_value.h"
#include "vault/json/json_writer.h"
#include "vault/record_json.h"
#include "vault/secure_wipe.h"
#include "vault/xdg_data_dir.h"

namespace {

constexpr const char* kRelaunchUnavailable = "relaunch needs the application";
constexpr const char* kBadRequest = "bad request: ";
constexpr const char* kNeedsCmd = "a request is an object with a string \"cmd\"";
constexpr const char* kRawNotString = "\"raw\" must be a string";
constexpr const char* kNoAnswer = "the command gave no answer";
// Lines up to this size are read without the buffer moving, so no unwiped copy is left behind.
constexpr size_t kLineReserve = 64 * 1024;
// The most an unprivileged process may ask for by default (/proc/sys/fs/pipe-max-size).
constexpr int kPipeSize = 1024 * 1024;

class DriverApp : public pavix::AppHandle {
 public:
  std::expected<std::filesystem::path, std::string> app_data_dir() const override {
    return pavix::resolve_xdg_data_dir(pavix::build_info::kIdentifier);
  }
  std::string package_version() const override {
    return pavix::build_info::kVersion;
  }
  std::string restart() override {
    return kRelaunchUnavailable;
  }
};

struct Outcome {
  std::optional<std::string> ok;
  std::optional<std::string> err;
};

class CapturingResponder : public pavix::Responder {
 public:
  explicit CapturingResponder(Outcome& outcome) : outcome_(outcome) {}
  void resolve(std::string answer_json) override {
    outcome_.ok = std::move(answer_json);
  }
  void reject(std::string rejection_json) override {
    outcome_.err = std::move(rejection_json);
  }

 private:
  Outcome& outcome_;
};

// The value goes out as it is, not copied into the line: a large vault's answer is its size.
void write_line(const std::string& key, const std::string& value_json) {
  std::string head = "{";
  pavix::json::write_json_string(head, key);
  head += ":";
  std::fwrite(head.data(), 1, head.size(), stdout);
  std::fwrite(value_json.data(), 1, value_json.size(), stdout);
  std::fwrite("}\n", 1, 2, stdout);
  std::fflush(stdout);
}

std::string json_string(std::string_view text) {
  std::string out;
  pavix::json::write_json_string(out, text);
  return out;
}

// Requests carry passwords: every text in them is wiped once the request is done.
void wipe_strings(pavix::json::Value& value) {
  if (value.is_string()) {
    pavix::wipe_string(value.as_string());
  } else if (value.is_array()) {
    for (auto& element : value.as_array()) {
      wipe_strings(element);
    }
  } else if (value.is_object()) {
    for (auto& [key, member] : value.as_object()) {
      wipe_strings(member);
    }
  }
}

void run_call(std::string name, pavix::CommandPayload payload, DriverApp& app,
              pavix::AppState& state) {
  Outcome outcome;
  pavix::CommandCall call{std::move(name), std::move(payload),
                          std::make_unique<CapturingResponder>(outcome), &app, &state};
  const bool ours = pavix::invoke_handler(call);
  if (auto* value = std::get_if<pavix::json::Value>(&call.payload)) {
    wipe_strings(*value);
  } else if (auto* raw = std::get_if<pavix::RawPayload>(&call.payload)) {
    pavix::wipe_string(raw->bytes);
  }
  if (!ours) {
    write_line("unknown", json_string(call.name));
    return;
  }
  if (outcome.ok) {
    write_line("ok", *outcome.ok);
    return;
  }
  write_line("err", outcome.err ? *outcome.err : json_string(kNoAnswer));
}

void run_request(pavix::json::Value& request, DriverApp& app, pavix::AppState& state) {
  const pavix::json::Value* cmd = request.find("cmd");
  if (cmd == nullptr || !cmd->is_string()) {
    write_line("err", json_string(std::string(kBadRequest) + kNeedsCmd));
    return;
  }
  pavix::CommandPayload payload = pavix::json::Value::object();
  auto& members = request.as_object();
  if (auto raw = members.find("raw"); raw != members.end()) {
    if (!raw->second.is_string()) {
      write_line("err", json_string(std::string(kBadRequest) + kRawNotString));
      return;
    }
    payload = pavix::RawPayload{std::move(raw->second.as_string())};
  } else if (auto args = members.find("args"); args != members.end()) {
    payload = std::move(args->second);
  }

  run_call(cmd->as_string(), std::move(payload), app, state);
}

// A save_groups line read straight into groups, as the shell's bridge reads it; false: not run.
bool run_groups_call(std::string_view line, DriverApp& app, pavix::AppState& state) {
  pavix::GroupsPayload payload;
  if (!pavix::read_save_groups_call(line, payload)) {
    return false;
  }
  std::string cmd = "save_groups";
  run_call(std::move(cmd), std::move(payload), app, state);
  return true;
}

bool is_blank_line(const std::string& line) {
  return line.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  // A vault's answer can be megabytes: a roomier pipe takes it in a few hand-overs to the reader
  // instead of hundreds. Where stdout is no pipe, or the size is refused, nothing changes.
  (void)::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, kPipeSize);
  DriverApp app;
  pavix::AppState state;
  std::string line;
  line.reserve(kLineReserve);
  while (std::getline(std::cin, line)) {
    if (!is_blank_line(line) && !run_groups_call(line, app, state)) {
      auto request = pavix::json::parse_value(line);
      pavix::secure_wipe(line.data(), line.size());
      if (!request || !request->is_object()) {
        write_line("err", json_string(std::string(kBadRequest) +
                                      (request ? std::string(kNeedsCmd) : request.error().text())));
      } else {
        run_request(*request, app, state);
        wipe_strings(*request);
      }
    }
    pavix::secure_wipe(line.data(), line.size());
  }
  return 0;
}
