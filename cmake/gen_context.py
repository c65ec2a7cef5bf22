#!/usr/bin/env python3
"""Turns config/build.json, config/permissions.json and the icons into the C++ constants of the
application context, checking each value's form so that a bad setting fails the build."""
import argparse
import base64
import json
import os
import re
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import phash  # noqa: E402

BOOL_KEYS = ["create", "center", "resizable", "maximizable", "minimizable", "closable", "visible", "focus",
             "focusable", "decorations", "shadow", "fullscreen", "maximized", "transparent", "alwaysOnTop",
             "alwaysOnBottom", "skipTaskbar", "contentProtected", "hiddenTitle", "dragDropEnabled", "incognito",
             "zoomHotkeysEnabled", "useHttpsScheme"]
NUMBER_KEYS = ["width", "height"]
OPTIONAL_NUMBER_KEYS = ["minWidth", "minHeight", "maxWidth", "maxHeight", "x", "y"]
TEXT_KEYS = ["label", "url", "title"]
TITLE_BAR_STYLES = ["Visible", "Transparent", "Overlay"]
THEMES = ["Light", "Dark"]


def fail(message):
    sys.exit("gen_context: " + message)


def c_string(text):
    out = []
    for ch in text:
        if ch in '\\"':
            out.append("\\" + ch)
        elif ch == "\n":
            out.append("\\n")
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


def c_bytes(data):
    return "\n".join("    " + ",".join(str(b) for b in data[i:i + 24]) + "," for i in range(0, len(data), 24))


def sv_array(name, items):
    body = ", ".join(c_string(i) for i in items)
    return [f"constexpr std::string_view {name}[] = {{{body}}};"]


def decode_png_rgba(path):
    """8-bit RGBA, non-interlaced PNG to raw rows (the only form the icons are made in)."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail(f"{path} is no PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour != 6 or interlace != 0:
        fail(f"{path} must be 8-bit RGBA without interlacing")
    raw, stride, bpp = zlib.decompress(idat), width * 4, 4
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
            elif kind != 0:
                fail(f"{path}: unknown PNG filter {kind}")
        rows.append(bytes(line))
        prev = line
    return width, height, b"".join(rows)


def window_code(index, window):
    lines = [f"constexpr WindowDefinition make_window{index}() {{", "  WindowDefinition w;"]
    for key, value in window.items():
        if key in BOOL_KEYS and isinstance(value, bool):
            lines.append(f"  w.{key} = {'true' if value else 'false'};")
        elif key in NUMBER_KEYS + OPTIONAL_NUMBER_KEYS and isinstance(value, (int, float)) and \
                not isinstance(value, bool):
            lines.append(f"  w.{key} = {float(value)!r};")
        elif key in TEXT_KEYS and isinstance(value, str):
            lines.append(f"  w.{key} = {c_string(value)};")
        elif key == "titleBarStyle" and value in TITLE_BAR_STYLES:
            lines.append(f"  w.titleBarStyle = TitleBarStyle::{value};")
        elif key == "theme" and value in THEMES:
            lines.append(f"  w.theme = WindowTheme::{value};")
        elif key == "devtools" and isinstance(value, bool):
            lines.append(f"  w.devtools = {'true' if value else 'false'};")
        elif key == "backgroundColor" and isinstance(value, str) and re.fullmatch(r"#[0-9a-fA-F]{8}", value):
            r, g, b, a = (int(value[i:i + 2], 16) for i in (1, 3, 5, 7))
            lines.append(f"  w.backgroundColor = Rgba{{{r}, {g}, {b}, {a}}};")
        else:
            fail(f"window key {key!r} has an unknown name or a value of the wrong kind")
    lines += ["  return w;", "}"]
    return lines


def check_updater(endpoint, pubkey):
    if not re.fullmatch(r"https://[A-Za-z0-9.-]+(:[0-9]+)?/pavix/latest\.json", endpoint):
        fail(f"updater endpoint {endpoint!r} must be an https address ending in /pavix/latest.json")
    if len(pubkey) != 152:
        fail("updater pubkey must be 152 characters of Base64")
    try:
        text = base64.b64decode(pubkey, validate=True).decode("ascii")
    except Exception:  # noqa: BLE001
        fail("updater pubkey is not standard Base64 of a text")
    lines = text.split("\n")
    if len(lines) < 2 or not lines[0].startswith("untrusted comment:"):
        fail("updater pubkey is not a minisign public-key file")
    key = base64.b64decode(lines[1])
    if len(key) != 42 or key[:2] != b"Ed":
        fail("updater pubkey holds no Ed25519 minisign key line")


def resolve_permissions(perms):
    """Expands the capability's default sets down to single permissions: (keys, scope)."""
    manifests = perms["manifests"]
    keys, scope_allow, scope_deny = [], [], []

    def plugin_of(manifest):
        return manifest.split(":", 1)[1] if manifest.startswith("core:") else manifest

    def expand(manifest, name, seen):
        if (manifest, name) in seen:
            fail(f"permission cycle at {manifest}:{name}")
        seen = seen | {(manifest, name)}
        entry = manifests.get(manifest)
        if entry is None:
            fail(f"no manifest {manifest!r}")
        if name == "default":
            for member in entry["default"]:
                if ":" in member:
                    owner, _, local = member.rpartition(":")
                    expand(owner, local, seen)
                else:
                    expand(manifest, member, seen)
            return
        scoped = entry.get("scopes", {}).get(name)
        if scoped is not None:
            scope_allow.extend(item["url"] for item in scoped["allow"])
            scope_deny.extend(item["url"] for item in scoped["deny"])
            return
        if not name.startswith("allow-"):
            fail(f"only allow- permissions are granted, not {manifest}:{name}")
        command = name[len("allow-"):].replace("-", "_")
        if command not in entry["commands"]:
            fail(f"{manifest} has no command {command!r}")
        key = f"plugin:{plugin_of(manifest)}|{command}"
        if key not in keys:
            keys.append(key)

    for granted in perms["capability"]["permissions"]:
        owner, _, local = granted.rpartition(":")
        expand(owner, local, frozenset())
    return keys, scope_allow, scope_deny


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-json", required=True)
    parser.add_argument("--permissions", required=True)
    parser.add_argument("--window-icon", required=True)
    parser.add_argument("--tray-icon", required=True)
    parser.add_argument("--updater-endpoint", default="")
    parser.add_argument("--updater-pubkey", default="")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    build = json.load(open(args.build_json, encoding="utf-8"))
    perms = json.load(open(args.permissions, encoding="utf-8"))
    updater = build["plugins"]["updater"]
    endpoint = args.updater_endpoint or updater["endpoints"][0]
    pubkey = args.updater_pubkey or updater["pubkey"]
    check_updater(endpoint, pubkey)
    if not re.fullmatch(r"[a-z][a-z0-9]*(\.[a-z][a-z0-9-]*){2}", build["identifier"]):
        fail("identifier must be three lower-case labels joined by '.'")
    if not re.fullmatch(r"(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)", build["version"]):
        fail("version must be MAJOR.MINOR.PATCH")
    if set(build["plugins"]) != {"updater"}:
        fail("only the updater plugin takes settings")
    updater_json = json.dumps({"endpoints": [endpoint], "pubkey": pubkey}, separators=(",", ":"))
    icon_w, icon_h, icon_rgba = decode_png_rgba(args.window_icon)
    tray_png = open(args.tray_icon, "rb").read()
    keys, scope_allow, scope_deny = resolve_permissions(perms)
    seeds, slots = phash.build(keys)
    bundle = build["bundle"]
    package = build["package"]
    windows = build["app"]["windows"]

    out = ["// Generated by cmake/gen_context.py from config/build.json and config/permissions.json; do not edit.",
           '#include "config/context_data.h"', "", "namespace pavix::config::generated {", "namespace {", ""]
    for index, window in enumerate(windows):
        out += window_code(index, window)
    out.append("constexpr WindowDefinition kWindows[] = {" +
               ", ".join(f"make_window{i}()" for i in range(len(windows))) + "};")
    out += sv_array("kEndpoints", [endpoint])
    out += sv_array("kBundleIcons", bundle["icon"])
    out.append(f'constexpr PluginSetting kPlugins[] = {{{{"updater", {c_string(updater_json)}}}}};')
    out += [f"constexpr uint8_t kWindowIconRgba[] = {{", c_bytes(icon_rgba), "};"]
    out += [f"constexpr uint8_t kTrayIconPngBytes[] = {{", c_bytes(tray_png), "};"]
    out += sv_array("kAllowedKeys", keys)
    out.append("constexpr uint32_t kAllowedSeeds[] = {" + ", ".join(map(str, seeds)) + "};")
    out.append("constexpr int32_t kAllowedSlots[] = {" + ", ".join(map(str, slots)) + "};")
    out += sv_array("kWindowPatterns", perms["capability"]["windows"])
    out += sv_array("kScopeAllow", scope_allow)
    out += sv_array("kScopeDeny", scope_deny + [""])
    manifest_rows = []
    for index, (name, entry) in enumerate(perms["manifests"].items()):
        out += sv_array(f"kManifestCommands{index}", entry["commands"] + [""])
        out += sv_array(f"kManifestDefault{index}", entry["default"])
        manifest_rows.append(f"    {{{c_string(name)}, std::span<const std::string_view>(kManifestCommands{index}, "
                             f"{len(entry['commands'])}), kManifestDefault{index}}},")
    out += ["constexpr PermissionManifest kManifestList[] = {"] + manifest_rows + ["};"]
    dmg = bundle["dmg"]
    out += ["", "}  // namespace", "",
            "const BuildConfig kBuildConfig{",
            f"    .product_name = {c_string(build['productName'])},",
            f"    .version = {c_string(build['version'])},",
            f"    .identifier = {c_string(build['identifier'])},",
            "    .windows = kWindows,",
            f"    .csp = {c_string(build['app']['security']['csp'])},",
            "    .plugins = kPlugins,",
            f"    .updater = {{kEndpoints, {c_string(pubkey)}}},",
            f"    .packaging = {{kBundleIcons, {c_string(bundle['macOS']['minimumSystemVersion'])}, "
            f"{dmg['windowSize']['width']}, {dmg['windowSize']['height']}, "
            f"{{{dmg['appPosition']['x']}, {dmg['appPosition']['y']}}}, "
            f"{{{dmg['applicationFolderPosition']['x']}, {dmg['applicationFolderPosition']['y']}}}}},",
            "};",
            f"const std::string_view kAuthors = {c_string(package['authors'])};",
            f"const std::string_view kDescription = {c_string(package['description'])};",
            f"const std::string_view kLibraryName = {c_string(package['libraryName'])};",
            f"const WindowIcon kWindowIcon{{{icon_w}, {icon_h}, kWindowIconRgba}};",
            "const std::span<const uint8_t> kTrayIconPng{kTrayIconPngBytes};",
            "const std::span<const std::string_view> kAllowedCommands{kAllowedKeys};",
            "const phash::Table kAllowedCommandTable{kAllowedSeeds, kAllowedSlots};",
            f"const AccessEntry kAccess{{{'true' if perms['capability']['local'] else 'false'}, kWindowPatterns}};",
            f"const UrlScope kOpenerScope{{kScopeAllow, std::span<const std::string_view>(kScopeDeny, "
            f"{len(scope_deny)})}};",
            "const std::span<const PermissionManifest> kManifests{kManifestList};", "",
            "}  // namespace pavix::config::generated", ""]
    text = "\n".join(out)
    if os.path.exists(args.out) and open(args.out, encoding="utf-8").read() == text:
        return
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    with open(args.out, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
