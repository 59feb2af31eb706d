#!/usr/bin/env python3
"""Draws the launcher's own pictures: the emblem (res/emblem.png) and one cover per game
(launcher/art/<id>.png). Everything is computed here from simple shapes, so the files are ours and the
same on every run. Run from anywhere: python3 scripts/make-art.py"""
import math
import os
import struct
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def write_png(path, width, height, rgba):
    """Writes 8-bit RGBA rows (a bytearray of width * height * 4) as a PNG file."""
    raw = bytearray()
    stride = width * 4
    for y in range(height):
        raw.append(0)
        raw += rgba[y * stride:(y + 1) * stride]

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(len(a)))


def smooth(edge, x, width=1.0):
    """0 below edge - width / 2, 1 above edge + width / 2: an anti-aliased step."""
    return max(0.0, min(1.0, (x - edge) / width + 0.5))


def emblem(size=128):
    """A ring with a crowned V, in the launcher's green on a dark disc; transparent outside."""
    px = bytearray(size * size * 4)
    c = size / 2
    green = (90, 220, 120)
    dark = (10, 16, 14)
    for y in range(size):
        for x in range(size):
            dx, dy = x + 0.5 - c, y + 0.5 - c
            r = math.hypot(dx, dy) / c
            inside = 1.0 - smooth(0.98, r, 2 / c)
            if inside <= 0:
                continue
            colour = mix(dark, (20, 40, 30), 1 - r)
            ring = (1 - smooth(0.93, r, 2 / c)) * smooth(0.84, r, 2 / c)
            colour = mix(colour, green, ring)
            # the V: two strokes from the top corners to the bottom point
            u, v = dx / c, dy / c
            for side in (-1, 1):
                ax, ay, bx, by = side * 0.42, -0.30, 0.0, 0.52
                t = max(0.0, min(1.0, ((u - ax) * (bx - ax) + (v - ay) * (by - ay)) /
                                 ((bx - ax) ** 2 + (by - ay) ** 2)))
                d = math.hypot(u - (ax + t * (bx - ax)), v - (ay + t * (by - ay)))
                colour = mix(colour, green, 1 - smooth(0.08, d, 2 / c))
            # the crown: three points above the V
            if -0.62 < v < -0.40 and abs(u) < 0.36:
                peak = abs(((u + 0.36) / 0.24) % 1.0 - 0.5) * 2  # 0 at a point, 1 between points
                top = -0.62 + 0.16 * peak
                colour = mix(colour, (230, 240, 200), smooth(top, v, 2 / c))
            i = (y * size + x) * 4
            px[i:i + 4] = bytes([round(colour[0]), round(colour[1]), round(colour[2]), round(255 * inside)])
    return size, size, px


def cover(top, bottom, accent, seed, width=640, height=360):
    """A dusk landscape in a game's palette: sky gradient, a low sun, three mountain ranges."""
    px = bytearray(width * height * 4)
    sun_x, sun_y = width * (0.25 + 0.25 * seed), height * 0.46
    ranges = []
    for k in range(3):
        base = height * (0.55 + 0.13 * k)
        shade = mix(bottom, (0, 0, 0), 0.25 + 0.25 * k)
        ranges.append((base, shade, 0.011 + 0.004 * k + 0.002 * seed, 40 - 9 * k, k * 1.7 + seed * 2.3))
    for y in range(height):
        sky = mix(top, bottom, y / height)
        for x in range(width):
            colour = sky
            d = math.hypot(x - sun_x, y - sun_y)
            colour = mix(colour, accent, 0.55 * math.exp(-(d / (height * 0.30)) ** 2))
            colour = mix(colour, mix(accent, (255, 255, 235), 0.5), 1 - smooth(height * 0.09, d, 1.5))
            for base, shade, freq, amp, phase in ranges:
                ridge = base - amp * (math.sin(x * freq + phase) + 0.5 * math.sin(x * freq * 2.7 + phase * 3)
                                      + 0.25 * abs(math.sin(x * freq * 7.1 + phase)))
                colour = mix(colour, shade, smooth(ridge, y, 1.5))
            i = (y * width + x) * 4
            px[i:i + 4] = bytes([round(colour[0]), round(colour[1]), round(colour[2]), 255])
    return width, height, px


def main():
    write_png(os.path.join(ROOT, "res", "emblem.png"), *emblem())
    # the launcher's three palettes (top, bottom, accent), one per game in collection order
    games = [
        ("vm1", (18, 64, 40), (6, 20, 14), (90, 220, 120)),
        ("vm2", (16, 52, 70), (6, 16, 24), (80, 190, 235)),
        ("vm3", (72, 24, 20), (22, 8, 8), (240, 110, 80)),
    ]
    for seed, (game_id, top, bottom, accent) in enumerate(games):
        write_png(os.path.join(ROOT, "launcher", "art", game_id + ".png"), *cover(top, bottom, accent, seed))


if __name__ == "__main__":
    main()
