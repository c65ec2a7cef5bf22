// The vault goes first and the verifier last: killed in between, the folder still has no master
// password and the first start simply runs again. The other way round, a vault left behind by an
// earlier install would stand under a verifier whose password cannot open it.
#include "commands/first_start.h"

#include <unistd.h>

#include "commands/error_texts.h"
#include "vault/data_dir.h"
#include "vault/vault_file.h"
#include "vault/verifier.h"

namespace pavix::commands {

Result<VaultStamp> write_first_vault(const std::filesystem::path& dir, const SessionKey& key,
                                     const std::vector<Group>& groups, std::string_view password) {
  // Resolved once, so that no look taken after the vault is written can fail and leave it
  // without its verifier.
  const std::filesystem::path auth_path = dir / kAuthFileName;
  // An existing "data.enc" without a verifier is replaced unread.
  auto saved = save_groups_encrypted_at(dir / kVaultFileName, key, groups);
  if (!saved) {
    return saved;
  }
  // Never over a verifier, whatever appeared since the look above: that would hand the owner's
  // vault to this password.
  auto written = write_new_verifier_file(auth_path, password);
  if (!written) {
    // A vault without a verifier would greet the next start with more than an empty folder.
    (void)::unlink((dir / kVaultFileName).c_str());
    return std::unexpected(std::move(written.error()));
  }
  if (!*written) {
    return std::unexpected(AppError::other(texts::kPasswordAlreadySet));
  }
  return saved;
}

}  // namespace pavix::commands
