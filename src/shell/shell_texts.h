// Texts the shell itself produces: bridge rejections, start-up failures, warnings.
#pragma once

namespace pavix::shell::texts {

// Bridge rejections (the page shows them as they are).
inline constexpr const char* kMalformedMessage = "malformed bridge message";
// The prefix ends with a space and the suffix begins with one, so a command key placed between
// them reads e.g. "plugin command plugin:x|y is not available in this build".
inline constexpr const char* kPluginUnavailablePrefix = "plugin command ";
inline constexpr const char* kPluginUnavailableSuffix = " is not available in this build";
inline constexpr const char* kNotLocalOrigin = "commands are accepted from the application's own page only";

// Opener.
inline constexpr const char* kOpenerUrlMissing = "invalid args `url` for command `open_url`: missing key";
// register_opener_plugin appends the refused address right after the trailing space.
inline constexpr const char* kOpenerUrlRefusedPrefix = "url not allowed by the opener scope: ";
// register_opener_plugin appends the text of the launch's error to this prefix.
inline constexpr const char* kOpenerLaunchFailedPrefix = "failed to open url: ";

// Resources.
inline constexpr const char* kResourceRidMissing = "invalid args `rid` for command `close`: missing key";
// Given by resources|close when the table has no entry for the id, so also on a second close of
// the same id.
inline constexpr const char* kResourceUnknown = "resource id invalid";

// Downloads.
inline constexpr const char* kDownloadEndedEvent = "download-ended";
inline constexpr const char* kDownloadEventUnknown =
    "invalid args `event` for command `listen`: the shell emits only download-ended";
inline constexpr const char* kDownloadUrlMissing =
    "invalid args `url` for command `listen`: a blob: address is required";
inline constexpr const char* kDownloadChannelMissing =
    "invalid args `handler` for command `listen`: a channel is required";
inline constexpr const char* kDownloadFileNameInvalid =
    "invalid args `fileName` for command `listen`: a string is expected";
// With a count before and after the middle piece, the three read e.g. "only 10 of 20 bytes were
// written".
inline constexpr const char* kDownloadShortPrefix = "only ";
inline constexpr const char* kDownloadShortMiddle = " of ";
inline constexpr const char* kDownloadShortSuffix = " bytes were written";
// With counts before and between, these read e.g. "30 bytes were written, more than the 20
// expected". There is no prefix, so the first count starts the text.
inline constexpr const char* kDownloadLongMiddle = " bytes were written, more than the ";
inline constexpr const char* kDownloadLongSuffix = " expected";
inline constexpr const char* kDownloadNotAFile = "the downloaded file is not a regular file";
inline constexpr const char* kDownloadNoFreeName = "no free file name is left for the download";
inline constexpr const char* kDownloadDataUnreadable =
    "the web engine could not read the page's data for the download";
inline constexpr const char* kDownloadFailedUnsaid =
    "the web engine ended the download without giving a reason";

// Tray.
inline constexpr const char* kNoTray =
    "[warn] no tray is available: no StatusNotifierWatcher on the session bus and the display is not X11; "
    "launch the program again to bring its window forward";

// The page lost again and again (one line on standard error).
inline constexpr const char* kPageNotReloaded =
    "Pavix's web engine keeps ending: the page is not loaded again and the vault stays locked; "
    "quit and launch Pavix again";

// Single instance (standard error at start-up).
inline constexpr const char* kHandoverTimedOut =
    "Pavix is already running but did not take this launch's hand-over within 2 s; "
    "not starting a second instance: ";
inline constexpr const char* kSingleInstanceBindFailed = "cannot listen for a second launch: ";
inline constexpr const char* kWithoutSingleInstance =
    "Pavix runs without single instance, so a second launch opens a second window: ";
// Opens a parenthesis for a reason such as those single_instance_socket_location records, e.g.
// "XDG_RUNTIME_DIR is unset". The closing parenthesis is not part of this text.
inline constexpr const char* kSocketInTmpBecause = " (the socket is in /tmp because ";
inline constexpr const char* kAutomationBesideInstance =
    "under automation, beside the instance that listens at ";

// The web engine's runtime folder (one line on standard error at start-up).
inline constexpr const char* kEngineUsesPrefix = "Pavix's web engine uses ";
inline constexpr const char* kEngineUsesPrivatePrefix =
    "Pavix's web engine uses the private folder ";
inline constexpr const char* kEngineUsesPrivateSuffix = " (removed at exit)";
// The spaces on both sides let a reason follow the folder name, such as the reason of a
// runtime-folder plan.
inline constexpr const char* kEngineUsesBecause = " because ";
// The leading comma fits after a UseTarget plan's reason, which ends in " is a link", giving "...
// is a link, which its sandbox cannot follow".
inline constexpr const char* kEngineCannotFollowLinks = ", which its sandbox cannot follow";
inline constexpr const char* kCannotStartPrefix = "Pavix cannot start: ";
// Begins with a comma so it follows a reason placed after kCannotStartPrefix. The folder the
// private folder was tried in goes last.
inline constexpr const char* kNoPrivateFolderPrefix =
    ", and no private folder for its web engine could be made in ";
// Also follows a reason, and the failure text is appended after the colon.
inline constexpr const char* kCannotSetRuntimeDir =
    ", and XDG_RUNTIME_DIR could not be set to its target: ";

}  // namespace pavix::shell::texts
