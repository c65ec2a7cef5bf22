// One call of a named command as the dispatcher sees it: the shell and the command driver
// both adapt their own messages to this shape, so the commands build and test without GTK.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "commands/app_handle.h"
#include "vault/json/json_value.h"
#include "vault/records.h"

namespace pavix {

class AppState;

struct RawPayload {
  std::string bytes;
};

// The groups of a save_groups call read straight from the message text, without a value tree.
// The cell texts and names may be secrets: they are wiped when the payload ends.
struct GroupsPayload {
  std::vector<Group> groups;
  // Instead of groups: their compact text where the message already holds it, a span of the
  // message, which outlives the call (every call is answered before its message is freed)...
  std::optional<std::string_view> groups_text;
  // ...or that text made from the message by dropping its whitespace.
  std::optional<std::string> compacted_text;

  // The compact text to seal as it stands, if there is one.
  std::optional<std::string_view> sealable_text() const {
    if (compacted_text) {
      return std::string_view(*compacted_text);
    }
    return groups_text;
  }

  GroupsPayload() = default;
  GroupsPayload(GroupsPayload&&) = default;
  GroupsPayload& operator=(GroupsPayload&&) = default;
  ~GroupsPayload();
};

// A save_groups call message read without the value tree, as its compact text or straight into
// groups; false for any other message, which takes the general path.
bool read_save_groups_call(std::string_view message, GroupsPayload& payload);

using CommandPayload = std::variant<json::Value, RawPayload, GroupsPayload>;

// Answered exactly once.
class Responder {
 public:
  virtual ~Responder() = default;
  // Success: the answer as JSON text.
  virtual void resolve(std::string answer_json) = 0;
  // Rejection: a JSON value (a JSON string).
  virtual void reject(std::string rejection_json) = 0;
};

struct CommandCall {
  std::string name;
  CommandPayload payload;
  std::unique_ptr<Responder> responder;
  AppHandle* app;   // never null
  AppState* state;  // the registered AppState, or nullptr when none is registered
};

// true: one of the thirteen commands, answered (relaunch_app: the process restarted, or the host
// could not restart and the call was rejected with AppHandle::restart()'s text).
// false: not ours; the responder was not used.
bool invoke_handler(CommandCall& call);
bool dispatch_command(CommandCall& call);

}  // namespace pavix
