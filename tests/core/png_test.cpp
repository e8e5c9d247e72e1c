/*
 * Checks PNG reading and writing against libpng, ImageMagick and the source rows. Test files are
 * built from a PngSpec by makePng(), assembled chunk by chunk, or produced by /usr/bin/convert,
 * and some are then damaged on purpose. decode() returns the image together with what was printed
 * while it loaded, and pixels() extracts the bytes to compare. Random data comes from fixed seeds,
 * and files on disk go to temporary paths.
 */
#include "output.h"
#include "image_helpers.h"
#include "image.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>

using base::Image;

namespace {

// A loaded image and the text printed during the load, kept together so that a failed check can
// show the decoder's own message.
struct Decoded {
    Image image;
    std::string output;
};

Decoded decode(const Bytes& file, bool onePixel = false) {
    // The capture has to start before the load and last until its text is taken, or messages would
    // be missed.
    OutputCapture capture;
    Image image = Image::loadPNG(file.data(), (unsigned)file.size(), onePixel);
    return {std::move(image), capture.text()};
}

// Call this only on a valid image, as the tests ensure by asserting isValid() first. The length
// follows from the image's own format and size, so a wrong channel count shows up as a mismatch
// too.
Bytes pixels(const Image& image) {
    const size_t size = Image::getLevelSize(image.getFormat(), image.getWidth(), image.getHeight(), 1);
    return Bytes(image.getData(0), image.getData(0) + size);
}

Bytes randomPalette(int entries) { return noise(entries * 3, 99); }

// Rows of random samples; palette indices stay below the palette size
Bytes randomRows(const PngSpec& spec, int paletteSize, uint32_t seed) {
    // Samples per pixel, indexed by PNG colour type: grey 1, RGB 3, palette index 1, grey with
    // alpha 2, RGBA 4. Types 1 and 5 do not exist and hold 0.
    static const int channels[7] = {1, 0, 3, 1, 2, 0, 4};
    // Rows are padded to whole bytes: 13 pixels of 1 bit are 13 bits, and (13 + 7) / 8 gives 2
    // bytes.
    const size_t row = ((size_t)spec.width * spec.depth * channels[spec.colour] + 7) / 8;
    Bytes rows = noise(row * spec.height, seed);
    // Plain noise would contain indices past the palette, which the decoder refuses, so each index
    // is reduced in place.
    if (spec.colour == 3) {
        const int perByte = 8 / spec.depth;
        for (int y = 0; y < spec.height; ++y) {
            for (int x = 0; x < spec.width; ++x) {
                unsigned char& b = rows[y * row + x / perByte];
                // The leftmost pixel sits in the highest bits. At depth 2, x = 1 gives a shift of
                // 8 - 2 * 2 = 4 and a mask of 3, which selects bits 5 and 4.
                const int shift = 8 - spec.depth * (x % perByte + 1), mask = (1 << spec.depth) - 1;
                const int index = ((b >> shift) & mask) % paletteSize;
                // Clears one sample and writes the new index, leaving its neighbours in the byte
                // as they are. Padding bits at the end of a row keep their noise, so a decoder
                // that took them for pixels would be noticed.
                b = (unsigned char)((b & ~(mask << shift)) | index << shift);
            }
        }
    }
    return rows;
}

// Palettes are expanded to colours, with alpha added only when the file has a transparency chunk.
// Depth matters just for grey, where 16 bits are kept.
int expectedFormat(int colour, int depth, bool transparency) {
    switch (colour) {
    case 0:
        return depth == 16 ? Image::R16 : Image::R8;
    case 2:
        return Image::RGB8;
    case 3:
        return transparency ? Image::RGBA8 : Image::RGB8;
    case 4:
        return Image::RG8;
    default:
        return Image::RGBA8;
    }
}

// Every supported colour type and depth under every filter, against libpng on the same bytes
TEST(PngDecode, MatchesLibpngForEveryTypeDepthAndFilter) {
    struct Case {
        int colour, depth;
        bool transparency;
    };
    const Case cases[] = {{0, 8, false}, {0, 16, false}, {2, 8, false}, {3, 1, false}, {3, 2, true},
                          {3, 4, true},  {3, 8, false},  {3, 8, true},  {4, 8, false}, {6, 8, false}};
    // Filters 0 to 4 each on their own, then all five mixed within one file.
    const std::vector<std::vector<int>> filterSets = {{0}, {1}, {2}, {3}, {4}, {4, 3, 2, 1, 0}};
    uint32_t seed = 1;
    for (const Case& c : cases) {
        for (const auto& filters : filterSets) {
            PngSpec spec;
            // 13 is odd, so packed rows end inside a byte at depths 1, 2 and 4: 13 pixels of 4
            // bits take 6.5 bytes.
            spec.width = 13;
            spec.height = 7;
            spec.colour = c.colour;
            spec.depth = c.depth;
            spec.filters = filters;
            spec.idatSize = filters.size() > 1 ? 9 : 0; // several image data chunks
            // One entry fewer than a small depth can address: 3 at 2 bits and 15 at 4 bits. At 1
            // bit a single entry is left, so all indices become 0. Colour types without a palette
            // do not use the number.
            const int paletteSize = c.depth == 8 ? 200 : (1 << c.depth) - 1;
            if (c.colour == 3) spec.palette = randomPalette(paletteSize);
            // Indices from 3 upwards have no alpha of their own and count as opaque.
            if (c.transparency) spec.transparency = {0, 128, 7}; // shorter than the palette
            spec.rows = randomRows(spec, paletteSize, seed++);
            const Bytes file = makePng(spec);
            SCOPED_TRACE(testing::Message() << "colour " << c.colour << " depth " << c.depth << " filter " << filters[0]
                                            << " of " << filters.size());

            int w = 0, h = 0;
            const Bytes expected = libpngDecode(file, &w, &h);
            // Without reference pixels from libpng the comparison below would prove nothing.
            ASSERT_FALSE(expected.empty());
            Decoded d = decode(file);
            ASSERT_TRUE(d.image.isValid()) << d.output;
            EXPECT_EQ(d.output, "");
            EXPECT_EQ(d.image.getFormat(), expectedFormat(c.colour, c.depth, c.transparency));
            EXPECT_EQ(d.image.getWidth(), w);
            EXPECT_EQ(d.image.getHeight(), h);
            EXPECT_EQ(d.image.getMips(), 1);
            EXPECT_EQ(pixels(d.image), expected);
        }
    }
}

// Files from another encoder: the colour type each command should produce, checked in the header
TEST(PngDecode, MatchesLibpngOnImageMagickFiles) {
    const std::string source = tempPath("source.png");
    // The gradient becomes the alpha channel of a coloured plasma image, so that alpha varies as
    // well as colour. The fixed -seed keeps the plasma the same between runs.
    ASSERT_EQ(run("/usr/bin/convert -size 61x37 -seed 7 plasma:fractal \\( -size 61x37 gradient: \\) -compose "
                  "CopyOpacity -composite PNG32:'" +
                  source + "'"),
              0);
    struct Case {
        // Ends in an output prefix such as PNG24:, which has to touch the quoted path appended
        // after it in the command.
        const char* options;
        int colour, depth;
    };
    const Case cases[] = {
        {"-alpha off PNG24:", 2, 8},
        {"PNG32:", 6, 8},
        {"-alpha off -colors 200 PNG8:", 3, 8},
        {"-colors 12 PNG8:", 3, 8},
        {"-alpha off -colors 2 -define png:bit-depth=1 -define png:color-type=3 PNG8:", 3, 1},
        {"-alpha off -colors 4 -define png:bit-depth=2 -define png:color-type=3 PNG8:", 3, 2},
        {"-alpha off -colors 16 -define png:bit-depth=4 -define png:color-type=3 PNG8:", 3, 4},
        {"-alpha off -colorspace Gray -depth 8 -define png:color-type=0 PNG:", 0, 8},
        {"-alpha off -colorspace Gray -depth 16 -define png:color-type=0 PNG:", 0, 16},
        {"-colorspace Gray -depth 8 -define png:color-type=4 PNG:", 4, 8},
        {"-alpha off -define png:compression-filter=1 PNG24:", 2, 8},
        {"-alpha off -define png:compression-filter=2 PNG24:", 2, 8},
        {"-alpha off -define png:compression-filter=3 PNG24:", 2, 8},
        {"-alpha off -define png:compression-filter=4 PNG24:", 2, 8},
        {"-define png:compression-filter=5 PNG32:", 6, 8},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string path = tempPath("magick" + std::to_string(n++) + ".png");
        ASSERT_EQ(run("/usr/bin/convert '" + source + "' " + c.options + "'" + path + "'"), 0);
        const Bytes file = readBytes(path);
        // 33 bytes are the 8-byte signature and the 25-byte header chunk, so the header fields
        // read below are present.
        ASSERT_GT(file.size(), 33u);
        // Signature, chunk length, chunk type, width and height take 8 + 4 + 4 + 4 + 4 = 24 bytes,
        // so the bit depth is at 24 and the colour type at 25. Checking them proves that convert
        // wrote the kind of file the case is about.
        EXPECT_EQ(file[24], c.depth);
        EXPECT_EQ(file[25], c.colour);
        const Bytes expected = libpngDecode(file);
        Decoded d = decode(file);
        ASSERT_TRUE(d.image.isValid()) << d.output;
        EXPECT_EQ(pixels(d.image), expected);
    }
}

TEST(PngDecode, InterlacedFilesAreRefused) {
    const std::string path = tempPath("interlaced.png");
    ASSERT_EQ(run("/usr/bin/convert -size 16x16 gradient:red-blue -interlace PNG PNG24:'" + path + "'"), 0);
    const Bytes file = readBytes(path);
    // Byte 28 is the interlace method, the last field of the header. Checking it first shows that
    // interlacing is really present in the refused file.
    ASSERT_EQ(file[28], 1);
    Decoded d = decode(file);
    EXPECT_FALSE(d.image.isValid());
    EXPECT_NE(d.output.find("Interlaced"), std::string::npos) << d.output;
}

TEST(PngDecode, DamagedCrcIsReportedAndTheImageStillDecodes) {
    PngSpec spec;
    spec.width = 5;
    spec.height = 3;
    // 45 bytes are 5 x 3 pixels of 3 bytes.
    spec.rows = noise(45, 3);
    Bytes file = makePng(spec);
    // The last byte of the IDAT chunk's CRC sits just before the 12-byte IEND chunk
    file[file.size() - 13] ^= 0x5a;
    Decoded d = decode(file);
    // The comparison is exact, so this must be the only message: a chunk checksum error is
    // reported but does not stop the load.
    EXPECT_EQ(d.output, "CRC check failed on block IDAT\n");
    ASSERT_TRUE(d.image.isValid());
    EXPECT_EQ(pixels(d.image), spec.rows);
}

TEST(PngDecode, OnePixelModeGivesBackgroundOrFirstPixel) {
    const Bytes palette = {10, 20, 30, 40, 50, 60, 70, 80, 90, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    struct Case {
        const char* name;
        int colour, depth;
        // background is the raw content of the background chunk. Grey and colour samples take two
        // bytes each, high byte first, so {0, 200, 0, 100, 0, 50} gives the pixel 200, 100, 50.
        Bytes rows, palette, transparency, background;
        // Whether the background chunk comes before the image data. One that comes after is too
        // late, and the first pixel is returned instead.
        bool backgroundFirst;
        int format;
        Bytes pixel;
    };
    // For the palette cases, background index 5 selects palette bytes 15 to 17, which are 7, 8, 9.
    // In the first-pixel case 0x42 holds index 4 in its high half, giving 4, 5, 6 and the alpha at
    // transparency[4], 99. A grey background carries no alpha, so 255 is filled in. 16-bit grey is
    // stored high byte first in the file and comes out low byte first.
    const Case cases[] = {
        {"rgb background", 2, 8, Bytes(12, 77), {}, {}, {0, 200, 0, 100, 0, 50}, true, Image::RGB8, {200, 100, 50}},
        {"rgb first pixel", 2, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {}, {}, {}, true, Image::RGB8, {1, 2, 3}},
        {"background after data",
         2,
         8,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         {},
         {},
         {0, 9, 0, 9, 0, 9},
         false,
         Image::RGB8,
         {1, 2, 3}},
        // The background index is a whole byte, whatever the bit depth of the pixels
        {"4-bit palette background", 3, 4, {0x12, 0x34}, palette, {}, {5}, true, Image::RGB8, {7, 8, 9}},
        {"4-bit palette first pixel",
         3,
         4,
         {0x42, 0x00},
         palette,
         {0, 1, 2, 3, 99},
         {},
         true,
         Image::RGBA8,
         {4, 5, 6, 99}},
        {"grey with alpha background", 4, 8, Bytes(8, 1), {}, {}, {0, 33}, true, Image::RG8, {33, 255}},
        {"16-bit grey first pixel", 0, 16, {0x12, 0x34, 0, 0, 0, 0, 0, 0}, {}, {}, {}, true, Image::R16, {0x34, 0x12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PngSpec spec;
        spec.width = 2;
        spec.height = 2;
        spec.colour = c.colour;
        spec.depth = c.depth;
        spec.rows = c.rows;
        // With the Paeth filter the first pixel has no neighbour to the left or above, so it is
        // predicted from zeros.
        spec.filters = {4};
        spec.palette = c.palette;
        spec.transparency = c.transparency;
        spec.background = c.background;
        spec.backgroundFirst = c.backgroundFirst;
        Decoded d = decode(makePng(spec), true);
        ASSERT_TRUE(d.image.isValid()) << d.output;
        EXPECT_EQ(d.image.getWidth(), 1);
        EXPECT_EQ(d.image.getHeight(), 1);
        EXPECT_EQ(d.image.getFormat(), c.format);
        EXPECT_EQ(pixels(d.image), c.pixel);
    }

    // The first pixel is whole even when the image data comes a byte per chunk.
    PngSpec split;
    split.width = 3;
    split.height = 2;
    split.colour = 6;
    split.rows = noise(24, 4);
    split.filters = {1};
    // One byte per chunk spreads the zlib header, the filter byte and the pixel over many chunks,
    // so the decoder has to keep its inflate state between them before it can return a pixel.
    split.idatSize = 1;
    Decoded d = decode(makePng(split), true);
    ASSERT_TRUE(d.image.isValid()) << d.output;
    EXPECT_EQ(pixels(d.image), Bytes(split.rows.begin(), split.rows.begin() + 4));
}

// Builds the signature and the header chunk without checking the values, so that a case can put a
// zero size or an unknown colour type into an otherwise well-formed start of a file. The caller
// adds the remaining chunks.
Bytes header(uint32_t width, uint32_t height, int depth, int colour, int interlace = 0) {
    // Sizes are stored high byte first, whatever the byte order of the machine.
    Bytes ihdr = {(unsigned char)(width >> 24),
                  (unsigned char)(width >> 16),
                  (unsigned char)(width >> 8),
                  (unsigned char)width,
                  (unsigned char)(height >> 24),
                  (unsigned char)(height >> 16),
                  (unsigned char)(height >> 8),
                  (unsigned char)height,
                  (unsigned char)depth,
                  (unsigned char)colour,
                  0,
                  0,
                  (unsigned char)interlace};
    Bytes out = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    Bytes chunk = pngChunk("IHDR", ihdr);
    out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

// Lets the cases spell out a file as header + chunk + end. The left side is taken by value and
// becomes the result, so shared pieces such as end stay unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes zlibOf(const Bytes& raw) {
    // Compressing a few bytes makes them longer, because the stream has its own header and
    // checksum. The 64 spare bytes cover that for the short inputs used here.
    Bytes out(raw.size() + 64);
    // On entry the capacity of the buffer, after compress2() the length really written, to which
    // the result is then cut.
    uLongf size = out.size();
    compress2(out.data(), &size, raw.data(), raw.size(), 6);
    out.resize(size);
    return out;
}

TEST(PngDecode, CorruptFilesGiveTheEmptyImageAndAMessage) {
    PngSpec good;
    good.width = 4;
    good.height = 4;
    good.rows = noise(48, 5);
    const Bytes valid = makePng(good);
    const Bytes end = pngChunk("IEND", {});

    PngSpec indexed;
    indexed.width = 4;
    indexed.height = 1;
    indexed.colour = 3;
    indexed.palette = {1, 2, 3, 4, 5, 6};
    indexed.rows = {0, 1, 2, 1}; // index 2 lies past the two palette entries

    // Two rows for an image one grey pixel wide, each a filter byte 0 followed by one sample: 1,
    // then 2.
    const Bytes twoRows = zlibOf({0, 1, 0, 2});
    Bytes badChecksum = twoRows;
    // The pixels still inflate correctly and pngChunk() is given the altered bytes, so only the
    // check at the end of the stream can notice. Unlike a bad chunk checksum, this refuses the
    // image.
    badChecksum.back() ^= 1; // the last byte of the stream's Adler-32

    struct Case {
        const char* name;
        Bytes file;
        // A part of the expected output; an empty string skips the check of the text.
        const char* message;
    };
    // Some cases aim at arithmetic. The chunk length 0xfffffff0 added to the data position 41
    // would wrap round to 25 in 32 bits and seem to fit. 100000 x 100000 pixels of 4 bytes are
    // 40,000,000,000 bytes, too many for 32 bits. Cutting 30 bytes from the valid file removes the
    // 12-byte end chunk and 18 bytes of the image data chunk, its checksum among them. 1-bit
    // greyscale is legal PNG, but this decoder does not support it.
    const Case cases[] = {
        {"three bytes", {0x89, 'P', 'N'}, ""},
        {"bad signature", Bytes{0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0b} + Bytes(valid.begin() + 8, valid.end()),
         "Not a png image"},
        {"truncated in image data", Bytes(valid.begin(), valid.end() - 30), "Truncated png chunk IDAT"},
        {"chunk length past the end", header(4, 4, 8, 2) + Bytes{0xff, 0xff, 0xff, 0xf0, 'I', 'D', 'A', 'T', 1, 2},
         "Truncated png chunk IDAT"},
        {"no image data", header(4, 4, 8, 2) + end, "Missing png image data"},
        {"no header", Bytes(valid.begin(), valid.begin() + 8) + pngChunk("IDAT", zlibOf(Bytes(13, 0))) + end,
         "Missing png header"},
        {"zero width", header(0, 4, 8, 2) + end, "Bad png image size"},
        {"size past 31 bits", header(0x80000000u, 1, 8, 2) + end, "Bad png image size"},
        {"size too large to hold", header(100000, 100000, 8, 6) + pngChunk("IDAT", zlibOf(Bytes(16, 0))) + end,
         "is larger than its data"},
        {"1-bit greyscale", header(8, 1, 1, 0) + end, "Unsupported png colour type 0 with bit depth 1"},
        {"16-bit truecolour", header(1, 1, 16, 2) + end, "Unsupported png colour type 2 with bit depth 16"},
        {"unknown colour type", header(1, 1, 8, 5) + end, "Unsupported png colour type 5"},
        {"interlaced", header(1, 1, 8, 2, 1) + end, "Interlaced"},
        {"palette index past the palette", makePng(indexed), "Png palette index 2 out of range"},
        {"indexed without palette", header(1, 1, 8, 3) + pngChunk("IDAT", zlibOf({0, 0})) + end, "Missing png palette"},
        {"bad filter", header(1, 1, 8, 0) + pngChunk("IDAT", zlibOf({5, 0})) + end, "Bad filter 5"},
        {"not a zlib stream", header(1, 1, 8, 0) + pngChunk("IDAT", {1, 2, 3, 4, 5, 6}) + end, "Inflate fail"},
        {"damaged stream checksum", header(1, 2, 8, 0) + pngChunk("IDAT", badChecksum) + end, "Inflate fail -3"},
        {"too few rows", header(1, 3, 8, 0) + pngChunk("IDAT", zlibOf({0, 7, 0, 7})) + end, "ends early"},
        {"other chunk inside the image data",
         header(1, 2, 8, 0) + pngChunk("IDAT", Bytes(twoRows.begin(), twoRows.begin() + 4)) +
             pngChunk("tEXt", {'a', 0, 'b'}) + end,
         "ends early"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d = decode(c.file);
        EXPECT_FALSE(d.image.isValid());
        if (*c.message) { EXPECT_NE(d.output.find(c.message), std::string::npos) << d.output; }
        // Every prefix of a damaged file must fail cleanly as well
        for (size_t n = 0; n < c.file.size(); n += 3) decode(Bytes(c.file.begin(), c.file.begin() + n));
    }
    // Prefixes of a valid file fail until the image data is whole; only the end marker may be missing
    const size_t imageEnd = valid.size() - 12;
    for (size_t n = 0; n < valid.size(); ++n)
        EXPECT_EQ(decode(Bytes(valid.begin(), valid.begin() + n)).image.isValid(), n >= imageEnd) << n;
}

TEST(PngFile, PathReaderReportsFailuresByPath) {
    const std::string path = tempPath("path.png");
    PngSpec spec;
    spec.width = 3;
    spec.height = 2;
    spec.colour = 6;
    spec.rows = noise(24, 8);
    writeFile(path, makePng(spec));
    Image image = Image::loadPNG(path.c_str());
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(pixels(image), spec.rows);

    // Starts after the successful load, so the text belongs to the two failing ones.
    OutputCapture capture;
    EXPECT_FALSE(Image::loadPNG(tempPath("missing.png").c_str()).isValid());
    const std::string bad = tempPath("bad.png");
    // Long enough to hold a signature, but with the wrong bytes in it.
    writeFile(bad, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    EXPECT_FALSE(Image::loadPNG(bad.c_str()).isValid());
    const std::string output = capture.text();
    // A file that is not there gives the empty image, but its path must not appear in the output.
    EXPECT_EQ(output.find("missing.png"), std::string::npos);
    EXPECT_NE(output.find("Unsupported or invalid png image " + bad + "\n"), std::string::npos) << output;
}

// An image that decodes although its file is damaged: cut after the image
// data (a cut inside or before the end chunk), or with a bad chunk checksum.
// The decoder's message cannot name the file; the path reader adds a line
// that does. An undamaged file prints nothing.
TEST(PngFile, PathReaderNamesAFileThatDecodesDespiteDamage) {
    PngSpec spec;
    spec.width = 5;
    spec.height = 3;
    spec.colour = 2;
    spec.rows = noise(45, 9);
    const Bytes valid = makePng(spec);
    Bytes badCrc = valid;
    // Steps back over the 12-byte end chunk and one byte more, to the last byte of the checksum.
    badCrc[valid.size() - 12 - 1] ^= 0x55; // the image data chunk's checksum
    struct Case {
        const char* name;
        Bytes file;
        const char* message; // the decoder's own, or null for none
    } cases[] = {
        {"whole", valid, nullptr},
        {"cut inside the end chunk", Bytes(valid.begin(), valid.end() - 5), "Truncated png file\n"},
        {"cut before the end chunk", Bytes(valid.begin(), valid.end() - 12), "Truncated png file\n"},
        {"bad checksum", badCrc, "CRC check failed on block IDAT\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tempPath("damaged.png");
        writeFile(path, c.file);
        // A new capture for each case keeps one case's messages out of the next comparison.
        OutputCapture capture;
        const Image image = Image::loadPNG(path.c_str());
        const std::string output = capture.text();
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(pixels(image), spec.rows);
        // Comparing the whole text fixes the order as well: the decoder's message first, then the
        // line with the path.
        if (!c.message) {
            EXPECT_EQ(output, "");
        } else {
            EXPECT_EQ(output, std::string(c.message) + "Warning: png image " + path + " read with errors\n");
        }
    }
}

// What we write, libpng and ImageMagick read back unchanged
TEST(PngFile, WrittenFilesOpenElsewhereWithTheSamePixels) {
    const int formats[] = {Image::R8, Image::RG8, Image::RGB8, Image::RGBA8};
    for (int format : formats) {
        SCOPED_TRACE(format);
        const int channels = Image::getChannels(format);
        const int w = 23, h = 11;
        // The format value serves as the seed, giving each format its own data.
        const Bytes source = noise((size_t)w * h * channels, format);
        // The image is given a heap copy that the test does not free itself; source stays behind
        // for the comparisons.
        unsigned char* data = new unsigned char[source.size()];
        memcpy(data, source.data(), source.size());
        Image image(format, w, h, data);
        const std::string path = tempPath("written" + std::to_string(format) + ".png");
        ASSERT_TRUE(image.savePNG(path.c_str()));

        int lw = 0, lh = 0, lc = 0;
        EXPECT_EQ(libpngDecode(readBytes(path), &lw, &lh, &lc), source);
        EXPECT_EQ(lw, w);
        EXPECT_EQ(lh, h);
        // The channel count must match too, so a grey image may not be written as RGB even though
        // it would look the same.
        EXPECT_EQ(lc, channels);

        int mw = 0, mh = 0;
        const Bytes rgba = magickRGBA(path, &mw, &mh);
        ASSERT_EQ(rgba.size(), (size_t)w * h * 4);
        EXPECT_EQ(mw, w);
        EXPECT_EQ(mh, h);
        Bytes expected;
        for (size_t p = 0; p < (size_t)w * h; ++p) {
            const unsigned char* s = source.data() + p * channels;
            // ImageMagick returns four bytes for each pixel, so the source is widened to match.
            // Grey is copied to all three colours and a missing alpha becomes 255. RG8 is written
            // as grey with alpha: (9, 40) becomes (9, 9, 9, 40).
            switch (channels) {
            case 1:
                expected.insert(expected.end(), {s[0], s[0], s[0], 255});
                break;
            case 2:
                expected.insert(expected.end(), {s[0], s[0], s[0], s[1]});
                break;
            case 3:
                expected.insert(expected.end(), {s[0], s[1], s[2], 255});
                break;
            default:
                expected.insert(expected.end(), s, s + 4);
            }
        }
        EXPECT_EQ(rgba, expected);

        Image back = Image::loadPNG(path.c_str());
        ASSERT_TRUE(back.isValid());
        EXPECT_EQ(pixels(back), source);
    }
}

TEST(PngFile, WriteFailuresReturnFalse) {
    // BC1 stores compressed 4 x 4 blocks, so there are no rows of pixels to write.
    Image bc(Image::IMAGE_2D, Image::BC1, 4, 4, 1, 1, nullptr);
    OutputCapture capture;
    EXPECT_FALSE(bc.savePNG(tempPath("bc.png").c_str()));
    EXPECT_EQ(capture.text(), "Unsupported png format for " + tempPath("bc.png") + "\n");

    EXPECT_FALSE(Image().savePNG(tempPath("empty.png").c_str()));
    Image rgb(Image::RGB8, 64, 64, nullptr);
    // The folder does not exist, so the file cannot even be opened.
    EXPECT_FALSE(rgb.savePNG(tempPath("no/such/folder.png").c_str()));
    // On Linux /dev/full opens normally but fails each write with a full-disk error. With buffered
    // output that may appear only when the file is flushed or closed, so a check of the open alone
    // would miss it.
    EXPECT_FALSE(rgb.savePNG("/dev/full"));
}

} // namespace

namespace {

// Random damage to valid files must end in a clean result, never a read or write out of bounds
TEST(PngDecode, RandomDamageIsHandled) {
    // The two files cover different paths: this one has packed indices, a palette, transparency, a
    // background and all five filters, while the second has whole-byte RGBA split over several
    // image data chunks.
    PngSpec indexed;
    indexed.width = 9;
    indexed.height = 5;
    indexed.colour = 3;
    indexed.depth = 2;
    indexed.palette = randomPalette(4);
    indexed.transparency = {0, 90};
    indexed.background = {1};
    indexed.filters = {0, 1, 2, 3, 4};
    indexed.rows = randomRows(indexed, 4, 11);
    PngSpec rgba;
    rgba.width = 6;
    rgba.height = 4;
    rgba.colour = 6;
    rgba.filters = {4, 3};
    rgba.idatSize = 20;
    rgba.rows = noise(96, 12);
    // Keeps the messages from thousands of damaged files out of the test log.
    OutputCapture capture;
    for (const Bytes& valid : {makePng(indexed), makePng(rgba)}) {
        // Three random bytes for each of the 4000 rounds.
        Bytes seeds = noise(4000 * 3, (uint32_t)valid.size());
        for (size_t i = 0; i < 4000; ++i) {
            Bytes file = valid;
            // Gives 1 to 3 flips: a byte of 200 gives 1 + 200 % 3 = 3. As k stays below 3, the
            // positions come from the same three bytes. The bit number is shared by all flips of a
            // round, and adding i * 7 moves the positions from round to round.
            const int flips = 1 + seeds[3 * i] % 3;
            for (int k = 0; k < flips; ++k)
                file[(seeds[3 * i + k] * 131 + i * 7) % file.size()] ^= (unsigned char)(1 << (seeds[3 * i + 2] % 8));
            // One round in five asks for a single pixel, so that path meets damaged data as well.
            Image image = Image::loadPNG(file.data(), (unsigned)file.size(), i % 5 == 0);
            // Either result is accepted, since some flips do no harm. An image that claims to be
            // valid must have a width and data.
            if (image.isValid()) {
                EXPECT_GT(image.getWidth(), 0);
                EXPECT_NE(image.getData(0), nullptr);
            }
        }
    }
    capture.text();
}

} // namespace
