// The page files as the shell serves them: every answer under the page's policy, a missing
// file as a plain not-found.
#include "lib/context_adapter.h"

#include <gtest/gtest.h>

#include <string>

namespace pavix {
namespace {

TEST(ServePage, EveryFileAndEveryMissCarriesThePolicy) {
  const config::AppContext context = config::create_context();
  const shell::ShellContext shell = shell_context_from(context);
  // Only the policy's opening directive is asserted, here and on each response's csp, so the
  // checks hold whatever directives follow it.
  const std::string policy = config::csp_header_for("/index.html");
  ASSERT_TRUE(policy.starts_with("default-src 'self';")) << policy;

  for (const char* path : {"/index.html", "/icon.svg"}) {
    std::optional<shell::PageResponse> page = shell.serve_page(path);
    ASSERT_TRUE(page.has_value()) << path;
    EXPECT_EQ(page->status, 200) << path;
    EXPECT_FALSE(page->body.empty()) << path;
    EXPECT_TRUE(page->csp.starts_with("default-src 'self';")) << path;
  }
  // A miss, including the bare root "/", still yields a response rather than none: status 404, a
  // plain-text "Not Found" body, and the same policy as a found page.
  for (const char* path : {"/nothing-here.html", "/assets/none.js", "/"}) {
    std::optional<shell::PageResponse> page = shell.serve_page(path);
    ASSERT_TRUE(page.has_value()) << path;
    EXPECT_EQ(page->status, 404) << path;
    EXPECT_EQ(page->content_type, "text/plain; charset=utf-8") << path;
    EXPECT_EQ(std::string(page->body.begin(), page->body.end()), "Not Found") << path;
    EXPECT_TRUE(page->csp.starts_with("default-src 'self';")) << path;
  }
}

}  // namespace
}  // namespace pavix
