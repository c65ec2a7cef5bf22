#!/usr/bin/env bash
# Builds Pavix and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/pinned-node.sh
scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPAVIX_BUILD_TESTS=OFF -DPAVIX_BUILD_BENCH=OFF
cmake --build build/release -j 2
exec build/release/src/main/pavix "$@"
