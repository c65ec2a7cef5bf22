// The build configuration as the shell sees it.
#include "lib/context_adapter.h"

#include <cstdlib>

namespace pavix {
namespace {

constexpr const char* kNotFoundType = "text/plain; charset=utf-8";
constexpr std::string_view kNotFoundBody = "Not Found";

shell::WindowSpec window_spec_from(const config::WindowDefinition& definition) {
  shell::WindowSpec spec;
  spec.label = definition.label;
  spec.url = definition.url;
  spec.title = definition.title;
  spec.width = static_cast<int>(definition.width);
  spec.height = static_cast<int>(definition.height);
  if (definition.minWidth) {
    spec.min_width = static_cast<int>(*definition.minWidth);
  }
  if (definition.minHeight) {
    spec.min_height = static_cast<int>(*definition.minHeight);
  }
  spec.resizable = definition.resizable;
  spec.visible = definition.visible;
  spec.focus = definition.focus;
  spec.decorations = definition.decorations;
  return spec;
}

// Every answer is a document the view could show (an image or a plain text too), so each one
// carries the policy; a missing file answers a plain "not found", never an engine error page.
shell::PageResponse not_found(std::string_view path) {
  shell::PageResponse response;
  response.status = 404;
  response.content_type = kNotFoundType;
  response.body.assign(kNotFoundBody.begin(), kNotFoundBody.end());
  response.csp = config::csp_header_for(path);
  return response;
}

std::optional<shell::PageResponse> serve(const config::AppContext* context, std::string_view path) {
  const config::PageFile* file =
      context->assets != nullptr ? context->assets->find(path) : config::find_page_file(path);
  if (file == nullptr) {
    return not_found(path);
  }
  Result<std::vector<uint8_t>> body = config::decompress_page_file(*file);
  if (!body) {
    return not_found(path);
  }
  shell::PageResponse response;
  response.content_type = file->content_type;
  response.body = std::move(*body);
  response.csp = config::csp_header_for(file->path);
  return response;
}

}  // namespace

shell::ShellContext shell_context_from(const config::AppContext& context) {
  shell::ShellContext shell;
  shell.product_name = context.config.product_name;
  shell.version = context.package_info.version.to_string();
  shell.identifier = context.config.identifier;
  for (const config::WindowDefinition& definition : context.config.windows) {
    if (definition.create) {
      shell.windows.push_back(window_spec_from(definition));
    }
  }
  // The context outlives the run: run() keeps it until the process ends.
  const config::AppContext* kept = &context;
  shell.serve_page = [kept](std::string_view path) { return serve(kept, path); };
  shell.check_plugin_command = [kept](std::string_view key, std::string_view label,
                                      bool local_origin) {
    return kept->permissions.check_plugin_command(key, label, local_origin);
  };
  shell.opener_url_allowed = [](std::string_view url) { return config::opener_url_allowed(url); };
  const config::WindowIcon& icon = context.default_window_icon;
  shell.window_icon.width = icon.width;
  shell.window_icon.height = icon.height;
  shell.window_icon.rgba.assign(icon.rgba.begin(), icon.rgba.end());
  return shell;
}

}  // namespace pavix
