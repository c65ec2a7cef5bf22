#!/usr/bin/env python3
"""Builds the page with Vite into a directory of the build tree; without installed page tools
(or, unless --strict, when the page build fails) it stages the small stand-in page instead."""
import argparse
import os
import shutil
import subprocess
import sys


def stage_fallback(fallback, icon, out):
    shutil.copytree(fallback, out)
    shutil.copyfile(icon, os.path.join(out, "icon.svg"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ui", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--fallback", required=True)
    parser.add_argument("--icon", required=True)
    parser.add_argument("--node", default="", help="the pinned Node; empty when it is not installed")
    parser.add_argument("--strict", action="store_true")
    args = parser.parse_args()

    shutil.rmtree(args.out, ignore_errors=True)
    vite = os.path.join(args.ui, "node_modules", ".bin", "vite")
    if not (args.node and os.path.exists(os.path.join(args.ui, "package.json")) and os.path.exists(vite)):
        if args.strict:
            sys.exit("build_page: the pinned Node or ui/node_modules is missing; run scripts/setup.sh")
        print("build_page: warning: page tools not installed, embedding the stand-in page", file=sys.stderr)
        stage_fallback(args.fallback, args.icon, args.out)
        return
    # The pinned Node runs Vite and anything Vite starts, whatever other Node is on PATH.
    env = dict(os.environ, PATH=os.path.dirname(args.node) + os.pathsep + os.environ.get("PATH", ""))
    command = [args.node, vite, "build", "--outDir", os.path.abspath(args.out), "--emptyOutDir"]
    result = subprocess.run(command, cwd=args.ui, env=env)
    if result.returncode == 0 and os.path.exists(os.path.join(args.out, "index.html")):
        return
    if args.strict:
        sys.exit("build_page: the page build failed")
    print("build_page: warning: the page build failed, embedding the stand-in page", file=sys.stderr)
    shutil.rmtree(args.out, ignore_errors=True)
    stage_fallback(args.fallback, args.icon, args.out)


if __name__ == "__main__":
    main()
