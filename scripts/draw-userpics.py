#!/usr/bin/env python3
"""Draws the 35 built-in user pictures (userpic_1.png to userpic_35.png, 96x96 PNG): a person's
head and shoulders on a rounded tile, seven tile colours times five looks (plain, short hair, long
hair, glasses, cap).

Plain Python, no imaging library: shapes are tested per sub-sample (3x3 per pixel) and blended.
Run from anywhere: scripts/draw-userpics.py
"""
import colorsys
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "qml", "ekvo", "components", "images",
                   "userpic")
SIZE = 96
SS = 3
HUES = [0.58, 0.0, 0.33, 0.08, 0.75, 0.5, 0.9]
LOOKS = ["plain", "short", "long", "glasses", "cap"]
SKIN = (250, 224, 196)
INK = (60, 45, 40)


def rgb(h, s, v):
    return tuple(int(c * 255) for c in colorsys.hsv_to_rgb(h, s, v))


def in_ellipse(x, y, cx, cy, rx, ry):
    return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def in_rounded(x, y, r):
    cx = min(max(x, r), 1 - r)
    cy = min(max(y, r), 1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def in_ring(x, y, cx, cy, outer, inner):
    d = (x - cx) ** 2 + (y - cy) ** 2
    return inner * inner <= d <= outer * outer


def shade_of(hue, look):
    tile = rgb(hue, 0.45, 0.92)
    body = rgb(hue, 0.75, 0.62)
    hair = rgb((hue + 0.1) % 1.0, 0.55, 0.35)

    def shade(x, y):
        if not in_rounded(x, y, 0.18):
            return None
        head = in_ellipse(x, y, 0.5, 0.42, 0.17, 0.19)
        if look == "long" and in_ellipse(x, y, 0.5, 0.5, 0.22, 0.3) and y > 0.3 and not head:
            return hair
        if look == "cap" and (in_ellipse(x, y, 0.5, 0.3, 0.19, 0.12) and y < 0.31 or
                              0.29 <= y <= 0.33 and 0.3 <= x <= 0.74):
            return body
        if head:
            if look in ("short", "long") and y < 0.33 and in_ellipse(x, y, 0.5, 0.38, 0.19, 0.17):
                return hair
            if look == "glasses" and (in_ring(x, y, 0.43, 0.42, 0.055, 0.037) or
                                      in_ring(x, y, 0.57, 0.42, 0.055, 0.037) or
                                      0.485 <= x <= 0.515 and 0.41 <= y <= 0.425):
                return INK
            if in_ellipse(x, y, 0.44, 0.43, 0.018, 0.022) or in_ellipse(x, y, 0.56, 0.43, 0.018, 0.022):
                return INK
            if in_ring(x, y, 0.5, 0.45, 0.08, 0.065) and y > 0.5:
                return INK
            return SKIN
        if in_ellipse(x, y, 0.5, 0.98, 0.34, 0.36):
            return body
        return tile

    return shade


def draw(path, shade):
    rows = []
    for py in range(SIZE):
        row = bytearray([0])
        for px in range(SIZE):
            acc = [0, 0, 0]
            hits = 0
            for sy in range(SS):
                for sx in range(SS):
                    colour = shade((px + (sx + 0.5) / SS) / SIZE, (py + (sy + 0.5) / SS) / SIZE)
                    if colour is not None:
                        hits += 1
                        for i in range(3):
                            acc[i] += colour[i]
            if hits:
                row += bytes([acc[0] // hits, acc[1] // hits, acc[2] // hits, 255 * hits // (SS * SS)])
            else:
                row += bytes([0, 0, 0, 0])
        rows.append(bytes(row))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(data)


def main():
    os.makedirs(OUT, exist_ok=True)
    number = 1
    for look in LOOKS:
        for hue in HUES:
            draw(os.path.join(OUT, "userpic_%d.png" % number), shade_of(hue, look))
            number += 1


if __name__ == "__main__":
    main()
