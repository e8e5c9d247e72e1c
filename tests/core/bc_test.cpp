#include "image_helpers.h"
#include "image.h"

#include <gtest/gtest.h>

#include <cstring>

using base::Image;

namespace {

Image blocks(int format, int w, int h, const Bytes& bytes) {
    unsigned char** data = new unsigned char*[1];
    data[0] = new unsigned char[bytes.size()];
    memcpy(data[0], bytes.data(), bytes.size());
    return Image(Image::IMAGE_2D, format, w, h, 1, 1, data);
}

Bytes topLevel(const Image& image) {
    const size_t size = Image::getLevelSize(image.getFormat(), image.getWidth(), image.getHeight(), image.getDepth());
    return Bytes(image.getData(0), image.getData(0) + size);
}

int decodedFormat(int format) {
    switch (format) {
    case Image::BC1:
        return Image::RGB8;
    case Image::BC4:
        return Image::R8;
    case Image::BC5:
        return Image::RG8;
    default:
        return Image::RGBA8;
    }
}

// A BC1 block whose first end colour is not above the second has three colours and a transparent black
TEST(BlockDecode, Bc1ChoosesFourOrThreeColours) {
    // Red 0xf800 and blue 0x001f; indices 0, 1, 2, 3 across the first row
    const Bytes fourColours = {0x00, 0xf8, 0x1f, 0x00, 0xe4, 0xe4, 0xe4, 0xe4};
    const Bytes threeColours = {0x1f, 0x00, 0x00, 0xf8, 0xe4, 0xe4, 0xe4, 0xe4};
    Image four = blocks(Image::BC1, 4, 4, fourColours).convert(Image::RGBA8);
    Image three = blocks(Image::BC1, 4, 4, threeColours).convert(Image::RGBA8);
    ASSERT_TRUE(four.isValid());
    ASSERT_TRUE(three.isValid());
    EXPECT_EQ(Bytes(four.getData(0), four.getData(0) + 16),
              (Bytes{255, 0, 0, 255, 0, 0, 255, 255, 170, 0, 85, 255, 85, 0, 170, 255}));
    EXPECT_EQ(Bytes(three.getData(0), three.getData(0) + 16),
              (Bytes{0, 0, 255, 255, 255, 0, 0, 255, 127, 0, 127, 255, 0, 0, 0, 0}));
    // Without alpha the transparent entry is black
    Image rgb = blocks(Image::BC1, 4, 4, threeColours).convert(Image::RGB8);
    EXPECT_EQ(Bytes(rgb.getData(0) + 9, rgb.getData(0) + 12), (Bytes{0, 0, 0}));
}

TEST(BlockDecode, Bc3AlphaPalettes) {
    // Eight-value palette (a0 > a1), then the six-value one with 0 and 255 (a0 <= a1); indices 0..7 in order
    const Bytes indices = {0x88, 0xc6, 0xfa, 0, 0, 0}; // 3-bit indices 0, 1, ..., 7 for the first row pair
    Bytes block = {200, 60};
    block.insert(block.end(), indices.begin(), indices.end());
    block.insert(block.end(), {0, 0, 0, 0, 0, 0, 0, 0});
    Image eight = blocks(Image::BC3, 4, 4, block).convert(Image::RGBA8);
    block[0] = 60, block[1] = 200;
    Image six = blocks(Image::BC3, 4, 4, block).convert(Image::RGBA8);
    Bytes alphaEight, alphaSix;
    for (int i = 0; i < 8; ++i) {
        alphaEight.push_back(eight.getData(0)[4 * i + 3]);
        alphaSix.push_back(six.getData(0)[4 * i + 3]);
    }
    EXPECT_EQ(alphaEight, (Bytes{200, 60, 180, 160, 140, 120, 100, 80}));
    EXPECT_EQ(alphaSix, (Bytes{60, 200, 88, 116, 144, 172, 0, 255}));
}

TEST(BlockDecode, Bc5ReconstructsZForUnsignedNormals) {
    // Red and green are two single-value blocks: (128, 128) is a flat normal, (255, 128) lies in the plane
    const Bytes flat = {128, 128, 0, 0, 0, 0, 0, 0, 128, 128, 0, 0, 0, 0, 0, 0};
    const Bytes edge = {255, 255, 0, 0, 0, 0, 0, 0, 128, 128, 0, 0, 0, 0, 0, 0};
    Image a = blocks(Image::BC5, 4, 4, flat).convert(Image::RGB8);
    Image b = blocks(Image::BC5, 4, 4, edge).convert(Image::RGB8);
    ASSERT_TRUE(a.isValid());
    EXPECT_EQ(Bytes(a.getData(0), a.getData(0) + 3), (Bytes{128, 128, 255}));
    EXPECT_EQ(Bytes(b.getData(0), b.getData(0) + 3), (Bytes{255, 128, 128}));
    Image rg = blocks(Image::BC5, 4, 4, edge).convert(Image::RG8);
    EXPECT_EQ(Bytes(rg.getData(0), rg.getData(0) + 2), (Bytes{255, 128}));
}

// Partial edge blocks decode without writing past the level
TEST(BlockDecode, LevelsSmallerThanABlock) {
    const int formats[] = {Image::BC1, Image::BC2, Image::BC3, Image::BC4, Image::BC5};
    for (int format : formats) {
        for (int size : {1, 2, 3, 5, 6}) {
            Image image = blocks(format, size, size, noise(Image::getLevelSize(format, size, size, 1), size));
            Image decoded = image.convert(decodedFormat(format));
            ASSERT_TRUE(decoded.isValid());
            Image padded = blocks(format, 8, 8, [&] {
                // The same blocks inside a larger level give the same pixels in the corner
                Bytes b(Image::getLevelSize(format, 8, 8, 1), 0);
                const size_t blockBytes = Image::getLevelSize(format, 4, 4, 1);
                const int bw = (size + 3) / 4;
                for (int by = 0; by < bw; ++by)
                    memcpy(b.data() + by * 2 * blockBytes, image.getData(0) + by * bw * blockBytes, bw * blockBytes);
                return b;
            }());
            Image whole = padded.convert(decodedFormat(format));
            const int bpp = Image::getFormatBytes(decodedFormat(format));
            for (int y = 0; y < size; ++y) {
                EXPECT_EQ(0, memcmp(decoded.getData(0) + y * size * bpp, whole.getData(0) + y * 8 * bpp, size * bpp))
                    << format << " size " << size << " row " << y;
            }
        }
    }
}

// Flipping blocks in place must give the same pixels as flipping the decoded image
TEST(BlockDecode, FlipCommutesWithDecoding) {
    const int formats[] = {Image::BC1, Image::BC2, Image::BC3, Image::BC4, Image::BC5};
    const int sizes[][2] = {{8, 8}, {12, 4}, {4, 16}, {6, 8}, {8, 2}, {4, 3}, {5, 1}, {2, 2}};
    for (int format : formats) {
        for (const auto& s : sizes) {
            SCOPED_TRACE(testing::Message() << "format " << format << " " << s[0] << "x" << s[1]);
            const Bytes data = noise(Image::getLevelSize(format, s[0], s[1], 1), format * 100 + s[0] + s[1]);
            Image flipped = blocks(format, s[0], s[1], data);
            flipped.flip();
            Image decoded = blocks(format, s[0], s[1], data).convert(decodedFormat(format));
            decoded.flip();
            EXPECT_EQ(topLevel(flipped.convert(decodedFormat(format))), topLevel(decoded));
        }
    }
}

} // namespace
