// The opener and resources plugin commands.
#include "shell/shell_plugins.h"

#include "shell/bridge_router.h"
#include "shell/shell_texts.h"

namespace pavix::shell {

void register_opener_plugin(PluginRegistry& registry,
                            std::function<bool(std::string_view)> url_allowed,
                            std::function<Status(const std::string&)> launch) {
  // The lambda holds its own copies of both functions, so the handler keeps them after this call.
  // add returns false for a key already registered, and that result is not checked here.
  registry.add("plugin:opener|open_url", [url_allowed, launch](
                                             const json::Value& args,
                                             std::shared_ptr<PluginContext> context) {
    // Three checks run in order, each rejecting with a JSON string: a missing or non-string url, a
    // url that url_allowed refuses, then a failed launch. Only after all three does the call
    // resolve with null.
    const json::Value* url = args.find("url");
    if (url == nullptr || !url->is_string()) {
      context->reject(json_string(texts::kOpenerUrlMissing));
      return;
    }
    if (!url_allowed(url->as_string())) {
      context->reject(json_string(std::string(texts::kOpenerUrlRefusedPrefix) + url->as_string()));
      return;
    }
    if (Status launched = launch(url->as_string()); !launched) {
      context->reject(json_string(texts::kOpenerLaunchFailedPrefix + launched.error()));
      return;
    }
    context->resolve("null");
  });
}

void register_resources_plugin(PluginRegistry& registry) {
  registry.add("plugin:resources|close",
               [](const json::Value& args, std::shared_ptr<PluginContext> context) {
                 const json::Value* rid = args.find("rid");
                 // Table ids are uint32, so a larger unsigned value is rejected with the
                 // missing-key text before the cast could truncate it.
                 if (rid == nullptr || !rid->is_uint() || rid->as_uint() > UINT32_MAX) {
                   context->reject(json_string(texts::kResourceRidMissing));
                   return;
                 }
                 // close is false for an unknown id, so closing the same id twice rejects the
                 // second call.
                 if (!context->resources().close(static_cast<ResourceId>(rid->as_uint()))) {
                   context->reject(json_string(texts::kResourceUnknown));
                   return;
                 }
                 context->resolve("null");
               });
}

// The script ignores clicks the page already cancelled, non-primary buttons, and meta or alt
// clicks. It takes the first anchor in the composed path, so anchors inside shadow roots count. It
// acts only on target _blank or ctrl/shift clicks to http, https, mailto or tel addresses, and
// then posts the command as JSON text to the pavix message handler.
std::string_view opener_click_script() {
  // Runs last in the bubble phase, so a click the page cancelled stays cancelled.
  return R"JS((function () {
  var schemes = ["http:", "https:", "mailto:", "tel:"];
  window.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) {
      return;
    }
    var path = event.composedPath ? event.composedPath() : [];
    var anchor = null;
    for (var i = 0; i < path.length; i++) {
      if (path[i] instanceof HTMLAnchorElement) { anchor = path[i]; break; }
    }
    if (!anchor || !anchor.href) { return; }
    if (!(anchor.target === "_blank" || event.ctrlKey || event.shiftKey)) { return; }
    var url;
    try { url = new URL(anchor.href); } catch (e) { return; }
    if (schemes.indexOf(url.protocol) < 0) { return; }
    event.preventDefault();
    window.webkit.messageHandlers.pavix.postMessage(
      JSON.stringify({ cmd: "plugin:opener|open_url", args: { url: url.href } }));
  });
})();)JS";
}

}  // namespace pavix::shell
