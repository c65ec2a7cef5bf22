// Finishing or dropping a password change that a crash interrupted, before a password is
// checked against "auth.json".
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "commands/app_error.h"
#include "commands/session_key.h"
#include "vault/vault_stamp.h"

namespace pavix::commands {

enum class PendingChange {
  None,     // no staged verifier, or no "data.enc" to decide by: "auth.json" alone decides
  Settled,  // the password opens "data.enc" and its verifier is now the only one
  Refused,  // a change is pending and the password does not open "data.enc"
};

struct Settlement {
  PendingChange outcome = PendingChange::None;
  // Settled only: the key derived from the password and the salt of "data.enc", with the stamp
  // of the "data.enc" it opened.
  std::optional<Stamped<SessionKey>> key;
  // Settled only: why the staged verifier, the one in force, could not replace "auth.json".
  std::optional<AppError> unpromoted;
};

// With a staged verifier beside "auth.json", "data.enc" shows which of the two is in force: the
// password must open it. Matching the staged verifier promotes it to "auth.json"; matching
// "auth.json" drops the staged one. Settled stands even where neither can be written: the
// password has been checked, and the staged verifier then stays for a later unlock to settle.
// The caller holds the folder's lock.
Result<Settlement> settle_interrupted_change(const std::filesystem::path& dir,
                                             std::string_view password);

}  // namespace pavix::commands
