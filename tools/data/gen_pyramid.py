#!/usr/bin/env python3
"""Generates the stepped pyramid "ziggurat.bm", the torch model, their stone,
door and torch textures, the glow material and the flame effect.

The pyramid stands at the origin. A doorway on its +z face (towards the
player's start) leads into a chamber whose back wall carries the three
puzzles; two doors in that wall close the vaults that hold the torches. The
west door opens once the pipe and light puzzles (key "west") are solved, the
east one with the disc puzzle (key "east"). Stairs on the +x face climb every
tier. Deterministic: same bytes on every run. Usage: gen_pyramid.py [folder]
"""
import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_data import (MeshBuilder, Noise, clamp, cross, fbm, mix, normal_map, normalise, octaves,  # noqa: E402
                      to_byte, write_png)

FLOOR = -4.05        # base height of the chamber floor; where the ground is higher the floor follows it
TIER1 = FLOOR + 3.5  # roof of the hollow first tier
HALF1, HALF2, HALF3 = 9.0, 6.5, 4.0
WALL = 1.5
DOOR_HEIGHT = 2.6
DIVIDER_Z = -1.0     # centre of the wall with the puzzles and doors
DOORS = {"DoorWest": (-5.1, "west"), "DoorEast": (5.1, "east")}
DOOR_WIDTH = 2.2


# The game's ground, the same function of the same noise tables: the chamber
# floor follows it where it rises above the floor's base height, so that
# where the player stands and where a dropped torch lands is the stone the
# player sees.
def _lcg(s):
    return (s * 1103515245 + 12345) & 0xFFFFFFFF


def _noise_tables():
    perm = list(range(256))
    s = 0
    for i in range(256):
        s = _lcg(s)
        j = s & 255
        perm[i], perm[j] = j, perm[i]
    grads, s = [], 0
    for i in range(256):
        g = []
        for k in range(2):
            s = _lcg(s)
            g.append((s & 0x7FFFFFFF) * (1.0 / 2147483648.0) * 2 - 1)
        length = math.hypot(g[0], g[1])
        grads.append([c / length for c in g] if length > 0 else g)
    return perm, grads


PERM, GRADS = _noise_tables()


def noise2(x, y):
    ix, iy = math.floor(x), math.floor(y)
    fx, fy = x - ix, y - iy

    def grad(a, b):
        return GRADS[PERM[(PERM[a & 255] + (b & 255)) & 255]]

    def fade(t):
        return t * t * (3 - 2 * t)

    ga, gb, gc, gd = grad(ix, iy), grad(ix + 1, iy), grad(ix, iy + 1), grad(ix + 1, iy + 1)
    a = ga[0] * fx + ga[1] * fy
    b = gb[0] * (fx - 1) + gb[1] * fy
    c = gc[0] * fx + gc[1] * (fy - 1)
    d = gd[0] * (fx - 1) + gd[1] * (fy - 1)
    u = fade(fx)
    top, bottom = a + (b - a) * u, c + (d - c) * u
    return top + (bottom - top) * fade(fy)


def ground(x, z):
    n = noise2(0.25 * x, 0.25 * z)
    m = noise2(0.05 * x - 1.0, 0.05 * z)
    return 8.0 * m * m - 4.0 + 0.6 * n


def chamber_floor(mesh, half, cell=0.75):
    """The floor inside the walls: the ground or the base height, whichever
    is higher, a little above it so that the stone hides the ground."""
    count = int(round(2 * half / cell))
    step = 2 * half / count

    def height(x, z):
        return round(max(ground(x, z) + 0.02, FLOOR), 3)

    index = {}
    for i in range(count + 1):
        for j in range(count + 1):
            x, z = -half + i * step, -half + j * step
            e = step / 2
            # The slope from neighbouring heights; the texture runs along x
            n = normalise((height(x - e, z) - height(x + e, z), 2 * e, height(x, z - e) - height(x, z + e)))
            index[i, j] = mesh.vertex((x, height(x, z), z), n, (x * 0.5, -z * 0.5), (1.0, 0.0, 0.0))
    for i in range(count):
        for j in range(count):
            a, b, c, d = index[i, j], index[i + 1, j], index[i + 1, j + 1], index[i, j + 1]
            # Counter-clockwise seen from above
            mesh.triangle(a, d, c)
            mesh.triangle(a, c, b)


def box(mesh, lo, hi, texel=0.5):
    """An axis-aligned box with outward faces; texture coordinates follow the
    world so blocks line up across boxes."""
    for axis in range(3):
        for side in (0, 1):
            n = [0.0, 0.0, 0.0]
            n[axis] = 1.0 if side else -1.0
            u_axis, v_axis = [(2, 1), (0, 2), (0, 1)][axis]
            c = hi[axis] if side else lo[axis]
            corners, points = [], []
            for (a, b) in ((0, 0), (1, 0), (1, 1), (0, 1)):
                p = [0.0, 0.0, 0.0]
                p[axis] = c
                p[u_axis] = hi[u_axis] if a else lo[u_axis]
                p[v_axis] = hi[v_axis] if b else lo[v_axis]
                tangent = [0.0, 0.0, 0.0]
                tangent[u_axis] = 1.0
                uv = (p[u_axis] * texel, -p[v_axis] * texel)
                corners.append(mesh.vertex(tuple(p), tuple(n), uv, tuple(tangent)))
                points.append(p)
            # Counter-clockwise seen from outside, whichever face this is
            e1 = [points[1][k] - points[0][k] for k in range(3)]
            e2 = [points[2][k] - points[0][k] for k in range(3)]
            if sum(cross(e1, e2)[k] * n[k] for k in range(3)) < 0:
                corners.reverse()
            mesh.triangle(corners[0], corners[1], corners[2])
            mesh.triangle(corners[0], corners[2], corners[3])


def pyramid_mesh():
    m = MeshBuilder()
    base = FLOOR - 1.0
    # The floor of the chamber and the vaults, and the stone over the ground
    box(m, (-HALF1 + WALL, base, -HALF1 + WALL), (HALF1 - WALL, FLOOR, HALF1 - WALL))
    chamber_floor(m, HALF1 - WALL)
    # First tier: four walls with a doorway in the front, and its roof
    box(m, (-HALF1, base, -HALF1), (HALF1, TIER1 - 0.5, -HALF1 + WALL))
    box(m, (-HALF1, base, -HALF1 + WALL), (-HALF1 + WALL, TIER1 - 0.5, HALF1 - WALL))
    box(m, (HALF1 - WALL, base, -HALF1 + WALL), (HALF1, TIER1 - 0.5, HALF1 - WALL))
    box(m, (-HALF1, base, HALF1 - WALL), (-1.25, TIER1 - 0.5, HALF1))
    box(m, (1.25, base, HALF1 - WALL), (HALF1, TIER1 - 0.5, HALF1))
    box(m, (-1.25, FLOOR + DOOR_HEIGHT, HALF1 - WALL), (1.25, TIER1 - 0.5, HALF1))
    box(m, (-HALF1, TIER1 - 0.5, -HALF1), (HALF1, TIER1, HALF1))
    # Upper tiers, solid
    box(m, (-HALF2, TIER1, -HALF2), (HALF2, TIER1 + 2.5, HALF2))
    box(m, (-HALF3, TIER1 + 2.5, -HALF3), (HALF3, TIER1 + 5.0, HALF3))
    # The back wall with its two doorways, and the wall between the vaults
    z0, z1 = DIVIDER_Z - 0.25, DIVIDER_Z + 0.25
    inner = HALF1 - WALL
    west, east = DOORS["DoorWest"][0], DOORS["DoorEast"][0]
    h = DOOR_WIDTH / 2
    box(m, (-inner, FLOOR, z0), (west - h, TIER1 - 0.5, z1))
    box(m, (west + h, FLOOR, z0), (east - h, TIER1 - 0.5, z1))
    box(m, (east + h, FLOOR, z0), (inner, TIER1 - 0.5, z1))
    box(m, (west - h, FLOOR + DOOR_HEIGHT, z0), (west + h, TIER1 - 0.5, z1))
    box(m, (east - h, FLOOR + DOOR_HEIGHT, z0), (east + h, TIER1 - 0.5, z1))
    box(m, (-0.25, FLOOR, -inner), (0.25, TIER1 - 0.5, z0))
    # Pedestals for the torches
    for x in (-4.5, 4.5):
        box(m, (x - 0.3, FLOOR, -5.3), (x + 0.3, FLOOR + 0.9, -4.7))
    # Stairs up the +x face, each step low enough to walk up
    def flight(x_from, x_to, y_from, y_to, steps, bottom):
        rise = (y_to - y_from) / steps
        run = (x_to - x_from) / steps
        for i in range(steps):
            top = y_from + rise * (i + 1)
            box(m, (x_from, bottom if i == 0 else y_from, -1.5), (x_to - run * i, top, 1.5))
    # the lowest step reaches into the ground, the upper flights rest on their tier
    flight(HALF1, HALF1 + 5.0, FLOOR - 0.5, TIER1, 11, base)
    flight(HALF2, HALF1, TIER1, TIER1 + 2.5, 7, TIER1)
    flight(HALF3, HALF2, TIER1 + 2.5, TIER1 + 5.0, 7, TIER1 + 2.5)
    return m


def door_mesh():
    m = MeshBuilder()
    h = DOOR_WIDTH / 2 - 0.02
    box(m, (-h, 0.0, -0.15), (h, DOOR_HEIGHT - 0.02, 0.15), 0.45)
    return m


def torch_mesh():
    m = MeshBuilder()
    # Small enough that, carried below the eye, its flame stays out of the middle of the view
    box(m, (-0.03, 0.0, -0.03), (0.03, 0.2, 0.03), 2.0)
    box(m, (-0.05, 0.2, -0.05), (0.05, 0.27, 0.05), 2.0)
    return m


def mesh_text(name, material, mesh):
    def numbers(values, per):
        return "\n".join(" ".join("%.4f" % c for c in v[:per]) for v in values)

    return "\n".join([
        '<mesh name="%s" size="%d">' % (name, len(mesh.positions)),
        '<material name="%s"/>' % material,
        "<vertices>\n%s\n</vertices>" % numbers(mesh.positions, 3),
        "<normals>\n%s\n</normals>" % numbers(mesh.normals, 3),
        "<texcoords>\n%s\n</texcoords>" % numbers(mesh.uvs, 2),
        '<tangents elements="3">\n%s\n</tangents>' % numbers(mesh.tangents, 3),
        '<polygons size="%d">\n%s\n</polygons>' % (len(mesh.triangles),
                                                   "\n".join("%d %d %d" % t for t in mesh.triangles)),
        "</mesh>"])


def v(p):
    return "%g %g %g" % p


def pyramid_model(out):
    puzzle_y = FLOOR + 1.55
    front = DIVIDER_Z + 0.27
    layout = [
        '<node name="Ziggurat" mesh="ziggurat" position="0 0 0"/>',
    ]
    for name, (x, key) in DOORS.items():
        layout.append('<node name="%s" mesh="door" position="%s" key="%s"/>' % (name, v((x, FLOOR, DIVIDER_Z)), key))
        # Slides sideways into the back wall, away from the puzzles
        slide = -DOOR_WIDTH if x < 0 else DOOR_WIDTH
        layout.append('<node name="%sOpen" position="%s"/>' % (name, v((x + slide, FLOOR, DIVIDER_Z))))
    layout += [
        '<node name="NetWalk" position="%s" key="west"/>' % v((-2.4, puzzle_y, front)),
        '<node name="LightsOut" position="%s" key="west"/>' % v((0.0, puzzle_y, front)),
        '<node name="DiscPuzzle" position="%s" key="east"/>' % v((2.5, puzzle_y, front)),
        '<node name="WestTorch" instance="ItemTorch" position="%s"/>' % v((-4.5, FLOOR + 0.9, -5.0)),
        '<node name="EastTorch" instance="ItemTorch" position="%s"/>' % v((4.5, FLOOR + 0.9, -5.0)),
    ]
    text = ['<?xml version="1.0"?>', '<model version="2">', mesh_text("ziggurat", "Stone", pyramid_mesh()),
            mesh_text("door", "Door", door_mesh()), "<layout>"] + layout + ["</layout>", "</model>", ""]
    with open(os.path.join(out, "ziggurat.bm"), "w") as f:
        f.write("\n".join(text))


def torch_model(out):
    text = ['<?xml version="1.0"?>', '<model version="2">', mesh_text("torch", "Torch", torch_mesh()), "<layout>",
            '<node name="Flame" light="1 0.7 0.3" position="0 0.3 0"/>', "</layout>", "</model>", ""]
    with open(os.path.join(out, "itemtorch.bm"), "w") as f:
        f.write("\n".join(text))


def stone_textures(out, name, seed, light, dark, rows_per_tile, joint):
    """Sandstone blocks in running bond: a colour map and its normal map."""
    size = 128
    grain = octaves(seed, 4, 8)
    spots = Noise(seed + 1, 16)
    heights, colour = [], []
    for y in range(size):
        hrow, crow = [], bytearray()
        for x in range(size):
            u, w = x / size, y / size
            row = int(w * rows_per_tile)
            bu = (u * 2 + (0.5 if row % 2 else 0.0)) % 1.0
            bv = (w * rows_per_tile) % 1.0
            edge = min(bu, 1 - bu, (bv) / 2, (1 - bv) / 2) * 8
            mortar = clamp(1 - edge / joint)
            g = fbm(grain, u, w)
            s = spots.tile(u, w)
            c = mix(dark, light, g)
            c = mix(c, (0.35, 0.30, 0.24), mortar)
            k = 0.8 + 0.25 * g - 0.15 * clamp((s - 0.7) * 5)
            crow += bytes(to_byte(ch * k) for ch in c)
            hrow.append((1 - mortar) * 0.6 + g * 0.4)
        heights.append(hrow)
        colour.append(crow)
    write_png(os.path.join(out, name + ".png"), size, size, colour, 3)
    write_png(os.path.join(out, name + "_n.png"), size, size, normal_map(heights, 6.0), 4)


def torch_texture(out):
    size = 32
    rng = random.Random(77)
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            k = 0.7 + 0.3 * math.sin(x * 0.9 + rng.random() * 0.5)
            row += bytes(to_byte(ch * k) for ch in (0.45, 0.28, 0.14))
        rows.append(row)
    write_png(os.path.join(out, "Torch.png"), size, size, rows, 3)


LIGHT_MAT = """<?xml version="1.0"?>
<material>
  <!-- The glow around a torch flame, added on top: nested shells, drawn as
       many instances of one sphere, both faces of each, so the glow stays
       when the eye comes inside it. Depth is tested, not written. -->
  <shader file="light.glsl"/>
  <variable name="transform" type="auto" value="modelviewprojection_matrix"/>
  <variable name="modelView" type="auto" value="modelview_matrix"/>
  <variable name="glow" type="auto" value="custom"/>
  <state cull="none" depthWrite="0"/>
  <blend mode="add"/>
</material>
"""

# SHELLS must match the instance count the game draws the glow with
LIGHT_GLSL = """#version 330
// A soft halo round the flame: nested shells, one per instance, each adding a
// little light on both of its faces. A floor, a wall or the pedestal that
// cuts through the halo hides only the shells' faces behind it, so the halo
// thins out towards a surface, a shell at a time, instead of ending in a rim
// there. Each shell fades to nothing at its own outline (a
// little inside it: the sphere is a coarse polygon), the outer shells add
// less, and a face very near the eye fades out before the near plane cuts
// it. From inside a shell only its far face is left, and it gives the
// shell's whole light. From inside, the halo dims as the eye nears the
// centre so that a carried torch warms the view rather than filling it.
#pragma vertex_shader
const int SHELLS = 16;
const float NEAR_SHARE = 0.5;
in vec3 vertex;
uniform mat4 transform;
uniform mat4 modelView;
out vec3 viewPos;
flat out vec3 centre;
flat out float radius;
flat out float nearWeight;
flat out float farWeight;
flat out float inside;
void main() {
    float n = float(SHELLS);
    float k = float(gl_InstanceID + 1) / n;
    // The weights of all shells add up to one
    float sum = 0.0;
    for (int i = 1; i <= SHELLS; ++i) sum += 1.0 - float(i) / n + 1.0 / n;
    float weight = (1.0 - k + 1.0 / n) / sum;
    vec3 p = vertex * k;
    viewPos = (modelView * vec4(p, 1.0)).xyz;
    centre = (modelView * vec4(0.0, 0.0, 0.0, 1.0)).xyz;
    float outer = length(mat3(modelView)[0]);
    radius = outer * k * 0.9;
    bool eyeInside = length(centre) < outer * k;
    nearWeight = weight * NEAR_SHARE;
    farWeight = eyeInside ? weight : weight * (1.0 - NEAR_SHARE);
    inside = mix(0.25, 1.0, smoothstep(0.0, outer, length(centre)));
    gl_Position = transform * vec4(p, 1.0);
}
#pragma fragment_shader
in vec3 viewPos;
flat in vec3 centre;
flat in float radius;
flat in float nearWeight;
flat in float farWeight;
flat in float inside;
uniform vec4 glow;
out vec4 fragment;
void main() {
    vec3 ray = normalize(viewPos);
    float along = max(dot(centre, ray), 0.0);
    float miss = length(centre - ray * along) / radius;
    float edge = clamp(1.0 - miss * miss, 0.0, 1.0);
    float near = smoothstep(0.1, 0.35, -viewPos.z);
    float weight = gl_FrontFacing ? nearWeight : farWeight;
    fragment = vec4(glow.rgb * (weight * edge * near * inside * (1.0 + glow.a * 10.0)), 1.0);
}
"""


# Emitter keys are read at the effect's age, so sizes and lives are ranges
# (vectors), never linear forms that would grow without end; what changes
# over a particle's life is left to affectors, which read the particle's age.
# Colours are 0xAABBGGRR: the low byte is red.
FLAME_PT = """// A torch flame: small sprites that rise, shrink and cool from yellow to red, and a few sparks
flameSprite = { type = "SpriteRenderer"; material = "particle.png" }
rise = { type = "LinearForce"; force = { y = 0.6 } }
drag = { type = "DragForce"; amount = 1.5 }
shrink = { type = "UniformScale"; scale = [(0, 0.06), (0.45, 0.015)] }
cool = { type = "Colourise"; colour = [[0, #ff60d0ff], [0.2, #ff2078f0], [0.45, #00000000]] }
fade = { type = "Colourise"; colour = [[0, #ff40c0ff], [0.8, #00000000]] }
sparks = {
\ttype = "PointEmitter"; rate = 4; life = (0.4, 0.8); cone = 25; velocity = (0.4, 0.8); scale = 0.012
\tparticle = flameSprite
\taffectors = [drag, fade]
}
core = {
\ttype = "SphereEmitter"; radius = 0.025; rate = 40; life = (0.25, 0.45); velocity = (0.1, 0.3); scale = 0.06
\tparticle = flameSprite
\taffectors = [rise, drag, shrink, cool]
}
system = { pool = 60; emitters = [core, sparks] }
"""


def main_into(out):
    os.makedirs(out, exist_ok=True)
    pyramid_model(out)
    torch_model(out)
    stone_textures(out, "Stone", 51, (0.86, 0.74, 0.55), (0.62, 0.50, 0.36), 4, 0.6)
    stone_textures(out, "Door", 61, (0.55, 0.50, 0.45), (0.35, 0.31, 0.28), 1, 0.3)
    torch_texture(out)
    for name, text in (("light.mat", LIGHT_MAT), ("light.glsl", LIGHT_GLSL), ("flame.pt", FLAME_PT)):
        with open(os.path.join(out, name), "w") as f:
            f.write(text)


if __name__ == "__main__":
    main_into(sys.argv[1] if len(sys.argv) > 1 else "data")
