#!/usr/bin/env bash
# Builds every libFuzzer harness of tests/fuzz (clang-19, ASan + UBSan) and runs each for
# SECONDS (default 60), FUZZ_JOBS (default 2) at a time, seeded from tests/fixtures/readers.
# Ends with one line "N targets, E executions, C crashes"; exits non-zero on any crash.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_PER_TARGET="${1:-60}"
FUZZ_JOBS="${FUZZ_JOBS:-2}"
BUILD=build/fuzz

packages=(clang-19 libclang-rt-19-dev cmake ninja-build libssl-dev)
missing=()
for pkg in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done
if ((${#missing[@]})); then
  echo "fuzz: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

CC=clang-19 CXX=clang++-19 cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPAVIX_BUILD_FUZZ=ON -DPAVIX_BUILD_APP=OFF -DPAVIX_BUILD_TESTS=OFF -DPAVIX_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j2 --target pavix_fuzz_targets

# Seed folders of each target, under tests/fixtures/readers.
seeds_of() {
  case "$1" in
    fuzz_settings_text) echo settings-text ;;
    fuzz_auth_text) echo auth-text ;;
    fuzz_payload_text) echo payload-text ;;
    fuzz_groups_bytes) echo groups-bytes ;;
    fuzz_export_bytes) echo export-bytes ;;
    fuzz_argument_values) echo groups-value settings-value groups-bytes settings-text ;;
    fuzz_groups_call) echo groups-value groups-bytes ;;
    fuzz_base64) echo base64-decode base64-encode ;;
    fuzz_seal_open) echo groups-bytes export-bytes ;;
    fuzz_canonical_record) echo payload-text ;;
    *) echo "fuzz: no seeds named for $1" >&2; return 1 ;;
  esac
}

# One target: a fresh working corpus filled from the seeds (the fixtures stay untouched).
run_target() {
  local name="$1" work="$BUILD/run/$1"
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/artifacts"
  local family
  for family in $(seeds_of "$name"); do
    find "tests/fixtures/readers/$family" -name '*.in' -exec cp {} "$work/corpus/" \;
  done
  # Seeds of a target's own, where the reference cases lack a form it must reach.
  if [[ -d "tests/fuzz/seeds/$name" ]]; then
    cp tests/fuzz/seeds/"$name"/*.in "$work/corpus/"
  fi
  local status=0
  "$BUILD/tests/fuzz/$name" -max_total_time="$SECONDS_PER_TARGET" -timeout=30 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" >"$work/log" 2>&1 || status=$?
  echo "$status" >"$work/status"
}

targets=()
for source in tests/fuzz/fuzz_*.cpp; do
  targets+=("$(basename "$source" .cpp)")
done

for name in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= FUZZ_JOBS)); do
    wait -n || true
  done
  run_target "$name" &
done
wait

total_runs=0
crashes=0
for name in "${targets[@]}"; do
  work="$BUILD/run/$name"
  runs=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$work/log" | tail -n 1)
  runs="${runs:-0}"
  found=$(find "$work/artifacts" -type f | wc -l)
  status=$(cat "$work/status" 2>/dev/null || echo 1)
  if [[ "$status" != 0 && "$found" == 0 ]]; then
    found=1
  fi
  if [[ "$found" != 0 ]]; then
    echo "fuzz: $name found a fault; its log is $work/log" >&2
    tail -n 30 "$work/log" >&2
  fi
  echo "$name: $runs executions, $found crashes"
  total_runs=$((total_runs + runs))
  crashes=$((crashes + found))
done

echo "${#targets[@]} targets, $total_runs executions, $crashes crashes"
((crashes == 0))
