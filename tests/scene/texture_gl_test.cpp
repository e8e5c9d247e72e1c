// Texture uploads, read-backs and kinds in a real context.
#include "output.h"
#include "gl_helpers.h"
#include "scene/framebuffer.h"
#include "scene/shader.h"
#include "scene/texture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

using base::Texture;
using scenetest::glErrors;

namespace {

// Base fixture for the texture tests. Reading and dropping the errors in SetUp keeps earlier ones
// from being charged to this test, and the check in TearDown catches any that the test body raised
// without looking.
class TextureGL : public gltest::GLTest {
protected:
    void SetUp() override {
        gltest::GLTest::SetUp();
        glErrors();
        scenetest::plainState();
    }
    void TearDown() override { EXPECT_EQ(glErrors(), ""); }
};

// Deterministic bytes that are valid values of the format: finite floats and
// halves, packed floats without infinities, depths within 0..1.
std::vector<unsigned char> sampleData(Texture::Format format, int pixels, unsigned seed) {
    std::vector<unsigned char> data(Texture::getDataSize(format, pixels, 1, 1));
    // The xorshift steps below can never leave a state of 0. The added 1 makes seed 0 start at 1,
    // and the multiplier spreads small neighbouring seeds far apart.
    uint32_t state = seed * 2654435761u + 1;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    switch (Texture::getPixelType(format)) {
    case GL_FLOAT: {
        // Apart from D32F, values run from -125 to 125 in steps of 0.125, which a float holds
        // exactly: a remainder of 1001 gives 125.125 - 125 = 0.125. Random bits could form NaNs,
        // whose bytes need not survive a round trip.
        std::vector<float> values(data.size() / 4);
        for (float& v : values)
            v = format == Texture::D32F ? (next() % 1000) / 1000.0f : (int)(next() % 2001) * 0.125f - 125;
        memcpy(data.data(), values.data(), data.size());
        break;
    }
    case GL_HALF_FLOAT: {
        std::vector<uint16_t> values(data.size() / 2);
        // Sign bit, five exponent bits and ten mantissa bits. The exponent is kept within 1 to 30,
        // since 0 means zero or a subnormal and 31 means infinity or NaN.
        for (uint16_t& v : values) v = (next() & 0x8000) | ((next() % 30 + 1) << 10) | (next() & 0x3ff);
        memcpy(data.data(), values.data(), data.size());
        break;
    }
    case GL_UNSIGNED_INT_10F_11F_11F_REV: {
        std::vector<uint32_t> values(data.size() / 4);
        // Red and green have five exponent and six mantissa bits, blue five and five, and none has
        // a sign. Red sits in bits 0 to 10, green in 11 to 21 and blue in 22 to 31. Exponents
        // again stay within 1 to 30.
        for (uint32_t& v : values) {
            uint32_t r = ((next() % 30 + 1) << 6) | (next() & 0x3f);
            uint32_t g = ((next() % 30 + 1) << 6) | (next() & 0x3f);
            uint32_t b = ((next() % 30 + 1) << 5) | (next() & 0x1f);
            v = r | g << 11 | b << 22;
        }
        memcpy(data.data(), values.data(), data.size());
        break;
    }
    default:
        for (unsigned char& b : data) b = (unsigned char)next();
    }
    return data;
}

// Depth stored in fewer bits than the transfer type comes back rounded
bool depthClose(Texture::Format format, const unsigned char* a, const unsigned char* b, int pixels) {
    for (int i = 0; i < pixels; ++i) {
        uint32_t x, y;
        memcpy(&x, a + 4 * i, 4);
        memcpy(&y, b + 4 * i, 4);
        // Texels are compared as 32-bit integers. One step of a 24-bit depth is about 2^32 / 2^24
        // = 256 of these units, so D24 may be off by two steps. The subtraction is done in double
        // because unsigned 5 - 6 would wrap to a huge difference.
        double tolerance = format == Texture::D24 ? 512.0 : 2.0;
        if (std::abs((double)x - (double)y) > tolerance) return false;
    }
    return true;
}

TEST_F(TextureGL, EveryUncompressedFormatRoundTripsAtOddWidths) {
    // Five texels of one byte make a 5-byte row, and of three bytes a 15-byte row. GL's default
    // alignment of 4 would expect padding after such rows, so an upload or read-back that leaves
    // it in place shifts every row after the first.
    const int width = 5, height = 3;
    for (int f = 1; f <= 28; ++f) {
        Texture::Format format = Texture::Format(f);
        if (Texture::isCompressed(format)) continue;
        SCOPED_TRACE(testing::Message() << "format " << f);
        std::vector<unsigned char> data = sampleData(format, width * height, f);
        Texture texture(width, height, format, data.data(), false);
        ASSERT_NE(texture.getID(), 0u);
        EXPECT_EQ(glErrors(), "");

        // The caller owns the array that getPixels returns; the unique_ptr frees it with delete[].
        std::unique_ptr<unsigned char[]> pixels(texture.getPixels());
        ASSERT_NE(pixels, nullptr);
        const bool rounded = format == Texture::D24 || format == Texture::D32;
        if (rounded)
            EXPECT_TRUE(depthClose(format, pixels.get(), data.data(), width * height));
        else
            EXPECT_EQ(memcmp(pixels.get(), data.data(), data.size()), 0);

        // A 3 x 2 rectangle at (1, 1) replaced; its rows are not 4-byte multiples either
        std::vector<unsigned char> patch = sampleData(format, 6, 100 + f);
        ASSERT_TRUE(texture.update(1, 1, 3, 2, format, patch.data(), 0));
        int bpp = Texture::getDataSize(format, 1, 1, 1);
        // The same patch is applied to the expected bytes, so the second read-back checks the
        // replaced texels and also that their neighbours are untouched. With 3 bytes per texel,
        // row 1 of the patch lands at (1 * 5 + 1) * 3 = 18 and covers 9 bytes.
        for (int y = 1; y < 3; ++y)
            memcpy(data.data() + (y * width + 1) * bpp, patch.data() + (y - 1) * 3 * bpp, 3 * bpp);
        pixels.reset(texture.getPixels());
        if (rounded)
            EXPECT_TRUE(depthClose(format, pixels.get(), data.data(), width * height));
        else
            EXPECT_EQ(memcmp(pixels.get(), data.data(), data.size()), 0);

        // The format passed here always differs from the texture's own: 2 when f is 1, otherwise
        // 1. update must refuse it by returning false, without raising a GL error that TearDown
        // would see.
        EXPECT_FALSE(texture.update(0, 0, 1, 1, Texture::Format(f == 1 ? 2 : 1), patch.data(), 0));
        texture.destroy();
        EXPECT_EQ(texture.getID(), 0u);
    }
}

TEST_F(TextureGL, CompressedFormatsKeepTheirBlocks) {
    const Texture::Format formats[] = {Texture::BC1, Texture::BC2, Texture::BC3, Texture::BC4, Texture::BC5};
    // Both sizes take 2 x 2 blocks, because a started block counts as a whole one: (6 + 3) / 4 = 2
    // and (5 + 3) / 4 = 2.
    const struct { int width, height; } sizes[] = {{8, 8}, {6, 5}};
    for (Texture::Format format : formats) {
        for (auto size : sizes) {
            SCOPED_TRACE(testing::Message() << "format " << format << ", " << size.width << "x" << size.height);
            std::vector<unsigned char> blocks(Texture::getDataSize(format, size.width, size.height, 1));
            for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = (unsigned char)(i * 37 + format);
            Texture texture(size.width, size.height, format, blocks.data(), false);
            ASSERT_NE(texture.getID(), 0u);
            EXPECT_TRUE(texture.isCompressed());
            EXPECT_EQ(texture.getPixels(), nullptr);
            GLint internalFormat = 0, compressedSize = 0;
            // This query reads whatever is bound to the active unit. The test never binds the
            // texture itself, so it relies on the constructor and getPixels leaving it bound.
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internalFormat);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &compressedSize);
            EXPECT_EQ((unsigned)internalFormat, Texture::getInternalFormat(format));
            ASSERT_EQ(compressedSize, (int)blocks.size());

            // The block at (4, 4) replaced; on the odd size it is a partial block at the edge
            int w = size.width - 4, h = size.height - 4;
            std::vector<unsigned char> block(Texture::getDataSize(format, w, h, 1), 0x5a);
            ASSERT_TRUE(texture.update(4, 4, w, h, format, block.data(), 0));
            size_t blockRow = (size.width + 3) / 4;
            // Block (1, 1) follows one full row of blocks and one more block, so its index is 2 +
            // 1 = 3, the last of four. For BC1, with 8 bytes per block, it starts at byte 24 of
            // 32.
            memcpy(blocks.data() + (blockRow + 1) * block.size(), block.data(), block.size());

            std::vector<unsigned char> back(blocks.size());
            glGetCompressedTexImage(GL_TEXTURE_2D, 0, back.data());
            EXPECT_EQ(back, blocks);
            texture.destroy();
        }
    }
}

TEST_F(TextureGL, CompressedBlocksDecodeAsTheirFormats) {
    // BC1: both end points pure red (RGB565 0xF800), every index 0
    const unsigned char bc1[8] = {0x00, 0xf8, 0x00, 0xf8, 0, 0, 0, 0};
    // BC4: red end points 200 and 100, every index 0
    const unsigned char bc4[8] = {200, 100, 0, 0, 0, 0, 0, 0};
    const struct {
        Texture::Format format;
        const unsigned char* block;
        unsigned char r, g, b;
    } cases[] = {{Texture::BC1, bc1, 255, 0, 0}, {Texture::BC4, bc4, 200, 0, 0}};
    // Index 0 selects the first end point, so all 16 texels must have one colour. BC4 stores red
    // only, and GL fills in 0 for green and blue when it is read as RGBA.
    for (auto& c : cases) {
        Texture texture(4, 4, c.format, (void*)c.block, false);
        unsigned char rgba[4 * 16];
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(rgba[4 * i], c.r) << c.format;
            EXPECT_EQ(rgba[4 * i + 1], c.g) << c.format;
            EXPECT_EQ(rgba[4 * i + 2], c.b) << c.format;
        }
        texture.destroy();
    }
}

TEST_F(TextureGL, PackedAndDepthTexelsMeanWhatTheirFormatsSay) {
    // One texel in the format's own layout, read back as floats
    const struct {
        Texture::Format format;
        uint32_t texel;
        GLenum readFormat;
        float expected[3];
    } cases[] = {
        {Texture::R5G6B5, 0xf800, GL_RGB, {1, 0, 0}},
        {Texture::R5G6B5, 0x001f, GL_RGB, {0, 0, 1}},
        {Texture::R11G11B10F, 0x3c0u | 0x3c0u << 11 | 0x1c0u << 22, GL_RGB, {1, 1, 0.5f}},
        {Texture::D16, 0x8000, GL_DEPTH_COMPONENT, {0.5f}},
        {Texture::D32, 0x40000000, GL_DEPTH_COMPONENT, {0.25f}},
        {Texture::D24S8, 0x80000000u | 0x7f, GL_DEPTH_COMPONENT, {0.5f}},
    };
    // Worked values: in R11G11B10F, 0x3c0 is exponent 15 with mantissa 0, which is 1.0, and blue
    // 0x1c0 is exponent 14, which is 0.5. D16 gives 0x8000 / 65535, just over 0.5. In D24S8 the
    // depth is the upper 24 bits, and the 0x7f below it is stencil that must not affect the depth.
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " texel " << std::hex << c.texel);
        // The constructor takes a pointer to writable data, hence the local copy. For the 16-bit
        // formats it reads just the first two bytes, which hold the value on a little-endian
        // machine.
        uint32_t texel = c.texel;
        Texture texture(1, 1, c.format, &texel, false);
        float back[3] = {-1, -1, -1};
        glGetTexImage(GL_TEXTURE_2D, 0, c.readFormat, GL_FLOAT, back);
        // Depth reads back a single float, so just expected[0] counts there; the remaining entries
        // are zero from the short initialiser.
        int channels = c.readFormat == GL_RGB ? 3 : 1;
        for (int i = 0; i < channels; ++i) EXPECT_NEAR(back[i], c.expected[i], 0.002f) << "channel " << i;
        texture.destroy();
    }
}

TEST_F(TextureGL, CubeMapFacesHoldTheirOwnData) {
    const int size = 3; // RGB8 rows of 9 bytes
    std::vector<std::vector<unsigned char>> faces;
    void* data[6];
    for (int face = 0; face < 6; ++face) {
        faces.push_back(sampleData(Texture::RGB8, size * size, face + 1));
        // Growing the outer vector moves the inner vectors but not their heap buffers, so pointers
        // stored in earlier rounds stay valid.
        data[face] = faces.back().data();
    }
    Texture cube(Texture::CUBE, size, size, 1, Texture::RGB8, data, 1);
    ASSERT_NE(cube.getID(), 0u);
    EXPECT_EQ(cube.getTarget(), (unsigned)GL_TEXTURE_CUBE_MAP);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (int face = 0; face < 6; ++face) {
        std::vector<unsigned char> back(faces[face].size());
        // The six face targets have consecutive values, so adding the index walks them in the
        // order of the data array. Each face has its own seed, so swapped faces would not match.
        glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGB, GL_UNSIGNED_BYTE, back.data());
        EXPECT_EQ(back, faces[face]) << "face " << face;
    }
    GLint wrap = 0;
    glGetTexParameteriv(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, &wrap);
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
    // Neither getPixels nor setLayer supports a cube map: the first returns null and the second
    // false.
    EXPECT_EQ(cube.getPixels(), nullptr);
    EXPECT_FALSE(cube.setLayer(size, size, 0, Texture::RGB8, data[0], 0));
    cube.destroy();
}

TEST_F(TextureGL, LayersAndLevelsOfEveryKind) {
    const struct {
        int type;
        int width, height, depth;
        int levels;
        // size at level 2
        int width2, height2, depth2;
    } cases[] = {
        {Texture::TEX1D, 8, 1, 1, 3, 2, 1, 1},   {Texture::ARRAY1D, 8, 3, 1, 3, 2, 3, 1},
        {Texture::TEX2D, 8, 4, 1, 3, 2, 1, 1},   {Texture::TEX3D, 8, 8, 4, 3, 2, 2, 1},
        {Texture::ARRAY2D, 8, 8, 4, 3, 2, 2, 4},
    };
    // Level 2 divides a size by 4, with a minimum of 1: 8 becomes 2 and a 3D depth of 4 becomes 1.
    // Layer counts do not shrink, so the 1D array keeps height 3 and the 2D array keeps depth 4.
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        Texture texture;
        ASSERT_TRUE(texture.create(c.type, c.width, c.height, c.depth, Texture::RGBA8, nullptr, c.levels, false));
        EXPECT_EQ(glErrors(), "");
        GLint w = 0, h = 0, d = 0;
        glGetTexLevelParameteriv(texture.getTarget(), 2, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(texture.getTarget(), 2, GL_TEXTURE_HEIGHT, &h);
        glGetTexLevelParameteriv(texture.getTarget(), 2, GL_TEXTURE_DEPTH, &d);
        EXPECT_EQ(w, c.width2);
        EXPECT_EQ(h, c.height2);
        EXPECT_EQ(d, c.depth2);
        texture.destroy();
    }
}

TEST_F(TextureGL, SetLayerReplacesOneLayer) {
    const int w = 3, h = 2, layers = 4, bpp = 3;
    std::vector<unsigned char> zero(w * h * layers * bpp, 0);
    void* levels[1] = {zero.data()};
    for (int type : {Texture::ARRAY2D, Texture::TEX3D}) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        Texture texture(type, w, h, layers, Texture::RGB8, levels, 1);
        std::vector<unsigned char> layer = sampleData(Texture::RGB8, w * h, 7);
        EXPECT_FALSE(texture.setLayer(w, h, 2, Texture::RGBA8, layer.data(), 0));
        ASSERT_TRUE(texture.setLayer(w, h, 2, Texture::RGB8, layer.data(), 0));
        // Filling with 0xff keeps bytes that the read-back fails to write from passing for the
        // zeros expected in the other layers.
        std::vector<unsigned char> back(zero.size(), 0xff);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(texture.getTarget(), 0, GL_RGB, GL_UNSIGNED_BYTE, back.data());
        std::vector<unsigned char> expected = zero;
        // A layer is 3 * 2 * 3 = 18 bytes, so layer 2 covers bytes 36 to 53 of 72 and everything
        // else must still be zero.
        memcpy(expected.data() + 2 * w * h * bpp, layer.data(), layer.size());
        EXPECT_EQ(back, expected);
        texture.destroy();
    }
}

TEST_F(TextureGL, RecreatingAsAnotherKindReplacesTheObject) {
    Texture texture(4, 4, Texture::RGBA8, nullptr, false);
    unsigned first = texture.getID();
    ASSERT_TRUE(texture.create(Texture::TEX2D, 8, 8, 1, Texture::RGB8, nullptr, 1, false));
    // Another size and format on the same target can reuse the GL name. The cube below cannot,
    // because GL ties a name to the target it was first bound to, so create must delete the old
    // object and make a new one.
    EXPECT_EQ(texture.getID(), first);
    EXPECT_EQ(texture.getWidth(), 8);

    ASSERT_TRUE(texture.create(Texture::CUBE, 8, 8, 1, Texture::RGB8, nullptr, 1, false));
    EXPECT_NE(texture.getID(), first);
    EXPECT_FALSE(glIsTexture(first)) << "the 2D object was left behind";
    EXPECT_EQ(texture.getType(), Texture::CUBE);

    OutputCapture capture;
    // The bad format has to be rejected before the current object is touched: the type is still
    // CUBE afterwards.
    EXPECT_FALSE(texture.create(Texture::TEX2D, 8, 8, 1, Texture::Format(40), nullptr, 1, false));
    EXPECT_EQ(capture.text(), "Error: Invalid texture format 40\n");
    EXPECT_EQ(texture.getType(), Texture::CUBE);
    texture.destroy();
    EXPECT_FALSE(glIsTexture(texture.getID()));
}

TEST_F(TextureGL, FixedMaterialBindsItsTexturesWithCoreCallsOnly) {
    base::FixedMaterial material;
    material.textures[0] = Texture(2, 2, Texture::RGBA8, nullptr, false);
    material.textures[3] = Texture(Texture::CUBE, 2, 2, 1, Texture::RGBA8, nullptr, false);
    // The index in textures is also the texture unit. bind must leave unit 0 active, and the
    // binding queries below depend on that because they report the active unit's binding.
    material.bind();
    EXPECT_EQ(glErrors(), "");
    GLint active = 0, bound = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ((unsigned)bound, material.textures[0].getID());
    glActiveTexture(GL_TEXTURE3);
    glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &bound);
    EXPECT_EQ((unsigned)bound, material.textures[3].getID());
    glActiveTexture(GL_TEXTURE0);
    for (Texture& t : material.textures) t.destroy();
}

TEST_F(TextureGL, WrapsAnExistingTexture) {
    unsigned id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, 7, 3, 0, GL_RGBA, GL_HALF_FLOAT, nullptr);
    // Size and format are not passed in, so the wrapper has to ask GL for them. It also takes over
    // the name: destroy deletes the texture that was generated outside the class.
    Texture texture(id, Texture::TEX2D);
    EXPECT_EQ(texture.getWidth(), 7);
    EXPECT_EQ(texture.getHeight(), 3);
    EXPECT_EQ(texture.getFormat(), Texture::RGBA16F);
    std::unique_ptr<unsigned char[]> pixels(texture.getPixels());
    EXPECT_NE(pixels, nullptr);
    texture.destroy();
    EXPECT_FALSE(glIsTexture(id));

    // A plain int as the third argument is a channel count rather than a Format. Three channels
    // select RGB8; five match no format, so no GL object is created and the ID stays 0.
    Texture channels(3, 3, 3, nullptr, false);
    EXPECT_EQ(channels.getFormat(), Texture::RGB8);
    channels.destroy();
    Texture none(3, 3, 5, nullptr, false);
    EXPECT_EQ(none.getID(), 0u);
}

TEST_F(TextureGL, FilterWrapAndBorderSettingsReachTheTexture) {
    Texture texture(4, 4, Texture::RGBA8, nullptr, true);
    const struct {
        int mode;
        GLint min, mag;
    } filters[] = {{0, GL_LINEAR, GL_NEAREST},
                   {1, GL_LINEAR, GL_LINEAR},
                   {2, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
                   {3, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
                   {7, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR}};
    // Modes 2, 3 and 7 share the same pair of filters, so this loop cannot tell them apart. It
    // does show that each is accepted without a GL error.
    for (auto& f : filters) {
        texture.setFilter(f.mode);
        GLint min = 0, mag = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
        EXPECT_EQ(min, f.min) << "mode " << f.mode;
        EXPECT_EQ(mag, f.mag) << "mode " << f.mode;
        EXPECT_EQ(glErrors(), "") << "mode " << f.mode;
    }
    // One distinct mode per axis, so mixed-up axes would show: 0 repeats, 1 clamps to the edge and
    // 2 clamps to the border. The R setting is stored even though a 2D texture does not use it.
    texture.setWrap(0, 1, 2);
    GLint s = 0, t = 0, r = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &s);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &t);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_R, &r);
    EXPECT_EQ(s, GL_REPEAT);
    EXPECT_EQ(t, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(r, GL_CLAMP_TO_BORDER);
    texture.setBorderColour(Colour(0.25f, 0.5f, 0.75f, 1.0f));
    float border[4] = {};
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    EXPECT_EQ(border[2], 0.75f);
    texture.destroy();
}

// Samples a texture at a given level of detail through a quad over an 8 x 8 target
class SampleGL : public TextureGL {
protected:
    void SetUp() override {
        TextureGL::SetUp();
        const char* fragment = "#version 330\n"
                               "in vec2 uv;\n"
                               "uniform sampler2D image;\n"
                               "uniform float lod;\n"
                               "out vec4 buf0;\n"
                               "void main() { buf0 = textureLod(image, uv, lod); }\n";
        shader.reset(base::Shader::create(scenetest::coverVertexSource(), fragment));
        ASSERT_TRUE(shader && shader->isLinked());
        target = std::make_unique<base::FrameBuffer>(8, 8, Texture::RGBA8, 0);
    }
    // The GL objects are released here, before the members' own destructors run after TearDown,
    // when a current context is no longer certain. The screen is bound first so that the target is
    // not deleted while in use, and the base TearDown comes last so that errors from this cleanup
    // are also caught.
    void TearDown() override {
        shader.reset();
        base::FrameBuffer::screen->bind();
        target.reset();
        TextureGL::TearDown();
    }
    // Draws one triangle into the target and returns the pixel at (4, 4). The program must be in
    // use before the uniforms are set, as the static setters name no program. The sampler's value
    // 0 has to match the unit given to bind, and a core profile draws nothing without a bound
    // vertex array.
    gltest::Pixel sample(const Texture& texture, float lod) {
        target->bind();
        shader->use();
        texture.bind(0);
        const int unit = 0;
        base::Shader::setUniform1iv(shader->getUniformLocation("image"), 1, &unit);
        base::Shader::setUniform1fv(shader->getUniformLocation("lod"), 1, &lod);
        scenetest::VertexArray vao;
        glDrawArrays(GL_TRIANGLES, 0, 3);
        return gltest::readPixel(4, 4);
    }
    base::OwningShader shader;
    std::unique_ptr<base::FrameBuffer> target;
};

std::vector<unsigned char> solid(int pixels, unsigned char r, unsigned char g, unsigned char b) {
    std::vector<unsigned char> data;
    for (int i = 0; i < pixels; ++i) data.insert(data.end(), {r, g, b, 255});
    return data;
}

TEST_F(SampleGL, PartialChainIsComplete) {
    // Three of the four levels of an 8 x 8 texture
    std::vector<unsigned char> l0 = solid(64, 255, 0, 0), l1 = solid(16, 0, 255, 0), l2 = solid(4, 0, 0, 255);
    void* levels[3] = {l0.data(), l1.data(), l2.data()};
    // A full chain would be 8, 4, 2 and 1, and GL by default treats a mipmapped texture without
    // its last level as incomplete. The texture must therefore limit its maximum level to 2. One
    // colour per level shows which level was sampled.
    Texture texture(Texture::TEX2D, 8, 8, 1, Texture::RGBA8, levels, 3);
    gltest::Pixel p = sample(texture, 2);
    EXPECT_TRUE(scenetest::near(p, 0, 0, 255, 255)) << scenetest::str(p);
    p = sample(texture, 1);
    EXPECT_TRUE(scenetest::near(p, 0, 255, 0, 255)) << scenetest::str(p);
    texture.destroy();
}

TEST_F(SampleGL, GeneratedMipmapsAverageTheLevelAbove) {
    // Half the texels red, half blue: every lower level is purple
    std::vector<unsigned char> data;
    // Odd columns are red and even ones blue, as the width of 8 is even. Any 2 x 2 group averages
    // to 127.5 in both channels, and the tolerance of 3 below allows for rounding at each level.
    for (int i = 0; i < 64; ++i)
        data.insert(data.end(), {(unsigned char)(i % 2 ? 255 : 0), 0, (unsigned char)(i % 2 ? 0 : 255), 255});
    Texture texture(8, 8, Texture::RGBA8, data.data(), true);
    GLint maxLevel = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
    // The chain is 8, 4, 2, 1, so the last level is number 3 and holds a single texel.
    EXPECT_EQ(maxLevel, 3);
    gltest::Pixel p = sample(texture, 3);
    EXPECT_TRUE(scenetest::near(p, 128, 0, 128, 255, 3)) << scenetest::str(p);
    texture.destroy();
}

TEST_F(SampleGL, ProcessorMipmapsOfOddSizes) {
    // 5 x 3 single-channel texels: level 1 is 2 x 1, then a dimension reaches 0
    const unsigned char data[15] = {10, 20, 30, 40, 50, 11, 21, 31, 41, 51, 0, 0, 0, 0, 0};
    Texture texture(5, 3, Texture::R8, (void*)data, false);
    // Halving rounds down: 5 x 3 gives 2 x 1, and the next step would give 1 x 0, which ends the
    // chain.
    EXPECT_EQ(texture.generateMipmaps(GL_RED, data), 2);
    unsigned char level1[2] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 1, GL_RED, GL_UNSIGNED_BYTE, level1);
    // Each texel averages a 2 x 2 group and drops the fraction: 62 >> 2 = 15 and 142 >> 2 = 35.
    // The fifth column and the third row belong to no group and are ignored.
    EXPECT_EQ(level1[0], (10 + 20 + 11 + 21) >> 2);
    EXPECT_EQ(level1[1], (30 + 40 + 31 + 41) >> 2);
    gltest::Pixel p = sample(texture, 1);
    // Linear filtering may blend the two texels, 15 and 35. Any blend lies within 20 of the first,
    // which is why the tolerance is so wide.
    EXPECT_TRUE(scenetest::near(p, level1[0], 0, 0, 255, 20)) << scenetest::str(p);
    texture.destroy();
}

} // namespace
