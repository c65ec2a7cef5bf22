// The plugin registry and the channel-argument form.
#include "shell/plugin_command.h"

#include <charconv>

namespace pavix::shell {

namespace {
constexpr std::string_view kChannelPrefix = "__CHANNEL__:";
}

bool PluginRegistry::add(std::string key, PluginHandler handler) {
  // emplace leaves an existing entry untouched, so .second is false for a duplicate key and the
  // first handler stays registered.
  return handlers_.emplace(std::move(key), std::move(handler)).second;
}

const PluginHandler* PluginRegistry::find(std::string_view key) const {
  // The transparent std::less<> lets a string_view key look up the map without building a
  // std::string.
  auto it = handlers_.find(key);
  return it == handlers_.end() ? nullptr : &it->second;
}

std::optional<uint32_t> channel_id_of(const json::Value& value) {
  if (!value.is_string()) {
    return std::nullopt;
  }
  std::string_view text = value.as_string();
  if (!text.starts_with(kChannelPrefix)) {
    return std::nullopt;
  }
  text.remove_prefix(kChannelPrefix.size());
  uint32_t id = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  // Refuses an empty id, trailing text, or a value past uint32. For example "__CHANNEL__:7x" stops
  // parsing at x and fails, and "__CHANNEL__:" leaves nothing to parse.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    return std::nullopt;
  }
  return id;
}

std::string channel_event_json(std::string_view event, std::optional<json::Value> data) {
  json::Value::Object message;
  message.emplace("event", json::Value::string(std::string(event)));
  if (data) {
    message.emplace("data", std::move(*data));
  }
  return json::to_json(json::Value::object(std::move(message)));
}

}  // namespace pavix::shell
