#!/usr/bin/env python3
"""Generates the game's textures, tree model and sounds into a data folder.

Everything is made from fixed seeds with Python's own generator and zlib, so
two runs give the same bytes; the sounds come from sox with its repeatable
random generator. Usage: gen_data.py [output folder, default data]
"""
import math
import os
import random
import struct
import subprocess
import sys
import zlib


# --- PNG --------------------------------------------------------------------

def write_png(path, width, height, pixels, channels):
    """pixels: rows from the top, each a bytes-like of width * channels."""
    raw = b"".join(b"\x00" + bytes(row) for row in pixels)
    colour_type = {3: 2, 4: 6}[channels]

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
                chunk(b"IEND", b""))


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def to_byte(v):
    return int(clamp(v) * 255 + 0.5)


# --- tileable value noise ---------------------------------------------------

class Noise:
    def __init__(self, seed, period, period_y=None):
        rng = random.Random(seed)
        self.px = period
        self.py = period_y or period
        self.table = [rng.random() for _ in range(self.px * self.py)]

    def value(self, x, y):
        """Smooth noise in 0..1 with x and y in lattice units; wraps at the periods."""
        p = self.px
        ix, iy = math.floor(x), math.floor(y)
        fx, fy = x - ix, y - iy
        ux, uy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
        x0, y0 = ix % p, iy % self.py
        x1, y1 = (x0 + 1) % p, (y0 + 1) % self.py
        t = self.table
        a = t[y0 * p + x0] + (t[y0 * p + x1] - t[y0 * p + x0]) * ux
        b = t[y1 * p + x0] + (t[y1 * p + x1] - t[y1 * p + x0]) * ux
        return a + (b - a) * uy

    def tile(self, u, v):
        """The noise over u, v in 0..1, one period across."""
        return self.value(u * self.px, v * self.py)


def fbm(noises, u, v, gain=0.5):
    """Sum of octaves over u, v in 0..1, each one period across, so the result
    tiles; about 0..1."""
    total, amplitude, norm = 0.0, 1.0, 0.0
    for n in noises:
        total += n.tile(u, v) * amplitude
        norm += amplitude
        amplitude *= gain
    return total / norm


def octaves(seed, count, base=4):
    return [Noise(seed * 31 + i, base << i) for i in range(count)]


def height_field(size, f):
    return [[f(x / size, y / size) for x in range(size)] for y in range(size)]


def normal_map(heights, strength, wrap=True):
    """Tangent-space normals from a height field (x right, y up in the image)."""
    h = len(heights)
    w = len(heights[0])
    rows = []
    for y in range(h):
        row = bytearray()
        for x in range(w):
            xl, xr = (x - 1) % w, (x + 1) % w
            yu, yd = (y - 1) % h, (y + 1) % h
            dx = (heights[y][xr] - heights[y][xl]) * strength
            dy = (heights[yd][x] - heights[yu][x]) * strength
            nx, ny, nz = -dx, dy, 1.0
            length = math.sqrt(nx * nx + ny * ny + nz * nz)
            row += bytes((to_byte(nx / length * 0.5 + 0.5), to_byte(ny / length * 0.5 + 0.5),
                          to_byte(nz / length * 0.5 + 0.5), 255))
        rows.append(row)
    return rows


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(len(a)))


# --- terrain textures -------------------------------------------------------

def terrain_textures(out):
    size = 256
    coarse = octaves(11, 5, 4)
    fine = octaves(12, 3, 32)

    # Grass: mottled greens with short dark strokes
    strokes = Noise(13, 64, 16)
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            u, v = x / size, y / size
            m = fbm(coarse, u, v)
            d = fbm(fine, u, v)
            s = strokes.tile(u, v)
            c = mix((0.20, 0.34, 0.09), (0.42, 0.55, 0.16), m)
            c = mix(c, (0.50, 0.48, 0.20), clamp((m - 0.62) * 3))
            k = 0.75 + 0.45 * d - 0.25 * clamp((s - 0.6) * 4)
            row += bytes(to_byte(ch * k) for ch in c)
        rows.append(row)
    write_png(os.path.join(out, "terrain_grass.png"), size, size, rows, 3)

    # Earth: brown soil with pebbles
    pebbles = Noise(14, 32)
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            u, v = x / size, y / size
            m = fbm(coarse, u + 0.37, v + 0.11)
            d = fbm(fine, u + 0.5, v)
            p = pebbles.tile(u, v)
            c = mix((0.30, 0.21, 0.13), (0.47, 0.35, 0.22), m)
            if p > 0.72:
                c = mix(c, (0.55, 0.52, 0.47), clamp((p - 0.72) * 8))
            k = 0.8 + 0.4 * d
            row += bytes(to_byte(ch * k) for ch in c)
        rows.append(row)
    write_png(os.path.join(out, "terrain_earth.png"), size, size, rows, 3)

    # Rock: grey strata with dark cracks
    rows = []
    cracks = octaves(15, 3, 8)
    for y in range(size):
        row = bytearray()
        for x in range(size):
            u, v = x / size, y / size
            m = fbm(coarse, u, v + 0.23)
            d = fbm(fine, u + 0.1, v + 0.7)
            r = 1 - abs(fbm(cracks, u, v) * 2 - 1)
            strata = 0.5 + 0.5 * math.sin((v * 6 + m * 1.5) * 2 * math.pi)
            c = mix((0.36, 0.35, 0.33), (0.58, 0.56, 0.52), m * 0.7 + strata * 0.3)
            k = (0.78 + 0.35 * d) * (1 - 0.55 * clamp((r - 0.86) * 7))
            row += bytes(to_byte(ch * k) for ch in c)
        rows.append(row)
    write_png(os.path.join(out, "terrain_rock.png"), size, size, rows, 3)


# --- tree textures ----------------------------------------------------------

def tree_textures(out):
    """Tree.png: bark in the left half, leaves (with alpha) in the right half.
    The trees are lit by their vertex normals: no normal map."""
    size = 256
    half = size // 2
    bark_wander = [Noise(21, 2, 4), Noise(22, 4, 8)]
    bark_grain = Noise(23, 32, 6)
    heights = [[0.0] * size for _ in range(size)]
    colour = [[(0, 0, 0, 0)] * size for _ in range(size)]

    # Bark: vertical ridges that wander, tiling in both directions of its half
    for y in range(size):
        for x in range(half):
            u, v = x / half, y / size
            wander = (bark_wander[0].tile(u, v) + 0.5 * bark_wander[1].tile(u, v)) / 1.5
            ridge = 0.5 + 0.5 * math.sin((u * 8 + wander * 2) * 2 * math.pi)
            grain = bark_grain.tile(u, v)
            h = ridge * 0.75 + grain * 0.25
            heights[y][x] = h
            c = mix((0.16, 0.11, 0.07), (0.42, 0.32, 0.22), h)
            colour[y][x] = c + (1.0,)

    # Leaves, in the right half: above, a loose cluster on a transparent ground
    # for the leaf cards; below, a dense opaque carpet that tiles, for the
    # crown's closed shell.
    rng = random.Random(24)
    for y in range(size):
        for x in range(half, size):
            colour[y][x] = (0.18, 0.30, 0.10, 0.0) if y < half else (0.07, 0.14, 0.04, 1.0)
            heights[y][x] = 0.0

    def leaf(cx, cy, y0, angle, length, width, tint, wrap):
        ca, sa = math.cos(angle), math.sin(angle)
        reach = int(length) + 2
        for y in range(int(cy) - reach, int(cy) + reach + 1):
            for x in range(int(cx) - reach, int(cx) + reach + 1):
                if wrap:
                    px, py = half + x % half, y0 + y % half
                elif 0 <= x < half and 0 <= y < half:
                    px, py = half + x, y0 + y
                else:
                    continue
                dx, dy = x - cx, y - cy
                along = (dx * ca + dy * sa) / length  # -1..1 from tip to tip
                across = (-dx * sa + dy * ca) / width
                if abs(along) >= 1:
                    continue
                profile = math.sqrt(1 - along * along) * (1 - 0.35 * along)
                if abs(across) >= profile:
                    continue
                vein = 1 - clamp(abs(across) * 12)
                edge = abs(across) / profile
                c = mix((0.16, 0.34, 0.07), (0.38, 0.56, 0.13), tint)
                c = mix(c, (0.55, 0.66, 0.25), vein * 0.5)
                k = 1.05 - 0.35 * edge
                colour[py][px] = tuple(ch * k for ch in c) + (1.0,)
                heights[py][px] = 0.6 + 0.4 * (1 - edge * edge) - 0.2 * vein

    for _ in range(34):
        leaf(rng.uniform(10, half - 10), rng.uniform(10, half - 10), 0, rng.uniform(0, math.pi * 2),
             rng.uniform(12, 20), rng.uniform(4, 7), rng.uniform(0, 1), False)
    for _ in range(110):
        leaf(rng.uniform(0, half), rng.uniform(0, half), half, rng.uniform(0, math.pi * 2),
             rng.uniform(10, 17), rng.uniform(4, 6.5), rng.uniform(0, 0.8), True)

    normals = normal_map(heights, 3.0)
    # The carpet is opaque, so its alpha carries the relief its normals give
    # under a light from the upper left (0.5 dark to 1 lit): the crown's
    # shader shades with it instead of reading the normal map
    light = normalise((-0.35, 0.45, 0.82))
    for y in range(half, size):
        for x in range(half, size):
            n = tuple(normals[y][x * 4 + k] / 255 * 2 - 1 for k in range(3))
            shade = clamp(sum(n[k] * light[k] for k in range(3)) / math.sqrt(sum(c * c for c in n)))
            colour[y][x] = colour[y][x][:3] + (0.5 + 0.5 * shade,)
    rows = [bytearray(b"".join(bytes(to_byte(ch) for ch in colour[y][x]) for x in range(size))) for y in range(size)]
    write_png(os.path.join(out, "Tree.png"), size, size, rows, 4)


def grass_texture(out):
    """Blades of grass on a transparent ground, roots at the bottom."""
    w, h = 128, 128
    rng = random.Random(31)
    pixels = [[(0.25, 0.40, 0.12, 0.0)] * w for _ in range(h)]
    for _ in range(44):
        base_x = rng.uniform(6, w - 6)
        height = rng.uniform(0.3, 0.62) * h
        lean = rng.uniform(-0.35, 0.35)
        width = rng.uniform(2.0, 3.6)
        tint = rng.uniform(0, 1)
        steps = int(height)
        for i in range(steps):
            t = i / steps
            cx = base_x + lean * height * t * t
            half = width * (1 - t) + 0.4
            y = h - 1 - i
            for x in range(int(cx - half) - 1, int(cx + half) + 2):
                if not 0 <= x < w:
                    continue
                cover = clamp(half - abs(x + 0.5 - cx) + 0.5)
                if cover <= 0:
                    continue
                c = mix((0.14, 0.26, 0.05), (0.45, 0.62, 0.18), t * 0.7 + tint * 0.3)
                old = pixels[y][x]
                a = max(old[3], cover)
                pixels[y][x] = c + (a,)
    rows = [bytearray(b"".join(bytes(to_byte(ch) for ch in pixels[y][x]) for x in range(w))) for y in range(h)]
    write_png(os.path.join(out, "grassblades.png"), w, h, rows, 4)


def particle_texture(out):
    size = 64
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            dx, dy = (x + 0.5) / size * 2 - 1, (y + 0.5) / size * 2 - 1
            r = math.sqrt(dx * dx + dy * dy)
            a = clamp(1 - r) ** 2
            row += bytes((255, to_byte(0.85 + 0.15 * a), to_byte(0.6 + 0.4 * a), to_byte(a)))
        rows.append(row)
    write_png(os.path.join(out, "particle.png"), size, size, rows, 4)


def gui_skin(out):
    """A dark translucent panel with a bright rim, as a nine-patch of 32 x 32."""
    size = 32
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            # distance to the rounded rectangle's edge, corner radius 8
            cx = min(max(x + 0.5, 8), size - 8)
            cy = min(max(y + 0.5, 8), size - 8)
            d = 8 - math.hypot(x + 0.5 - cx, y + 0.5 - cy)
            if d <= 0:
                row += bytes((0, 0, 0, 0))
                continue
            cover = clamp(d)
            rim = clamp(2.2 - d)
            c = mix((0.05, 0.07, 0.10), (0.93, 0.80, 0.48), rim)
            alpha = 0.78 * cover + 0.22 * rim * cover
            row += bytes(to_byte(ch) for ch in c) + bytes((to_byte(alpha),))
        rows.append(row)
    write_png(os.path.join(out, "guiskin.png"), size, size, rows, 4)


# --- tree model ---------------------------------------------------------------

class MeshBuilder:
    def __init__(self):
        self.positions, self.normals, self.uvs, self.tangents, self.triangles = [], [], [], [], []

    def vertex(self, p, n, uv, t):
        self.positions.append(p)
        self.normals.append(n)
        self.uvs.append(uv)
        self.tangents.append(t)
        return len(self.positions) - 1

    def triangle(self, a, b, c):
        self.triangles.append((a, b, c))


def normalise(v):
    length = math.sqrt(sum(c * c for c in v))
    return tuple(c / length for c in v) if length > 0 else v


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def add(a, b):
    return tuple(a[i] + b[i] for i in range(3))


def scale(a, s):
    return tuple(c * s for c in a)


def tube(mesh, start, end, r0, r1, sides, rings, bend, rng, v0=0.0):
    """A tapered bark tube from start to end; u stays in the bark half, v
    starts at v0."""
    axis = tuple(end[i] - start[i] for i in range(3))
    length = math.sqrt(sum(c * c for c in axis))
    d = normalise(axis)
    side = normalise(cross(d, (0, 0, 1)) if abs(d[2]) < 0.9 else cross(d, (1, 0, 0)))
    other = cross(d, side)
    offsets = [(rng.uniform(-bend, bend), rng.uniform(-bend, bend)) for _ in range(rings + 1)]
    offsets[0] = (0.0, 0.0)
    index = []
    for ring in range(rings + 1):
        t = ring / rings
        centre = add(add(start, scale(d, length * t)), add(scale(side, offsets[ring][0] * t), scale(other, offsets[ring][1] * t)))
        r = r0 + (r1 - r0) * t
        row = []
        for s in range(sides + 1):
            a = s / sides * 2 * math.pi
            n = add(scale(side, math.cos(a)), scale(other, math.sin(a)))
            p = add(centre, scale(n, r))
            tangent = add(scale(side, -math.sin(a)), scale(other, math.cos(a)))
            uv = (0.01 + 0.48 * s / sides, v0 + length * t / 1.6)
            row.append(mesh.vertex(p, n, uv, tangent))
        index.append(row)
    for ring in range(rings):
        for s in range(sides):
            a, b = index[ring][s], index[ring][s + 1]
            c, e = index[ring + 1][s], index[ring + 1][s + 1]
            mesh.triangle(a, b, e)
            mesh.triangle(a, e, c)


ROOT_LENGTH = 1.6  # of the trunk below the base ring, which lies 0.4 below the tree's origin


def tree_model(out):
    # Thousands of these are drawn twice a frame (the view and the sun's
    # shadow map), so every triangle counts: the trunk stops where the crown
    # hides it, the branches inside the crown are left out, the crown is a
    # lumpy ball of 48 faces and the leaf cards on it make the outline.
    rng = random.Random(41)
    mesh = MeshBuilder()
    base, top = (0, -0.4, 0), (0.08, 3.2, -0.06)
    # The trunk starts as a root further down its own line, so that it meets
    # the ground where the far terrain, drawn coarser than the height the tree
    # stands on, lies lower than that height; it is as thick at the base as
    # a trunk from the base would be, and costs no more triangles.
    axis = normalise(tuple(top[i] - base[i] for i in range(3)))
    root = tuple(base[i] - axis[i] * ROOT_LENGTH for i in range(3))
    length = math.dist(base, top)
    tube(mesh, root, top, 0.17 + (0.17 - 0.08) * ROOT_LENGTH / length, 0.08, 5, 1, 0.0, rng, -ROOT_LENGTH / 1.6)

    # The crown: a closed, lumpy shell drawn with the opaque leaf carpet (the
    # shader maps it from position; the texture coordinate only marks it),
    # and leaf cards on its surface that break up the outline.
    centre = (0.1, 4.0, 0.0)
    radii = (1.2, 1.45, 1.2)
    lumps = [(normalise(tuple(rng.uniform(-1, 1) for _ in range(3))), rng.uniform(0.08, 0.2)) for _ in range(9)]

    def crown_point(d):
        bump = 1 + sum(h * max(0.0, sum(d[k] * l[k] for k in range(3))) ** 4 for (l, h) in lumps)
        return tuple(centre[k] + d[k] * radii[k] * bump for k in range(3))

    # A pole at the top and the bottom and three rings of eight corners
    # between, each ring turned half a step against the last: 26 corners,
    # 48 faces.
    segments, rings = 8, 4
    directions = [(0.0, 1.0, 0.0)]
    for ring in range(1, rings):
        polar = ring / rings * math.pi
        for s in range(segments):
            a = (s + 0.5 * (ring % 2)) / segments * 2 * math.pi
            directions.append((math.sin(polar) * math.cos(a), math.cos(polar), math.sin(polar) * math.sin(a)))
    directions.append((0.0, -1.0, 0.0))
    shell = []
    for d in directions:
        p = crown_point(d)
        n = normalise(tuple((p[k] - centre[k]) / (radii[k] * radii[k]) for k in range(3)))
        tangent = normalise(cross((0, 1, 0), n)) if abs(n[1]) < 0.99 else (1, 0, 0)
        shell.append(mesh.vertex(p, n, (0.75, 0.75), tangent))

    def corner(ring, s):
        return shell[1 + (ring - 1) * segments + s % segments]

    def face(a, b, c):
        # Counter-clockwise seen from outside, like every other face
        pa, pb, pc = (mesh.positions[i] for i in (a, b, c))
        n = cross(tuple(pb[k] - pa[k] for k in range(3)), tuple(pc[k] - pa[k] for k in range(3)))
        if sum(n[k] * (pa[k] - centre[k]) for k in range(3)) < 0:
            b, c = c, b
        mesh.triangle(a, b, c)

    for s in range(segments):
        face(shell[0], corner(1, s), corner(1, s + 1))
        face(shell[-1], corner(rings - 1, s), corner(rings - 1, s + 1))
    for ring in range(1, rings - 1):
        upper, lower = (lambda s, r=ring: corner(r, s)), (lambda s, r=ring: corner(r + 1, s))
        for s in range(segments):
            if ring % 2:  # the upper ring is half a step ahead
                face(upper(s), lower(s + 1), lower(s))
                face(upper(s), upper(s + 1), lower(s + 1))
            else:
                face(upper(s), upper(s + 1), lower(s))
                face(lower(s), upper(s + 1), lower(s + 1))

    cards = 0
    while cards < 14:
        d = normalise(tuple(rng.uniform(-1, 1) for _ in range(3)))
        if d[1] < -0.6:
            continue
        cards += 1
        q = crown_point(scale(d, 1.0))
        outward = normalise(tuple((q[k] - centre[k]) / radii[k] for k in range(3)))
        facing = normalise(add(outward, (rng.uniform(-0.5, 0.5), rng.uniform(-0.2, 0.6), rng.uniform(-0.5, 0.5))))
        u_axis = normalise(cross(facing, (0, 1, 0)) if abs(facing[1]) < 0.95 else cross(facing, (1, 0, 0)))
        v_axis = cross(facing, u_axis)
        size = rng.uniform(0.4, 0.55)
        normal = normalise(add(scale(outward, 0.8), scale(facing, 0.2)))
        quad = []
        for (cu, cv, tu, tv) in ((-1, -1, 0.51, 0.49), (1, -1, 0.99, 0.49), (1, 1, 0.99, 0.01), (-1, 1, 0.51, 0.01)):
            pos = add(q, add(scale(u_axis, cu * size), scale(v_axis, cv * size)))
            quad.append(mesh.vertex(pos, normal, (tu, tv), u_axis))
        mesh.triangle(quad[0], quad[1], quad[2])
        mesh.triangle(quad[0], quad[2], quad[3])

    def numbers(values, per):
        return "\n".join(" ".join("%.4f" % c for c in v[:per]) for v in values)

    n = len(mesh.positions)
    text = ['<?xml version="1.0"?>', '<model version="2">', '<mesh name="tree" size="%d">' % n,
            '<material name="Tree"/>',
            "<vertices>\n%s\n</vertices>" % numbers(mesh.positions, 3),
            "<normals>\n%s\n</normals>" % numbers(mesh.normals, 3),
            "<texcoords>\n%s\n</texcoords>" % numbers(mesh.uvs, 2),
            '<tangents elements="3">\n%s\n</tangents>' % numbers(mesh.tangents, 3),
            '<polygons size="%d">\n%s\n</polygons>' % (len(mesh.triangles), "\n".join("%d %d %d" % t for t in mesh.triangles)),
            "</mesh>", "</model>", ""]
    with open(os.path.join(out, "tree.bm"), "w") as f:
        f.write("\n".join(text))


# --- sounds -------------------------------------------------------------------

def sox(out, name, *effects):
    path = os.path.join(out, "sounds", name)
    # -R: repeatable noise, so the files come out the same on every run
    subprocess.run(["sox", "-R", "-n", "-r", "22050", "-c", "1", "-b", "16", path] + list(effects), check=True)


def sounds(out):
    os.makedirs(os.path.join(out, "sounds"), exist_ok=True)
    # A quick rising pluck with a bright overtone: something snatched up
    sox(out, "yoink.wav", "synth", "0.28", "sine", "260-1100", "sine", "520-2200", "remix", "1-2",
        "fade", "q", "0.004", "0.28", "0.12", "gain", "-n", "-4")
    # Grinding stone: rumbling brown noise with a slow scrape, loopable
    sox(out, "stone.wav", "synth", "1.6", "brownnoise", "pinknoise", "remix", "1v0.8,2v0.3",
        "lowpass", "900", "tremolo", "9", "45", "fade", "t", "0.03", "1.6", "0.03", "gain", "-n", "-6")
    # A bright rising chime: four bell-like notes of a major chord
    sox(out, "win.wav", "synth", "1.6", "pluck", "C5", "pluck", "E5", "pluck", "G5", "pluck", "C6",
        "delay", "0", "0.13", "0.26", "0.39", "remix", "-", "fade", "q", "0.002", "1.6", "0.5",
        "reverb", "30", "gain", "-n", "-3")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "data"
    os.makedirs(out, exist_ok=True)
    terrain_textures(out)
    tree_textures(out)
    grass_texture(out)
    particle_texture(out)
    gui_skin(out)
    tree_model(out)
    sounds(out)
    # The pyramid, the torches and their effects
    import gen_pyramid
    gen_pyramid.main_into(out)


if __name__ == "__main__":
    main()
