// The plain records the vault keeps on disk, hands to the page and takes from it.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace pavix {

struct Column {
  std::string id;
  std::string name;
  bool is_password = false;

  friend bool operator==(const Column&, const Column&) = default;
};

// Column id -> cell text. Entry order is unspecified; nothing may rely on it.
using Cells = std::unordered_map<std::string, std::string>;

struct Row {
  std::string id;
  Cells cells;

  friend bool operator==(const Row&, const Row&) = default;
};

struct Group {
  std::string id;
  std::string name;
  std::vector<Column> columns;
  std::vector<Row> rows;

  friend bool operator==(const Group&, const Group&) = default;
};

struct AppSettings {
  std::string theme = "system";
  std::string language = "ja";
  bool auto_lock_enabled = true;
  uint32_t auto_lock_time = 5;

  friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

struct PasswordAuthData {
  std::string salt;
  std::string hash;

  friend bool operator==(const PasswordAuthData&, const PasswordAuthData&) = default;
};

// The sealed record of "data.enc" and of backup files; every text field is Base64.
struct EncryptedPayload {
  uint8_t version = 1;
  std::string salt;
  std::string nonce;
  std::string ciphertext;

  friend bool operator==(const EncryptedPayload&, const EncryptedPayload&) = default;
};

// The plaintext sealed into a backup.
struct ExportPackage {
  uint32_t version = 1;
  std::vector<Group> groups;

  friend bool operator==(const ExportPackage&, const ExportPackage&) = default;
};

}  // namespace pavix
