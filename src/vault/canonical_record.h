// A "data.enc" in exactly the form the vault writes it, read as the file streams through one small
// buffer: its salt (all an unlock needs), or its plaintext decoded straight from the stream, so
// that neither needs a buffer of the file's size.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "commands/session_key.h"

namespace pavix {

// The salt text, when the whole file is the pretty record of version 1 as the vault writes it,
// every field of Base64 symbols. nullopt wherever it differs in any way, or cannot be read: the
// caller then reads it the general way, which gives the answer (and any error) for that text.
// Any text accepted here is one the general reader accepts, with the same salt.
std::optional<std::string> read_canonical_record_salt(const std::filesystem::path& path);

// The plaintext of such a file under the session key. nullopt wherever the file is not such a
// record, cannot be read or does not open under the key: the general read then gives the answer.
std::optional<std::string> open_canonical_record(const std::filesystem::path& path,
                                                 const SessionKey& key);

}  // namespace pavix
