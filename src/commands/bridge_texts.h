// The command bridge's own rejection texts: calls refused before any command body runs.
#pragma once

#include <string>
#include <string_view>

namespace pavix::bridge_texts {

inline std::string not_found(std::string_view command) {
  return "no command named `" + std::string(command) + "`";
}

inline std::string unmanaged_state(std::string_view command) {
  return "command `" + std::string(command) +
         "` needs the field `state`, but no AppState is registered";
}

inline std::string missing_key(std::string_view command, std::string_view key) {
  return "command `" + std::string(command) + "` was called without the key `" + std::string(key) +
         "`";
}

inline constexpr const char* kRawPayload =
    "the arguments arrived as raw bytes, not as a JSON object";

// The one fixed form: "invalid args `KEY` for command `NAME`: REASON".
inline std::string invalid_args(std::string_view command, std::string_view key,
                                std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

}  // namespace pavix::bridge_texts
