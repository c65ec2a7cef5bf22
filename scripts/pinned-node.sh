# Sourced by the scripts that build or test the page: the project's own Node and npm
# (tools/node, installed by scripts/setup.sh) come first on PATH, whatever other Node the
# machine has, so every machine builds and tests the page with the same one.
PAVIX_NODE_BIN="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tools/node/node_modules/.bin"
export PATH="$PAVIX_NODE_BIN:$PATH"
