// Argument extraction for the dispatcher: the bridge's lookups of string and record arguments.
#include "commands/call_arguments.h"

#include "commands/bridge_texts.h"
#include "vault/json/json_found.h"
#include "vault/json/json_messages.h"
#include "vault/record_json.h"
#include "vault/secure_wipe.h"

namespace pavix {

namespace {

// Puts the reason into the bridge's fixed "invalid args" form for this call's name and key.
std::string invalid(const CommandCall& call, std::string_view key, std::string_view reason) {
  return bridge_texts::invalid_args(call.name, key, reason);
}

// The value stored under key, or the rejection for raw bytes, a non-object or a missing key.
ArgumentResult<const json::Value*> argument_value(const CommandCall& call, std::string_view key) {
  // A raw-byte payload is refused before any key is looked up.
  if (!std::holds_alternative<json::Value>(call.payload)) {
    return std::unexpected(invalid(call, key, bridge_texts::kRawPayload));
  }
  const json::Value* found = std::get<json::Value>(call.payload).find(key);
  if (found == nullptr) {
    return std::unexpected(invalid(call, key, bridge_texts::missing_key(call.name, key)));
  }
  return found;
}

// What a value reader reports it found, for a parsed value.
std::string found_text(const json::Value& value) {
  // Maps the value's kind to the text a value reader uses for what it found: arrays read as a
  // sequence and objects as a map. This lets a parsed argument be refused with the same wording as
  // a direct read.
  switch (value.kind()) {
    case json::Value::Kind::Null:
      return std::string(json::messages::kFoundNull);
    case json::Value::Kind::Bool:
      return json::found_bool(value.as_bool());
    case json::Value::Kind::UInt:
      return json::found_unsigned(value.as_uint());
    case json::Value::Kind::Int:
      return json::found_signed(value.as_int());
    case json::Value::Kind::Float:
      return json::found_float(value.as_float());
    case json::Value::Kind::String:
      return json::found_string(value.as_string());
    case json::Value::Kind::Array:
      return std::string(json::messages::kFoundSequence);
    case json::Value::Kind::Object:
      return std::string(json::messages::kFoundMap);
  }
  return {};
}

// Gives write access to the value stored in the call itself. It returns nullptr for a raw payload,
// a non-object or a missing key, so the caller can wipe the original in place.
json::Value* mutable_argument_value(CommandCall& call, std::string_view key) {
  auto* value = std::get_if<json::Value>(&call.payload);
  if (value == nullptr || !value->is_object()) {
    return nullptr;
  }
  auto& object = value->as_object();
  auto it = object.find(key);
  return it == object.end() ? nullptr : &it->second;
}

}  // namespace

// The canonical reader is tried first. If it recognises a different command, its compacted copy is
// wiped and false returned. On success the payload owns the compacted text or keeps groups_text, a
// view into message that must not outlive it. If the canonical reader does not recognise the
// message, the general reader fills payload.groups, and true needs the command to be save_groups.
bool read_save_groups_call(std::string_view message, GroupsPayload& payload) {
  constexpr std::string_view kSaveGroups = "save_groups";
  std::string cmd;
  std::optional<std::string> compacted;
  std::string_view groups_text;
  if (read_canonical_groups_call(message, cmd, compacted, groups_text)) {
    if (cmd != kSaveGroups) {
      if (compacted) {
        wipe_string(*compacted);
      }
      return false;
    }
    if (compacted) {
      payload.compacted_text = std::move(compacted);
    } else {
      payload.groups_text = groups_text;
    }
    return true;
  }
  return read_groups_call(message, cmd, payload.groups) && cmd == kSaveGroups;
}

// Zeroes the compacted text and each group's ids, names, column ids and names, row ids and cell
// texts before the strings are freed. The cell maps' column-id keys are not wiped here.
GroupsPayload::~GroupsPayload() {
  if (compacted_text) {
    wipe_string(*compacted_text);
  }
  for (Group& group : groups) {
    wipe_string(group.id);
    wipe_string(group.name);
    for (Column& column : group.columns) {
      wipe_string(column.id);
      wipe_string(column.name);
    }
    for (Row& row : group.rows) {
      wipe_string(row.id);
      for (auto& [column_id, text] : row.cells) {
        wipe_string(text);
      }
    }
  }
}

ArgumentResult<std::string> string_argument(const CommandCall& call, std::string_view key) {
  auto value = argument_value(call, key);
  if (!value) {
    return std::unexpected(std::move(value.error()));
  }
  // A value of another kind is refused with the reader's invalid-type message inside the fixed
  // form, "invalid args `KEY` for command `NAME`: ...".
  if (!(*value)->is_string()) {
    return std::unexpected(
        invalid(call, key,
                json::invalid_type(found_text(**value), json::messages::kExpectString).message()));
  }
  return (*value)->as_string();
}

ArgumentResult<SecretText> secret_argument(CommandCall& call, std::string_view key) {
  auto copy = string_argument(call, key);
  if (!copy) {
    return std::unexpected(std::move(copy.error()));
  }
  SecretText secret(std::move(*copy));
  // A short text moves by copying its bytes, so the moved-from buffer still holds them.
  wipe_string(*copy);
  // string_argument succeeded, so the stored value is a string. The call's own copy is zeroed,
  // leaving the secret only in the returned SecretText.
  if (json::Value* original = mutable_argument_value(call, key)) {
    wipe_string(original->as_string());
  }
  return secret;
}

// The groups reader's message is put into the fixed form under the key "groups". The settings
// argument below follows the same path under "settings".
ArgumentResult<std::vector<Group>> groups_argument(const CommandCall& call) {
  static constexpr std::string_view kKey = "groups";
  auto value = argument_value(call, kKey);
  if (!value) {
    return std::unexpected(std::move(value.error()));
  }
  auto groups = groups_from_value(**value);
  if (!groups) {
    return std::unexpected(invalid(call, kKey, groups.error().message()));
  }
  return std::move(*groups);
}

ArgumentResult<AppSettings> settings_argument(const CommandCall& call) {
  static constexpr std::string_view kKey = "settings";
  auto value = argument_value(call, kKey);
  if (!value) {
    return std::unexpected(std::move(value.error()));
  }
  auto settings = settings_from_value(**value);
  if (!settings) {
    return std::unexpected(invalid(call, kKey, settings.error().message()));
  }
  return std::move(*settings);
}

}  // namespace pavix
