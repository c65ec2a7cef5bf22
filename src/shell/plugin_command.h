// The interface for plugin command handlers ("plugin:<name>|<command>") and their registry.
// GTK-free: plugins (the updater, the opener) build and test without a display.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <cstdint>
#include <string>
#include <string_view>

#include "vault/json/json_value.h"

namespace pavix::shell {

class ResourceTable;

// One plugin call. resolve/reject answer once (later calls are ignored) and, like emit, may be
// called from any thread: the answer is carried to the main thread for the page.
class PluginContext {
 public:
  virtual ~PluginContext() = default;
  // answer_json: the answer as JSON text.
  virtual void resolve(std::string answer_json) = 0;
  // rejection_json: the rejection value as JSON text (usually a JSON string).
  virtual void reject(std::string rejection_json) = 0;
  // Sends message_json to the page channel that an argument "__CHANNEL__:<id>" named.
  virtual void emit(uint32_t channel_id, std::string message_json) = 0;
  // Runs work on the shell's worker threads (network, disk); the context stays valid.
  virtual void spawn(std::function<void()> work) = 0;
  virtual ResourceTable& resources() = 0;
};

// Called on the main thread; args lives only for the call, so spawned work takes a copy.
// A handler that needs long work spawns it and answers later.
using PluginHandler =
    std::function<void(const json::Value& args, std::shared_ptr<PluginContext> context)>;

// Handlers keyed by the full command key, e.g. "plugin:opener|open_url".
class PluginRegistry {
 public:
  // false when the key is taken already: each command is registered once.
  bool add(std::string key, PluginHandler handler);
  const PluginHandler* find(std::string_view key) const;

 private:
  std::map<std::string, PluginHandler, std::less<>> handlers_;
};

// The channel id named by a "__CHANNEL__:<id>" string, if value is one.
std::optional<uint32_t> channel_id_of(const json::Value& value);

// A channel message: {"event": EVENT} with "data": DATA where there is some.
std::string channel_event_json(std::string_view event, std::optional<json::Value> data);

}  // namespace pavix::shell
