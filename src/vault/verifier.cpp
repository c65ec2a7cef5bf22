// Writing and checking the master-password verifier.
#include "vault/verifier.h"

#include <openssl/crypto.h>

#include "vault/base64.h"
#include "vault/data_dir.h"
#include "vault/file_io.h"
#include "vault/kdf.h"
#include "vault/random.h"
#include "vault/record_json.h"

namespace pavix {

namespace {

// A salt size of its own for the verifier, kept apart from the session key's.
constexpr std::size_t kVerifierSaltSize = 16;

// Each call draws a new salt, so writing a verifier twice for one password gives two different
// files; the block ends the DerivedKey's life before the JSON text is built.
std::string verifier_text(std::string_view password) {
  const auto salt = random_array<kVerifierSaltSize>();
  PasswordAuthData auth;
  {
    DerivedKey key = derive_key(password, salt);
    auth.salt = base64_encode(salt);
    auth.hash = base64_encode(key.bytes());
  }
  return auth_to_pretty_json(auth);
}

}  // namespace

Result<void> write_verifier_file(const std::filesystem::path& path, std::string_view password) {
  return write_file_atomic(path, verifier_text(password));
}

// The bool is passed on from write_new_file_atomic as it comes.
Result<bool> write_new_verifier_file(const std::filesystem::path& path, std::string_view password) {
  return write_new_file_atomic(path, verifier_text(password));
}

// A missing file answers false rather than an error; a file that exists but cannot be read or is
// not a verifier record is an error.
Result<bool> verify_password_file(const std::filesystem::path& path, std::string_view password) {
  auto status = file_status(path);
  if (!status) {
    return std::unexpected(std::move(status.error()));
  }
  if (*status == FileStatus::Missing) {
    return false;
  }
  auto text = read_text_file(path);
  if (!text) {
    return std::unexpected(text.error());
  }
  auto auth = parse_auth(*text);
  if (!auth) {
    return std::unexpected(json_app_error(auth.error()));
  }
  // A salt or hash that is not Base64 answers false, the same as a wrong password, not an error.
  auto salt = base64_decode(auth->salt);
  if (!salt) {
    return false;
  }
  auto hash = base64_decode(auth->hash);
  if (!hash) {
    return false;
  }
  // Derive before looking at the hash's length, so a bad length costs the same time.
  DerivedKey key = derive_key(password, *salt);
  if (hash->size() != kDerivedKeySize) {
    return false;
  }
  // CRYPTO_memcmp takes the same time wherever the bytes differ, so the timing does not show how
  // much of the hash matched.
  return CRYPTO_memcmp(key.bytes().data(), hash->data(), kDerivedKeySize) == 0;
}

// The data folder is resolved through ensure_app_data_dir first, and its error, if any, is passed
// on before anything is written.
Result<void> write_auth_file(const AppHandle& app, std::string_view password) {
  auto dir = ensure_app_data_dir(app);
  if (!dir) {
    return std::unexpected(dir.error());
  }
  return write_verifier_file(*dir / kAuthFileName, password);
}


// Resolves the folder the same way as write_auth_file, so both read and write the same
// "auth.json".
Result<bool> verify_password(const AppHandle& app, std::string_view password) {
  auto dir = ensure_app_data_dir(app);
  if (!dir) {
    return std::unexpected(dir.error());
  }
  return verify_password_file(*dir / kAuthFileName, password);
}

}  // namespace pavix
