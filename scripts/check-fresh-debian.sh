#!/usr/bin/env bash
# Checks the README on a fresh Debian 12: makes a minimal bookworm root (mmdebstrap, minbase,
# the machine's own apt sources), clones this project's HEAD into it and runs both README
# commands there: scripts/run.sh under a private X display until the window
# "<product> v<version>" appears (or a timeout), and whether that alone brought a font for the
# page's Japanese; then scripts/test.sh. Ends with one summary line.
# Needs root. Usage: scripts/check-fresh-debian.sh [WORK_DIR]   (default build/fresh-debian)
#   KEEP_ROOT=1 keeps the root afterwards; RUN_TIMEOUT (s, default 1800) bounds the run command.
set -euo pipefail
cd "$(dirname "$0")/.."
src="$(pwd)"
work="$(mkdir -p "${1:-build/fresh-debian}" && cd "${1:-build/fresh-debian}" && pwd)"
run_timeout="${RUN_TIMEOUT:-1800}"

if [[ "$(id -u)" != 0 ]]; then
  echo "check-fresh-debian: needs root (mmdebstrap, mount, chroot)" >&2
  exit 2
fi
if ! command -v mmdebstrap >/dev/null; then
  echo "check-fresh-debian: installing mmdebstrap"
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends mmdebstrap
fi
if [[ -n "$(git status --porcelain --untracked-files=no)" ]]; then
  echo "check-fresh-debian: warning: uncommitted changes are not checked, only HEAD" >&2
fi
commit="$(git rev-parse HEAD)"
title="$(python3 -c 'import json,sys; b=json.load(open(sys.argv[1])); print(b["productName"] + " v" + b["version"])' \
  config/build.json)"

root="$(mktemp -d /var/tmp/pavix-fresh-root.XXXXXX)"
chmod 755 "$root"
mounted=0
cleanup() {
  local status=$?
  if ((mounted)); then
    # Whatever the runs left behind inside the root (a display, a bus) holds its mounts.
    local proc pid
    for proc in /proc/[0-9]*; do
      if [[ "$(readlink "$proc/root" 2>/dev/null)" == "$root" ]]; then
        pid="${proc#/proc/}"
        kill -KILL "$pid" 2>/dev/null || true
      fi
    done
    sleep 1
    umount -R "$root" 2>/dev/null || umount -R -l "$root" || true
  fi
  if findmnt -rn -o TARGET | grep -q -F "$root"; then
    echo "check-fresh-debian: $root still has mounts; left in place" >&2
  elif [[ "${KEEP_ROOT:-0}" != 1 ]]; then
    rm -rf --one-file-system "$root"
  fi
  exit "$status"
}
trap cleanup EXIT

now() { date +%s; }
minutes() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }
t0=$(now)

# The machine's own Debian sources (not another vendor's: a fresh Debian has no Node from elsewhere),
# and the apt settings it needs to reach them.
sources=()
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  if [[ -f "$file" ]] && grep -q -E '^[^#]*(debian\.org|/debian)' "$file" && ! grep -q -i nodesource "$file"; then
    sources+=("$file")
  fi
done
if ((${#sources[@]} == 0)); then
  echo "check-fresh-debian: no Debian apt sources on this machine" >&2
  exit 2
fi
apt-config dump | grep -E '^Acquire::((https?|ftp)::Proxy|Check-Valid-Until|Check-Date) ' >"$work/apt-access.conf" || true

echo "check-fresh-debian: making a minimal bookworm root in $root from ${sources[*]}"
mmdebstrap --variant=minbase --aptopt="$work/apt-access.conf" bookworm "$root" "${sources[@]}" \
  >"$work/mmdebstrap.log" 2>&1
packages="$(chroot "$root" dpkg-query -W -f='.\n' | wc -l)"
t_root=$(now)

# What every installed Debian has and minbase lacks: name resolution for localhost and the network.
if [[ ! -e "$root/etc/hosts" ]]; then
  printf '127.0.0.1 localhost\n::1 localhost ip6-localhost ip6-loopback\n' >"$root/etc/hosts"
fi
cp -L /etc/resolv.conf "$root/etc/resolv.conf"

# The host's CA trust and proxies, under the same variables. The bundle goes to a path of its own,
# since installing ca-certificates in the root rewrites the usual one.
passed=()
for name in SSL_CERT_FILE NODE_EXTRA_CA_CERTS; do
  file="${!name:-}"
  if [[ -n "$file" && -f "$file" ]]; then
    mkdir -p "$root/etc/pavix-host-ca"
    cp -L "$file" "$root/etc/pavix-host-ca/$name.pem"
    passed+=("$name=/etc/pavix-host-ca/$name.pem")
  fi
done
while IFS='=' read -r name value; do
  passed+=("$name=$value")
done < <(env | grep -i -E '^[a-z_]*proxy=' || true)

git clone -q --no-checkout "$src" "$root/root/pavix"
git -C "$root/root/pavix" checkout -q --detach "$commit"

# WebKit's bubblewrap sandbox needs the root to be a mount point of its own, then the usual mounts.
mount --bind "$root" "$root"
mounted=1
mount --make-rprivate "$root"
mount -t proc proc "$root/proc"
mount -t sysfs sys "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
mount -t tmpfs -o mode=755 tmpfs "$root/run"

in_root() {
  chroot "$root" /usr/bin/env -i HOME=/root USER=root LOGNAME=root SHELL=/bin/bash TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "${passed[@]}" \
    /bin/bash -c "cd /root/pavix && $1"
}

# The run command as a user starts it, on a display of its own, until its window shows the title.
echo "check-fresh-debian: scripts/run.sh in the root under Xvfb (log: $work/run.log)"
cat >"$root/root/run-until-window.sh" <<EOF
#!/bin/bash
# Xvfb picks a free display: the host's runs share the abstract X sockets with this root.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>/tmp/xvfb-display >/dev/null 2>&1 &
for _ in \$(seq 100); do
  display=\$(tr -d '[:space:]' </tmp/xvfb-display 2>/dev/null)
  [[ -n "\$display" ]] && break
  sleep 0.1
done
export DISPLAY=:\$display
exec dbus-run-session -- bash -c '
  timeout $run_timeout scripts/run.sh >/root/run.log 2>&1 &
  runner=\$!
  seen=no
  while kill -0 "\$runner" 2>/dev/null; do
    if xdotool search --onlyvisible --name "^$title\\\$" >/dev/null 2>&1; then
      seen=yes
      sleep 2
      import -window root /root/run-window.png 2>/dev/null || true
      break
    fi
    sleep 1
  done
  kill -TERM "\$runner" 2>/dev/null || true
  wait "\$runner" 2>/dev/null || true
  echo "window: \$seen"'
EOF
chmod +x "$root/root/run-until-window.sh"
# Only what watching the window takes, none of it a font for Japanese: the run command comes
# first, so what it installs is all the root has for the page.
in_root 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
  xvfb xauth dbus-x11 xdotool imagemagick' >"$work/watch-tools.log" 2>&1
if [[ -n "$(in_root 'fc-list :lang=ja family' 2>/dev/null)" ]]; then
  echo "check-fresh-debian: the tools that watch the window brought a Japanese font" >&2
  exit 1
fi
window="$(in_root /root/run-until-window.sh 2>>"$work/run.log" | tail -n 1)" || true
cat "$root/root/run.log" >>"$work/run.log" 2>/dev/null || true
cp "$root/root/run-window.png" "$work/" 2>/dev/null || true
t_run=$(now)
# The window speaks Japanese first: the run command alone must have brought a font for it.
japanese_font="$(in_root 'fc-list :lang=ja family' 2>/dev/null | head -n 1)" || true

echo "check-fresh-debian: scripts/test.sh in the root (log: $work/test.log)"
test_status=0
in_root 'scripts/test.sh' >"$work/test.log" 2>&1 || test_status=$?
t_test=$(now)
node_used="$(grep -o "setup: the page's Node is v[0-9.]*" "$work/test.log" | tail -n 1 | grep -o 'v[0-9.]*' || echo none)"


font_result="Japanese font: ${japanese_font:-NONE}"
tests_result="passed"
if ((test_status != 0)); then
  tests_result="FAILED (exit $test_status)"
fi
window_result="window \"$title\" appeared"
if [[ "$window" != "window: yes" ]]; then
  window_result="window \"$title\" did NOT appear"
fi
echo "fresh Debian 12 root ($packages packages, $(minutes $((t_root - t0)))), HEAD ${commit:0:7}, Node $node_used:" \
  "scripts/run.sh: $window_result after $(minutes $((t_run - t_root))), $font_result;" \
  "scripts/test.sh $tests_result in $(minutes $((t_test - t_run)));" \
  "total $(minutes $((t_test - t0)))"
[[ "$test_status" == 0 && "$window" == "window: yes" && -n "$japanese_font" ]]
