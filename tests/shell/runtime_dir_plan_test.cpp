// Which XDG_RUNTIME_DIR values the web engine gets as they are, by their target, or replaced, on
// real files; and bus addresses with the links in their socket's folder resolved.
#include "shell/runtime_dir_plan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

namespace pavix::shell {
namespace {

namespace fs = std::filesystem;

// A folder of the test's own, gone at the end.
class Scratch {
 public:
  // mkdtemp fills in the X's of pattern in place, so pattern holds the created folder's name
  // afterwards; a failure is recorded without ending the test.
  Scratch() {
    char pattern[] = "/tmp/pavix-plan-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      ADD_FAILURE() << "mkdtemp";
      return;
    }
    // realpath: /tmp itself may be reached through a link.
    root_ = fs::canonical(pattern);
  }
  // The error_code overload is used so the destructor never throws if removal fails.
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  const fs::path& root() const {
    return root_;
  }
  // chmod runs after creation so the folder gets exactly the requested mode, whatever the umask
  // would have left.
  fs::path folder(const char* name, mode_t mode) const {
    fs::path path = root_ / name;
    fs::create_directory(path);
    chmod(path.c_str(), mode);
    return path;
  }
  // The temporary stream writes one byte and closes at the end of the statement, so the file
  // exists before the path is returned.
  fs::path file(const char* name) const {
    fs::path path = root_ / name;
    std::ofstream(path) << "x";
    return path;
  }
  // The link stores `to` as given, so a relative target is read against the scratch folder the
  // link sits in.
  fs::path link(const char* name, const fs::path& to) const {
    fs::path path = root_ / name;
    fs::create_symlink(to, path);
    return path;
  }

 private:
  fs::path root_;
};

// A uid other than the test's own, used with chown only when running as root; the expected reasons
// spell it out as 65534.
constexpr uid_t kOtherUid = 65534;

// Which cases can only be checked as root (chown to another uid) or only as non-root (root writes
// into a 0500 folder anyway).
enum class Needs { Anyone, Root, NotRoot };

struct PlanCase {
  const char* name;
  // Makes what XDG_RUNTIME_DIR names; nullopt leaves it unset.
  std::function<std::optional<std::string>(const Scratch&)> make;
  RuntimeDirAction action;
  // After "XDG_RUNTIME_DIR <value>"; "@" stands for the scratch folder.
  const char* reason;
  // Left empty for every action but UseTarget.
  const char* target;  // UseTarget: the folder, "@" again
  Needs needs = Needs::Anyone;
};

// ctest lists a case by its name, not its bytes.
void PrintTo(const PlanCase& c, std::ostream* out) {
  *out << c.name;
}

// Copies text character by character, putting the scratch root in place of each '@'; for a root of
// /tmp/pavix-plan-abc, "@/run" becomes "/tmp/pavix-plan-abc/run".
std::string with_root(const char* text, const Scratch& scratch) {
  std::string out;
  for (const char* c = text; *c != '\0'; ++c) {
    out += *c == '@' ? scratch.root().native() : std::string(1, *c);
  }
  return out;
}

class RuntimeDirPlanTest : public testing::TestWithParam<PlanCase> {};

TEST_P(RuntimeDirPlanTest, DecidesByWhatThePathIs) {
  const PlanCase& c = GetParam();
  bool root = getuid() == 0;
  if ((c.needs == Needs::Root && !root) || (c.needs == Needs::NotRoot && root)) {
    GTEST_SKIP() << (root ? "root may write into any folder" : "needs root to chown");
  }
  // Made after the skip check, so a skipped case creates no folder.
  Scratch scratch;
  std::optional<std::string> value = c.make(scratch);
  // A nullopt from make becomes a null pointer, which stands for an unset variable; the current
  // uid is what ownership is checked against.
  RuntimeDirPlan plan = plan_runtime_dir(value ? value->c_str() : nullptr, getuid());
  EXPECT_EQ(plan.action, c.action);
  // Keep carries no reason; any other action's reason is the variable, its value and the case's
  // suffix, for RelativePath "XDG_RUNTIME_DIR run/user is not an absolute path". Every non-Keep
  // case returns a value, so the dereference below holds.
  if (c.action == RuntimeDirAction::Keep) {
    EXPECT_EQ(plan.reason, "");
  } else {
    EXPECT_EQ(plan.reason, "XDG_RUNTIME_DIR " + *value + with_root(c.reason, scratch));
  }
  EXPECT_EQ(plan.target, with_root(c.target, scratch));
}

// Unset, empty or our own folder (open or private) is kept; a link to a usable folder is replaced
// by its final target, even through a chain; everything else falls back to a private folder.
const PlanCase kPlanCases[] = {
    {"Unset", [](const Scratch&) { return std::nullopt; }, RuntimeDirAction::Keep, "", ""},
    {"Empty", [](const Scratch&) { return std::string(); }, RuntimeDirAction::Keep, "", ""},
    {"OurPrivateFolder", [](const Scratch& s) { return s.folder("run", 0700).native(); },
     RuntimeDirAction::Keep, "", ""},
    {"OurOpenFolder", [](const Scratch& s) { return s.folder("run", 0755).native(); },
     RuntimeDirAction::Keep, "", ""},
    {"RelativePath", [](const Scratch&) { return std::string("run/user"); },
     RuntimeDirAction::UsePrivateFolder, " is not an absolute path", ""},
    {"Missing", [](const Scratch& s) { return (s.root() / "missing").native(); },
     RuntimeDirAction::UsePrivateFolder, ": No such file or directory", ""},
    {"RegularFile", [](const Scratch& s) { return s.file("run").native(); },
     RuntimeDirAction::UsePrivateFolder, " is not a folder", ""},
    {"LinkToOurPrivateFolder",
     [](const Scratch& s) { return s.link("link", s.folder("run", 0700)).native(); },
     RuntimeDirAction::UseTarget, " is a link", "@/run"},
    {"LinkToOurOpenFolder",
     [](const Scratch& s) { return s.link("link", s.folder("run", 0755)).native(); },
     RuntimeDirAction::UseTarget, " is a link", "@/run"},
    {"RelativeLinkThroughALink",
     [](const Scratch& s) {
       // Both links are relative: "link" leads to "middle", which leads to "run", and the expected
       // target is the fully resolved folder.
       s.folder("run", 0700);
       s.link("middle", "run");
       return s.link("link", "middle").native();
     },
     RuntimeDirAction::UseTarget, " is a link", "@/run"},
    {"LinkToAFile", [](const Scratch& s) { return s.link("link", s.file("run")).native(); },
     RuntimeDirAction::UsePrivateFolder, " links to @/run, which is not a folder", ""},
    {"DanglingLink", [](const Scratch& s) { return s.link("link", s.root() / "missing").native(); },
     RuntimeDirAction::UsePrivateFolder, " is a link that leads nowhere: No such file or directory",
     ""},
    {"AnotherUsersFolder",
     [](const Scratch& s) {
       // EXPECT_EQ inside the lambda makes a failed chown show up instead of silently testing our
       // own folder.
       fs::path path = s.folder("run", 0700);
       EXPECT_EQ(chown(path.c_str(), kOtherUid, kOtherUid), 0);
       return path.native();
     },
     RuntimeDirAction::UsePrivateFolder, " belongs to uid 65534", "", Needs::Root},
    {"LinkToAnotherUsersFolder",
     [](const Scratch& s) {
       // For a link, the reason names the resolved target and its owner, not the link.
       fs::path path = s.folder("run", 0700);
       EXPECT_EQ(chown(path.c_str(), kOtherUid, kOtherUid), 0);
       return s.link("link", path).native();
     },
     RuntimeDirAction::UsePrivateFolder, " links to @/run, which belongs to uid 65534", "",
     Needs::Root},
    {"OurFolderWithoutWriteAccess", [](const Scratch& s) { return s.folder("run", 0500).native(); },
     RuntimeDirAction::UsePrivateFolder, " is not writable", "", Needs::NotRoot},
};

// Cases are named after their name field, so a failure reads as
// Values/RuntimeDirPlanTest.DecidesByWhatThePathIs/DanglingLink rather than an index.
INSTANTIATE_TEST_SUITE_P(Values, RuntimeDirPlanTest, testing::ValuesIn(kPlanCases),
                         [](const testing::TestParamInfo<PlanCase>& info) {
                           return std::string(info.param.name);
                         });

// Only a single unix:path= entry whose folder is reached through a link is rewritten, with any
// keys after the comma kept; nullopt means no change, which covers a folder that is already real,
// a missing folder, abstract and tcp addresses, a list of entries, an escaped path and a relative
// path.
TEST(BusAddressWithoutLinks, ResolvesOnlyAPlainSocketPathsFolder) {
  Scratch scratch;
  fs::path real = scratch.folder("real", 0700);
  scratch.link("link", real);
  std::string root = scratch.root().native();
  struct Case {
    std::string address;
    std::optional<std::string> resolved;
  } cases[] = {
      {"unix:path=" + root + "/link/at-spi-bus", "unix:path=" + root + "/real/at-spi-bus"},
      {"unix:path=" + root + "/link/bus_0,guid=0123abcd",
       "unix:path=" + root + "/real/bus_0,guid=0123abcd"},
      {"unix:path=" + root + "/real/bus_0,guid=0123abcd", std::nullopt},
      {"unix:path=" + root + "/missing/bus_0", std::nullopt},
      {"unix:abstract=" + root + "/link/bus_0", std::nullopt},
      {"tcp:host=localhost,port=4000", std::nullopt},
      {"unix:path=" + root + "/link/bus_0;unix:abstract=/tmp/x", std::nullopt},
      {"unix:path=" + root + "/link/bus%2c0", std::nullopt},
      {"unix:path=relative/bus", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bus_address_without_links(c.address), c.resolved) << c.address;
  }
}

}  // namespace
}  // namespace pavix::shell
