// What a power cut can leave of a run of commands. The disk calls of the run are recorded through
// the fault seam; from them every state a cut after any call can leave is built: a folder keeps
// its entries up to its last fsync and any later ones in order, a file keeps its data up to its
// own last fsync. Each state must open as the last command that answered success left it, or as
// the command still running would leave it; never as a first start after a set-up that answered.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "disk_fault_support.h"
#include "failing_disk_calls.h"
#include "vault/record_json.h"

namespace pavix::testing_support {
namespace {

namespace fs = std::filesystem;

struct Entry {
  bool folder = false;
  int file = -1;     // index into Model::files
  std::string path;  // a folder's own path: the key of its log
};

struct EntryChange {
  enum class Kind { Put, Drop, Move } kind;
  std::string name;
  std::string to;  // Move
  Entry entry;     // Put
};

struct FolderLog {
  std::map<std::string, Entry> initial;
  std::vector<EntryChange> changes;
  size_t synced = 0;  // changes flushed by the folder's last fsync
};

struct FileData {
  std::string current;
  std::string durable;
};

// The disk as the calls so far have left it, and what of it is durable.
struct Model {
  std::map<std::string, FolderLog> folders;
  std::vector<FileData> files;
  std::map<std::string, Entry> live;  // by path: what the running program sees
};

std::string name_of(const std::string& path) {
  return fs::path(path).filename().string();
}

std::string parent_of(const std::string& path) {
  return fs::path(path).parent_path().string();
}

// What stands at the root before the first recorded call counts as durable.
void add_existing(Model& m, const fs::path& folder) {
  FolderLog& log = m.folders[folder.string()];
  for (const auto& item : fs::directory_iterator(folder)) {
    Entry entry;
    if (item.is_directory()) {
      entry = Entry{true, -1, item.path().string()};
      add_existing(m, item.path());
    } else {
      const std::string content = read_file(item.path());
      m.files.push_back(FileData{content, content});
      entry.file = static_cast<int>(m.files.size()) - 1;
    }
    log.initial[item.path().filename().string()] = entry;
    m.live[item.path().string()] = entry;
  }
}

void change(Model& m, const std::string& path, EntryChange c) {
  FolderLog& log = m.folders[parent_of(path)];
  log.changes.push_back(std::move(c));
}

void apply(Model& m, const TracedCall& call) {
  using Kind = TracedCall::Kind;
  switch (call.kind) {
    case Kind::MakeFolder: {
      const Entry entry{true, -1, call.path};
      m.folders[call.path];
      m.live[call.path] = entry;
      change(m, call.path, {EntryChange::Kind::Put, name_of(call.path), "", entry});
      return;
    }
    case Kind::RemoveFolder:
    case Kind::Unlink:
      m.live.erase(call.path);
      change(m, call.path, {EntryChange::Kind::Drop, name_of(call.path)});
      return;
    case Kind::Open: {
      auto found = m.live.find(call.path);
      if (found == m.live.end() && call.creates) {
        m.files.push_back(FileData{});
        const Entry entry{false, static_cast<int>(m.files.size()) - 1, ""};
        m.live[call.path] = entry;
        change(m, call.path, {EntryChange::Kind::Put, name_of(call.path), "", entry});
      } else if (found != m.live.end() && !found->second.folder && call.truncates) {
        m.files[found->second.file].current.clear();
      }
      return;
    }
    case Kind::Write:
      m.files[m.live.at(call.path).file].current += call.bytes;
      return;
    case Kind::Sync: {
      if (auto folder = m.folders.find(call.path); folder != m.folders.end()) {
        folder->second.synced = folder->second.changes.size();
        return;
      }
      FileData& file = m.files[m.live.at(call.path).file];
      file.durable = file.current;
      return;
    }
    case Kind::Rename:
    case Kind::Link: {
      ASSERT_EQ(parent_of(call.path), parent_of(call.to)) << call.path << " -> " << call.to;
      const Entry entry = m.live.at(call.path);
      m.live[call.to] = entry;
      if (call.kind == Kind::Rename) {
        m.live.erase(call.path);
        change(m, call.path, {EntryChange::Kind::Move, name_of(call.path), name_of(call.to)});
      } else {
        change(m, call.to, {EntryChange::Kind::Put, name_of(call.to), "", entry});
      }
      return;
    }
  }
}

// A state on the disk: each path under the root with its content, folders ending in "/".
using DiskState = std::map<std::string, std::string>;

void collect(const Model& m, const std::map<std::string, size_t>& kept, const std::string& folder,
             const std::string& prefix, DiskState& out) {
  const FolderLog& log = m.folders.at(folder);
  std::map<std::string, Entry> entries = log.initial;
  for (size_t i = 0; i < kept.at(folder); ++i) {
    const EntryChange& c = log.changes[i];
    if (c.kind == EntryChange::Kind::Put) {
      entries[c.name] = c.entry;
    } else if (c.kind == EntryChange::Kind::Drop) {
      entries.erase(c.name);
    } else {
      entries[c.to] = entries.at(c.name);
      entries.erase(c.name);
    }
  }
  for (const auto& [name, entry] : entries) {
    if (entry.folder) {
      out[prefix + name + "/"] = "";
      collect(m, kept, entry.path, prefix + name + "/", out);
    } else {
      out[prefix + name] = m.files[entry.file].durable;
    }
  }
}

// Every choice of how many unflushed changes each folder kept.
void each_state(const Model& m, const std::string& root, std::map<std::string, size_t>& kept,
                std::map<std::string, FolderLog>::const_iterator next,
                const std::function<void(const DiskState&)>& found) {
  if (next == m.folders.end()) {
    DiskState state;
    collect(m, kept, root, "", state);
    found(state);
    return;
  }
  for (size_t n = next->second.synced; n <= next->second.changes.size(); ++n) {
    kept[next->first] = n;
    each_state(m, root, kept, std::next(next), found);
  }
}

void materialize(const DiskState& state, const fs::path& root) {
  for (const auto& [path, content] : state) {
    if (path.ends_with('/')) {
      fs::create_directories(root / path);
    } else {
      std::ofstream(root / path, std::ios::binary) << content;
    }
  }
}

bool same_groups(const std::string& answer, const std::string& expected) {
  auto seen = groups_from_slice(answer);
  return seen && *seen == *groups_from_slice(expected);
}

// Whether a fresh start finds the folder as the state says.
bool opens_as(const fs::path& dir, const VaultState& expected) {
  FakeApp app(dir);
  AppState state;
  const Answer set = dispatch(app, &state, "is_master_password_set");
  if (!set.ok) {
    return false;
  }
  if (!expected.password) {
    return *set.ok == "false";
  }
  const Answer unlock =
      dispatch(app, &state, "verify_master_password", password_args(expected.password->c_str()));
  if (*set.ok != "true" || unlock.ok != "true") {
    return false;
  }
  const Answer groups = dispatch(app, &state, "get_groups");
  return groups.ok && same_groups(*groups.ok, expected.groups);
}

struct Step {
  std::string cmd;
  std::string args;
  VaultState after;
};

struct CommandRun {
  const char* name;
  fs::path Templates::*start;  // nullptr: nothing at the data folder's path, nor its parents
  VaultState before;
  std::vector<Step> steps;
};

void check_every_cut(const CommandRun& r) {
  TempFolder root;
  // A new account: the data folder and two parents are made by the first command.
  const fs::path dir = root.root() / "home" / "share" / "pavix";
  if (r.start != nullptr) {
    copy_folder(templates().*r.start, dir);
  }
  FakeApp app(dir);
  AppState state;

  std::vector<Model> cuts(1);
  add_existing(cuts[0], root.root());
  std::vector<size_t> answered_at;  // the number of calls when each step answered success
  start_disk_trace(root.root());
  for (const Step& step : r.steps) {
    const Answer answer = dispatch(app, &state, step.cmd, step.args);
    ASSERT_TRUE(answer.ok) << step.cmd << ": " << answer.err.value_or("");
    for (const TracedCall& call : stop_disk_trace()) {
      cuts.push_back(cuts.back());
      apply(cuts.back(), call);
    }
    answered_at.push_back(cuts.size() - 1);
    start_disk_trace(root.root());
  }
  (void)stop_disk_trace();

  int states = 0;
  int after_success = 0;
  std::set<std::pair<DiskState, size_t>> distinct;
  for (size_t n = 0; n < cuts.size(); ++n) {
    size_t done = 0;
    while (done < answered_at.size() && answered_at[done] <= n) {
      ++done;
    }
    std::map<std::string, size_t> kept;
    each_state(cuts[n], root.root().string(), kept, cuts[n].folders.begin(),
               [&](const DiskState& s) {
                 ++states;
                 after_success += done > 0 ? 1 : 0;
                 distinct.insert({s, done});
               });
  }
  std::set<DiskState> shapes;
  int failed = 0;
  for (const auto& [disk, done] : distinct) {
    shapes.insert(disk);
    std::vector<const VaultState*> allowed;
    allowed.push_back(done == 0 ? &r.before : &r.steps[done - 1].after);
    if (done < r.steps.size()) {
      allowed.push_back(&r.steps[done].after);
    }
    TempFolder cut;
    materialize(disk, cut.root());
    const fs::path cut_dir = cut.root() / dir.lexically_relative(root.root());
    bool opens = false;
    for (const VaultState* expected : allowed) {
      opens = opens || opens_as(cut_dir, *expected);
    }
    if (!opens) {
      ++failed;
      std::string listing;
      for (const auto& [path, content] : disk) {
        listing += "  " + path + " (" + std::to_string(content.size()) + " bytes)\n";
      }
      ADD_FAILURE() << "after " << done << " answered step(s), a cut left a state that opens "
                    << "as neither the last answered step nor the running one:\n"
                    << listing;
    }
  }
  std::printf("%s: %zu calls, %d states (%d after a success), %zu distinct, %d wrong\n", r.name,
              cuts.size() - 1, states, after_success, shapes.size(), failed);
}

TEST(PowerCut, EveryStateACutCanLeaveOpensWithAPasswordThatAnsweredSuccess) {
  const VaultState first_start{};
  const std::vector<CommandRun> runs = {
      {"set-up and two saves",
       nullptr,
       first_start,
       {{"set_master_password", password_args(kOld), {kOld, seed_groups()}},
        {"save_groups", groups_args(kGroups0), {kOld, kGroups0}},
        {"save_groups", groups_args(kGroups1), {kOld, kGroups1}}}},
      {"a password change and a save",
       &Templates::vault,
       {kOld, kGroups0},
       {{"verify_master_password", password_args(kOld), {kOld, kGroups0}},
        {"change_master_password", change_args(kOld, kNew), {kNew, kGroups0}},
        {"save_groups", groups_args(kGroups2), {kNew, kGroups2}}}},
      {"a first-start restore and a save",
       nullptr,
       first_start,
       {{"import_data", import_args(templates().backup), {kBackup, kGroups1}},
        {"save_groups", groups_args(kGroups2), {kBackup, kGroups2}}}},
  };
  for (const CommandRun& r : runs) {
    SCOPED_TRACE(r.name);
    check_every_cut(r);
  }
}

}  // namespace
}  // namespace pavix::testing_support
