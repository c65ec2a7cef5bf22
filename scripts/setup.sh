#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test Pavix. Idempotent.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev libssl-dev
  libbrotli-dev libsodium-dev libcurl4-openssl-dev libgtest-dev libgmock-dev libbenchmark-dev
  gperf nodejs npm brotli rapidjson-dev)
TEST_PACKAGES=(xvfb xauth dbus-x11 trayer xdotool x11-utils imagemagick webkit2gtk-driver
  fonts-noto-cjk minisign openssl weston lintian desktop-file-utils appstream dpkg-dev)

wanted=("${BUILD_PACKAGES[@]}")
if [[ "${1:-}" == "--test" ]]; then
  wanted+=("${TEST_PACKAGES[@]}")
fi

missing=()
for pkg in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    # A Node.js 20 from another source brings its own npm (and conflicts with Debian's).
    if [[ "$pkg" == npm || "$pkg" == nodejs ]] && command -v npm >/dev/null \
      && [[ "$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0)" -ge 20 ]]; then
      continue
    fi
    missing+=("$pkg")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

if [[ -f ui/package-lock.json ]]; then
  if [[ ! -d ui/node_modules || ui/package-lock.json -nt ui/node_modules/.package-lock.json ]]; then
    (cd ui && npm ci --no-audit --no-fund)
  fi
fi
