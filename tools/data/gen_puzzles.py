#!/usr/bin/env python3
"""Generates the puzzles' models and their textures into a data folder.

block.maze0-3.bm: a stone block 0.2 wide with metal pipes on its +z face; at
rotation 0 the pipes run: 0 a dead end up (+y), 1 straight up and down, 2 a
corner up and right (+x), 3 a tee left, right and down. Pipes reach 0.15 from
the centre, half the pitch of the board, so neighbours' pipes meet in the gap.
lb.bm: one light block 0.2 wide facing +z, an amber crystal in a stone frame,
and behind it a wider glowing plate ("glow.mat"), cut back at the corners of
the cell where a press does not count, that a lit block, standing
0.1 proud, lifts out of the wall the board hangs on: a block at rest keeps
it hidden in the wall. discs.bm: two overlapping discs ("Core..." meshes) with ten pieces
("Bit..." meshes) on rings of six places that share two places; the right
disc carries an arrow and is oriented.

Fixed seeds and Python's own generator make the same bytes on every run.
Usage: gen_puzzles.py [output folder, default data]
"""
import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_data import Noise, clamp, fbm, mix, normal_map, octaves, to_byte, write_png  # noqa: E402

TEXTURE = 64


# --- textures ---------------------------------------------------------------

def texture(out, name, seed, dark, light, grain=1.0, glow=0.0, strength=2.0):
    """A mottled tileable texture and its normal map; glow brightens the middle."""
    coarse = octaves(seed, 3, 2)
    fine = Noise(seed + 7, 16)
    heights, rows = [], []
    for y in range(TEXTURE):
        row, hrow = bytearray(), []
        for x in range(TEXTURE):
            u, v = x / TEXTURE, y / TEXTURE
            m = fbm(coarse, u, v)
            f = fine.tile(u, v)
            h = m * 0.7 + f * 0.3 * grain
            hrow.append(h)
            c = mix(dark, light, clamp(h * 1.2 - 0.1))
            if glow:
                d = math.hypot(u - 0.5, v - 0.5) * 2
                c = mix(c, (1.0, 1.0, 0.9), clamp((1 - d) * glow))
            row += bytes(to_byte(ch) for ch in c)
        rows.append(row)
        heights.append(hrow)
    write_png(os.path.join(out, name + ".png"), TEXTURE, TEXTURE, rows, 3)
    write_png(os.path.join(out, name + "_n.png"), TEXTURE, TEXTURE, normal_map(heights, strength), 4)


def textures(out):
    texture(out, "PuzzleStone", 61, (0.30, 0.28, 0.25), (0.62, 0.58, 0.52))
    texture(out, "PuzzleMetal", 62, (0.35, 0.30, 0.22), (0.80, 0.68, 0.45), grain=0.4, strength=1.0)
    # The crystal at rest is dull amber glass; its light is the glow plate's
    texture(out, "PuzzleLight", 63, (0.30, 0.17, 0.05), (0.55, 0.36, 0.12), grain=0.3, glow=0.3, strength=0.5)
    texture(out, "PuzzleGlow", 68, (0.95, 0.52, 0.08), (1.00, 0.82, 0.40), grain=0.2, glow=0.8, strength=0.5)
    texture(out, "PuzzleDisc", 64, (0.22, 0.24, 0.28), (0.48, 0.50, 0.56))
    texture(out, "PuzzleRed", 65, (0.55, 0.06, 0.04), (0.95, 0.25, 0.15), grain=0.4, strength=1.0)
    texture(out, "PuzzleBlue", 66, (0.05, 0.15, 0.55), (0.25, 0.50, 0.95), grain=0.4, strength=1.0)
    texture(out, "PuzzleGold", 67, (0.60, 0.45, 0.05), (1.00, 0.85, 0.30), grain=0.4, strength=1.0)


# --- meshes -----------------------------------------------------------------

class Mesh:
    def __init__(self, name, material):
        self.name, self.material = name, material
        self.positions, self.normals, self.uvs, self.tangents, self.triangles = [], [], [], [], []

    def quad(self, corners, normal, tangent, uvs):
        base = len(self.positions)
        for p, uv in zip(corners, uvs):
            self.positions.append(p)
            self.normals.append(normal)
            self.uvs.append(uv)
            self.tangents.append(tangent)
        self.triangles += [(base, base + 1, base + 2), (base, base + 2, base + 3)]

    def box(self, lo, hi, uv_scale=5.0):
        """An axis-aligned box, each face mapped by its own two axes."""
        for axis in range(3):
            for side in (0, 1):
                n = [0.0, 0.0, 0.0]
                n[axis] = 1.0 if side else -1.0
                a, b = (axis + 1) % 3, (axis + 2) % 3
                if not side:
                    a, b = b, a
                c = hi[axis] if side else lo[axis]
                corners = []
                for (s, t) in ((0, 0), (1, 0), (1, 1), (0, 1)):
                    p = [0.0, 0.0, 0.0]
                    p[axis] = c
                    p[a] = (lo[a], hi[a])[s]
                    p[b] = (lo[b], hi[b])[t]
                    corners.append(tuple(p))
                tangent = [0.0, 0.0, 0.0]
                tangent[a] = 1.0 if hi[a] > lo[a] else -1.0
                uvs = [(corners[i][a] * uv_scale, corners[i][b] * uv_scale) for i in range(4)]
                self.quad(corners, tuple(n), tuple(tangent), uvs)

    def prism(self, centre, radius, z0, z1, sides, uv_scale=5.0):
        """A closed upright prism; a cylinder with enough sides."""
        cx, cy = centre
        ring = [(cx + radius * math.cos(2 * math.pi * i / sides), cy + radius * math.sin(2 * math.pi * i / sides))
                for i in range(sides)]
        top = len(self.positions)
        self.positions.append((cx, cy, z1))
        self.normals.append((0.0, 0.0, 1.0))
        self.uvs.append((cx * uv_scale, cy * uv_scale))
        self.tangents.append((1.0, 0.0, 0.0))
        for (x, y) in ring:
            self.positions.append((x, y, z1))
            self.normals.append((0.0, 0.0, 1.0))
            self.uvs.append((x * uv_scale, y * uv_scale))
            self.tangents.append((1.0, 0.0, 0.0))
        for i in range(sides):
            self.triangles.append((top, top + 1 + i, top + 1 + (i + 1) % sides))
        for i in range(sides):
            (x0, y0), (x1, y1) = ring[i], ring[(i + 1) % sides]
            a0 = 2 * math.pi * (i + 0.5) / sides
            n = (math.cos(a0), math.sin(a0), 0.0)
            t = (-math.sin(a0), math.cos(a0), 0.0)
            u0, u1 = i / sides * 4, (i + 1) / sides * 4
            self.quad([(x0, y0, z0), (x1, y1, z0), (x1, y1, z1), (x0, y0, z1)], n, t,
                      [(u0, z0 * uv_scale), (u1, z0 * uv_scale), (u1, z1 * uv_scale), (u0, z1 * uv_scale)])


def rounded(values):
    return tuple(0.0 if abs(round(v, 4)) == 0 else round(v, 4) for v in values)


def write_model(path, meshes, layout=None):
    def numbers(values, per):
        return "\n".join(" ".join("%.4f" % c for c in rounded(v[:per])) for v in values)

    text = ['<?xml version="1.0"?>', '<model version="2">']
    for m in meshes:
        text += ['<mesh name="%s" size="%d">' % (m.name, len(m.positions)), '<material name="%s"/>' % m.material,
                 "<vertices>\n%s\n</vertices>" % numbers(m.positions, 3),
                 "<normals>\n%s\n</normals>" % numbers(m.normals, 3),
                 "<texcoords>\n%s\n</texcoords>" % numbers(m.uvs, 2),
                 '<tangents elements="3">\n%s\n</tangents>' % numbers(m.tangents, 3),
                 '<polygons size="%d">\n%s\n</polygons>' % (len(m.triangles),
                                                           "\n".join("%d %d %d" % t for t in m.triangles)),
                 "</mesh>"]
    if layout:
        text += ["<layout>"] + layout + ["</layout>"]
    text += ["</model>", ""]
    with open(path, "w") as f:
        f.write("\n".join(text))


# --- the pipe blocks --------------------------------------------------------

# Directions of the pipes of each piece at rotation 0
PIPES = {0: [(0, 1)], 1: [(0, 1), (0, -1)], 2: [(0, 1), (1, 0)], 3: [(-1, 0), (1, 0), (0, -1)]}


def maze_blocks(out):
    for shape, pipes in PIPES.items():
        stone = Mesh("block", "PuzzleStone")
        stone.box((-0.1, -0.1, -0.05), (0.1, 0.1, 0.0))
        metal = Mesh("pipe", "PuzzleMetal")
        w, z0, z1 = 0.025, 0.0, 0.045
        metal.prism((0.0, 0.0), 0.045, z0, z1 + 0.01, 12)
        for (dx, dy) in pipes:
            lo = (min(0, dx * 0.15) - w * (dx == 0), min(0, dy * 0.15) - w * (dy == 0), z0)
            hi = (max(0, dx * 0.15) + w * (dx == 0), max(0, dy * 0.15) + w * (dy == 0), z1)
            metal.box(lo, hi)
        if shape == 0:
            # A cap that marks the dead end
            metal.prism((0.0, 0.0), 0.06, z0, z1 + 0.02, 12)
        write_model(os.path.join(out, "block.maze%d.bm" % shape), [stone, metal])


# --- the light block --------------------------------------------------------

def light_block(out):
    frame = Mesh("frame", "PuzzleStone")
    # A stone rim round an amber crystal face
    frame.box((-0.1, -0.1, -0.04), (0.1, -0.07, 0.02))
    frame.box((-0.1, 0.07, -0.04), (0.1, 0.1, 0.02))
    frame.box((-0.1, -0.07, -0.04), (-0.07, 0.07, 0.02))
    frame.box((0.07, -0.07, -0.04), (0.1, 0.07, 0.02))
    crystal = Mesh("light", "PuzzleLight")
    crystal.box((-0.07, -0.07, -0.04), (0.07, 0.07, 0.015), uv_scale=1 / 0.14)
    # 0.06 behind the face: deeper than the 0.02 the board stands off its
    # wall, shallower than the 0.1 a lit block rises
    # It shows beside the frame, not in the corners of the block's cell: a
    # press there is not the block's
    glow = Mesh("glow", "glow.mat")
    glow.box((-0.1, -0.13, -0.07), (0.1, 0.13, -0.05), uv_scale=1 / 0.26)
    glow.box((-0.13, -0.1, -0.07), (-0.1, 0.1, -0.05), uv_scale=1 / 0.26)
    glow.box((0.1, -0.1, -0.07), (0.13, 0.1, -0.05), uv_scale=1 / 0.26)
    write_model(os.path.join(out, "lb.bm"), [frame, crystal, glow])
    with open(os.path.join(out, "glow.mat"), "w") as f:
        f.write(GLOW_MAT)
    with open(os.path.join(out, "glow.glsl"), "w") as f:
        f.write(GLOW_GLSL)


GLOW_MAT = """<?xml version="1.0"?>
<material>
  <!-- Surfaces that give light: no sun, no shade, and no shadow either -->
  <shader file="glow.glsl"/>
  <variable name="transform" type="auto" value="modelviewprojection_matrix"/>
  <texture name="diffuseMap" file="PuzzleGlow.png"/>
  <scheme name="shadow" material="">
    <shader file="glow.glsl" defines="SHADOW"/>
    <variable name="transform" type="auto" value="modelviewprojection_matrix"/>
  </scheme>
</material>
"""

GLOW_GLSL = """#version 330
// A surface that shines by itself: its texture, brighter than any lit stone
#pragma vertex_shader
in vec3 vertex;
in vec2 texCoord;
uniform mat4 transform;
out vec2 uv;
void main() {
    uv = texCoord;
    gl_Position = transform * vec4(vertex, 1.0);
}
#pragma fragment_shader
in vec2 uv;
out vec4 fragment;
#ifndef SHADOW
uniform sampler2D diffuseMap;
#endif
void main() {
#ifdef SHADOW
    fragment = vec4(1.0);
#else
    fragment = vec4(texture(diffuseMap, uv).rgb * 1.15, 1.0);
#endif
}
"""


# --- the discs --------------------------------------------------------------

RING = 0.25  # pieces lie on rings of six places round each disc's centre
RADIUS = 0.33
APART = RING * math.sqrt(3)  # the two rings then cross at two of their places


def discs(out):
    left = Mesh("CoreLeft", "PuzzleDisc")
    left.prism((0.0, 0.0), RADIUS, 0.0, 0.02, 40)
    right = Mesh("CoreRight", "PuzzleDisc")
    right.prism((0.0, 0.0), RADIUS, 0.0, 0.02, 40)
    # The arrow that shows which way up the oriented disc is
    arrow = Mesh("CoreArrow", "PuzzleGold")
    arrow.box((0.18, -0.02, 0.02), (0.30, 0.02, 0.03))
    arrow.prism((0.30, 0.0), 0.03, 0.02, 0.03, 3)
    meshes = [left, right, arrow]
    for name, material in (("BitRed", "PuzzleRed"), ("BitBlue", "PuzzleBlue"), ("BitGold", "PuzzleGold")):
        m = Mesh(name, material)
        m.prism((0.0, 0.0), 0.06, 0.02, 0.06 if name != "BitGold" else 0.07, 8 if name != "BitBlue" else 6)
        meshes.append(m)

    centres = [(-APART / 2, 0.0), (APART / 2, 0.0)]
    places = {}
    for disc, (cx, cy) in enumerate(centres):
        for k in range(6):
            a = math.radians(30 + 60 * k)
            p = rounded((cx + RING * math.cos(a), cy + RING * math.sin(a)))
            places.setdefault(p, []).append(disc)
    layout = ['<node name="CoreLeft" mesh="CoreLeft" position="%.4f 0 0"/>' % centres[0][0],
              '<node name="CoreRight" mesh="CoreRight" position="%.4f 0 0.004" oriented="True"/>' % centres[1][0],
              # Same centre: the arrow is the right disc's second core
              '<node name="CoreRightArrow" mesh="CoreArrow" position="%.4f 0 0.004"/>' % centres[1][0]]
    for i, (p, owners) in enumerate(sorted(places.items())):
        mesh = "BitGold" if len(owners) > 1 else ("BitRed", "BitBlue")[owners[0]]
        layout.append('<node name="Bit%d" mesh="%s" position="%.4f %.4f 0"/>' % (i + 1, mesh, p[0], p[1]))
    write_model(os.path.join(out, "discs.bm"), meshes, layout)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "data"
    os.makedirs(out, exist_ok=True)
    textures(out)
    maze_blocks(out)
    light_block(out)
    discs(out)


if __name__ == "__main__":
    main()
