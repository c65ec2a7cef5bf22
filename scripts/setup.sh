#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test Pavix. Idempotent.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/pinned-node.sh

BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev libssl-dev
  libbrotli-dev libsodium-dev libcurl4-openssl-dev libgtest-dev libgmock-dev libbenchmark-dev
  gperf brotli rapidjson-dev)
# What the program needs beside its libraries: the page speaks Japanese by default, and a default
# Debian desktop has no font for it. One Gothic face, far smaller than the whole CJK set.
RUN_PACKAGES=(fonts-ipafont-gothic)
TEST_PACKAGES=(xvfb xauth dbus-x11 trayer xdotool x11-utils imagemagick webkit2gtk-driver
  minisign openssl weston lintian desktop-file-utils appstream dpkg-dev xclip
  exfat-fuse exfatprogs faketime)

wanted=("${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}")
if [[ "${1:-}" == "--test" ]]; then
  wanted+=("${TEST_PACKAGES[@]}")
fi
# Debian's Node (18) is too old for the page's tools; its npm only fetches the pinned Node. Any
# npm already here does that as well (another source's Node.js conflicts with Debian's npm).
if ! command -v npm >/dev/null; then
  wanted+=(nodejs npm)
fi

missing=()
for pkg in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The pinned Node, from tools/node's lockfile (npm checks each package's integrity hash). It is
# installed beside the old tree and swapped in, so the npm doing it may be the old pinned one.
tools=tools/node
if [[ ! -x "$PAVIX_NODE_BIN/node" || ! -x "$PAVIX_NODE_BIN/npm" \
  || "$tools/package-lock.json" -nt "$tools/node_modules/.package-lock.json" ]]; then
  echo "setup: installing the pinned Node into $tools"
  rm -rf "$tools/.stage"
  mkdir -p "$tools/.stage"
  cp "$tools/package.json" "$tools/package-lock.json" "$tools/.stage/"
  (cd "$tools/.stage" && npm ci --no-audit --no-fund)
  case "$(uname -m)" in
    x86_64) arch=x64 ;;
    aarch64) arch=arm64 ;;
    *) arch=none ;;
  esac
  if [[ ! -x "$tools/.stage/node_modules/node-linux-$arch/bin/node" ]]; then
    echo "setup: the registry has no pinned Node for $(uname -m) (only x86_64 and aarch64)" >&2
    exit 1
  fi
  # Debian's npm links no bin named "node", so the links are made here, whichever npm ran.
  mkdir -p "$tools/.stage/node_modules/.bin"
  ln -sfn "../node-linux-$arch/bin/node" "$tools/.stage/node_modules/.bin/node"
  ln -sfn ../npm/bin/npm-cli.js "$tools/.stage/node_modules/.bin/npm"
  ln -sfn ../npm/bin/npx-cli.js "$tools/.stage/node_modules/.bin/npx"
  rm -rf "$tools/node_modules"
  mv "$tools/.stage/node_modules" "$tools/node_modules"
  rm -rf "$tools/.stage"
fi
hash -r
echo "setup: the page's Node is $(node --version) ($(command -v node)), npm $(npm --version)"

if [[ -f ui/package-lock.json ]]; then
  if [[ ! -d ui/node_modules || ui/package-lock.json -nt ui/node_modules/.package-lock.json ]]; then
    (cd ui && npm ci --no-audit --no-fund)
  fi
fi
