// Taking a call's arguments out of its payload, as the command bridge does: the first key that
// fails gives the rejection text, and no command body runs.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_call.h"
#include "commands/secret_text.h"
#include "vault/records.h"

namespace pavix {

// Err: the bridge's whole invalid-argument text, not yet a JSON value.
template <typename T>
using ArgumentResult = std::expected<T, std::string>;

ArgumentResult<std::string> string_argument(const CommandCall& call, std::string_view key);

// A password argument: the copy is wiped when it ends, and the text inside the payload is
// wiped at once, so no other copy outlives the call.
ArgumentResult<SecretText> secret_argument(CommandCall& call, std::string_view key);

ArgumentResult<std::vector<Group>> groups_argument(const CommandCall& call);
ArgumentResult<AppSettings> settings_argument(const CommandCall& call);

}  // namespace pavix
