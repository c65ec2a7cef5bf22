// The application state the shell keeps for the whole run: one mutex around the optional
// session key. Absent means locked, present means unlocked.
#pragma once

#include <mutex>
#include <optional>

#include "commands/app_error.h"
#include "commands/session_key.h"
#include "vault/vault_stamp.h"

namespace pavix {

class AppState {
 public:
  // Holds the lock. A guard destroyed while an exception unwinds through it poisons the state,
  // so the next holder learns that the key may be half-handled.
  class Guard {
   public:
    Guard(Guard&&) = default;
    Guard& operator=(Guard&&) = delete;
    ~Guard();

    // An earlier holder failed while holding the lock.
    bool poisoned() const {
      return poisoned_;
    }
    std::optional<SessionKey>& session() {
      return state_->session_;
    }
    // The "data.enc" whose groups the page holds: the one last read for it or written from it
    // (a backup read for an export is neither); absent with the key, and absent where the key was
    // stored without a look at the vault.
    std::optional<VaultStamp>& seen_vault() {
      return state_->seen_vault_;
    }
    void unlock();

   private:
    friend class AppState;
    explicit Guard(AppState& state);

    AppState* state_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_at_lock_;
    bool poisoned_;
  };

  AppState() = default;
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;
  ~AppState();

  Guard lock() {
    return Guard(*this);
  }

 private:
  friend void drop_app_state(AppState& state);

  std::mutex mutex_;
  bool poisoned_ = false;
  std::optional<SessionKey> session_;
  std::optional<VaultStamp> seen_vault_;
};

// Overwrites a present key with zeros where it lies; presence is unchanged.
void wipe_session(std::optional<SessionKey>& session);

// Other "セッションロックの取得に失敗しました"; releases the lock without looking at the key.
AppError session_lock_error(AppState::Guard guard);

// The last step of the commands that make a new key: under the lock, wipe a present key in place
// and put the new one there, with the stamp of the vault the command read or wrote. On a poisoned
// lock the new key is wiped and the error returned.
Result<void> store_session_key(AppState& state, SessionKey&& key,
                               std::optional<VaultStamp> seen_vault = std::nullopt);

// The last step of a password change, as store_session_key. The re-sealing becomes the seen state
// where it sealed the state the session had seen, the seed where no "data.enc" was, or where the
// session had seen none. Over another program's newer state the seen state stays where it was:
// the page still holds its older list, and the next save of that list must not drop the state.
Result<void> store_changed_session_key(AppState& state, SessionKey&& key,
                                       const std::optional<VaultStamp>& resealed_from,
                                       VaultStamp resealed);

// Ends the session under a held lock: the key is wiped and becomes absent, with its stamp.
void end_session(AppState::Guard& guard);

// Locks the vault: the key becomes absent and its bytes in AppState are zeroed. Never fails;
// on a poisoned lock it does nothing.
void clear_session(AppState& state);

// Disposal by the shell's registry: wipes a present key in place. Runs from ~AppState too.
void drop_app_state(AppState& state);

}  // namespace pavix
