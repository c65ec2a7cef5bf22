// The record readers and writers on a generated vault (10,000 rows by 6 columns,
// mixed ASCII and Japanese cells), beside RapidJSON's DOM parse and write of the same bytes.
#include <benchmark/benchmark.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "vault/json/json_value.h"
#include "vault/record_json.h"

namespace {

// A generator local to this file, separate from the shared fixture's. The fixed seed makes every
// run build the same cells. Each cell is two of the eight words joined by a space, and only column
// 2 gets true as its third field. Row ids offset by 100000 keep the same digit count for up to
// 900000 rows.
std::vector<pavix::Group> generated_vault(int rows, int columns) {
  static const char* const kWords[] = {"alice",     "mail.example.com", "パスワード", "東京都千代田区",
                                       "s3cr3t!#$", "メモ：銀行の暗証番号", "0123456789", "日本語と English"};
  std::mt19937 rng(20240601);
  pavix::Group group{"group-0001", "ウェブサイト", {}, {}};
  for (int c = 0; c < columns; ++c) {
    group.columns.push_back({"col-" + std::to_string(c), "列 " + std::to_string(c), c == 2});
  }
  group.rows.reserve(static_cast<size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    pavix::Row row{"9b2f6c1e-" + std::to_string(100000 + r), {}};
    for (int c = 0; c < columns; ++c) {
      // rng() % 8 indexes the eight entries of kWords.
      std::string text = kWords[rng() % 8];
      text += " ";
      text += kWords[rng() % 8];
      row.cells.emplace(group.columns[static_cast<size_t>(c)].id, std::move(text));
    }
    group.rows.push_back(std::move(row));
  }
  return {group};
}

// Built once, on the first call, as a function-local static. Each benchmark calls this before its
// loop, so the generation never lands in timed iterations.
const std::string& vault_bytes() {
  static const std::string bytes = pavix::groups_to_vec(generated_vault(10000, 6));
  return bytes;
}

void BM_GroupsFromSlice(benchmark::State& state) {
  const std::string& bytes = vault_bytes();
  for (auto _ : state) {
    auto groups = pavix::groups_from_slice(bytes);
    benchmark::DoNotOptimize(groups);
  }
  // Throughput is reported as input bytes parsed: iterations times the document size.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_GroupsFromSlice)->Unit(benchmark::kMillisecond);

// The same, timing only the parse: the records' teardown (every string and cell map
// freed) happens outside the measured span.
void BM_GroupsFromSlice_ParseOnly(benchmark::State& state) {
  const std::string& bytes = vault_bytes();
  for (auto _ : state) {
    // Only the span between these two reads is reported through SetIterationTime, because
    // UseManualTime replaces the loop's own timing.
    const auto start = std::chrono::steady_clock::now();
    auto groups = pavix::groups_from_slice(bytes);
    const auto stop = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(groups);
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_GroupsFromSlice_ParseOnly)->UseManualTime()->Unit(benchmark::kMillisecond);

// Instantiated once with default flags and once with UTF-8 validation. The Document is constructed
// before the clock starts and destroyed after it stops, so only Parse is timed.
template <unsigned Flags>
void BM_RapidJsonDomParse_ParseOnly(benchmark::State& state) {
  const std::string& bytes = vault_bytes();
  for (auto _ : state) {
    rapidjson::Document document;
    const auto start = std::chrono::steady_clock::now();
    document.Parse<Flags>(bytes.data(), bytes.size());
    const auto stop = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(document.HasParseError());
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_RapidJsonDomParse_ParseOnly<rapidjson::kParseDefaultFlags>)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJsonDomParse_ParseOnly<rapidjson::kParseValidateEncodingFlag>)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Unlike the ParseOnly variant, this times the Document's construction and teardown along with the
// parse.
template <unsigned Flags>
void BM_RapidJsonDomParse(benchmark::State& state) {
  const std::string& bytes = vault_bytes();
  for (auto _ : state) {
    rapidjson::Document document;
    document.Parse<Flags>(bytes.data(), bytes.size());
    benchmark::DoNotOptimize(document.HasParseError());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_RapidJsonDomParse<rapidjson::kParseDefaultFlags>)->Unit(benchmark::kMillisecond);
// Our reader checks UTF-8 in every kept string; this is RapidJSON doing the same.
BENCHMARK(BM_RapidJsonDomParse<rapidjson::kParseValidateEncodingFlag>)->Unit(benchmark::kMillisecond);

// The records are parsed once outside the loop and assumed to have parsed. Throughput counts the
// original document's size per iteration, not the size of the text written.
void BM_GroupsToVec(benchmark::State& state) {
  const auto groups = pavix::groups_from_slice(vault_bytes());
  for (auto _ : state) {
    std::string out = pavix::groups_to_vec(*groups);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * vault_bytes().size()));
}
BENCHMARK(BM_GroupsToVec)->Unit(benchmark::kMillisecond);

// The document is parsed once with default flags. Each iteration writes it into a fresh
// StringBuffer, so buffer growth is part of the timing.
void BM_RapidJsonWrite(benchmark::State& state) {
  rapidjson::Document document;
  document.Parse(vault_bytes().data(), vault_bytes().size());
  for (auto _ : state) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    benchmark::DoNotOptimize(buffer.GetString());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * vault_bytes().size()));
}
BENCHMARK(BM_RapidJsonWrite)->Unit(benchmark::kMillisecond);

// The `save_groups` road: the bridge's tree, then the records from it.
void BM_ParseValueThenGroups(benchmark::State& state) {
  const std::string& bytes = vault_bytes();
  for (auto _ : state) {
    // Both the generic tree and its conversion into records are timed, and both are freed inside
    // the loop.
    auto tree = pavix::json::parse_value(bytes);
    auto groups = pavix::groups_from_value(*tree);
    benchmark::DoNotOptimize(groups);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ParseValueThenGroups)->Unit(benchmark::kMillisecond);

}  // namespace
