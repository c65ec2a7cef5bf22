#!/usr/bin/env bash
# Builds Pavix and runs every test: the C++ tests (plain and under ASan+UBSan),
# a short run of every fuzzing harness, the page tests, the end-to-end tests in the real
# window, and a short benchmark run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/pinned-node.sh
scripts/setup.sh --test
JOBS=2

echo "== C++ build and tests"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/test -j "$JOBS"
scripts/with-display.sh ctest --test-dir build/test --output-on-failure -j "$JOBS"

echo "== C++ tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPAVIX_SANITIZE=ON \
  -DPAVIX_BUILD_APP=OFF -DPAVIX_BUILD_BENCH=OFF
cmake --build build/sanitize -j "$JOBS"
ctest --test-dir build/sanitize --output-on-failure -j "$JOBS" -LE needs-app

echo "== fuzzing every reader briefly (clang-19 libFuzzer, ASan+UBSan), so each harness keeps building and running"
FUZZ_JOBS="$JOBS" scripts/fuzz.sh 10

if [[ -f ui/package.json ]]; then
  echo "== page tests"
  (cd ui && npm test)
fi

if [[ -x build/test/bench/pavix_bench ]]; then
  echo "== benchmarks (short run; figures are reported, not asserted)"
  build/test/bench/pavix_bench --benchmark_min_time=0.05
fi
