// The session key inside AppState: storing, replacing, clearing, poisoning and disposal, and
// that no byte of an ended key is left where it lay.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <stdexcept>

#include "commands/app_state.h"
#include "commands/session_key.h"

namespace pavix {
namespace {

// Builds a key whose byte i holds first + i, wrapping modulo 256 through the cast, so each byte
// can be told apart. For example, first 1 gives byte 0 = 1 and byte 32 = 33, which the layout test
// reads back as the first salt byte.
SessionKey key_filled_from(uint8_t first) {
  SessionKey key;
  for (std::size_t i = 0; i < SessionKey::kSize; ++i) {
    key.bytes()[i] = static_cast<uint8_t>(first + i);
  }
  return key;
}

// True when each of the kSize bytes at the pointer is zero. The tests use it on moved-from keys
// and on addresses where a stored key used to lie.
bool all_zero(const uint8_t* bytes) {
  return std::all_of(bytes, bytes + SessionKey::kSize, [](uint8_t b) { return b == 0; });
}

// Checks for the exact pattern key_filled_from(first) writes, so a match tells which key sits at
// that address. For example, first 101 expects 101, 102 and so on.
bool holds_key_from(const uint8_t* bytes, uint8_t first) {
  for (std::size_t i = 0; i < SessionKey::kSize; ++i) {
    if (bytes[i] != static_cast<uint8_t>(first + i)) {
      return false;
    }
  }
  return true;
}

// Gives the address of the stored key's bytes, or nullptr when no session is held. The tests
// compare these addresses to show that a key is overwritten where it lies rather than placed
// elsewhere.
const uint8_t* stored_bytes(AppState& state) {
  auto guard = state.lock();
  return guard.session() ? guard.session()->bytes().data() : nullptr;
}

TEST(SessionKeyLayout, KeyThenSaltInFortyEightBytes) {
  SessionKey key = key_filled_from(1);
  EXPECT_EQ(sizeof(SessionKey), 48u);
  EXPECT_EQ(key.key().data(), key.bytes().data());
  EXPECT_EQ(key.key()[0], 1);
  EXPECT_EQ(key.salt().data(), key.bytes().data() + 32);
  EXPECT_EQ(key.salt()[0], 33);
}

TEST(SessionState, StoringMovesTheKeyInAndReplacingOverwritesInPlace) {
  AppState state;
  EXPECT_EQ(stored_bytes(state), nullptr);

  SessionKey first = key_filled_from(1);
  // Storing takes the key by move, and the moved-from source must read all zero afterwards, so the
  // caller's variable keeps no key bytes.
  ASSERT_TRUE(store_session_key(state, std::move(first)));
  EXPECT_TRUE(all_zero(first.bytes().data()));  // NOLINT(bugprone-use-after-move)
  const uint8_t* place = stored_bytes(state);
  ASSERT_NE(place, nullptr);
  EXPECT_TRUE(holds_key_from(place, 1));

  SessionKey second = key_filled_from(101);
  ASSERT_TRUE(store_session_key(state, std::move(second)));
  // The address is unchanged after the second store: replacing writes the new key over the first
  // one in the same storage.
  EXPECT_EQ(stored_bytes(state), place);
  EXPECT_TRUE(holds_key_from(place, 101));
  EXPECT_TRUE(all_zero(second.bytes().data()));  // NOLINT(bugprone-use-after-move)
}

TEST(SessionState, ClearingZeroesTheBytesWhereTheKeyLay) {
  AppState state;
  // Clearing a locked state changes nothing, also twice.
  clear_session(state);
  clear_session(state);
  EXPECT_EQ(stored_bytes(state), nullptr);

  ASSERT_TRUE(store_session_key(state, key_filled_from(7)));
  const uint8_t* place = stored_bytes(state);
  ASSERT_NE(place, nullptr);

  clear_session(state);
  EXPECT_EQ(stored_bytes(state), nullptr);
  // After clearing, the session is gone, and the bytes at the old address read zero instead of
  // still holding the pattern from 7.
  EXPECT_TRUE(all_zero(place));
  clear_session(state);
  EXPECT_EQ(stored_bytes(state), nullptr);
}

TEST(SessionState, WipeSessionZeroesInPlaceAndKeepsPresence) {
  AppState state;
  ASSERT_TRUE(store_session_key(state, key_filled_from(9)));
  auto guard = state.lock();
  // wipe_session works on the guard's session in place; unlike clear_session, it leaves the
  // session present, only zeroed.
  wipe_session(guard.session());
  ASSERT_TRUE(guard.session().has_value());
  EXPECT_TRUE(all_zero(guard.session()->bytes().data()));
}

TEST(SessionState, DisposalWipesAPresentKey) {
  // Placement new into a local buffer keeps the memory readable after the explicit destructor
  // call, so the test can inspect what the destructor left behind.
  alignas(AppState) unsigned char storage[sizeof(AppState)];
  auto* state = new (storage) AppState();
  ASSERT_TRUE(store_session_key(*state, key_filled_from(50)));
  const uint8_t* place = stored_bytes(*state);
  ASSERT_TRUE(holds_key_from(place, 50));
  state->~AppState();
  EXPECT_TRUE(all_zero(place));
}

TEST(SessionState, APoisonedLockRefusesToStoreAndClearsNothing) {
  AppState state;
  ASSERT_TRUE(store_session_key(state, key_filled_from(1)));
  try {
    auto guard = state.lock();
    // Throwing while the guard is alive unwinds through its destructor, and the later poisoned()
    // check shows that this marks the lock poisoned.
    throw std::runtime_error("holder fails while holding the lock");
  } catch (const std::runtime_error&) {
  }

  SessionKey fresh = key_filled_from(200);
  auto stored = store_session_key(state, std::move(fresh));
  // The store is refused on a poisoned lock, yet fresh is still zeroed, so a refused key leaves no
  // copy with the caller.
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().display_text(), "その他のエラー: セッションロックの取得に失敗しました");
  EXPECT_TRUE(all_zero(fresh.bytes().data()));  // NOLINT(bugprone-use-after-move)

  // Clearing gives up quietly; the lock was released each time, so it can be taken again.
  clear_session(state);
  auto guard = state.lock();
  EXPECT_TRUE(guard.poisoned());
  ASSERT_TRUE(guard.session().has_value());
  // The first key is intact: neither the refused store nor clear_session touched the session on
  // the poisoned lock.
  EXPECT_TRUE(holds_key_from(guard.session()->bytes().data(), 1));
}

}  // namespace
}  // namespace pavix
