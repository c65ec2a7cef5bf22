// The updater's plugin commands as the page calls them: JSON arguments, offers, channel
// messages and rejections, against the loopback HTTPS server.
#include "shell/updater/updater_plugin.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

#include "https_test_server.h"
#include "shell/resource_table.h"
#include "shell/shell_plugins.h"
#include "shell/updater/updater_texts.h"
#include "test_support.h"

namespace pavix::updater {
namespace {

namespace fs = std::filesystem;
using testing::Route;

// The first answer a call gave; answered stays false while neither resolve nor reject has reached
// the context, ok is true only for a resolve, and json holds either the answer or the rejection
// value as given.
struct Answer {
  bool answered = false;
  bool ok = false;
  std::string json;  // the answer, or the rejection value
};

// A call's context: answers and channel messages are recorded; spawned work waits in a queue
// until the test runs it, so a test decides what runs while an operation is pending.
class FakeContext : public shell::PluginContext {
 public:
  // Every call of one test shares the fixture's resource table and work queue through these
  // references, so an offer that check puts into the table is found by later calls, and work
  // spawned by any call waits in the one queue; both must outlive the context.
  FakeContext(shell::ResourceTable& table, std::deque<std::function<void()>>& queue)
      : table_(table), queue_(queue) {}
  // Resolve and reject both go through answer_once, so the first answer wins and every further one
  // is only counted.
  void resolve(std::string answer) override {
    answer_once(true, std::move(answer));
  }
  void reject(std::string rejection) override {
    answer_once(false, std::move(rejection));
  }
  // Messages are kept in emit order with their channel, which lets tests read the first as Started
  // and the last as Finished.
  void emit(uint32_t channel, std::string message) override {
    messages.emplace_back(channel, std::move(message));
  }
  // Nothing runs here: the work waits until run_queued, so a call made with run_work false leaves
  // its operation pending.
  void spawn(std::function<void()> work) override {
    queue_.push_back(std::move(work));
  }
  shell::ResourceTable& resources() override {
    return table_;
  }

  Answer answer;
  // Counts every resolve and reject, including those after the first, so a test can check that a
  // command answered exactly once.
  int answers = 0;
  std::vector<std::pair<uint32_t, std::string>> messages;

 private:
  // For example, a resolve followed by a reject leaves answers at 2 and answer.ok true.
  void answer_once(bool ok, std::string json) {
    ++answers;
    if (!answer.answered) {
      answer = Answer{true, ok, std::move(json)};
    }
  }
  shell::ResourceTable& table_;
  std::deque<std::function<void()>>& queue_;
};

// Rejections arrive as a JSON string value, so an expected text is encoded the same way before it
// is compared, quotes and escapes included.
std::string json_string(const std::string& text) {
  return json::to_json(json::Value::string(text));
}

class UpdaterPluginTest : public ::testing::Test {
 protected:
  // The installed program is a shell script that prints 0.1.6, matching current_version, so
  // run_and_capture on the target shows which version is installed after each step; the settings
  // point the updater at the loopback server's manifest, the signer's key and the test CA.
  void SetUp() override {
    const auto& pki = testing::test_pki();
    server_ = std::make_unique<testing::TestServer>(pki.cert_file, pki.key_file);
    signer_ = std::make_unique<testing::TestSigner>(dir_.path());
    target_ = dir_.path() / "bin" / "pavix";
    fs::create_directory(target_.parent_path());
    testing::write_file(target_, "#!/bin/sh\necho 0.1.6\n");
    // The script must be executable for run_and_capture to run it.
    fs::permissions(target_, fs::perms(0755));
    UpdaterSettings settings;
    settings.endpoint = server_->url("/pavix/latest.json");
    settings.pubkey = signer_->pubkey_setting();
    settings.current_version = "0.1.6";
    settings.target = target_;
    settings.ca_file = pki.ca_file;
    // The download's speed floor over 1 s instead of 30, for the trickling server.
    settings.download_limits.floor_window = std::chrono::seconds(1);
    register_updater_plugin(registry_, settings);
    // Both plugins share one registry, so resources|close can close an offer that updater|check
    // created.
    shell::register_resources_plugin(registry_);
  }

  void publish(const std::string& version, const std::string& program, bool content_length,
               const std::string& served = "") {
    // The signature is always made over program, while /dl may serve other bytes; passing a
    // non-empty served therefore publishes a manifest whose signature does not match the download.
    std::string manifest = R"({"version":")" + version +
                           R"(","pub_date":"2026-12-01","platforms":{")" +
                           std::string(current_platform()) + R"(":{"url":")" + server_->url("/dl") +
                           R"(","signature":")" +
                           signer_->sign(program, false, testing::release_comment(version)) +
                           R"("}}})";
    server_->set("/pavix/latest.json", Route{.body = manifest});
    // With content_length false the server omits the length, and the Started message then reports
    // null.
    server_->set(
        "/dl", Route{.body = served.empty() ? program : served, .content_length = content_length});
  }

  // Calls the command; returns its context once the handler and all spawned work have run.
  std::shared_ptr<FakeContext> call(const std::string& key, const std::string& args_json,
                                    bool run_work = true) {
    // Each call gets a fresh context, so answers and messages of one call never mix with
    // another's.
    auto ctx = std::make_shared<FakeContext>(table_, queue_);
    auto args = json::parse_value(args_json);
    EXPECT_TRUE(args) << args_json;
    const shell::PluginHandler* handler = registry_.find(key);
    EXPECT_NE(handler, nullptr) << key;
    // An argument that fails to parse, or an unknown key, fails the test and the handler is not
    // called, leaving the answer unanswered.
    if (handler != nullptr && args) {
      (*handler)(*args, ctx);
    }
    // With run_work false the spawned work stays queued, so a second call can be made while the
    // first operation is pending.
    if (run_work) {
      run_queued();
    }
    return ctx;
  }

  void run_queued() {
    while (!queue_.empty()) {
      // The work is moved out before pop_front destroys its slot; work that spawns more work
      // pushes onto the same queue and the loop runs it as well.
      auto work = std::move(queue_.front());
      queue_.pop_front();
      work();
    }
  }

  // Returns 0 after recording a failure when no offer came, so the calls that follow fail in the
  // plugin instead of the test crashing.
  uint64_t offer_rid() {
    auto ctx = call("plugin:updater|check", "{}");
    EXPECT_TRUE(ctx->answer.ok) << ctx->answer.json;
    auto offer = json::parse_value(ctx->answer.json);
    if (!offer || offer->find("rid") == nullptr) {
      ADD_FAILURE() << "no offer: " << ctx->answer.json;
      return 0;
    }
    return offer->find("rid")->as_uint();
  }

  // For rid 3 the default gives {"rid":3,"onEvent":"__CHANNEL__:7"}; an empty extra gives
  // {"rid":3} for commands that take no channel, such as install and resources|close.
  std::string rid_args(uint64_t rid, const char* extra = R"(,"onEvent":"__CHANNEL__:7")") {
    return R"({"rid":)" + std::to_string(rid) + extra + "}";
  }

  // Members are destroyed in reverse order, so the scratch directory is removed only after the
  // server and signer that use its files.
  testing::ScratchDir dir_;
  std::unique_ptr<testing::TestServer> server_;
  std::unique_ptr<testing::TestSigner> signer_;
  fs::path target_;
  shell::PluginRegistry registry_;
  shell::ResourceTable table_;
  std::deque<std::function<void()>> queue_;
};

// A script that prints 0.1.7, made longer by 5000 filler characters on a comment line; its size is
// what Started and the sum of chunk lengths are compared against.
const std::string kNewProgram = "#!/bin/sh\necho 0.1.7\n#" + std::string(5000, 'x') + "\n";

TEST_F(UpdaterPluginTest, CheckAnswersNullWithoutANewerVersion) {
  // The published version equals current_version, so no offer is made and check resolves with
  // null.
  publish("0.1.6", kNewProgram, true);
  auto ctx = call("plugin:updater|check", "{}");
  EXPECT_TRUE(ctx->answer.ok);
  EXPECT_EQ(ctx->answer.json, "null");
}

TEST_F(UpdaterPluginTest, CheckAnswersTheOfferAndDownloadAndInstallReportsProgress) {
  // The target is rewritten to 0.1.6 on each pass, so the second pass installs again rather than
  // finding 0.1.7 already in place.
  for (bool content_length : {true, false}) {
    SCOPED_TRACE(content_length ? "with length" : "without length");
    testing::write_file(target_, "#!/bin/sh\necho 0.1.6\n");
    publish("0.1.7", kNewProgram, content_length);
    auto check = call("plugin:updater|check", "{}");
    ASSERT_TRUE(check->answer.ok) << check->answer.json;
    auto offer = json::parse_value(check->answer.json);
    ASSERT_TRUE(offer && offer->is_object());
    ASSERT_TRUE(offer->find("rid") && offer->find("rid")->is_uint());
    EXPECT_EQ(json::to_json(*offer->find("version")), R"("0.1.7")");
    EXPECT_EQ(json::to_json(*offer->find("currentVersion")), R"("0.1.6")");
    EXPECT_EQ(json::to_json(*offer->find("date")), R"("2026-12-01")");
    EXPECT_EQ(offer->find("body"), nullptr) << "a manifest without notes has no body";
    ASSERT_NE(offer->find("rawJson"), nullptr);
    EXPECT_NE(offer->find("rawJson")->find("platforms"), nullptr);

    auto run = call("plugin:updater|download_and_install", rid_args(offer->find("rid")->as_uint()));
    ASSERT_TRUE(run->answer.ok) << run->answer.json;
    EXPECT_EQ(run->answer.json, "null");
    // Exactly one answer: download_and_install neither resolves twice nor rejects after resolving.
    EXPECT_EQ(run->answers, 1);
    EXPECT_EQ(testing::run_and_capture(target_), "0.1.7\n");

    const auto& m = run->messages;
    ASSERT_GE(m.size(), 3u);
    // With a length, Started carries the body size; without one, contentLength is null.
    std::string length = content_length ? std::to_string(kNewProgram.size()) : "null";
    EXPECT_EQ(m.front().second,
              R"({"data":{"contentLength":)" + length + R"(},"event":"Started"})");
    EXPECT_EQ(m.back().second, R"({"event":"Finished"})");
    uint64_t total = 0;
    for (size_t i = 0; i < m.size(); ++i) {
      EXPECT_EQ(m[i].first, 7u) << "every message goes to the call's channel";
      // The first and last messages were checked above; every message between them must be
      // Progress, and their chunk lengths must add up to the whole body.
      if (i == 0 || i + 1 == m.size()) {
        continue;
      }
      auto msg = json::parse_value(m[i].second);
      ASSERT_TRUE(msg);
      ASSERT_EQ(json::to_json(*msg->find("event")), R"("Progress")") << m[i].second;
      total += msg->find("data")->find("chunkLength")->as_uint();
    }
    EXPECT_EQ(total, kNewProgram.size());
  }
}

TEST_F(UpdaterPluginTest, ARefusedDownloadRejectsWithItsTextAndInstallsNothing) {
  // /dl serves a different script than the one signed, so verification refuses it.
  publish("0.1.7", kNewProgram, true, "#!/bin/sh\necho evil\n");
  uint64_t rid = offer_rid();
  auto run = call("plugin:updater|download_and_install", rid_args(rid));
  ASSERT_TRUE(run->answer.answered);
  EXPECT_FALSE(run->answer.ok);
  EXPECT_EQ(run->answer.json, json_string(texts::kVerifyFailed));
  // A verification failure still ends with Finished, since the download itself completed.
  EXPECT_EQ(run->messages.back().second, R"({"event":"Finished"})");
  EXPECT_EQ(testing::run_and_capture(target_), "0.1.6\n");

  // The offer stays: a retry runs the whole attempt again.
  publish("0.1.7", kNewProgram, true);
  server_->set("/dl", Route{.body = kNewProgram});
  // A new check gives a fresh rid, and the retry runs on that offer.
  auto retry = call("plugin:updater|check", "{}");
  uint64_t fresh = json::parse_value(retry->answer.json)->find("rid")->as_uint();
  auto second = call("plugin:updater|download_and_install", rid_args(fresh));
  EXPECT_TRUE(second->answer.ok) << second->answer.json;
  EXPECT_EQ(testing::run_and_capture(target_), "0.1.7\n");
}

TEST_F(UpdaterPluginTest, ATricklingDownloadRejectsWithTheTransferErrorAndCanBeRetried) {
  using namespace std::chrono_literals;
  const std::string program = "#!/bin/sh\necho 0.1.7\n#" + std::string(100, 't') + "\n";
  publish("0.1.7", program, true);
  // The body is re-served with a 30 ms trickle, which together with the 1 s floor window set in
  // SetUp makes the download fail its speed floor.
  server_->set("/dl", Route{.body = program, .trickle = 30ms});
  uint64_t rid = offer_rid();
  auto run = call("plugin:updater|download_and_install", rid_args(rid));
  ASSERT_TRUE(run->answer.answered) << "the dialog would stay busy";
  EXPECT_FALSE(run->answer.ok);
  // The rejection is a JSON string whose text begins with kNetwork and may go on with more detail.
  EXPECT_TRUE(run->answer.json.starts_with("\"" + std::string(texts::kNetwork))) << run->answer.json;
  for (const auto& message : run->messages) {
    EXPECT_NE(message.second, R"({"event":"Finished"})");
  }
  EXPECT_EQ(testing::run_and_capture(target_), "0.1.6\n");

  // Not left busy: the retry runs the whole attempt again.
  server_->set("/dl", Route{.body = program});
  // The same rid is used again, which shows the failed attempt released the offer instead of
  // leaving it busy.
  auto retry = call("plugin:updater|download_and_install", rid_args(rid));
  EXPECT_TRUE(retry->answer.ok) << retry->answer.json;
  EXPECT_EQ(testing::run_and_capture(target_), "0.1.7\n");
}

TEST_F(UpdaterPluginTest, AClosedOfferCannotBeInstalled) {
  publish("0.1.7", kNewProgram, true);
  uint64_t rid = offer_rid();
  // Closing the rid through the resources plugin removes the offer from the shared table.
  auto close = call("plugin:resources|close", rid_args(rid, ""));
  EXPECT_TRUE(close->answer.ok) << close->answer.json;
  auto run = call("plugin:updater|download_and_install", rid_args(rid));
  EXPECT_FALSE(run->answer.ok);
  EXPECT_EQ(run->answer.json, json_string(texts::kUnknownResource));
  // The only request the server saw is check's manifest fetch.
  EXPECT_TRUE(server_->requests().size() == 1) << "nothing was downloaded";
}

TEST_F(UpdaterPluginTest, MalformedArgumentsAreRejected) {
  publish("0.1.7", kNewProgram, true);
  uint64_t rid = offer_rid();
  const std::string r = std::to_string(rid);
  // Each rejection is kBadArguments followed by the name of the offending field: rid missing,
  // given as a string, negative, or at 4294967296, one past the 32-bit range; onEvent missing, not
  // in the __CHANNEL__:n form, or a number.
  const std::pair<std::string, std::string> kCases[] = {
      {"{}", "rid"},
      {R"({"rid":")" + r + R"(","onEvent":"__CHANNEL__:7"})", "rid"},
      {R"({"rid":-1,"onEvent":"__CHANNEL__:7"})", "rid"},
      {R"({"rid":4294967296,"onEvent":"__CHANNEL__:7"})", "rid"},
      {R"({"rid":)" + r + "}", "onEvent"},
      {R"({"rid":)" + r + R"(,"onEvent":"channel 7"})", "onEvent"},
      {R"({"rid":)" + r + R"(,"onEvent":7})", "onEvent"},
  };
  for (const auto& [args, field] : kCases) {
    auto run = call("plugin:updater|download_and_install", args);
    EXPECT_FALSE(run->answer.ok) << args;
    EXPECT_EQ(run->answer.json, json_string(std::string(texts::kBadArguments) + field)) << args;
  }
  // No malformed call may touch the installed program.
  EXPECT_EQ(testing::run_and_capture(target_), "0.1.6\n");
}

TEST_F(UpdaterPluginTest, DownloadThenInstallAsSeparateCalls) {
  publish("0.1.7", kNewProgram, true);
  uint64_t rid = offer_rid();
  // Install before any download is refused with kNotDownloaded.
  auto early = call("plugin:updater|install", rid_args(rid, ""));
  EXPECT_EQ(early->answer.json, json_string(texts::kNotDownloaded));

  auto download = call("plugin:updater|download", rid_args(rid));
  ASSERT_TRUE(download->answer.ok) << download->answer.json;
  EXPECT_EQ(download->messages.back().second, R"({"event":"Finished"})");
  EXPECT_EQ(testing::run_and_capture(target_), "0.1.6\n") << "a download alone installs nothing";

  auto install = call("plugin:updater|install", rid_args(rid, ""));
  ASSERT_TRUE(install->answer.ok) << install->answer.json;
  EXPECT_EQ(testing::run_and_capture(target_), "0.1.7\n");
}

TEST_F(UpdaterPluginTest, ASecondStartOfTheSameOfferIsRefusedWhileTheFirstRuns) {
  publish("0.1.7", kNewProgram, true);
  uint64_t rid = offer_rid();
  // Both calls leave their work queued, so the second arrives while the first is still pending.
  auto first = call("plugin:updater|download_and_install", rid_args(rid), false);
  auto second = call("plugin:updater|download_and_install", rid_args(rid), false);
  // The first has not answered yet, while the second is rejected with kBusy at once, without
  // waiting for queued work.
  EXPECT_FALSE(first->answer.answered);
  EXPECT_FALSE(second->answer.ok);
  EXPECT_EQ(second->answer.json, json_string(texts::kBusy));
  run_queued();
  EXPECT_TRUE(first->answer.ok) << first->answer.json;
  // Once finished, the offer can be started again (a retry after a failed relaunch).
  auto again = call("plugin:updater|download_and_install", rid_args(rid));
  EXPECT_TRUE(again->answer.ok) << again->answer.json;
}

}  // namespace
}  // namespace pavix::updater
