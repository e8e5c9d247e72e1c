#!/usr/bin/env python3
"""Draws the editor's icon sheet: 64 x 96 RGBA, 16 x 16 cells.

Deterministic, plain Python (zlib PNG). Run from the repository root:
    python3 tools/data/gen_editor_icons.py
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_data import write_png  # noqa: E402

W, H = 64, 96
px = [[(0, 0, 0, 0)] * W for _ in range(H)]


def put(x, y, c):
    if 0 <= x < W and 0 <= y < H:
        px[y][x] = c


def rect(x0, y0, x1, y1, c, fill=True):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            if fill or x in (x0, x1) or y in (y0, y1):
                put(x, y, c)


def line(x0, y0, x1, y1, c):
    n = max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(n + 1):
        put(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)


def disc(cx, cy, r, c, ring=False):
    for y in range(int(cy - r - 1), int(cy + r + 2)):
        for x in range(int(cx - r - 1), int(cx + r + 2)):
            d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
            if (abs(d - r) < 0.8) if ring else d <= r:
                put(x, y, c)


WHITE = (255, 255, 255, 255)
GREY = (170, 170, 180, 255)
RED = (230, 70, 60, 255)
GREEN = (80, 200, 90, 255)
BLUE = (80, 130, 240, 255)
YELLOW = (250, 210, 60, 255)
BROWN = (170, 120, 60, 255)

# Row 0: node, drawable, light, connector
rect(2, 2, 13, 13, WHITE, False); rect(5, 5, 10, 10, GREY)
line(17, 11, 22, 3, BLUE); line(22, 3, 29, 11, BLUE); line(17, 11, 29, 11, BLUE); rect(20, 8, 26, 11, BLUE)
disc(40, 6, 4, YELLOW); rect(38, 11, 41, 13, GREY)
disc(56, 8, 5, WHITE, True); disc(56, 8, 2, WHITE)
# Row 1: grass, foliage, terrain, particles
for i in range(4):
    line(2 + i * 3, 29, 3 + i * 3, 19 + (i % 2) * 2, GREEN)
disc(24, 22, 5, GREEN); rect(23, 26, 24, 30, BROWN)
line(32, 30, 37, 22, BROWN); line(37, 22, 41, 27, BROWN); line(41, 27, 44, 20, BROWN); line(44, 20, 47, 30, BROWN)
for (x, y) in [(51, 19), (56, 22), (60, 18), (53, 27), (59, 28), (55, 17)]:
    disc(x, y, 1.3, YELLOW)
# Row 2: audio, performance
rect(2, 37, 5, 42, WHITE); line(5, 37, 9, 34, WHITE); line(5, 42, 9, 45, WHITE); line(9, 34, 9, 45, WHITE)
line(11, 37, 12, 39, WHITE); line(12, 40, 11, 42, WHITE)
for i, h in enumerate([3, 6, 9, 12]):
    rect(17 + i * 3, 46 - h, 18 + i * 3, 46, GREEN)
# Row 3: browser, compositor, scene, renderdoc
rect(1, 52, 6, 54, YELLOW); rect(1, 54, 14, 61, YELLOW)
rect(17, 50, 21, 54, BLUE); rect(26, 57, 30, 61, BLUE); line(21, 52, 26, 59, WHITE)
line(34, 60, 39, 51, WHITE); line(39, 51, 45, 60, WHITE); line(34, 60, 45, 60, WHITE); disc(41, 55, 1.5, GREEN)
disc(56, 56, 6, RED, True); disc(56, 56, 2, RED)
# Row 4: move, rotate, scale
line(8, 65, 8, 78, WHITE); line(2, 72, 14, 72, WHITE)
for d in (1, 2):
    put(8 - d, 65 + d, WHITE); put(8 + d, 65 + d, WHITE); put(14 - d, 72 - d, WHITE); put(14 - d, 72 + d, WHITE)
disc(24, 72, 5.5, WHITE, True); line(28, 67, 31, 67, WHITE)
rect(34, 66, 41, 73, WHITE, False); rect(38, 70, 45, 77, WHITE)
# Row 5: global, parent, local
disc(8, 88, 6, BLUE, True); line(2, 88, 14, 88, BLUE); line(8, 82, 8, 94, BLUE)
rect(18, 82, 23, 87, WHITE, False); line(21, 87, 21, 91, WHITE); rect(24, 89, 29, 94, GREY)
line(35, 94, 35, 82, GREEN); line(35, 94, 46, 94, RED); line(35, 94, 42, 87, BLUE)


def png(path):
    write_png(path, W, H, [bytes(v for p in row for v in p) for row in px], 4)


png("src/editor/data/editoricons.png")
