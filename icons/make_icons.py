#!/usr/bin/env python3
"""Regenerates the committed PNG/ICO icons from icon.svg and draws the tray padlock.

Needs rsvg-convert (librsvg2-bin) and ImageMagick's convert; run from any directory.
"""
import math
import os
import struct
import subprocess
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def render_svg(size, out):
    with tempfile.TemporaryDirectory() as tmp:
        raw = os.path.join(tmp, "raw.png")
        subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size),
                        os.path.join(HERE, "icon.svg"), "-o", raw], check=True)
        # PNG32: always 8-bit RGBA, which the window-icon decoder expects; no time stamps.
        subprocess.run(["convert", raw, "-strip", "-define", "png:exclude-chunks=date,time",
                        "PNG32:" + out], check=True)


def write_png_rgba(path, width, height, pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    rows = b"".join(b"\x00" + bytes(pixels[y * width * 4:(y + 1) * width * 4]) for y in range(height))
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def padlock_coverage(px, py):
    """1 inside the padlock glyph, 0 outside; coordinates in pixels of a 32x32 grid."""
    # Body: rounded block over rows 12..27, columns 7..24 (inclusive), radius 3.
    x0, y0, x1, y1, r = 7.0, 12.0, 25.0, 28.0, 3.0
    inside_body = False
    if x0 <= px < x1 and y0 <= py < y1:
        cx = min(max(px, x0 + r), x1 - r)
        cy = min(max(py, y0 + r), y1 - r)
        inside_body = (px - cx) ** 2 + (py - cy) ** 2 <= r * r
    if inside_body:
        # L-shaped key slot: down from the middle, turning right at its foot.
        vertical = 14.5 <= px < 17.0 and 16.0 <= py < 23.5
        foot = 14.5 <= px < 19.5 and 21.0 <= py < 23.5
        return 0.0 if (vertical or foot) else 1.0
    # Shackle: an arch of thickness 3 over rows 3..12, legs down into the body.
    ccx, ccy, outer, inner = 16.0, 10.0, 7.0, 4.0
    if py < ccy:
        d = math.hypot(px - ccx, py - ccy)
        return 1.0 if inner <= d <= outer else 0.0
    if py < y0 + 1:
        if ccx - outer <= px < ccx - inner or ccx + inner < px <= ccx + outer:
            return 1.0
    return 0.0


def draw_tray(path):
    size, samples = 32, 4
    pixels = []
    for y in range(size):
        for x in range(size):
            total = 0.0
            for sy in range(samples):
                for sx in range(samples):
                    total += padlock_coverage(x + (sx + 0.5) / samples, y + (sy + 0.5) / samples)
            alpha = round(255 * total / (samples * samples))
            pixels += [0, 0, 0, alpha]
    write_png_rgba(path, size, size, pixels)


def write_icns(path, entries):
    """Apple icon file with PNG payloads (types ic07..ic10); checked here only by its structure."""
    body = b""
    for kind, png_path in entries:
        data = open(png_path, "rb").read()
        body += kind + struct.pack(">I", 8 + len(data)) + data
    with open(path, "wb") as f:
        f.write(b"icns" + struct.pack(">I", 8 + len(body)) + body)


def main():
    render_svg(32, os.path.join(HERE, "32x32.png"))
    render_svg(128, os.path.join(HERE, "128x128.png"))
    render_svg(256, os.path.join(HERE, "128x128@2x.png"))
    render_svg(512, os.path.join(HERE, "512x512.png"))
    with tempfile.TemporaryDirectory() as tmp:
        parts = []
        for size in (16, 24, 32, 48, 64, 256):
            part = os.path.join(tmp, f"{size}.png")
            render_svg(size, part)
            parts.append(part)
        subprocess.run(["convert", *parts, os.path.join(HERE, "icon.ico")], check=True)
        big = os.path.join(tmp, "1024.png")
        render_svg(1024, big)
        write_icns(os.path.join(HERE, "icon.icns"), [
            (b"ic07", os.path.join(HERE, "128x128.png")),
            (b"ic08", os.path.join(HERE, "128x128@2x.png")),
            (b"ic09", os.path.join(HERE, "512x512.png")),
            (b"ic10", big),
        ])
    draw_tray(os.path.join(HERE, "tray-icon.png"))


if __name__ == "__main__":
    main()
