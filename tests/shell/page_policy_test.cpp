// Which navigations the view lets through, and which document the bridge answers.
#include "shell/page_policy.h"

#include <gtest/gtest.h>

namespace pavix::shell {
namespace {

// The page address every case below is judged against, built once by page_address from the page
// file's name.
const std::string kPage = page_address("index.html");

TEST(PageAddress, IsThePageFileUnderTheOrigin) {
  EXPECT_EQ(kPage, "pavix://localhost/index.html");
  EXPECT_EQ(page_address("/index.html"), kPage);
}

// One navigation target and whether navigation_allowed should let it through.
struct NavigationCase {
  const char* target;
  bool allowed;
};

class NavigationPolicy : public ::testing::TestWithParam<NavigationCase> {};

// The target is streamed with the failure so a broken case names itself among the many values.
TEST_P(NavigationPolicy, OnlyThePageAndItsOwnBlobsPass) {
  EXPECT_EQ(navigation_allowed(GetParam().target, kPage), GetParam().allowed) << GetParam().target;
}

// Only the exact page address, that address with a fragment, and a blob under the page's own
// origin pass; a query string, any other file of the origin, another host, a longer name that
// merely begins with the page's, other schemes and blobs of other origins are all refused.
INSTANTIATE_TEST_SUITE_P(
    Targets, NavigationPolicy,
    ::testing::Values(
        NavigationCase{"pavix://localhost/index.html", true},
        NavigationCase{"pavix://localhost/index.html#top", true},
        NavigationCase{"blob:pavix://localhost/0b5e2c4a-1d2f-4e8a-9c1b-7a6d5e4f3c2b", true},
        NavigationCase{"pavix://localhost/index.html?x=1", false},
        NavigationCase{"pavix://localhost/nothing-here.html", false},
        NavigationCase{"pavix://localhost/icon.svg", false},
        NavigationCase{"pavix://localhost/assets/index.js", false},
        NavigationCase{"pavix://localhost/", false},
        NavigationCase{"pavix://otherhost/index.html", false},
        NavigationCase{"pavix://localhost/index.html.evil", false},
        NavigationCase{"about:blank", false}, NavigationCase{"about:srcdoc", false},
        NavigationCase{"javascript:window.webkit.messageHandlers.pavix.postMessage('')", false},
        NavigationCase{"data:text/html,<p>hi</p>", false},
        NavigationCase{"blob:https://example.com/0b5e2c4a", false},
        NavigationCase{"blob:null/0b5e2c4a", false},
        NavigationCase{"https://example.com/index.html", false},
        NavigationCase{"http://localhost/index.html", false},
        NavigationCase{"file:///etc/passwd", false}, NavigationCase{"", false}));

// With an empty page address nothing passes, not even the page's own address.
TEST(NavigationPolicy, NothingPassesWithoutAPage) {
  EXPECT_FALSE(navigation_allowed("", ""));
  EXPECT_FALSE(navigation_allowed("pavix://localhost/index.html", ""));
}

// A loaded document, given as its uri followed by the error_page flag, and whether the bridge
// should answer it.
struct DocumentCase {
  LoadedDocument document;
  bool page;
};

class BridgeCaller : public ::testing::TestWithParam<DocumentCase> {};

// The message adds "(error page)" because two cases share a uri and differ only in that flag.
TEST_P(BridgeCaller, OnlyThePageFromThePageFilesIsAnswered) {
  const LoadedDocument& document = GetParam().document;
  EXPECT_EQ(is_page_document(document, kPage), GetParam().page)
      << document.uri << (document.error_page ? " (error page)" : "");
}

// Unlike navigation, a blob document is not answered, and an error page is refused even at the
// page address; a fragment is still accepted.
INSTANTIATE_TEST_SUITE_P(
    Documents, BridgeCaller,
    ::testing::Values(DocumentCase{{"pavix://localhost/index.html", false}, true},
                      DocumentCase{{"pavix://localhost/index.html#section", false}, true},
                      DocumentCase{{"pavix://localhost/index.html", true}, false},
                      DocumentCase{{"pavix://localhost/nothing-here.html", true}, false},
                      DocumentCase{{"pavix://localhost/nothing-here.html", false}, false},
                      DocumentCase{{"pavix://localhost/other.html", false}, false},
                      DocumentCase{{"pavix://localhost/icon.svg", false}, false},
                      DocumentCase{{"pavix://localhost/index.html?x", false}, false},
                      DocumentCase{{"about:blank", false}, false},
                      DocumentCase{{"data:text/html,x", false}, false},
                      DocumentCase{{"blob:pavix://localhost/0b5e2c4a", false}, false},
                      DocumentCase{{"https://localhost/index.html", false}, false},
                      DocumentCase{{"", false}, false}));

}  // namespace
}  // namespace pavix::shell
