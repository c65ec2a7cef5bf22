// A download's private folder and its publishing, on real files: whatever stands at a name
// makes it taken and stays as it was, nothing outside the folder changes, the file is 0600
// whatever the mask, and a failed download takes only what it made.
#include "shell/download_claim.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace pavix::shell {
namespace {

namespace fs = std::filesystem;

// Reads the file's bytes in binary mode, so line endings and embedded nulls come back unchanged. A
// path that cannot be opened gives an empty string rather than an error.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Opens with trunc so the file holds exactly this text afterwards. The temporary stream closes at
// the end of the statement, so the bytes are written before the next line runs.
void write_text(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Each entry's kind and what it holds or points at, so any change to a name shows.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  // Keyed by file name, so two snapshots compare equal whatever order the directory lists its
  // entries in.
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const fs::path& path = entry.path();
    const std::string name = path.filename().string();
    // The link test comes first because the other tests follow links. Recording the target text
    // means a link into outside is never read through, and a dangling link still shows.
    if (entry.is_symlink()) {
      entries[name] = "link:" + fs::read_symlink(path).string();
    } else if (entry.is_directory()) {
      entries[name] = "folder";
    } else if (entry.is_fifo()) {
      entries[name] = "fifo";
    } else {
      // Anything else is read whole, so a single changed byte in any file makes the snapshots
      // differ.
      entries[name] = "file:" + read_text(path);
    }
  }
  return entries;
}

// lstat reports a link's own mode, not its target's. Masking with 07777 keeps only the permission,
// setuid, setgid and sticky bits, so a regular 0100600 reads as 0600.
mode_t mode_of(const fs::path& path) {
  struct stat status{};
  // EXPECT rather than ASSERT, because ASSERT cannot return a value. If lstat fails, status stays
  // zeroed and 0 is returned, which fails the caller's comparison.
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// Each test gets a fresh temporary root holding Downloads and a sibling outside folder. The one
// file in outside, precious, must keep its content, which proves nothing reached past Downloads.
class DownloadClaim : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in the buffer itself, so after the call pattern holds
    // the name of the folder it made.
    std::string pattern = (fs::temp_directory_path() / "pavix-claim-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    downloads_ = root_ / "Downloads";
    outside_ = root_ / "outside";
    fs::create_directories(downloads_);
    fs::create_directories(outside_);
    write_text(outside_ / "precious", "outside");
  }
  void TearDown() override {
    // Removes the whole tree, including any links, FIFOs and folders a test placed.
    fs::remove_all(root_);
  }
  fs::path root_;
  fs::path downloads_;
  fs::path outside_;
};

// The kinds of thing that can already stand at a name. Every one of them must count as taken and
// stay exactly as it was.
enum class Occupant { kFile, kLinkOutside, kDanglingLink, kFifo, kFolder };

// The two link kinds point into outside, so a publish that followed them would either change
// precious or create not-yet there.
void place(Occupant occupant, const fs::path& at, const fs::path& outside) {
  switch (occupant) {
    case Occupant::kFile:
      write_text(at, "someone else's");
      return;
    case Occupant::kLinkOutside:
      fs::create_symlink(outside / "precious", at);
      return;
    case Occupant::kDanglingLink:
      fs::create_symlink(outside / "not-yet", at);
      return;
    case Occupant::kFifo:
      ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
      return;
    case Occupant::kFolder:
      fs::create_directory(at);
      return;
  }
}

// Every move strategy is tried against every occupant kind, with one or two names taken: 3 × 5 × 2
// = 30 rounds.
TEST_F(DownloadClaim, PublishingTakesTheNextFreeNameAndChangesNothingElse) {
  const Occupant occupants[] = {Occupant::kFile, Occupant::kLinkOutside, Occupant::kDanglingLink,
                                Occupant::kFifo, Occupant::kFolder};
  const NoReplaceMove moves[] = {NoReplaceMove::kAny, NoReplaceMove::kRename,
                                 NoReplaceMove::kLinkThenUnlink};
  for (NoReplaceMove move : moves) {
    for (Occupant occupant : occupants) {
      // With taken 1, only b.pavix is occupied and b (1).pavix is expected. With taken 2, b
      // (1).pavix is occupied too, so b (2).pavix is expected.
      for (unsigned taken : {1u, 2u}) {
        const std::string what = "move " + std::to_string(static_cast<int>(move)) + ", occupant " +
                                 std::to_string(static_cast<int>(occupant)) + ", " +
                                 std::to_string(taken) + " taken";
        // Downloads is rebuilt every round, so what an earlier round placed or published cannot
        // affect this one.
        fs::remove_all(downloads_);
        fs::create_directories(downloads_ / ".private");
        write_text(downloads_ / ".private" / "b.pavix", "the backup");
        place(occupant, downloads_ / "b.pavix", outside_);
        if (taken == 2) {
          place(occupant, downloads_ / "b (1).pavix", outside_);
        }
        // Both snapshots are taken before publishing. Afterwards the only difference allowed is
        // the one new name in Downloads.
        const auto before = snapshot(downloads_);
        const auto outside_before = snapshot(outside_);

        // publish_file takes directory descriptors and names relative to them: the private folder
        // is the source and Downloads the target.
        int from = open((downloads_ / ".private").c_str(), O_RDONLY | O_DIRECTORY);
        int to = open(downloads_.c_str(), O_RDONLY | O_DIRECTORY);
        auto published = publish_file(from, "b.pavix", to, "b.pavix", move);
        close(from);
        close(to);

        const std::string expected = taken == 1 ? "b (1).pavix" : "b (2).pavix";
        ASSERT_EQ(published, expected) << what;
        EXPECT_EQ(read_text(downloads_ / expected), "the backup") << what;
        auto after = snapshot(downloads_);
        EXPECT_EQ(after[".private"], "folder") << what;
        // With the published name removed, the map must match before exactly. Each occupant, and
        // the .private entry, is therefore untouched.
        after.erase(expected);
        EXPECT_EQ(after, before) << what << ": every other name as it was";
        // The source name has left the private folder, and no other file is left behind in it.
        EXPECT_TRUE(fs::is_empty(downloads_ / ".private")) << what << ": no intermediate left";
        // A write through the dangling link would create outside/not-yet, and a write through the
        // other link would change precious. Either one shows here.
        EXPECT_EQ(snapshot(outside_), outside_before) << what << ": nothing outside changes";
      }
    }
  }
}

// Both masks are tried. Under 000, a plain create gives 0666, so publish itself must leave the
// file at 0600.
TEST_F(DownloadClaim, TheFileIsPublishedPrivateWhateverTheMask) {
  // A 0644 bystander file checks that claiming and publishing leave the modes of other files
  // alone.
  write_text(downloads_ / "notes.txt", "mine");
  ASSERT_EQ(chmod((downloads_ / "notes.txt").c_str(), 0644), 0);
  for (mode_t mask : {mode_t{022}, mode_t{000}}) {
    // umask returns the previous mask, which is put back once publishing is done.
    mode_t old_mask = umask(mask);
    auto claim = PrivateDownload::create(downloads_, "b.pavix");
    ASSERT_TRUE(claim) << claim.error();
    const fs::path file = claim->file_path();
    EXPECT_EQ(file.parent_path().parent_path(), downloads_);
    EXPECT_EQ(mode_of(file.parent_path()), 0700u) << "mask " << mask;
    // create makes only the private folder. The file inside it does not exist until a writer makes
    // it.
    EXPECT_FALSE(fs::exists(file)) << "the engine makes the file";
    // A writer under this mask, as the engine would be without the program's own.
    write_text(file, "backup text");
    // publish is given the expected byte count: "backup text" is 11 bytes.
    auto published = claim->publish(11);
    // The mask is restored before the ASSERT, because a failing ASSERT returns from the test and
    // would otherwise leave the process mask changed.
    umask(old_mask);
    ASSERT_TRUE(published) << published.error();
    EXPECT_EQ(mode_of(*published), 0600u) << "mask " << mask;
  }
  EXPECT_EQ(mode_of(downloads_ / "notes.txt"), 0644u);
  // The two rounds publish b.pavix and then b (1).pavix. No private folder remains, because only
  // these three names are left.
  EXPECT_EQ(snapshot(downloads_),
            (std::map<std::string, std::string>{{"b (1).pavix", "file:backup text"},
                                                {"b.pavix", "file:backup text"},
                                                {"notes.txt", "file:mine"}}));
}

// Two claims on one name get different private paths, and the order of publishing decides the
// final names.
TEST_F(DownloadClaim, TwoDownloadsOfOneNameAtOnceEndInTwoFiles) {
  auto first = PrivateDownload::create(downloads_, "b.pavix");
  auto second = PrivateDownload::create(downloads_, "b.pavix");
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->file_path(), second->file_path());
  write_text(first->file_path(), "first");
  write_text(second->file_path(), "second!");
  // second is published first, so it takes b.pavix even though it was created later.
  auto second_path = second->publish(7);
  auto first_path = first->publish(5);
  // Each publish gets its own file's length: "first" is 5 bytes and "second!" is 7.
  ASSERT_TRUE(first_path && second_path);
  EXPECT_EQ(*second_path, downloads_ / "b.pavix");
  EXPECT_EQ(*first_path, downloads_ / "b (1).pavix");
  EXPECT_EQ(snapshot(downloads_), (std::map<std::string, std::string>{
                                      {"b (1).pavix", "file:first"}, {"b.pavix", "file:second!"}}));
}

// The owner's b.pavix.wkdownload sits directly in Downloads. Cleaning up the failing download must
// remove only the same-named intermediate inside its own private folder.
TEST_F(DownloadClaim, AFailureBesideAFinishedDownloadTakesOnlyWhatItMade) {
  write_text(downloads_ / "b.pavix.wkdownload", "the owner's own");
  auto finished = PrivateDownload::create(downloads_, "b.pavix");
  auto failing = PrivateDownload::create(downloads_, "b.pavix");
  ASSERT_TRUE(finished && failing);
  write_text(finished->file_path(), "whole");
  ASSERT_EQ(finished->publish(5), downloads_ / "b.pavix");
  // The engine stopped short, and left an intermediate of its own in the private folder.
  write_text(failing->file_path(), "par");
  write_text(failing->file_path().string() + ".wkdownload", "partial");
  // "par" is 3 bytes against 5 expected, so publish refuses and gives the count in its message.
  EXPECT_EQ(failing->publish(5), std::unexpected(std::string("only 3 of 5 bytes were written")));
  // discard removes the private folder with everything the engine wrote there, and nothing in
  // Downloads.
  failing->discard();
  const std::map<std::string, std::string> kept = {{"b.pavix", "file:whole"},
                                                   {"b.pavix.wkdownload", "file:the owner's own"}};
  EXPECT_EQ(snapshot(downloads_), kept);
  // A download given up before its end goes the same way.
  {
    auto dropped = PrivateDownload::create(downloads_, "b.pavix");
    ASSERT_TRUE(dropped);
  }
  EXPECT_EQ(snapshot(downloads_), kept);
}

// root/file is a regular file, so making Downloads beneath it fails. The error is the system's own
// strerror text for ENOTDIR.
TEST_F(DownloadClaim, AFolderThatCannotBeMadeIsRefusedInTheSystemsWords) {
  write_text(root_ / "file", "x");
  auto claim = PrivateDownload::create(root_ / "file" / "Downloads", "b.pavix");
  ASSERT_FALSE(claim);
  EXPECT_EQ(claim.error(), std::strerror(ENOTDIR));
  // Missing parents are made along the way, and a newly made parent gets mode 0700.
  auto made = PrivateDownload::create(root_ / "new" / "Downloads", "b.pavix");
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(mode_of(root_ / "new"), 0700u);
}

}  // namespace
}  // namespace pavix::shell
