// The opener's open_url with its scope check, and resources|close.
#include "shell/shell_plugins.h"

#include <gtest/gtest.h>

#include "shell/bridge_router.h"

namespace pavix::shell {
namespace {

// Records every resolve and reject as an envelope string, in call order; emit is dropped, and
// spawn runs the work inline so all answers are in place when a handler returns.
class FakeContext final : public PluginContext {
 public:
  void resolve(std::string answer) override {
    answers.push_back(ok_envelope(answer));
  }
  void reject(std::string value) override {
    answers.push_back(err_envelope(value));
  }
  void emit(uint32_t, std::string) override {}
  void spawn(std::function<void()> work) override {
    work();
  }
  // The context's own table, so a test can add a resource and later check it is gone.
  ResourceTable& resources() override {
    return table;
  }
  std::vector<std::string> answers;
  ResourceTable table;
};

// The opener's scope as the build configuration defines it.
bool scope(std::string_view url) {
  for (std::string_view prefix : {"mailto:", "tel:", "http://", "https://"}) {
    if (url.starts_with(prefix)) {
      return true;
    }
  }
  return false;
}

TEST(OpenerPlugin, LaunchesOnlyWhatTheScopeAllows) {
  struct Case {
    const char* args;
    bool launched;
    std::string answer;
  } cases[] = {
      {R"({"url":"https://example.org/a"})", true, R"({"ok":null})"},
      {R"({"url":"mailto:a@example.org"})", true, R"({"ok":null})"},
      {R"({"url":"file:///etc/passwd"})", false,
       err_envelope(json_string("url not allowed by the opener scope: file:///etc/passwd"))},
      {R"j({"url":"javascript:alert(1)"})j", false,
       err_envelope(json_string("url not allowed by the opener scope: javascript:alert(1)"))},
      {R"({})", false,
       err_envelope(json_string("invalid args `url` for command `open_url`: missing key"))},
      {R"({"url":5})", false,
       err_envelope(json_string("invalid args `url` for command `open_url`: missing key"))},
  };
  // Each case gets a fresh registry, launch list and context, so no answer or launch carries over
  // between cases.
  for (const Case& c : cases) {
    PluginRegistry registry;
    std::vector<std::string> launched;
    // The launcher only records the url and reports success with an empty Status.
    register_opener_plugin(registry, scope, [&](const std::string& url) -> Status {
      launched.push_back(url);
      return {};
    });
    const PluginHandler* handler = registry.find("plugin:opener|open_url");
    ASSERT_NE(handler, nullptr);
    auto context = std::make_shared<FakeContext>();
    (*handler)(*json::parse_value(c.args), context);
    // Exactly one launch when the scope allows the url, none otherwise, and always exactly one
    // answer.
    EXPECT_EQ(launched.size(), c.launched ? 1u : 0u) << c.args;
    EXPECT_EQ(context->answers, std::vector<std::string>{c.answer}) << c.args;
  }
}

TEST(OpenerPlugin, LaunchFailureIsReported) {
  PluginRegistry registry;
  // The launcher's error text reaches the page behind a "failed to open url: " prefix.
  register_opener_plugin(registry, scope, [](const std::string&) -> Status {
    return std::unexpected("no handler for scheme");
  });
  auto context = std::make_shared<FakeContext>();
  (*registry.find("plugin:opener|open_url"))(*json::parse_value(R"({"url":"tel:123"})"), context);
  EXPECT_EQ(context->answers,
            std::vector<std::string>{err_envelope(json_string("failed to open url: no handler for scheme"))});
}

TEST(ResourcesPlugin, ClosesAResourceOnce) {
  PluginRegistry registry;
  register_resources_plugin(registry);
  const PluginHandler* close = registry.find("plugin:resources|close");
  ASSERT_NE(close, nullptr);
  auto context = std::make_shared<FakeContext>();
  // The id comes from the table itself, so the close call names a resource that really exists.
  ResourceId id = context->table.add(std::make_shared<int>(7));
  std::string args = R"({"rid":)" + std::to_string(id) + "}";
  (*close)(*json::parse_value(args), context);
  (*close)(*json::parse_value(args), context);
  (*close)(*json::parse_value(R"({"rid":"1"})"), context);
  // The first close succeeds, the second finds the id already gone, and a string rid is treated as
  // a missing key.
  EXPECT_EQ(context->answers,
            (std::vector<std::string>{R"({"ok":null})", err_envelope(json_string("resource id invalid")),
                                      err_envelope(json_string(
                                          "invalid args `rid` for command `close`: missing key"))}));
  EXPECT_FALSE(context->table.get(id).has_value());
}

// add refuses a second handler under a key already taken, and find gives nullptr for a key never
// added.
TEST(PluginRegistry, EachKeyOnce) {
  PluginRegistry registry;
  EXPECT_TRUE(registry.add("plugin:a|b", [](const json::Value&, std::shared_ptr<PluginContext>) {}));
  EXPECT_FALSE(registry.add("plugin:a|b", [](const json::Value&, std::shared_ptr<PluginContext>) {}));
  EXPECT_EQ(registry.find("plugin:a|c"), nullptr);
}

}  // namespace
}  // namespace pavix::shell
