// The generated vault the benchmarks share: one group of `rows` rows by six columns, cells mixing
// ASCII and Japanese with characters JSON must escape, and the row counts it is measured at.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vault/records.h"

namespace pavix_bench {

inline std::vector<pavix::Group> generated_vault(int64_t rows) {
  pavix::Group group;
  group.id = "bench-group";
  group.name = "ベンチマーク";
  const char* names[] = {"サービス", "user", "パスワード", "URL", "備考", "tag"};
  for (int c = 0; c < 6; ++c) {
    group.columns.push_back({"col-" + std::to_string(c), names[c], c == 2});
  }
  group.rows.reserve(static_cast<std::size_t>(rows));
  for (int64_t r = 0; r < rows; ++r) {
    pavix::Row row;
    row.id = "row-" + std::to_string(r);
    const std::string n = std::to_string(r);
    row.cells["col-0"] = "サービス " + n;
    row.cells["col-1"] = "user" + n + "@example.com";
    row.cells["col-2"] = "p@ss\"" + n + "\\w0rd";
    row.cells["col-3"] = "https://example.com/login?id=" + n;
    row.cells["col-4"] = "メモ: 二段階認証あり / line\nbreak " + n;
    row.cells["col-5"] = "tag-" + std::to_string(r % 17);
    group.rows.push_back(std::move(row));
  }
  return {group};
}

// 1,000 to 50,000 rows, in milliseconds, fitted to a linear cost.
inline void vault_sizes(benchmark::internal::Benchmark* bench) {
  bench->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

}  // namespace pavix_bench
