#!/usr/bin/env bash
# Builds the .deb with CPack and runs Debian's own checks on it: desktop-file-validate on the
# desktop entry, appstreamcli on the AppStream metadata, lintian on the package. An error fails;
# so does a warning, unless ALLOWED_WARNINGS below holds it with the reason it is allowed.
# Usage: check_package.sh BUILD_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"

# "TOOL: TAG REASON", one a line, where TAG is lintian's or appstreamcli's tag, or for
# desktop-file-validate the warning's text up to its first space. Empty: no warning is allowed.
ALLOWED_WARNINGS=(
)

for tool in cpack dpkg-deb dpkg-shlibdeps lintian desktop-file-validate appstreamcli; do
  if ! command -v "$tool" >/dev/null; then
    echo "missing $tool: scripts/setup.sh --test installs it"
    exit 1
  fi
done

work="$(mktemp -d "${TMPDIR:-/tmp}/pavix-package-XXXXXX")"
trap 'rm -rf "$work"' EXIT
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  exit 1
fi
deb="$(echo "$work"/out/*.deb)"
dpkg-deb -x "$deb" "$work/root"
echo "== $(basename "$deb")"
dpkg-deb -f "$deb" Package Version Depends

problems=0
# Reads one tool's report on standard input, echoes it, and counts what is not allowed.
judge() {
  local tool="$1" error_pattern="$2" warning_pattern="$3" tag_field="$4" line tag allowed entry
  while IFS= read -r line; do
    [[ -z "$line" ]] && continue
    echo "  $line"
    if [[ "$line" =~ $error_pattern ]]; then
      echo "  ^ error"
      problems=$((problems + 1))
    elif [[ "$line" =~ $warning_pattern ]]; then
      tag="$(awk -v n="$tag_field" '{print $n}' <<<"$line")"
      allowed=""
      for entry in "${ALLOWED_WARNINGS[@]}"; do
        [[ "$entry" == "$tool: $tag "* ]] && allowed="${entry#"$tool: $tag "}"
      done
      if [[ -n "$allowed" ]]; then
        echo "  ^ allowed:$allowed"
      else
        echo "  ^ warning not allowed"
        problems=$((problems + 1))
      fi
    fi
  done
}

entry="$(echo "$work"/root/usr/share/applications/*.desktop)"
echo "== desktop-file-validate ${entry#"$work/root"}"
status=0
report="$(desktop-file-validate "$entry" 2>&1)" || status=$?
judge desktop-file-validate ': error: ' ': warning: ' 3 <<<"${report//"$work/root"/}"
if ((status != 0)); then
  echo "  desktop-file-validate exited with $status"
  problems=$((problems + 1))
fi

metainfo="$(echo "$work"/root/usr/share/metainfo/*.metainfo.xml)"
echo "== appstreamcli validate --no-net ${metainfo#"$work/root"}"
status=0
report="$(appstreamcli validate --no-net --no-color "$metainfo" 2>&1)" || status=$?
judge appstreamcli '^E: ' '^W: ' 3 <<<"${report//"$work/root"/}"
if ((status != 0)); then
  echo "  appstreamcli exited with $status"
  problems=$((problems + 1))
fi

echo "== lintian $(basename "$deb")"
report="$(lintian --fail-on none "$deb" 2>&1 | grep -v '^running with root privileges')" || true
judge lintian '^E: ' '^W: ' 3 <<<"$report"
[[ -z "${report//[[:space:]]/}" ]] && echo "  (no error, no warning)"

# What the tools cannot know: the changelog's newest entry is this version, and the Depends line
# was computed (a hand-written one would lack the C library) beside the font it cannot compute.
echo "== changelog and Depends"
newest="$(zcat "$work/root/usr/share/doc/pavix/changelog.gz" | head -1)"
version="$(dpkg-deb -f "$deb" Version)"
echo "  newest changelog entry: $newest"
if [[ "$newest" != "pavix ($version) "* ]]; then
  echo "  ^ error: not the package's version $version"
  problems=$((problems + 1))
fi
if [[ "$(dpkg-deb -f "$deb" Depends)" != *"libc6 (>="* ]]; then
  echo "  ^ error: Depends names no libc6 version"
  problems=$((problems + 1))
fi

# The page's default language needs a Japanese font that no library dependency brings.
if [[ "$(dpkg-deb -f "$deb" Depends)" != *"fonts-ipafont-gothic | "* ]]; then
  echo "  ^ error: Depends names no Japanese font"
  problems=$((problems + 1))
fi

echo "== $problems problem(s)"
((problems == 0))
