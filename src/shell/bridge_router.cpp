// The page-to-native bridge, minus the web view.
#include "shell/bridge_router.h"

#include "commands/bridge_texts.h"
#include "shell/shell_texts.h"
#include "vault/fresh_buffer.h"
#include "vault/json/json_writer.h"
#include "vault/record_json.h"
#include "vault/secure_wipe.h"

namespace pavix::shell {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";
constexpr std::string_view kSaveGroups = "save_groups";

// Answers a program command once, however the dispatcher ends it.
class EnvelopeResponder final : public Responder {
 public:
  explicit EnvelopeResponder(std::shared_ptr<BridgeReply> reply) : reply_(std::move(reply)) {}
  // Answers may carry vault contents: the texts are wiped once the page has its copy.
  void resolve(std::string answer_json) override {
    send(ok_envelope(answer_json));
    wipe_string(answer_json);
  }
  void reject(std::string rejection_json) override {
    send(err_envelope(rejection_json));
    wipe_string(rejection_json);
  }

 private:
  void send(std::string envelope) {
    if (reply_) {
      auto reply = std::move(reply_);
      reply->send(std::move(envelope));
    }
  }
  std::shared_ptr<BridgeReply> reply_;
};

}  // namespace

namespace {

// Sized once: a vault's answer is megabytes, and growing by appends would copy it into a buffer
// twice its size.
std::string envelope(std::string_view head, std::string_view value_json) {
  std::string out;
  out.reserve(head.size() + value_json.size() + 1);
  advise_huge_pages(out.data(), out.capacity());
  out.append(head);
  out.append(value_json);
  out.push_back('}');
  return out;
}

}  // namespace

std::string ok_envelope(std::string_view answer_json) {
  return envelope("{\"ok\":", answer_json);
}

std::string err_envelope(std::string_view value_json) {
  return envelope("{\"err\":", value_json);
}

std::string json_string(std::string_view text) {
  std::string out;
  json::write_json_string(out, text);
  return out;
}

std::optional<BridgeRequest> parse_bridge_message(std::string_view text) {
  auto parsed = json::parse_value(text);
  if (!parsed || !parsed->is_object()) {
    return std::nullopt;
  }
  const json::Value* cmd = parsed->find("cmd");
  if (cmd == nullptr || !cmd->is_string()) {
    return std::nullopt;
  }
  BridgeRequest request;
  request.cmd = cmd->as_string();
  // Moved, not copied: the arguments may hold a password, and the tree wipes what it frees.
  auto& members = parsed->as_object();
  auto args = members.find("args");
  if (args == members.end() || args->second.is_null()) {
    request.args = json::Value::object();
  } else {
    request.args = std::move(args->second);
  }
  return request;
}

BridgeRouter::BridgeRouter(PermissionCheck check, const PluginRegistry& plugins,
                           CommandEntry entry, PluginContextFactory make_context, AppHandle* app,
                           AppState* state)
    : check_(std::move(check)),
      plugins_(plugins),
      entry_(std::move(entry)),
      make_context_(std::move(make_context)),
      app_(app),
      state_(state) {}

bool BridgeRouter::handle_groups_call(std::string_view message_text, const Caller& caller,
                                      std::shared_ptr<BridgeReply>& reply) const {
  if (!caller.local_origin) {
    return false;
  }
  GroupsPayload payload;
  if (!read_save_groups_call(message_text, payload)) {
    return false;
  }
  std::string cmd(kSaveGroups);
  CommandCall call{std::move(cmd), std::move(payload),
                   std::make_unique<EnvelopeResponder>(reply), app_, state_};
  if (!entry_(call)) {
    reply->send(err_envelope(json_string(bridge_texts::not_found(call.name))));
  }
  return true;
}

void BridgeRouter::handle(std::string_view message_text, const Caller& caller,
                          std::shared_ptr<BridgeReply> reply) const {
  // The vault's largest message skips the value tree; any other takes the general path.
  if (handle_groups_call(message_text, caller, reply)) {
    return;
  }
  std::optional<BridgeRequest> request = parse_bridge_message(message_text);
  if (!request) {
    reply->send(err_envelope(json_string(texts::kMalformedMessage)));
    return;
  }
  // Only the program's own page may run anything: a foreign caller's plugin call gets the
  // permission check's refusal, and any other call the shell's own.
  if (request->cmd.starts_with(kPluginPrefix)) {
    std::optional<std::string> refusal =
        check_(request->cmd, caller.window_label, caller.local_origin);
    if (!refusal && !caller.local_origin) {
      refusal = texts::kNotLocalOrigin;
    }
    if (refusal) {
      reply->send(err_envelope(json_string(*refusal)));
      return;
    }
    const PluginHandler* handler = plugins_.find(request->cmd);
    if (handler == nullptr) {
      reply->send(err_envelope(json_string(std::string(texts::kPluginUnavailablePrefix) +
                                           request->cmd + texts::kPluginUnavailableSuffix)));
      return;
    }
    (*handler)(request->args, make_context_(std::move(reply)));
    return;
  }
  if (!caller.local_origin) {
    reply->send(err_envelope(json_string(texts::kNotLocalOrigin)));
    return;
  }
  CommandCall call{request->cmd, std::move(request->args),
                   std::make_unique<EnvelopeResponder>(reply), app_, state_};
  if (!entry_(call)) {
    reply->send(err_envelope(json_string(bridge_texts::not_found(request->cmd))));
  }
}

}  // namespace pavix::shell
