// The program's own fixed texts of the application shell: tray menu, title, warnings and
// start-up failures.
#pragma once

namespace pavix::lib_texts {

inline constexpr const char* kMenuShowId = "show";
inline constexpr const char* kMenuQuitId = "quit";
inline constexpr const char* kMenuShowText = "Pavixを開く";
inline constexpr const char* kMenuQuitText = "Pavixを終了";
inline constexpr const char* kTooltip = "Pavix";
inline constexpr const char* kTitlePrefix = "Pavix v";
inline constexpr const char* kMainWindow = "main";

inline constexpr const char* kWarnShowFailed = "[warn] メインウィンドウの表示に失敗しました: ";
inline constexpr const char* kWarnUnminimizeFailed = "[warn] メインウィンドウの最小化解除に失敗しました: ";
inline constexpr const char* kWarnFocusFailed = "[warn] メインウィンドウのフォーカス設定に失敗しました: ";

// The shell's name directly followed by the fixed sentence.
inline constexpr const char* kBuildFailed = "Pavix Shellアプリケーションビルド中にエラーが発生しました";
inline constexpr const char* kThreadFailed = "unable to create thread with 8MiB stack";
inline constexpr const char* kContextFailed = "the generated application context failed during creation";
inline constexpr const char* kNotStarted = "the application is not running";

}  // namespace pavix::lib_texts
