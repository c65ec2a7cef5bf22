// The page bridge: program commands to the command entry, plugin commands through the
// permission check to their handlers, and one envelope answer for every message.
#include "shell/bridge_router.h"

#include <gtest/gtest.h>

#include "commands/bridge_texts.h"
#include "vault/record_json.h"
#include "shell/download_watch.h"
#include "shell/resource_table.h"
#include "shell/shell_texts.h"

namespace pavix::shell {
namespace {

// Keeps every envelope the router sends and every channel message it emits, so a test can assert
// exactly one answer per message.
class RecordingReply final : public BridgeReply {
 public:
  void send(std::string envelope) override {
    envelopes.push_back(std::move(envelope));
  }
  void emit(uint32_t id, std::string message) override {
    emitted.emplace_back(id, std::move(message));
  }
  std::vector<std::string> envelopes;
  std::vector<std::pair<uint32_t, std::string>> emitted;
};

// Turns resolve and reject into ok and err envelopes on the same reply, and runs spawned work at
// once. Everything a handler produces is therefore recorded before handle returns.
class ReplyingContext final : public PluginContext {
 public:
  explicit ReplyingContext(std::shared_ptr<BridgeReply> reply) : reply_(std::move(reply)) {}
  void resolve(std::string answer) override {
    reply_->send(ok_envelope(answer));
  }
  void reject(std::string value) override {
    reply_->send(err_envelope(value));
  }
  void emit(uint32_t id, std::string message) override {
    reply_->emit(id, std::move(message));
  }
  void spawn(std::function<void()> work) override {
    work();
  }
  ResourceTable& resources() override {
    return table_;
  }

 private:
  std::shared_ptr<BridgeReply> reply_;
  ResourceTable table_;
};

// The refusal text that the Harness permission check builds for plugin:window|close, a key it does
// not allow.
constexpr const char* kAclText = "Command plugin:window|close not allowed by ACL";

// Registers one plugin command, plugin:updater|check. Its handler saves its arguments as JSON,
// emits a Started event when onEvent names a channel, then resolves with null.
struct Harness {
  Harness() {
    plugins.add("plugin:updater|check", [this](const json::Value& args,
                                               std::shared_ptr<PluginContext> context) {
      plugin_args = json::to_json(args);
      if (auto channel = channel_id_of(args.find("onEvent") ? *args.find("onEvent")
                                                            : json::Value())) {
        context->emit(*channel, "{\"event\":\"Started\"}");
      }
      context->resolve("null");
    });
  }

  // Builds a new router for each message. Its permission check allows plugin:updater| keys only
  // from a local caller and refuses all else with an ACL text. Its command entry records each name
  // and answers only get_settings; it returns false for the rest, which the router answers as not
  // found.
  std::shared_ptr<RecordingReply> send(std::string_view message, bool local = true,
                                       std::string_view label = "main") {
    BridgeRouter router(
        [](std::string_view key, std::string_view, bool local) -> std::optional<std::string> {
          if (local && key.starts_with("plugin:updater|")) {
            return std::nullopt;
          }
          return "Command " + std::string(key) + " not allowed by ACL";
        },
        plugins,
        [this](CommandCall& call) {
          commands.push_back(call.name);
          if (auto* read = std::get_if<GroupsPayload>(&call.payload)) {
            // For a groups payload it records "text N" when the router kept the groups as text
            // (counted by parsing that text), or "read N" when the router parsed them into a list.
            read_groups.push_back(read->groups_text
                                      ? "text " + std::to_string(groups_from_slice(*read->groups_text)->size())
                                      : "read " + std::to_string(read->groups.size()));
          }
          if (call.name != "get_settings") {
            return false;
          }
          // The router must hand each command the app handle it was built with.
          EXPECT_EQ(call.app, &handle);
          call.responder->resolve("{\"theme\":\"system\"}");
          return true;
        },
        [](std::shared_ptr<BridgeReply> reply) {
          return std::make_shared<ReplyingContext>(std::move(reply));
        },
        &handle, nullptr);
    auto reply = std::make_shared<RecordingReply>();
    router.handle(message, Caller{label, local}, reply);
    return reply;
  }

  // Every member returns a fixed value: no data directory, version "0.0.0", and "no" from restart.
  struct NoHandle final : AppHandle {
    std::expected<std::filesystem::path, std::string> app_data_dir() const override {
      return std::unexpected("none");
    }
    std::string package_version() const override {
      return "0.0.0";
    }
    std::string restart() override {
      return "no";
    }
  } handle;
  PluginRegistry plugins;
  std::vector<std::string> commands;
  // For each call whose groups skipped the value tree: taken as their text or read straight,
  // and how many.
  std::vector<std::string> read_groups;
  std::string plugin_args;
};

// The error text is encoded as a JSON string first, because the envelope carries a JSON value.
std::string err_text(std::string_view text) {
  return err_envelope(json_string(text));
}

TEST(BridgeRouter, AnswersEveryMessageWithOneEnvelope) {
  using namespace std::string_literals;
  // Command names are case-sensitive, and a missing args is accepted. A permitted but unregistered
  // plugin key gets its own "not available" error. Anything after the closing brace, including a
  // NUL, makes the message malformed. save_groups with an empty list still reaches the command
  // entry, which here answers not found.
  struct Case {
    std::string message;
    std::string envelope;
  } cases[] = {
      {R"({"cmd":"get_settings","args":{}})", R"({"ok":{"theme":"system"}})"},
      {R"({"cmd":"get_settings"})", R"({"ok":{"theme":"system"}})"},
      {R"({"cmd":"Get_settings","args":{}})", err_text(bridge_texts::not_found("Get_settings"))},
      {R"({"cmd":"plugin:window|close","args":{}})", err_text(kAclText)},
      {R"({"cmd":"plugin:updater|install","args":{}})",
       err_text("plugin command plugin:updater|install is not available in this build")},
      {R"({"cmd":"plugin:updater|check","args":{"x":1}})", R"({"ok":null})"},
      {R"(not json)", err_text("malformed bridge message")},
      {R"({"args":{}})", err_text("malformed bridge message")},
      {R"({"cmd":7})", err_text("malformed bridge message")},
      {R"({"cmd":"save_groups","args":{"groups":[]}})",
       err_text(bridge_texts::not_found("save_groups"))},
      {R"({"cmd":"save_groups","args":{"groups":[]}} x)", err_text("malformed bridge message")},
      // A NUL is a stray character like any other, on both readers.
      {"{\"cmd\":\"get_settings\",\"args\":{}}\0"s, err_text("malformed bridge message")},
      {"{\"cmd\":\"get_settings\"}\0{\"cmd\":\"x\"}"s, err_text("malformed bridge message")},
      {"{\"cmd\":\"get_settings\",\0\"args\":{}}"s, err_text("malformed bridge message")},
      {"{\"cmd\":\"save_groups\",\"args\":{\"groups\":[]}}\0 x"s,
       err_text("malformed bridge message")},
      {"{\"cmd\":\"save_groups\",\"args\":{\"groups\":[]\0}}"s,
       err_text("malformed bridge message")},
  };
  // A new Harness per case keeps one case's recorded calls out of the next.
  for (const Case& c : cases) {
    Harness harness;
    auto reply = harness.send(c.message);
    EXPECT_EQ(reply->envelopes, std::vector<std::string>{c.envelope}) << c.message;
  }
}

TEST(BridgeRouter, RoutesByPrefixAndPassesArguments) {
  Harness harness;
  harness.send(R"({"cmd":"plugin:updater|check","args":{"onEvent":"__CHANNEL__:42"}})");
  EXPECT_EQ(harness.plugin_args, R"({"onEvent":"__CHANNEL__:42"})");
  EXPECT_TRUE(harness.commands.empty()) << "plugin calls never reach the command entry";

  auto refused = harness.send(R"({"cmd":"plugin:window|set_title","args":{}})");
  EXPECT_TRUE(harness.commands.empty()) << "a refused plugin call is not a program command";

  // A program command reaches the entry under its own name, whatever its arguments hold.
  harness.send(R"({"cmd":"lock_app","args":{"anything":true}})");
  EXPECT_EQ(harness.commands, std::vector<std::string>{"lock_app"});
}

TEST(BridgeRouter, OnlyAPlainSaveGroupsMessageHasItsGroupsReadStraight) {
  constexpr const char* kGroup = R"({"id":"g","name":"n","columns":[],"rows":[]})";
  struct Case {
    std::string message;
    std::vector<std::string> read_groups;
  } cases[] = {
      {std::string(R"({"cmd":"save_groups","args":{"groups":[)") + kGroup + "," + kGroup + "]}}",
       {"text 2"}},
      {std::string(R"( {"args":{"groups":[)") + kGroup + R"(]},"cmd":"save_groups"} )", {"text 1"}},
      {R"({"cmd":"save_groups","args":{"groups":[{"name":"n","id":"g","columns":[],"rows":[]}]}})",
       {"read 1"}},
      {R"({"cmd":"save_groups","args":{"groups":[],"groups":[]}})", {}},
      {R"({"cmd":"save_groups","args":{"groups":[]},"extra":1})", {}},
      {R"({"cmd":"save_groups","args":{"groups":[{"id":"g","name":"n","columns":[],"rows":[],)"
       R"("x":0}]}})",
       {}},
      {R"({"cmd":"lock_app","args":{"groups":[]}})", {}},
  };
  for (const Case& c : cases) {
    Harness harness;
    auto reply = harness.send(c.message);
    EXPECT_EQ(harness.read_groups, c.read_groups) << c.message;
    EXPECT_EQ(harness.commands.size(), 1u) << c.message;
    EXPECT_EQ(reply->envelopes.size(), 1u) << c.message;
  }
}

TEST(BridgeRouter, ChannelMessagesGoToTheNamedChannel) {
  Harness harness;
  // The channel id 42 comes from the onEvent argument, and the message text reaches the reply
  // unchanged.
  auto reply = harness.send(R"({"cmd":"plugin:updater|check","args":{"onEvent":"__CHANNEL__:42"}})");
  ASSERT_EQ(reply->emitted.size(), 1u);
  EXPECT_EQ(reply->emitted[0].first, 42u);
  EXPECT_EQ(reply->emitted[0].second, R"({"event":"Started"})");
}

// For a non-local caller, program commands, unknown names and save_groups are all refused as not
// local. A plugin call is refused by the permission check first and so carries its ACL text.
// Nothing reaches a handler.
TEST(BridgeRouter, ForeignCallerRunsNothing) {
  struct Case {
    const char* message;
    std::string envelope;
  } cases[] = {
      {R"({"cmd":"get_settings"})", err_text(texts::kNotLocalOrigin)},
      {R"({"cmd":"set_master_password","args":{"password":"x"}})", err_text(texts::kNotLocalOrigin)},
      {R"({"cmd":"no_such_command"})", err_text(texts::kNotLocalOrigin)},
      {R"({"cmd":"save_groups","args":{"groups":[]}})", err_text(texts::kNotLocalOrigin)},
      {R"({"cmd":"plugin:updater|check"})",
       err_text("Command plugin:updater|check not allowed by ACL")},
  };
  for (const Case& c : cases) {
    Harness harness;
    auto reply = harness.send(c.message, /*local=*/false);
    EXPECT_EQ(reply->envelopes, std::vector<std::string>{c.envelope}) << c.message;
    EXPECT_TRUE(harness.commands.empty()) << c.message;
    EXPECT_TRUE(harness.plugin_args.empty()) << c.message;
  }
}

// Here the permission check allows every key, yet the non-local plugin call still gets the
// not-local error. With the previous test, this shows plugin calls pass the permission check first
// and the origin check after it.
TEST(BridgeRouter, AForeignCallerIsRefusedEvenWhereThePermissionCheckWouldAllow) {
  PluginRegistry plugins;
  bool ran = false;
  plugins.add("plugin:updater|check", [&](const json::Value&, std::shared_ptr<PluginContext>) {
    ran = true;
  });
  BridgeRouter router([](std::string_view, std::string_view, bool) { return std::nullopt; },
                      plugins, [](CommandCall&) { return false; }, nullptr, nullptr, nullptr);
  auto reply = std::make_shared<RecordingReply>();
  router.handle(R"({"cmd":"plugin:updater|check"})", Caller{"main", false}, reply);
  EXPECT_EQ(reply->envelopes, std::vector<std::string>{err_text(texts::kNotLocalOrigin)});
  EXPECT_FALSE(ran);
}

// A frame inside the page, or any page not the program's own, cannot ask to hear a download:
// the download of the address it named tells no page script anything.
TEST(BridgeRouter, OnlyTheOwnPageHearsTheDownloadItNamed) {
  PluginRegistry plugins;
  DownloadWatch watch;
  // Downloads are reported against the folder "/dl".
  register_download_plugin(plugins, watch, [] { return std::string("/dl"); });
  BridgeRouter router([](std::string_view, std::string_view, bool) { return std::nullopt; },
                      plugins, [](CommandCall&) { return false; },
                      [](std::shared_ptr<BridgeReply> reply) {
                        return std::make_shared<ReplyingContext>(std::move(reply));
                      },
                      nullptr, nullptr);
  constexpr const char* kFollow =
      R"({"cmd":"plugin:event|listen","args":{"event":"download-ended",)"
      R"("url":"blob:pavix://localhost/1","handler":"__CHANNEL__:9"}})";

  auto foreign = std::make_shared<RecordingReply>();
  router.handle(kFollow, Caller{"main", false}, foreign);
  EXPECT_EQ(foreign->envelopes, std::vector<std::string>{err_text(texts::kNotLocalOrigin)});
  // After the refused listen, a claim for the named address is not followed, and finishing it
  // emits nothing to the foreign reply.
  DownloadOutcome unheard(watch.claim("blob:pavix://localhost/1"));
  EXPECT_FALSE(unheard.followed());
  unheard.finished("/dl/b.pavix");
  EXPECT_TRUE(foreign->emitted.empty());

  auto own = std::make_shared<RecordingReply>();
  router.handle(kFollow, Caller{"main", true}, own);
  // A local listen is answered with the download folder.
  EXPECT_EQ(own->envelopes, std::vector<std::string>{R"({"ok":{"folder":"/dl"}})"});
  // A download under another address is not reported to this listener.
  DownloadOutcome(watch.claim("blob:pavix://localhost/2")).finished("/dl/other.pavix");
  EXPECT_TRUE(own->emitted.empty()) << "a download the page did not name";
  // The named address's finish is emitted once, on channel 9, as the finished message for its
  // path.
  DownloadOutcome(watch.claim("blob:pavix://localhost/1")).finished("/dl/b.pavix");
  ASSERT_EQ(own->emitted.size(), 1u);
  EXPECT_EQ(own->emitted[0], std::make_pair(9u, finished_message("/dl/b.pavix")));
}

// A channel needs the exact case-sensitive prefix followed by decimal digits only, with a value
// that fits 32 bits: 4294967295 passes and 4294967296 does not. An empty number, trailing
// characters or a non-string value name no channel.
TEST(ChannelArgument, OnlyTheExactFormNamesAChannel) {
  struct Case {
    json::Value value;
    std::optional<uint32_t> id;
  } cases[] = {
      {json::Value::string("__CHANNEL__:0"), 0u},
      {json::Value::string("__CHANNEL__:4294967295"), 4294967295u},
      {json::Value::string("__CHANNEL__:4294967296"), std::nullopt},
      {json::Value::string("__CHANNEL__:"), std::nullopt},
      {json::Value::string("__CHANNEL__:12x"), std::nullopt},
      {json::Value::string("__channel__:1"), std::nullopt},
      {json::Value::uinteger(1), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(channel_id_of(c.value), c.id) << json::to_json(c.value);
  }
}

}  // namespace
}  // namespace pavix::shell
