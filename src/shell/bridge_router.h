// Routes one page message ({"cmd": NAME, "args": VALUE} as JSON text) to a plugin handler,
// after the permission check, or to the program's command entry; every call is answered with
// one envelope {"ok": ANSWER} or {"err": VALUE}. GTK-free: the web view adapts its replies.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "commands/command_call.h"
#include "shell/plugin_command.h"

namespace pavix::shell {

// The page that sent a message: send() takes the one envelope answer, emit() channel messages.
// Both are called on the main thread.
class BridgeReply {
 public:
  virtual ~BridgeReply() = default;
  virtual void send(std::string envelope_json) = 0;
  virtual void emit(uint32_t channel_id, std::string message_json) = 0;
};

std::string ok_envelope(std::string_view answer_json);
std::string err_envelope(std::string_view value_json);
// A text as a JSON string value.
std::string json_string(std::string_view text);

struct BridgeRequest {
  std::string cmd;
  json::Value args;  // an empty object when the message had none
};
std::optional<BridgeRequest> parse_bridge_message(std::string_view text);

// Who is calling: the window's label and whether the caller is the top-level frame of one of the
// program's own HTML pages.
struct Caller {
  std::string_view window_label;
  bool local_origin = false;
};

class BridgeRouter {
 public:
  // nullopt: allowed; otherwise the rejection text.
  using PermissionCheck =
      std::function<std::optional<std::string>(std::string_view key, std::string_view label,
                                               bool local_origin)>;
  using CommandEntry = std::function<bool(CommandCall&)>;
  // Makes the context through which a plugin answers and emits, bound to reply.
  using PluginContextFactory =
      std::function<std::shared_ptr<PluginContext>(std::shared_ptr<BridgeReply> reply)>;

  BridgeRouter(PermissionCheck check, const PluginRegistry& plugins, CommandEntry entry,
               PluginContextFactory make_context, AppHandle* app, AppState* state);

  void handle(std::string_view message_text, const Caller& caller,
              std::shared_ptr<BridgeReply> reply) const;

 private:
  // A local save_groups call read straight into groups; false: not answered, take the general path.
  bool handle_groups_call(std::string_view message_text, const Caller& caller,
                          std::shared_ptr<BridgeReply>& reply) const;
  PermissionCheck check_;
  const PluginRegistry& plugins_;
  CommandEntry entry_;
  PluginContextFactory make_context_;
  AppHandle* app_;
  AppState* state_;
};

}  // namespace pavix::shell
