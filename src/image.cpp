/*
 * Holds pixel data as separately allocated face and mip levels, and sizes, flips, trims, copies
 * and converts them. One table of format properties drives the size calculations and the choice
 * between plain pixels and 4x4 blocks. Conversion first decodes a block level to 8-bit channels,
 * then picks channels from the result, while flipping rearranges blocks in place without decoding
 * them. The methods share a flat pointer array ordered level by level, with all faces of a level
 * side by side, and the image frees those buffers with delete[].
 */
#include "image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace base {

namespace {

// A plain format has bytes per pixel and zero blockBytes; a block format has the reverse. Code
// here tests blockBytes to choose between row and block arithmetic.
struct FormatInfo {
    int bytes;
    int channels;
    int channelType;
    int blockBytes;
};

// Indexed directly by format number, so the row order has to match the format constants. A format
// added after R32F also needs the upper bound in info() moved.
const FormatInfo s_formats[] = {
    {0, 0, 0, 0},  // NONE
    {1, 1, 1, 0},  // R8
    {2, 2, 1, 0},  // RG8
    {3, 3, 1, 0},  // RGB8
    {4, 4, 1, 0},  // RGBA8
    {0, 3, 0, 8},  // BC1
    {0, 4, 0, 16}, // BC2
    {0, 4, 0, 16}, // BC3
    {0, 1, 0, 8},  // BC4
    {0, 2, 0, 16}, // BC5
    {2, 1, 2, 0},  // R16
    {2, 1, 3, 0},  // R16F
    {4, 1, 4, 0},  // R32F
};

// Numbers outside the table yield an all-zero entry, so an unknown format gets a size of 0 rather
// than an out-of-bounds read.
inline const FormatInfo& info(int format) {
    static const FormatInfo none = {0, 0, 0, 0};
    return format >= 0 && format <= Image::R32F ? s_formats[format] : none;
}

// Halves once per level and stops at 1: a size of 20 gives 5 at level 2 and 1 at level 5, where
// the shift alone would give 0.
inline int levelDim(int size, int level) { return std::max(1, size >> level); }

// ---- Block decoding ----------------------------------------------------------------------------------------------

// Expands a 5:6:5 colour to 8 bits per channel, rounding down
inline void unpack565(unsigned c, unsigned* rgb) {
    // Multiplying before dividing keeps the full range: 31 becomes 255 and 16 becomes 131.
    rgb[0] = ((c >> 11) & 31) * 255 / 31;
    rgb[1] = ((c >> 5) & 63) * 255 / 63;
    rgb[2] = (c & 31) * 255 / 31;
}

// Colour half of a BC1/BC2/BC3 block. BC1 blocks whose first end colour does not exceed the second use the
// three-colour mode with a transparent black fourth entry; the colour half of BC2 and BC3 always has four colours.
// C output channels (3 or 4) with a pixel stride of S bytes.
template<int C, int S>
inline void decodeColourBlock(const unsigned char* block, unsigned char* out, size_t rowStride, bool allowThree) {
    // End colours are little-endian 16-bit values, and their packed form is what the mode test
    // below compares, not their expanded channels.
    unsigned c0 = block[0] | block[1] << 8;
    unsigned c1 = block[2] | block[3] << 8;
    unsigned a[3], b[3];
    unsigned char palette[4][4];
    unpack565(c0, a);
    unpack565(c1, b);
    for (int i = 0; i < 3; ++i) {
        palette[0][i] = (unsigned char)a[i];
        palette[1][i] = (unsigned char)b[i];
    }
    palette[0][3] = palette[1][3] = palette[2][3] = palette[3][3] = 255;
    if (c0 > c1 || !allowThree) {
        for (int i = 0; i < 3; ++i) {
            // Entries 2 and 3 lie one and two thirds of the way from the first colour to the
            // second: 255 and 0 give 170 and 85.
            palette[2][i] = (unsigned char)((2 * a[i] + b[i]) / 3);
            palette[3][i] = (unsigned char)((a[i] + 2 * b[i]) / 3);
        }
    } else {
        for (int i = 0; i < 3; ++i) {
            palette[2][i] = (unsigned char)((a[i] + b[i]) / 2);
            palette[3][i] = 0;
        }
        // Reaches the output only when C is 4; with three channels such a pixel is simply black.
        palette[3][3] = 0;
    }
    for (int y = 0; y < 4; ++y) {
        // One byte per row, two bits per pixel, with the leftmost pixel in the lowest bits.
        unsigned bits = block[4 + y];
        unsigned char* p = out + y * rowStride;
        for (int x = 0; x < 4; ++x, bits >>= 2, p += S) {
            const unsigned char* c = palette[bits & 3];
            // Writes C bytes but steps S, so BC2 and BC3 leave the fourth byte of each pixel for
            // the alpha decoder.
            for (int i = 0; i < C; ++i) p[i] = c[i];
        }
    }
}

// Eight-value interpolated block (BC3 alpha, BC4, BC5 channels) written to one channel with pixel stride S
template<int S> inline void decodeAlphaBlock(const unsigned char* block, unsigned char* out, size_t rowStride) {
    unsigned a0 = block[0], a1 = block[1];
    unsigned char v[8];
    v[0] = (unsigned char)a0;
    v[1] = (unsigned char)a1;
    // The order of the end values selects the mode, and equal values fall into the second one.
    if (a0 > a1) {
        // Six steps between the ends: 255 and 0 give 218 for v[2] down to 36 for v[7].
        for (int i = 1; i < 7; ++i) v[i + 1] = (unsigned char)(((7 - i) * a0 + i * a1) / 7);
    } else {
        // Four steps between the ends, with exact 0 and 255 added: 0 and 255 give 51, 102, 153 and
        // 204 in v[2] to v[5].
        for (int i = 1; i < 5; ++i) v[i + 1] = (unsigned char)(((5 - i) * a0 + i * a1) / 5);
        v[6] = 0;
        v[7] = 255;
    }
    // Sixteen 3-bit indices fill 48 bits and straddle byte borders, so they are gathered into one
    // integer and consumed from the low end across all four rows.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= (uint64_t)block[2 + i] << (8 * i);
    for (int y = 0; y < 4; ++y) {
        unsigned char* p = out + y * rowStride;
        for (int x = 0; x < 4; ++x, bits >>= 3, p += S) *p = v[bits & 7];
    }
}

// Explicit 4-bit alpha of BC2
template<int S> inline void decodeExplicitAlpha(const unsigned char* block, unsigned char* out, size_t rowStride) {
    for (int y = 0; y < 4; ++y) {
        unsigned bits = block[2 * y] | block[2 * y + 1] << 8;
        unsigned char* p = out + y * rowStride;
        // Multiplying by 17 spreads 4 bits over the whole byte range: 15 becomes 255 and 8 becomes
        // 136.
        for (int x = 0; x < 4; ++x, bits >>= 4, p += S) *p = (unsigned char)((bits & 15) * 17);
    }
}

// Unsigned normal z from two channels that store x and y as n * 0.5 + 0.5
struct NormalZTable {
    unsigned char z[256][256];
    NormalZTable() {
        for (int r = 0; r < 256; ++r) {
            for (int g = 0; g < 256; ++g) {
                float x = r / 127.5f - 1.f, y = g / 127.5f - 1.f;
                // Rounded bytes can describe a vector longer than 1, such as both channels at 0;
                // the clamp keeps the square root's argument from going negative.
                float n = std::sqrt(std::max(0.f, 1.f - x * x - y * y));
                // Since n runs from 0 to 1, the result runs from 128 to 255; the last 0.5 rounds
                // to nearest, and 255.5 still truncates to 255.
                z[r][g] = (unsigned char)(n * 127.5f + 127.5f + 0.5f);
            }
        }
    }
};

// Expects three bytes per pixel with x and y already written, and fills in the third. The table is
// built on the first call and kept for later ones.
void reconstructZ(unsigned char* pixels, size_t count) {
    static const NormalZTable table;
    for (size_t i = 0; i < count; ++i, pixels += 3) pixels[2] = table.z[pixels[0]][pixels[1]];
}

template<int Format, int C> void decodeBlock(const unsigned char* block, unsigned char* out, size_t rowStride) {
    if constexpr (Format == Image::BC1) {
        decodeColourBlock<C, C>(block, out, rowStride, true);
    } else if constexpr (Format == Image::BC2) {
        // The colour half sits in the second 8 bytes, after the alpha. Both decoders write into
        // the same four-byte pixels, alpha at offset 3.
        decodeColourBlock<3, 4>(block + 8, out, rowStride, false);
        decodeExplicitAlpha<4>(block, out + 3, rowStride);
    } else if constexpr (Format == Image::BC3) {
        decodeColourBlock<3, 4>(block + 8, out, rowStride, false);
        decodeAlphaBlock<4>(block, out + 3, rowStride);
    } else if constexpr (Format == Image::BC4) {
        decodeAlphaBlock<1>(block, out, rowStride);
    } else {
        // With C at 3 the two channels land in bytes 0 and 1, and byte 2 stays unset until
        // reconstructZ runs.
        decodeAlphaBlock<C>(block, out, rowStride);
        decodeAlphaBlock<C>(block + 8, out + 1, rowStride);
    }
}

// Decodes whole blocks straight into the output; edge blocks go through a 4x4 scratch block
template<int Format, int C>
void decodeBlocks(const unsigned char* src, unsigned char* dst, int width, int height, int depth) {
    constexpr int blockBytes = (Format == Image::BC1 || Format == Image::BC4) ? 8 : 16;
    // Rounds up, because a partly used block is still stored whole: a width of 6 takes 2 blocks.
    const int bw = (width + 3) / 4, bh = (height + 3) / 4;
    const size_t rowStride = (size_t)width * C;
    unsigned char scratch[16 * C];
    for (int z = 0; z < depth; ++z) {
        unsigned char* slice = dst + (size_t)z * height * rowStride;
        for (int by = 0; by < bh; ++by) {
            const int rows = std::min(4, height - by * 4);
            // The source advances by a full block even at the edges, and through the slices
            // without padding between them.
            for (int bx = 0; bx < bw; ++bx, src += blockBytes) {
                unsigned char* out = slice + (size_t)by * 4 * rowStride + (size_t)bx * 4 * C;
                const int cols = std::min(4, width - bx * 4);
                if (rows == 4 && cols == 4) {
                    decodeBlock<Format, C>(src, out, rowStride);
                } else {
                    // A block decoder always writes 4x4 pixels, which would run past the row or
                    // the buffer here. Only the used part is copied: at width 6, the second block
                    // supplies 2 columns. Mip levels of 2x2 and 1x1 take this path too.
                    decodeBlock<Format, C>(src, scratch, 4 * C);
                    for (int y = 0; y < rows; ++y) memcpy(out + y * rowStride, scratch + y * 4 * C, (size_t)cols * C);
                }
            }
        }
    }
}

// Decodes a block level into the byte format it expands to; channels is the channel count the caller wants
unsigned char* decodeLevel(int format, const unsigned char* src, int width, int height, int depth, int channels,
                           int& decodedFormat) {
    // The result may differ from what the caller wants, since the remaining channel picking is
    // done by convertLevel. BC5 gains a rebuilt z only when more than two channels are asked for.
    int outFormat = 0;
    switch (format) {
    case Image::BC1:
        outFormat = channels > 3 ? Image::RGBA8 : Image::RGB8;
        break;
    case Image::BC2:
    case Image::BC3:
        outFormat = Image::RGBA8;
        break;
    case Image::BC4:
        outFormat = Image::R8;
        break;
    case Image::BC5:
        outFormat = channels > 2 ? Image::RGB8 : Image::RG8;
        break;
    default:
        return nullptr;
    }
    const size_t pixels = (size_t)width * height * depth;
    unsigned char* out = new (std::nothrow) unsigned char[pixels * info(outFormat).bytes];
    // Returns null here as for a format that is not a block format, leaving decodedFormat
    // untouched. On success the caller owns the buffer and frees it with delete[].
    if (!out) return nullptr;
    switch (format) {
    case Image::BC1:
        if (outFormat == Image::RGBA8)
            decodeBlocks<Image::BC1, 4>(src, out, width, height, depth);
        else
            decodeBlocks<Image::BC1, 3>(src, out, width, height, depth);
        break;
    case Image::BC2:
        decodeBlocks<Image::BC2, 4>(src, out, width, height, depth);
        break;
    case Image::BC3:
        decodeBlocks<Image::BC3, 4>(src, out, width, height, depth);
        break;
    case Image::BC4:
        decodeBlocks<Image::BC4, 1>(src, out, width, height, depth);
        break;
    case Image::BC5:
        if (outFormat == Image::RGB8) {
            decodeBlocks<Image::BC5, 3>(src, out, width, height, depth);
            reconstructZ(out, pixels);
        } else {
            decodeBlocks<Image::BC5, 2>(src, out, width, height, depth);
        }
        break;
    }
    decodedFormat = outFormat;
    return out;
}

// ---- Block flipping ----------------------------------------------------------------------------------------------

// Reverses the first n 12-bit rows of a 48-bit index field of an interpolated block
inline void mirrorAlphaIndices(unsigned char* p, int n) {
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= (uint64_t)p[i] << (8 * i);
    uint64_t rows[4];
    for (int r = 0; r < 4; ++r) rows[r] = (bits >> (12 * r)) & 0xfff;
    for (int r = 0; r < n / 2; ++r) std::swap(rows[r], rows[n - 1 - r]);
    bits = rows[0] | rows[1] << 12 | rows[2] << 24 | rows[3] << 36;
    for (int i = 0; i < 6; ++i) p[i] = (unsigned char)(bits >> (8 * i));
}

// Swaps rows of stride bytes from the outside in; a middle row stays where it is.
inline void mirrorBytes(unsigned char* p, int n, int stride) {
    for (int r = 0; r < n / 2; ++r) {
        for (int i = 0; i < stride; ++i) std::swap(p[r * stride + i], p[(n - 1 - r) * stride + i]);
    }
}

// Mirrors the first n pixel rows inside one block
void mirrorBlock(int format, unsigned char* block, int n) {
    switch (format) {
    case Image::BC1:
        mirrorBytes(block + 4, n, 1);
        break;
    case Image::BC2:
        // Explicit alpha takes 2 bytes per row at the start; the colour indices take 1 byte per
        // row after 8 alpha bytes and 4 bytes of end colours.
        mirrorBytes(block, n, 2);
        mirrorBytes(block + 12, n, 1);
        break;
    case Image::BC3:
        mirrorAlphaIndices(block + 2, n);
        mirrorBytes(block + 12, n, 1);
        break;
    case Image::BC4:
        mirrorAlphaIndices(block + 2, n);
        break;
    case Image::BC5:
        mirrorAlphaIndices(block + 2, n);
        // The second channel's block begins at byte 8, and its indices follow two end values.
        mirrorAlphaIndices(block + 10, n);
        break;
    }
}

} // namespace

// ---- Construction ------------------------------------------------------------------------------------------------

Image::Image() = default;

// Takes over a given array together with its level buffers, all of which must come from new[]. A
// null array means the image allocates zeroed levels itself.
Image::Image(int type, int format, int width, int height, int depth, int mips, unsigned char** data)
    : m_type(type), m_format(format), m_width(width), m_height(height), m_depth(depth), m_mips(mips), m_data(data) {
    if (!m_data) {
        const int faces = type == IMAGE_CUBE ? 6 : 1;
        // The clamp keeps a negative mip count from becoming a huge array size.
        m_data = new unsigned char*[(size_t)faces * std::max(mips, 0)];
        for (int l = 0; l < mips; ++l) {
            const size_t size = getLevelSize(format, levelDim(width, l), levelDim(height, l), levelDim(depth, l));
            // Level comes first in the ordering: face 2 of level 1 in a cube is entry 8. Other
            // methods index by the same rule.
            for (int f = 0; f < faces; ++f) m_data[f + l * faces] = new unsigned char[size]();
        }
    }
}

// Takes ownership of pixels, which must come from new[] and hold a whole level of this format;
// null gives a zeroed buffer instead.
Image::Image(int format, int width, int height, unsigned char* pixels)
    : m_type(IMAGE_2D), m_format(format), m_width(width), m_height(height), m_depth(1), m_mips(1) {
    m_data = new unsigned char*[1];
    m_data[0] = pixels ? pixels : new unsigned char[getLevelSize(format, width, height, 1)]();
}

Image::Image(Image&& o) noexcept
    : m_type(o.m_type), m_format(o.m_format), m_width(o.m_width), m_height(o.m_height), m_depth(o.m_depth),
      m_mips(o.m_mips), m_data(o.m_data) {
    // Without this both images would free the same levels.
    o.m_data = nullptr;
}

Image& Image::operator=(Image&& o) noexcept {
    if (this != &o) {
        // Must run before the fields are overwritten, as it counts the buffers from this image's
        // own mips and faces.
        destroy();
        m_type = o.m_type;
        m_format = o.m_format;
        m_width = o.m_width;
        m_height = o.m_height;
        m_depth = o.m_depth;
        m_mips = o.m_mips;
        m_data = o.m_data;
        o.m_data = nullptr;
    }
    return *this;
}

Image::~Image() { destroy(); }

void Image::destroy() {
    if (!m_data) return;
    const int count = getFaceCount() * m_mips;
    // Entries emptied by releaseData are null, which delete[] ignores.
    for (int i = 0; i < count; ++i) delete[] m_data[i];
    delete[] m_data;
    m_data = nullptr;
}

// The image keeps ownership of the returned buffer. A face or level out of range gives null, as
// does a level that was released.
unsigned char* Image::getData(int face, int level) const {
    const int faces = getFaceCount();
    if (face < 0 || face >= faces || level < 0 || level >= m_mips) return nullptr;
    return m_data[face + level * faces];
}

// Hands the buffer to the caller, who frees it with delete[]. The emptied slot stays in place, so
// the other levels keep their indices.
unsigned char* Image::releaseData(int face, int level) {
    const int faces = getFaceCount();
    if (face < 0 || face >= faces || level < 0 || level >= m_mips) return nullptr;
    unsigned char* data = m_data[face + level * faces];
    m_data[face + level * faces] = nullptr;
    return data;
}

// ---- Format tables -----------------------------------------------------------------------------------------------

int Image::getFormatBytes(int format) { return info(format).bytes; }
int Image::getChannels(int format) { return info(format).channels; }
int Image::getChannelType(int format) { return info(format).channelType; }
// A range test, which relies on the block formats having consecutive numbers.
bool Image::isCompressedFormat(int format) { return format >= BC1 && format <= BC5; }

// Block formats are charged for whole blocks in each depth slice: a 5x5 BC1 level takes 2 * 2 * 8
// = 32 bytes, and a 1x1 level still takes 8. The casts make the products size_t, so large levels
// do not overflow int.
size_t Image::getLevelSize(int format, int width, int height, int depth) {
    const FormatInfo& f = info(format);
    if (width <= 0 || height <= 0 || depth <= 0) return 0;
    if (f.blockBytes)
        return (size_t)((width + 3) / 4) * (size_t)((height + 3) / 4) * (size_t)f.blockBytes * (size_t)depth;
    return (size_t)width * (size_t)height * (size_t)depth * (size_t)f.bytes;
}

// ---- Level operations --------------------------------------------------------------------------------------------

void Image::swapBytes(void* a, void* b, size_t size) {
    std::swap_ranges((unsigned char*)a, (unsigned char*)a + size, (unsigned char*)b);
}

void Image::flip() {
    const int faces = getFaceCount();
    for (int l = 0; l < m_mips; ++l) {
        const int w = levelDim(m_width, l), h = levelDim(m_height, l), d = levelDim(m_depth, l);
        for (int f = 0; f < faces; ++f) flipLevel(m_data[f + l * faces], w, h, d);
        // Turning a cube upside down also exchanges its top and bottom faces, entries 2 and 3 of
        // each level. Swapping the pointers avoids copying pixels.
        if (m_type == IMAGE_CUBE) std::swap(m_data[2 + l * 6], m_data[3 + l * 6]);
    }
}

void Image::flipLevel(unsigned char* data, int width, int height, int depth) const {
    if (!data || width <= 0 || height <= 0 || depth <= 0) return;
    const FormatInfo& f = info(m_format);
    if (!f.blockBytes) {
        const size_t row = (size_t)width * f.bytes;
        for (int z = 0; z < depth; ++z) {
            unsigned char* slice = data + (size_t)z * height * row;
            // An odd height leaves the middle row alone: with 5 rows, 0 swaps with 4 and 1 with 3.
            for (int j = 0; j < height / 2; ++j) swapBytes(slice + j * row, slice + (height - 1 - j) * row, row);
        }
        return;
    }
    // A level shorter than a block mirrors only the rows it uses. Taller levels whose height is not a multiple of
    // four cannot be flipped exactly without re-encoding; they flip as if padded to whole blocks.
    const size_t blockRow = (size_t)((width + 3) / 4) * f.blockBytes;
    const int blockRows = (height + 3) / 4;
    const int rows = std::min(height, 4);
    for (int z = 0; z < depth; ++z) {
        unsigned char* slice = data + (size_t)z * blockRows * blockRow;
        // Whole block rows trade places first, then each block is mirrored inside. At height 8,
        // pixel row 0 moves to row 4 here and ends up in row 7 after mirrorBlock.
        for (int i = 0; i < blockRows / 2; ++i)
            swapBytes(slice + i * blockRow, slice + (blockRows - 1 - i) * blockRow, blockRow);
        for (size_t o = 0; o < blockRows * blockRow; o += f.blockBytes) mirrorBlock(m_format, slice + o, rows);
    }
}

void Image::skipLevels(int count) {
    if (!m_data || count < 1) return;
    // At least one level always survives, so an image with a single level is left unchanged.
    count = std::min(count, m_mips - 1);
    if (count < 1) return;
    const int faces = getFaceCount();
    for (int i = 0; i < count * faces; ++i) delete[] m_data[i];
    const int kept = (m_mips - count) * faces;
    // Levels are stored largest first, so dropping them means removing the front of the array.
    // Source and destination can overlap, hence memmove.
    memmove(m_data, m_data + count * faces, kept * sizeof(unsigned char*));
    // The array keeps its length; clearing the tail removes pointers that are now duplicated or
    // already freed.
    for (int i = kept; i < m_mips * faces; ++i) m_data[i] = nullptr;
    // The first kept level becomes the base: 256x64 with two levels skipped is 64x16.
    m_width = levelDim(m_width, count);
    m_height = levelDim(m_height, count);
    m_depth = levelDim(m_depth, count);
    m_mips -= count;
}

void Image::removeMipmaps() {
    if (!m_data || m_mips < 2) return;
    const int faces = getFaceCount();
    // Starting at faces spares level 0 of every face.
    for (int i = faces; i < m_mips * faces; ++i) {
        delete[] m_data[i];
        m_data[i] = nullptr;
    }
    // Set last, because the loop above still needs the old count.
    m_mips = 1;
}

// Returns an independent copy of one level as a single-level image; a cube face becomes a 2D
// image. A missing level or a NONE format gives an empty image.
Image Image::extract(int face, int level) const {
    const unsigned char* src = getData(face, level);
    if (!src || m_format == NONE) return Image();
    const int w = levelDim(m_width, level), h = levelDim(m_height, level), d = levelDim(m_depth, level);
    const size_t size = getLevelSize(m_format, w, h, d);
    unsigned char** data = new unsigned char*[1];
    data[0] = new unsigned char[size];
    memcpy(data[0], src, size);
    return Image(m_type == IMAGE_CUBE ? IMAGE_2D : m_type, m_format, w, h, d, 1, data);
}

// Converts all levels or none. Block formats are refused as targets, since nothing here encodes
// blocks.
Image Image::convert(int format, const char* swizzle) const {
    if (!m_data || isCompressedFormat(format)) return Image();
    const int count = getFaceCount() * m_mips;
    const int faces = getFaceCount();
    unsigned char** data = new unsigned char*[count]();
    for (int i = 0; i < count; ++i) {
        // Undoes the storage order: entry 13 of a cube belongs to level 2.
        const int l = i / faces;
        data[i] = convertLevel(*this, m_data[i], levelDim(m_width, l), levelDim(m_height, l), levelDim(m_depth, l),
                               format, swizzle);
        if (!data[i]) {
            // One failed level discards those already converted, so the caller never receives a
            // partial image. A level taken by releaseData also fails this way.
            for (int j = 0; j < i; ++j) delete[] data[j];
            delete[] data;
            return Image();
        }
    }
    return Image(m_type, format, m_width, m_height, m_depth, m_mips, data);
}

// Returns a new[] buffer that the caller owns, or null when the input, the format pair or the
// allocation fails. The image supplies only the source format.
unsigned char* Image::convertLevel(const Image& image, const unsigned char* data, int width, int height, int depth,
                                   int format, const char* swizzle) {
    if (!data || width <= 0 || height <= 0 || depth <= 0) return nullptr;
    if (isCompressedFormat(format) || format <= NONE || format > R32F) return nullptr;
    const int targetChannels = getChannels(format);

    // Swizzle: one letter per target channel; missing letters keep the default order
    char letters[4] = {'r', 'g', 'b', 'a'};
    bool swizzled = false;
    if (swizzle) {
        for (int i = 0; i < targetChannels && swizzle[i]; ++i) {
            letters[i] = swizzle[i];
            // A swizzle that spells out the default order does not count, so "rgba" can still take
            // the direct paths below.
            swizzled |= letters[i] != "rgba"[i];
        }
    }

    int srcFormat = image.getFormat();
    const size_t pixels = (size_t)width * height * depth;
    std::unique_ptr<unsigned char[]> decoded;
    if (isCompressedFormat(srcFormat)) {
        // The format goes in by value while srcFormat receives the decoded one, so from here on
        // the source is treated as plain pixels.
        decoded.reset(decodeLevel(srcFormat, data, width, height, depth, targetChannels, srcFormat));
        if (!decoded) return nullptr;
        // The decoder already produced the target, so its buffer is passed on without another
        // copy.
        if (srcFormat == format && !swizzled) return decoded.release();
        data = decoded.get();
    } else if (srcFormat == format && !swizzled) {
        // This plain copy also serves the 16-bit and float formats, which the channel test below
        // turns away.
        const size_t size = getLevelSize(format, width, height, depth);
        unsigned char* out = new (std::nothrow) unsigned char[size];
        if (out) memcpy(out, data, size);
        return out;
    }

    // Channel picking works on 8-bit channels only
    if (getChannelType(srcFormat) != 1 || getChannelType(format) != 1) return nullptr;

    const int srcChannels = getChannels(srcFormat);
    int map[4]; // source channel per target channel; -1 for opaque alpha
    for (int i = 0; i < targetChannels; ++i) {
        int c = 0;
        switch (letters[i]) {
        case 'g':
            c = 1;
            break;
        case 'b':
            c = 2;
            break;
        case 'a':
            c = 3;
            break;
        default:
            c = 0;
            break;
        }
        if (c >= srcChannels) {
            // Alpha from a two-channel source is its second channel (luminance with alpha); a colour source
            // without alpha is opaque. Any other missing channel repeats the first.
            if (c == 3 && srcChannels == 2)
                c = 1;
            else if (c == 3 && srcChannels == 3)
                c = -1;
            else
                c = 0;
        }
        // RGB8 to RGBA8 gives 0, 1, 2, -1, and R8 to RGBA8 repeats channel 0 four times, alpha
        // included.
        map[i] = c;
    }

    unsigned char* out = new (std::nothrow) unsigned char[pixels * targetChannels];
    if (out) {
        const unsigned char* s = data;
        unsigned char* t = out;
        if (srcChannels == 4 && targetChannels == 4 && map[0] == 2 && map[1] == 1 && map[2] == 0 && map[3] == 3) {
            // Red-blue exchange, the common case
            for (size_t p = 0; p < pixels; ++p, s += 4, t += 4) {
                uint32_t v;
                // Copying through memcpy avoids any alignment demand on the pixel buffers.
                memcpy(&v, s, 4);
                // Bytes 1 and 3 stay while bytes 0 and 2 trade places, taking little-endian order:
                // 0x44332211 becomes 0x44112233.
                v = (v & 0xff00ff00u) | ((v & 0xffu) << 16) | ((v >> 16) & 0xffu);
                memcpy(t, &v, 4);
            }
        } else {
            for (size_t p = 0; p < pixels; ++p, s += srcChannels) {
                for (int i = 0; i < targetChannels; ++i) *t++ = map[i] < 0 ? 255 : s[map[i]];
            }
        }
    }
    return out;
}

} // namespace base
