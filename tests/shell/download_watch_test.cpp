// Followed page downloads: only the download of the very address the page named tells it
// anything, once; the follow call's checks; the messages as the page reads them.
#include "shell/download_watch.h"

#include <gtest/gtest.h>

#include "shell/bridge_router.h"
#include "shell/resource_table.h"
#include "shell/shell_texts.h"

namespace pavix::shell {
namespace {

constexpr const char* kUrl = "blob:pavix://localhost/4f1c8a2e-0d7b-4a8e-9c33-1b2f7e6a9d10";

// Collects what a sink was told.
struct Heard {
  // Messages in the order the sink received them.
  std::vector<std::string> messages;
  // The sink captures this, so Heard must outlive every sink and outcome made from it. Each test
  // keeps both in the same scope.
  OutcomeSink sink() {
    return [this](std::string message) { messages.push_back(std::move(message)); };
  }
};

// claim matches only the exact followed string. A suffix, a prefix, another origin or an empty
// address gets an empty sink, and a matching claim uses up the entry.
TEST(DownloadWatch, OnlyTheNamedAddressClaimsItsRequestAndOnlyOnce) {
  struct Case {
    const char* name;
    std::string started;
  } unclaimed[] = {
      {"a download the page never named", "blob:pavix://localhost/other"},
      {"a longer address", std::string(kUrl) + "#x"},
      {"a shorter address", std::string(kUrl).substr(0, 30)},
      {"another origin's blob of the same id",
       "blob:null/4f1c8a2e-0d7b-4a8e-9c33-1b2f7e6a9d10"},
      {"no address", ""},
  };
  for (const Case& c : unclaimed) {
    // A fresh watch per case, so a claim made in an earlier case cannot hide an entry from a later
    // one.
    DownloadWatch watch;
    Heard heard;
    watch.follow(kUrl, heard.sink());
    // An unmatched claim must leave the followed entry in place, as the claim that follows shows.
    EXPECT_FALSE(watch.claim(c.started)) << c.name;
    OutcomeSink sink = watch.claim(kUrl);
    ASSERT_TRUE(sink) << c.name << ": the page's own download still claims";
    EXPECT_FALSE(watch.claim(kUrl)) << c.name << ": a second download of it tells nobody";
  }
}

// Follows kMaxPending + 1 addresses without any download. The oldest, 0, is dropped, and each of
// the kMaxPending newer ones can still be claimed.
TEST(DownloadWatch, KeepsOnlyTheNewestRequestsOfAPageThatNeverDownloads) {
  DownloadWatch watch;
  Heard heard;
  for (size_t i = 0; i <= DownloadWatch::kMaxPending; ++i) {
    watch.follow("blob:pavix://localhost/" + std::to_string(i), heard.sink());
  }
  EXPECT_FALSE(watch.claim("blob:pavix://localhost/0"));
  for (size_t i = 1; i <= DownloadWatch::kMaxPending; ++i) {
    EXPECT_TRUE(watch.claim("blob:pavix://localhost/" + std::to_string(i))) << i;
  }
}

// Only the first of failed or finished reaches the sink, and the later signal is ignored. ended()
// is true after either one.
TEST(DownloadOutcome, TellsExactlyOneEnd) {
  const std::string failed = failed_message("No space left on device", "/home/u/Downloads");
  const std::string finished = finished_message("/home/u/Downloads/b.pavix");
  struct Case {
    const char* name;
    std::function<void(DownloadOutcome&)> signals;
    std::vector<std::string> told;
  } cases[] = {
      {"failed, then the engine's finished",
       [](DownloadOutcome& o) {
         o.failed("No space left on device", "/home/u/Downloads");
         o.finished("/home/u/Downloads/b.pavix");
       },
       {failed}},
      {"finished", [](DownloadOutcome& o) { o.finished("/home/u/Downloads/b.pavix"); }, {finished}},
      {"finished, then a late failure",
       [](DownloadOutcome& o) {
         o.finished("/home/u/Downloads/b.pavix");
         o.failed("No space left on device", "/home/u/Downloads");
       },
       {finished}},
  };
  for (const Case& c : cases) {
    Heard heard;
    DownloadOutcome outcome(heard.sink());
    // followed() is true because the outcome was built with a sink.
    EXPECT_TRUE(outcome.followed());
    c.signals(outcome);
    EXPECT_TRUE(outcome.ended()) << c.name;
    EXPECT_EQ(heard.messages, c.told) << c.name;
  }
  // A default-built outcome has no sink: failed ends it but tells nobody.
  DownloadOutcome unheard;
  unheard.failed("x", "y");
  EXPECT_FALSE(unheard.followed());
  EXPECT_TRUE(unheard.ended());
}

// An empty reason is replaced by texts::kDownloadFailedUnsaid, while a non-empty one is passed on
// as it is. Both go through failed_message with the folder.
TEST(DownloadOutcome, AFailureWithoutWordsIsToldInTheShellsOwn) {
  struct Case {
    const char* reason;
    const char* told;
  } cases[] = {
      {"", texts::kDownloadFailedUnsaid},
      {"No space left on device", "No space left on device"},
  };
  for (const Case& c : cases) {
    Heard heard;
    DownloadOutcome outcome(heard.sink());
    outcome.failed(c.reason, "/home/u/Downloads");
    EXPECT_EQ(heard.messages, std::vector<std::string>{failed_message(c.told, "/home/u/Downloads")})
        << '"' << c.reason << '"';
  }
}

// The engine failed the first start before it had any data: the page hears only how the start
// that takes its place ends, under the page's name, and the count of starts goes with it.
TEST(DownloadOutcome, AStartHandedOnTellsNothingAndTheNextStartTellsOnce) {
  // Follows the address under the page's file name, and the first download claims it.
  DownloadWatch watch;
  Heard heard;
  watch.follow(kUrl, heard.sink(), "b.pavix");
  DownloadOutcome first(watch.claim(kUrl));
  // hand_on gives up first's sink to a new follow of the same address with restart count 1.
  // first's later failed and finished then have nobody to tell.
  watch.follow(kUrl, first.hand_on(), "b.pavix", 1);
  first.failed("", "/home/u/Downloads");
  first.finished("/home/u/Downloads/b.pavix");
  EXPECT_TRUE(heard.messages.empty()) << "the failed start is not the page's outcome";
  // After handing on, first holds an empty sink, so a second hand_on returns nothing.
  EXPECT_FALSE(first.hand_on()) << "a start handed on has nothing left to hand";

  EXPECT_EQ(watch.file_name_of(kUrl), "b.pavix");
  // restarts_of gives the count passed to the pending follow. Once that follow is claimed, the
  // entry is gone and it reads 0.
  EXPECT_EQ(watch.restarts_of(kUrl), 1u);
  DownloadOutcome second(watch.claim(kUrl));
  EXPECT_EQ(watch.restarts_of(kUrl), 0u) << "claimed: no longer waited for";
  // The second start tells finished once, and its late failure is dropped.
  second.finished("/home/u/Downloads/b.pavix");
  second.failed("late", "/x");
  EXPECT_EQ(heard.messages,
            std::vector<std::string>{finished_message("/home/u/Downloads/b.pavix")});
}

// The path holds a quote, a newline and a backslash. Parsing the JSON back must give them
// unchanged, so the message builders escape them.
TEST(DownloadMessages, CarryPathReasonAndFolderAsTheyAre) {
  const std::string path = "/home/u/Down \"loads\"\n/pavix_backup_2026-01-02 (1).pavix";
  auto finished = json::parse_value(finished_message(path));
  ASSERT_TRUE(finished);
  EXPECT_EQ(finished->find("event")->as_string(), "Finished");
  EXPECT_EQ(finished->find("data")->find("path")->as_string(), path);

  auto failed = json::parse_value(failed_message("Read-only file system", "/mnt/ro\\x"));
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->find("event")->as_string(), "Failed");
  EXPECT_EQ(failed->find("data")->find("reason")->as_string(), "Read-only file system");
  EXPECT_EQ(failed->find("data")->find("folder")->as_string(), "/mnt/ro\\x");
}

// Stands in for the plugin context. It records resolve and reject answers with ok and err
// prefixes, records emitted messages with their channel id, and runs spawned work at once so its
// effects are there to check.
class RecordingContext final : public PluginContext {
 public:
  void resolve(std::string answer) override {
    answers.push_back("ok " + answer);
  }
  void reject(std::string value) override {
    answers.push_back("err " + value);
  }
  void emit(uint32_t id, std::string message) override {
    emitted.emplace_back(id, std::move(message));
  }
  void spawn(std::function<void()> work) override {
    work();
  }
  ResourceTable& resources() override {
    return table;
  }
  std::vector<std::string> answers;
  std::vector<std::pair<uint32_t, std::string>> emitted;
  ResourceTable table;
};

TEST(DownloadPlugin, FollowsABlobForAChannelAndSaysWhereTheFileWillGo) {
  PluginRegistry registry;
  DownloadWatch watch;
  // The callback gives the folder that the handler reports back to the page.
  register_download_plugin(registry, watch, [] { return std::string("/home/u/Downloads"); });
  // The follow handler is found under the name "plugin:event|listen".
  const PluginHandler* follow = registry.find("plugin:event|listen");
  ASSERT_NE(follow, nullptr);

  // Refusal answers are the shell texts turned into JSON strings, with err in front.
  const std::string bad_event = "err " + json_string(texts::kDownloadEventUnknown);
  const std::string bad_url = "err " + json_string(texts::kDownloadUrlMissing);
  const std::string bad_channel = "err " + json_string(texts::kDownloadChannelMissing);
  // Each refused call gets one field wrong. The event is missing or different, the url is missing,
  // not a string or not a blob: address, the handler lacks the "__CHANNEL__:" prefix, or fileName
  // is not a string.
  struct Case {
    const char* args;
    std::string answer;
  } refused[] = {
      {R"({"url":"blob:pavix://localhost/x","handler":"__CHANNEL__:3"})", bad_event},
      {R"({"event":"window-focus","url":"blob:pavix://localhost/x","handler":"__CHANNEL__:3"})",
       bad_event},
      {R"({"event":"download-ended","handler":"__CHANNEL__:3"})", bad_url},
      {R"({"event":"download-ended","url":7,"handler":"__CHANNEL__:3"})", bad_url},
      {R"({"event":"download-ended","url":"pavix://localhost/index.html","handler":"__CHANNEL__:3"})",
       bad_url},
      {R"({"event":"download-ended","url":"https://example.com/b.pavix","handler":"__CHANNEL__:3"})",
       bad_url},
      {R"({"event":"download-ended","url":"blob:pavix://localhost/x"})", bad_channel},
      {R"({"event":"download-ended","url":"blob:pavix://localhost/x","handler":"3"})", bad_channel},
      {R"({"event":"download-ended","url":"blob:pavix://localhost/x","handler":"__CHANNEL__:3",)"
       R"("fileName":7})",
       "err " + json_string(texts::kDownloadFileNameInvalid)},
  };
  for (const Case& c : refused) {
    auto context = std::make_shared<RecordingContext>();
    (*follow)(*json::parse_value(c.args), context);
    EXPECT_EQ(context->answers, std::vector<std::string>{c.answer}) << c.args;
    // A refused call must leave nothing followed for that address.
    EXPECT_FALSE(watch.claim("blob:pavix://localhost/x")) << c.args;
  }

  auto context = std::make_shared<RecordingContext>();
  (*follow)(*json::parse_value(std::string(R"({"event":"download-ended","url":")") + kUrl +
                               R"(","handler":"__CHANNEL__:3"})"),
            context);
  // An accepted call resolves with the download folder straight away and emits nothing yet.
  EXPECT_EQ(context->answers, std::vector<std::string>{R"(ok {"folder":"/home/u/Downloads"})"});
  EXPECT_TRUE(context->emitted.empty()) << "nothing is told before the download ends";
  EXPECT_EQ(watch.file_name_of(kUrl), "") << "no name given, none to start it under";
  // The outcome emits on channel 3, the number after "__CHANNEL__:", and only once, although
  // finished and failed both come.
  DownloadOutcome outcome(watch.claim(kUrl));
  outcome.finished("/home/u/Downloads/b.pavix");
  outcome.failed("late", "/x");
  ASSERT_EQ(context->emitted.size(), 1u);
  EXPECT_EQ(context->emitted[0].first, 3u);
  EXPECT_EQ(context->emitted[0].second, finished_message("/home/u/Downloads/b.pavix"));

  // The page's name for the file goes with the address until its download claims it.
  (*follow)(*json::parse_value(std::string(R"({"event":"download-ended","url":")") + kUrl +
                               R"(","handler":"__CHANNEL__:4","fileName":"b.pavix"})"),
            std::make_shared<RecordingContext>());
  // The fileName stays with the address until a claim takes it, and other addresses have none.
  EXPECT_EQ(watch.file_name_of(kUrl), "b.pavix");
  EXPECT_EQ(watch.file_name_of("blob:pavix://localhost/other"), "");
  EXPECT_TRUE(watch.claim(kUrl));
  EXPECT_EQ(watch.file_name_of(kUrl), "");
}

}  // namespace
}  // namespace pavix::shell
