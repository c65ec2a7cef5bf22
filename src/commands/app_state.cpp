// Storing, clearing and wiping the session key under the AppState lock.
#include "commands/app_state.h"

#include <exception>

#include "commands/error_texts.h"

namespace pavix {

// Members initialise in declaration order, so the mutex is already held when the poisoned flag is
// copied and the count of exceptions in flight is taken.
AppState::Guard::Guard(AppState& state)
    : state_(&state),
      lock_(state.mutex_),
      exceptions_at_lock_(std::uncaught_exceptions()),
      poisoned_(state.poisoned_) {}

AppState::Guard::~Guard() {
  // Poisons only while the lock is still held and more exceptions are unwinding than when it was
  // taken. A guard that was unlocked or moved from does not own the lock and never poisons.
  if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_lock_) {
    state_->poisoned_ = true;
  }
}

void AppState::Guard::unlock() {
  if (lock_.owns_lock()) {
    lock_.unlock();
  }
}

AppState::~AppState() {
  drop_app_state(*this);
}

void wipe_session(std::optional<SessionKey>& session) {
  if (session) {
    zeroize_session_key(*session);
  }
}

// The guard is taken by value, so the caller's guard moves in here and the lock is released before
// the error is built.
AppError session_lock_error(AppState::Guard guard) {
  guard.unlock();
  return AppError::other(texts::kSessionLockFailed);
}

namespace {

// A present key is zeroed in its slot before the new key is moved over it.
void replace_session_key(AppState::Guard& guard, SessionKey&& key) {
  std::optional<SessionKey>& slot = guard.session();
  if (slot) {
    wipe_session(slot);
    *slot = std::move(key);
  } else {
    slot.emplace(std::move(key));
  }
}

}  // namespace

Result<void> store_session_key(AppState& state, SessionKey&& key,
                               std::optional<VaultStamp> seen_vault) {
  AppState::Guard guard = state.lock();
  if (guard.poisoned()) {
    // On a poisoned lock the caller's new key is zeroed before the error is returned.
    zeroize_session_key(key);
    return std::unexpected(session_lock_error(std::move(guard)));
  }
  replace_session_key(guard, std::move(key));
  guard.seen_vault() = std::move(seen_vault);
  return {};
}

Result<void> store_changed_session_key(AppState& state, SessionKey&& key,
                                       const std::optional<VaultStamp>& resealed_from,
                                       VaultStamp resealed) {
  AppState::Guard guard = state.lock();
  if (guard.poisoned()) {
    zeroize_session_key(key);
    return std::unexpected(session_lock_error(std::move(guard)));
  }
  std::optional<VaultStamp>& seen = guard.seen_vault();
  // If the session saw A and the change resealed A, seen becomes the resealing. If another program
  // had since written B, seen stays B. With no sealed source or no seen state, the resealing is
  // taken.
  const bool resealed_seen_state = !resealed_from || !seen || *seen == *resealed_from;
  replace_session_key(guard, std::move(key));
  if (resealed_seen_state) {
    seen = std::move(resealed);
  }
  return {};
}

void end_session(AppState::Guard& guard) {
  std::optional<SessionKey>& slot = guard.session();
  wipe_session(slot);
  // The key is wiped first, then made absent, so its bytes are not left in the released storage.
  slot.reset();
  guard.seen_vault().reset();
}

void clear_session(AppState& state) {
  AppState::Guard guard = state.lock();
  if (guard.poisoned()) {
    return;
  }
  // With no key present the vault is already locked, and nothing is touched.
  if (!guard.session()) {
    return;
  }
  end_session(guard);
}

// Reaches session_ directly, without taking the mutex, and only wipes; presence and seen_vault_
// are left as they are.
void drop_app_state(AppState& state) {
  wipe_session(state.session_);
}

}  // namespace pavix
