#!/usr/bin/env python3
"""Draws the emoticon pictures (25x25 PNG) and the picker's cell backgrounds.

Plain Python, no imaging library: shapes are tested per sub-sample (4x4 per pixel) and blended.
Run from the project root: scripts/draw-faces.py
"""
import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(__file__), '..', 'qml', 'ekvo', 'components', 'images', 'face')
SS = 4

YELLOW = (255, 206, 64)
RIM = (214, 150, 20)
INK = (90, 55, 20)
RED = (226, 60, 60)
PINK = (255, 140, 160)
BLUE = (80, 160, 235)
WHITE = (255, 255, 255)
GREEN = (70, 170, 80)
BROWN = (140, 90, 40)
GREY = (120, 120, 130)


def write_png(path, w, h, pixels):
    raw = b''.join(b'\x00' + bytes(v for px in pixels[y * w:(y + 1) * w] for v in px) for y in range(h))

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xffffffff)

    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    with open(path, 'wb') as f:
        f.write(png)


def render(shapes, w=25, h=25):
    """shapes: list of (test(x, y) -> bool, rgb); later shapes paint over earlier ones."""
    pixels = []
    for py in range(h):
        for px in range(w):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SS):
                for sx in range(SS):
                    x = px + (sx + 0.5) / SS
                    y = py + (sy + 0.5) / SS
                    colour = None
                    for test, rgb in shapes:
                        if test(x, y):
                            colour = rgb
                    if colour:
                        acc[0] += colour[0]
                        acc[1] += colour[1]
                        acc[2] += colour[2]
                        acc[3] += 1
            n = acc[3]
            if n:
                pixels.append((int(acc[0] / n), int(acc[1] / n), int(acc[2] / n), int(255 * n / (SS * SS))))
            else:
                pixels.append((0, 0, 0, 0))
    return pixels


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def seg(x0, y0, x1, y1, width=1.2):
    dx, dy = x1 - x0, y1 - y0
    length = dx * dx + dy * dy

    def test(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length)) if length else 0.0
        return (x - x0 - t * dx) ** 2 + (y - y0 - t * dy) ** 2 <= (width / 2) ** 2
    return test


def arc(cx, cy, r, a0, a1, width=1.2):
    """Angles in degrees, 0 to the right, growing downwards (screen coordinates)."""
    def test(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - r) > width / 2:
            return False
        a = math.degrees(math.atan2(y - cy, x - cx)) % 360
        lo, hi = a0 % 360, a1 % 360
        return lo <= a <= hi if lo <= hi else a >= lo or a <= hi
    return test


def heart(cx, cy, s):
    return lambda x, y: ((x - cx) / s) ** 2 + ((-(y - cy) / s) - abs((x - cx) / s) ** (2 / 3)) ** 2 <= 1


def base():
    return [(disc(12.5, 12.5, 11.5), RIM), (disc(12.5, 12.5, 10.5), YELLOW)]


# Face parts.
def dots(dy=0, r=1.3):
    return [(disc(9, 10 + dy, r), INK), (disc(16, 10 + dy, r), INK)]


def lines_eyes(dy=0):
    return [(seg(7.5, 10 + dy, 10.5, 10 + dy), INK), (seg(14.5, 10 + dy, 17.5, 10 + dy), INK)]


def happy_eyes():
    return [(arc(9, 11, 1.8, 190, 350), INK), (arc(16, 11, 1.8, 190, 350), INK)]


def big_eyes():
    return [(disc(9, 10, 2.3), WHITE), (disc(16, 10, 2.3), WHITE), (disc(9, 10.3, 1.1), INK), (disc(16, 10.3, 1.1), INK)]


def cross_eyes():
    return [(seg(7.5, 8.5, 10.5, 11.5), INK), (seg(7.5, 11.5, 10.5, 8.5), INK),
            (seg(14.5, 8.5, 17.5, 11.5), INK), (seg(14.5, 11.5, 17.5, 8.5), INK)]


def smile(w=4.5):
    return [(arc(12.5, 13, w, 30, 150), INK)]


def grin():
    return [(lambda x, y: (x - 12.5) ** 2 + (y - 14) ** 2 <= 25 and y >= 14, INK),
            (lambda x, y: (x - 12.5) ** 2 + (y - 14) ** 2 <= 16 and 14.8 <= y <= 16, WHITE)]


def frown():
    return [(arc(12.5, 21, 4.5, 215, 325), INK)]


def flat(y=17):
    return [(seg(9.5, y, 15.5, y), INK)]


def open_mouth(r=2.2):
    return [(ellipse(12.5, 17, r, r * 1.2), INK)]


def tongue():
    return smile() + [(ellipse(13.5, 18.3, 1.6, 2.0), RED)]


def tear(x=8.5):
    return [(ellipse(x, 14, 1.0, 1.8), BLUE)]


def sweat():
    return [(ellipse(19, 7, 1.1, 2.0), BLUE)]


def blush():
    return [(ellipse(6.8, 14, 1.6, 1.0), PINK), (ellipse(18.2, 14, 1.6, 1.0), PINK)]


def brows_angry():
    return [(seg(7, 7, 11, 8.5), INK), (seg(14, 8.5, 18, 7), INK)]


def brows_sad():
    return [(seg(7, 8.5, 11, 7), INK), (seg(14, 7, 18, 8.5), INK)]


def face(*parts):
    shapes = base()
    for part in parts:
        shapes += part
    return shapes


def hand(colour=YELLOW):
    return [(ellipse(12.5, 14, 6, 6.5), RIM), (ellipse(12.5, 14, 5.2, 5.7), colour)]


def thumb(up=True):
    d = -1 if up else 1
    shapes = [(rect(7, 10, 18, 20) if up else rect(7, 5, 18, 15), RIM), (rect(8, 11, 17, 19) if up else rect(8, 6, 17, 14), YELLOW)]
    shapes += [(seg(10, 10 if up else 15, 10, 3 if up else 22, 3.2), RIM), (seg(10, 10 if up else 15, 10, 3.5 if up else 21.5, 1.8), YELLOW)]
    shapes += [(seg(8.5, 13 + (0 if up else -3), 17, 13 + (0 if up else -3), 0.7), RIM),
               (seg(8.5, 16 + (0 if up else -3), 17, 16 + (0 if up else -3), 0.7), RIM)]
    del d
    return shapes


ICONS = {
    1: face(dots(), smile()),
    2: face(dots(), [(seg(9, 17, 12.5, 16, 1.2), INK), (seg(12.5, 16, 16, 17.5, 1.2), INK)]),
    3: face([(heart(9, 10, 2.2), RED), (heart(16, 10, 2.2), RED)], smile()),
    4: face(big_eyes(), flat()),
    5: face(happy_eyes(), smile(5), blush()),
    6: face(lines_eyes(), frown(), tear(8.5), tear(16.5)),
    7: face(dots(), smile(), blush(), [(seg(6, 5, 9, 6.5), INK), (seg(16, 6.5, 19, 5), INK)]),
    8: face(big_eyes(), open_mouth(1.4)),
    9: face(lines_eyes(1), flat(16), [(seg(17, 3, 20, 3, 0.9), BLUE), (seg(20, 3, 17, 6, 0.9), BLUE), (seg(17, 6, 20, 6, 0.9), BLUE)]),
    10: [(disc(12.5, 12.5, 11.5), (190, 40, 30)), (disc(12.5, 12.5, 10.5), (240, 90, 60))] + brows_angry() + dots(1) + frown(),
    11: face([(disc(9, 10, 1.3), INK), (seg(14.5, 10, 17.5, 10), INK)], tongue()),
    12: face(dots(), grin()),
    13: face(big_eyes(), open_mouth(2.4)),
    14: face(brows_sad(), dots(1), frown()),
    15: face([(rect(5.5, 8, 19.5, 12), INK), (seg(5, 9, 3, 8), INK), (seg(20, 9, 22, 8), INK)], smile(4)),
    16: face(happy_eyes(), smile(3), blush(), [(ellipse(6.8, 14, 2.2, 1.4), PINK), (ellipse(18.2, 14, 2.2, 1.4), PINK)]),
    17: face(cross_eyes(), open_mouth(2.4), [(seg(4, 4, 6, 7), INK), (seg(21, 4, 19, 7), INK)]),
    18: face(cross_eyes(), [(ellipse(12.5, 18, 3, 2.5), GREEN)]),
    19: face(happy_eyes(), [(ellipse(12.5, 16.5, 2.5, 1.5), INK), (ellipse(17.5, 17, 2.0, 2.5), YELLOW), (ellipse(17.5, 17, 2.0, 2.5), RIM)]),
    20: face(big_eyes(), smile(3), blush()),
    21: face([(disc(9, 10, 2.3), WHITE), (disc(16, 10, 2.3), WHITE), (disc(9, 8.6, 0.9), INK), (disc(16, 8.6, 0.9), INK)], flat()),
    22: face([(seg(7.5, 10, 10.5, 9, 1.2), INK), (seg(14.5, 9, 17.5, 10, 1.2), INK)], [(seg(10, 17, 15, 16, 1.2), INK)]),
    23: face(dots(), open_mouth(2.6), [(seg(5, 18, 7, 20, 0.9), BLUE)]),
    24: face(lines_eyes(1), open_mouth(1.6), [(ellipse(19.5, 6, 1.8, 1.4), WHITE)]),
    25: face(brows_sad(), big_eyes(), open_mouth(2.0), sweat()),
    26: face(dots(), flat(), sweat()),
    27: face(happy_eyes(), grin()),
    28: face([(rect(4, 2, 21, 7), GREEN), (rect(2, 6, 23, 8), GREEN)], dots(1), flat()),
    29: face(brows_angry(), dots(1), flat(), [(rect(2, 9, 23, 10.5), RED)]),
    30: face(brows_angry(), dots(1), [(rect(8.5, 15.5, 16.5, 18.5), INK), (seg(10, 16, 15, 18, 0.8), RED)]),
    31: face(dots(), flat(), [(arc(20, 5, 2, 180, 90, 1.2), BLUE), (disc(20.5, 10, 0.7), BLUE)]),
    32: face(dots(), [(disc(12.5, 17, 1.3), INK), (seg(12.5, 12, 12.5, 22, 1.8), RIM)]),
    33: face([(arc(9, 10, 1.5, 0, 359, 0.8), INK), (arc(9, 10, 0.6, 0, 359, 0.6), INK),
               (arc(16, 10, 1.5, 0, 359, 0.8), INK), (arc(16, 10, 0.6, 0, 359, 0.6), INK)], open_mouth(1.4)),
    34: face(cross_eyes(), frown(), tear(7.5)),
    35: face(brows_sad(), lines_eyes(1), frown(), [(disc(12.5, 3, 1.2), GREY)]),
    36: face(cross_eyes(), open_mouth(1.8), [(rect(15, 0.5, 21, 3.5), BROWN), (seg(18, 3, 18, 7, 1.5), BROWN)]),
    37: face(happy_eyes(), smile(), [(ellipse(21, 15, 2.5, 3), YELLOW), (ellipse(21, 15, 2.5, 3), RIM)]),
    38: face(dots(), flat(), [(ellipse(18.5, 6, 1.6, 2.6), BLUE), (ellipse(5.5, 8, 1.3, 2.2), BLUE)]),
    39: face(lines_eyes(), flat(18), [(seg(13, 13, 14, 16, 1.5), RIM)]),
    40: face(happy_eyes(), smile(), [(ellipse(5, 19, 2.5, 3), RIM), (ellipse(20, 19, 2.5, 3), RIM)]),
    41: face(lines_eyes(), open_mouth(1.8), blush(), sweat()),
    42: face([(seg(7.5, 10, 10.5, 11, 1.2), INK), (seg(14.5, 11, 17.5, 10, 1.2), INK)], [(arc(12.5, 12, 4.5, 30, 110), INK)]),
    43: face(dots(), [(seg(8, 17, 12, 16, 1.2), INK), (ellipse(4.5, 16, 1.5, 1.0), GREY)]),
    44: face(dots(), [(seg(13, 16, 17, 17, 1.2), INK), (ellipse(20.5, 16, 1.5, 1.0), GREY)]),
    45: face(lines_eyes(), open_mouth(2.8), tear(17)),
    46: face([(seg(7.5, 10, 10.5, 10), INK), (disc(16, 10, 1.2), INK)], [(seg(10, 17, 15, 16.5, 1.2), INK)], [(seg(16, 7, 19, 8, 0.9), INK)]),
    47: face(brows_sad(), dots(1), [(seg(10, 17, 11.5, 16, 1), INK), (seg(11.5, 16, 13, 17, 1), INK), (seg(13, 17, 14.5, 16, 1), INK)]),
    48: face(brows_sad(), big_eyes(), frown(), [(ellipse(8.5, 13.5, 0.9, 1.4), BLUE)]),
    49: face(brows_angry(), [(seg(7.5, 10.5, 10.5, 10, 1), INK), (seg(14.5, 10, 17.5, 10.5, 1), INK)], [(arc(15, 13, 3.5, 40, 140), INK)]),
    50: face(happy_eyes(), [(heart(12.5, 17, 1.8), RED)], [(heart(19.5, 5, 1.5), RED)]),
    51: face(big_eyes(), [(seg(9, 17, 16, 17, 1), INK), (seg(9, 17, 10.5, 16, 1), INK)], sweat()),
    52: face(brows_sad(), [(disc(9, 10.5, 2.0), INK), (disc(16, 10.5, 2.0), INK), (disc(9.6, 9.8, 0.7), WHITE), (disc(16.6, 9.8, 0.7), WHITE)], [(ellipse(12.5, 17.5, 1.2, 0.8), INK)]),
    53: [(lambda x, y: 3 <= x <= 17 and 4 <= y <= 13 - (x - 3) * 0.15, (190, 200, 210)), (rect(3, 4, 17, 5), GREY), (seg(16, 9, 22, 20, 3), BROWN)],
    54: [(rect(6, 6, 16, 22), (245, 180, 40)), (rect(6, 3, 16, 7), WHITE), (ellipse(8, 6, 2.2, 2.2), WHITE), (ellipse(14, 5.5, 2.5, 2.4), WHITE),
         (arc(17, 13, 3.3, 270, 90, 1.5), (245, 180, 40)), (seg(9, 10, 9, 19, 0.9), (255, 220, 120))],
    55: [(ellipse(9, 9, 6, 6), RED), (seg(12, 13, 18, 21, 2.5), BROWN), (disc(19, 7, 2.5), WHITE), (disc(19, 7, 2.5), WHITE), (arc(19, 7, 2.5, 0, 359, 0.6), GREY)],
    56: [(rect(5, 10, 17, 21), WHITE), (arc(18, 15, 3, 270, 90, 1.5), WHITE), (rect(5, 10, 17, 12), BROWN), (rect(3, 21, 19, 22.5), GREY),
         (arc(9, 6, 1.5, 90, 270, 0.8), GREY), (arc(13, 6, 1.5, 90, 270, 0.8), GREY)],
    57: [(lambda x, y: (x - 12.5) ** 2 + (y - 12) ** 2 <= 81 and y >= 12, (230, 230, 235)), (ellipse(12.5, 12, 9, 2), WHITE), (ellipse(12.5, 10.5, 6, 2.5), WHITE),
         (seg(17, 3, 22, 11, 0.9), BROWN), (seg(19, 3, 23, 10, 0.9), BROWN)],
    58: [(disc(12.5, 13, 10), PINK), (ellipse(5, 4.5, 3, 3.5), PINK), (ellipse(20, 4.5, 3, 3.5), PINK), (ellipse(12.5, 16, 4, 3), (240, 110, 130)),
         (disc(11, 16, 0.9), INK), (disc(14, 16, 0.9), INK), (disc(9, 10, 1.1), INK), (disc(16, 10, 1.1), INK)],
    59: [(seg(12.5, 12, 12.5, 24, 1.5), GREEN), (ellipse(9, 17, 3, 1.5), GREEN), (disc(12.5, 8, 6), RED), (arc(12.5, 8, 3, 0, 359, 0.8), (170, 30, 40)),
         (arc(12.5, 8, 5, 200, 340, 0.8), (170, 30, 40))],
    60: [(seg(12.5, 12, 15, 24, 1.5), BROWN), (disc(11, 9, 5.5), (130, 100, 90)), (arc(11, 9, 3, 0, 359, 0.8), (90, 70, 60)), (ellipse(6, 18, 1.5, 2.5), (130, 100, 90))],
    61: [(ellipse(12.5, 9, 8, 4), RED), (ellipse(12.5, 16, 8, 4), RED), (seg(5, 12.5, 20, 12.5, 1.2), (150, 20, 30))],
    62: [(heart(12.5, 12.5, 9.5), RED), (ellipse(8.5, 9, 1.5, 2.2), (255, 140, 140))],
    63: [(rect(4, 12, 21, 21), PINK), (rect(4, 10, 21, 13), WHITE), (rect(6, 5, 19, 11), (255, 180, 200)), (rect(6, 4, 19, 6), WHITE),
         (seg(12.5, 0.5, 12.5, 4, 1.2), RED), (rect(4, 16, 21, 17), WHITE)],
    64: [(disc(11, 15, 8), (50, 50, 60)), (disc(8.5, 12.5, 2), (120, 120, 130)), (seg(16, 8, 19, 4, 1.8), BROWN), (disc(20, 3, 1.8), (255, 170, 40)), (disc(20, 3, 0.8), YELLOW)],
    65: [(disc(12.5, 12.5, 11), (40, 40, 40)), (disc(12.5, 12.5, 10), WHITE), (disc(12.5, 12.5, 3.5), (40, 40, 40)),
         (disc(5, 9, 2.5), (40, 40, 40)), (disc(20, 9, 2.5), (40, 40, 40)), (disc(8, 20, 2.5), (40, 40, 40)), (disc(17, 20, 2.5), (40, 40, 40))],
    66: [(ellipse(12.5, 14, 9, 9), RED), (seg(12.5, 5, 12.5, 23, 1), INK), (ellipse(12.5, 5, 4, 3), INK), (disc(8.5, 11, 1.6), INK), (disc(16.5, 11, 1.6), INK),
         (disc(8.5, 17, 1.6), INK), (disc(16.5, 17, 1.6), INK), (seg(10, 3, 8, 0.5, 0.7), INK), (seg(15, 3, 17, 0.5, 0.7), INK)],
    67: [(ellipse(12.5, 20, 10, 3.5), BROWN), (ellipse(12.5, 14.5, 7.5, 3), BROWN), (ellipse(12.5, 9.5, 5, 2.5), BROWN), (ellipse(12.5, 5.5, 2, 2), BROWN),
         (disc(10, 14, 1.2), WHITE), (disc(15, 14, 1.2), WHITE), (disc(10, 14, 0.5), INK), (disc(15, 14, 0.5), INK)],
    68: [(lambda x, y: (x - 12) ** 2 + (y - 12.5) ** 2 <= 100 and (x - 17) ** 2 + (y - 9) ** 2 > 72, (250, 210, 70))],
    69: [(disc(12.5, 12.5, 6), (255, 170, 30))] + [(seg(12.5 + 8 * math.cos(a), 12.5 + 8 * math.sin(a), 12.5 + 11.5 * math.cos(a), 12.5 + 11.5 * math.sin(a), 1.5), (255, 170, 30))
                                                  for a in [i * math.pi / 4 for i in range(8)]],
    70: [(rect(3, 10, 22, 22), RED), (rect(2, 7, 23, 11), (240, 80, 80)), (rect(11, 7, 14, 22), YELLOW), (ellipse(9, 5, 3.5, 2), YELLOW), (ellipse(16, 5, 3.5, 2), YELLOW)],
    71: face(happy_eyes(), smile(3.5), [(ellipse(3.5, 17, 3, 2.2), YELLOW), (ellipse(21.5, 17, 3, 2.2), YELLOW), (seg(1.5, 16, 5.5, 18, 0.7), RIM), (seg(23.5, 16, 19.5, 18, 0.7), RIM)]),
    72: thumb(True),
    73: thumb(False),
    74: [(ellipse(8, 13, 6.5, 4.5), RIM), (ellipse(8, 13, 5.8, 3.8), YELLOW), (ellipse(17, 13, 6.5, 4.5), RIM), (ellipse(17, 13, 5.8, 3.8), (245, 190, 60)),
         (seg(12.5, 10, 12.5, 16, 0.7), RIM), (seg(14.5, 11, 14.5, 15.5, 0.5), RIM), (seg(16.5, 11, 16.5, 15.5, 0.5), RIM)],
    75: [(seg(9, 4, 11, 13, 3.2), RIM), (seg(9, 4, 11, 13, 2), YELLOW), (seg(16, 4, 14, 13, 3.2), RIM), (seg(16, 4, 14, 13, 2), YELLOW)] + hand(),
    76: hand() + [(ellipse(12.5, 9, 5.5, 3), RIM), (ellipse(12.5, 9, 4.8, 2.3), (245, 190, 60)), (seg(8, 15, 17, 15, 0.6), RIM)],
    77: [(seg(12.5, 4, 12.5, 13, 3.2), RIM), (seg(12.5, 4, 12.5, 13, 2), YELLOW)] + hand() + [(seg(9, 16, 16, 16, 0.6), RIM), (seg(9, 18.5, 16, 18.5, 0.6), RIM)],
    78: [(arc(10, 10, 3.2, 0, 359, 1.5), RIM)] + [(seg(15.5, 3, 15.5, 13, 3.2), RIM), (seg(15.5, 3, 15.5, 13, 2), YELLOW),
                                                 (seg(19.5, 5, 18, 13, 3.2), RIM), (seg(19.5, 5, 18, 13, 2), YELLOW)] + hand() + [(arc(10, 10, 3.2, 0, 359, 0.9), YELLOW)],
}


def cell(w, h, fill, edge):
    return [(rect(0, 0, w, h), edge), (rect(1, 1, w - 1, h - 1), fill)] if edge else [(rect(0, 0, w, h), fill)]


def main():
    os.makedirs(OUT, exist_ok=True)
    assert sorted(ICONS) == list(range(1, 79))
    for number, shapes in ICONS.items():
        write_png(os.path.join(OUT, 'face_%d.png' % number), 25, 25, render(shapes))
    write_png(os.path.join(OUT, 'face-normal.png'), 31, 31, render(cell(31, 31, (255, 255, 255), None), 31, 31))
    write_png(os.path.join(OUT, 'face-hovered.png'), 23, 22, render(cell(23, 22, (232, 242, 252), (120, 170, 220)), 23, 22))
    write_png(os.path.join(OUT, 'face-pressed.png'), 23, 22, render(cell(23, 22, (205, 225, 245), (80, 130, 190)), 23, 22))


if __name__ == '__main__':
    main()
