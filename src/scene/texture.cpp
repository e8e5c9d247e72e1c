/*
 * Creates, fills, reads back and binds OpenGL textures from one table of format rows. Constructors
 * that make a texture go through create, which checks the request, obtains the object, sets its
 * level range and filters, and hands each level to uploadLevel. Static queries read the same
 * table, so allocation, partial updates and read-back agree on component layout and byte size.
 * Most methods first bind the texture to the active unit and leave it bound there. A current
 * context is needed for them, and unit 0 is the active one between calls that select a unit.
 */
#include "scene/texture.h"
#include "glerror.h"
#include "opengl.h"
#include "readingfile.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace base {

namespace {

// One row per Texture::Format, found by using the enumerator as an index, so a format added to the
// enum needs its row at the same position. Compressed rows have pixelFormat 0 because the
// compressed upload calls take only an internal format and a byte count.
struct FormatInfo {
    unsigned internalFormat;
    unsigned pixelFormat;
    unsigned pixelType;
    int bytes; // per pixel, or per 4x4 block for the compressed formats
};

// Pixel types match the byte sizes, so uploads read and read-backs write
// exactly getDataSize bytes: packed types for R5G6B5 and R11G11B10F, and
// 16/32-bit integers for the integer depth formats.
const FormatInfo formats[] = {
    {0, 0, 0, 0},                                                     // NONE
    {GL_RED, GL_RED, GL_UNSIGNED_BYTE, 1},                            // R8
    {GL_RG, GL_RG, GL_UNSIGNED_BYTE, 2},                              // RG8
    {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 3},                            // RGB8
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 4},                          // RGBA8
    {GL_R16, GL_RED, GL_UNSIGNED_SHORT, 2},                           // R16
    {GL_RG16, GL_RG, GL_UNSIGNED_SHORT, 4},                           // RG16
    {GL_RGB16, GL_RGB, GL_UNSIGNED_SHORT, 6},                         // RGB16
    {GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 8},                       // RGBA16
    {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, GL_UNSIGNED_BYTE, 8},        // BC1
    {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, GL_UNSIGNED_BYTE, 16},      // BC2
    {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, GL_UNSIGNED_BYTE, 16},      // BC3
    {GL_COMPRESSED_RED_RGTC1, 0, GL_UNSIGNED_BYTE, 8},                // BC4
    {GL_COMPRESSED_RG_RGTC2, 0, GL_UNSIGNED_BYTE, 16},                // BC5
    {GL_R32F, GL_RED, GL_FLOAT, 4},                                   // R32F
    {GL_RG32F, GL_RG, GL_FLOAT, 8},                                   // RG32F
    {GL_RGB32F, GL_RGB, GL_FLOAT, 12},                                // RGB32F
    {GL_RGBA32F, GL_RGBA, GL_FLOAT, 16},                              // RGBA32F
    {GL_R16F, GL_RED, GL_HALF_FLOAT, 2},                              // R16F
    {GL_RG16F, GL_RG, GL_HALF_FLOAT, 4},                              // RG16F
    {GL_RGB16F, GL_RGB, GL_HALF_FLOAT, 6},                            // RGB16F
    {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8},                          // RGBA16F
    {GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, 4},  // R11G11B10F
    {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2},                  // R5G6B5
    {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2}, // D16
    {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 4},   // D24
    {GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 4},   // D32
    {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 4},         // D32F
    {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4}, // D24S8
};
constexpr int formatCount = sizeof(formats) / sizeof(formats[0]);

// Casting to unsigned turns a negative code into a huge one, so a single comparison catches both
// ends of the range. An unknown code gets the NONE row, whose zeros make getDataSize return 0 and
// create refuse the format.
inline const FormatInfo& info(Texture::Format format) {
    return (unsigned)format < (unsigned)formatCount ? formats[format] : formats[0];
}

// Indexed by Texture::Type, so the order must follow that enum. getTarget checks against a literal
// 6, which has to change along with this list.
const unsigned targets[] = {GL_TEXTURE_1D,       GL_TEXTURE_2D,       GL_TEXTURE_3D,
                            GL_TEXTURE_CUBE_MAP, GL_TEXTURE_1D_ARRAY, GL_TEXTURE_2D_ARRAY};

// Rows of 8-bit textures are rarely a multiple of four bytes
inline void unpackTightly() { glPixelStorei(GL_UNPACK_ALIGNMENT, 1); }

// Uploads one whole level (or cube face) of a given size at a target
void uploadLevel(int type, unsigned target, int level, int w, int h, int d, Texture::Format format, const void* data) {
    const FormatInfo& f = info(format);
    // The compressed calls need the exact byte count of the level, while the plain ones work it
    // out from the pixel format and type.
    if (Texture::isCompressed(format)) {
        int size = Texture::getDataSize(format, w, h, d);
        switch (type) {
        case Texture::TEX1D:
            glCompressedTexImage1D(target, level, f.internalFormat, w, 0, size, data);
            break;
        case Texture::TEX3D:
        case Texture::ARRAY2D:
            glCompressedTexImage3D(target, level, f.internalFormat, w, h, d, 0, size, data);
            break;
        // Besides plain 2D textures this takes single cube faces, whose target names the face, and
        // 1D arrays, where h is the number of layers.
        default:
            glCompressedTexImage2D(target, level, f.internalFormat, w, h, 0, size, data);
            break;
        }
        return;
    }
    // Null data is allowed here: OpenGL then allocates the level and leaves its contents
    // undefined, which is how an empty texture to be filled later is made.
    switch (type) {
    case Texture::TEX1D:
        glTexImage1D(target, level, f.internalFormat, w, 0, f.pixelFormat, f.pixelType, data);
        break;
    case Texture::TEX3D:
    case Texture::ARRAY2D:
        glTexImage3D(target, level, f.internalFormat, w, h, d, 0, f.pixelFormat, f.pixelType, data);
        break;
    default:
        glTexImage2D(target, level, f.internalFormat, w, h, 0, f.pixelFormat, f.pixelType, data);
        break;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Format tables

unsigned Texture::getTarget(int type) { return (unsigned)type < 6u ? targets[type] : 0; }
unsigned Texture::getInternalFormat(Format format) { return info(format).internalFormat; }
unsigned Texture::getPixelFormat(Format format) { return info(format).pixelFormat; }
unsigned Texture::getPixelType(Format format) { return info(format).pixelType; }

// Compressed formats store whole 4x4 blocks, so each side is rounded up: a 10 x 10 BC1 image has 3
// x 3 blocks of 8 bytes, 72 in all. The same size in RGB8 takes 10 * 10 * 3 = 300 bytes. Depth
// multiplies the result and must be 1 for a flat image, since 0 gives a size of 0.
int Texture::getDataSize(Format format, int width, int height, int depth) {
    const FormatInfo& f = info(format);
    if (isCompressed(format)) return ((width + 3) / 4) * ((height + 3) / 4) * depth * f.bytes;
    return width * height * depth * f.bytes;
}

int Texture::getMaxSize() {
    // The query leaves the variable alone when it fails, so starting from 0 lets the last line
    // recognise that no answer came.
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size > 0 ? size : 4096;
}

// Relies on the one to four channel variants of each family standing next to each other in the
// enum. For example, 24 bits over 3 channels is 8 bits each, giving R8 + 2, which is RGB8. A
// packed 16-bit pixel of 3 channels divides to 5 and gives NONE.
Texture::Format Texture::getFormat(int channels, int bitsPerPixel, bool isFloat) {
    if (channels < 1 || channels > 4) return NONE;
    int bits = bitsPerPixel / channels;
    if (!isFloat) {
        if (bits == 8) return Format(R8 + channels - 1);
        if (bits == 16) return Format(R16 + channels - 1);
    } else {
        if (bits == 16) return Format(R16F + channels - 1);
        if (bits == 32) return Format(R32F + channels - 1);
    }
    return NONE;
}

// ---------------------------------------------------------------------------
// Construction

Texture::Texture(unsigned glTexture, int type) : m_id(glTexture), m_type(type) {
    // The level queries below act on whatever is bound to the target, so the texture has to be
    // bound first.
    bind();
    // Level parameters of a cube map can only be asked of a single face, so the first one stands
    // for all six.
    unsigned target = type == CUBE ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : getTarget();
    int internalFormat = 0;
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &m_width);
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &m_height);
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_INTERNAL_FORMAT, &internalFormat);
    GL_CHECK_ERRORS();
    // Starts after the NONE row. An internal format that is not in the table leaves m_format at
    // NONE, and the depth is not read, so it stays 0.
    for (int f = 1; f < formatCount; ++f) {
        if (formats[f].internalFormat == (unsigned)internalFormat) {
            m_format = Format(f);
            break;
        }
    }
}

// The result of create is dropped: when it refuses, the new object keeps id 0 and format NONE,
// which is how a caller can tell.
Texture::Texture(int type, int width, int height, int depth, Format format, void** data, int levels) {
    create(type, width, height, depth, format, data, levels, false);
}

Texture::Texture(int type, int width, int height, int depth, Format format, void* data, bool mipmaps) {
    void* levels[6] = {data, data, data, data, data, data};
    // A cube map from one block gets that block on every face; null stays null
    create(type, width, height, depth, format, levels, 1, mipmaps);
}

Texture::Texture(int width, int height, Format format, void* data, bool mipmaps)
    : Texture(TEX2D, width, height, 1, format, data, mipmaps) {}

Texture::Texture(int width, int height, int channels, void* data, bool mipmaps) {
    if (channels >= 1 && channels <= 4) {
        void* levels[1] = {data};
        create(TEX2D, width, height, 1, Format(R8 + channels - 1), levels, 1, mipmaps);
    }
}

// Tests only the sides that matter for the type. For a 1D array the height is a layer count and
// for a 2D array the depth is, so those are held against the layer limit instead of the side
// limit. Zero sizes pass; negative ones do not.
bool Texture::fits(int type, int width, int height, int depth) {
    // Without a context to ask, the same size as getMaxSize assumes
    const auto limit = [](GLenum name) {
        GLint size = 0;
        glGetIntegerv(name, &size);
        return size > 0 ? size : 4096;
    };
    const int side = type == CUBE    ? limit(GL_MAX_CUBE_MAP_TEXTURE_SIZE)
                     : type == TEX3D ? limit(GL_MAX_3D_TEXTURE_SIZE)
                                     : getMaxSize();
    if (width < 0 || height < 0 || depth < 0 || width > side) return false;
    switch (type) {
    case TEX1D:
        return true;
    case ARRAY1D:
        return height <= limit(GL_MAX_ARRAY_TEXTURE_LAYERS);
    case ARRAY2D:
        return height <= side && depth <= limit(GL_MAX_ARRAY_TEXTURE_LAYERS);
    case TEX3D:
        return height <= side && depth <= side;
    default:
        return height <= side;
    }
}

bool Texture::create(int type, int width, int height, int depth, Format format, void** data, int levels, bool mipmaps) {
    // Only the NONE row has internal format 0, so this one test rejects both NONE and codes
    // outside the list.
    if (!getInternalFormat(format)) {
        printf("Error: Invalid texture format %d\n", (int)format);
        return false;
    }
    unsigned target = getTarget(type);
    if (!target) return false;
    // Refused before anything changes: OpenGL would make no texture, and a
    // texture being refilled keeps what it shows
    if (!fits(type, width, height, depth)) {
        const char* file = base::ReadingFile::current();
        printf("Error: %s%stexture of %d x %d x %d is larger than the graphics card takes\n", file ? file : "",
               file ? ": " : "", width, height, depth);
        return false;
    }
    if (m_id && type != m_type) {
        // A texture object cannot change its kind; the old one is of no further use.
        glDeleteTextures(1, &m_id);
        m_id = 0;
    }
    m_type = type;
    m_format = format;
    m_width = width;
    m_height = height;
    m_depth = depth;
    // An existing object of the same type is refilled under its old id, so other copies of this
    // Texture show the new contents, though their own size and format fields stay as they were.
    if (!m_id) glGenTextures(1, &m_id);
    glBindTexture(target, m_id);

    // The highest level is the last one given, so that a partial chain is
    // still complete.
    int count = levels > 0 ? levels : 1;
    int maxLevel = count - 1;
    if (mipmaps) {
        // The chain ends when the shorter side reaches one pixel: 256 x 64 gives log2(64) = 6, so
        // levels 0 to 6 exist and the last is 4 x 1. For 1D types the height is no image side and
        // is ignored. A side of 100 gives 6.64, cut to 6.
        int size = type == TEX1D || type == ARRAY1D ? width : (width < height ? width : height);
        maxLevel = size > 1 ? (int)std::log2((double)size) : 0;
    }
    // Without an upper bound OpenGL expects levels down to 1 x 1 and treats a shorter chain as
    // incomplete when a mipmap filter is used. That filter is chosen only when there is more than
    // one level.
    glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, maxLevel);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, maxLevel > 0 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (type == CUBE) {
        glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(target, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    }
    unpackTightly();

    int w = width, h = height, d = depth;
    for (int i = 0; i < count; ++i) {
        // A null array, or levels of 0, still runs the loop once with null data, which allocates
        // level 0 without filling it.
        bool given = data && i < levels;
        if (type == CUBE) {
            for (int face = 0; face < 6; ++face)
                uploadLevel(type, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, i, w, h, 1, format,
                            given ? data[i * 6 + face] : nullptr);
        } else {
            uploadLevel(type, target, i, w, h, d, format, given ? data[i] : nullptr);
        }
        GL_CHECK_ERRORS();
        // Layer counts are not halved between levels: a 2D array of 64 x 32 with 5 layers goes to
        // 32 x 16 with 5 layers. Sides stop at 1, so 8 x 2 is followed by 4 x 1 and then 2 x 1.
        if (type != ARRAY1D && h > 1) h /= 2;
        if (type != ARRAY2D && d > 1) d /= 2;
        if (w >= 2) w /= 2;
    }
    // Has to follow the upload of level 0, which it reads, and the setting of the maximum level,
    // which bounds how far it goes.
    if (mipmaps) {
        glGenerateMipmap(target);
        GL_CHECK_ERRORS();
    }
    return true;
}

// Goes by the format, so a handle whose format is NONE deletes nothing and a second call is
// harmless. Copies of this Texture keep the deleted id and must not be used afterwards.
void Texture::destroy() {
    if (m_format != NONE) {
        glDeleteTextures(1, &m_id);
        m_id = 0;
        m_format = NONE;
        m_width = m_height = m_depth = 0;
    }
}

void Texture::bind() const {
    glBindTexture(getTarget(), m_id);
    GL_CHECK_ERRORS();
}

// Returns to unit 0 so that later binds and parameter changes do not disturb the texture just
// placed on the given unit.
void Texture::bind(int unit) const {
    glActiveTexture(GL_TEXTURE0 + unit);
    bind();
    glActiveTexture(GL_TEXTURE0);
}

// ---------------------------------------------------------------------------
// Parameters

void Texture::setFilter(int min, int mag) {
    bind();
    glTexParameteri(getTarget(), GL_TEXTURE_MIN_FILTER, min);
    glTexParameteri(getTarget(), GL_TEXTURE_MAG_FILTER, mag);
}

void Texture::setFilter(int mode) {
    switch (mode) {
    case 0:
        setFilter(GL_LINEAR, GL_NEAREST);
        break;
    case 1:
        setFilter(GL_LINEAR, GL_LINEAR);
        break;
    case 2:
        setFilter(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR);
        break;
    case 3:
        setFilter(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR);
        // Relies on the setFilter call above having left this texture bound.
        glTexParameterf(getTarget(), GL_TEXTURE_MAX_ANISOTROPY_EXT, 4.0f);
        GL_CHECK_ERRORS();
        break;
    default:
        break;
    }
}

void Texture::setWrap(int s, int t, int r) {
    static const int modes[] = {GL_REPEAT, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_BORDER};
    // Codes outside 0 to 2, negative ones included, fall back to repeat.
    auto mode = [](int m) { return (unsigned)m < 3u ? modes[m] : GL_REPEAT; };
    bind();
    glTexParameteri(getTarget(), GL_TEXTURE_WRAP_S, mode(s));
    glTexParameteri(getTarget(), GL_TEXTURE_WRAP_T, mode(t));
    glTexParameteri(getTarget(), GL_TEXTURE_WRAP_R, mode(r));
}

void Texture::setBorderColour(const Colour& colour) {
    bind();
    const float rgba[4] = {colour.r, colour.g, colour.b, colour.a};
    glTexParameterfv(getTarget(), GL_TEXTURE_BORDER_COLOR, rgba);
}

// ---------------------------------------------------------------------------
// Updates

bool Texture::setLevel(int width, int height, Format format, const void* data, int level) {
    if (m_type == CUBE) return true;
    bind();
    unpackTightly();
    uploadLevel(m_type, getTarget(), level, width, height, 1, format, data);
    GL_CHECK_ERRORS();
    return true;
}

bool Texture::setLayer(int width, int height, int layer, Format format, const void* data, int level) {
    if (format != m_format || m_type == CUBE) return false;
    if (m_type != TEX3D && m_type != ARRAY2D) return true;
    bind();
    unpackTightly();
    // The layer goes in as the z offset with a depth of 1, so exactly one slice of the existing
    // storage is replaced.
    const FormatInfo& f = info(format);
    if (isCompressed(format))
        glCompressedTexSubImage3D(getTarget(), level, 0, 0, layer, width, height, 1, f.internalFormat,
                                  getDataSize(format, width, height, 1), data);
    else
        glTexSubImage3D(getTarget(), level, 0, 0, layer, width, height, 1, f.pixelFormat, f.pixelType, data);
    GL_CHECK_ERRORS();
    return true;
}

// Writes into storage that already exists, so the format must equal the one the texture was made
// with. For compressed formats x and y have to be multiples of 4, since only whole blocks can be
// replaced.
bool Texture::update(int x, int y, int width, int height, Format format, const void* data, int level) {
    if (m_type != TEX2D || format != m_format) return false;
    bind();
    unpackTightly();
    const FormatInfo& f = info(format);
    if (isCompressed(format))
        glCompressedTexSubImage2D(GL_TEXTURE_2D, level, x, y, width, height, f.internalFormat,
                                  getDataSize(format, width, height, 1), data);
    else
        glTexSubImage2D(GL_TEXTURE_2D, level, x, y, width, height, f.pixelFormat, f.pixelType, data);
    GL_CHECK_ERRORS();
    return true;
}

unsigned char* Texture::getPixels() const {
    if (m_format == NONE || m_type != TEX2D || isCompressed()) return nullptr;
    // A wrapped texture has no depth recorded; a 2D level is one slice.
    int size = getDataSize(m_format, m_width, m_height, 1);
    if (size <= 0) return nullptr;
    unsigned char* pixels = new unsigned char[size];
    bind();
    // By default OpenGL pads each row to four bytes. An RGB8 row of 5 pixels is 15 bytes and would
    // be written as 16, running past the end of the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, getPixelFormat(m_format), getPixelType(m_format), pixels);
    GL_CHECK_ERRORS();
    return pixels;
}

// Here m_depth is the number of bytes per pixel, not a count of slices. Level 0 is only read from
// data, not uploaded. The result counts level 0 as well, so 1 means that nothing was built.
int Texture::generateMipmaps(int glFormat, const unsigned char* data) {
    const int bpp = m_depth;
    int w = m_width, h = m_height, level = 1;
    if (bpp <= 0 || !data) return level;
    bind();
    unpackTightly();
    // Each level is computed from the one before, so the two buffers take turns: level & 1 picks
    // the one that src does not point into.
    std::vector<unsigned char> buffers[2];
    const unsigned char* src = data;
    for (;;) {
        int nw = w / 2, nh = h / 2;
        // Ends as soon as either side would vanish: 8 x 2 yields 4 x 1 as level 1, then stops and
        // returns 2.
        if (nw == 0 || nh == 0) break;
        std::vector<unsigned char>& out = buffers[level & 1];
        out.resize((size_t)nw * nh * bpp);
        size_t row = (size_t)w * bpp;
        unsigned char* o = out.data();
        // Each output byte is the mean of a 2 x 2 group in the same channel, rounded down: 10, 11,
        // 12 and 14 sum to 47 and give 11. With an odd side the last row or column is left out, so
        // a width of 5 uses columns 0 to 3.
        for (int y = 0; y < nh; ++y) {
            const unsigned char* a = src + (size_t)(2 * y) * row;
            const unsigned char* b = a + row;
            for (int x = 0; x < nw; ++x, a += 2 * bpp, b += 2 * bpp)
                for (int c = 0; c < bpp; ++c) *o++ = (unsigned char)((a[c] + a[c + bpp] + b[c] + b[c + bpp]) >> 2);
        }
        glTexImage2D(GL_TEXTURE_2D, level, glFormat, nw, nh, 0, glFormat, GL_UNSIGNED_BYTE, out.data());
        src = out.data();
        w = nw;
        h = nh;
        ++level;
    }
    // Let sampling reach the levels just built
    if (level > 1) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, level - 1);
    GL_CHECK_ERRORS();
    return level;
}

// ---------------------------------------------------------------------------

void FixedMaterial::bind() const {
    int last = 0;
    for (int i = 0; i < 16; ++i) {
        if (!textures[i].getID()) continue;
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(textures[i].getTarget(), textures[i].getID());
        last = i;
    }
    // When last is 0, either no unit was selected or unit 0 was the only one, so there is nothing
    // to switch back.
    if (last) glActiveTexture(GL_TEXTURE0);
    GL_CHECK_ERRORS();
}

} // namespace base
