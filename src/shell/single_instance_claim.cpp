// Probe, hand over or bind, under the instance lock; a lost bind race probes again.
#include "shell/single_instance_claim.h"

#include <cerrno>

#include "shell/instance_lock.h"

namespace pavix::shell {
namespace {

// A bind can lose only to a launch that does not take the lock; a few rounds settle it.
constexpr int kBindAttempts = 3;

}  // namespace

std::expected<InstanceClaim, std::string> claim_instance(const std::filesystem::path& socket_path,
                                                         std::optional<std::string_view> message,
                                                         HandoverCallback callback,
                                                         Deadline deadline) {
  if (!fits_socket_address(socket_path)) {
    return InstanceClaim{ClaimOutcome::WithoutInstance, nullptr,
                         socket_path.native() + " is too long for a socket address"};
  }
  auto lock = InstanceLock::acquire(instance_lock_path(socket_path), deadline);
  if (!lock) {
    ClaimOutcome outcome = lock.error().failure == LockFailure::TimedOut
                               ? ClaimOutcome::TimedOut
                               : ClaimOutcome::WithoutInstance;
    return InstanceClaim{outcome, nullptr, lock.error().message};
  }
  std::string last_error;
  for (int attempt = 0; attempt < kBindAttempts; ++attempt) {
    switch (hand_over_to_running_instance(socket_path, message, deadline)) {
      case ConnectOutcome::HandedOver:
        return InstanceClaim{ClaimOutcome::HandedOver, nullptr, {}};
      case ConnectOutcome::NotOurs:
        return InstanceClaim{ClaimOutcome::WithoutInstance, nullptr,
                             socket_path.native() + " is not our socket"};
      case ConnectOutcome::Failed:
        return InstanceClaim{ClaimOutcome::WithoutInstance, nullptr,
                             "cannot reach " + socket_path.native()};
      case ConnectOutcome::TimedOut:
        return InstanceClaim{ClaimOutcome::TimedOut, nullptr,
                             socket_path.native() + " took no hand-over in time"};
      case ConnectOutcome::NoInstance:
        break;
    }
    auto listener = SingleInstanceListener::bind_and_serve(socket_path, callback);
    if (listener) {
      return InstanceClaim{ClaimOutcome::Listening, std::move(*listener), {}};
    }
    if (listener.error().error_number != EADDRINUSE) {
      return std::unexpected(listener.error().message);
    }
    // Someone bound the path since the probe: they may be the instance now.
    last_error = listener.error().message;
  }
  return std::unexpected(last_error);
}

}  // namespace pavix::shell
