// The commands through the dispatcher: unlocking and setting the master password against the
// two key derivations they must cost, and reading and saving vaults of growing size.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "commands/app_handle.h"
#include "commands/app_state.h"
#include "commands/command_call.h"
#include "vault/json/json_value.h"
#include "vault/kdf.h"
#include "vault/random.h"
#include "vault/record_json.h"
#include "vault_fixture.h"

namespace {

class BenchApp : public pavix::AppHandle {
 public:
  BenchApp() {
    // mkdtemp rewrites the trailing XXXXXX of this buffer in place and creates the directory, so
    // pattern must be a writable buffer and root_ becomes the path it made. Each BenchApp
    // therefore starts with an empty folder of its own.
    std::string pattern = (std::filesystem::temp_directory_path() / "pavix-bench-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
  }
  ~BenchApp() override {
    // The error_code overload keeps the destructor from throwing if the folder cannot be fully
    // removed.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  std::expected<std::filesystem::path, std::string> app_data_dir() const override {
    return root_;
  }
  std::string package_version() const override {
    return "0";
  }
  std::string restart() override {
    return "no restart";
  }
  // Gives the benchmarks direct access to files the commands write there, such as auth.json and
  // data.enc.
  const std::filesystem::path& root() const {
    return root_;
  }

 private:
  std::filesystem::path root_;
};

// The data folder of a vault made elsewhere, left in place.
class FolderApp : public pavix::AppHandle {
 public:
  // The unlocking child process builds this from the folder named in its environment. It has no
  // destructor, so the folder stays for the parent's BenchApp to remove.
  explicit FolderApp(std::filesystem::path root) : root_(std::move(root)) {}
  std::expected<std::filesystem::path, std::string> app_data_dir() const override {
    return root_;
  }
  std::string package_version() const override {
    return "0";
  }
  std::string restart() override {
    return "no restart";
  }

 private:
  std::filesystem::path root_;
};

// Records the outcome of one dispatch in the caller's bool: resolve sets it true and reject sets
// it false. DoNotOptimize on the answer keeps the serialised reply from being optimised away, so
// its cost stays in the timing.
class CheckingResponder : public pavix::Responder {
 public:
  explicit CheckingResponder(bool& ok) : ok_(ok) {}
  void resolve(std::string answer) override {
    ok_ = true;
    benchmark::DoNotOptimize(answer.data());
  }
  void reject(std::string) override {
    ok_ = false;
  }

 private:
  bool& ok_;
};

// A fresh responder is installed before every dispatch because the same call is reused across
// iterations. ok starts false, so the result is true only if this dispatch reached resolve. A
// dispatch that neither resolves nor rejects counts as a failure.
bool run(pavix::CommandCall& call) {
  bool ok = false;
  call.responder = std::make_unique<CheckingResponder>(ok);
  pavix::dispatch_command(call);
  return ok;
}

// The args text is parsed and the result dereferenced, so it must be valid JSON. The responder
// slot is left null for run to fill.
pavix::CommandCall make_call(std::string name, std::string_view args, BenchApp& app,
                             pavix::AppState& state) {
  return pavix::CommandCall{std::move(name), *pavix::json::parse_value(args), nullptr, &app,
                            &state};
}

// The cost that the password commands are measured against: two derive_key calls on the same
// password and salt per iteration. MinTime(2.0) makes the library keep iterating for at least two
// seconds.
void BM_TwoDeriveKeys(benchmark::State& bench) {
  auto salt = pavix::random_array<16>();
  for (auto _ : bench) {
    auto first = pavix::derive_key("correct horse battery", salt);
    auto second = pavix::derive_key("correct horse battery", salt);
    benchmark::DoNotOptimize(first.bytes().data());
    benchmark::DoNotOptimize(second.bytes().data());
  }
}
BENCHMARK(BM_TwoDeriveKeys)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The password is set once outside the loop, so each timed iteration performs only the
// verification against the stored password.
void BM_VerifyMasterPassword(benchmark::State& bench) {
  BenchApp app;
  pavix::AppState state;
  auto set =
      make_call("set_master_password", R"({"password":"correct horse battery"})", app, state);
  if (!run(set)) {
    bench.SkipWithError("set failed");
    return;
  }
  for (auto _ : bench) {
    // The dispatcher wipes the password in the payload, so each call gets a fresh one.
    bench.PauseTiming();
    auto verify =
        make_call("verify_master_password", R"({"password":"correct horse battery"})", app, state);
    bench.ResumeTiming();
    if (!run(verify)) {
      bench.SkipWithError("verify failed");
      return;
    }
  }
}
BENCHMARK(BM_VerifyMasterPassword)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_SetMasterPassword(benchmark::State& bench) {
  BenchApp app;
  pavix::AppState state;
  for (auto _ : bench) {
    bench.PauseTiming();
    // Removing auth.json while the timer is paused gives every timed set the same starting folder
    // as the first one, with no stored password.
    std::filesystem::remove(app.root() / "auth.json");
    auto set =
        make_call("set_master_password", R"({"password":"correct horse battery"})", app, state);
    bench.ResumeTiming();
    if (!run(set)) {
      bench.SkipWithError("set failed");
      return;
    }
  }
}
BENCHMARK(BM_SetMasterPassword)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The generated vault as the JSON argument of save_groups.
std::string vault_json(int64_t rows) {
  // groups_to_vec returns the JSON text itself, which is spliced unquoted into the argument
  // object.
  return pavix::groups_to_vec(pavix_bench::generated_vault(rows));
}

void BM_SaveGroups(benchmark::State& bench) {
  BenchApp app;
  pavix::AppState state;
  auto set = make_call("set_master_password", R"({"password":"pw"})", app, state);
  if (!run(set)) {
    bench.SkipWithError("set failed");
    return;
  }
  // The groups payload is parsed once, outside the loop, so each iteration times only the dispatch
  // of an already parsed call.
  auto save =
      make_call("save_groups", "{\"groups\":" + vault_json(bench.range(0)) + "}", app, state);
  for (auto _ : bench) {
    if (!run(save)) {
      bench.SkipWithError("save failed");
      return;
    }
  }
  // The row count becomes the N that vault_sizes fits to a linear cost.
  bench.SetComplexityN(bench.range(0));
}
BENCHMARK(BM_SaveGroups)->Apply(pavix_bench::vault_sizes);

void BM_GetGroups(benchmark::State& bench) {
  BenchApp app;
  pavix::AppState state;
  auto set = make_call("set_master_password", R"({"password":"pw"})", app, state);
  auto save =
      make_call("save_groups", "{\"groups\":" + vault_json(bench.range(0)) + "}", app, state);
  // With short-circuit evaluation, set runs first and save runs only if set succeeded, which is
  // the order saving needs.
  if (!run(set) || !run(save)) {
    bench.SkipWithError("setup failed");
    return;
  }
  auto get = make_call("get_groups", "{}", app, state);
  for (auto _ : bench) {
    if (!run(get)) {
      bench.SkipWithError("get failed");
      return;
    }
  }
  bench.SetComplexityN(bench.range(0));
}
BENCHMARK(BM_GetGroups)->Apply(pavix_bench::vault_sizes);

// This is the whole JSON payload, not just the password. make_vault and unlock share it so that
// the child process unlocks with the same password the vault was made under.
constexpr const char* kPassword = R"({"password":"correct horse battery"})";

// A vault of `rows` rows under kPassword in the app's folder, locked.
bool make_vault(BenchApp& app, int64_t rows) {
  // This AppState is local and discarded on return, which is what leaves the vault on disk locked.
  pavix::AppState state;
  auto set = make_call("set_master_password", kPassword, app, state);
  auto save = make_call("save_groups", "{\"groups\":" + vault_json(rows) + "}", app, state);
  return run(set) && run(save);
}

// What the page does to unlock: verify_master_password, then get_groups.
bool unlock(pavix::AppHandle& app, pavix::AppState& state) {
  // The payload is parsed anew on every call, because the dispatcher wipes the password in it.
  // get_groups is sent an empty object built directly, and it runs only if verify resolved.
  auto verify = pavix::CommandCall{"verify_master_password", *pavix::json::parse_value(kPassword),
                                   nullptr, &app, &state};
  auto get = pavix::CommandCall{"get_groups", pavix::json::Value::object(), nullptr, &app, &state};
  return run(verify) && run(get);
}

void BM_Unlock(benchmark::State& bench) {
  BenchApp app;
  if (!make_vault(app, bench.range(0))) {
    bench.SkipWithError("setup failed");
    return;
  }
  for (auto _ : bench) {
    // A new AppState per iteration means every timed unlock starts locked. The timing therefore
    // includes the key derivation in verify and the full read in get_groups.
    pavix::AppState state;
    if (!unlock(app, state)) {
      bench.SkipWithError("unlock failed");
      return;
    }
  }
  bench.SetComplexityN(bench.range(0));
}
BENCHMARK(BM_Unlock)->Apply(pavix_bench::vault_sizes);

// The peak memory of a fresh process that unlocks and reads a vault: this executable started
// again with kUnlockChildEnv naming the vault's folder, which unlocks and prints its VmHWM.
constexpr const char* kUnlockChildEnv = "PAVIX_BENCH_UNLOCK_FOLDER";

// VmHWM is the peak resident set size reported by Linux in /proc/self/status, in kB. For example,
// "VmHWM:   52340 kB" gives 52340 * 1024 = 53596160 bytes. The function returns -1 if the file
// cannot be opened or no such line is found.
long peak_resident_bytes() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) {
    return -1;
  }
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) {
      break;
    }
  }
  std::fclose(status);
  return kib < 0 ? -1 : kib * 1024;
}

// This initialiser runs at static-initialisation time in every start of this executable. In the
// benchmark process the variable is unset, so it only returns false. In a spawned child it unlocks
// the named folder, prints the peak in bytes (or -1 on failure) and exits before any benchmark
// runs.
const bool kIsUnlockChild = [] {
  const char* folder = std::getenv(kUnlockChildEnv);
  if (folder == nullptr) {
    return false;
  }
  FolderApp app(folder);
  pavix::AppState state;
  const bool ok = unlock(app, state);
  std::printf("%ld\n", ok ? peak_resident_bytes() : -1L);
  std::fflush(stdout);
  // _Exit skips static destructors and the stdio flush at exit, which is why stdout is flushed
  // just before.
  std::_Exit(0);
}();

// Starts this same executable again with its stdout on a pipe and the folder variable added to the
// environment. It then reads the child's output to EOF, reaps the child and parses the number. A
// failed pipe or spawn yields -1, and empty output parses to 0, which the caller also treats as
// failure.
long child_peak_bytes(const std::filesystem::path& folder) {
  int out[2];
  if (pipe(out) != 0) {
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The write end becomes the child's stdout. The read end is closed in the child so that the
  // child holds only the writer.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> env_texts;
  // posix_spawn takes a null-terminated char* array, so the parent's environment is copied into
  // owned strings. The child variable is appended after them.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    env_texts.emplace_back(*entry);
  }
  env_texts.push_back(std::string(kUnlockChildEnv) + "=" + folder.string());
  std::vector<char*> env;
  for (auto& text : env_texts) {
    env.push_back(text.data());
  }
  env.push_back(nullptr);
  char self[] = "/proc/self/exe";
  char* argv[] = {self, nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, self, &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its own write end before reading, otherwise read would never see EOF
  // while that descriptor stayed open.
  close(out[1]);
  std::string answer;
  char buffer[64];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) {
    answer.append(buffer, static_cast<size_t>(got));
  }
  close(out[0]);
  // Spawn failure is checked only after the drain. In that case no writer remains, so read
  // returned EOF at once.
  if (spawned != 0) {
    return -1;
  }
  int status = 0;
  // The exit status is not inspected; the printed number alone decides success.
  waitpid(pid, &status, 0);
  return std::atol(answer.c_str());
}

// Iterations(1) runs one child per row count, and the timing covers the spawn and the child's
// whole unlock. The counters relate the peak to the size of data.enc. For example, a peak of
// 104857600 bytes with a data.enc of 10485760 bytes gives peak_MiB 100, data_enc_MiB 10 and
// peak_per_data_enc 10.
void BM_UnlockPeakMemory(benchmark::State& bench) {
  BenchApp app;
  if (!make_vault(app, bench.range(0))) {
    bench.SkipWithError("setup failed");
    return;
  }
  long peak = -1;
  for (auto _ : bench) {
    peak = child_peak_bytes(app.root());
  }
  if (peak <= 0) {
    bench.SkipWithError("the unlocking process failed");
    return;
  }
  const double vault = static_cast<double>(std::filesystem::file_size(app.root() / "data.enc"));
  bench.counters["peak_MiB"] = static_cast<double>(peak) / (1 << 20);
  bench.counters["data_enc_MiB"] = vault / (1 << 20);
  bench.counters["peak_per_data_enc"] = static_cast<double>(peak) / vault;
}
BENCHMARK(BM_UnlockPeakMemory)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
