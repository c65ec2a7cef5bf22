// Content of the seed vault.
#include "vault/seed_vault.h"

namespace pavix {

// Each call builds a new vector, so a caller may move from it or change it freely.
std::vector<Group> default_groups() {
  Group group;
  group.id = "default-group";
  group.name = "メイン";
  group.columns = {
      {.id = "col-service", .name = "サービス名", .is_password = false},
      {.id = "col-user", .name = "ユーザー名 / ID", .is_password = false},
      {.id = "col-password", .name = "パスワード", .is_password = true},
      {.id = "col-note", .name = "備考", .is_password = false},
  };
  Row row;
  row.id = "row-sample";
  // Each cell is keyed by a column id from the list above, one cell per column; only
  // "col-password" is marked as a password column.
  row.cells = {
      {"col-service", "Pavix Sample"},
      {"col-user", "sample@example.com"},
      {"col-password", "Sample#Pass2024"},
      {"col-note", "セルクリックでコピーできます"},
  };
  group.rows.push_back(std::move(row));
  return {std::move(group)};
}

}  // namespace pavix
