// Every text the updater shows to the user (inside the update dialog's error line), in one place.
#pragma once

namespace pavix::updater::texts {

// Ends in a colon and a space, like several texts here, so a detail written straight after it
// reads as the cause on the same error line.
inline constexpr const char* kBadPublicKey =
    "the configured update key is not a minisign public key: ";
inline constexpr const char* kBadVersion = "the running version is not a semantic version: ";
inline constexpr const char* kInsecureUrl =
    "refused to download from an address that is not HTTPS: ";
// A full sentence with no trailing colon, like this one, ends the line as it stands, so nothing is
// meant to follow it.
inline constexpr const char* kInsecureRedirect =
    "refused a redirect to an address that is not HTTPS";
inline constexpr const char* kNetwork = "the update server could not be reached: ";
// Ends in a space with no colon, so a status number appended directly reads as "HTTP status 404".
inline constexpr const char* kHttpStatus = "the update server answered with HTTP status ";
// Joined with a number and then kBytes, for example "allowed size of " then "1048576" then "
// bytes", it forms one sentence. kBytes starts with its own space for that reason.
inline constexpr const char* kTooLarge = "the download is larger than the allowed size of ";
inline constexpr const char* kBytes = " bytes";
inline constexpr const char* kBadManifest = "the update manifest is invalid: ";
inline constexpr const char* kNoPlatform =
    "the update manifest has no download for this platform: ";
inline constexpr const char* kBadSignature = "the update signature is malformed: ";
inline constexpr const char* kKeyMismatch =
    "the update is signed with a key other than the configured one";
inline constexpr const char* kVerifyFailed =
    "the download does not match its signature; nothing was installed";
inline constexpr const char* kTrustedCommentFailed =
    "the signature's trusted comment does not verify; nothing was installed";
// This is the first of three pieces: this text, a version, kReleaseMismatchFor, a second value,
// then kReleaseMismatchEnd. The spaces sit inside the pieces, so the parts join directly.
inline constexpr const char* kReleaseMismatch =
    "the update's signed comment does not name the offered version ";
inline constexpr const char* kReleaseMismatchFor = " for ";
inline constexpr const char* kReleaseMismatchEnd = "; nothing was installed";
inline constexpr const char* kInstallFailed = "the update could not be installed at ";
inline constexpr const char* kBadArguments = "invalid arguments: ";
inline constexpr const char* kUnknownResource = "no update is pending under this id";
inline constexpr const char* kNotDownloaded = "the update has not been downloaded yet";
inline constexpr const char* kBusy = "this update is already being downloaded or installed";

}  // namespace pavix::updater::texts
