#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets under fuzz/<name>/corpus/.

Seeds are small files that reach the interesting paths of each reader: every
pixel format, mip chains, cube maps, odd sizes, split data. Well-formed files
come from other tools (ImageMagick) where they can make them; layouts they do
not write are built here byte by byte. Files this script does not name are
left alone: seeds made by hand (hand-*) and inputs that halted the code of
their day (regress-*, some of them written here).

Usage: tools/fuzz-corpus.py [target ...]   (default: every target below)
"""
import os
import struct
import subprocess
import sys
import tempfile
import warnings
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CONVERT = "/usr/bin/convert"
# Dated chunks would change every seed at each run
NO_DATES = ["-define", "png:exclude-chunks=date,time"]


def corpus_dir(target):
    path = os.path.join(ROOT, "fuzz", target, "corpus")
    os.makedirs(path, exist_ok=True)
    return path


def write(target, name, data):
    with open(os.path.join(corpus_dir(target), name), "wb") as f:
        f.write(data)


def convert(args, suffix):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "out" + suffix)
        extra = NO_DATES if suffix == ".png" else []
        subprocess.run([CONVERT] + args[:-1] + extra + [args[-1].replace("{out}", out)], check=True)
        with open(out, "rb") as f:
            return f.read()


# ---- PNG -----------------------------------------------------------------------------------------------------------

def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_file(width, height, depth, colour, rows, extra=b"", idat_split=0, filters=None):
    """Builds a PNG from raw rows; filters lists each row's filter byte (the data is stored as given)."""
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 0)
    raw = b"".join(bytes([filters[i] if filters else 0]) + r for i, r in enumerate(rows))
    z = zlib.compress(raw, 9)
    parts = [z] if not idat_split else [z[i:i + idat_split] for i in range(0, len(z), idat_split)]
    out = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + extra
    for p in parts:
        out += png_chunk(b"IDAT", p)
    return out + png_chunk(b"IEND", b"")


def make_png():
    t = "png"
    gradient = ["-size", "13x7", "gradient:red-blue"]
    write(t, "gray8.png", convert(gradient + ["-colorspace", "gray", "-depth", "8", "{out}"], ".png"))
    write(t, "gray16.png", convert(gradient + ["-colorspace", "gray", "-depth", "16", "{out}"], ".png"))
    write(t, "rgb8.png", convert(gradient + ["-quality", "95", "PNG24:{out}"], ".png"))
    write(t, "rgba8.png", convert(gradient + ["-alpha", "set", "-channel", "A", "-evaluate", "set", "50%", "+channel",
                                              "-quality", "95", "PNG32:{out}"], ".png"))
    write(t, "palette.png", convert(["-seed", "1", "-size", "9x5", "plasma:", "-colors", "12", "PNG8:{out}"], ".png"))
    write(t, "gray-alpha.png", convert(gradient + ["-colorspace", "gray", "-alpha", "set", "-channel", "A",
                                                   "-evaluate", "set", "40%", "+channel", "-depth", "8", "{out}"], ".png"))

    # Layouts written by hand: packed palette indices, transparency, background colours, split data, every filter
    plte = png_chunk(b"PLTE", bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255]))
    write(t, "palette1.png", png_file(11, 3, 1, 3, [bytes([0b10110010, 0b01100000])] * 3, plte))
    write(t, "palette2.png", png_file(5, 2, 2, 3, [bytes([0b00011011, 0b11000000])] * 2, plte))
    write(t, "palette4-trns.png", png_file(3, 2, 4, 3, [bytes([0x01, 0x20])] * 2,
                                           plte + png_chunk(b"tRNS", bytes([0, 128]))))
    write(t, "palette-bkgd.png", png_file(2, 2, 8, 3, [bytes([0, 3])] * 2, plte + png_chunk(b"bKGD", b"\x02")))
    write(t, "rgb-bkgd.png", png_file(2, 1, 8, 2, [bytes(6)], png_chunk(b"bKGD", struct.pack(">HHH", 10, 20, 30))))
    write(t, "gray16-bkgd.png", png_file(1, 1, 16, 0, [b"\x12\x34"], png_chunk(b"bKGD", b"\x12\x34")))
    rows = [bytes((x * 7 + y * 13) & 255 for x in range(4 * 6)) for y in range(5)]
    write(t, "rgba-filters.png", png_file(6, 5, 8, 6, rows, filters=[0, 1, 2, 3, 4]))
    write(t, "rgb-split-idat.png", png_file(16, 16, 8, 2, [bytes(range(48))] * 16, idat_split=7))
    write(t, "gray-alpha-filters.png", png_file(3, 4, 8, 4, [bytes(range(6))] * 4, filters=[4, 3, 2, 1]))


# ---- DDS -----------------------------------------------------------------------------------------------------------

def dds_header(width, height, mips=1, fourcc=b"", bits=0, masks=(0, 0, 0, 0), pf_flags=None, cube=False, depth=0):
    if pf_flags is None:
        pf_flags = 0x4 if fourcc else (0x41 if masks[3] else 0x40)
    caps2 = (0x200 | 0xfc00) if cube else (0x200000 if depth else 0)
    flags = 0x1007 | (0x20000 if mips > 1 else 0) | (0x800000 if depth else 0)
    h = struct.pack("<4sIIIIIII", b"DDS ", 124, flags, height, width, 0, depth, mips)
    h += bytes(44)
    h += struct.pack("<II4sIIIII", 32, pf_flags, fourcc.ljust(4, b"\0"), bits, *masks)
    h += struct.pack("<IIIII", 0x1000 | (0x400008 if mips > 1 else 0) | (0x8 if cube else 0), caps2, 0, 0, 0)
    assert len(h) == 128
    return h


def level_size(block, bpp, w, h, d=1):
    return ((w + 3) // 4) * ((h + 3) // 4) * block * d if block else w * h * d * bpp


def pattern(n, seed):
    return bytes((i * 31 + seed * 17 + (i >> 3)) & 255 for i in range(n))


def dds_file(width, height, block=0, bpp=0, mips=1, faces=1, depth=1, **kw):
    data = b""
    for f in range(faces):
        for l in range(mips):
            w, h, d = max(1, width >> l), max(1, height >> l), max(1, depth >> l)
            data += pattern(level_size(block, bpp, w, h, d), f * 8 + l)
    return dds_header(width, height, mips, cube=faces == 6, depth=depth if depth > 1 else 0, **kw) + data


def make_dds():
    t = "dds"
    gradient = ["-size", "12x10", "gradient:yellow-navy"]
    write(t, "dxt1-im.dds", convert(gradient + ["-define", "dds:compression=dxt1", "-define", "dds:mipmaps=3",
                                                "{out}"], ".dds"))
    write(t, "dxt5-im.dds", convert(gradient + ["-alpha", "set", "-define", "dds:compression=dxt5",
                                                "-define", "dds:mipmaps=0", "{out}"], ".dds"))
    write(t, "rgba-im.dds", convert(["-seed", "1", "-size", "5x3", "plasma:", "-alpha", "set", "-define", "dds:compression=none",
                                     "-define", "dds:mipmaps=0", "{out}"], ".dds"))

    bgra = (0xff0000, 0xff00, 0xff, 0xff000000)
    write(t, "dxt3-mips.dds", dds_file(8, 8, block=16, mips=4, fourcc=b"DXT3"))
    write(t, "ati1-odd.dds", dds_file(6, 5, block=8, mips=3, fourcc=b"ATI1"))
    write(t, "ati2.dds", dds_file(4, 8, block=16, mips=2, fourcc=b"ATI2"))
    write(t, "dxt1-cube.dds", dds_file(4, 4, block=8, mips=3, faces=6, fourcc=b"DXT1"))
    write(t, "rgba-cube.dds", dds_file(2, 2, bpp=4, mips=2, faces=6, bits=32, masks=bgra))
    write(t, "rgb-volume.dds", dds_file(4, 2, bpp=3, mips=3, depth=4, bits=24, masks=bgra[:3] + (0,)))
    write(t, "dxt5-volume.dds", dds_file(8, 4, block=16, mips=2, depth=2, fourcc=b"DXT5"))
    write(t, "rgbx.dds", dds_file(3, 3, bpp=4, bits=32, masks=(0xff, 0xff00, 0xff0000, 0)))
    write(t, "rgba-nomasks.dds", dds_file(2, 3, bpp=4, bits=32, pf_flags=0x41))
    write(t, "luminance.dds", dds_file(7, 3, bpp=1, mips=3, bits=8, masks=(0xff, 0, 0, 0), pf_flags=0x20000))
    write(t, "dxt1-tall.dds", dds_file(4, 11, block=8, mips=4, fourcc=b"DXT1"))


# ---- XML -----------------------------------------------------------------------------------------------------------

def make_xml():
    t = "xml"
    write(t, "model.xml", b"""<?xml version="1.0"?>
<model version="2">
\t<mesh name="box" size="3">
\t\t<material name='stone'/>
\t\t<vertices>0 0 0  1 0 0  0 1 0</vertices>
\t\t<polygons size="1">0 1 2</polygons>
\t</mesh>
\t<!-- a comment that keeps its spaces -->
\t<layout><node name="a" mesh="box" position="1 2 3"/></layout>
</model>
""")
    write(t, "doctype.xml", b"<!DOCTYPE gui>\n<!-- before the root -->\n<gui skin=\"x\"><text>hello</text><b/>there</gui>\n")
    write(t, "attributes.xml", b"<a x='1' y=\"#ff\" z = '0x10' w='a\"b' v=\"c'd\" x='2'\n  multi='line\nvalue'/>")
    write(t, "nested.xml", b"<a><b><c><d><e>deep</e></d></c></b><b/><b k='v'>  text  </b></a>")
    write(t, "bad-close.xml", b"<a><b></c></b></a>")
    write(t, "two-roots.xml", b"<a p='1'/><b q='2'/>")
    write(t, "unterminated.xml", b"<a><b attr='no end quote>text")
    write(t, "names.xml", b"<x:y-z.w_1 a:b='1'><_.-:/></x:y-z.w_1>")


# ---- INI -----------------------------------------------------------------------------------------------------------

def make_ini():
    t = "ini"
    write(t, "settings.ini", b"""# settings
[video]
width = 1280
height=720 ; comment after a value
fullscreen = true
gamma = 1.25

[input]
forward = 23
forward = 304
jump = 75
fire = 257
""")
    write(t, "odd-lines.ini", b"stray line before any section\n[ spaced name ]\n = no key\nkey =\n  a line without key  \nx\n[a]\n[missing bracket\nk=v#c\n\r\n[input]\nmove=4294967295\n")
    write(t, "crlf.ini", b"[s]\r\nk = v\r\nn = -12\r\n; c\r\n")
    write(t, "long-names.ini", b"[" + b"n" * 40 + b"]\n" + b"k" * 140 + b" = " + b"v" * 20 + b"\n")


# ---- Zip archives --------------------------------------------------------------------------------------------------

def make_zip():
    import io
    import zipfile
    t = "zip"

    def archive(name, files, **kw):
        buf = io.BytesIO()
        with zipfile.ZipFile(buf, "w", **kw) as z:
            for entry in files:
                if isinstance(entry, zipfile.ZipInfo):
                    z.writestr(entry, b"" if entry.filename.endswith("/") else b"data of " + entry.filename.encode())
                else:
                    z.writestr(entry[0], entry[1])
        write(t, name, buf.getvalue())

    def info(name, method=zipfile.ZIP_STORED):
        zi = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
        zi.compress_type = method
        return zi

    archive("stored.zip", [info("a.txt"), info("maps/"), info("maps/level1/b.xml")])
    archive("deflated.zip", [info("textures/stone.png", zipfile.ZIP_DEFLATED),
                             info("textures/grass.png", zipfile.ZIP_DEFLATED), info("empty", zipfile.ZIP_DEFLATED)])
    archive("odd-names.zip", [info("./x/../y"), info("a//b"), info("dir/"), info("dir"), info("Dir/c"),
                              info("/abs"), info("x/")])
    warnings.filterwarnings("ignore", "Duplicate name")
    archive("duplicates.zip", [info("same"), info("same"), info("f/same")])
    zip64 = io.BytesIO()
    with zipfile.ZipFile(zip64, "w") as z:
        z.comment = b"archive comment"
        with z.open(info("big/zip64.bin", zipfile.ZIP_DEFLATED), "w", force_zip64=True) as f:
            f.write(bytes(range(256)) * 4)
    write(t, "zip64.zip", zip64.getvalue())
    # One from the zip tool, with its extra fields
    with tempfile.TemporaryDirectory() as tmp:
        os.makedirs(os.path.join(tmp, "in", "sub"))
        for rel, text in (("top.txt", b"top\n"), ("sub/inner.ini", b"[s]\nk = v\n")):
            with open(os.path.join(tmp, "in", rel), "wb") as f:
                f.write(text)
            os.utime(os.path.join(tmp, "in", rel), (1577836800, 1577836800))
        os.utime(os.path.join(tmp, "in", "sub"), (1577836800, 1577836800))
        subprocess.run(["zip", "-q", "-X", "-r", os.path.join(tmp, "out.zip"), "."], cwd=os.path.join(tmp, "in"),
                       check=True)
        with open(os.path.join(tmp, "out.zip"), "rb") as f:
            write(t, "zip-tool.zip", f.read())


# ---- Wavefront OBJ -------------------------------------------------------------------------------------------------

def make_obj():
    t = "obj"
    write(t, "cube.obj", b"""# cube
mtllib cube.mtl
v -1 -1 -1
v 1 -1 -1
v 1 1 -1
v -1 1 -1
v -1 -1 1
v 1 -1 1
v 1 1 1
v -1 1 1
vt 0 0
vt 1 0
vt 1 1
vt 0 1
vn 0 0 -1
vn 0 0 1
g front
usemtl stone
s 1
f 1/1/1 2/2/1 3/3/1 4/4/1
g back
usemtl grass
f 5/1/2 6/2/2 7/3/2 8/4/2
""")
    write(t, "relative.obj", b"v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf -4 -3 -2\nf -3//-1 -2 -1\nvn 0 0 1\nf 1//1 2//1 3//1 4//1 1//1\n")
    write(t, "numbers.obj", b"v 1.5e2 -0.5 .25\nv +1. -2.e-1 3\nv 1E2 0 0\nvt 0.5 0.25 0\nv 0 0 1\nf 1 2 3 4\n")
    write(t, "errors.obj", b"o object\nl 1 2\np 1\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 1 2\nf 9 8 7\nusemtl_x\nvx 1 2 3\n")
    write(t, "groups-crlf.obj", b"v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nf 1 2 3\r\ng  first group\r\nf 3 2 1\r\nusemtl m\r\nf 1 3 2\r\n")


# ---- Paths ---------------------------------------------------------------------------------------------------------

def make_paths():
    # A path, a line break and the base folder to make it relative to
    for name, text in (("doubled", b"a//b\n/a/b"), ("dots", b"./a/./b/.\n/x"), ("updirs", b"a/../../b\n/a/b/c"),
                       ("relative", b"/a/bd/x\n/a/bc"), ("root", b"/../a\n/"), ("backslash", b"a\\\\b\\\\..\\\\c/\n/a"),
                       ("inside", b"/a/b/c\n/a/b"), ("asset", b"data/textures/../models/./tree.bm\n/home/user/game")):
        write("paths", name, text)


# ---- Shader sources ------------------------------------------------------------------------------------------------

def make_shader():
    # The define list on the first line, then the source
    t = "shader"
    write(t, "stages.glsl", b"SKINNED,LIGHTS=4; FOG 1\n#version 330\n// common\nuniform mat4 transform;\n"
          b"#pragma vertex_shader\nin vec3 vertex;\nvoid main() { gl_Position = transform * vec4(vertex, 1.0); }\n"
          b"#pragma fragment_shader\nout vec4 buf0;\nvoid main() { buf0 = vec4(1.0); }\n")
    write(t, "plain.glsl", b"\nvoid main() {}\n")
    write(t, "odd-pragmas.glsl", b"A\n  #version 150 core\n#pragma  geometry_shader\nlayout(points) in;\n"
          b"#pragma other\n#pragma\tvertex_shader x\n#pragmavertex_shader\n")
    write(t, "empty-version.glsl", b";;,X=1,\t,Y\n#version\n#pragma fragment_shader\n#pragma fragment_shader\n")
    write(t, "regress-long-version.glsl", b"A\n#version 99999999999999\n")


# ---- Model files ---------------------------------------------------------------------------------------------------

def make_model():
    t = "model"
    write(t, "full.bm", b"""<?xml version="1.0"?>
<model version="2">
\t<mesh name="body" size="4">
\t\t<material name="skin"/>
\t\t<vertices>0 0 0 1 0 0 1 1 0 0 1 0</vertices>
\t\t<normals>0 0 1 0 0 1 0 0 1 0 0 1</normals>
\t\t<texcoords>0 0 1 0 1 1 0 1</texcoords>
\t\t<tangents elements="4">1 0 0 1 1 0 0 1 1 0 0 1 1 0 0 1</tangents>
\t\t<colours type="rgb">1 0 0 0 1 0 0 0 1 1 1 1</colours>
\t\t<polygons size="2">0 1 2 0 2 3</polygons>
\t\t<skin size="2" weightspervertex="2">
\t\t\t<group name="root"/><group name="arm"/>
\t\t\t<weights>1 0 0.5 0.5 0 1 1 0</weights>
\t\t\t<indices>0 1 0 1 1 0 0 1</indices>
\t\t</skin>
\t\t<morph name="smile" size="2"><indices>1 2</indices><vertices>1 0 1 1 1 1</vertices><normals>0 0 1 0 0 1</normals></morph>
\t</mesh>
\t<skeleton>
\t\t<bone name="root" length="2"><matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix>
\t\t\t<bone name="arm"><matrix>1 0 0 0 0 1 0 0 0 0 1 0 1 0 0 1</matrix></bone>
\t\t</bone>
\t\t<bone name="nomatrix"/>
\t</skeleton>
\t<animation name="wave" rate="24">
\t\t<keyset target="arm">
\t\t\t<rotation><key frame="0" value="1 0 0 0"/><key frame="10" value="0.7 0 0.7 0"/></rotation>
\t\t\t<position><key frame="5" value="1 2 3"/></position>
\t\t\t<scale><key frame="0" value="1 1"/></scale>
\t\t</keyset>
\t</animation>
\t<layout>
\t\t<node name="a" mesh="body" position="1 2 3" orientation="1 0 0 0" scale="2 2 2" colour="red">
\t\t\t<node name="lamp" light="1 0.5 0.2"/><node instance="tree.bm" bone="arm"/><node shape="box 1 1 1"/>
\t\t</node>
\t</layout>
</model>
""")
    write(t, "old-version.bm", b"<model><animation name='a'><keyset target='x'><position><k frame='2' value='1'/>"
          b"</position></keyset></animation><animation/><layout><n/></layout><layout><m mesh=''/></layout></model>")
    write(t, "bad-counts.bm", b"""<model version="2">
<mesh size="3"><vertices>0 0 0 1 0 0</vertices><normals>0 0 1 0 0 1 0 0 1</normals><colours type="hsv">1</colours>
<polygons size="2">0 1 2 2 7 9</polygons>
<skin size="1" weightspervertex="7"><group name="a"/><group name="b"/><weights>1 1 1</weights><indices>5 6 7</indices></skin>
<morph size="4"><indices>0 9</indices></morph></mesh>
<mesh size="-3" name="negative"><vertices>1 2 3</vertices><polygons size="-1">0</polygons></mesh>
<skeleton><bone name="b"><matrix>1 0 0</matrix></bone></skeleton>
</model>
""")
    write(t, "regress-huge-skin-size.bm", b"<model><mesh size='3'><vertices>0 0 0 1 0 0 0 1 0</vertices>"
          b"<skin size='2000000000' weightspervertex='4'><group name='a'/><weights>1</weights><indices>0</indices>"
          b"</skin></mesh></model>\n")
    indices = b" ".join(str(i % 3).encode() for i in range(258))
    write(t, "index-widths.bm", b"<model><mesh size='3'><vertices>0 0 0 1 0 0 0 1 0</vertices><polygons size='86'>"
          + indices + b"</polygons></mesh><mesh size='3'><vertices>0 0 0 1 0 0 0 1 0</vertices>"
          b"<polygons size='85'>0 1 2</polygons></mesh></model>")


# ---- Scripts -------------------------------------------------------------------------------------------------------

def make_script():
    t = "script"
    write(t, "particle.txt", b"""// a flame
flame = {
	type = "SphereEmitter"; radius = 0.5; rate = 40
	velocity = { x = 0; y = [1, 2]; z = 0 }
	particle = { type = "SpriteRenderer"; material = "fire"; colour = #ffa040ff }
	affectors = [ { type = "LinearForce"; force = (0, 2.5, 0) } ]
}
system = { pool = 200; emitters = [flame] }
""")
    write(t, "operators.txt", b"a = 1; b = a * 2 - -3 / 4; c = !a && b || a >= b; d = (1, 2) + 0.5\n"
          b"e = 'x' + 1; f = [1, 2] + [3]; g = [0] * 3; h = a ? b : c; i = #7 / #2; j = -(#3)\n"
          b"a += 1; a -= 2; a *= 3; a /= 4; k []= 1; k []= 2; l = k[1]; m = @k.x; n = a != b < c <= d > e\n")
    write(t, "members.txt", b"o = { p = { q = 1 } }; o.p.r = 2; o['s'] = 3; t = o.p.q + o[@p.r]; o.p.q.z = 4\n"
          b"u = []; u[3] = 1; v = u[3]; w = o.missing.deeper; x = { y = 7 }; z = x.y\n")
    write(t, "functions.txt", b"f = function(n, m) { y = n; return n * 2 }; y = 0; r = f(5); g = function() { halt }\n"
          b"h = function(a) { break a }; s = h(1); q = f(1, 2, 3, 4, 5, 6, 7, 8); g(); after = 1\n")
    write(t, "errors.txt", b"a = (1, 2, 3, 4, 5); b = [1 2]; c = a ? b; d = f(1,; e = { x = 1\n"
          b"g = function(a b) { }; h = 'unterminated\n")
    write(t, "literals.txt", b"s = \"a\\nb\\t\\\\c\"; t = 'it\"s'; u = 1e20; v = -0.5; w = 0xffffffffff; x = True\n"
          b"y = (1,2); z = (1, 2, 3, 4); p = @a.b.c; /* block\n comment */ q = null == nothing\n")


def make_gui():
    t = "gui"
    for source in ["tests/gui/data/example.xml", "data/gui.xml"]:
        path = os.path.join(ROOT, source)
        if os.path.exists(path):
            with open(path, "rb") as f:
                write(t, os.path.basename(source), f.read())
    write(t, "definitions.xml", b"""<gui width="200" height="100">
  <skin name="default"><state coord="0 0 4 4" border="1 2"/><state name="selected pressed" colour="#80ff8000"/></skin>
  <skin name="child" inherit="default"><font name="none" size="12" align="middlecentre"/></skin>
  <iconlist name="icons"><icon name="a" rect="0 0 8 8"/><icon rect="8 0 8 8"/></iconlist>
  <template name="box" rect="0 0 60 30"><widget name="_client" rect="2 2 56 26" anchor="lrtb"/></template>
  <widget name="w" template="box" rect="5 5"><widget name="inner" relative="1" rect="10 10 20 5"/></widget>
  <widget name="right" rect="140 70 50 20" anchor="rb" colour="#ff0000" alpha="0.5" tangible="1"/>
</gui>
""")
    write(t, "layouts.xml", b"""<gui>
  <skin name="default"/>
  <widget name="row" rect="0 0 300 40" layout="HorizontalLayout" margin="2" spacing="3" autosize="1">
    <widget anchor="lr"/><widget visible="0"/><widget rect="0 0 20 20" anchor="cm"/>
  </widget>
  <widget name="flow" layout="FlowLayout" rect="0 50 100 100"><widget/><widget/><widget/></widget>
  <widget name="grid" layout="DynamicGridLayout" spacing="4"><widget rect="0 0 50 9"/><widget/></widget>
  <widget name="fixed" layout="FixedGridLayout"><widget/><widget rect="0 0 7 70"/></widget>
  <widget name="column" layout="VerticalLayout"><widget anchor="tb"/></widget>
</gui>
""")
    write(t, "widgets.xml", b"""<gui>
  <skin name="default"/>
  <widget class="Listbox" name="list" rect="0 0 100 60"><item>one</item><item text="two"/><item>three</item></widget>
  <widget class="Combobox" name="combo"><item>a</item></widget>
  <widget class="Label" caption="hi" font="missing"/><widget class="Textbox"/><widget class="Window"/>
  <widget class="Unknown"/><widget template="nothing"/><template/><template name="t" class="Nope"/>
</gui>
""")
    write(t, "faces.xml", b"""<gui>
  <font name="a"><face source="x.ttf"/><face source="nofamily" size="12" range="32 40"><range start="60" end="70"/></face></font>
  <font name="b" size="0"/><font name="c" source="sheet.png" characters="AB" size="99999"/>
  <genimage name="g" glyphs="12"/><genimage radius="3" core="4"><corner name="tlbr" style="round"/><state name="pressed"/></genimage>
</gui>
""")
    # Every widget class, with its parts from templates and its properties
    write(t, "everywidget.xml", b"""<gui width="400" height="300">
  <iconlist name="icons" image="white" size="8 8"><icon name="tick" rect="0 0 8 8"/><icon name="cross" rect="0 0 4 4"/></iconlist>
  <skin name="default"><image file="white"/><state coord="0 0 8 8" backcolour="#808080"/></skin>
  <skin name="button"><image file="white"/>
    <state coord="0 0 8 8" backcolour="#0000ff" forecolour="#ffffff"/>
    <state name="highlight" backcolour="#00ff00"/><state name="pressed" backcolour="#ff0000"/>
    <state name="disabled" backcolour="#404040"/><state name="selected normal" backcolour="#ffff00"/>
  </skin>
  <template name="hbar" class="Scrollbar" rect="0 0 100 12" orientation="horizontal" min="0" max="50" value="5">
    <widget name="_dec" class="Button" skin="button" rect="0 0 12 12"/>
    <widget name="_inc" class="Button" skin="button" rect="88 0 12 12" anchor="rt"/>
    <widget name="_fill" rect="12 0 76 12" anchor="lr"/>
    <widget name="_block" skin="button" rect="12 0 20 12"/>
  </template>
  <template name="vbar" class="Scrollbar" rect="0 0 12 100" orientation="vertical">
    <widget name="_dec" class="Button" rect="0 0 12 12"/><widget name="_inc" class="Button" rect="0 88 12 12" anchor="lb"/>
    <widget name="_block" rect="0 12 12 20"/>
  </template>
  <template name="slide" class="Slider" rect="0 0 120 16" min="-10" max="10" value="3"><widget name="_block" rect="0 0 8 16"/></template>
  <template name="win" class="Window" rect="0 0 200 150" caption="Tools" minimum="60 40">
    <widget name="_caption" class="Label" rect="0 0 180 16" anchor="lrt"/>
    <widget name="_close" class="Button" rect="180 0 20 16" anchor="rt"/>
    <widget name="_client" rect="0 16 200 124" anchor="lrtb"/>
    <widget name="_sizebr" class="DragHandle" rect="190 140 10 10" anchor="rb" mode="size"/>
  </template>
  <template name="spin" class="Spinbox" rect="0 0 80 20" suffix=" px">
    <widget name="_text" class="Textbox" rect="0 0 64 20" anchor="lrtb"/>
    <widget name="_inc" class="Button" rect="64 0 16 10" anchor="rt"/><widget name="_dec" class="Button" rect="64 10 16 10" anchor="rt"/>
  </template>
  <template name="spinf" class="SpinboxFloat" rect="0 0 80 20" suffix="m"><widget name="_text" class="Textbox" rect="0 0 80 20"/></template>
  <template name="list" class="Listbox" rect="0 0 100 60" multi="1">
    <widget name="_scroll" template="vbar" rect="88 0 12 60" anchor="rtb"/>
    <widget name="_item" class="Label" skin="button" rect="0 0 88 16"/>
  </template>
  <template name="combo" class="Combobox" rect="0 0 100 20" text="pick">
    <widget name="_text" class="Label" rect="0 0 80 20"/><widget name="_button" class="Button" rect="80 0 20 20"/>
    <widget name="_list" template="list" rect="0 20 100 60"/>
  </template>
  <template name="pane" class="Scrollpane" rect="0 0 120 100" showscrollbars="3" fullsize="1">
    <widget name="_client" rect="0 0 108 88"/><widget name="_vscroll" template="vbar" rect="108 0 12 88" anchor="rtb"/>
    <widget name="_hscroll" template="hbar" rect="0 88 108 12" anchor="lrb"/>
  </template>
  <template name="tabs" class="TabbedPane" rect="0 0 150 80">
    <widget name="_tabstrip" rect="0 0 150 16" anchor="lr"><widget name="_tab" class="Button" rect="0 0 40 16"/></widget>
    <widget name="_client" rect="0 16 150 64" anchor="lrtb"/>
  </template>
  <template name="fold" class="CollapsePane" rect="0 0 100 80" caption="More" collapsed="1">
    <widget name="_header" class="Button" rect="0 0 100 16"/><widget name="_check" class="Checkbox" rect="0 0 16 16"/>
    <widget name="_client" rect="0 16 100 64"/>
  </template>
  <template name="split" class="SplitPane" rect="0 0 150 60" orientation="vertical" min="10" resize="1"><widget name="_sash" rect="0 0 150 4"/></template>
  <template name="tree" class="TreeView" rect="0 0 160 120" hideroot="1" indent="12" lines="1">
    <widget name="_scroll" template="vbar" rect="148 0 12 120" anchor="rtb"/>
    <widget name="_expand" class="Checkbox" rect="0 2 10 10"/>
    <widget name="_item" rect="0 0 148 14" anchor="lr"><widget class="Label" rect="14 0 70 14"/><widget class="Textbox" rect="84 0 60 14"/></widget>
  </template>
  <template name="table" class="Table" rect="0 0 200 100" header="1" rowheight="14" showscrollbars="1">
    <widget name="_header" rect="0 0 200 16" anchor="lr"/><widget name="_headeritem" class="Button" rect="0 0 50 16"/>
    <widget name="_data" template="pane" rect="0 16 200 84" anchor="lrtb"/>
  </template>
  <template name="progress" class="ProgressBar" rect="0 0 100 10" min="0" max="200" value="150" orientation="horizontal" barcolour="#00ff00">
    <widget name="_progress" skin="button" rect="0 0 100 10"/>
  </template>
  <template name="picker" class="ColourPicker" rect="0 0 120 90">
    <widget name="_wheel" class="Image" rect="0 0 80 80"/><widget name="_value" class="Image" rect="80 0 14 80"/>
    <widget name="_alpha" class="Image" rect="96 0 14 80"/><widget name="_ramp" rect="0 80 120 10"/><widget name="_marker" rect="0 0 4 4"/>
  </template>
  <template name="menu" class="Popup" rect="0 0 80 60"><widget name="_item" class="Button" rect="0 0 80 16"/></template>

  <widget class="Widget" name="all" rect="0 0 400 300" anchor="lrtb" tip="everything">
    <widget class="Label" rect="0 0 90 14" caption="Label text that wraps" wrap="1" align="5" fontsize="12" font="none"/>
    <widget class="Image" rect="0 14 16 16" image="icons" group="icons" icon="tick" angle="90"/>
    <widget class="Button" rect="0 30 60 16" caption="OK" icon="tick" nicon="2"><widget name="_icon" class="Image" rect="0 0 16 16"/></widget>
    <widget class="Checkbox" rect="60 30 16 16" checked="1" drag="1"/>
    <widget class="DragHandle" rect="80 30 8 8" mode="move" clamp="1"/>
    <widget class="Textbox" rect="0 46 90 16" text="hello" hint="name" multiline="1" password="0" readonly="0" submit="1" suffix="%"/>
    <widget class="ScaleBox" rect="0 62 50 50" scale="1.5"><widget class="Label" rect="0 0 20 10" caption="small"/></widget>
    <widget template="progress" rect="0 112 100 10"/>
    <widget template="hbar" rect="0 122 100 12"/>
    <widget template="slide" rect="0 134 120 16"/>
    <widget template="spin" rect="0 150 80 20" min="-5" max="5" value="2"/>
    <widget template="spinf" rect="0 170 80 20"/>
    <widget template="list" rect="100 0 100 60"><item>one</item><item text="two"/><item>three</item></widget>
    <widget template="combo" rect="100 60 100 20"><item>red</item><item>green</item></widget>
    <widget template="pane" rect="100 80 120 100"><widget class="Label" rect="0 0 300 300" caption="big"/></widget>
    <widget template="tabs" rect="200 0 150 80"><widget tab="First" rect="0 0 150 64"/><widget tab="Second"/></widget>
    <widget template="fold" rect="220 80 100 80"/>
    <widget template="split" rect="220 160 150 60" first="a" last="b"><widget name="a"/><widget name="b"/></widget>
    <widget template="tree" rect="0 190 160 110"/>
    <widget template="table" rect="160 220 200 80"/>
    <widget template="picker" rect="280 0 120 90"/>
    <widget template="menu"><item>Open</item><item>Close</item></widget>
    <widget template="win" rect="150 100 200 150" caption="Moved" scale="2"><widget class="Label" caption="inside"/></widget>
  </widget>
</gui>
""")
    # Every widget class bare, with values out of range
    write(t, "everywidget-bare.xml", b"""<gui>
  <skin name="default"/>
  <widget class="Widget"/><widget class="Image" icon="99"/><widget class="Label" caption="" align="-1"/>
  <widget class="Button" icon="-3"/><widget class="Checkbox" checked="2"/><widget class="DragHandle" mode="size"/>
  <widget class="ProgressBar" min="5" max="5" value="9"/><widget class="Textbox" multiline="1" readonly="1"/>
  <widget class="Spinbox" min="9" max="1"/><widget class="SpinboxFloat" value="nan"/>
  <widget class="Scrollbar" max="-1" orientaton="horizontal"/><widget class="Scrollpane" rect="0 0 0 0"/>
  <widget class="TabbedPane"/><widget class="Window" minimum="-5 -5"/><widget class="Listbox" count="9"/>
  <widget class="Combobox"/><widget class="TreeView" indent="-100" hideroot="1"/><widget class="Table" rowheight="0"/>
  <widget class="SplitPane" orientation="diagonal"/><widget class="CollapsePane" collapsed="1"/><widget class="Popup"/>
  <widget class="ScaleBox" scale="0"/><widget class="Slider" value="1e30"/><widget class="ColourPicker" rect="0 0 50 0"/>
  <template name="every" class="Window"><widget class="TreeView" name="_client"/><widget class="Table" name="_caption"/></template>
  <widget template="every" rect="0 0 1 1"/>
</gui>
""")



# ---- Particle scripts and files ------------------------------------------------------------------------------------

FLAME = b"""// a flame with sparks that burst where its drops die
sprite = { type = "SpriteRenderer"; material = "particle.mat"; colour = [#ffffa040, #00ff2000] }
sparks = { type = "PointEmitter"; rate = 0; count = 3; life = 0.3; velocity = 1; cone = 0; particle = sprite }
pop = { type = "Death"; target = sparks }
rise = { type = "LinearForce"; force = (0, 2.5, 0) }
flame = {
	type = "SphereEmitter"; radius = 0.5; rate = 40; life = [0.5, 1]; scale = [1, 0.2]
	velocity = { x = 0; y = [1, 2]; z = 0 }
	particle = sprite
	affectors = [rise, { type = "DragForce"; amount = 0.5 }]
	events = [pop]
}
system = { pool = 200; emitters = [flame] }
"""

PARTICLE_SEEDS = {
    "flame.pt": FLAME,
    "shapes.pt": b"""box = { type = "BoxEmitter"; size = (1, 2, 3); rate = 20; particle = { type = "QuadRenderer" } }
ring = { type = "RingEmitter"; radius = 3; tangent = 1; sequence = 0; velocity = 2; rate = 30
         particle = { type = "SpriteRendererQuads" } }
shell = { type = "SphereSurfaceEmitter"; radius = 2; rate = 10; particle = { type = "InstanceRenderer"; mesh = "box" } }
trail = { type = "PointEmitter"; rate = 5; particle = { type = "RibbonRenderer" } }
system = { pool = 64; emitters = [box, ring, shell, trail] }
""",
    "affectors.pt": b"""e = { type = "PointEmitter"; rate = 50; life = 1; mass = [1, 2]; particle = { type = "SpriteRenderer" } }
e.affectors = [
	{ type = "Vortex"; axis = (0, 1, 0); amount = 2 }, { type = "Attractor"; position = (0, 1, 0); amount = 3 }
	{ type = "UniformScale"; amount = 0.5 }, { type = "Rotator2D"; amount = 1 }, { type = "Rotator3D"; axis = (1, 0, 0) }
	{ type = "SetVelocity"; velocity = (0, 0, 1) }, { type = "SetDirection"; direction = (1, 0, 0) }
	{ type = "OrientToVelocity" }, { type = "Colourise"; colour = [#ff0000ff, #0000ffff] }
]
system = { emitters = [e] }
""",
    "events.pt": b"""a = { type = "PointEmitter"; rate = 10; life = 0.2 }
b = { type = "PointEmitter"; rate = 0; count = 2 }
spin = { type = "Rotator2D" }
a.events = [{ type = "Spawn"; target = spin }, { type = "Timer"; time = 0.05; effect = "Toggle"; target = b },
            { type = "Death"; target = a; once = true }, { type = "Timer"; time = 0.1; effect = "Disable"; target = spin }]
a.affectors = [spin]
system = { pool = 30; emitters = [a] }
""",
    "errors.pt": b"""system = { pool = -3; emitters = [{ type = "PointEmitter"; events = [{ type = "Death" }] },
	{ type = "Emitter" }, { particle = 5 }, 7, "text", { type = "PointEmitter"; particle = { type = "PointEmitter" } }
	{ type = "PointEmitter"; events = [{ type = "Death"; target = { type = "QuadRenderer" } }] }] }
""",
}


def make_particle():
    for name, text in PARTICLE_SEEDS.items():
        write("particle", name, text)


def make_particlefile():
    for name, text in PARTICLE_SEEDS.items():
        write("particlefile", name, text)
    write("particlefile", "no-system.pt", b"pool = 3\nsprite = { type = \"SpriteRenderer\" }\n")
    write("particlefile", "broken.pt", b"system = { emitters = [] }\n}\n")


# ---- Resource files, materials, compositors ------------------------------------------------------------------------

def make_resourcefile():
    t = "resourcefile"
    write(t, "declarations.xml", b"""<?xml version="1.0"?>
<resources>
\t<!-- shared first, so the materials below use it -->
\t<shared name="globals"><variable name="tint" type="vec4" value="1 0.5 0.25 1"/></shared>
\t<material name="red" extend="base.mat"><variable name="colour" type="vec4" value="1 0 0 1"/></material>
\t<material name="tinted"><shader file="flat.glsl"/><shared name="globals"/></material>
\t<compositor name="bg">
\t\t<buffer name="img" size="1.0" format="RGBA8"/>
\t\t<pass type="clear" target="img" colour="#ffff0000"/>
\t\t<output name="img"/>
\t</compositor>
\t<graph name="LDR" output="screen"><link a="bg" b="screen"/></graph>
\t<shared name="globals"><variable name="extra" type="float" value="2"/><!-- skipped --></shared>
</resources>
""")
    write(t, "includes.xml", b"<r><include file='inner.xml'/><include file='shared.xml'/><include file='fuzz.xml'/>"
          b"<include file='missing.xml'/><include/><material/><compositor/><graph/><unknown/></r>")
    write(t, "self-include.xml", b"<r><include file='sub/fuzz.xml'/><material name='a'/><material name='a'/></r>")


def make_material():
    t = "material"
    write(t, "inline-shader.mat", b"""<material name="tint">
  <shader name="tint">
    <source file="quad.vert" type="vertex"/>
    <source file="tint.frag" type="fragment" defines="OPAQUE"/>
  </shader>
  <texture name="image" file="#ff0000" wrap="clamp" filter="nearest"/>
  <variable name="colour" type="vec3" value="0 1"/>
  <state depth="disabled" cull="none" depthWrite="0" colourMask="rgb"/>
  <blend mode="alpha" buffer="0"/>
  <scheme name="red"><variable name="colour" type="vec3" r="1"/></scheme>
  <scheme name="flat" material="base.mat"/>
  <scheme name="empty" material=""/>
</material>
""")
    write(t, "extend.mat", b"<material extend='base.mat'><variable name='colour' type='vec4' x='1' g='0.5' w='1'/>"
          b"<variable name='m' type='mat4' value='1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1'/><shared name='globals'/></material>")
    write(t, "resource-root.mat", b"<resources><material name='first'><shader file='flat.glsl'/></material>"
          b"<material name='second' extend='first'/><shared name='globals'><variable name='a' type='float'/></shared>"
          b"</resources>")
    write(t, "self.mat", b"<material extend='in.mat'><scheme name='s' material='in.mat'/></material>")
    write(t, "buffers.mat", b"<material><shader file='VS:quad.vert,FS:tint.frag'/><texture name='t' buffer='scene' index='7'/>"
          b"<texture name='u' buffer='gbuffer:depth'/><blend src='one' dst='zero' buffer='-1'/></material>")


def make_compositor():
    t = "compositor"
    write(t, "passes.xml", b"""<compositor name="c">
  <buffer name="half" size="0.5" slot0="RGBA8" format="R8" depth="D24" unique="1"/>
  <buffer name="abs" size="512 256" format="R8" slot2="RG16F"/>
  <buffer name="odd" size="512 256.0" format="RGBA8"/>
  <buffer name="ref" slot0="gbuffer:depth"/>
  <buffer name="bad" size="x" format="RGBA8"/>
  <texture name="tex" source="#ff0000"/>
  <pass type="scene" target="half" first="1" last="4" sort="back-to-front"><blend mode="add"/><state cull="none"/></pass>
  <pass type="quad" target="abs" shader="tint.frag" defines="OPAQUE"><texture name="image" buffer="half:1"/>
    <variable name="colour" type="vec3" value="0 1 0"/></pass>
  <pass type="clear" target="half" colour="#ff000000" buffer1="#ff00ff00" depth="0.5"/>
  <input name="in"/><input buffer="half"/>
  <output buffer="half:2"/><output name="final"/>
</compositor>
""")
    write(t, "graph.xml", b"""<resources>
  <compositor name="bg"><buffer name="img" size="1.0" format="RGBA8"/><output name="img"/></compositor>
  <compositor name="post"><input name="src"/><output name="out"/>
    <pass type="quad" target="out" shader="tint.frag"><texture name="image" buffer="src"/></pass></compositor>
  <graph name="LDR" output="screen">
    <link a="bg" b="post" sa="img" sb="src"/><link a="post" b="screen"/>
    <alias name="again" compositor="bg"/><link a="again" b="nothing"/>
    <variable group="globals" name="tint" value="1 0.5"/><variable name="plain" g="1"/>
    <resolve/>
  </graph>
</resources>
""")


def make_resourcenames():
    t = "resourcenames"
    write(t, "parts.txt", b"quad.vert\nVS:flat.glsl\nFS:flat.glsl|COLOUR=2\ntint.frag|OPAQUE,A\nGS:x.geom\nXS:a.frag\n.vs\n")
    write(t, "shaders.txt", b"quad.vert,tint.frag\nVS:quad.vert,FS:tint.frag|OPAQUE\nflat.glsl\nflat.glsl|A B\n"
          b"quad.vert,,\n,\nmissing.vert,tint.frag\n")
    write(t, "colours.txt", b"#f\n#ff8040\n#80ff8040\n#123456789\n#ffffffffffffffffff\n#\n#xyz\n#12 34\n")


# ---- Ogg Vorbis ----------------------------------------------------------------------------------------------------

def make_ogg():
    """Short files from oggenc over tones that sox writes: mono, stereo, an odd rate and a surround file."""
    t = "ogg"
    with tempfile.TemporaryDirectory() as tmp:
        for name, channels, rate, seconds in (("mono", 1, 22050, 0.2), ("stereo", 2, 44100, 0.1),
                                              ("odd-rate", 1, 8000, 0.05), ("surround", 6, 44100, 0.02)):
            wav = os.path.join(tmp, name + ".wav")
            ogg = os.path.join(tmp, name + ".ogg")
            # No dither: its noise would make every run's files differ
            subprocess.run(["sox", "-D", "-n", "-r", str(rate), "-c", str(channels), "-b", "16", wav,
                            "synth", str(seconds), "sine", "440"], check=True)
            # A fixed serial number keeps the files the same from run to run
            subprocess.run(["oggenc", "-Q", "-q", "0", "-s", "1", "-o", ogg, wav], check=True, stderr=subprocess.DEVNULL)
            with open(ogg, "rb") as f:
                write(t, name + ".ogg", f.read())



TARGETS = {"png": make_png, "dds": make_dds, "xml": make_xml, "ini": make_ini, "zip": make_zip, "obj": make_obj, "paths": make_paths, "shader": make_shader, "model": make_model, "script": make_script,
           "particle": make_particle, "particlefile": make_particlefile, "resourcefile": make_resourcefile,
           "material": make_material, "compositor": make_compositor, "resourcenames": make_resourcenames,
           "ogg": make_ogg, "gui": make_gui}

if __name__ == "__main__":
    for name in sys.argv[1:] or TARGETS:
        TARGETS[name]()
