// Followed page downloads and the messages that tell their end.
#include "shell/download_watch.h"

#include "shell/bridge_router.h"
#include "shell/shell_texts.h"

namespace pavix::shell {

std::string finished_message(std::string_view path) {
  json::Value::Object data;
  data.emplace("path", json::Value::string(std::string(path)));
  return channel_event_json("Finished", json::Value::object(std::move(data)));
}

std::string failed_message(std::string_view reason, std::string_view folder) {
  json::Value::Object data;
  data.emplace("reason", json::Value::string(std::string(reason)));
  data.emplace("folder", json::Value::string(std::string(folder)));
  return channel_event_json("Failed", json::Value::object(std::move(data)));
}

unsigned download_restart_delay_ms(unsigned restarts) {
  // The wait grows linearly: restarts 0 waits 100 ms, restarts 4 waits 500 ms.
  return 100 * (restarts + 1);
}

void DownloadOutcome::finished(std::string_view path) {
  tell(finished_message(path));
}

void DownloadOutcome::failed(std::string_view reason, std::string_view folder) {
  tell(failed_message(reason.empty() ? texts::kDownloadFailedUnsaid : reason, folder));
}

OutcomeSink DownloadOutcome::hand_on() {
  // Once told or handed on, a later hand_on gets an empty sink, so one sink never serves two
  // downloads.
  if (ended_) {
    return {};
  }
  // Marking this outcome ended makes its later finished or failed calls do nothing.
  ended_ = true;
  return std::move(sink_);
}

void DownloadOutcome::tell(std::string message) {
  // This is where the engine's "finished" after "failed" is dropped.
  if (ended_) {
    return;
  }
  ended_ = true;
  // A download nobody asked about still ends here; it only tells nobody.
  if (sink_) {
    sink_(std::move(message));
  }
}

void DownloadWatch::follow(std::string url, OutcomeSink sink, std::string file_name,
                           unsigned restarts) {
  // When eight requests wait, the oldest is dropped and its sink destroyed unheard; a ninth follow
  // evicts the first.
  if (pending_.size() == kMaxPending) {
    pending_.pop_front();
  }
  // A repeated url is kept as a separate entry; the lookups below find the oldest one first.
  pending_.push_back({std::move(url), std::move(sink), std::move(file_name), restarts});
}

unsigned DownloadWatch::restarts_of(std::string_view url) const {
  for (const Request& request : pending_) {
    if (request.url == url) {
      return request.restarts;
    }
  }
  return 0;
}

std::string DownloadWatch::file_name_of(std::string_view url) const {
  for (const Request& request : pending_) {
    if (request.url == url) {
      return request.file_name;
    }
  }
  return {};
}

OutcomeSink DownloadWatch::claim(std::string_view url) {
  for (auto it = pending_.begin(); it != pending_.end(); ++it) {
    if (it->url == url) {
      // The sink is moved out before erase destroys the element holding it.
      OutcomeSink sink = std::move(it->sink);
      pending_.erase(it);
      return sink;
    }
  }
  return {};
}

void register_download_plugin(PluginRegistry& registry, DownloadWatch& watch,
                              std::function<std::string()> folder) {
  registry.add("plugin:event|listen", [&watch, folder](const json::Value& args,
                                                        std::shared_ptr<PluginContext> context) {
    // Checks run as event name, url, channel, then the optional file name; the first that fails
    // rejects the call and nothing is followed.
    const json::Value* event = args.find("event");
    if (event == nullptr || !event->is_string() ||
        event->as_string() != texts::kDownloadEndedEvent) {
      context->reject(json_string(texts::kDownloadEventUnknown));
      return;
    }
    const json::Value* url = args.find("url");
    // The page's downloads are blobs of its own; nothing else is followed.
    if (url == nullptr || !url->is_string() || !url->as_string().starts_with("blob:")) {
      context->reject(json_string(texts::kDownloadUrlMissing));
      return;
    }
    const json::Value* handler = args.find("handler");
    std::optional<uint32_t> channel = handler != nullptr ? channel_id_of(*handler) : std::nullopt;
    if (!channel) {
      context->reject(json_string(texts::kDownloadChannelMissing));
      return;
    }
    const json::Value* file_name = args.find("fileName");
    // fileName may be absent, but when given it must be a string.
    if (file_name != nullptr && !file_name->is_string()) {
      context->reject(json_string(texts::kDownloadFileNameInvalid));
      return;
    }
    watch.follow(
        url->as_string(),
        [context, id = *channel](std::string message) { context->emit(id, std::move(message)); },
        file_name != nullptr ? file_name->as_string() : std::string());
    json::Value::Object answer;
    // folder() is read at answer time, so the page hears the folder as it is configured at that
    // moment.
    answer.emplace("folder", json::Value::string(folder()));
    context->resolve(json::to_json(json::Value::object(std::move(answer))));
  });
}

}  // namespace pavix::shell
