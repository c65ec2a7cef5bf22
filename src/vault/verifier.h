// "auth.json": the master-password verifier (a random salt and the key derived with it).
#pragma once

#include <filesystem>
#include <string_view>

#include "commands/app_error.h"
#include "commands/app_handle.h"

namespace pavix {

// Replaces "auth.json" with a fresh salt and the password's derived key.
Result<void> write_auth_file(const AppHandle& app, std::string_view password);


// true when the password's key matches the stored hash. false when "auth.json" is missing or a
// field is not Base64 or the hash differs; a status or content that cannot be read, or a
// malformed file, is an error.
Result<bool> verify_password(const AppHandle& app, std::string_view password);

// The two above for a verifier file at any path (the staged verifier of a password change).
Result<void> write_verifier_file(const std::filesystem::path& path, std::string_view password);
// Only where nothing is at the path: false, with nothing changed, where something is; Io for a
// link that leads nowhere.
Result<bool> write_new_verifier_file(const std::filesystem::path& path, std::string_view password);
Result<bool> verify_password_file(const std::filesystem::path& path, std::string_view password);

}  // namespace pavix
