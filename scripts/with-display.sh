#!/usr/bin/env bash
# Runs a command with a private X display, an XEmbed tray host and a session bus,
# so tests that open the real window never touch the user's desktop.
set -euo pipefail
if ! command -v Xvfb >/dev/null; then
  exec "$@"
fi
display=99
while [[ -e "/tmp/.X${display}-lock" || -e "/tmp/.X11-unix/X${display}" ]]; do
  display=$((display + 1))
done
# A runtime folder of the run's own (0700, as a login session makes it), so nothing under test
# meets the user's: the single-instance socket lives there.
runtime="$(mktemp -d "${TMPDIR:-/tmp}/pavix-runtime-XXXXXX")"
chmod 0700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"
Xvfb ":${display}" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -rf "$runtime"' EXIT
export DISPLAY=":${display}"
for _ in $(seq 50); do
  [[ -e "/tmp/.X11-unix/X${display}" ]] && break
  sleep 0.1
done
export WEBKIT_DISABLE_COMPOSITING_MODE=1
dbus-run-session -- bash -c '
  if command -v trayer >/dev/null; then trayer --edge top --align right --widthtype pixel --width 200 --height 32 >/dev/null 2>&1 & fi
  "$@"' _ "$@"
