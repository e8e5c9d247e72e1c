#!/usr/bin/env python3
"""Draws the asset browser's icon sheet: 256 x 128 RGBA, 64 x 64 cells.

Cells: folder (0 0), cube (64 0), sound (128 0), page (0 64), sphere (64 64),
image (128 64); the last column stays empty. Deterministic, plain Python
(zlib PNG), every shape drawn with 4 x 4 supersampling for soft edges.

Usage: gen_asset_icons.py [output folder, default src/editor/data]
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_data import write_png  # noqa: E402

W, H = 256, 128
px = [[(0, 0, 0, 0)] * W for _ in range(H)]
SS = 4  # samples per pixel side


def blend(x, y, colour, coverage):
    if coverage <= 0 or not (0 <= x < W and 0 <= y < H):
        return
    r, g, b, a = colour
    a = a * coverage / 255.0
    dr, dg, db, da = px[y][x]
    da /= 255.0
    oa = a + da * (1 - a)
    if oa <= 0:
        return

    def mix(s, d):
        return int(round((s * a + d * da * (1 - a)) / oa))

    px[y][x] = (mix(r, dr), mix(g, dg), mix(b, db), int(round(oa * 255)))


def shape(x0, y0, x1, y1, inside, colour):
    """Fills the pixels of a box whose samples pass inside(x, y); colour may
    be a function of the sample position."""
    for y in range(int(y0), int(math.ceil(y1))):
        for x in range(int(x0), int(math.ceil(x1))):
            hits = 0
            for sy in range(SS):
                for sx in range(SS):
                    if inside(x + (sx + 0.5) / SS, y + (sy + 0.5) / SS):
                        hits += 1
            if hits:
                c = colour(x + 0.5, y + 0.5) if callable(colour) else colour
                blend(x, y, c, hits / (SS * SS))


def box(x0, y0, x1, y1, colour, radius=0.0):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + radius), x1 - radius)
        cy = min(max(y, y0 + radius), y1 - radius)
        return math.hypot(x - cx, y - cy) <= radius

    shape(x0, y0, x1 + 1, y1 + 1, inside, colour)


def polygon(points, colour):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]

    def inside(x, y):
        odd = False
        n = len(points)
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[(i + 1) % n]
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                odd = not odd
        return odd

    shape(min(xs), min(ys), max(xs) + 1, max(ys) + 1, inside, colour)


def ring(cx, cy, r, width, colour, start=0.0, end=360.0):
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - r) > width / 2:
            return False
        angle = math.degrees(math.atan2(y - cy, x - cx)) % 360
        return start <= angle <= end if start <= end else angle >= start or angle <= end

    shape(cx - r - width, cy - r - width, cx + r + width + 1, cy + r + width + 1, inside, colour)


def disc(cx, cy, r, colour):
    shape(cx - r, cy - r, cx + r + 1, cy + r + 1, lambda x, y: math.hypot(x - cx, y - cy) <= r, colour)


def line(x0, y0, x1, y1, width, colour):
    def inside(x, y):
        dx, dy = x1 - x0, y1 - y0
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - (x0 + t * dx), y - (y0 + t * dy)) <= width / 2

    shape(min(x0, x1) - width, min(y0, y1) - width, max(x0, x1) + width + 1, max(y0, y1) + width + 1, inside, colour)


def shade(base, factor):
    return tuple(min(255, int(c * factor)) for c in base[:3]) + (base[3],)


OUTLINE = (30, 34, 48, 255)
WHITE = (250, 250, 250, 255)

# Folder: a tab on the back sheet, a lighter front sheet
FOLDER = (238, 186, 62, 255)
box(6, 12, 28, 22, shade(FOLDER, 0.8), 3)
box(6, 17, 58, 54, shade(FOLDER, 0.8), 3)
polygon([(6, 26), (58, 26), (58, 54), (6, 54)], FOLDER)
line(6, 26, 58, 26, 1.5, shade(FOLDER, 1.15))

# Cube: three faces of an isometric box, lit from the top left
ox, oy = 64 + 32, 32
top = [(ox, oy - 24), (ox + 22, oy - 12), (ox, oy), (ox - 22, oy - 12)]
left = [(ox - 22, oy - 12), (ox, oy), (ox, oy + 26), (ox - 22, oy + 14)]
right = [(ox, oy), (ox + 22, oy - 12), (ox + 22, oy + 14), (ox, oy + 26)]
CUBE = (92, 150, 230, 255)
polygon(top, shade(CUBE, 1.35))
polygon(left, CUBE)
polygon(right, shade(CUBE, 0.62))
for a, b in [(top[0], top[1]), (top[1], right[2]), (right[2], right[3]), (right[3], left[3]), (left[3], top[3]),
             (top[3], top[0]), (top[3], top[2]), (top[1], top[2]), (top[2], right[3])]:
    line(a[0], a[1], b[0], b[1], 1.2, OUTLINE)

# Sound: a speaker with two waves
SOUND = (120, 210, 140, 255)
box(128 + 10, 24, 128 + 20, 40, SOUND, 2)
polygon([(128 + 20, 24), (128 + 34, 12), (128 + 34, 52), (128 + 20, 40)], SOUND)
ring(128 + 36, 32, 10, 3.5, SOUND, 315, 45)
ring(128 + 36, 32, 19, 3.5, SOUND, 320, 40)

# Page: a sheet with a folded corner and lines of text
PAGE = (236, 238, 244, 255)
polygon([(14, 64 + 6), (40, 64 + 6), (52, 64 + 18), (52, 64 + 58), (14, 64 + 58)], PAGE)
polygon([(40, 64 + 6), (52, 64 + 18), (40, 64 + 18)], (180, 186, 200, 255))
for i, width in enumerate([26, 30, 22, 30, 18]):
    box(20, 64 + 24 + i * 6, 20 + width, 64 + 25 + i * 6, (120, 130, 150, 255))

# Sphere: lit from the top left with a highlight
SPHERE = (214, 96, 88)


def sphere_colour(x, y):
    cx, cy, r = 64 + 32, 64 + 32, 25.0
    nx, ny = (x - cx) / r, (y - cy) / r
    nz = math.sqrt(max(0.0, 1 - nx * nx - ny * ny))
    light = max(0.0, -0.45 * nx - 0.55 * ny + 0.7 * nz)
    shine = max(0.0, -0.3 * nx - 0.4 * ny + 0.87 * nz) ** 24
    return tuple(min(255, int(c * (0.25 + 0.85 * light) + 255 * shine)) for c in SPHERE) + (255,)


disc(64 + 32, 64 + 32, 25, sphere_colour)

# Image: a frame with hills under a sun
box(128 + 6, 64 + 10, 128 + 57, 64 + 53, WHITE, 2)
box(128 + 10, 64 + 14, 128 + 53, 64 + 49, (110, 170, 235, 255))
disc(128 + 42, 64 + 24, 5, (252, 214, 70, 255))
polygon([(128 + 10, 64 + 49), (128 + 10, 64 + 40), (128 + 24, 64 + 26), (128 + 36, 64 + 40), (128 + 42, 64 + 34),
         (128 + 53, 64 + 44), (128 + 53, 64 + 49)], (70, 150, 80, 255))


def png(path):
    write_png(path, W, H, [bytes(v for p in row for v in p) for row in px], 4)


out = sys.argv[1] if len(sys.argv) > 1 else "src/editor/data"
os.makedirs(out, exist_ok=True)
png(os.path.join(out, "asseticons.png"))
