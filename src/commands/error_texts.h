// Every fixed text the vault core shows to the user, in one place.
#pragma once

namespace pavix::texts {

// The texts ending in ": " are prefixes, and the detail is appended; for example,
// kSaltDecodeFailed is followed by the base64 error's text.
inline constexpr const char* kCryptoPrefix = "暗号化/復号エラー: ";
inline constexpr const char* kIoPrefix = "I/Oエラー: ";
inline constexpr const char* kJsonPrefix = "JSONシリアライズ/デシリアライズエラー: ";
inline constexpr const char* kPasswordMismatch = "マスターパスワードが一致しません";
inline constexpr const char* kSessionInvalid = "認証セッションが無効またはロックされています";
inline constexpr const char* kInvalidFormatPrefix = "データフォーマットが無効です: ";
inline constexpr const char* kOtherPrefix = "その他のエラー: ";

// These three prefixes go with AppError::crypto when a vault field fails to decode.
inline constexpr const char* kSaltDecodeFailed = "ソルトのデコード失敗: ";
inline constexpr const char* kNonceDecodeFailed = "ノンスのデコード失敗: ";
inline constexpr const char* kCiphertextDecodeFailed = "暗号文のデコード失敗: ";
inline constexpr const char* kBadSaltLength = "不正なソルト長です";
inline constexpr const char* kBadNonceLength = "不正なノンス長です";
inline constexpr const char* kSealFailed = "aead::Error";

inline constexpr const char* kWriteZero = "failed to write whole buffer";
inline constexpr const char* kInvalidUtf8 = "stream did not contain valid UTF-8";
// Standard error only, after a replaced file's folder could not be flushed (twice).
inline constexpr const char* kFolderFlushWarning =
    "pavix: warning: the new file is in place, but a power cut could still bring back the old "
    "one: cannot flush the folder ";
// This ends in ": " for the reason; it is the case where the staged verifier stays in force after
// a change.
inline constexpr const char* kStagedVerifierKeptWarning =
    "pavix: warning: the new master password is in force, but \"auth.next.json\" could not "
    "replace \"auth.json\" yet (the next unlock does it): ";

inline constexpr const char* kInvalidBackup = "無効なバックアップファイル形式です: ";
inline constexpr const char* kBackupParseFailed = "データの解析に失敗しました: ";
inline constexpr const char* kSettingsParseFailed = "設定ファイルの解析に失敗しました: ";

// This is used both when set_master_password finds "auth.json" present and when write_first_vault
// finds that a verifier has appeared.
inline constexpr const char* kPasswordAlreadySet = "マスターパスワードはすでに設定されています";
// Blank passwords are rejected: kPasswordEmpty is for set-up, and kNewPasswordEmpty is checked
// before the current password is.
inline constexpr const char* kPasswordEmpty = "パスワードが空です";
inline constexpr const char* kNewPasswordEmpty = "新しいパスワードが空です";
inline constexpr const char* kExportPasswordEmpty = "エクスポート用パスワードが空です";
inline constexpr const char* kSessionLockFailed = "セッションロックの取得に失敗しました";
inline constexpr const char* kDataDirFailed = "アプリデータディレクトリの取得に失敗: ";

}  // namespace pavix::texts
