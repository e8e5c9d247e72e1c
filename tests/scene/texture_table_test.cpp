// Format tables of textures: no context needed.
#include "scene/texture.h"

#include <gtest/gtest.h>

using base::Texture;

namespace {

// Block-compressed sizes round each side up to whole 4x4 blocks: BC1 at 5x5 takes 2x2 blocks of 8
// bytes, so 32, and BC5 at 8x4x2 takes 2 blocks of 16 bytes on each of 2 layers, so 64. Plain
// formats have no row padding, as RGB8 at 5x3 gives 45. Values outside the enum, such as
// Format(-1), give 0 as NONE does.
TEST(TextureFormats, DataSize) {
    struct {
        Texture::Format format;
        int width, height, depth, size;
    } cases[] = {
        {Texture::BC1, 5, 5, 1, 32},       {Texture::BC3, 4, 4, 1, 16},        {Texture::BC4, 1, 1, 1, 8},
        {Texture::BC5, 8, 4, 2, 64},       {Texture::BC2, 0, 0, 1, 0},         {Texture::RGB16F, 2, 2, 1, 24},
        {Texture::RGB8, 5, 3, 1, 45},      {Texture::R8, 7, 1, 1, 7},          {Texture::RGBA32F, 3, 1, 2, 96},
        {Texture::R5G6B5, 3, 3, 1, 18},    {Texture::R11G11B10F, 3, 1, 1, 12}, {Texture::D16, 2, 2, 1, 8},
        {Texture::D24, 2, 2, 1, 16},       {Texture::D24S8, 2, 2, 1, 16},      {Texture::NONE, 4, 4, 1, 0},
        {Texture::Format(29), 4, 4, 1, 0}, {Texture::Format(-1), 4, 4, 1, 0},
    };
    for (auto& c : cases)
        EXPECT_EQ(Texture::getDataSize(c.format, c.width, c.height, c.depth), c.size)
            << c.format << " " << c.width << "x" << c.height << "x" << c.depth;
}

// The bits count the whole pixel, not one channel: 64 bits over 4 channels is RGBA16. Pairs with
// no matching format, such as 3 channels in 16 bits, give NONE.
TEST(TextureFormats, FormatFromChannelsAndBits) {
    struct {
        int channels, bits;
        bool isFloat;
        Texture::Format format;
    } cases[] = {
        {3, 24, false, Texture::RGB8}, {1, 8, false, Texture::R8},      {4, 64, false, Texture::RGBA16},
        {2, 64, true, Texture::RG32F}, {4, 64, true, Texture::RGBA16F}, {1, 32, true, Texture::R32F},
        {3, 16, false, Texture::NONE}, {1, 32, false, Texture::NONE},   {1, 8, true, Texture::NONE},
        {0, 8, false, Texture::NONE},  {5, 40, false, Texture::NONE},
    };
    for (auto& c : cases)
        EXPECT_EQ(Texture::getFormat(c.channels, c.bits, c.isFloat), c.format)
            << c.channels << " channels, " << c.bits << " bits, float " << c.isFloat;
}

} // namespace
