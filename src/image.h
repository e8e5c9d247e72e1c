#pragma once

#include <cstddef>

namespace base {

/// Pixel data in processor memory: a 2D image, a cube map of six faces or a volume, each face with a chain of mip
/// levels. The buffer of face f and level l is data[f + l * faces].
class Image {
public:
    enum Type { IMAGE_2D = 0, IMAGE_CUBE = 1, IMAGE_VOLUME = 2 };
    enum Format { NONE = 0, R8, RG8, RGB8, RGBA8, BC1, BC2, BC3, BC4, BC5, R16, R16F, R32F };

    /// The empty image
    Image();
    /// Takes over the buffer array and its buffers; with null, allocates zeroed levels for every face
    Image(int type, int format, int width, int height, int depth, int mips, unsigned char** data);
    /// A 2D image of one level; takes over the pixels, or allocates a zeroed buffer for null
    Image(int format, int width, int height, unsigned char* pixels);
    Image(Image&& other) noexcept;
    Image& operator=(Image&& other) noexcept;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    ~Image();

    bool isValid() const { return m_data != nullptr; }
    int getType() const { return m_type; }
    int getFormat() const { return m_format; }
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    int getDepth() const { return m_depth; }
    int getMips() const { return m_mips; }
    int getFaceCount() const { return m_data ? (m_type == IMAGE_CUBE ? 6 : 1) : 0; }
    unsigned char** getData() const { return m_data; }
    unsigned char* getData(int level) const { return getData(0, level); }
    unsigned char* getData(int face, int level) const;
    /// Hands the buffer to the caller and clears its slot
    unsigned char* releaseData(int face, int level);

    int getBytesPerPixel() const { return getFormatBytes(m_format); }
    int getChannelCount() const { return getChannels(m_format); }
    bool isCompressed() const { return isCompressedFormat(m_format); }

    /// Bytes per pixel; 0 for block formats
    static int getFormatBytes(int format);
    static int getChannels(int format);
    /// 1 8-bit unsigned, 2 16-bit unsigned, 3 16-bit float, 4 32-bit float, 0 otherwise
    static int getChannelType(int format);
    static bool isCompressedFormat(int format);
    /// Byte size of one level; partial blocks count as whole blocks
    static size_t getLevelSize(int format, int width, int height, int depth);

    /// Flips every level vertically; cube maps also exchange faces 2 and 3 so the result stays a cube
    void flip();
    void flipLevel(unsigned char* data, int width, int height, int depth) const;
    static void swapBytes(void* a, void* b, size_t size);
    /// Drops the count largest levels; at least one level stays
    void skipLevels(int count);
    void removeMipmaps();
    /// A copy of one level of one face as a new single-level image
    Image extract(int face, int level) const;
    /// Converts every face and level. Swizzle letters pick the source channel for each target channel.
    Image convert(int format, const char* swizzle = nullptr) const;
    /// Converts one level into a new buffer of width x height x depth target pixels; null on failure
    static unsigned char* convertLevel(const Image& image, const unsigned char* data, int width, int height, int depth,
                                       int format, const char* swizzle);

    static Image loadDDS(const void* data, unsigned size);
    static Image loadDDS(const char* path);
    bool saveDDS(const char* path) const;

    /// Decodes a PNG file. In one-pixel mode the result is a 1x1 image of the background colour, or else of the
    /// first pixel.
    static Image loadPNG(const void* data, unsigned size, bool onePixel = false);
    static Image loadPNG(const char* path);
    bool savePNG(const char* path) const;

private:
    void destroy();

    int m_type = IMAGE_2D;
    int m_format = NONE;
    int m_width = 0;
    int m_height = 0;
    int m_depth = 0;
    int m_mips = 0;
    unsigned char** m_data = nullptr;
};

} // namespace base
