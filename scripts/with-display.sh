#!/usr/bin/env bash
# Runs a command with a private X display, an XEmbed tray host and a session bus,
# so tests that open the real window never touch the user's desktop.
set -euo pipefail
if ! command -v Xvfb >/dev/null; then
  exec "$@"
fi
# A runtime folder of the run's own (0700, as a login session makes it), so nothing under test
# meets the user's: the single-instance socket lives there.
runtime="$(mktemp -d "${TMPDIR:-/tmp}/pavix-runtime-XXXXXX")"
chmod 0700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"
# Xvfb picks a free display itself and writes its number once it listens. A number picked here
# from /tmp's lock files could be one that a run in another root (a chroot, whose /tmp differs)
# already serves on the shared abstract socket, and the two runs' windows would meet.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$runtime/display" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -rf "$runtime"' EXIT
display=""
for _ in $(seq 100); do
  display="$(tr -d '[:space:]' <"$runtime/display" 2>/dev/null || true)"
  [[ -n "$display" ]] && break
  sleep 0.1
done
if [[ -z "$display" ]]; then
  echo "with-display: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":${display}"
export WEBKIT_DISABLE_COMPOSITING_MODE=1
dbus-run-session -- bash -c '
  if command -v trayer >/dev/null; then trayer --edge top --align right --widthtype pixel --width 200 --height 32 >/dev/null 2>&1 & fi
  "$@"' _ "$@"
