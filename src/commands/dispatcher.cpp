// The command table and the answer forms. Every command runs here, synchronously, on the
// caller's thread; the dispatcher itself keeps nothing between calls.
#include "commands/dispatcher.h"

#include <array>
#include <string_view>
#include <utility>

#include "commands/bridge_texts.h"
#include "commands/call_arguments.h"
#include "commands/command_bodies.h"
#include "vault/json/json_writer.h"
#include "vault/record_json.h"

namespace pavix {

namespace {

// Moving the responder out makes a second answer impossible.
void send_success(CommandCall& call, std::string answer_json) {
  std::unique_ptr<Responder> responder = std::move(call.responder);
  responder->resolve(std::move(answer_json));
}

// Both senders leave call.responder empty, so each run_ function must stop after its first send;
// the rejection text passed here must already be a JSON value.
void send_rejection(CommandCall& call, std::string rejection_json) {
  std::unique_ptr<Responder> responder = std::move(call.responder);
  responder->reject(std::move(rejection_json));
}

// Plain text, such as an argument error or a bridge text, is encoded as a JSON string before it is
// sent as the rejection value.
void reject_with_text(CommandCall& call, std::string_view text) {
  std::string value;
  json::write_json_string(value, text);
  send_rejection(call, std::move(value));
}

std::string json_text(std::string_view text) {
  std::string out;
  json::write_json_string(out, text);
  return out;
}

// Each answer overload turns a failed Result into its rejection value through error_to_string; a
// Result<void> success answers the JSON literal null.
void answer(CommandCall& call, Result<void> result) {
  if (!result) {
    send_rejection(call, error_to_string(std::move(result.error())));
    return;
  }
  send_success(call, "null");
}

void answer(CommandCall& call, Result<bool> result) {
  if (!result) {
    send_rejection(call, error_to_string(std::move(result.error())));
    return;
  }
  // Booleans go out as the bare JSON literals, not as strings.
  send_success(call, *result ? "true" : "false");
}

void answer(CommandCall& call, Result<std::string> result) {
  if (!result) {
    send_rejection(call, error_to_string(std::move(result.error())));
    return;
  }
  // A string result, such as the export text, is encoded as a JSON string, quotes and escapes
  // included.
  send_success(call, json_text(*result));
}

void answer(CommandCall& call, Result<AppSettings> result) {
  if (!result) {
    send_rejection(call, error_to_string(std::move(result.error())));
    return;
  }
  send_success(call, settings_to_compact_json(*result));
}

// The body has already built the compact JSON, so the text is sent as it stands, with no second
// encoding.
void answer(CommandCall& call, Result<commands::GroupsJson> result) {
  if (!result) {
    send_rejection(call, error_to_string(std::move(result.error())));
    return;
  }
  send_success(call, std::move(result->text));
}

void answer(CommandCall& call, Result<std::vector<Group>> result) {
  // The responder is moved out here because respond_groups answers a Responder& directly; the
  // error goes in already converted, as GroupsAnswer expects.
  std::unique_ptr<Responder> responder = std::move(call.responder);
  if (!result) {
    respond_groups(*responder, std::unexpected(error_to_string(std::move(result.error()))));
    return;
  }
  respond_groups(*responder, std::move(*result));
}

// The state lookup; on failure the call is answered and nullptr returned.
AppState* lookup_state(CommandCall& call) {
  // The rejection names the command; the caller must return on nullptr, since the responder is
  // already spent.
  if (call.state == nullptr) {
    reject_with_text(call, bridge_texts::unmanaged_state(call.name));
  }
  return call.state;
}

void run_is_master_password_set(CommandCall& call) {
  answer(call, commands::is_master_password_set(*call.app));
}

void run_set_master_password(CommandCall& call) {
  AppState* state = lookup_state(call);
  if (state == nullptr) {
    return;
  }
  // The result is declared outside the block so that the SecretText is destroyed, and wiped, when
  // the block ends, before the answer is sent.
  Result<void> result;
  {
    auto password = secret_argument(call, "password");
    if (!password) {
      reject_with_text(call, password.error());
      return;
    }
    result = commands::set_master_password(*call.app, *state, password->view());
  }
  answer(call, std::move(result));
}

void run_verify_master_password(CommandCall& call) {
  AppState* state = lookup_state(call);
  if (state == nullptr) {
    return;
  }
  Result<bool> result;
  {
    auto password = secret_argument(call, "password");
    if (!password) {
      reject_with_text(call, password.error());
      return;
    }
    result = commands::verify_master_password(*call.app, *state, password->view());
  }
  answer(call, std::move(result));
}

void run_change_master_password(CommandCall& call) {
  AppState* state = lookup_state(call);
  if (state == nullptr) {
    return;
  }
  Result<void> result;
  {
    // currentPassword is taken before newPassword: if both are bad, the caller sees the
    // currentPassword text, and newPassword is never read.
    auto current = secret_argument(call, "currentPassword");
    if (!current) {
      reject_with_text(call, current.error());
      return;
    }
    auto next = secret_argument(call, "newPassword");
    if (!next) {
      reject_with_text(call, next.error());
      return;
    }
    result = commands::change_master_password(*call.app, *state, current->view(), next->view());
  }
  answer(call, std::move(result));
}

void run_lock_app(CommandCall& call) {
  AppState* state = lookup_state(call);
  if (state == nullptr) {
    return;
  }
  // lock_app cannot fail, so the answer is always null.
  commands::lock_app(*state);
  send_success(call, "null");
}

void run_get_groups(CommandCall& call) {
  AppState* state = lookup_state(call);
  if (state == nullptr) {
    return;
  }
  answer(call, commands::get_groups(*call.app, *state));
}

void run_save_groups(CommandCall& call) {
  AppState* state = lookup_state(call);
  if (state == nullptr) {
    return;
  }
  // A GroupsPayload comes from read_save_groups_call. Its compacted text is preferred, then its
  // span of the message, and the parsed groups are used only when neither is set; any other
  // payload goes through groups_argument.
  if (auto* read = std::get_if<GroupsPayload>(&call.payload)) {
    const auto text = read->sealable_text();
    answer(call, text ? commands::save_groups_text(*call.app, *state, *text)
                      : commands::save_groups(*call.app, *state, read->groups));
    return;
  }
  Result<void> result;
  {
    auto groups = groups_argument(call);
    if (!groups) {
      reject_with_text(call, groups.error());
      return;
    }
    result = commands::save_groups(*call.app, *state, *groups);
  }
  answer(call, std::move(result));
}

void run_export_data(CommandCall& call) {
  AppState* state = lookup_state(call);
  if (state == nullptr) {
    return;
  }
  Result<std::string> result;
  {
    auto password = secret_argument(call, "exportPassword");
    if (!password) {
      reject_with_text(call, password.error());
      return;
    }
    result = commands::export_data(*call.app, *state, password->view());
  }
  answer(call, std::move(result));
}

void run_import_data(CommandCall& call) {
  AppState* state = lookup_state(call);
  if (state == nullptr) {
    return;
  }
  Result<std::vector<Group>> result;
  {
    // importPassword is checked before rawContent, so a bad password decides the rejection text
    // even when rawContent is also bad or missing.
    auto password = secret_argument(call, "importPassword");
    if (!password) {
      reject_with_text(call, password.error());
      return;
    }
    auto raw_content = string_argument(call, "rawContent");
    if (!raw_content) {
      reject_with_text(call, raw_content.error());
      return;
    }
    result = commands::import_data(*call.app, *state, password->view(), *raw_content);
  }
  answer(call, std::move(result));
}

void run_get_settings(CommandCall& call) {
  answer(call, commands::get_settings(*call.app));
}

void run_save_settings(CommandCall& call) {
  // save_settings, get_settings and is_master_password_set skip lookup_state, so they run even
  // when no AppState is registered.
  auto settings = settings_argument(call);
  if (!settings) {
    reject_with_text(call, settings.error());
    return;
  }
  answer(call, commands::save_settings(*call.app, *settings));
}

// Returns only when the host cannot restart; the call is then rejected with its reason.
void run_relaunch_app(CommandCall& call) {
  // The reason is restart()'s text, which is rejected as a JSON string.
  std::string reason = call.app->restart();
  reject_with_text(call, reason);
}

void run_get_app_version(CommandCall& call) {
  send_success(call, json_text(call.app->package_version()));
}

struct CommandEntry {
  std::string_view name;
  void (*run)(CommandCall&);
};

// Adding a row also means raising the size 13. Names are matched exactly and in table order.
constexpr std::array<CommandEntry, 13> kCommands = {{
    {"is_master_password_set", run_is_master_password_set},
    {"set_master_password", run_set_master_password},
    {"verify_master_password", run_verify_master_password},
    {"change_master_password", run_change_master_password},
    {"lock_app", run_lock_app},
    {"get_groups", run_get_groups},
    {"save_groups", run_save_groups},
    {"export_data", run_export_data},
    {"import_data", run_import_data},
    {"get_settings", run_get_settings},
    {"save_settings", run_save_settings},
    {"relaunch_app", run_relaunch_app},
    {"get_app_version", run_get_app_version},
}};

}  // namespace

void respond_groups(Responder& responder, GroupsAnswer result) {
  if (!result) {
    responder.reject(std::move(result.error()));
    return;
  }
  // After serialising, clear destroys the groups and shrink_to_fit asks for their storage to be
  // released, before the responder runs.
  std::string answer_json = groups_to_vec(*result);
  result->clear();
  result->shrink_to_fit();
  responder.resolve(std::move(answer_json));
}

// The first exact name match runs and the call counts as ours. A name not in the table returns
// false with the responder untouched, so the caller can answer it some other way.
bool dispatch_command(CommandCall& call) {
  for (const CommandEntry& entry : kCommands) {
    if (entry.name == call.name) {
      entry.run(call);
      return true;
    }
  }
  return false;
}

bool invoke_handler(CommandCall& call) {
  return dispatch_command(call);
}

}  // namespace pavix
