#!/usr/bin/env bash
# Builds the application pointed at a loopback update server (test endpoint, test signing key,
# test certificate authority, all made here) and drives the update dialog in the real window.
# Usage: run.sh WORK_DIR [--build-only]
#   Keys and the test build live in WORK_DIR and are reused between runs. --build-only stops after
#   the build, so the slow part can run while other tests hold the display.
set -euo pipefail
src="$(cd "$(dirname "$0")/../../.." && pwd)"
source "$src/scripts/pinned-node.sh"
work="$(mkdir -p "$1" && cd "$1" && pwd)"
keys="$work/keys"
mkdir -p "$keys"

if [[ ! -f "$keys/server.pem" ]]; then
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 3650 \
    -subj "/CN=Pavix e2e CA" -addext basicConstraints=critical,CA:TRUE \
    -addext keyUsage=critical,keyCertSign,cRLSign \
    -keyout "$keys/ca.key" -out "$keys/ca.pem" 2>/dev/null
  printf 'subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n' \
    >"$keys/server.ext"
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "/CN=127.0.0.1" \
    -keyout "$keys/server.key" -out "$keys/server.csr" 2>/dev/null
  openssl x509 -req -days 3650 -in "$keys/server.csr" -CA "$keys/ca.pem" -CAkey "$keys/ca.key" \
    -CAcreateserial -extfile "$keys/server.ext" -out "$keys/server.pem" 2>/dev/null
fi
if [[ ! -f "$keys/key.pub" ]]; then
  minisign -G -W -f -p "$keys/key.pub" -s "$keys/key.sec" >/dev/null 2>&1
fi

port_free() {
  python3 -c 'import socket,sys; s=socket.socket(); s.bind(("127.0.0.1", int(sys.argv[1])))' "$1" \
    2>/dev/null
}
port="$(cat "$keys/port" 2>/dev/null || true)"
if [[ -z "$port" ]] || ! port_free "$port"; then
  port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
  echo "$port" >"$keys/port"
fi

cmake -S "$src" -B "$work/app" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPAVIX_BUILD_TESTS=OFF -DPAVIX_BUILD_BENCH=OFF \
  "-DPAVIX_UPDATER_ENDPOINT=https://127.0.0.1:$port/pavix/latest.json" \
  "-DPAVIX_UPDATER_PUBKEY=$(base64 -w0 "$keys/key.pub")" \
  "-DPAVIX_UPDATER_CA_FILE=$keys/ca.pem" >/dev/null
cmake --build "$work/app" -j 2 --target pavix
if [[ "${2:-}" == "--build-only" ]]; then
  exit 0
fi

run_dir="$(mktemp -d "${TMPDIR:-/tmp}/pavix-update-e2e-XXXXXX")"
trap 'rm -rf "$run_dir"' EXIT
mkdir -p "$run_dir/bin"
export PAVIX_E2E_BUILT="$work/app/src/main/pavix"
export PAVIX_E2E_KEYS="$keys"
export PAVIX_E2E_PORT="$port"
export PAVIX_BINARY="$run_dir/bin/pavix"
export PAVIX_ARTIFACTS="${PAVIX_ARTIFACTS:-$work/test-artifacts}"
cd "$src/ui"
node --test --test-concurrency=1 "$src/tests/updater/e2e/update.e2e.mjs"
