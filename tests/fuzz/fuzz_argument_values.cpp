// A command's argument as the bridge parses it, then the `groups`, `settings` and string
// argument readers. The value tree writes back to text that reads to the same tree and the
// same text (so every double survives); what a value reader accepts survives its record's
// writers, and agrees with the text reader wherever that one accepts the same text; a value
// reader's rejection carries no position and reaches the caller unchanged.
#include <string>
#include <utility>

#include "commands/call_arguments.h"
#include "fuzz_check.h"
#include "vault/json/json_value.h"
#include "vault/record_json.h"

namespace pavix {
namespace {

using fuzz::check;

CommandCall call_with(std::string name, std::string_view key, const json::Value& value) {
  json::Value::Object args;
  args.emplace(std::string(key), value);
  return CommandCall{std::move(name), json::Value::object(std::move(args)), nullptr, nullptr, nullptr};
}

template <typename T>
void check_argument_agrees(const JsonResult<T>& direct, const ArgumentResult<T>& argument,
                           std::string_view prefix) {
  if (direct) {
    check(argument.has_value() && *argument == *direct, "argument reader disagrees", prefix);
    return;
  }
  check(!direct.error().position().has_value(), "value reader error with a position",
        direct.error().text());
  check(!argument.has_value() && argument.error() == std::string(prefix) + direct.error().message(),
        "argument rejection text", argument ? std::string_view{} : argument.error());
}

void check_tree(std::string_view input) {
  auto tree = json::parse_value(input);
  if (!tree) {
    fuzz::check_points_inside(tree.error(), input);
    return;
  }
  const std::string text = json::to_json(*tree);
  auto again = json::parse_value(text);
  if (!again) {
    fuzz::fail("written value does not read back", again.error().text());
  }
  check(*again == *tree, "written value reads back different", text);
  check(json::to_json(*again) == text, "written value is written differently again", text);

  auto groups = groups_from_value(*tree);
  if (groups) {
    const std::string written = groups_to_vec(*groups);
    check(groups_from_slice(written) == *groups, "groups do not survive writing");
    auto written_tree = json::parse_value(written);
    check(written_tree && groups_from_value(*written_tree) == *groups,
          "written groups read differently as an argument");
  }
  // Text the bytes reader accepts means the same through the argument path.
  if (auto from_bytes = groups_from_slice(input); from_bytes) {
    check(groups && *groups == *from_bytes, "bytes and value readers disagree", input);
  }
  check_argument_agrees(groups, groups_argument(call_with("save_groups", "groups", *tree)),
                        "invalid args `groups` for command `save_groups`: ");

  auto settings = settings_from_value(*tree);
  if (settings) {
    check(parse_settings(settings_to_compact_json(*settings)) == *settings,
          "settings do not survive writing");
  }
  if (auto from_text = parse_settings(input); from_text) {
    check(settings && *settings == *from_text, "text and value readers disagree", input);
  }
  check_argument_agrees(settings, settings_argument(call_with("save_settings", "settings", *tree)),
                        "invalid args `settings` for command `save_settings`: ");

  auto text_argument = string_argument(call_with("verify_master_password", "password", *tree), "password");
  check(text_argument.has_value() == tree->is_string(), "string argument accepts a non-string");
  if (text_argument) {
    check(*text_argument == tree->as_string(), "string argument changed");
  }
}

}  // namespace
}  // namespace pavix

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pavix::check_tree(pavix::fuzz::as_text(data, size));
  return 0;
}
