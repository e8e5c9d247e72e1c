/*
 * Decodes PNG images held in memory into Image pixels and encodes 8-bit images back to PNG, with
 * zlib doing the compression. The decoder walks the chunks in file order: the header fixes the
 * sizes, palette and transparency are gathered, and the first image data settles the output format
 * and allocates the pixels. From then on inflated bytes collect in a staging buffer, and every row
 * completed there has its filter undone and is written to the output. Problems go to ReadingFile,
 * so loading by path can warn about an image that was decoded in spite of them.
 */
#include "image.h"
#include "readingfile.h"
#include "stream.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace base {

namespace {

const unsigned char SIGNATURE[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
// Largest decoded image accepted, so that a small file cannot ask for an unbounded allocation
constexpr uint64_t MAX_IMAGE_BYTES = 1ull << 31;
constexpr size_t STAGING_BYTES = 256 * 1024;
// Deflate expands at most about 1032 times, so a file this much smaller than its image cannot hold it
constexpr uint64_t MAX_INFLATE_RATIO = 1040;

// Reads big-endian, the byte order of PNG numbers. The first byte is cast before its shift because
// a value of 128 or more shifted by 24 would overflow a signed int.
inline uint32_t read32(const unsigned char* p) { return (uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
inline void write32(unsigned char* p, uint32_t v) {
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}
constexpr uint32_t chunkType(const char* s) {
    return (uint32_t)s[0] << 24 | (uint32_t)s[1] << 16 | (uint32_t)s[2] << 8 | (uint32_t)s[3];
}

// ---- Filters -----------------------------------------------------------------------------------------------------

inline unsigned char paeth(int a, int b, int c) {
    // These are the distances of the prediction a + b - c from a, b and c, with the sum cancelled
    // out. For a = 10, b = 20, c = 12 they are 8, 2 and 6, so b is chosen. Ties must go to a first
    // and then to b, as the encoder decided the same way.
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc) return (unsigned char)a;
    return (unsigned char)(pb <= pc ? b : c);
}

// Undoes one row's filter into out; prev is the previous output row (zeros before the first row)
template<int N>
bool unfilterRow(int filter, const unsigned char* in, const unsigned char* prev, unsigned char* out, size_t n) {
    // The first N bytes of a row have no left neighbour, which counts as zero. The other bytes may
    // read out[i - N], so the loops must run forwards over bytes already restored.
    switch (filter) {
    case 0:
        memcpy(out, in, n);
        return true;
    case 1:
        for (size_t i = 0; i < N && i < n; ++i) out[i] = in[i];
        for (size_t i = N; i < n; ++i) out[i] = (unsigned char)(in[i] + out[i - N]);
        return true;
    case 2:
        for (size_t i = 0; i < n; ++i) out[i] = (unsigned char)(in[i] + prev[i]);
        return true;
    case 3:
        for (size_t i = 0; i < N && i < n; ++i) out[i] = (unsigned char)(in[i] + (prev[i] >> 1));
        for (size_t i = N; i < n; ++i) out[i] = (unsigned char)(in[i] + ((out[i - N] + prev[i]) >> 1));
        return true;
    case 4:
        for (size_t i = 0; i < N && i < n; ++i) out[i] = (unsigned char)(in[i] + prev[i]);
        for (size_t i = N; i < n; ++i) out[i] = (unsigned char)(in[i] + paeth(out[i - N], prev[i], prev[i - N]));
        return true;
    default:
        return false;
    }
}

bool unfilter(int bpp, int filter, const unsigned char* in, const unsigned char* prev, unsigned char* out, size_t n) {
    switch (bpp) {
    case 1:
        return unfilterRow<1>(filter, in, prev, out, n);
    case 2:
        return unfilterRow<2>(filter, in, prev, out, n);
    case 3:
        return unfilterRow<3>(filter, in, prev, out, n);
    default:
        return unfilterRow<4>(filter, in, prev, out, n);
    }
}

// ---- Decoder -----------------------------------------------------------------------------------------------------

class Decoder {
public:
    // Zeroing the stream leaves zlib's allocator pointers null, which makes inflateInit use its
    // default ones.
    Decoder(bool onePixel) : m_onePixel(onePixel) { memset(&m_zs, 0, sizeof(m_zs)); }
    ~Decoder() {
        if (m_zsReady) inflateEnd(&m_zs);
        delete[] m_output;
    }

    Image decode(const unsigned char* data, size_t size);

private:
    bool header(const unsigned char* d, uint32_t length);
    bool startImage();
    bool imageData(const unsigned char* d, uint32_t length);
    bool finishRow(const unsigned char* row);
    void nextStaging();
    bool background(const unsigned char* d, uint32_t length);
    void palettePixel(unsigned index, unsigned char* out) const { memcpy(out, m_palette[index], m_outChannels); }

    // Asks for a 1x1 image: the background colour when the file gives one ahead of its data,
    // otherwise the top left pixel.
    bool m_onePixel;
    size_t m_inputSize = 0;
    z_stream m_zs;
    bool m_zsReady = false;

    uint32_t m_width = 0, m_height = 0;
    int m_depth = 0, m_colour = 0;
    int m_format = Image::NONE;
    int m_bits = 0;          // bits per pixel in the file
    int m_filterBytes = 1;   // distance of the left neighbour in filters
    int m_outChannels = 0;   // bytes per output pixel
    size_t m_rowSize = 0;    // bytes per file row, without the filter byte
    size_t m_outRowSize = 0; // bytes per output row
    unsigned char* m_output = nullptr;
    // Inflated rows (filter byte and filtered row each), many at a time: fewer inflate calls and window copies
    std::vector<unsigned char> m_staging;
    size_t m_stagingDone = 0;             // bytes of the staging buffer already unfiltered
    std::vector<unsigned char> m_rows[2]; // unfiltered current and previous rows, when output is expanded
    uint32_t m_rowsDone = 0;
    bool m_dataStarted = false;

    unsigned char m_palette[256][4];
    unsigned m_paletteSize = 0;
    bool m_hasPalette = false, m_hasTransparency = false;
    unsigned m_maxIndex = 0;
};

bool Decoder::header(const unsigned char* d, uint32_t length) {
    if (length < 13) {
        ReadingFile::report("Bad png header\n");
        return false;
    }
    m_width = read32(d);
    m_height = read32(d + 4);
    m_depth = d[8];
    m_colour = d[9];
    const int interlace = d[12];
    switch (m_colour) {
    case 0:
        if (m_depth == 8)
            m_format = Image::R8, m_bits = 8;
        else if (m_depth == 16)
            m_format = Image::R16, m_bits = 16;
        break;
    case 2:
        if (m_depth == 8) m_format = Image::RGB8, m_bits = 24;
        break;
    case 3:
        if (m_depth == 1 || m_depth == 2 || m_depth == 4 || m_depth == 8) m_format = Image::RGB8, m_bits = m_depth;
        break;
    case 4:
        if (m_depth == 8) m_format = Image::RG8, m_bits = 16;
        break;
    case 6:
        if (m_depth == 8) m_format = Image::RGBA8, m_bits = 32;
        break;
    }
    if (m_format == Image::NONE) {
        ReadingFile::report("Unsupported png colour type %d with bit depth %d\n", m_colour, m_depth);
        return false;
    }
    if (interlace != 0) {
        ReadingFile::report("Interlaced png images are not supported\n");
        return false;
    }
    if (m_width == 0 || m_height == 0 || m_width > 0x7fffffff || m_height > 0x7fffffff) {
        ReadingFile::report("Bad png image size %ux%u\n", m_width, m_height);
        return false;
    }
    // The size check above still sees the real dimensions. The first pixel depends on no later
    // byte of the image, so shrinking to 1x1 here is enough to make the rest of the decoder stop
    // after it.
    if (m_onePixel) m_width = m_height = 1;
    // Rounded up to whole bytes, so indices of 1, 2 or 4 bits use a distance of 1. A row is
    // rounded up as well: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes. The 64-bit product keeps
    // a wide image from overflowing.
    m_filterBytes = (m_bits + 7) / 8;
    m_rowSize = (size_t)(((uint64_t)m_width * m_bits + 7) / 8);
    return true;
}

// Called at the first image data, once palette and transparency are known
bool Decoder::startImage() {
    if (m_colour == 3) {
        if (!m_hasPalette) {
            ReadingFile::report("Missing png palette\n");
            return false;
        }
        if (m_hasTransparency) m_format = Image::RGBA8;
    }
    m_outChannels = Image::getFormatBytes(m_format);
    m_outRowSize = m_colour == 3 ? (size_t)m_width * m_outChannels : m_rowSize;
    // Refuses a size the file cannot hold before the pixels are allocated. A file of 100 bytes may
    // claim 100 * 1040 + 4096 = 108096 bytes, so a 1000x1000 image of 8-bit grey, 1001000 bytes
    // with its filter bytes, is turned away.
    if ((uint64_t)(m_rowSize + 1) * m_height > (uint64_t)m_inputSize * MAX_INFLATE_RATIO + 4096) {
        ReadingFile::report("Png image %ux%u is larger than its data\n", m_width, m_height);
        return false;
    }
    // The check above counts packed file rows, while 1-bit palette indices grow to 3 or 4 bytes a
    // pixel, so the output needs a limit of its own.
    if ((uint64_t)m_outRowSize * m_height > MAX_IMAGE_BYTES) {
        ReadingFile::report("Png image too large %ux%u\n", m_width, m_height);
        return false;
    }
    m_output = new (std::nothrow) unsigned char[m_outRowSize * m_height];
    if (!m_output) {
        ReadingFile::report("Png image too large %ux%u\n", m_width, m_height);
        return false;
    }
    const size_t stride = m_rowSize + 1;
    // Holds a whole number of rows, at least one and no more than the image has. RGB rows 1000
    // pixels wide take 3001 bytes, so 262144 / 3001 gives room for 87 of them; a row longer than
    // the constant gets a buffer of exactly one row.
    m_staging.resize(std::clamp<size_t>(STAGING_BYTES / stride, 1, m_height) * stride);
    // Both rows start as zeros because the first image row is filtered against a row of zeros
    // above it.
    m_rows[0].assign(m_rowSize, 0);
    m_rows[1].assign(m_rowSize, 0);
    if (inflateInit(&m_zs) != Z_OK) return false;
    m_zsReady = true;
    nextStaging();
    return true;
}

// Points the inflater at the start of the staging buffer, never past the rows still to come
void Decoder::nextStaging() {
    const size_t stride = m_rowSize + 1;
    const size_t rows = std::min<size_t>(m_staging.size() / stride, m_height - m_rowsDone);
    m_zs.next_out = m_staging.data();
    m_zs.avail_out = (uInt)(rows * stride);
    m_stagingDone = 0;
}

bool Decoder::finishRow(const unsigned char* rowData) {
    const int filter = rowData[0];
    const unsigned char* in = rowData + 1;
    // These formats have the same bytes in the file and in the output. 16-bit samples need their
    // bytes swapped and palette indices need expanding, so those rows are restored separately,
    // since filters work on the file's bytes and not on the converted ones.
    if (m_colour != 3 && m_depth != 16) {
        // Straight into the output, the previous output row serving as the row above
        unsigned char* out = m_output + m_rowsDone * m_outRowSize;
        // This path never swaps m_rows, so m_rows[1] is still the zero row it was set up as.
        const unsigned char* prev = m_rowsDone ? out - m_outRowSize : m_rows[1].data();
        if (!unfilter(m_filterBytes, filter, in, prev, out, m_rowSize)) {
            ReadingFile::report("Bad filter %d\n", filter);
            return false;
        }
    } else {
        std::swap(m_rows[0], m_rows[1]);
        unsigned char* row = m_rows[0].data();
        if (!unfilter(m_filterBytes, filter, in, m_rows[1].data(), row, m_rowSize)) {
            ReadingFile::report("Bad filter %d\n", filter);
            return false;
        }
        unsigned char* out = m_output + m_rowsDone * m_outRowSize;
        if (m_depth == 16) {
            // The file stores the high byte first, the output the low byte: 12 34 becomes 34 12.
            for (size_t i = 0; i < m_rowSize; i += 2) out[i] = row[i + 1], out[i + 1] = row[i];
        } else if (m_depth == 8) {
            // A byte can index any of the 256 entries, so the copying stays inside the palette
            // even for a bad index; the range is checked once for the whole row afterwards.
            unsigned maxIndex = 0;
            if (m_outChannels == 3) {
                for (uint32_t x = 0; x < m_width; ++x, out += 3) {
                    maxIndex = std::max<unsigned>(maxIndex, row[x]);
                    memcpy(out, m_palette[row[x]], 3);
                }
            } else {
                for (uint32_t x = 0; x < m_width; ++x, out += 4) {
                    maxIndex = std::max<unsigned>(maxIndex, row[x]);
                    memcpy(out, m_palette[row[x]], 4);
                }
            }
            m_maxIndex = std::max(m_maxIndex, maxIndex);
        } else {
            // Packed indices, most significant bits first
            const int perByte = 8 / m_depth, mask = (1 << m_depth) - 1;
            for (uint32_t x = 0; x < m_width; ++x, out += m_outChannels) {
                // For 2-bit indices and x = 5, perByte is 4, so the byte is row[1], the shift is 8
                // - 2 * 2 = 4 and the mask 3 keeps bits 5 and 4, the second index in that byte.
                const unsigned index = row[x / perByte] >> (8 - m_depth * (x % perByte + 1)) & mask;
                m_maxIndex = std::max(m_maxIndex, index);
                palettePixel(index, out);
            }
        }
        if (m_colour == 3 && m_maxIndex >= m_paletteSize) {
            ReadingFile::report("Png palette index %u out of range\n", m_maxIndex);
            return false;
        }
    }
    ++m_rowsDone;
    return true;
}

// Inflates one chunk of image data, producing every row it completes
bool Decoder::imageData(const unsigned char* d, uint32_t length) {
    // The inflater keeps its state between calls, so the compressed stream may be split between
    // chunks at any byte, even within a row.
    m_zs.next_in = (Bytef*)d;
    m_zs.avail_in = length;
    while (m_rowsDone < m_height) {
        const int result = inflate(&m_zs, Z_NO_FLUSH);
        const size_t produced = m_zs.next_out - m_staging.data(), stride = m_rowSize + 1;
        for (; produced - m_stagingDone >= stride; m_stagingDone += stride)
            if (!finishRow(m_staging.data() + m_stagingDone)) return false;
        // A damaged stream fails even when its last row came out whole: the
        // Adler-32 at its end is checked as the inflater reaches it.
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
            ReadingFile::report("Inflate fail %d\n", result);
            return false;
        }
        // The buffer was sized in whole rows, so when it is full the loop above has finished each
        // of them and nothing has to be carried over on restart.
        if (m_zs.avail_out == 0) {
            if (m_rowsDone < m_height) nextStaging();
            continue;
        }
        // The buffer still has room here. With the input used up the rest must be in the next
        // chunk; a buffer error with input left over means no progress is possible.
        if (result == Z_BUF_ERROR || (result == Z_OK && m_zs.avail_in == 0)) {
            if (m_zs.avail_in == 0) return true; // wait for the next chunk
            ReadingFile::report("Inflate fail %d\n", result);
            return false;
        }
        if (result == Z_STREAM_END) {
            ReadingFile::report("Png image data ends early\n");
            return false;
        }
    }
    return true;
}

bool Decoder::background(const unsigned char* d, uint32_t length) {
    m_outChannels = Image::getFormatBytes(m_format);
    if (m_colour == 3) {
        if (length < 1 || !m_hasPalette || d[0] >= m_paletteSize) {
            ReadingFile::report("Bad png background\n");
            return false;
        }
        if (m_hasTransparency) m_format = Image::RGBA8;
        m_outChannels = Image::getFormatBytes(m_format);
    } else if (length < (m_colour == 0 || m_colour == 4 ? 2u : 6u)) {
        ReadingFile::report("Bad png background\n");
        return false;
    }
    m_output = new unsigned char[4];
    unsigned char* out = m_output;
    // Samples are stored as two bytes each, high byte first, whatever the bit depth, so 8-bit
    // colours take the second byte: d[1], d[3] and d[5]. A palette image stores a single index
    // byte instead.
    switch (m_colour) {
    case 3:
        palettePixel(d[0], out);
        break;
    case 0:
        if (m_depth == 16)
            out[0] = d[1], out[1] = d[0];
        else
            out[0] = d[1];
        break;
    case 4:
        out[0] = d[1], out[1] = 255;
        break; // the background is opaque
    default:
        out[0] = d[1], out[1] = d[3], out[2] = d[5];
        if (m_colour == 6) out[3] = 255;
        break;
    }
    // Marks the image complete for the final check in decode.
    m_rowsDone = m_height;
    return true;
}

Image Decoder::decode(const unsigned char* data, size_t size) {
    if (size < 8 || memcmp(data, SIGNATURE, 8) != 0) {
        ReadingFile::report("Not a png image\n");
        return Image();
    }
    size_t pos = 8;
    bool haveHeader = false;
    m_inputSize = size;
    while (true) {
        // Input that ends before the end chunk is a file cut short, even
        // where the cut falls between two chunks
        if (size - pos < 8) {
            ReadingFile::report("Truncated png file\n");
            break;
        }
        const uint32_t length = read32(data + pos);
        const unsigned char* typeBytes = data + pos + 4;
        const uint32_t type = read32(typeBytes);
        // A chunk is 12 bytes besides its data: length, type and CRC. The first test keeps size -
        // pos - 12 from wrapping below zero, and together they keep pos at or below size for the
        // next round.
        if (size - pos < 12 || length > size - pos - 12) {
            ReadingFile::report("Truncated png chunk %.4s\n", (const char*)typeBytes);
            break;
        }
        const unsigned char* d = data + pos + 8;
        pos += 12 + (size_t)length;
        // The CRC covers type and data but not the length. A mismatch is reported and counted, yet
        // the chunk is still used.
        const uint32_t crc = (uint32_t)crc32(crc32(0, typeBytes, 4), d, length);
        if (crc != read32(d + length)) ReadingFile::report("CRC check failed on block %.4s\n", (const char*)typeBytes);

        if (type == chunkType("IEND")) break;
        if (type == chunkType("IHDR")) {
            if (haveHeader) continue;
            if (!header(d, length)) return Image();
            haveHeader = true;
        } else if (!haveHeader) {
            ReadingFile::report("Missing png header\n");
            return Image();
        } else if (type == chunkType("PLTE")) {
            if (m_colour != 3 || m_dataStarted) continue;
            m_paletteSize = std::min(length / 3, 256u);
            // All 256 entries are written, missing ones as opaque black, so finishRow never copies
            // from an unset entry.
            for (unsigned i = 0; i < 256; ++i) {
                const bool present = i < m_paletteSize;
                for (int c = 0; c < 3; ++c) m_palette[i][c] = present ? d[3 * i + c] : 0;
                m_palette[i][3] = 255;
            }
            m_hasPalette = true;
        } else if (type == chunkType("tRNS")) {
            // Transparency after the first image data can no longer count, as the output was
            // allocated for the channels known then.
            if (m_colour != 3 || m_dataStarted) continue;
            // Entries beyond the transparency data stay opaque
            for (unsigned i = 0; i < std::min(length, 256u); ++i) m_palette[i][3] = d[i];
            m_hasTransparency = true;
        } else if (type == chunkType("bKGD")) {
            if (m_onePixel && !m_dataStarted) {
                if (!background(d, length)) return Image();
                break;
            }
        } else if (type == chunkType("IDAT")) {
            if (m_rowsDone == m_height && m_dataStarted) break;
            if (!m_dataStarted) {
                if (!startImage()) return Image();
                m_dataStarted = true;
            }
            if (!imageData(d, length)) return Image();
        } else if (m_dataStarted && m_rowsDone < m_height) {
            // Image data must come in consecutive chunks
            ReadingFile::report("Png image data ends early\n");
            return Image();
        }
        // One pixel is enough to stop. A full image reads on to the end chunk, so a file cut short
        // after its last row is still reported though its pixels are returned.
        if (m_dataStarted && m_rowsDone == m_height && m_onePixel) break;
    }
    if (!haveHeader || m_rowsDone < m_height || !m_output) {
        ReadingFile::report("Missing png image data\n");
        return Image();
    }
    unsigned char* output = m_output;
    // Cleared so that the destructor does not free the pixels handed to the image.
    m_output = nullptr;
    return Image(m_format, (int)m_width, (int)m_height, output);
}

// ---- Encoder -----------------------------------------------------------------------------------------------------

void appendChunk(std::vector<unsigned char>& out, const char* type, const unsigned char* data, size_t length) {
    unsigned char head[8];
    write32(head, (uint32_t)length);
    memcpy(head + 4, type, 4);
    out.insert(out.end(), head, head + 8);
    if (length) out.insert(out.end(), data, data + length);
    uLong crc = crc32(0, head + 4, 4);
    // crc32 with a null pointer gives back its starting value, which would discard the CRC of the
    // type, so an empty chunk must skip this call.
    if (length) crc = crc32(crc, data, (uInt)length);
    unsigned char tail[4];
    write32(tail, (uint32_t)crc);
    out.insert(out.end(), tail, tail + 4);
}

// Encodes 8-bit pixels of 1 to 4 channels as a PNG file in memory, every row unfiltered
bool encodePNG(const unsigned char* pixels, int width, int height, int channels, std::vector<unsigned char>& out) {
    static const unsigned char colourTypes[5] = {0, 0, 4, 2, 6};
    const size_t row = (size_t)width * channels;
    z_stream zs;
    memset(&zs, 0, sizeof(zs));
    if (deflateInit(&zs, 6) != Z_OK) return false;
    // deflateBound covers the whole input, a filter byte and the pixels for each row, so the
    // deflate calls never run out of output and one Z_FINISH call is enough to end the stream.
    std::vector<unsigned char> compressed(deflateBound(&zs, (uLong)((row + 1) * height)));
    zs.next_out = compressed.data();
    zs.avail_out = (uInt)compressed.size();
    const unsigned char filter = 0;
    bool ok = true;
    for (int y = 0; y < height && ok; ++y) {
        zs.next_in = (Bytef*)&filter;
        zs.avail_in = 1;
        ok = deflate(&zs, Z_NO_FLUSH) == Z_OK;
        zs.next_in = (Bytef*)(pixels + y * row);
        zs.avail_in = (uInt)row;
        ok = ok && deflate(&zs, Z_NO_FLUSH) == Z_OK;
    }
    ok = ok && deflate(&zs, Z_FINISH) == Z_STREAM_END;
    const size_t compressedSize = zs.total_out;
    deflateEnd(&zs);
    if (!ok) return false;

    unsigned char ihdr[13];
    write32(ihdr, width);
    write32(ihdr + 4, height);
    ihdr[8] = 8;
    ihdr[9] = colourTypes[channels];
    ihdr[10] = ihdr[11] = ihdr[12] = 0;
    out.assign(SIGNATURE, SIGNATURE + 8);
    appendChunk(out, "IHDR", ihdr, 13);
    appendChunk(out, "IDAT", compressed.data(), compressedSize);
    appendChunk(out, "IEND", nullptr, 0);
    return true;
}

} // namespace

Image Image::loadPNG(const void* data, unsigned size, bool onePixel) {
    if (!data || size <= 3) return Image();
    Decoder decoder(onePixel);
    return decoder.decode((const unsigned char*)data, size);
}

Image Image::loadPNG(const char* path) {
    FILE* file = openForReading(path);
    if (!file) return Image();
    std::vector<unsigned char> bytes;
    if (fseek(file, 0, SEEK_END) == 0) {
        const long size = ftell(file);
        if (size > 0 && (unsigned long)size <= 0xffffffffu) bytes.reserve((size_t)size);
        fseek(file, 0, SEEK_SET);
    }
    unsigned char chunk[65536];
    size_t read;
    // The limit keeps the byte count within the unsigned size that the decoder takes. Stopping
    // there leaves read above 0, which is how the next line tells an oversized file from a normal
    // end.
    while ((read = fread(chunk, 1, sizeof(chunk), file)) > 0 && bytes.size() + read <= 0xffffffffu)
        bytes.insert(bytes.end(), chunk, chunk + read);
    const bool failed = ferror(file) || read > 0;
    fclose(file);
    Image image;
    // Must exist before the decoding so that the problems reported there are counted for this
    // file.
    ReadingFile reading(path);
    if (!failed) image = loadPNG(bytes.data(), (unsigned)bytes.size(), false);
    if (!image.isValid())
        printf("Unsupported or invalid png image %s\n", path);
    else if (reading.problems())
        printf("Warning: png image %s read with errors\n", path);
    return image;
}

bool Image::savePNG(const char* path) const {
    if (!m_data || !m_data[0] || !path) return false;
    if (m_format != R8 && m_format != RG8 && m_format != RGB8 && m_format != RGBA8) {
        printf("Unsupported png format for %s\n", path);
        return false;
    }
    std::vector<unsigned char> encoded;
    // Encoding finishes before the file is opened, so a failure there leaves an existing file as
    // it was.
    if (!encodePNG(m_data[0], m_width, m_height, getChannels(m_format), encoded)) return false;
    FILE* file = fopen(path, "wb");
    if (!file) return false;
    bool ok = fwrite(encoded.data(), 1, encoded.size(), file) == encoded.size();
    // Buffered bytes may only be written out on closing, so a failed close means a failed save.
    if (fclose(file) != 0) ok = false;
    return ok;
}

} // namespace base
