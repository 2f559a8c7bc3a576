#!/usr/bin/env python3
"""Draws the catalogue pictures of the application package.

Twelve posters (poster-<id>.png, 200 x 300) and two backdrops (backdrop-night.png and
backdrop-dusk.png, 800 x 450), written beside this script. A poster is a two-colour gradient with a
soft sun or moon, a range of hills, the title's big initial and the title in small capitals; the
letters come from a stroke font of its own, drawn with analytic anti-aliasing. The output is the
same on every run. Uses only the standard library:
    python3 make_posters.py
"""
import math
import os
import random
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# id, title, top colour, bottom colour, motif colour
POSTERS = [
    ("northbound", "Northbound", (0x1B, 0x2A, 0x4E), (0x0A, 0x0E, 0x1C), (0xE8, 0xEE, 0xFF)),
    ("ember-coast", "Ember Coast", (0xF2, 0x6B, 0x1D), (0x5A, 0x12, 0x2E), (0xFF, 0xD8, 0x7A)),
    ("glass-orchard", "Glass Orchard", (0x3C, 0xB8, 0x9A), (0x0E, 0x3A, 0x3F), (0xE6, 0xFF, 0xF4)),
    ("quiet-harbour", "Quiet Harbour", (0x5D, 0x8C, 0xC9), (0x1A, 0x25, 0x47), (0xFF, 0xF1, 0xD0)),
    ("lanterns", "Lanterns", (0xC9, 0x2A, 0x3A), (0x2B, 0x07, 0x1A), (0xFF, 0xC2, 0x4B)),
    ("salt-and-iron", "Salt and Iron", (0x8E, 0x9A, 0xA6), (0x22, 0x28, 0x31), (0xFF, 0xFF, 0xFF)),
    ("midnight-relay", "Midnight Relay", (0x46, 0x1E, 0x7A), (0x0C, 0x06, 0x22), (0x7A, 0xE7, 0xFF)),
    ("paper-comets", "Paper Comets", (0xF5, 0xB7, 0x3B), (0xB4, 0x3E, 0x6C), (0xFF, 0xFF, 0xF0)),
    ("cartographer", "Cartographer", (0x6E, 0x5A, 0x3A), (0x1F, 0x18, 0x10), (0xF4, 0xDF, 0xB0)),
    ("velvet-static", "Velvet Static", (0xD9, 0x3F, 0x9B), (0x2A, 0x0B, 0x3D), (0xB8, 0xF3, 0xFF)),
    ("wolf-country", "Wolf Country", (0x4F, 0x6B, 0x4A), (0x10, 0x1A, 0x14), (0xF0, 0xF4, 0xE0)),
    ("undertow", "Undertow", (0x1E, 0x7F, 0xA8), (0x04, 0x1C, 0x33), (0xD2, 0xF6, 0xFF)),
]


# ---- Stroke font ---------------------------------------------------------------------------------
# Capitals in a box one unit high (y down); each letter is its advance and a list of polylines.


def arc(cx, cy, rx, ry, a0, a1, steps=24):
    pts = []
    for i in range(steps + 1):
        a = math.radians(a0 + (a1 - a0) * i / steps)
        pts.append((cx + rx * math.cos(a), cy + ry * math.sin(a)))
    return pts


GLYPHS = {
    "A": (0.72, [[(0, 1), (0.36, 0), (0.72, 1)], [(0.13, 0.64), (0.59, 0.64)]]),
    "B": (0.62, [[(0, 0.5), (0, 0), (0.34, 0)] + arc(0.34, 0.25, 0.24, 0.25, -90, 90, 12) + [(0, 0.5)],
                 [(0, 0.5), (0.36, 0.5)] + arc(0.36, 0.75, 0.26, 0.25, -90, 90, 12) + [(0, 1), (0, 0.5)]]),
    "C": (0.72, [arc(0.42, 0.5, 0.42, 0.5, -45, -315)]),
    "D": (0.7, [[(0, 0), (0.22, 0)] + arc(0.22, 0.5, 0.48, 0.5, -90, 90) + [(0, 1), (0, 0)]]),
    "E": (0.56, [[(0.56, 0), (0, 0), (0, 1), (0.56, 1)], [(0, 0.5), (0.46, 0.5)]]),
    "F": (0.54, [[(0.54, 0), (0, 0), (0, 1)], [(0, 0.5), (0.44, 0.5)]]),
    "G": (0.76, [arc(0.42, 0.5, 0.42, 0.5, -45, -360) + [(0.84, 0.56), (0.48, 0.56)]]),
    "H": (0.66, [[(0, 0), (0, 1)], [(0.66, 0), (0.66, 1)], [(0, 0.5), (0.66, 0.5)]]),
    "I": (0.0, [[(0, 0), (0, 1)]]),
    "J": (0.5, [[(0.5, 0), (0.5, 0.72)] + arc(0.25, 0.72, 0.25, 0.28, 0, 180, 12)]),
    "K": (0.62, [[(0, 0), (0, 1)], [(0.62, 0), (0, 0.62)], [(0.2, 0.45), (0.64, 1)]]),
    "L": (0.52, [[(0, 0), (0, 1), (0.52, 1)]]),
    "M": (0.82, [[(0, 1), (0, 0), (0.41, 0.72), (0.82, 0), (0.82, 1)]]),
    "N": (0.66, [[(0, 1), (0, 0), (0.66, 1), (0.66, 0)]]),
    "O": (0.86, [arc(0.43, 0.5, 0.43, 0.5, 0, 360, 40)]),
    "P": (0.6, [[(0, 1), (0, 0), (0.32, 0)] + arc(0.32, 0.27, 0.28, 0.27, -90, 90, 12) + [(0, 0.54)]]),
    "Q": (0.86, [arc(0.43, 0.5, 0.43, 0.5, 0, 360, 40), [(0.52, 0.7), (0.9, 1.04)]]),
    "R": (0.62, [[(0, 1), (0, 0), (0.32, 0)] + arc(0.32, 0.27, 0.28, 0.27, -90, 90, 12) + [(0, 0.54)],
                 [(0.3, 0.54), (0.64, 1)]]),
    "S": (0.6, [arc(0.3, 0.25, 0.28, 0.25, -25, -270, 16) + arc(0.3, 0.75, 0.3, 0.25, -90, 155, 16)]),
    "T": (0.66, [[(0, 0), (0.66, 0)], [(0.33, 0), (0.33, 1)]]),
    "U": (0.64, [[(0, 0), (0, 0.66)] + arc(0.32, 0.66, 0.32, 0.34, 180, 0, 16) + [(0.64, 0)]]),
    "V": (0.7, [[(0, 0), (0.35, 1), (0.7, 0)]]),
    "W": (0.96, [[(0, 0), (0.24, 1), (0.48, 0.28), (0.72, 1), (0.96, 0)]]),
    "X": (0.66, [[(0, 0), (0.66, 1)], [(0.66, 0), (0, 1)]]),
    "Y": (0.68, [[(0, 0), (0.34, 0.5), (0.68, 0)], [(0.34, 0.5), (0.34, 1)]]),
    "Z": (0.62, [[(0, 0), (0.62, 0), (0, 1), (0.62, 1)]]),
    " ": (0.42, []),
}


def text_strokes(text, x, y, size, spacing):
    """The polylines of a line of capitals with its top-left corner at (x, y), and its width."""
    lines = []
    cursor = 0.0
    for i, ch in enumerate(text.upper()):
        advance, strokes = GLYPHS.get(ch, GLYPHS[" "])
        for s in strokes:
            lines.append([(x + (cursor + px) * size, y + py * size) for px, py in s])
        cursor += advance + (spacing if i < len(text) - 1 else 0)
    return lines, cursor * size


# ---- Canvas --------------------------------------------------------------------------------------


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [0.0] * (w * h * 3)

    def gradient(self, top, bottom, slant=0.0):
        w, h, px = self.w, self.h, self.px
        for y in range(h):
            for x in range(w):
                t = min(1.0, max(0.0, (y + slant * (x - w / 2)) / (h - 1)))
                i = (y * w + x) * 3
                for c in range(3):
                    px[i + c] = top[c] + (bottom[c] - top[c]) * t

    def blend(self, x, y, color, a):
        if a <= 0:
            return
        i = (y * self.w + x) * 3
        px = self.px
        for c in range(3):
            px[i + c] += (color[c] - px[i + c]) * a

    def disc(self, cx, cy, r, color, alpha=1.0, glow=0.0):
        reach = r + 3 * glow + 1
        for y in range(max(0, int(cy - reach)), min(self.h, int(cy + reach) + 1)):
            for x in range(max(0, int(cx - reach)), min(self.w, int(cx + reach) + 1)):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                a = min(1.0, max(0.0, r - d + 0.5))
                if glow > 0 and d > r:
                    a = max(a, 0.45 * math.exp(-((d - r) / glow) ** 2))
                self.blend(x, y, color, a * alpha)

    def below(self, top_of, color, alpha=1.0):
        """Fills under a curve y = top_of(x), anti-aliased along it."""
        for x in range(self.w):
            top = top_of(x + 0.5)
            for y in range(max(0, int(top)), self.h):
                self.blend(x, y, color, min(1.0, max(0.0, y + 1 - top)) * alpha)

    def rect(self, x0, y0, x1, y1, color, alpha=1.0):
        for y in range(max(0, int(y0)), min(self.h, int(math.ceil(y1)))):
            for x in range(max(0, int(x0)), min(self.w, int(math.ceil(x1)))):
                self.blend(x, y, color, alpha)

    def strokes(self, polylines, width, color, alpha=1.0, soft=0.0):
        """Round-capped strokes; `soft` widens the edge into a shadow-like falloff."""
        cover = {}
        half = width / 2
        reach = half + soft + 1
        for line in polylines:
            for (ax, ay), (bx, by) in zip(line, line[1:] if len(line) > 1 else line):
                dx, dy = bx - ax, by - ay
                length2 = dx * dx + dy * dy
                for y in range(max(0, int(min(ay, by) - reach)), min(self.h, int(max(ay, by) + reach) + 1)):
                    for x in range(max(0, int(min(ax, bx) - reach)), min(self.w, int(max(ax, bx) + reach) + 1)):
                        qx, qy = x + 0.5 - ax, y + 0.5 - ay
                        t = 0.0 if length2 == 0 else min(1.0, max(0.0, (qx * dx + qy * dy) / length2))
                        d = math.hypot(qx - t * dx, qy - t * dy)
                        if soft > 0:
                            a = min(1.0, max(0.0, (half + soft - d) / (2 * soft)))
                        else:
                            a = min(1.0, max(0.0, half - d + 0.5))
                        key = y * self.w + x
                        if a > cover.get(key, 0.0):
                            cover[key] = a
        for key, a in cover.items():
            self.blend(key % self.w, key // self.w, color, a * alpha)

    def png(self):
        w, h = self.w, self.h
        rows = []
        for y in range(h):
            row = bytes(max(0, min(255, int(round(v)))) for v in self.px[y * w * 3:(y + 1) * w * 3])
            rows.append(row)
        return encode_png(w, h, rows)


def encode_png(w, h, rows, channels=3):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    # Each row with the filter that leaves the smallest differences: gradients shrink a lot.
    out = bytearray()
    prev = bytes(len(rows[0]))
    for row in rows:
        sub = bytes((row[i] - (row[i - channels] if i >= channels else 0)) & 0xFF for i in range(len(row)))
        up = bytes((row[i] - prev[i]) & 0xFF for i in range(len(row)))
        cost = lambda data: sum(v if v < 128 else 256 - v for v in data)
        best = min([(cost(row), 0, row), (cost(sub), 1, sub), (cost(up), 2, up)], key=lambda c: c[0])
        out += bytes([best[1]]) + best[2]
        prev = row
    color_type = 2 if channels == 3 else 6
    header = struct.pack(">IIBBBBB", w, h, 8, color_type, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(out), 9)) +
            chunk(b"IEND", b""))


def mix(a, b, t):
    return tuple(a[c] + (b[c] - a[c]) * t for c in range(3))


def hills(rng, w, base, amplitude):
    waves = [(rng.uniform(0.5, 3.5) * 2 * math.pi / w, rng.uniform(0, 6.28), rng.uniform(0.3, 1.0))
             for _ in range(4)]
    total = sum(a for _, _, a in waves)
    return lambda x: base - amplitude * sum(a * math.sin(f * x + p) for f, p, a in waves) / total


# ---- Pictures ------------------------------------------------------------------------------------


def poster(title, top, bottom, motif, seed):
    rng = random.Random(seed)
    w, h = 200, 300
    c = Canvas(w, h)
    c.gradient(top, bottom, slant=rng.uniform(-0.35, 0.35))
    c.disc(rng.uniform(45, 155), rng.uniform(40, 90), rng.uniform(22, 36), motif, 0.55, glow=14)
    c.below(hills(rng, w, 205, 22), mix(bottom, (0, 0, 0), 0.25), 0.85)
    c.below(hills(rng, w, 232, 14), mix(bottom, (0, 0, 0), 0.55), 1.0)

    # The big initial, centred, over a soft shadow.
    initial = title[0]
    size = 128
    lines, width = text_strokes(initial, 0, 0, size, 0)
    ox, oy = (w - width) / 2, 64
    shifted = [[(x + ox, y + oy) for x, y in line] for line in lines]
    c.strokes([[(x + 3, y + 5) for x, y in line] for line in shifted], 18, (0, 0, 0), 0.45, soft=7)
    c.strokes(shifted, 17, (255, 255, 255), 0.96)

    # The title in small capitals at the foot, fitted to the width; an accent bar above it.
    letter = 13.0
    _, tw = text_strokes(title, 0, 0, letter, 0.32)
    if tw > 176:
        letter *= 176 / tw
    lines, tw = text_strokes(title, 0, 0, letter, 0.32)
    tx, ty = (w - tw) / 2, 262
    c.rect(w / 2 - 12, 248, w / 2 + 12, 251, (0xFF, 0x7A, 0x1A))
    c.strokes([[(x + tx, y + ty) for x, y in line] for line in lines], 2.1, (255, 255, 255), 1.0)
    return c.png()


def backdrop_night():
    rng = random.Random("night")
    w, h = 800, 450
    c = Canvas(w, h)
    c.gradient((0x10, 0x1C, 0x3C), (0x2C, 0x3E, 0x6A), slant=-0.1)
    for _ in range(140):
        c.disc(rng.uniform(0, w), rng.uniform(0, 260), rng.uniform(0.4, 1.3), (255, 255, 255), rng.uniform(0.3, 0.9))
    c.disc(600, 110, 44, (0xF2, 0xF4, 0xFF), 0.95, glow=40)
    c.below(hills(rng, w, 300, 60), (0x1A, 0x24, 0x42), 1.0)
    c.below(hills(rng, w, 345, 30), (0x0E, 0x14, 0x28), 1.0)
    # A train crossing on a long bridge, its windows lit.
    c.rect(0, 372, w, 376, (0x08, 0x0B, 0x16))
    for x in range(20, w, 60):
        c.rect(x, 376, x + 8, h, (0x08, 0x0B, 0x16))
    c.rect(140, 346, 560, 372, (0x0A, 0x0D, 0x1A))
    for car in range(5):
        x0 = 146 + car * 84
        for k in range(6):
            c.rect(x0 + 6 + k * 12, 352, x0 + 13 + k * 12, 360, (0xFF, 0xC8, 0x5A), 0.95)
    c.disc(560, 358, 5, (0xFF, 0xF0, 0xC0), 1.0, glow=16)
    return c.png()


def backdrop_dusk():
    rng = random.Random("dusk")
    w, h = 800, 450
    c = Canvas(w, h)
    c.gradient((0x3A, 0x1E, 0x5C), (0xF2, 0x8A, 0x3C), slant=0.05)
    c.disc(260, 250, 70, (0xFF, 0xE2, 0x8A), 0.95, glow=60)
    c.below(hills(rng, w, 262, 40), (0x2A, 0x14, 0x38), 1.0)
    # The sea under the horizon, darkening towards the shore, with the sun's reflection in
    # broken stripes.
    for y in range(270, h):
        c.rect(0, y, w, y + 1, mix((0x6A, 0x34, 0x58), (0x1A, 0x10, 0x2A), (y - 270) / (h - 270)))
    for i in range(14):
        y = 276 + i * 11
        half = 70 - i * 4 + rng.uniform(-8, 8)
        c.rect(260 - half, y, 260 + half, y + 3, (0xFF, 0xC0, 0x70), 0.75 - i * 0.045)
    c.rect(0, 270, w, 271, (0xFF, 0xB0, 0x60), 0.6)
    return c.png()


def main():
    written = 0
    for ident, title, top, bottom, motif in POSTERS:
        data = poster(title, top, bottom, motif, ident)
        with open(os.path.join(HERE, "poster-%s.png" % ident), "wb") as f:
            f.write(data)
        written += len(data)
    for name, draw in (("night", backdrop_night), ("dusk", backdrop_dusk)):
        data = draw()
        with open(os.path.join(HERE, "backdrop-%s.png" % name), "wb") as f:
            f.write(data)
        written += len(data)
    print("make_posters: %d pictures, %d bytes" % (len(POSTERS) + 2, written))


if __name__ == "__main__":
    main()
