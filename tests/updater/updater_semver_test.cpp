// Version order of the update check: only a strictly newer published version is offered.
#include <gtest/gtest.h>

#include "shell/updater/semver.h"

namespace pavix::updater {
namespace {

struct OrderCase {
  const char* lower;
  const char* higher;
};

// Each pair is checked both ways, so a comparison that ignores a part shows.
const OrderCase kOrdered[] = {
    {"0.1.6", "0.1.7"},
    {"0.1.6", "0.2.0"},
    {"0.1.6", "1.0.0"},
    {"0.1.9", "0.1.10"},  // numeric, not text, order
    {"0.9.0", "0.10.0"},
    {"1.0.0-alpha", "1.0.0"},  // a pre-release is below its release
    {"0.1.6", "0.1.7-rc.1"},   // but above the previous release
    {"1.0.0-alpha", "1.0.0-alpha.1"},
    {"1.0.0-alpha.1", "1.0.0-alpha.beta"},  // numeric below alphanumeric
    {"1.0.0-alpha.beta", "1.0.0-beta"},
    {"1.0.0-beta.2", "1.0.0-beta.11"},
    {"1.0.0-beta.11", "1.0.0-rc.1"},
    {"1.0.0-rc.9", "1.0.0-rc.10"},
    {"1.0.0-rc.99999999999999999999", "1.0.0-rc.100000000000000000000"},  // beyond 64 bits
    {"18446744073709551614.0.0", "18446744073709551615.0.0"},
};

TEST(UpdaterVersionOrder, OrderedPairs) {
  for (const auto& c : kOrdered) {
    auto lo = parse_version(c.lower);
    auto hi = parse_version(c.higher);
    ASSERT_TRUE(lo && hi) << c.lower << " / " << c.higher;
    EXPECT_TRUE(is_newer(*hi, *lo)) << c.higher << " > " << c.lower;
    EXPECT_FALSE(is_newer(*lo, *hi)) << c.lower << " < " << c.higher;
  }
}

TEST(UpdaterVersionOrder, EqualVersionsAreNotNewer) {
  const std::pair<const char*, const char*> kEqual[] = {
      {"0.1.6", "0.1.6"},
      {"0.1.6", "v0.1.6"},
      {"0.1.6+build.5", "0.1.6"},  // build metadata does not count
      {"1.0.0-rc.1+a", "1.0.0-rc.1+b"},
  };
  for (const auto& [a, b] : kEqual) {
    auto va = parse_version(a);
    auto vb = parse_version(b);
    ASSERT_TRUE(va && vb) << a << " / " << b;
    EXPECT_EQ(compare_versions(*va, *vb), std::strong_ordering::equal) << a << " = " << b;
  }
}

TEST(UpdaterVersionParse, PartsOfAValidVersion) {
  auto v = parse_version("v1.22.333-rc.1+exp.sha.5114f85");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->major, 1u);
  EXPECT_EQ(v->minor, 22u);
  EXPECT_EQ(v->patch, 333u);
  EXPECT_EQ(v->pre, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(v->build, "exp.sha.5114f85");
}

TEST(UpdaterVersionParse, InvalidTextsAreRefused) {
  const char* kInvalid[] = {
      "",
      "0.1",
      "0.1.6.1",
      "01.1.6",
      "0.01.6",
      "0.1.06",
      "0.1.6-",
      "0.1.6-01",
      "0.1.6-a..b",
      "0.1.6+",
      "0.1.6+a_b",
      " 0.1.6",
      "0.1.6 ",
      "V0.1.6",
      "vv0.1.6",
      "-1.0.0",
      "0.1.x",
      "0.1.6-é",
      "18446744073709551616.0.0",
  };
  for (const char* text : kInvalid) {
    EXPECT_FALSE(parse_version(text)) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace pavix::updater
