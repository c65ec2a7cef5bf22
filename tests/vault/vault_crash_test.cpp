// Crash consistency of "data.enc": a child saves the vault over and over and is killed with
// SIGKILL at random moments; every time the file must open as one complete generation.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <random>

#include "vault/data_dir.h"
#include "vault/own_temp_file.h"
#include "vault/vault_file.h"
#include "vault_test_support.h"

namespace pavix {
namespace {

namespace fs = std::filesystem;

// Generation n of the vault: its number is in the group name and in every cell, so a mix of two
// generations or a cut-off file cannot pass for a whole one.
std::vector<Group> generation(uint32_t n) {
  Group group;
  group.id = "g";
  group.name = "generation " + std::to_string(n);
  for (int c = 0; c < 6; ++c) {
    group.columns.push_back({"c" + std::to_string(c), "列" + std::to_string(c), c == 2});
  }
  for (int r = 0; r < 30; ++r) {
    Row row;
    row.id = "r" + std::to_string(r);
    for (int c = 0; c < 6; ++c) {
      row.cells["c" + std::to_string(c)] =
          "セル " + std::to_string(n) + "/" + std::to_string(r) + "/" + std::to_string(c);
    }
    group.rows.push_back(std::move(row));
  }
  return {group};
}

uint32_t generation_of(const std::vector<Group>& groups) {
  if (groups.size() != 1 || !groups[0].name.starts_with("generation ")) {
    return UINT32_MAX;
  }
  return static_cast<uint32_t>(std::stoul(groups[0].name.substr(11)));
}

int own_temporaries_in(const fs::path& dir) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    count += is_own_temp_name_of(dir / "data.enc", entry.path().filename().string()) ? 1 : 0;
  }
  return count;
}

TEST(CrashConsistency, KilledSavesLeaveEitherTheOldOrTheNewVault) {
  testing::TempDir scratch;
  testing::FakeApp app(scratch.path());
  // A session key made directly: the test is about the file, not about key derivation.
  SessionKey key;
  for (std::size_t i = 0; i < SessionKey::kSize; ++i) {
    key.bytes()[i] = static_cast<uint8_t>(i * 13 + 5);
  }
  // Kills land anywhere within about two saves, measured here since fsync speed varies.
  auto started = std::chrono::steady_clock::now();
  for (uint32_t n = 0; n < 3; ++n) {
    ASSERT_TRUE(save_groups_encrypted(app, key, generation(0)));
  }
  const auto save_us = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - started)
                           .count() /
                       3;

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("random seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<long> delay_us(0, 2 * save_us + 500);

  uint32_t last = 0;
  int advanced = 0;
  int temporary_left = 0;
  int temporaries_before = 0;
  for (int round = 0; round < 200; ++round) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      // Starting a process takes longer than a save here; the clock starts once it runs.
      char byte = 1;
      if (::write(ready[1], &byte, 1) != 1) {
        ::_exit(4);
      }
      for (uint32_t n = last + 1;; ++n) {
        if (!save_groups_encrypted(app, key, generation(n))) {
          ::_exit(3);
        }
      }
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::usleep(static_cast<useconds_t>(delay_us(rng)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped by itself in round " << round;

    // Each write has a temporary file of its own, and the young ones of killed writers stay.
    const int temporaries = own_temporaries_in(scratch.path());
    temporary_left += temporaries > temporaries_before ? 1 : 0;
    temporaries_before = temporaries;
    auto loaded = load_groups_decrypted(app, key);
    ASSERT_TRUE(loaded) << "round " << round << ": " << loaded.error().display_text();
    const uint32_t n = generation_of(loaded->value);
    ASSERT_NE(n, UINT32_MAX) << "round " << round;
    ASSERT_EQ(loaded->value, generation(n)) << "round " << round;
    ASSERT_GE(n, last) << "round " << round << " went back to an older vault";
    advanced += n > last ? 1 : 0;
    last = n;
  }
  std::cout << "[ crash    ] 200 kills: the vault advanced in " << advanced << " rounds, "
            << temporary_left << " kills left a temporary file, last generation " << last
            << ", one save " << save_us << " us\n";
}

}  // namespace
}  // namespace pavix
