#!/usr/bin/env python3
"""The context generator refuses settings of the wrong form, so a bad value fails the build."""
import copy
import json
import os
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.environ.get("PAVIX_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
GENERATOR = os.path.join(SOURCE, "cmake", "gen_context.py")
BUILD = json.load(open(os.path.join(SOURCE, "config", "build.json"), encoding="utf-8"))
PERMISSIONS = json.load(open(os.path.join(SOURCE, "config", "permissions.json"), encoding="utf-8"))


def run(build, permissions, extra=()):
    with tempfile.TemporaryDirectory() as tmp:
        build_path, perms_path = os.path.join(tmp, "build.json"), os.path.join(tmp, "permissions.json")
        for path, value in ((build_path, build), (perms_path, permissions)):
            with open(path, "w", encoding="utf-8") as f:
                json.dump(value, f)
        out = os.path.join(tmp, "out.cpp")
        result = subprocess.run([sys.executable, GENERATOR, "--build-json", build_path, "--permissions", perms_path,
                                 "--window-icon", os.path.join(SOURCE, "icons", "32x32.png"),
                                 "--tray-icon", os.path.join(SOURCE, "icons", "tray-icon.png"),
                                 "--out", out, *extra], capture_output=True, text=True)
        text = open(out, encoding="utf-8").read() if os.path.exists(out) else ""
        return result.returncode, result.stderr, text


def with_change(change):
    build, perms = copy.deepcopy(BUILD), copy.deepcopy(PERMISSIONS)
    change(build, perms)
    return build, perms


class GeneratorTest(unittest.TestCase):
    def test_the_committed_configuration_generates(self):
        code, err, text = run(BUILD, PERMISSIONS)
        self.assertEqual(code, 0, err)
        self.assertIn('w.label = "main";', text)

    def test_endpoint_and_key_overrides_are_used(self):
        code, err, text = run(BUILD, PERMISSIONS, ["--updater-endpoint=https://mirror.example.org:8443/pavix/latest.json"])
        self.assertEqual(code, 0, err)
        self.assertIn("https://mirror.example.org:8443/pavix/latest.json", text)
        self.assertNotIn(BUILD["plugins"]["updater"]["endpoints"][0], text)

    def test_bad_settings_fail(self):
        def set_endpoint(url):
            return lambda b, p: b["plugins"]["updater"].__setitem__("endpoints", [url])

        def set_window(key, value):
            return lambda b, p: b["app"]["windows"][0].__setitem__(key, value)

        def grant(permission):
            return lambda b, p: p["capability"]["permissions"].append(permission)

        cases = {
            "plain http endpoint": set_endpoint("http://updates.pavix.dev/pavix/latest.json"),
            "other path": set_endpoint("https://updates.pavix.dev/latest.json"),
            "template variable": set_endpoint("https://updates.pavix.dev/{{target}}/pavix/latest.json"),
            "short key": lambda b, p: b["plugins"]["updater"].__setitem__("pubkey", b["plugins"]["updater"]["pubkey"][:-4]),
            "key of no minisign file": lambda b, p: b["plugins"]["updater"].__setitem__("pubkey", "A" * 152),
            "unknown window key": set_window("widht", 1280),
            "text for a flag": set_window("resizable", "yes"),
            "flag for a size": set_window("width", True),
            "identifier of two labels": lambda b, p: b.__setitem__("identifier", "pavix.vault"),
            "upper-case identifier": lambda b, p: b.__setitem__("identifier", "dev.Pavix.vault"),
            "version with leading zero": lambda b, p: b.__setitem__("version", "0.01.6"),
            "settings for a second plugin": lambda b, p: b["plugins"].__setitem__("opener", {}),
            "permission for a missing command": grant("updater:allow-uninstall"),
            "a deny permission granted": grant("updater:deny-check"),
            "a missing manifest": grant("shell:default"),
        }
        for name, change in cases.items():
            with self.subTest(name):
                code, err, _ = run(*with_change(change))
                self.assertNotEqual(code, 0)
                # A deliberate refusal names the generator; a crash would print a traceback.
                self.assertTrue(err.startswith("gen_context: "), err)


if __name__ == "__main__":
    unittest.main()
