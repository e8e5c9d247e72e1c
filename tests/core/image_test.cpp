/*
 * Tests base::Image through its public calls: level sizes, buffer order and ownership, moves, mip
 * removal, extraction, channel conversion and flipping. Tests that need known pixels fill an image
 * through make or getData, run one operation and compare the bytes read by level. Others compare
 * buffer addresses, which shows whether an operation passed a buffer on or copied it. Cubes and
 * volumes appear beside flat images because faces and slices add their own indexing.
 */
#include "image_helpers.h"
#include "image.h"

#include <gtest/gtest.h>

#include <cstring>

using base::Image;

namespace {

Image make(int format, int w, int h, const Bytes& bytes) {
    // The image gets a heap buffer of its own, from new[] to match the delete[] used on released
    // buffers, so the caller's vector may go away.
    unsigned char* data = new unsigned char[bytes.size()];
    memcpy(data, bytes.data(), bytes.size());
    return Image(format, w, h, data);
}

TEST(Image, LevelSizes) {
    struct Case {
        int format, w, h, d;
        size_t size;
    };
    // Block formats count whole 4x4 blocks, rounded up per side: BC3 at 5x5 is 2x2 blocks of 16
    // bytes, so 64, and BC5 at 2x9 is 1x3 blocks, so 48. Plain formats have no row padding: RGB8
    // at 3x3 is 27 bytes.
    const Case cases[] = {
        {Image::BC1, 1, 1, 1, 8},
        {Image::BC3, 5, 5, 1, 64},
        {Image::RGB8, 3, 3, 1, 27},
        {Image::BC4, 8, 4, 2, 32},
        {Image::BC5, 2, 9, 1, 48},
        {Image::R16, 3, 3, 1, 18},
        {Image::R32F, 2, 2, 2, 32},
        {Image::RGBA8, 4, 1, 1, 16},
        {Image::NONE, 4, 4, 1, 0},
        // Sizes past 32 bits
        {Image::RGBA8, 65536, 65536, 2, 34359738368ull},
    };
    for (const Case& c : cases) EXPECT_EQ(Image::getLevelSize(c.format, c.w, c.h, c.d), c.size) << c.format;
}

TEST(Image, BuffersRunLevelByLevelThenFaceByFace) {
    Image cube(Image::IMAGE_CUBE, Image::RGBA8, 8, 8, 1, 4, nullptr);
    EXPECT_EQ(cube.getFaceCount(), 6);
    // A buffer's index is level * 6 + face, so face 5 of level 1 is entry 11. With one argument
    // getData takes a level: level 2 starts at entry 12.
    EXPECT_EQ(cube.getData(5, 1), cube.getData()[11]);
    EXPECT_EQ(cube.getData(2), cube.getData()[12]);
    // A face or level out of range, negative ones included, gives null and must not fall through
    // to a neighbouring entry.
    EXPECT_EQ(cube.getData(6, 0), nullptr);
    EXPECT_EQ(cube.getData(0, 4), nullptr);
    EXPECT_EQ(cube.getData(-1, 0), nullptr);

    // Releasing passes ownership to the caller: the image's slot turns null, and the buffer must
    // be freed here with delete[].
    unsigned char* released = cube.releaseData(5, 1);
    EXPECT_NE(released, nullptr);
    EXPECT_EQ(cube.getData(5, 1), nullptr);
    delete[] released;
    EXPECT_EQ(Image().getFaceCount(), 0);
}

// Every level the constructor allocates must hold its whole size (checked under AddressSanitizer)
TEST(Image, AllocatedLevelsHoldTheirSize) {
    struct Case {
        int type, format, w, h, d, mips;
    };
    const Case cases[] = {
        {Image::IMAGE_2D, Image::RGBA8, 4, 1, 1, 3},   {Image::IMAGE_2D, Image::RGB8, 5, 3, 1, 3},
        {Image::IMAGE_2D, Image::BC1, 5, 3, 1, 3},     {Image::IMAGE_CUBE, Image::R8, 4, 4, 1, 3},
        {Image::IMAGE_VOLUME, Image::RG8, 4, 2, 8, 4}, {Image::IMAGE_2D, Image::R32F, 1, 7, 1, 3},
    };
    for (const Case& c : cases) {
        // Null data makes the constructor allocate the levels itself, and they are expected to
        // start as zeros.
        Image image(c.type, c.format, c.w, c.h, c.d, c.mips, nullptr);
        for (int l = 0; l < c.mips; ++l) {
            for (int f = 0; f < image.getFaceCount(); ++f) {
                // Reads the full computed size, and the memset below writes it, so an allocation
                // that is too small shows up either way. The shapes reach sides of 1 early: RGBA8
                // at 4x1 needs 16, 8 and 4 bytes, and BC1 needs a whole 8-byte block even for 1x1.
                const Bytes bytes = level(image, f, l);
                EXPECT_EQ(bytes, Bytes(bytes.size(), 0));
                memset(image.getData(f, l), 0xff, bytes.size());
            }
        }
    }
}

TEST(Image, MovingHandsOverTheBuffers) {
    Image a(Image::RGB8, 3, 2, nullptr);
    unsigned char* data = a.getData(0);
    Image b(std::move(a));
    EXPECT_FALSE(a.isValid());
    // The same address proves that the buffer was handed over rather than copied.
    EXPECT_EQ(b.getData(0), data);
    EXPECT_EQ(b.getWidth(), 3);

    Image c(Image::IMAGE_CUBE, Image::RGBA8, 4, 4, 1, 3, nullptr); // released on assignment
    c = std::move(b);
    EXPECT_FALSE(b.isValid());
    EXPECT_EQ(c.getData(0), data);
    // Assignment has to replace the shape as well as the buffers; a face count left over from the
    // cube would index entries that the flat image lacks.
    EXPECT_EQ(c.getType(), Image::IMAGE_2D);
    EXPECT_EQ(c.getFaceCount(), 1);
}

TEST(Image, SkipLevelsAndRemoveMipmaps) {
    Image image(Image::IMAGE_2D, Image::RGBA8, 256, 256, 1, 9, nullptr);
    unsigned char* third = image.getData(2);
    // Level 2 of 256x256 is 64x64 and becomes the new level 0 with its old buffer, leaving 7 of 9
    // levels.
    image.skipLevels(2);
    EXPECT_EQ(image.getMips(), 7);
    EXPECT_EQ(image.getWidth(), 64);
    EXPECT_EQ(image.getHeight(), 64);
    EXPECT_EQ(image.getData(0), third);
    image.skipLevels(0);
    EXPECT_EQ(image.getMips(), 7);
    // A count past the end stops at the last level, here the 1x1 one.
    image.skipLevels(50);
    EXPECT_EQ(image.getMips(), 1);
    EXPECT_EQ(image.getWidth(), 1);

    Image cube(Image::IMAGE_CUBE, Image::R8, 16, 8, 1, 3, nullptr);
    // On a cube each skipped level takes six buffers with it, so face 4 must still be face 4 after
    // the shift.
    unsigned char* face4 = cube.getData(4, 1);
    cube.skipLevels(1);
    EXPECT_EQ(cube.getData(4, 0), face4);
    EXPECT_EQ(cube.getWidth(), 8);
    EXPECT_EQ(cube.getHeight(), 4);

    Image volume(Image::IMAGE_VOLUME, Image::R8, 16, 16, 8, 4, nullptr);
    unsigned char* first = volume.getData(0);
    // Keeps level 0 in place, at full size and in the same buffer.
    volume.removeMipmaps();
    EXPECT_EQ(volume.getMips(), 1);
    EXPECT_EQ(volume.getData(0), first);
    volume.skipLevels(1); // one level always stays
    EXPECT_EQ(volume.getDepth(), 8);
}

TEST(Image, ExtractCopiesOneLevel) {
    Image cube(Image::IMAGE_CUBE, Image::BC1, 8, 8, 1, 3, nullptr);
    // Level 2 of the 8x8 cube is 2x2, which still fills one BC1 block of 8 bytes.
    memset(cube.getData(3, 2), 0xab, 8);
    Image face = cube.extract(3, 2);
    ASSERT_TRUE(face.isValid());
    EXPECT_EQ(face.getType(), Image::IMAGE_2D);
    EXPECT_EQ(face.getFormat(), Image::BC1);
    EXPECT_EQ(face.getWidth(), 2);
    EXPECT_EQ(face.getHeight(), 2);
    EXPECT_EQ(level(face, 0, 0), Bytes(8, 0xab));

    Image volume(Image::IMAGE_VOLUME, Image::RG8, 4, 4, 4, 2, nullptr);
    // Level 1 halves all three sides to 2x2x2, and RG8 has two bytes per pixel, so 16 bytes.
    memset(volume.getData(1), 7, 2 * 2 * 2 * 2);
    Image slab = volume.extract(0, 1);
    EXPECT_EQ(slab.getType(), Image::IMAGE_VOLUME);
    EXPECT_EQ(slab.getDepth(), 2);
    EXPECT_EQ(level(slab, 0, 0), Bytes(16, 7));

    // Face 6, level 3 of a three-level cube and an image without a format each give an invalid
    // image.
    EXPECT_FALSE(cube.extract(6, 0).isValid());
    EXPECT_FALSE(cube.extract(0, 3).isValid());
    EXPECT_FALSE(Image(Image::IMAGE_2D, Image::NONE, 4, 4, 1, 1, nullptr).extract(0, 0).isValid());
}

TEST(Image, ConvertPicksChannelsBySwizzle) {
    const Bytes rgba = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        int from;
        Bytes source;
        int to;
        const char* swizzle;
        Bytes expected;
    };
    // Each letter names the source channel for the output channel at its position: "bgra" turns 1
    // 2 3 4 into 3 2 1 4. Without a swizzle, a single channel is repeated, RG8 fills RGBA8 as r,
    // g, r, g, and RGB8 gains an alpha of 255.
    const Case cases[] = {
        {Image::RGBA8, rgba, Image::RGBA8, nullptr, rgba},
        {Image::RGBA8, rgba, Image::RGBA8, "rgba", rgba},
        {Image::RGBA8, rgba, Image::RGBA8, "bgra", {3, 2, 1, 4, 7, 6, 5, 8}},
        {Image::RGBA8, rgba, Image::RGB8, nullptr, {1, 2, 3, 5, 6, 7}},
        {Image::RGBA8, rgba, Image::R8, "a", {4, 8}},
        {Image::RGBA8, rgba, Image::RGBA8, "b", {3, 2, 3, 4, 7, 6, 7, 8}}, // missing letters keep their place
        {Image::RGB8, {1, 2, 3, 4, 5, 6}, Image::RGBA8, nullptr, {1, 2, 3, 255, 4, 5, 6, 255}},
        {Image::RG8, {9, 100, 8, 200}, Image::RGBA8, nullptr, {9, 100, 9, 100, 8, 200, 8, 200}},
        {Image::RG8, {9, 100, 8, 200}, Image::RGBA8, "rrra", {9, 9, 9, 100, 8, 8, 8, 200}}, // luminance, alpha
        {Image::R8, {5, 6}, Image::RGB8, nullptr, {5, 5, 5, 6, 6, 6}},
        {Image::R16, {1, 2, 3, 4}, Image::R16, nullptr, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.swizzle ? c.swizzle : "no swizzle");
        // Bytes per pixel, with R16 counted double for its two-byte samples: its 4 source bytes
        // make an image 2 pixels wide.
        const int channels = Image::getChannels(c.from) * (c.from == Image::R16 ? 2 : 1);
        Image source = make(c.from, (int)c.source.size() / channels, 1, c.source);
        Image converted = source.convert(c.to, c.swizzle);
        ASSERT_TRUE(converted.isValid());
        EXPECT_EQ(converted.getFormat(), c.to);
        EXPECT_EQ(level(converted, 0, 0), c.expected);
    }
    Image source = make(Image::RGBA8, 2, 1, rgba);
    // Converting to a block format, or from 8-bit to 16-bit samples, is refused with an invalid
    // image; R16 to R16 in the table above goes through.
    EXPECT_FALSE(source.convert(Image::BC1).isValid());
    EXPECT_FALSE(source.convert(Image::R16).isValid());
}

TEST(Image, ConvertKeepsEveryFaceLevelAndSlice) {
    Image volume(Image::IMAGE_VOLUME, Image::RGBA8, 4, 2, 3, 2, nullptr);
    for (int l = 0; l < 2; ++l) {
        // The level number is the seed, so the two levels hold different bytes and a mix-up
        // between them would be seen. Level 0 has 4x2x3 pixels, level 1 has 2x1x1.
        const Bytes bytes = noise(level(volume, 0, l).size(), l);
        memcpy(volume.getData(l), bytes.data(), bytes.size());
    }
    Image converted = volume.convert(Image::RGBA8, "abgr");
    ASSERT_TRUE(converted.isValid());
    EXPECT_EQ(converted.getType(), Image::IMAGE_VOLUME);
    EXPECT_EQ(converted.getDepth(), 3);
    EXPECT_EQ(converted.getMips(), 2);
    for (int l = 0; l < 2; ++l) {
        Bytes expected = level(volume, 0, l);
        // "abgr" reverses the four bytes of each pixel, so the expected bytes can be worked out
        // without convert.
        for (size_t i = 0; i < expected.size(); i += 4) std::reverse(expected.begin() + i, expected.begin() + i + 4);
        EXPECT_EQ(level(converted, 0, l), expected);
    }

    Image cube(Image::IMAGE_CUBE, Image::RGB8, 2, 2, 1, 2, nullptr);
    // Marks the last face of the last level, the one that a loop ending too early would miss.
    cube.getData(5, 1)[0] = 42;
    Image rgba = cube.convert(Image::RGBA8);
    ASSERT_TRUE(rgba.isValid());
    EXPECT_EQ(rgba.getData(5, 1)[0], 42);
    EXPECT_EQ(rgba.getData(5, 1)[3], 255);
}

TEST(Image, FlipReversesRowsAndSwapsCubeFaces) {
    Image small = make(Image::RGBA8, 2, 2, {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4});
    small.flip();
    EXPECT_EQ(level(small, 0, 0), (Bytes{3, 3, 3, 3, 4, 4, 4, 4, 1, 1, 1, 1, 2, 2, 2, 2}));

    // Three rows of three slices: each slice flips on its own
    Image volume(Image::IMAGE_VOLUME, Image::R8, 1, 3, 2, 1, nullptr);
    // The 1x3x2 volume holds two slices of three one-byte rows: 1 2 3 becomes 3 2 1 and 4 5 6
    // becomes 6 5 4. Flipping the buffer as a whole would give 6 5 4 3 2 1.
    memcpy(volume.getData(0), "\1\2\3\4\5\6", 6);
    volume.flip();
    EXPECT_EQ(level(volume, 0, 0), (Bytes{3, 2, 1, 6, 5, 4}));

    Image cube(Image::IMAGE_CUBE, Image::R8, 1, 2, 1, 2, nullptr);
    // The face number goes into the first of two rows, so after the flip it is found in the
    // second.
    for (int f = 0; f < 6; ++f) cube.getData(f, 0)[0] = (unsigned char)f;
    unsigned char* face2 = cube.getData(2, 1);
    cube.flip();
    // Faces 2 and 3 trade places at each level by exchanging buffers, on top of the row flip; face
    // 4 keeps its place and only has its rows reversed.
    EXPECT_EQ(cube.getData(3, 1), face2);
    EXPECT_EQ(cube.getData(2, 0)[1], 3);
    EXPECT_EQ(cube.getData(3, 0)[1], 2);
    EXPECT_EQ(cube.getData(4, 0)[1], 4);
}

} // namespace
