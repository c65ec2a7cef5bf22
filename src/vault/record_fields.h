// The field lists of the vault records as their JSON forms name them, shared by
// the text, bytes and value readers.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "vault/records.h"

namespace pavix::record_fields {

// One member name of a record's JSON object. The position of a FieldSpec in kFields is both its
// place in the array form and the index that read_field switches on.
struct FieldSpec {
  std::string_view key;
  // Absent on input means the field's default.
  bool optional = false;
};

// Declared only: each record type readable by field_index and the readers needs a specialization
// below.
template <typename T>
struct RecordSpec;

template <>
struct RecordSpec<Group> {
  static constexpr std::string_view kExpected = "struct Group";
  static constexpr std::string_view kArrayLength = "struct Group with 4 elements";
  // kExpected names the record in wrong-type errors. kArrayLength names it when its array form is
  // too short, as the readers pass it to invalid_length.
  static constexpr std::array<FieldSpec, 4> kFields{{{"id"}, {"name"}, {"columns"}, {"rows"}}};
};

template <>
struct RecordSpec<Column> {
  static constexpr std::string_view kExpected = "struct Column";
  static constexpr std::string_view kArrayLength = "struct Column with 3 elements";
  // isPassword is the only optional field in these lists; a Column object or array without it
  // keeps the default of is_password.
  static constexpr std::array<FieldSpec, 3> kFields{{{"id"}, {"name"}, {"isPassword", true}}};
};

template <>
struct RecordSpec<Row> {
  static constexpr std::string_view kExpected = "struct Row";
  static constexpr std::string_view kArrayLength = "struct Row with 2 elements";
  static constexpr std::array<FieldSpec, 2> kFields{{{"id"}, {"cells"}}};
};

template <>
struct RecordSpec<AppSettings> {
  static constexpr std::string_view kExpected = "struct AppSettings";
  static constexpr std::string_view kArrayLength = "struct AppSettings with 4 elements";
  static constexpr std::array<FieldSpec, 4> kFields{
      {{"theme"}, {"language"}, {"auto_lock_enabled"}, {"auto_lock_time"}}};
};

template <>
struct RecordSpec<PasswordAuthData> {
  static constexpr std::string_view kExpected = "struct PasswordAuthData";
  static constexpr std::string_view kArrayLength = "struct PasswordAuthData with 2 elements";
  static constexpr std::array<FieldSpec, 2> kFields{{{"salt"}, {"hash"}}};
};

template <>
struct RecordSpec<EncryptedPayload> {
  static constexpr std::string_view kExpected = "struct EncryptedPayload";
  static constexpr std::string_view kArrayLength = "struct EncryptedPayload with 4 elements";
  // Index 0 (version) is read as an 8-bit unsigned number and the other three as strings, in this
  // order in the array form.
  static constexpr std::array<FieldSpec, 4> kFields{
      {{"version"}, {"salt"}, {"nonce"}, {"ciphertext"}}};
};

template <>
struct RecordSpec<ExportPackage> {
  static constexpr std::string_view kExpected = "struct ExportPackage";
  static constexpr std::string_view kArrayLength = "struct ExportPackage with 2 elements";
  static constexpr std::array<FieldSpec, 2> kFields{{{"version"}, {"groups"}}};
};

// Index of key among the record's fields, or the field count when it has none such.
template <typename T>
constexpr size_t field_index(std::string_view key) {
  // A linear search over at most four keys. field_index<Column>("isPassword") is 2, and
  // field_index<Column>("other") is 3, the field count, which visit_map takes to mean "skip this
  // value".
  const auto& fields = RecordSpec<T>::kFields;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].key == key) {
      return i;
    }
  }
  return fields.size();
}

}  // namespace pavix::record_fields
