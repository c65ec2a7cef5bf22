// The sample group a vault starts with whenever its file is created from nothing.
#pragma once

#include <vector>

#include "vault/records.h"

namespace pavix {

// A newly built seed vault: one group with four columns and one sample row.
std::vector<Group> default_groups();

}  // namespace pavix
