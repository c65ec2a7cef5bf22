// The whole update road against a loopback HTTPS server with a test authority and a test key:
// check, download with progress, verification and the atomic replacement of a dummy program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "https_test_server.h"
#include "shell/updater/updater.h"
#include "shell/updater/updater_texts.h"
#include "test_support.h"

namespace pavix::updater {
namespace {

namespace fs = std::filesystem;
using testing::Route;
using testing::TestServer;

// Both the configured endpoint and the path the tests expect in requests(); publish() always
// serves the manifest here.
constexpr const char* kManifestPath = "/pavix/latest.json";

// A shell script that prints version, so run_and_capture tells which build is installed, e.g.
// "0.1.7\n"; the 20000-byte comment makes the file large enough for several progress chunks.
std::string program_printing(const std::string& version) {
  // Padding makes the download span many chunks.
  return "#!/bin/sh\necho " + version + "\nexit 0\n#" + std::string(20000, 'p') + "\n";
}

// The defaults describe a genuine release newer than the installed 0.1.6, so publish({}) sets up
// an update that should succeed.
struct Published {
  std::string version = "0.1.7";
  std::string program = program_printing("0.1.7");
  std::string signature;  // empty: signed by the test key
  std::string url;        // empty: the test server's /download/pavix
  bool content_length = true;
};

std::string manifest_json(const std::string& version, const std::string& url,
                          const std::string& signature) {
  // The notes text holds the JSON escape \n, which parses to a real newline, hence the expected
  // "Fixes\n  and more"; the extra linux-other entry checks that only the current platform's entry
  // is used and that the raw manifest keeps the rest.
  return R"({"version":")" + version +
         R"(","notes":"Fixes\n  and more","pub_date":"2026-12-01T10:00:00Z","platforms":{")" +
         std::string(current_platform()) + R"(":{"url":")" + url + R"(","signature":")" +
         signature + R"("},"linux-other":{"url":"https://example.invalid/x","signature":"x"}}})";
}

class RecordingObserver : public DownloadObserver {
 public:
  // Records whether a length was announced, e.g. "Started:20030" versus "Started:none" for a
  // chunked reply.
  void started(std::optional<uint64_t> length) override {
    events.push_back(length ? "Started:" + std::to_string(*length) : "Started:none");
  }
  // Sums the chunk lengths so a test can compare the total with the file size.
  void chunk(uint64_t length) override {
    events.push_back("Progress");
    received += length;
  }
  void finished() override {
    events.push_back("Finished");
  }
  std::vector<std::string> events;
  uint64_t received = 0;
};

class UpdaterFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto& pki = testing::test_pki();
    server_ = std::make_unique<TestServer>(pki.cert_file, pki.key_file);
    // The signer writes key.pub, key.sec and its signed files in the scratch root, outside bin, so
    // they do not disturb the count of entries beside the program.
    signer_ = std::make_unique<testing::TestSigner>(dir_.path());
    // A second signer gets its own folder because minisign -G -f would overwrite the first
    // signer's key pair in a shared one.
    other_signer_dir_ = dir_.path() / "other";
    fs::create_directory(other_signer_dir_);
    // The program sits alone in bin, so any temporary file left by an install shows up as a second
    // directory entry.
    target_ = dir_.path() / "bin" / "pavix";
    fs::create_directory(target_.parent_path());
    testing::write_file(target_, program_printing("0.1.6"));
    // Executable bits let run_and_capture run the script and give the install a mode to preserve.
    fs::permissions(target_, fs::perms(0755));
    settings_.endpoint = server_->url(kManifestPath);
    settings_.pubkey = signer_->pubkey_setting();
    settings_.current_version = "0.1.6";
    settings_.target = target_;
    settings_.ca_file = pki.ca_file;
  }

  void publish(const Published& p) {
    // Empty fields fall back to the test server's download route and to a signature by the test
    // key whose trusted comment names p.version for this platform.
    std::string url = p.url.empty() ? server_->url("/download/pavix") : p.url;
    std::string sig = p.signature.empty()
                          ? signer_->sign(p.program, false, testing::release_comment(p.version))
                          : p.signature;
    // set() replaces any earlier route for the path, so each publish fully replaces the served
    // manifest and download.
    server_->set(kManifestPath, Route{.body = manifest_json(p.version, url, sig)});
    server_->set("/download/pavix", Route{.body = p.program, .content_length = p.content_length});
  }

  Release check_expecting_offer() {
    auto offer = check_for_update(settings_);
    EXPECT_TRUE(offer) << offer.error().message;
    EXPECT_TRUE(offer && *offer);
    // Falls back to an empty Release after the EXPECT failures, so the caller keeps running and
    // reports its own failures rather than dereferencing nothing.
    return offer && *offer ? **offer : Release{};
  }

  UpdateResult<void> download_and_install(const Release& release, RecordingObserver* observer) {
    auto bytes = download_update(settings_, release, observer);
    if (!bytes) {
      // The download error is passed on unchanged, so its kind is what tests compare;
      // install_update runs only on downloaded bytes.
      return std::unexpected(bytes.error());
    }
    return install_update(settings_, *bytes);
  }

  void expect_program_untouched() {
    // Checks the bytes, the behaviour and the folder, so a partial write, a lost mode or a stray
    // temporary file each fail separately.
    EXPECT_EQ(testing::read_file(target_), program_printing("0.1.6"));
    EXPECT_EQ(testing::run_and_capture(target_), "0.1.6\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(target_.parent_path()), {}), 1)
        << "a temporary file was left beside the program";
  }

  testing::ScratchDir dir_;
  std::unique_ptr<TestServer> server_;
  std::unique_ptr<testing::TestSigner> signer_;
  fs::path other_signer_dir_;
  fs::path target_;
  UpdaterSettings settings_;
};

TEST_F(UpdaterFlowTest, NoOfferUnlessThePublishedVersionIsNewer) {
  // Equal, older, "v"-prefixed, build-metadata, pre-release and lower-minor versions; every one
  // must be parsed successfully (ASSERT) yet yield no offer.
  for (const char* version :
       {"0.1.6", "0.1.5", "v0.1.6", "0.1.6+rebuild", "0.1.6-rc.9", "0.0.99"}) {
    publish({.version = version});
    auto offer = check_for_update(settings_);
    ASSERT_TRUE(offer) << version << ": " << offer.error().message;
    EXPECT_FALSE(*offer) << version;
  }
  for (const std::string& path : server_->requests()) {
    EXPECT_EQ(path, kManifestPath) << "the check asks the one configured address only";
  }
}

TEST_F(UpdaterFlowTest, ANewerVersionIsOfferedWithItsManifest) {
  // A pre-release of a higher minor version still ranks above 0.1.6, so it is offered.
  publish({.version = "0.2.0-beta.1"});
  Release r = check_expecting_offer();
  EXPECT_EQ(r.version, "0.2.0-beta.1");
  EXPECT_EQ(r.current_version, "0.1.6");
  EXPECT_EQ(r.notes, "Fixes\n  and more");
  EXPECT_EQ(r.pub_date, "2026-12-01T10:00:00Z");
  EXPECT_EQ(r.download.url, server_->url("/download/pavix"));
  const json::Value* platforms = r.raw.find("platforms");
  ASSERT_NE(platforms, nullptr);
  EXPECT_NE(platforms->find("linux-other"), nullptr) << "the raw manifest is carried whole";
  EXPECT_EQ(server_->requests(), std::vector<std::string>{kManifestPath})
      << "nothing is downloaded by a check";
}

TEST_F(UpdaterFlowTest, AnUpdateReplacesTheProgramWhichThenRunsAsTheNewVersion) {
  struct Case {
    bool content_length;
    bool legacy_signature;
  };
  // Covers a sized modern signature, a chunked reply, and a legacy signature.
  for (Case c : {Case{true, false}, Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(::testing::Message()
                 << "length " << c.content_length << " legacy " << c.legacy_signature);
    // The previous case replaced the program with 0.1.7, so each case restores 0.1.6 and its mode
    // first.
    testing::write_file(target_, program_printing("0.1.6"));
    fs::permissions(target_, fs::perms(0755));
    Published p;
    p.content_length = c.content_length;
    p.signature = signer_->sign(p.program, c.legacy_signature, testing::release_comment(p.version));
    publish(p);
    Release r = check_expecting_offer();
    RecordingObserver events;
    auto installed = download_and_install(r, &events);
    ASSERT_TRUE(installed) << installed.error().message;

    EXPECT_EQ(testing::run_and_capture(target_), "0.1.7\n");
    EXPECT_EQ(fs::status(target_).permissions() & fs::perms::all, fs::perms(0755));
    // Exactly one entry left in bin means the replacement removed its temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(target_.parent_path()), {}), 1);

    // Started first (with the size only when the server announced one), chunks that add up
    // to the file, Finished last.
    ASSERT_GE(events.events.size(), 3u);
    EXPECT_EQ(events.events.front(), c.content_length
                                         ? "Started:" + std::to_string(p.program.size())
                                         : std::string("Started:none"));
    EXPECT_EQ(events.events.back(), "Finished");
    // Every event between the first and last must be a chunk; a second Started or an early
    // Finished fails here.
    for (size_t i = 1; i + 1 < events.events.size(); ++i) {
      EXPECT_EQ(events.events[i], "Progress") << i;
    }
    EXPECT_EQ(events.received, p.program.size());
  }
}

TEST_F(UpdaterFlowTest, AnHttpsRedirectIsFollowed) {
  Published p;
  p.url = server_->url("/moved");
  publish(p);
  // A route with a location and no status is sent as a 302 carrying its own body, which must not
  // reach the observer.
  server_->set("/moved", Route{.body = "moved here", .location = server_->url("/download/pavix")});
  Release r = check_expecting_offer();
  RecordingObserver events;
  auto installed = download_and_install(r, &events);
  ASSERT_TRUE(installed) << installed.error().message;
  EXPECT_EQ(events.events.front(), "Started:" + std::to_string(p.program.size()));
  EXPECT_EQ(events.received, p.program.size()) << "the redirect's own body is not part of the file";
  EXPECT_EQ(testing::run_and_capture(target_), "0.1.7\n");
}

TEST_F(UpdaterFlowTest, RefusedDownloadsLeaveTheProgramUntouched) {
  testing::TestSigner other(other_signer_dir_);
  // Empty cert and key make this server speak plain HTTP; it is expected never to be contacted.
  TestServer plain("", "");
  struct Case {
    const char* name;
    std::function<void()> arrange;
    UpdateErrorKind expected;
  };
  const std::string program = program_printing("0.1.7");
  const std::string kComment = testing::release_comment("0.1.7");
  const Case kCases[] = {
      {"tampered download",
       [&] {
         // The signature matches the genuine program, but the server then sends a different one.
         publish({.signature = signer_->sign(program, false, kComment)});
         server_->set("/download/pavix", Route{.body = program_printing("6.6.6")});
       },
       UpdateErrorKind::VerifyFailed},
      {"signed with another key",
       [&] { publish({.signature = other.sign(program, false, kComment)}); },
       UpdateErrorKind::KeyMismatch},
      {"signature file not a signature",
       [&] { publish({.signature = testing::base64("untrusted comment: x\nnonsense\n")}); },
       UpdateErrorKind::BadSignature},
      {"plain http download",
       [&] {
         plain.set("/download/pavix", Route{.body = program});
         publish({.signature = signer_->sign(program, false, kComment),
                  .url = plain.url("/download/pavix")});
       },
       UpdateErrorKind::InsecureUrl},
      {"redirect to plain http",
       [&] {
         publish({});
         plain.set("/download/pavix", Route{.body = program});
         // The HTTPS route itself is fine; only its redirect target is plain HTTP.
         server_->set("/download/pavix", Route{.location = plain.url("/download/pavix")});
       },
       UpdateErrorKind::InsecureUrl},
      {"unreachable download server",
       [&] {
         int port = TestServer("", "").port();  // closed again at once
         publish({.url = "https://127.0.0.1:" + std::to_string(port) + "/download/pavix"});
       },
       UpdateErrorKind::Network},
      {"untrusted server certificate",
       [&] {
         publish({});
         // Only the settings used for the download get the unrelated authority; the re-check below
         // uses the original settings, so the offer is still made.
         settings_.ca_file = testing::test_pki().other_ca_file;
       },
       UpdateErrorKind::Network},
      {"download missing", [&] { publish({.url = server_->url("/download/gone")}); },
       UpdateErrorKind::HttpStatus},
      {"download cut short",
       [&] {
         publish({});
         // The length header claims 10 bytes more than are sent, so the transfer ends early.
         server_->set("/download/pavix",
                      Route{.body = program, .announced_length = (long long)program.size() + 10});
       },
       UpdateErrorKind::Network},
      {"announced size above the bound",
       [&] {
         publish({});
         // One byte below the program size, so the announced length alone exceeds the bound.
         settings_.max_download_bytes = program.size() - 1;
       },
       UpdateErrorKind::TooLarge},
      {"unannounced size above the bound",
       [&] {
         // Without a length header the bound can only be hit while receiving.
         publish({.content_length = false});
         settings_.max_download_bytes = program.size() - 1;
       },
       UpdateErrorKind::TooLarge},
  };
  const UpdaterSettings original = settings_;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Undoes settings changes made by the previous case's arrange.
    settings_ = original;
    // Each case offers a genuine release first; the refusal comes from the download.
    publish({});
    Release r = check_expecting_offer();
    c.arrange();
    // Checking again with the original settings picks up the manifest changes made by arrange (new
    // URL or signature); if that re-check offers nothing, r stays the release from the first
    // check.
    auto offer = check_for_update(UpdaterSettings{original});
    if (offer && *offer) {
      r = **offer;
    }
    RecordingObserver events;
    // Downloads with settings_, which may carry arrange's changed authority or bound.
    auto installed = download_and_install(r, &events);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().kind, c.expected) << installed.error().message;
    EXPECT_FALSE(installed.error().message.empty());
    expect_program_untouched();
  }
  // Shows the insecure URL and the insecure redirect are refused before any request is made.
  EXPECT_TRUE(plain.requests().empty()) << "nothing may be asked of a plain-http server";
}

// A server that sends a byte now and then keeps curl's old floor of 1 B/s satisfied for good;
// each transfer must still end, with the transfer error, shortened here from 30 s.
TEST_F(UpdaterFlowTest, TricklingServersEndTheCheckAndTheDownloadWithTheTransferError) {
  using namespace std::chrono_literals;
  // 123 bytes, so an unlimited trickle would finish in a few seconds.
  const std::string program = "#!/bin/sh\necho 0.1.7\n#" + std::string(100, 't') + "\n";
  publish({.program = program});
  const std::string manifest = manifest_json(
      "0.1.7", server_->url("/download/pavix"),
      signer_->sign(program, false, testing::release_comment("0.1.7")));

  // 50 B/s: above any speed floor, so only the whole deadline ends it (the whole body would
  // take about 8 s and make an offer).
  server_->set(kManifestPath, Route{.body = manifest, .trickle = 20ms});
  // The whole-check deadline is cut to half a second, well below the trickle's run time.
  settings_.check_limits.total = 500ms;
  auto offer = check_for_update(settings_);
  ASSERT_FALSE(offer) << "the trickled manifest was read to its end";
  EXPECT_EQ(offer.error().kind, UpdateErrorKind::Network);
  EXPECT_TRUE(offer.error().message.starts_with(texts::kNetwork)) << offer.error().message;

  // About 30 B/s, under a floor of 1 KiB/s over 1 s (the whole body would take about 4 s).
  server_->set(kManifestPath, Route{.body = manifest});
  Release release = check_expecting_offer();
  server_->set("/download/pavix", Route{.body = program, .trickle = 30ms});
  settings_.download_limits = {.floor_bytes_per_second = 1024, .floor_window = 1s};
  RecordingObserver events;
  auto installed = download_and_install(release, &events);
  ASSERT_FALSE(installed) << "the trickled download was installed";
  EXPECT_EQ(installed.error().kind, UpdateErrorKind::Network);
  EXPECT_TRUE(installed.error().message.starts_with(texts::kNetwork)) << installed.error().message;
  // Some bytes may arrive before the floor is judged, but never the whole file, and Finished is
  // never reported.
  EXPECT_LT(events.received, program.size());
  EXPECT_EQ(std::count(events.events.begin(), events.events.end(), "Finished"), 0);
  expect_program_untouched();
}

TEST_F(UpdaterFlowTest, FailedChecksOfferNothing) {
  TestServer plain("", "");
  // A manifest that would be accepted apart from its plain-HTTP address, served by the plain
  // server.
  plain.set(kManifestPath, Route{.body = manifest_json("0.1.7", "https://x/y", "z")});
  struct Case {
    const char* name;
    std::function<void()> arrange;
    UpdateErrorKind expected;
  };
  const Case kCases[] = {
      {"plain http endpoint", [&] { settings_.endpoint = plain.url(kManifestPath); },
       UpdateErrorKind::InsecureUrl},
      {"unreachable server",
       [&] {
         // The temporary server is destroyed at the end of the statement, leaving a port nobody
         // listens on.
         settings_.endpoint =
             "https://127.0.0.1:" + std::to_string(TestServer("", "").port()) + kManifestPath;
       },
       UpdateErrorKind::Network},
      {"no manifest", [&] { server_->set(kManifestPath, Route{.status = 404}); },
       UpdateErrorKind::HttpStatus},
      {"not JSON", [&] { server_->set(kManifestPath, Route{.body = "<html>"}); },
       UpdateErrorKind::BadManifest},
      {"no version", [&] { server_->set(kManifestPath, Route{.body = R"({"platforms":{}})"}); },
       UpdateErrorKind::BadManifest},
      {"version not semantic",
       [&] { server_->set(kManifestPath, Route{.body = manifest_json("0.2", "https://x", "s")}); },
       UpdateErrorKind::BadManifest},
      {"notes not text",
       [&] {
         server_->set(kManifestPath,
                      Route{.body = R"({"version":"0.2.0","notes":5,"platforms":{}})"});
       },
       UpdateErrorKind::BadManifest},
      {"no entry for this platform",
       [&] {
         server_->set(kManifestPath,
                      Route{.body = R"({"version":"0.2.0","platforms":{"linux-other":{}}})"});
       },
       UpdateErrorKind::NoPlatform},
      {"entry without signature",
       [&] {
         server_->set(kManifestPath, Route{.body = R"({"version":"0.2.0","platforms":{")" +
                                                   std::string(current_platform()) +
                                                   R"(":{"url":"https://x"}}})"});
       },
       UpdateErrorKind::BadManifest},
      {"manifest above the bound",
       [&] {
         // The normal manifest is far longer than 100 bytes, so only the bound makes it fail.
         publish({});
         settings_.max_manifest_bytes = 100;
       },
       UpdateErrorKind::TooLarge},
      {"configured key broken", [&] { settings_.pubkey = "bm90IGEga2V5Cg=="; },
       UpdateErrorKind::BadConfig},
  };
  const UpdaterSettings original = settings_;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    settings_ = original;
    // Each case starts from a valid manifest and then breaks one thing.
    publish({});
    c.arrange();
    auto offer = check_for_update(settings_);
    ASSERT_FALSE(offer);
    EXPECT_EQ(offer.error().kind, c.expected) << offer.error().message;
  }
  // The plain-HTTP endpoint is refused without a request being sent.
  EXPECT_TRUE(plain.requests().empty());
}

// The manifest is not signed: whoever serves it can replay an older, validly signed build under
// a newer version. The signed comment must name the offered version and platform.
TEST_F(UpdaterFlowTest, ASignatureForAnotherReleaseIsRefused) {
  const std::string platform(current_platform());
  const std::string old_build = program_printing("0.1.5");
  struct Case {
    const char* name;
    std::string trusted_comment;
  } cases[] = {
      {"older build replayed as newer", testing::release_comment("0.1.5")},
      {"comment naming no release", "pavix 0.1.7"},
      {"another platform's build", "version:0.1.7 platform:linux-other"},
      {"version named twice", "version:0.1.5 version:0.1.7 platform:" + platform},
      {"version that only starts alike", "version:0.1.70 platform:" + platform},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The manifest offers 0.1.7 but serves the old build, genuinely signed by the trusted key, so
    // only the trusted comment can expose the mismatch.
    publish({.version = "0.1.7",
             .program = old_build,
             .signature = signer_->sign(old_build, false, c.trusted_comment)});
    Release r = check_expecting_offer();
    auto installed = download_and_install(r, nullptr);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().kind, UpdateErrorKind::ReleaseMismatch);
    // The message is compared whole, naming the offered version and platform and stating that
    // nothing was installed.
    EXPECT_EQ(installed.error().message,
              "the update's signed comment does not name the offered version 0.1.7 for " +
                  platform + "; nothing was installed");
    expect_program_untouched();
  }

  // The same old build, honestly published under its own version, is simply not newer; signed
  // for the offered release (fields in any order, tab-separated as minisign writes them), it is.
  publish({.version = "0.1.5", .program = old_build});
  auto offer = check_for_update(settings_);
  ASSERT_TRUE(offer);
  EXPECT_FALSE(*offer);
  const std::string program = program_printing("0.1.7");
  // Tab-separated fields in a different order from release_comment must still match.
  publish({.program = program,
           .signature = signer_->sign(
               program, false, "file:pavix\tplatform:" + platform + "\tversion:0.1.7")});
  Release r = check_expecting_offer();
  auto installed = download_and_install(r, nullptr);
  ASSERT_TRUE(installed) << installed.error().message;
  EXPECT_EQ(testing::run_and_capture(target_), "0.1.7\n");
}

TEST_F(UpdaterFlowTest, AnInstallThatCannotWriteFailsClearly) {
  publish({});
  Release r = check_expecting_offer();
  auto bytes = download_update(settings_, r, nullptr);
  ASSERT_TRUE(bytes) << bytes.error().message;

  UpdaterSettings missing = settings_;
  // The folder exists but the file does not; the install must fail, name the path and not create
  // the file.
  missing.target = dir_.path() / "bin" / "not-there";
  auto result = install_update(missing, *bytes);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, UpdateErrorKind::InstallFailed);
  EXPECT_NE(result.error().message.find("not-there"), std::string::npos);
  EXPECT_FALSE(fs::exists(missing.target));

  if (::geteuid() != 0) {
    // Folder permissions do not bind root, so this half runs only for other users.
    fs::permissions(target_.parent_path(), fs::perms(0555));
    result = install_update(settings_, *bytes);
    // Restored before the assertions, so an early ASSERT return cannot stop ScratchDir from
    // deleting the folder.
    fs::permissions(target_.parent_path(), fs::perms(0755));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, UpdateErrorKind::InstallFailed);
    expect_program_untouched();
  }
}

TEST_F(UpdaterFlowTest, AnInstallThroughALinkReplacesTheFileItNames) {
  fs::path link = dir_.path() / "pavix-link";
  // The link lives in the scratch root, so the program's folder still holds only the real file.
  fs::create_symlink(target_, link);
  publish({});
  Release r = check_expecting_offer();
  auto bytes = download_update(settings_, r, nullptr);
  ASSERT_TRUE(bytes);
  settings_.target = link;
  ASSERT_TRUE(install_update(settings_, *bytes));
  // The link must still be a link afterwards, and the file it names must hold the new build.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(testing::run_and_capture(target_), "0.1.7\n");
}

}  // namespace
}  // namespace pavix::updater
