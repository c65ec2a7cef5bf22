// A call message read straight into groups, as the bridge reads save_groups: whatever it reads
// straight, the value tree reads to the same command name and the same groups, and a groups
// text taken as it stands holds those groups. The input is tried as a whole message and as the
// groups of one.
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "vault/json/json_value.h"
#include "vault/record_json.h"

namespace pavix {
namespace {

using fuzz::check;

void check_call(std::string_view message) {
  std::string cmd;
  std::vector<Group> read;
  std::string_view taken;
  std::optional<std::string> compacted;
  const bool canonical = read_canonical_groups_call(message, cmd, compacted, taken);
  if (!read_groups_call(message, cmd, read)) {
    check(!canonical, "taken as its own text, but not read straight", message);
    return;
  }
  if (canonical) {
    // What is sealed as it stands must open to the groups the straight reader read.
    auto reopened = groups_from_slice(compacted ? *compacted : taken);
    check(reopened.has_value() && *reopened == read, "the taken text holds other groups", message);
  }
  auto tree = json::parse_value(message);
  check(tree.has_value(), "read straight, but the tree refuses the message", message);
  const json::Value* name = tree->find("cmd");
  check(name != nullptr && name->is_string() && name->as_string() == cmd, "command name", cmd);
  const json::Value* args = tree->find("args");
  const json::Value* groups = args == nullptr ? nullptr : args->find("groups");
  check(groups != nullptr, "no groups in the tree", message);
  auto from_tree = groups_from_value(*groups);
  check(from_tree.has_value(), "read straight, but the tree's groups are refused", message);
  check(*from_tree == read, "the tree reads other groups", message);
}

}  // namespace
}  // namespace pavix

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = pavix::fuzz::as_text(data, size);
  pavix::check_call(input);
  pavix::check_call(std::string(R"({"cmd":"save_groups","args":{"groups":)") + std::string(input) +
                    "}}");
  return 0;
}
