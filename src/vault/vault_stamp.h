// Which sealing of "data.enc" a file holds. Every sealing draws a fresh nonce, so its salt and
// nonce name one state of the vault: a process that remembers them can tell, before it writes,
// whether another process has written the vault since it last read or wrote it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "commands/app_error.h"

namespace pavix {

struct VaultStamp {
  std::string salt;  // both as the record carries them, in Base64
  std::string nonce;

  bool operator==(const VaultStamp&) const = default;
};

// A value read or made from one "data.enc" (its groups, the key that opens it), with its stamp.
template <typename T>
struct Stamped {
  T value;
  VaultStamp stamp;
};

VaultStamp stamp_of_sealing(std::span<const uint8_t> salt, std::span<const uint8_t> nonce);

// The stamp of the "data.enc" at path, the whole file read and checked as an unlock reads it:
// Io when it cannot be read, Json when it is no record.
Result<VaultStamp> read_vault_stamp(const std::filesystem::path& path);

// The look before a save: the stamp from no more than the record's head where the file is in the
// vault's own form, so that it costs little whatever the vault's size. nullopt where the file
// holds no record at all (not text, not JSON, no record, or cut before its salt and nonce): no
// program wrote that as a save. Io only where the file cannot be read.
Result<std::optional<VaultStamp>> read_vault_head_stamp(const std::filesystem::path& path);

}  // namespace pavix
