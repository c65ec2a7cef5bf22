// The value readers: records from the argument tree the command bridge parsed.
// Keys are visited in the tree's sorted order and errors carry no position.
#include <array>
#include <limits>

#include "vault/json/json_found.h"
#include "vault/json/json_messages.h"
#include "vault/record_fields.h"
#include "vault/record_json.h"

namespace pavix {

namespace {

using json::Error;
using json::Value;
using record_fields::RecordSpec;
namespace msg = json::messages;

using Read = std::expected<void, Error>;

// Wraps an error so each reader can return a failed Read in one line.
Read fail(Error err) {
  return std::unexpected(std::move(err));
}

// Describes the offending value for error messages: scalars are shown with their value through the
// json::found_* helpers, while null, arrays and objects get fixed phrases.
std::string found(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Null: return std::string(msg::kFoundNull);
    case Value::Kind::Bool: return json::found_bool(value.as_bool());
    case Value::Kind::UInt: return json::found_unsigned(value.as_uint());
    case Value::Kind::Int: return json::found_signed(value.as_int());
    case Value::Kind::Float: return json::found_float(value.as_float());
    case Value::Kind::String: return json::found_string(value.as_string());
    case Value::Kind::Array: return std::string(msg::kFoundSequence);
    case Value::Kind::Object: return std::string(msg::kFoundMap);
  }
  return {};
}

Read take_string(const Value& value, std::string& out) {
  if (!value.is_string()) {
    return fail(json::invalid_type(found(value), msg::kExpectString));
  }
  out = value.as_string();
  return {};
}

Read take_bool(const Value& value, bool& out) {
  if (!value.is_bool()) {
    return fail(json::invalid_type(found(value), msg::kExpectBoolean));
  }
  out = value.as_bool();
  return {};
}

// Only an unsigned number that fits T is stored. With T as uint32_t, 4294967296 and -1 are numbers
// of the wrong size and give invalid_value, while 5.0 or a string is the wrong kind and gives
// invalid_type.
template <typename T>
Read take_unsigned(const Value& value, T& out, std::string_view expected) {
  if (value.is_uint() && value.as_uint() <= std::numeric_limits<T>::max()) {
    out = static_cast<T>(value.as_uint());
    return {};
  }
  if (value.is_uint() || value.is_int()) {
    return fail(json::invalid_value(found(value), expected));
  }
  return fail(json::invalid_type(found(value), expected));
}

template <typename T>
Read take_struct(const Value& value, T& out);

// Reads each element as a T record in array order, appending an element before filling it; the
// first failing element ends the read and its error is returned unchanged.
template <typename T>
Read take_list(const Value& value, std::vector<T>& out) {
  if (!value.is_array()) {
    return fail(json::invalid_type(found(value), msg::kExpectSequence));
  }
  out.reserve(value.as_array().size());
  for (const Value& item : value.as_array()) {
    if (auto taken = take_struct(item, out.emplace_back()); !taken) {
      return taken;
    }
  }
  return {};
}

// Copies an object of strings into Cells, and any non-string value fails the whole map;
// insert_or_assign lets a key met again replace the earlier text.
Read take_cells(const Value& value, Cells& out) {
  if (!value.is_object()) {
    return fail(json::invalid_type(found(value), msg::kExpectMap));
  }
  out.reserve(value.as_object().size());
  for (const auto& [key, text] : value.as_object()) {
    if (!text.is_string()) {
      return fail(json::invalid_type(found(text), msg::kExpectString));
    }
    out.insert_or_assign(key, text.as_string());
  }
  return {};
}

// The index is the field's position in RecordSpec<Group>::kFields, so the cases must follow that
// order; the last field is taken by default.
Read take_field(const Value& value, Group& group, size_t index) {
  switch (index) {
    case 0: return take_string(value, group.id);
    case 1: return take_string(value, group.name);
    case 2: return take_list(value, group.columns);
    default: return take_list(value, group.rows);
  }
}

Read take_field(const Value& value, Column& column, size_t index) {
  switch (index) {
    case 0: return take_string(value, column.id);
    case 1: return take_string(value, column.name);
    default: return take_bool(value, column.is_password);
  }
}

Read take_field(const Value& value, Row& row, size_t index) {
  return index == 0 ? take_string(value, row.id) : take_cells(value, row.cells);
}

Read take_field(const Value& value, AppSettings& settings, size_t index) {
  switch (index) {
    case 0: return take_string(value, settings.theme);
    case 1: return take_string(value, settings.language);
    case 2: return take_bool(value, settings.auto_lock_enabled);
    // auto_lock_time goes through take_unsigned, so a value beyond uint32_t is rejected rather
    // than truncated.
    default: return take_unsigned(value, settings.auto_lock_time, msg::kExpectU32);
  }
}

// Accepts a record either as an array with fields by position or as an object with fields by key.
template <typename T>
Read take_struct(const Value& value, T& out) {
  const auto& fields = RecordSpec<T>::kFields;
  if (value.is_array()) {
    const Value::Array& items = value.as_array();
    for (size_t i = 0; i < fields.size(); ++i) {
      // A short array passes only when every field from its end onward is optional: with four
      // fields and two items, fields 2 and 3 must both be optional or the read fails with length
      // 2.
      if (i >= items.size()) {
        if (fields[i].optional) {
          continue;
        }
        return fail(json::invalid_length(i, RecordSpec<T>::kArrayLength));
      }
      if (auto taken = take_field(items[i], out, i); !taken) {
        return taken;
      }
    }
    // Extra items are rejected only after all declared fields have been read, so a bad field is
    // reported before the excess length.
    if (items.size() > fields.size()) {
      return fail(json::invalid_length(items.size(), msg::kExpectFewerInArray));
    }
    return {};
  }
  if (!value.is_object()) {
    return fail(json::invalid_type(found(value), RecordSpec<T>::kExpected));
  }
  // Marks which fields the object supplied, starting all false, so required ones left out can be
  // named afterwards.
  std::array<bool, RecordSpec<T>::kFields.size()> seen{};
  for (const auto& [key, member] : value.as_object()) {
    const size_t index = record_fields::field_index<T>(key);
    // field_index answers fields.size() for a key no field uses, and such keys are ignored.
    if (index == fields.size()) {
      continue;
    }
    if (auto taken = take_field(member, out, index); !taken) {
      return taken;
    }
    seen[index] = true;
  }
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!seen[i] && !fields[i].optional) {
      return fail(json::missing_field(fields[i].key));
    }
  }
  return {};
}

}  // namespace

// The top level must be an array of groups.
JsonResult<std::vector<Group>> groups_from_value(const json::Value& value) {
  std::vector<Group> groups;
  if (auto taken = take_list(value, groups); !taken) {
    return std::unexpected(std::move(taken.error()));
  }
  return groups;
}

// An optional field left out of the input keeps the value AppSettings is constructed with.
JsonResult<AppSettings> settings_from_value(const json::Value& value) {
  AppSettings settings;
  if (auto taken = take_struct(value, settings); !taken) {
    return std::unexpected(std::move(taken.error()));
  }
  return settings;
}

}  // namespace pavix
