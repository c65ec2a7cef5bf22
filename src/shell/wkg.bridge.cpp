// The page bridge on WebKit: script messages with reply, envelopes back as JS strings, plugin
// contexts that answer and emit from any thread, channel messages by evaluated script.
#include <thread>

#include "shell/gtk.internal.h"
#include "vault/secure_wipe.h"

namespace pavix::shell {
namespace {

// Holds the message reply until the one answer is sent.
class WkgBridgeReply final : public BridgeReply {
 public:
  WkgBridgeReply(GtkShellApp& app, WebKitWebView* view, JSCContext* context,
                 WebKitScriptMessageReply* reply)
      : app_(app),
        view_(WEBKIT_WEB_VIEW(g_object_ref(view))),
        context_(JSC_CONTEXT(g_object_ref(context))),
        reply_(webkit_script_message_reply_ref(reply)) {}
  ~WkgBridgeReply() override {
    if (reply_ != nullptr) {
      webkit_script_message_reply_unref(reply_);
    }
    g_object_unref(context_);
    g_object_unref(view_);
  }

  void send(std::string envelope_json) override {
    if (reply_ == nullptr) {
      return;
    }
    JSCValue* value = jsc_value_new_string(context_, envelope_json.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(reply_);
    reply_ = nullptr;
    // The engine has its own copy now; ours may carry vault contents.
    wipe_string(envelope_json);
  }

  void emit(uint32_t channel_id, std::string message_json) override {
    // JSON text is a valid script expression; the id is a number we parsed ourselves.
    app_.evaluate_in(view_, "window.__pavixChannels && window.__pavixChannels[" +
                                std::to_string(channel_id) + "] && window.__pavixChannels[" +
                                std::to_string(channel_id) + "].deliver(" + message_json + ");");
  }

 private:
  GtkShellApp& app_;
  WebKitWebView* view_;
  JSCContext* context_;
  WebKitScriptMessageReply* reply_;
};

class WkgPluginContext final : public PluginContext {
 public:
  WkgPluginContext(GtkShellApp& app, std::shared_ptr<BridgeReply> reply)
      : app_(app), reply_(std::move(reply)) {}
  // The last owner may be a worker thread; the reply holds WebKit objects that may only be
  // released on the main thread.
  ~WkgPluginContext() override {
    auto* reply = new std::shared_ptr<BridgeReply>(std::move(reply_));
    if (!app_.run_on_main_thread([reply] { delete reply; })) {
      // The loop has ended: the process is about to exit, so the reply is left as it is.
      (void)reply;
    }
  }

  void resolve(std::string answer_json) override {
    answer(ok_envelope(answer_json));
  }
  void reject(std::string rejection_json) override {
    answer(err_envelope(rejection_json));
  }
  void emit(uint32_t channel_id, std::string message_json) override {
    auto reply = reply_;
    (void)app_.run_on_main_thread([reply, channel_id, message = std::move(message_json)]() mutable {
      reply->emit(channel_id, std::move(message));
    });
  }
  void spawn(std::function<void()> work) override {
    std::thread(std::move(work)).detach();
  }
  ResourceTable& resources() override {
    return app_.resources();
  }

 private:
  void answer(std::string envelope) {
    if (answered_.exchange(true)) {
      return;
    }
    auto reply = reply_;
    (void)app_.run_on_main_thread(
        [reply, envelope = std::move(envelope)]() mutable { reply->send(std::move(envelope)); });
  }

  GtkShellApp& app_;
  std::shared_ptr<BridgeReply> reply_;
  std::atomic<bool> answered_{false};
};

}  // namespace

std::shared_ptr<PluginContext> GtkShellApp::make_plugin_context(std::shared_ptr<BridgeReply> reply) {
  return std::make_shared<WkgPluginContext>(*this, std::move(reply));
}

void GtkShellApp::handle_bridge_message(GtkShellWindow& window, JSCValue* value,
                                        WebKitScriptMessageReply* reply) {
  auto bridge_reply = std::make_shared<WkgBridgeReply>(*this, window.view(),
                                                       jsc_value_get_context(value), reply);
  // Any message may carry a password: the text is read in place and wiped before it is freed.
  // Taken with its length: as a C string, whatever follows a NUL would never reach the reader.
  // The bytes are the engine's own buffer under a GBytes that only we hold: wiped where they
  // lie (taking them out with g_bytes_unref_to_data would copy them and free the original as is).
  GBytes* bytes = jsc_value_is_string(value) ? jsc_value_to_string_as_bytes(value) : nullptr;
  gsize size = 0;
  char* chars =
      bytes != nullptr ? static_cast<char*>(const_cast<void*>(g_bytes_get_data(bytes, &size)))
                       : nullptr;
  const std::string_view whole = chars != nullptr ? std::string_view(chars, size) : std::string_view();
  // Every frame of the page sees the message handler; only the top-level frame's script knows
  // the window's key. The committed document tells it is the page itself.
  const std::string& key = window.bridge_key();
  const bool from_top_frame =
      whole.size() >= key.size() && CRYPTO_memcmp(whole.data(), key.data(), key.size()) == 0;
  std::string_view text = from_top_frame ? whole.substr(key.size()) : whole;
  Caller caller{window.label(), from_top_frame && window.shows_page()};
  router_->handle(text, caller, bridge_reply);
  if (chars != nullptr) {
    secure_wipe(chars, whole.size());
  }
  if (bytes != nullptr) {
    g_bytes_unref(bytes);
  }
}

void GtkShellApp::evaluate_in(WebKitWebView* view, std::string script) {
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace pavix::shell
