// Atomic writes, whole-file UTF-8 reads and the missing-file rule.
#include "vault/file_io.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <filesystem>

#include "commands/error_texts.h"
#include "vault/own_temp_file.h"
#include "vault_test_support.h"

namespace pavix {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

// Sets the file-creation mask for one test and restores it.
class ScopedUmask {
 public:
  // Installs the new mask and keeps the one ::umask returned. Destruction then restores exactly
  // the earlier mask, even when an assertion ends the test early.
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() {
    ::umask(previous_);
  }

 private:
  // The mask in force before construction; written back by the destructor.
  mode_t previous_;
};

// Uses lstat, so a symbolic link reports its own mode rather than its target's. A failed call
// records a test failure and returns the zeroed mode.
mode_t mode_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode;
}

// The temporary name swaps the last extension for .tmp, or appends .tmp when there is none. So
// archive.tar.gz keeps .tar, a leading-dot name such as .hidden counts as having no extension, a
// dot in the folder name is ignored, and a trailing dot is replaced.
TEST(TempPath, ExtensionIsReplacedOrAppended) {
  struct Case {
    const char* target;
    const char* temp;
  };
  const Case cases[] = {
      {"/d/settings.json", "/d/settings.tmp"},
      {"/d/auth.json", "/d/auth.tmp"},
      {"/d/data.enc", "/d/data.tmp"},
      {"/d/archive.tar.gz", "/d/archive.tar.tmp"},
      {"/d/noext", "/d/noext.tmp"},
      {"/d/.hidden", "/d/.hidden.tmp"},
      {"/d.dir/plain", "/d.dir/plain.tmp"},
      {"/d/trailing.", "/d/trailing.tmp"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(temp_path_for(c.target), fs::path(c.temp)) << c.target;
  }
}

TEST(WriteFileAtomic, ReplacesContentPrivatelyAndLeavesNoTemporary) {
  TempDir dir;
  // The mask and the 0644/0755 starting modes are permissive on purpose. The checks below show the
  // write still narrows the file to 0600 and its folder to 0700.
  ScopedUmask mask(022);
  const fs::path target = dir.path() / "settings.json";
  // The old content is longer than the new one, so any leftover tail from an untruncated overwrite
  // would show in the comparison.
  write_bytes(target, "old content that is longer than the new one");
  ::chmod(target.c_str(), 0644);
  ::chmod(dir.path().c_str(), 0755);

  ASSERT_TRUE(write_file_atomic(target, "{\"a\": 1}"));
  EXPECT_EQ(read_bytes(target), "{\"a\": 1}");
  EXPECT_FALSE(fs::exists(dir.path() / "settings.tmp"));
  EXPECT_EQ(mode_of(target) & 0777, 0600u);
  EXPECT_EQ(mode_of(dir.path()) & 0777, 0700u);

  // Empty content is a valid write too.
  ASSERT_TRUE(write_file_atomic(target, ""));
  EXPECT_EQ(read_bytes(target), "");
}

// A crashed writer's data.tmp, longer than any new content, must not stand in for the vault when
// reading. It must add no bytes to the next write, and it is gone afterwards.
TEST(WriteFileAtomic, ReusesALeftoverTemporaryAndRemovesIt) {
  TempDir dir;
  const fs::path target = dir.path() / "data.enc";
  write_bytes(target, "complete old vault");
  write_bytes(dir.path() / "data.tmp", "half-written junk from a crash, longer than anything");

  // The leftover does not disturb reading the vault file.
  EXPECT_EQ(read_text_file(target).value(), "complete old vault");

  ASSERT_TRUE(write_file_atomic(target, "new vault"));
  EXPECT_EQ(read_bytes(target), "new vault");
  EXPECT_FALSE(fs::exists(dir.path() / "data.tmp"));
}

// Sorted, so comparisons against expected vectors do not depend on the order the directory yields
// entries.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// own_temp_path_for gives a fresh name in the target's folder. The cases accept <stem>-<16
// lowercase hex digits>.tmp for that target's stem: auth.next-….tmp belongs to auth.next.json but
// not auth.json. Uppercase hex, 15 or 17 digits, a .enc ending and the bare auth.tmp are rejected.
TEST(OwnTempFile, EachWriteHasANameOfItsOwnKind) {
  const fs::path first = own_temp_path_for("/d/data.enc");
  EXPECT_EQ(first.parent_path(), fs::path("/d"));
  EXPECT_TRUE(is_own_temp_name_of("/d/data.enc", first.filename().string())) << first;
  // Two calls for the same target differ, so two writers of one file do not share a temporary.
  EXPECT_NE(own_temp_path_for("/d/data.enc"), first);
  struct Case {
    const char* target;
    const char* name;
    bool own;
  };
  const Case cases[] = {
      {"/d/auth.json", "auth-0123456789abcdef.tmp", true},
      {"/d/auth.json", "auth.next-0123456789abcdef.tmp", false},
      {"/d/auth.next.json", "auth.next-0123456789abcdef.tmp", true},
      {"/d/auth.json", "auth.tmp", false},
      {"/d/data.enc", "data-0123456789ABCDEF.tmp", false},
      {"/d/data.enc", "data-0123456789abcde.tmp", false},
      {"/d/data.enc", "data-0123456789abcdefa.tmp", false},
      {"/d/data.enc", "data-0123456789abcdef.enc", false},
      {"/d/noext", "noext-0123456789abcdef.tmp", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_own_temp_name_of(c.target, c.name), c.own) << c.target << " " << c.name;
  }
}

// The callback runs while the temporary exists and before the target does, so the listing inside
// it holds exactly one entry: the temporary of the write's own kind. Afterwards only the target
// remains.
TEST(WriteFileAtomic, WritesThroughATemporaryFileOfItsOwn) {
  TempDir dir;
  const fs::path target = dir.path() / "data.enc";
  std::vector<std::string> during;
  ASSERT_TRUE(write_file_atomic_streamed(target, [&](const FileWriter& write) {
    during = names_in(dir.path());
    return write("vault");
  }));
  ASSERT_EQ(during.size(), 1u);
  EXPECT_TRUE(is_own_temp_name_of(target, during[0])) << during[0];
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"data.enc"});
}

// What writers that died left: those of the written file's kind go once they are old enough
// that no live writer can own them; the fixed name of earlier versions goes at once.
TEST(WriteFileAtomic, RemovesStaleTemporariesOfItsKindOnly) {
  TempDir dir;
  const fs::path target = dir.path() / "data.enc";
  write_bytes(target, "old vault");
  // One minute either side of kStaleTempFileAge puts each file clearly on one side of the
  // staleness cutoff, whatever small delays the test has.
  const auto stale = fs::file_time_type::clock::now() - kStaleTempFileAge - std::chrono::minutes(1);
  const auto recent =
      fs::file_time_type::clock::now() - kStaleTempFileAge + std::chrono::minutes(1);
  const std::pair<const char*, fs::file_time_type> files[] = {
      {"data-0123456789abcdef.tmp", stale}, {"data-fedcba9876543210.tmp", recent},
      {"auth-0123456789abcdef.tmp", stale}, {"auth.next-0123456789abcdef.tmp", stale},
      {"data-not-of-ours.tmp", stale},      {"data.tmp", recent},
  };
  for (const auto& [name, time] : files) {
    write_bytes(dir.path() / name, "left by a writer that died");
    fs::last_write_time(dir.path() / name, time);
  }
  ASSERT_TRUE(write_file_atomic(target, "new vault"));
  EXPECT_EQ(read_bytes(target), "new vault");
  // Survivors are the recent file of data's kind, which a live writer may own, the files of other
  // targets' kinds (auth, auth.next), and a data-prefixed name outside the own-temp form. The
  // stale data file and the fixed-name data.tmp go, the latter although it is recent.
  EXPECT_EQ(
      names_in(dir.path()),
      (std::vector<std::string>{"auth-0123456789abcdef.tmp", "auth.next-0123456789abcdef.tmp",
                                "data-fedcba9876543210.tmp", "data-not-of-ours.tmp", "data.enc"}));
}

// The link at the target is replaced by a regular file holding the new content. The file it
// pointed at keeps its own content.
TEST(WriteFileAtomic, ASymbolicLinkTargetBecomesARegularFile) {
  TempDir dir;
  const fs::path elsewhere = dir.path() / "elsewhere.txt";
  const fs::path target = dir.path() / "auth.json";
  write_bytes(elsewhere, "not to be written");
  fs::create_symlink(elsewhere, target);

  ASSERT_TRUE(write_file_atomic(target, "verifier"));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
  EXPECT_EQ(read_bytes(target), "verifier");
  EXPECT_EQ(read_bytes(elsewhere), "not to be written");
}

TEST(WriteNewFileAtomic, WritesOnlyWhereNothingIsAtThePath) {
  TempDir dir;
  write_bytes(dir.path() / "kept.txt", "kept");
  fs::create_directory(dir.path() / "folder");
  fs::create_symlink(dir.path() / "kept.txt", dir.path() / "link");
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");

  // written is the expected Result: true only where nothing is at the path. It is false, not an
  // error, for anything already there: a dangling link, a file, a folder or a link to a file.
  const struct {
    const char* name;
    Result<bool> written;
  } cases[] = {
      {"absent.json", true},
      // Something is at the path, only not what it leads to: the owner's file may be there later.
      {"dangling", false},
      {"kept.txt", false},
      {"folder", false},
      {"link", false},
  };
  for (const auto& c : cases) {
    const fs::path target = dir.path() / c.name;
    auto written = write_new_file_atomic(target, "verifier");
    ASSERT_EQ(written, c.written) << c.name;
    // symlink_status makes even a dangling link at the fixed temporary name count as left behind,
    // whether the write happened or was declined.
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp_path_for(target)))) << c.name;
    if (c.written.value_or(false)) {
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target))) << c.name;
      EXPECT_EQ(read_bytes(target), "verifier") << c.name;
    }
  }
  // Every existing entry is as before: the file's content, both links, and the folder, still
  // empty.
  EXPECT_EQ(read_bytes(dir.path() / "kept.txt"), "kept");
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "dangling"));
  EXPECT_TRUE(fs::is_empty(dir.path() / "folder"));
}

// Each case breaks the write at a different step. The error must be of kind Io with the OS detail,
// data.enc must keep its old content, and where a temporary was made it must be gone.
TEST(WriteFileAtomic, InjectedFailuresAreIoAndLeaveTheTargetWhole) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& dir)> prepare;
    const char* file;           // relative to the scratch directory
    const char* expected_text;  // the Io detail
    bool temp_made;             // the write made its temporary file, and must take it away
  };
  // The first case fails with EISDIR on a folder at data.tmp before any temporary exists. The
  // second writes its temporary, and then renaming a regular file onto a folder fails with EISDIR,
  // so cleanup has to remove it.
  const Case cases[] = {
      {"temporary path is a folder",
       [](const fs::path& d) { fs::create_directory(d / "data.tmp"); }, "data.enc",
       "Is a directory (os error 21)", false},
      {"target is a folder, so the rename fails",
       [](const fs::path& d) {
         fs::create_directory(d / "busy.enc");
         write_bytes(d / "busy.enc" / "inside", "x");
       },
       "busy.enc", "Is a directory (os error 21)", true},
      {"target is a link leading nowhere",
       [](const fs::path& d) { fs::create_symlink(d / "unmounted" / "data.enc", d / "gone.enc"); },
       "gone.enc", "No such file or directory (os error 2)", false},
      {"parent is a regular file", [](const fs::path& d) { write_bytes(d / "plain", "file"); },
       "plain/data.enc", "Not a directory (os error 20)", false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_bytes(dir.path() / "data.enc", "complete old vault");
    c.prepare(dir.path());
    const fs::path target = dir.path() / c.file;

    auto written = write_file_atomic(target, "new bytes");
    ASSERT_FALSE(written) << c.name;
    EXPECT_EQ(written.error().kind(), ErrorKind::Io) << c.name;
    EXPECT_EQ(written.error().detail(), c.expected_text) << c.name;
    EXPECT_EQ(read_bytes(dir.path() / "data.enc"), "complete old vault") << c.name;
    if (c.temp_made) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(temp_path_for(target)))) << c.name;
    }
  }
}

// A write that the system cuts short: the file-size limit lets the first call through in part
// and refuses the rest (EFBIG), which the write loop must report rather than retry for ever.
TEST(WriteFileAtomic, AWriteRefusedHalfwayIsIoAndLeavesTheTargetWhole) {
  TempDir dir;
  const fs::path target = dir.path() / "data.enc";
  write_bytes(target, "complete old vault");
  ::signal(SIGXFSZ, SIG_IGN);
  // The current limit is saved and restored right after the call, before any assertion can end the
  // test with the small limit still in force.
  struct rlimit previous {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  struct rlimit small = previous;
  // A 4-byte cap lets the first write of the 9 bytes of "new bytes" store 4 and refuses the next
  // with EFBIG. SIGXFSZ is ignored above so that refusal returns as an errno instead of ending the
  // process.
  small.rlim_cur = 4;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto written = write_file_atomic(target, "new bytes");
  ::setrlimit(RLIMIT_FSIZE, &previous);
  ::signal(SIGXFSZ, SIG_DFL);

  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind(), ErrorKind::Io);
  EXPECT_EQ(written.error().detail(), "File too large (os error 27)");
  EXPECT_EQ(read_bytes(target), "complete old vault");
  EXPECT_FALSE(fs::exists(dir.path() / "data.tmp"));
}

// Someone who can write to the folder plants a link at the temporary path, hoping that the
// next save writes through it. The link is removed, not followed, whatever it points at.
TEST(WriteFileAtomic, ALinkPlantedAtTheTemporaryPathIsNotFollowed) {
  struct Case {
    const char* name;
    const char* link_to;  // relative to the scratch directory, or absolute
  };
  // Each link target checks a different outcome. An existing user file keeps its content, a
  // missing one is not created, and the vault is not written through the link. With /dev/full, any
  // write through the link would have failed, yet the save succeeds.
  const Case cases[] = {
      {"to a file of the user's", "victim.txt"},
      {"to a file that does not exist yet", "created-through-the-link"},
      {"to the vault itself", "data.enc"},
      {"to a device", "/dev/full"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path target = dir.path() / "data.enc";
    const fs::path victim = dir.path() / "victim.txt";
    write_bytes(target, "complete old vault");
    write_bytes(victim, "the user's own file");
    const fs::path link_to =
        fs::path(c.link_to).is_absolute() ? fs::path(c.link_to) : dir.path() / c.link_to;
    // The link sits at the fixed temporary name, data.tmp.
    fs::create_symlink(link_to, dir.path() / "data.tmp");

    ASSERT_TRUE(write_file_atomic(target, "new vault")) << c.name;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target))) << c.name;
    EXPECT_EQ(read_bytes(target), "new vault") << c.name;
    EXPECT_EQ(read_bytes(victim), "the user's own file") << c.name;
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "created-through-the-link")))
        << c.name;
    // The planted link itself is gone afterwards rather than left for a later save.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "data.tmp"))) << c.name;
  }
}

// Each byte string is read alone and after 9 MiB of 'a'. A valid one comes back byte for byte, and
// every invalid one gives the same Io error whatever its position.
TEST(ReadTextFile, AcceptsStrictUtf8Only) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"empty", "", true},
      {"ASCII with controls", "{\"a\":\t1}\r\n\x7f", true},
      {"Japanese", "マスターパスワード", true},
      {"four-byte character", "\xF0\x9F\x94\x91", true},
      {"largest code point", "\xF4\x8F\xBF\xBF", true},
      {"NUL byte", std::string("a\0b", 3), true},
      {"lone continuation byte", "abc\x80", false},
      {"overlong two-byte form", "\xC0\xAF", false},
      {"overlong three-byte form", "\xE0\x80\xAF", false},
      {"UTF-16 surrogate", "\xED\xA0\x80", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"truncated sequence at the end", "ok \xE3\x81", false},
      {"byte 0xFF", "\xFF", false},
      {"Latin-1 text", "caf\xE9", false},
  };
  // A large file (several huge pages, so the buffer gets the huge-page hint) reads alike.
  for (const std::size_t padding : {std::size_t{0}, std::size_t{9} << 20}) {
    for (const auto& c : cases) {
      TempDir dir;
      const fs::path path = dir.path() / "data.enc";
      // Padding goes in front, so a bad sequence lands at the very end of a large buffer. For
      // example, "ok \xE3\x81" stops two bytes into a three-byte sequence after 9437184 padding
      // bytes.
      const std::string bytes = std::string(padding, 'a') + c.bytes;
      write_bytes(path, bytes);
      auto text = read_text_file(path);
      if (c.valid) {
        ASSERT_TRUE(text) << c.name << ": " << text.error().display_text();
        EXPECT_EQ(*text, bytes) << c.name << " after " << padding;
        continue;
      }
      // The expected display text is the Io category prefix followed by the shared invalid-UTF-8
      // text.
      const std::string invalid = std::string("I/Oエラー: ") + texts::kInvalidUtf8;
      ASSERT_FALSE(text) << c.name << " after " << padding;
      EXPECT_EQ(text.error().display_text(), invalid) << c.name;
    }
  }
}

// Whatever stands in a vault file's place is answered at once with an Io error: a FIFO must not
// wait for a writer, a device must not be read without end. A link to a regular file still reads.
TEST(ReadTextFile, OnlyRegularFilesAreRead) {
  // Expected details are ENOENT for nothing, EISDIR for a folder, and ENXIO for a FIFO, a socket,
  // and links to a device or a FIFO. So each is refused at once instead of blocking or reading
  // without end.
  struct Case {
    const char* name;
    std::function<void(const fs::path& path)> make;
    const char* expected;  // Io detail; nullptr: the content "linked" is read
  };
  const Case cases[] = {
      {"missing", [](const fs::path&) {}, "No such file or directory (os error 2)"},
      {"folder", [](const fs::path& p) { fs::create_directory(p); },
       "Is a directory (os error 21)"},
      {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "No such device or address (os error 6)"},
      {"socket",
       [](const fs::path& p) {
         // Binding leaves a socket file at the path; closing the descriptor afterwards does not
         // remove it.
         int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         // snprintf cuts the path to sun_path's size and always ends it with a NUL.
         std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", p.c_str());
         ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
         ::close(fd);
       },
       "No such device or address (os error 6)"},
      {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       "No such device or address (os error 6)"},
      {"link to a FIFO",
       [](const fs::path& p) {
         // The FIFO sits beside the vault path, so only the link is at the path read_text_file is
         // given.
         ASSERT_EQ(::mkfifo((p.parent_path() / "fifo").c_str(), 0600), 0);
         fs::create_symlink(p.parent_path() / "fifo", p);
       },
       "No such device or address (os error 6)"},
      {"link to a regular file",
       [](const fs::path& p) {
         write_bytes(p.parent_path() / "elsewhere", "linked");
         fs::create_symlink(p.parent_path() / "elsewhere", p);
       },
       nullptr},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path path = dir.path() / "data.enc";
    c.make(path);
    auto text = read_text_file(path);
    if (c.expected == nullptr) {
      ASSERT_TRUE(text) << c.name << ": " << text.error().display_text();
      EXPECT_EQ(*text, "linked") << c.name;
      continue;
    }
    ASSERT_FALSE(text) << c.name;
    EXPECT_EQ(text.error(), AppError::io(c.expected)) << c.name;
  }
}

// A file, a folder or a link to a file is Present. Nothing at the path is Missing, as is a plain
// path running through a regular file. A dangling link, a link through a file and a self-link are
// Io errors with ENOENT, ENOTDIR and ELOOP.
TEST(FileStatus, MissingOnlyWhereNothingIsAtThePath) {
  TempDir dir;
  write_bytes(dir.path() / "file", "x");
  fs::create_directory(dir.path() / "folder");
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
  fs::create_symlink(dir.path() / "file", dir.path() / "link");
  fs::create_symlink(dir.path() / "loop", dir.path() / "loop");
  // This link passes through a regular file and so errors with ENOTDIR, unlike the unlinked path
  // through the same file, which counts as Missing.
  fs::create_symlink(dir.path() / "file" / "below", dir.path() / "through-file");

  const struct {
    const char* name;
    fs::path path;
    Result<FileStatus> expected;
  } cases[] = {
      {"a file", dir.path() / "file", FileStatus::Present},
      {"a folder", dir.path() / "folder", FileStatus::Present},
      {"a link to a file", dir.path() / "link", FileStatus::Present},
      {"nothing", dir.path() / "absent", FileStatus::Missing},
      {"a dangling link", dir.path() / "dangling",
       std::unexpected(AppError::io_from_errno(ENOENT))},
      {"a link through a file", dir.path() / "through-file",
       std::unexpected(AppError::io_from_errno(ENOTDIR))},
      {"a path through a file", dir.path() / "file" / "below-a-file", FileStatus::Missing},
      {"a link to itself", dir.path() / "loop",
       std::unexpected(AppError::io_from_errno(ELOOP))},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(file_status(c.path), c.expected) << c.name;
  }
}

// Only without privileges does mode 0 deny anything: the folder then cannot be searched, giving
// EACCES, while the file's status still needs no read permission, so it is Present.
TEST(FileStatus, PermissionsDecideForAnUnprivilegedUser) {
  TempDir dir;
  const fs::path base = dir.path();
  std::string answer = testing::run_unprivileged(base, [&]() {
    testing::ChildChecks checks;
    fs::create_directory(base / "locked");
    write_bytes(base / "locked" / "auth.json", "{}");
    write_bytes(base / "unreadable.json", "{}");
    ::chmod((base / "locked").c_str(), 0);
    ::chmod((base / "unreadable.json").c_str(), 0);

    checks.expect(file_status(base / "locked" / "auth.json") ==
                      Result<FileStatus>(std::unexpected(AppError::io_from_errno(EACCES))),
                  "a file behind an unsearchable folder is Io permission denied, not missing");
    checks.expect(file_status(base / "unreadable.json") == Result<FileStatus>(FileStatus::Present),
                  "an unreadable file is present");
  auto text = read_text_file(base / "unreadable.json");
    checks.expect(!text && text.error() == AppError::io("Permission denied (os error 13)"),
                  "reading an unreadable file is Io permission denied");
    // So that the scratch directory can be removed by an owner without privileges.
    ::chmod((base / "locked").c_str(), 0700);
    return checks.failures();
  });
  if (answer.starts_with("SKIP: ")) {
    GTEST_SKIP() << answer;
  }
  EXPECT_EQ(answer, "");
}

}  // namespace
}  // namespace pavix
