// The page's permission set: the 98 allowed keys, who may call them, the refusal text, the opener
// scope.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "config/app_context.h"

namespace pavix::config {
namespace {

// Builds each key as plugin:<plugin>|<command>, e.g. plugin:app|version; the group sizes
// 8+4+5+22+8+1+12+4+28+2+4 add up to 98.
std::set<std::string> expected_keys() {
  const std::pair<const char*, std::vector<const char*>> groups[] = {
      {"app",
       {"version", "name", "identifier", "bundle_type", "register_listener", "remove_listener",
        "supports_multiple_windows", "shell_version"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"new", "from_bytes", "from_path", "rgba", "size"}},
      {"menu",
       {"new",
        "append",
        "prepend",
        "insert",
        "remove",
        "remove_at",
        "items",
        "get",
        "popup",
        "create_default",
        "set_as_app_menu",
        "set_as_window_menu",
        "text",
        "set_text",
        "is_enabled",
        "set_enabled",
        "set_accelerator",
        "set_as_windows_menu_for_nsapp",
        "set_as_help_menu_for_nsapp",
        "is_checked",
        "set_checked",
        "set_icon"}},
      {"path",
       {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
        "is_absolute"}},
      {"resources", {"close"}},
      {"tray",
       {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
        "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template",
        "set_show_menu_on_left_click"}},
      {"webview",
       {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
      {"window", {"get_all_windows",    "scale_factor",
                  "inner_position",     "outer_position",
                  "inner_size",         "outer_size",
                  "is_fullscreen",      "is_minimized",
                  "is_maximized",       "is_focused",
                  "is_decorated",       "is_resizable",
                  "is_maximizable",     "is_minimizable",
                  "is_closable",        "is_visible",
                  "is_enabled",         "title",
                  "current_monitor",    "primary_monitor",
                  "monitor_from_point", "available_monitors",
                  "cursor_position",    "theme",
                  "is_always_on_top",   "activity_name",
                  "scene_identifier",   "internal_toggle_maximize"}},
      {"opener", {"open_url", "reveal_item_in_dir"}},
      {"updater", {"check", "download", "install", "download_and_install"}},
  };
  std::set<std::string> keys;
  for (const auto& [plugin, commands] : groups) {
    for (const char* command : commands) {
      keys.insert(std::string("plugin:") + plugin + "|" + command);
    }
  }
  return keys;
}

TEST(PagePermissionsTest, AllowsExactlyTheNinetyEightKeys) {
  const PagePermissions permissions = create_context().permissions;
  const std::set<std::string> expected = expected_keys();
  // Checking the set size first catches a name listed twice in the table, which the set would
  // otherwise merge without notice.
  ASSERT_EQ(expected.size(), 98u);
  // With 98 entries in the list and a set equal to the 98 expected keys, the list also holds no
  // duplicates.
  ASSERT_EQ(permissions.allowed_commands().size(), 98u);
  std::set<std::string> actual(permissions.allowed_commands().begin(),
                               permissions.allowed_commands().end());
  EXPECT_EQ(actual, expected);
  for (const std::string& key : expected) {
    EXPECT_TRUE(permissions.is_allowed_key(key)) << key;
    // A nullopt result means the call is allowed; here every key is checked from window main with
    // the third argument true.
    EXPECT_EQ(permissions.check_plugin_command(key, "main", true), std::nullopt) << key;
  }
}

TEST(PagePermissionsTest, RefusesOtherCommandsWithTheAclText) {
  const PagePermissions permissions = create_context().permissions;
  // Matching is exact: a trailing space, a capitalised plugin, an empty command and a bare plugin:
  // prefix all miss, as do commands of listed plugins that are not themselves listed.
  const char* refused[] = {"plugin:window|set_title",
                           "plugin:window|close",
                           "plugin:window|set_size",
                           "plugin:app|app_hide",
                           "plugin:opener|open_path",
                           "plugin:window|create",
                           "plugin:webview|create_webview",
                           "plugin:process|exit",
                           "plugin:updater|check ",
                           "plugin:Updater|check",
                           "plugin:updater|",
                           "plugin:",
                           "get_groups",
                           ""};
  for (const char* key : refused) {
    const std::optional<std::string> refusal = permissions.check_plugin_command(key, "main", true);
    ASSERT_TRUE(refusal.has_value()) << key;
    // The refusal wraps the key unchanged, so the empty key gives Command followed by two spaces
    // and then not allowed by ACL.
    EXPECT_EQ(*refusal, std::string("Command ") + key + " not allowed by ACL");
  }
}

TEST(PagePermissionsTest, OnlyTheLocalPageInWindowMainMayCall) {
  const PagePermissions permissions = create_context().permissions;
  EXPECT_TRUE(permissions.access().local_origin_only);
  ASSERT_EQ(permissions.access().window_patterns.size(), 1u);
  EXPECT_EQ(permissions.access().window_patterns[0], "main");

  // Labels that differ from main by case, a prefix, a suffix or leading whitespace, the empty
  // label and the wildcard * itself are all refused with the same text as an unknown command.
  const char* labels[] = {"", "Main", "main2", "mai", " main", "settings", "*"};
  for (const std::string& key : expected_keys()) {
    for (const char* label : labels) {
      EXPECT_EQ(permissions.check_plugin_command(key, label, true),
                std::optional<std::string>("Command " + key + " not allowed by ACL"))
          << key << " from " << label;
    }
    // With the third argument false every key is refused even from main; only the presence of a
    // refusal is checked here, not its text.
    EXPECT_TRUE(permissions.check_plugin_command(key, "main", false).has_value())
        << key << " from a remote page";
  }
}

TEST(PagePermissionsTest, OpenerScopeAllowsOnlyMailTelAndWebAddresses) {
  const PagePermissions permissions = create_context().permissions;
  const std::vector<std::string_view> allow(permissions.opener_scope().allow.begin(),
                                            permissions.opener_scope().allow.end());
  // The allow list is compared as an ordered list of exactly these four patterns, and the deny
  // list must be empty, so no URL here is refused by a deny rule.
  EXPECT_EQ(allow, (std::vector<std::string_view>{"mailto:*", "tel:*", "http://*", "https://*"}));
  EXPECT_TRUE(permissions.opener_scope().deny.empty());

  const std::pair<const char*, bool> cases[] = {
      {"mailto:someone@example.com", true}, {"tel:+81-3-1234-5678", true},
      {"http://example.com/", true},        {"https://example.com/path?q=1#x", true},
      {"HTTPS://EXAMPLE.COM/", true},       {"https://", true},
      {"file:///etc/passwd", false},        {"file://host/share", false},
      {"FILE:///etc/passwd", false},        {"javascript:alert(1)", false},
      {"data:text/html,hi", false},         {"ftp://example.com/", false},
      {"http:example.com", false},          {" https://example.com/", false},
      {"/home/user/vault", false},          {"", false},
  };
  for (const auto& [url, allowed] : cases) {
    EXPECT_EQ(opener_url_allowed(url), allowed) << url;
  }
}

TEST(PagePermissionsTest, ManifestsAreTheShellsAndItsPlugins) {
  const PagePermissions permissions = create_context().permissions;
  std::vector<std::string_view> names;
  for (const PermissionManifest& manifest : permissions.manifests()) {
    names.push_back(manifest.name);
    // Every default permission of a plugin names one of its commands or its one scope set.
    for (std::string_view member : manifest.default_set) {
      // core is skipped entirely, and allow-default-urls is the one scope set, which names no
      // command.
      if (manifest.name == "core" || member == "allow-default-urls") {
        continue;
      }
      ASSERT_TRUE(member.starts_with("allow-")) << manifest.name << ": " << member;
      // Strips the six characters of allow- and turns dashes into underscores, so allow-open-url
      // must match the command open_url.
      std::string command(member.substr(6));
      std::replace(command.begin(), command.end(), '-', '_');
      bool known = false;
      for (std::string_view c : manifest.commands) {
        known = known || c == command;
      }
      EXPECT_TRUE(known) << manifest.name << ": " << member;
    }
  }
  // The manifests must come in this order as well as with these twelve names.
  EXPECT_EQ(names,
            (std::vector<std::string_view>{"core", "core:app", "core:event", "core:image",
                                           "core:menu", "core:path", "core:resources", "core:tray",
                                           "core:webview", "core:window", "opener", "updater"}));
}

}  // namespace
}  // namespace pavix::config
