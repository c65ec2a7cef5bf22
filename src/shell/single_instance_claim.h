// Deciding at start-up whether this process becomes the instance or hands over, race-free:
// probe, stale-socket removal and bind all happen under the instance lock.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/single_instance.h"

namespace pavix::shell {

enum class ClaimOutcome {
  HandedOver,       // a running instance took the message (or, without one, answered the probe)
  Listening,        // this process is now the instance
  WithoutInstance,  // the socket or lock path is not ours, or unreachable: run without listening
  TimedOut,         // an instance may be running but took nothing before the deadline
};

struct InstanceClaim {
  ClaimOutcome outcome;
  std::unique_ptr<SingleInstanceListener> listener;  // set when Listening
  std::string detail;                                // why, when WithoutInstance or TimedOut
};

// Fails only when binding kept failing after every renewed probe.
std::expected<InstanceClaim, std::string> claim_instance(const std::filesystem::path& socket_path,
                                                         std::optional<std::string_view> message,
                                                         HandoverCallback callback,
                                                         Deadline deadline);

}  // namespace pavix::shell
