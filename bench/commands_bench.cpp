// The commands through the dispatcher: unlocking and setting the master password against the
// two key derivations they must cost, and reading and saving vaults of growing size.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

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
    std::string pattern = (std::filesystem::temp_directory_path() / "pavix-bench-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
  }
  ~BenchApp() override {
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
  const std::filesystem::path& root() const {
    return root_;
  }

 private:
  std::filesystem::path root_;
};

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

bool run(pavix::CommandCall& call) {
  bool ok = false;
  call.responder = std::make_unique<CheckingResponder>(ok);
  pavix::dispatch_command(call);
  return ok;
}

pavix::CommandCall make_call(std::string name, std::string_view args, BenchApp& app,
                             pavix::AppState& state) {
  return pavix::CommandCall{std::move(name), *pavix::json::parse_value(args), nullptr, &app,
                            &state};
}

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
  auto save =
      make_call("save_groups", "{\"groups\":" + vault_json(bench.range(0)) + "}", app, state);
  for (auto _ : bench) {
    if (!run(save)) {
      bench.SkipWithError("save failed");
      return;
    }
  }
  bench.SetComplexityN(bench.range(0));
}
BENCHMARK(BM_SaveGroups)->Apply(pavix_bench::vault_sizes);

void BM_GetGroups(benchmark::State& bench) {
  BenchApp app;
  pavix::AppState state;
  auto set = make_call("set_master_password", R"({"password":"pw"})", app, state);
  auto save =
      make_call("save_groups", "{\"groups\":" + vault_json(bench.range(0)) + "}", app, state);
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

}  // namespace
