// The command dispatcher: recognises the thirteen command names, takes lookups and arguments
// out of a call in the command table's order, runs the body and answers the call once.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "commands/command_call.h"
#include "vault/records.h"

namespace pavix {

// A group list, or an error already converted into its rejection value (a JSON string).
using GroupsAnswer = std::expected<std::vector<Group>, std::string>;

// Sends the list as its compact JSON, or the rejection value as it is.
void respond_groups(Responder& responder, GroupsAnswer result);

}  // namespace pavix
