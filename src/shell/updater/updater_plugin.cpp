// Adapting the update operations to plugin calls: arguments in, offers and progress messages
// out as JSON, answers posted back through the call's context.
#include "shell/updater/updater_plugin.h"

#include <any>
#include <memory>
#include <mutex>
#include <optional>

#include "shell/resource_table.h"
#include "shell/updater/updater_texts.h"

namespace pavix::updater {
namespace {

using shell::PluginContext;
using Context = std::shared_ptr<PluginContext>;

// One offer, as the page holds it by id. busy keeps a second download of the same offer from
// starting while one runs.
struct PendingUpdate {
  // Set once when the check creates the offer, before it enters the resource table, and only read
  // afterwards.
  Release release;
  // Guards busy and verified, which worker threads of different commands on the same offer may
  // touch.
  std::mutex mutex;
  bool busy = false;
  // Bytes kept by a plain download until an install takes them.
  std::optional<std::string> verified;
};
using PendingPtr = std::shared_ptr<PendingUpdate>;

std::string json_text(const std::string& text) {
  return json::to_json(json::Value::string(text));
}

// Only the message reaches the page, as a JSON string; the kind is not sent.
void reject(const Context& ctx, const UpdateError& error) {
  ctx->reject(json_text(error.message));
}

void reject(const Context& ctx, UpdateErrorKind kind, std::string message) {
  reject(ctx, UpdateError{kind, std::move(message)});
}

std::string offer_json(shell::ResourceId rid, const Release& r) {
  json::Value::Object offer;
  offer.emplace("rid", json::Value::uinteger(rid));
  offer.emplace("version", json::Value::string(r.version));
  offer.emplace("currentVersion", json::Value::string(r.current_version));
  if (r.notes) {
    offer.emplace("body", json::Value::string(*r.notes));
  }
  if (r.pub_date) {
    offer.emplace("date", json::Value::string(*r.pub_date));
  }
  offer.emplace("rawJson", r.raw);
  return json::to_json(json::Value::object(std::move(offer)));
}

// Progress messages on the page channel, in the order the download produces them.
class ChannelObserver : public DownloadObserver {
 public:
  ChannelObserver(Context ctx, uint32_t channel) : ctx_(std::move(ctx)), channel_(channel) {}

  void started(std::optional<uint64_t> length) override {
    json::Value::Object data;
    // contentLength is null when the length is not known in advance.
    data.emplace("contentLength", length ? json::Value::uinteger(*length) : json::Value::null());
    send("Started", json::Value::object(std::move(data)));
  }
  void chunk(uint64_t length) override {
    json::Value::Object data;
    data.emplace("chunkLength", json::Value::uinteger(length));
    send("Progress", json::Value::object(std::move(data)));
  }
  void finished() override {
    send("Finished", std::nullopt);
  }

 private:
  void send(const char* event, std::optional<json::Value> data) {
    ctx_->emit(channel_, shell::channel_event_json(event, std::move(data)));
  }

  Context ctx_;
  uint32_t channel_;
};

struct Call {
  PendingPtr pending;
  std::optional<uint32_t> channel;
};

// Reads rid (and onEvent when a channel is wanted) and finds the offer; rejects on failure.
std::optional<Call> read_call(const json::Value& args, const Context& ctx, bool wants_channel) {
  const json::Value* rid = args.find("rid");
  // Ids above UINT32_MAX are refused here, before the cast to ResourceId.
  if (rid == nullptr || !rid->is_uint() || rid->as_uint() > UINT32_MAX) {
    reject(ctx, UpdateErrorKind::BadArguments, std::string(texts::kBadArguments) + "rid");
    return std::nullopt;
  }
  Call call;
  if (wants_channel) {
    const json::Value* on_event = args.find("onEvent");
    call.channel = on_event != nullptr ? shell::channel_id_of(*on_event) : std::nullopt;
    if (!call.channel) {
      reject(ctx, UpdateErrorKind::BadArguments, std::string(texts::kBadArguments) + "onEvent");
      return std::nullopt;
    }
  }
  auto resource = ctx->resources().get(static_cast<shell::ResourceId>(rid->as_uint()));
  // any_cast on a pointer yields null when the resource holds another type, so a rid naming some
  // other kind of resource is rejected as unknown, like a missing one.
  const PendingPtr* pending = resource ? std::any_cast<PendingPtr>(&*resource) : nullptr;
  if (pending == nullptr) {
    reject(ctx, UpdateErrorKind::UnknownResource, texts::kUnknownResource);
    return std::nullopt;
  }
  // Copying the shared pointer keeps the offer alive for the running work even if the page closes
  // the resource meanwhile.
  call.pending = *pending;
  return call;
}

// Marks the offer busy for the work's length; false when it already was.
bool claim(PendingUpdate& p) {
  std::lock_guard lock(p.mutex);
  if (p.busy) {
    return false;
  }
  p.busy = true;
  return true;
}

void release_claim(PendingUpdate& p) {
  std::lock_guard lock(p.mutex);
  p.busy = false;
}

enum class Steps { DownloadAndInstall, Download, Install };

void run_steps(const UpdaterSettings& settings, const Call& call, const Context& ctx, Steps steps) {
  PendingUpdate& p = *call.pending;
  UpdateResult<void> outcome;
  if (steps != Steps::Install) {
    // Only reached for the two download steps, whose read_call required onEvent, so channel is
    // set.
    ChannelObserver observer(ctx, *call.channel);
    auto bytes = download_update(settings, p.release, &observer);
    if (!bytes) {
      outcome = std::unexpected(bytes.error());
    } else if (steps == Steps::Download) {
      std::lock_guard lock(p.mutex);
      // outcome stays a success; the bytes wait in verified for a later install command.
      p.verified = std::move(*bytes);
    } else {
      outcome = install_update(settings, *bytes);
    }
  } else {
    std::optional<std::string> verified;
    {
      std::lock_guard lock(p.mutex);
      // swap moves the bytes out under the lock, so each download feeds at most one install; a
      // second install, even after a failed one, finds nothing and gets NotDownloaded.
      verified.swap(p.verified);
    }
    outcome = verified
                  ? install_update(settings, *verified)
                  : UpdateResult<void>(fail(UpdateErrorKind::NotDownloaded, texts::kNotDownloaded));
  }
  // The claim is dropped before answering, so the page may start its next command as soon as it
  // hears back.
  release_claim(p);
  if (!outcome) {
    reject(ctx, outcome.error());
    return;
  }
  ctx->resolve("null");
}

shell::PluginHandler step_handler(std::shared_ptr<const UpdaterSettings> settings, Steps steps) {
  return [settings, steps](const json::Value& args, Context ctx) {
    auto call = read_call(args, ctx, steps != Steps::Install);
    if (!call) {
      return;
    }
    // Claimed on the calling thread before spawning, so two quick calls on the same offer cannot
    // both start; the second is rejected as Busy.
    if (!claim(*call->pending)) {
      reject(ctx, UpdateErrorKind::Busy, texts::kBusy);
      return;
    }
    // The call is copied into the task, carrying its shared offer and channel onto the worker
    // thread.
    ctx->spawn([settings, steps, call = *call, ctx] { run_steps(*settings, call, ctx, steps); });
  };
}

}  // namespace

void register_updater_plugin(shell::PluginRegistry& registry, UpdaterSettings settings) {
  // One immutable copy of the settings is shared by every handler and worker task.
  auto shared = std::make_shared<const UpdaterSettings>(std::move(settings));
  registry.add("plugin:updater|check", [shared](const json::Value&, Context ctx) {
    ctx->spawn([shared, ctx] {
      auto found = check_for_update(*shared);
      if (!found) {
        reject(ctx, found.error());
        return;
      }
      // No newer version: resolves with null and creates no offer.
      if (!*found) {
        ctx->resolve("null");
        return;
      }
      // Each check that finds a newer version adds a fresh offer with its own rid, so earlier
      // offers and their downloaded bytes stay separate.
      auto pending = std::make_shared<PendingUpdate>();
      pending->release = std::move(**found);
      shell::ResourceId rid = ctx->resources().add(PendingPtr(pending));
      ctx->resolve(offer_json(rid, pending->release));
    });
  });
  registry.add("plugin:updater|download_and_install",
               step_handler(shared, Steps::DownloadAndInstall));
  registry.add("plugin:updater|download", step_handler(shared, Steps::Download));
  registry.add("plugin:updater|install", step_handler(shared, Steps::Install));
}

}  // namespace pavix::updater
