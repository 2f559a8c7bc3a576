#!/usr/bin/env python3
"""Draws vorn_stage_mark.png, the placeholder mark of the stage pictures.

A white, slightly slanted "V" with a small play triangle in its notch, on a transparent ground,
160 x 160 pixels, anti-aliased by 4 x 4 supersampling. Uses only the standard library:
    python3 make_mark.py  (writes vorn_stage_mark.png beside this script)
"""
import os
import struct
import zlib

SIZE = 160
SAMPLES = 4


def inside_polygon(x, y, points):
    inside = False
    n = len(points)
    for i in range(n):
        x1, y1 = points[i]
        x2, y2 = points[(i + 1) % n]
        if (y1 > y) != (y2 > y):
            if x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
                inside = not inside
    return inside


def slant(points, amount=0.18):
    # Lean to the right about the centre line, like the row names.
    return [(x + (SIZE / 2 - y) * amount, y) for x, y in points]


# Shapes in pixel coordinates: the V, and the play triangle in its notch.
VEE = slant([(28, 30), (58, 30), (80, 104), (102, 30), (132, 30), (92, 134), (68, 134)])
PLAY = slant([(71, 46), (71, 68), (87, 57)])
SHAPES = [VEE, PLAY]


def coverage(px, py):
    hits = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = px + (sx + 0.5) / SAMPLES
            y = py + (sy + 0.5) / SAMPLES
            if any(inside_polygon(x, y, s) for s in SHAPES):
                hits += 1
    return hits / (SAMPLES * SAMPLES)


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(r) for r in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    rows = []
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            a = round(coverage(px, py) * 255)
            row += [255, 255, 255, a]
        rows.append(row)
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "vorn_stage_mark.png")
    with open(out, "wb") as f:
        f.write(png(SIZE, SIZE, rows))


if __name__ == "__main__":
    main()
