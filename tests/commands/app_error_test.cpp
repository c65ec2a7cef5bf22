// AppError display texts and their rejection value, including the reader
// errors that reach the user through them.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "commands/app_error.h"
#include "vault/json/json_error.h"
#include "vault/json/json_value.h"
#include "vault/record_json.h"

namespace pavix {
namespace {

// Each case checks both the kind tag and the whole display text; the errno cases show that
// io_from_errno shows the system message followed by "(os error N)" with the number passed in.
TEST(AppErrorText, EveryVariantShowsItsPrefixOrSentence) {
  struct Case {
    AppError error;
    ErrorKind kind;
    std::string text;
  };
  const Case cases[] = {
      {AppError::crypto("aead::Error"), ErrorKind::Crypto, "暗号化/復号エラー: aead::Error"},
      {AppError::io("failed to write whole buffer"), ErrorKind::Io, "I/Oエラー: failed to write whole buffer"},
      {AppError::json("expected value at line 1 column 1"), ErrorKind::Json,
       "JSONシリアライズ/デシリアライズエラー: expected value at line 1 column 1"},
      {AppError::password_mismatch(), ErrorKind::PasswordMismatch, "マスターパスワードが一致しません"},
      {AppError::session_invalid(), ErrorKind::SessionInvalid, "認証セッションが無効またはロックされています"},
      {AppError::invalid_format("x"), ErrorKind::InvalidFormat, "データフォーマットが無効です: x"},
      {AppError::other("パスワードが空です"), ErrorKind::Other, "その他のエラー: パスワードが空です"},
      {AppError::io_from_errno(EACCES), ErrorKind::Io, "I/Oエラー: Permission denied (os error 13)"},
      {AppError::io_from_errno(ENOSPC), ErrorKind::Io, "I/Oエラー: No space left on device (os error 28)"},
  };
  for (const Case& c : cases) {
    // The expected text is streamed into the failure message so that a wrong kind names the case
    // it came from.
    EXPECT_EQ(c.error.kind(), c.kind) << c.text;
    EXPECT_EQ(c.error.display_text(), c.text);
  }
}

// The settings and auth readers add the position where reading stopped after their message, and
// the wrapper puts its own prefix in front: "x" fails at column 1, the empty text at column 0, and
// the missing hash is reported at column 12, just after the closing brace of the 12-character
// input.
TEST(AppErrorText, ReaderErrorsKeepTheirPosition) {
  auto letter = parse_settings("x");
  ASSERT_FALSE(letter);
  EXPECT_EQ(settings_parse_error(letter.error().text()).display_text(),
            "データフォーマットが無効です: 設定ファイルの解析に失敗しました: expected value at line 1 column 1");

  auto empty = parse_settings("");
  ASSERT_FALSE(empty);
  EXPECT_EQ(settings_parse_error(empty.error().text()).display_text(),
            "データフォーマットが無効です: 設定ファイルの解析に失敗しました: "
            "EOF while parsing a value at line 1 column 0");

  auto auth = parse_auth("{\"salt\":\"a\"}");
  ASSERT_FALSE(auth);
  EXPECT_EQ(json_app_error(auth.error()).display_text(),
            "JSONシリアライズ/デシリアライズエラー: missing field `hash` at line 1 column 12");

  // Value readers work on a tree and have no position to add.
  auto tree = json::parse_value("{}");
  ASSERT_TRUE(tree);
  auto settings = settings_from_value(*tree);
  ASSERT_FALSE(settings);
  EXPECT_EQ(settings.error().text(), "missing field `theme`");
}

// error_to_string turns the display text into one JSON string value: the quote, backslash and tab
// inside the message are escaped, and reading the rejection back gives the display text unchanged.
TEST(AppErrorText, RejectionIsOneJsonString) {
  const std::string rejection = error_to_string(AppError::json("invalid type: string \"a\\\tb\", expected u8"));
  EXPECT_EQ(rejection, R"("JSONシリアライズ/デシリアライズエラー: invalid type: string \"a\\\tb\", expected u8")");
  auto parsed = json::parse_value(rejection);
  ASSERT_TRUE(parsed);
  ASSERT_TRUE(parsed->is_string());
  EXPECT_EQ(parsed->as_string(), "JSONシリアライズ/デシリアライズエラー: invalid type: string \"a\\\tb\", expected u8");
  // Even a fixed sentence with no detail comes back wrapped in quotes.
  EXPECT_EQ(error_to_string(AppError::session_invalid()), "\"認証セッションが無効またはロックされています\"");
}

}  // namespace
}  // namespace pavix
