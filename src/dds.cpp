/*
 * Reads DDS images from memory or a file into an Image and writes an Image back out. Loading
 * checks the header, chooses a format and channel order, makes sure the data is long enough, and
 * only then allocates one buffer per level and face. The file overload collects the bytes and
 * hands them to the memory overload. Saving fills a header at the offsets that loading reads.
 * Loading reports failure with an empty Image, saving with false.
 */
#include "image.h"
#include "stream.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace base {

namespace {

constexpr unsigned HEADER_SIZE = 128; // magic and header
constexpr int MAX_SIZE = 1 << 16;     // largest accepted width, height or depth
// Levels run from 0 to 31, which keeps the shift count in levelDim below the width of a 32-bit
// int.
constexpr int MAX_MIPS = 32;

constexpr uint32_t FOURCC_FLAG = 0x4;
constexpr uint32_t RGB_FLAG = 0x40;
constexpr uint32_t RGBA_FLAGS = 0x41;
constexpr uint32_t CUBE_CAPS = 0x200;
constexpr uint32_t CUBE_ALL_FACES = 0xfc00;
constexpr uint32_t VOLUME_CAPS = 0x200000;

// The top byte is cast before its shift, because as an int a value of 128 or more would move into
// the sign bit. Hex bytes 10 27 00 00 give 0x2710, which is 10000, on any host byte order.
inline uint32_t read32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
inline void write32(unsigned char* p, uint32_t v) {
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}
// Packs the letters in the order read32 reads them, so a header code compares directly: "DXT1"
// becomes 0x31545844.
constexpr uint32_t fourCC(const char* s) { return s[0] | s[1] << 8 | s[2] << 16 | (uint32_t)s[3] << 24; }

// Each level halves the size, rounded down, and stops at 1: a width of 5 gives 5, 2, 1, 1.
inline int levelDim(int size, int level) { return std::max(1, size >> level); }

// Byte position of a channel from its mask: 0..3, -1 for no mask, -2 for a mask that is not one whole byte
int maskByte(uint32_t mask, int bytes) {
    if (!mask) return -1;
    // With bytes = 4 the mask 0xff0000 gives 2; with bytes = 3 the mask 0xff000000 gives -2, since
    // that byte lies outside the pixel.
    for (int i = 0; i < bytes; ++i)
        if (mask == 0xffu << (8 * i)) return i;
    return -2;
}

} // namespace

Image Image::loadDDS(const void* data, unsigned size) {
    const unsigned char* bytes = (const unsigned char*)data;
    if (!bytes || size < HEADER_SIZE || memcmp(bytes, "DDS ", 4) != 0) return Image();
    const unsigned char* h = bytes + 4;
    const uint32_t height = read32(h + 8), width = read32(h + 12), depthField = read32(h + 20);
    const uint32_t mipField = read32(h + 24), pfFlags = read32(h + 76), code = read32(h + 80);
    const uint32_t bits = read32(h + 84), caps2 = read32(h + 108);
    const uint32_t masks[4] = {read32(h + 88), read32(h + 92), read32(h + 96), read32(h + 100)};

    int type = IMAGE_2D;
    if (caps2 & CUBE_CAPS) type = IMAGE_CUBE;
    // Tested last, so a volume wins over a cube when both bits are set; with a depth of 0 the
    // volume bit is ignored.
    if ((caps2 & VOLUME_CAPS) && depthField) type = IMAGE_VOLUME;

    int format = NONE;
    if (pfFlags == FOURCC_FLAG) {
        if (code == fourCC("DXT1"))
            format = BC1;
        else if (code == fourCC("DXT3"))
            format = BC2;
        else if (code == fourCC("DXT5"))
            format = BC3;
        else if (code == fourCC("ATI1"))
            format = BC4;
        else if (code == fourCC("ATI2"))
            format = BC5;
    } else if (pfFlags == RGBA_FLAGS || pfFlags == RGB_FLAG) {
        if (bits == 32)
            format = RGBA8;
        else if (bits == 24 && pfFlags == RGB_FLAG)
            format = RGB8;
    } else if (bits == 8) {
        format = R8;
    }
    if (format == NONE) {
        printf("DDS: unsupported pixel format\n");
        return Image();
    }

    // Channel order comes from the masks; without masks the bytes are taken as stored
    int order[4] = {0, 1, 2, 3};
    bool reorder = false;
    if ((format == RGBA8 || format == RGB8) && (masks[0] | masks[1] | masks[2] | masks[3])) {
        const int channels = format == RGBA8 ? 4 : 3;
        for (int c = 0; c < channels; ++c) {
            // A file written by saveDDS has the masks 0xff0000, 0xff00, 0xff and 0xff000000, which
            // give the order 2, 1, 0, 3: red is taken from the third stored byte.
            order[c] = maskByte(masks[c], channels);
            // Only the fourth mask may be missing; order[3] is then -1, which sets reorder and
            // makes the copy below fill alpha with 255.
            if (order[c] == -2 || (order[c] == -1 && c < 3)) {
                printf("DDS: unsupported channel masks\n");
                return Image();
            }
            reorder |= order[c] != c;
        }
    }

    const int faces = type == IMAGE_CUBE ? 6 : 1;
    // Clamping to 33 before the cast keeps an oversized count positive, so the check below refuses
    // it; 0xffffffff cast directly would become -1 and pass. A count of 0 means one level.
    const int mips = mipField ? (int)std::min<uint32_t>(mipField, MAX_MIPS + 1) : 1;
    printf("DDS: %d surfaces, %d mipmaps\n", faces, mips);

    const uint32_t depth = std::max<uint32_t>(type == IMAGE_VOLUME ? depthField : 1, 1);
    if (!width || !height || width > MAX_SIZE || height > MAX_SIZE || depth > MAX_SIZE || mips > MAX_MIPS) {
        printf("DDS: bad image size %ux%ux%u with %u levels\n", width, height, depth, mipField);
        return Image();
    }

    // Every level of every face must be present before anything is allocated
    size_t total = 0;
    for (int l = 0; l < mips; ++l)
        total += getLevelSize(format, levelDim(width, l), levelDim(height, l), levelDim(depth, l)) * faces;
    if (total > size - HEADER_SIZE) {
        printf("DDS: truncated data\n");
        return Image();
    }

    // The trailing () sets every pointer to null, so the clean-up below can delete the whole array
    // however few levels were filled.
    unsigned char** levels = new (std::nothrow) unsigned char*[faces * mips]();
    if (!levels) return Image();
    const unsigned char* src = bytes + HEADER_SIZE;
    for (int f = 0; f < faces; ++f) {
        for (int l = 0; l < mips; ++l) {
            const size_t levelSize = getLevelSize(format, levelDim(width, l), levelDim(height, l), levelDim(depth, l));
            unsigned char* level = new (std::nothrow) unsigned char[levelSize];
            if (!level) {
                for (int i = 0; i < faces * mips; ++i) delete[] levels[i];
                delete[] levels;
                printf("DDS: out of memory\n");
                return Image();
            }
            if (reorder) {
                const int pixelBytes = getFormatBytes(format);
                const int channels = pixelBytes;
                for (size_t p = 0; p < levelSize; p += pixelBytes) {
                    for (int c = 0; c < channels; ++c) level[p + c] = order[c] < 0 ? 255 : src[p + order[c]];
                }
            } else {
                memcpy(level, src, levelSize);
            }
            // The file keeps all levels of one face together, while the array groups the faces of
            // one level: with 6 faces and 3 levels, face 2 level 1 is the eighth image in the file
            // and goes to slot 2 + 1 * 6 = 8.
            levels[f + l * faces] = level;
            src += levelSize;
        }
    }
    return Image(type, format, (int)width, (int)height, (int)depth, mips, levels);
}

Image Image::loadDDS(const char* path) {
    FILE* file = openForReading(path);
    if (!file) return Image();
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    size_t read;
    while ((read = fread(chunk, 1, sizeof(chunk), file)) > 0) {
        // The memory overload takes an unsigned size, so a longer file is refused here instead of
        // having its length cut by the cast.
        if (bytes.size() + read > 0xffffffffu) {
            fclose(file);
            printf("DDS: file too large\n");
            return Image();
        }
        bytes.insert(bytes.end(), chunk, chunk + read);
    }
    // fread returns 0 both at the end and on an error; the error flag tells them apart and has to
    // be read before fclose. An empty file goes on and fails the header size test.
    const bool failed = ferror(file);
    fclose(file);
    if (failed) return Image();
    return loadDDS(bytes.data(), (unsigned)bytes.size());
}

bool Image::saveDDS(const char* path) const {
    if (!m_data || !path) return false;

    unsigned char header[HEADER_SIZE] = {};
    unsigned char* h = header + 4;
    memcpy(header, "DDS ", 4);
    uint32_t pfFlags = 0, code = 0, masks[4] = {};
    switch (m_format) {
    case BC1:
        code = fourCC("DXT1");
        break;
    case BC2:
        code = fourCC("DXT3");
        break;
    case BC3:
        code = fourCC("DXT5");
        break;
    case BC4:
        code = fourCC("ATI1");
        break;
    case BC5:
        code = fourCC("ATI2");
        break;
    case RGBA8:
        pfFlags = RGBA_FLAGS;
        masks[0] = 0xff0000, masks[1] = 0xff00, masks[2] = 0xff, masks[3] = 0xff000000;
        break;
    case RGB8:
        pfFlags = RGB_FLAG;
        masks[0] = 0xff0000, masks[1] = 0xff00, masks[2] = 0xff;
        break;
    case R8:
        pfFlags = 0x20000;
        masks[0] = 0xff;
        break;
    case RG8:
        pfFlags = 0x20001;
        masks[0] = 0xff, masks[3] = 0xff00;
        break;
    default:
        return false;
    }
    // Only the block formats set a code, and loadDDS looks at the code only when the flags equal
    // this value exactly.
    if (code) pfFlags = FOURCC_FLAG;

    const bool compressed = isCompressed();
    const int depth = m_type == IMAGE_VOLUME ? m_depth : 0;
    uint32_t flags = 0x1007 | (compressed ? 0x80000 : 0x8) | 0x20000;
    if (m_type == IMAGE_VOLUME) flags |= 0x800000;
    write32(h + 0, 124);
    write32(h + 4, flags);
    write32(h + 8, m_height);
    write32(h + 12, m_width);
    // Rows are written without padding, so the pitch is the exact row size
    const size_t pitch = compressed ? getLevelSize(m_format, m_width, m_height, std::max(depth, 1))
                                    : (size_t)m_width * getBytesPerPixel();
    write32(h + 16, (uint32_t)pitch);
    write32(h + 20, depth);
    write32(h + 24, m_mips);
    write32(h + 72, 32);
    write32(h + 76, pfFlags);
    write32(h + 80, code);
    write32(h + 84, compressed ? 0 : 8 * getBytesPerPixel());
    for (int i = 0; i < 4; ++i) write32(h + 88 + 4 * i, masks[i]);
    write32(h + 104, 0x1000 | (m_type == IMAGE_CUBE ? 0x8 : 0) | (m_mips > 1 ? 0x400008 : 0));
    // Readers that check for the six faces need all of them named
    write32(h + 108, m_type == IMAGE_CUBE ? CUBE_CAPS | CUBE_ALL_FACES : m_type == IMAGE_VOLUME ? VOLUME_CAPS : 0);

    FILE* file = fopen(path, "wb");
    if (!file) return false;
    bool ok = fwrite(header, 1, HEADER_SIZE, file) == HEADER_SIZE;

    // The masks above describe blue, green, red (and alpha) byte order, as most tools expect
    const bool swapRB = m_format == RGBA8 || m_format == RGB8;
    std::vector<unsigned char> scratch;
    const int faces = getFaceCount();
    // Faces outside, levels inside: loadDDS reads in this order, although m_data is indexed by
    // level first.
    for (int f = 0; f < faces && ok; ++f) {
        for (int l = 0; l < m_mips && ok; ++l) {
            const size_t size =
                getLevelSize(m_format, levelDim(m_width, l), levelDim(m_height, l), levelDim(std::max(depth, 1), l));
            const unsigned char* level = m_data[f + l * faces];
            if (!level) {
                ok = false;
                break;
            }
            if (swapRB) {
                const int n = getBytesPerPixel();
                // The swap works on a copy, since the image must stay unchanged in a const method.
                // Bytes held as R, G, B, A go out as B, G, R, A, and the masks map them back on
                // loading.
                scratch.assign(level, level + size);
                for (size_t p = 0; p < size; p += n) std::swap(scratch[p], scratch[p + 2]);
                level = scratch.data();
            }
            ok = fwrite(level, 1, size, file) == size;
        }
    }
    // Buffered bytes may reach the disk only on closing, so a failure here counts as a failed
    // save.
    if (fclose(file) != 0) ok = false;
    return ok;
}

} // namespace base
