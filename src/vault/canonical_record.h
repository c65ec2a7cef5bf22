// A "data.enc" in exactly the form the vault writes it, read as the file streams through one small
// buffer: its salt (all an unlock needs), or its plaintext decoded straight from the stream, so
// that neither needs a buffer of the file's size.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "commands/session_key.h"
#include "vault/vault_stamp.h"

namespace pavix {

// The salt and nonce texts, when the whole file is the pretty record of version 1 as the vault
// writes it, every field of Base64 symbols. nullopt wherever it differs in any way, or cannot be
// read: the caller then reads it the general way, which gives the answer (and any error) for that
// text. Any text accepted here is one the general reader accepts, with the same salt and nonce.
std::optional<VaultStamp> read_canonical_record_stamp(const std::filesystem::path& path);

// The same from the record's head alone, read no further than the ciphertext's first symbol.
std::optional<VaultStamp> read_canonical_head_stamp(const std::filesystem::path& path);

// The plaintext of such a file under the session key, and the stamp of the file it came from.
// nullopt wherever the file is not such a record, cannot be read or does not open under the key:
// the general read then gives the answer.
struct OpenedRecord {
  std::string plaintext;
  VaultStamp stamp;
};
std::optional<OpenedRecord> open_canonical_record(const std::filesystem::path& path,
                                                  const SessionKey& key);

}  // namespace pavix
