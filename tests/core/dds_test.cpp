/*
 * Checks reading and writing of DDS images. For reading, a Header is turned into file bytes by
 * dds, sometimes damaged, and passed to load, which returns the image with the text printed on the
 * way. For writing, filled makes an image of repeatable noise that is saved and read back.
 * ImageMagick serves as an independent reader and writer, so that a mistake made alike in both
 * directions still shows. The tests share no state except the folder of temporary files, where
 * each uses its own names.
 */
#include "output.h"
#include "image_helpers.h"
#include "image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using base::Image;

namespace {

struct Loaded {
    Image image;
    std::string output;
};

// The capture has to start before the load to catch its messages. Callers pass temporaries, as in
// load(dds(...)), and look at the pixels afterwards, so they rely on the image holding its own
// copy of the data.
Loaded load(const Bytes& file) {
    OutputCapture capture;
    Image image = Image::loadDDS(file.data(), (unsigned)file.size());
    return {std::move(image), capture.text()};
}

// Writes the lowest byte first on any host, as DDS files store numbers. The four bytes at the
// offset must already exist, since b does not grow.
void put32(Bytes& b, size_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[offset + i] = (unsigned char)(v >> (8 * i));
}

// The defaults describe a 4x4 image of 32-bit pixels with alpha, stored as blue, green, red,
// alpha, so a case sets only what differs. fourCC must point to at least four bytes, because dds
// copies four without looking for an end.
struct Header {
    uint32_t width = 4, height = 4, depth = 0, mips = 1, flags = 0x41, bits = 32, caps2 = 0;
    const char* fourCC = "\0\0\0\0";
    uint32_t masks[4] = {0xff0000, 0xff00, 0xff, 0xff000000};
};

// Offsets count from the start of the file: 4 bytes of magic and 124 of header put the pixels at
// 128. Header fields not set here stay zero. The noise is seeded with its own length, so equal
// sizes give equal data.
Bytes dds(const Header& h, size_t dataBytes) {
    Bytes b(128 + dataBytes, 0);
    memcpy(b.data(), "DDS ", 4);
    put32(b, 4, 124);
    put32(b, 12, h.height);
    put32(b, 16, h.width);
    put32(b, 24, h.depth);
    put32(b, 28, h.mips);
    put32(b, 76, 32);
    put32(b, 80, h.flags);
    memcpy(b.data() + 84, h.fourCC, 4);
    put32(b, 88, h.bits);
    for (int i = 0; i < 4; ++i) put32(b, 92 + 4 * i, h.masks[i]);
    put32(b, 112, h.caps2);
    const Bytes data = noise(dataBytes, (uint32_t)dataBytes);
    std::copy(data.begin(), data.end(), b.begin() + 128);
    return b;
}

TEST(DdsRead, HeaderCases) {
    Header dxt5;
    dxt5.width = dxt5.height = 256;
    dxt5.mips = 9;
    dxt5.flags = 0x4;
    dxt5.fourCC = "DXT5";
    // A mip count of 0 must load as one level, so the 48 data bytes are six faces of one 8-byte
    // block.
    Header cube = dxt5;
    cube.width = cube.height = 4;
    cube.mips = 0;
    cube.caps2 = 0x200;
    cube.fourCC = "DXT1";
    Header volume;
    volume.depth = 3;
    volume.mips = 2;
    volume.caps2 = 0x200000 | 0x200; // a volume wins over a cube map
    // Without the alpha bit in the flags, 32-bit pixels still load as RGBA8; only 24-bit ones give
    // RGB8.
    Header rgbx;
    rgbx.flags = 0x40;
    rgbx.masks[3] = 0;
    Header rgb;
    rgb.flags = 0x40;
    rgb.bits = 24;
    Header luminance;
    luminance.flags = 0x20000;
    luminance.bits = 8;
    Header luminanceAlpha;
    luminanceAlpha.flags = 0x20001;
    luminanceAlpha.bits = 16;
    Header rgb24WithAlphaFlag = rgb;
    rgb24WithAlphaFlag.flags = 0x41;
    Header unknownCode = dxt5;
    unknownCode.fourCC = "DX10";
    Header fourCCWithOtherFlags = dxt5;
    fourCCWithOtherFlags.flags = 0x5;

    struct Case {
        const char* name;
        Header header;
        size_t dataBytes;
        int type, format, faces, mips;
        const char* message;
    };
    // Format NONE marks a file that must be refused; the other expected numbers are then not
    // looked at. Data sizes are exact sums over the levels: the volume has 4x4x3 pixels and then
    // 2x2x1, as its depth of 3 halves to 1.
    const Case cases[] = {
        {"DXT5 with levels", dxt5, 87408, Image::IMAGE_2D, Image::BC3, 1, 9, "DDS: 1 surfaces, 9 mipmaps\n"},
        {"cube without levels", cube, 48, Image::IMAGE_CUBE, Image::BC1, 6, 1, "DDS: 6 surfaces, 1 mipmaps\n"},
        {"volume", volume, 4 * 4 * 3 * 4 + 2 * 2 * 1 * 4, Image::IMAGE_VOLUME, Image::RGBA8, 1, 2, nullptr},
        {"32-bit without alpha flag", rgbx, 64, Image::IMAGE_2D, Image::RGBA8, 1, 1, nullptr},
        {"24-bit", rgb, 48, Image::IMAGE_2D, Image::RGB8, 1, 1, nullptr},
        {"8-bit luminance", luminance, 16, Image::IMAGE_2D, Image::R8, 1, 1, nullptr},
        {"16-bit luminance with alpha", luminanceAlpha, 32, 0, Image::NONE, 0, 0, nullptr},
        {"24-bit with alpha flag", rgb24WithAlphaFlag, 48, 0, Image::NONE, 0, 0, nullptr},
        {"unknown FourCC", unknownCode, 87408, 0, Image::NONE, 0, 0, nullptr},
        {"FourCC flag with another flag", fourCCWithOtherFlags, 87408, 0, Image::NONE, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded l = load(dds(c.header, c.dataBytes));
        EXPECT_EQ(l.image.isValid(), c.format != Image::NONE) << l.output;
        if (c.message) { EXPECT_EQ(l.output, c.message); }
        if (!l.image.isValid()) continue;
        EXPECT_EQ(l.image.getType(), c.type);
        EXPECT_EQ(l.image.getFormat(), c.format);
        EXPECT_EQ(l.image.getFaceCount(), c.faces);
        EXPECT_EQ(l.image.getMips(), c.mips);
        EXPECT_EQ(l.image.getDepth(), c.type == Image::IMAGE_VOLUME ? (int)c.header.depth : 1);
    }

    // Each level takes a quarter of the one before until a single 16-byte block is left. The 4x4,
    // 2x2 and 1x1 levels each still need that whole block, hence three times 16 at the end.
    Loaded big = load(dds(dxt5, 87408));
    std::vector<size_t> sizes;
    for (int i = 0; i < big.image.getMips(); ++i) sizes.push_back(level(big.image, 0, i).size());
    EXPECT_EQ(sizes, (std::vector<size_t>{65536, 16384, 4096, 1024, 256, 64, 16, 16, 16}));
}

// Bytes are stored in the order the masks give; the image holds red, green, blue, alpha
TEST(DdsRead, ChannelMasksGiveTheOrder) {
    struct Case {
        const char* name;
        uint32_t flags, bits, masks[4];
        Bytes stored, expected;
    };
    // Mask 0xff selects the first stored byte, as pixels are little-endian numbers. In the BGRA
    // case the red mask 0xff0000 selects the third byte, so 1, 2, 3, 4 loads as 3, 2, 1, 4. BGRX
    // drops its fourth byte and gets alpha 255. An empty expected value means that the file must
    // be refused.
    const Case cases[] = {
        {"BGRA", 0x41, 32, {0xff0000, 0xff00, 0xff, 0xff000000}, {1, 2, 3, 4}, {3, 2, 1, 4}},
        {"RGBA", 0x41, 32, {0xff, 0xff00, 0xff0000, 0xff000000}, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"BGRX", 0x40, 32, {0xff0000, 0xff00, 0xff, 0}, {1, 2, 3, 4}, {3, 2, 1, 255}},
        {"no masks", 0x41, 32, {0, 0, 0, 0}, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"BGR", 0x40, 24, {0xff0000, 0xff00, 0xff, 0}, {1, 2, 3}, {3, 2, 1}},
        {"RGB", 0x40, 24, {0xff, 0xff00, 0xff0000, 0}, {1, 2, 3}, {1, 2, 3}},
        {"10-bit channels", 0x41, 32, {0x3ff, 0xffc00, 0x3ff00000, 0xc0000000}, {1, 2, 3, 4}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Header h;
        h.width = h.height = 1;
        h.flags = c.flags;
        h.bits = c.bits;
        memcpy(h.masks, c.masks, sizeof(h.masks));
        Bytes file = dds(h, c.stored.size());
        std::copy(c.stored.begin(), c.stored.end(), file.begin() + 128);
        Loaded l = load(file);
        if (c.expected.empty()) {
            EXPECT_FALSE(l.image.isValid());
            continue;
        }
        ASSERT_TRUE(l.image.isValid()) << l.output;
        EXPECT_EQ(level(l.image, 0, 0), c.expected);
    }
}

TEST(DdsRead, DamagedFilesGiveTheEmptyImageAndAMessage) {
    Header dxt1;
    dxt1.width = dxt1.height = 8;
    dxt1.mips = 4;
    dxt1.flags = 0x4;
    dxt1.fourCC = "DXT1";
    // A full chain for 8x8: four blocks of 8 bytes, then one block each for 4x4, 2x2 and 1x1. The
    // file has no spare bytes, so losing even the last one must be noticed.
    const Bytes valid = dds(dxt1, 32 + 8 + 8 + 8);
    ASSERT_TRUE(load(valid).image.isValid());

    // Returns a damaged copy and leaves valid as it was, so each case below has just the damage it
    // names.
    auto with = [&](size_t offset, uint32_t value) {
        Bytes b = valid;
        put32(b, offset, value);
        return b;
    };
    struct Case {
        const char* name;
        Bytes file;
        const char* message;
    };
    // A null message means that only the refusal is checked. The cube case keeps the data of one
    // face, 56 bytes, where six faces need 336. An 8x8 image has at most four levels, so the huge
    // mip count cannot be right.
    const Case cases[] = {
        {"127 bytes", Bytes(valid.begin(), valid.begin() + 127), nullptr},
        {"bad magic", with(0, 0x58534444), nullptr},
        {"one byte short", Bytes(valid.begin(), valid.end() - 1), "DDS: truncated data"},
        {"zero width", with(16, 0), "DDS: bad image size"},
        {"huge width", with(16, 0x40000000), "DDS: bad image size"},
        {"size past 32 bits", with(12, 0xfffffff0), "DDS: bad image size"},
        {"mip count past any chain", with(28, 0xffffffff), "DDS: bad image size"},
        {"huge volume",
         [&] {
             // The volume bit is set along with the depth, so that the file is read as a volume.
             Bytes b = with(24, 0x7fffffff);
             put32(b, 112, 0x200000);
             return b;
         }(),
         "DDS: bad image size"},
        {"cube missing faces", with(112, 0x200), "DDS: truncated data"},
        {"unsupported bit count",
         [&] {
             // The flags change too: they turn the block-compressed file into one with plain
             // pixels, where the bit count decides the format.
             Bytes b = with(80, 0x40);
             put32(b, 88, 16);
             return b;
         }(),
         "DDS: unsupported pixel format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded l = load(c.file);
        EXPECT_FALSE(l.image.isValid());
        if (c.message) { EXPECT_NE(l.output.find(c.message), std::string::npos) << l.output; }
    }
    // Tries each length from 0 to one byte short. Every prefix gets its own buffer, so a read past
    // its end leaves the allocation, where a memory checker can see it.
    for (size_t n = 0; n < valid.size(); ++n)
        EXPECT_FALSE(load(Bytes(valid.begin(), valid.begin() + n)).image.isValid());
    EXPECT_FALSE(Image::loadDDS(nullptr, 1000).isValid());
}

// Null data leaves the storage to the image, and the loop fills it. The seed differs for each face
// and level in use here, so a swapped face or level shows up as different bytes.
Image filled(int type, int format, int w, int h, int d, int mips) {
    Image image(type, format, w, h, d, mips, nullptr);
    for (int l = 0; l < mips; ++l) {
        for (int f = 0; f < image.getFaceCount(); ++f) {
            const Bytes bytes = noise(level(image, f, l).size(), f * 31 + l);
            memcpy(image.getData(f, l), bytes.data(), bytes.size());
        }
    }
    return image;
}

TEST(DdsWrite, ReadsBackUnchanged) {
    struct Case {
        int type, format, w, h, d, mips;
    };
    const Case cases[] = {
        {Image::IMAGE_2D, Image::RGBA8, 5, 3, 1, 3},     {Image::IMAGE_2D, Image::RGB8, 7, 4, 1, 3},
        {Image::IMAGE_2D, Image::R8, 9, 9, 1, 4},        {Image::IMAGE_2D, Image::BC1, 16, 8, 1, 5},
        {Image::IMAGE_2D, Image::BC2, 8, 8, 1, 1},       {Image::IMAGE_2D, Image::BC3, 12, 4, 1, 2},
        {Image::IMAGE_2D, Image::BC4, 8, 8, 1, 4},       {Image::IMAGE_2D, Image::BC5, 4, 4, 1, 3},
        {Image::IMAGE_CUBE, Image::BC1, 8, 8, 1, 4},     {Image::IMAGE_CUBE, Image::RGBA8, 4, 4, 1, 1},
        {Image::IMAGE_VOLUME, Image::RGBA8, 4, 4, 4, 3}, {Image::IMAGE_VOLUME, Image::BC3, 8, 8, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " format " << c.format);
        Image image = filled(c.type, c.format, c.w, c.h, c.d, c.mips);
        // The cases share one path, so each save must fully replace the file of the case before.
        const std::string path = tempPath("roundtrip.dds");
        ASSERT_TRUE(image.saveDDS(path.c_str()));
        OutputCapture capture;
        Image back = Image::loadDDS(path.c_str());
        capture.text();
        ASSERT_TRUE(back.isValid());
        EXPECT_EQ(back.getType(), c.type);
        EXPECT_EQ(back.getFormat(), c.format);
        EXPECT_EQ(back.getWidth(), c.w);
        EXPECT_EQ(back.getHeight(), c.h);
        EXPECT_EQ(back.getDepth(), c.d); // 1 for 2D files read from a path too
        EXPECT_EQ(back.getMips(), c.mips);
        for (int l = 0; l < c.mips; ++l) {
            for (int f = 0; f < image.getFaceCount(); ++f) EXPECT_EQ(level(back, f, l), level(image, f, l));
        }
    }
}

TEST(DdsWrite, FailuresReturnFalse) {
    EXPECT_FALSE(Image().saveDDS(tempPath("empty.dds").c_str()));
    EXPECT_FALSE(Image(Image::R16, 4, 4, nullptr).saveDDS(tempPath("r16.dds").c_str()));
    EXPECT_FALSE(Image(Image::R32F, 4, 4, nullptr).saveDDS(tempPath("r32f.dds").c_str()));
    Image rgba(Image::RGBA8, 64, 64, nullptr);
    EXPECT_FALSE(rgba.saveDDS(tempPath("no/such/folder.dds").c_str()));
    // On Linux this device opens normally and fails each write as a full disk would, so the error
    // has to be noticed while writing or closing.
    EXPECT_FALSE(rgba.saveDDS("/dev/full"));
    EXPECT_FALSE(Image::loadDDS(tempPath("missing.dds").c_str()).isValid());
}

// Block decoders may differ by one in how they round widened end points and blends
constexpr int BLOCK_TOLERANCE = 1;

// Reports only the largest difference and its place instead of one failure per byte. The bytes are
// promoted to int before the subtraction, so it can go below zero without wrapping. A size
// mismatch ends this function but not the calling test.
void expectNear(const Bytes& a, const Bytes& b, int tolerance) {
    ASSERT_EQ(a.size(), b.size());
    int worst = 0;
    size_t at = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const int diff = std::abs(a[i] - b[i]);
        if (diff > worst) worst = diff, at = i;
    }
    EXPECT_LE(worst, tolerance) << "at byte " << at << " of " << a.size();
}

// Files written by ImageMagick open with its pixels and channel order
TEST(DdsRead, ImageMagickFiles) {
    const std::string source = tempPath("dds-source.png");
    ASSERT_EQ(run("/usr/bin/convert -size 64x32 -seed 3 plasma:red-blue \\( -size 64x32 gradient: \\) -compose "
                  "CopyOpacity -composite PNG32:'" +
                  source + "'"),
              0);
    struct Case {
        const char* options;
        int format;
        int tolerance;
    };
    const Case cases[] = {
        {"-define dds:compression=none", Image::RGBA8, 0},
        {"-alpha off -define dds:compression=none", Image::RGB8, 0},
        {"-alpha off -define dds:compression=dxt1", Image::BC1, BLOCK_TOLERANCE},
        {"-define dds:compression=dxt5", Image::BC3, BLOCK_TOLERANCE},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string path = tempPath("magick" + std::to_string(n++) + ".dds");
        ASSERT_EQ(run("/usr/bin/convert '" + source + "' " + c.options + " -define dds:mipmaps=3 '" + path + "'"), 0);
        OutputCapture capture;
        Image image = Image::loadDDS(path.c_str());
        capture.text();
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getFormat(), c.format);
        EXPECT_EQ(image.getWidth(), 64);
        EXPECT_EQ(image.getHeight(), 32);
        // The option counts the levels below the top one: 64x32, then 32x16, 16x8 and 8x4.
        EXPECT_EQ(image.getMips(), 4);
        Image rgba = image.convert(Image::RGBA8);
        ASSERT_TRUE(rgba.isValid());
        // ImageMagick decodes the same DDS file here, not the source picture, so the loss from
        // compression does not count; only the two decoders are compared.
        expectNear(level(rgba, 0, 0), magickRGBA(path), c.tolerance);
    }
}

// What we write, ImageMagick opens with the same pixels
TEST(DdsWrite, ImageMagickReadsOurFiles) {
    const int formats[] = {Image::RGBA8, Image::RGB8, Image::BC1, Image::BC3};
    for (int format : formats) {
        SCOPED_TRACE(format);
        Image image = filled(Image::IMAGE_2D, format, 16, 8, 1, 2);
        // BC3 needs no such step, because its colour blocks have four colours whichever end colour
        // is larger.
        if (format == Image::BC1) {
            // Four-colour blocks only: the transparent entry of three-colour blocks is read differently by tools
            for (int i = 0; i < 8; ++i) {
                unsigned char* b = image.getData(0) + 8 * i;
                // The end colours are 16-bit numbers, low byte first. Bytes 34 12 78 56 in hex
                // mean 0x1234 and 0x5678; the first is not larger, so the two pairs change places.
                if ((b[0] | b[1] << 8) <= (b[2] | b[3] << 8)) std::swap(b[0], b[2]), std::swap(b[1], b[3]);
                if (b[0] == b[2] && b[1] == b[3]) b[0] ^= 1;
            }
        }
        const std::string path = tempPath("ours" + std::to_string(format) + ".dds");
        ASSERT_TRUE(image.saveDDS(path.c_str()));
        int w = 0, h = 0;
        const Bytes theirs = magickRGBA(path, &w, &h);
        EXPECT_EQ(w, 16);
        EXPECT_EQ(h, 8);
        Image rgba = image.convert(Image::RGBA8);
        expectNear(level(rgba, 0, 0), theirs, image.isCompressed() ? BLOCK_TOLERANCE : 0);
    }
}

} // namespace

namespace {

// A damaged file may be refused or still load, but a loaded image must have data for every face
// and level it claims. The fixed noise seed makes a failure repeatable.
TEST(DdsRead, RandomHeaderDamageIsHandled) {
    Image cube = filled(Image::IMAGE_CUBE, Image::BC3, 8, 8, 1, 4);
    const std::string path = tempPath("damage.dds");
    ASSERT_TRUE(cube.saveDDS(path.c_str()));
    const Bytes valid = readBytes(path);
    const Bytes seeds = noise(3000 * 2, 5);
    OutputCapture capture;
    for (size_t i = 0; i < 3000; ++i) {
        Bytes file = valid;
        // Damage one header field at a time, with small and large values alike
        const size_t field = 4 * (1 + seeds[2 * i] % 31);
        // Seed bytes come in pairs, one for the field and one for the value. Fields run from
        // offset 4 to 124, so the magic stays whole and the write stays inside the header. A value
        // byte below 128 is used as it is; 128 gives 0xffffffff and 159 shifts that by 31, down to
        // 1.
        put32(file, field, seeds[2 * i + 1] < 128 ? seeds[2 * i + 1] : 0xffffffffu >> (seeds[2 * i + 1] % 32));
        Image image = Image::loadDDS(file.data(), (unsigned)file.size());
        if (image.isValid()) {
            for (int l = 0; l < image.getMips(); ++l)
                for (int f = 0; f < image.getFaceCount(); ++f) EXPECT_NE(image.getData(f, l), nullptr);
        }
    }
    capture.text();
}

} // namespace
