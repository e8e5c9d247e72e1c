#pragma once

#include "maths.h"

namespace base {

// Names one OpenGL texture. A plain value: copies name the same object, and
// only an explicit destroy deletes it.
class Texture {
public:
    enum Type { TEX1D = 0, TEX2D = 1, TEX3D = 2, CUBE = 3, ARRAY1D = 4, ARRAY2D = 5 };
    // A fixed underlying type: codes from files may lie outside the list and count as none
    enum Format : int {
        NONE = 0,
        R8,
        RG8,
        RGB8,
        RGBA8,
        R16,
        RG16,
        RGB16,
        RGBA16,
        BC1,
        BC2,
        BC3,
        BC4,
        BC5,
        R32F,
        RG32F,
        RGB32F,
        RGBA32F,
        R16F,
        RG16F,
        RGB16F,
        RGBA16F,
        R11G11B10F,
        R5G6B5,
        D16,
        D24,
        D32,
        D32F,
        D24S8,
    };

    Texture() = default;
    // Wraps an existing OpenGL texture, reading its size and format from level 0
    Texture(unsigned glTexture, int type);
    Texture(int type, int width, int height, int depth, Format format, void** data, int levels);
    Texture(int type, int width, int height, int depth, Format format, void* data, bool mipmaps);
    Texture(int width, int height, Format format, void* data, bool mipmaps);
    // An 8-bit texture of 1 to 4 channels; any other count gives an empty texture
    Texture(int width, int height, int channels, void* data, bool mipmaps);

    // Uploads levels 0 to levels - 1 (six faces per level for cube maps: data[level * 6 + face]).
    // With mipmaps, the levels below are generated.
    bool create(int type, int width, int height, int depth, Format format, void** data, int levels, bool mipmaps);
    void destroy();

    void bind() const;
    void bind(int unit) const;

    unsigned getID() const { return m_id; }
    int getType() const { return m_type; }
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    int getDepth() const { return m_depth; }
    Format getFormat() const { return m_format; }
    unsigned getTarget() const { return getTarget(m_type); }
    bool isCompressed() const { return isCompressed(m_format); }

    void setFilter(int min, int mag);
    // 0 linear/nearest, 1 linear, 2 trilinear, 3 trilinear and anisotropic
    void setFilter(int mode);
    // 0 repeat, 1 clamp to edge, 2 clamp to border
    void setWrap(int s, int t, int r);
    void setWrap(int mode) { setWrap(mode, mode, mode); }
    void setBorderColour(const Colour& colour);

    bool setLevel(int width, int height, Format format, const void* data, int level);
    bool setLayer(int width, int height, int layer, Format format, const void* data, int level);
    bool update(int x, int y, int width, int height, Format format, const void* data, int level);
    // Level 0 of an uncompressed 2D texture, or null; the caller frees it with delete[]
    unsigned char* getPixels() const;
    // Builds and uploads the lower levels of a 2D texture from 8-bit data of depth bytes per pixel
    int generateMipmaps(int glFormat, const unsigned char* data);

    static unsigned getTarget(int type);
    static unsigned getInternalFormat(Format format);
    static unsigned getPixelFormat(Format format);
    static unsigned getPixelType(Format format);
    static bool isCompressed(Format format) { return format >= BC1 && format <= BC5; }
    static bool isDepthFormat(Format format) { return format >= D16 && format <= D24S8; }
    static int getDataSize(Format format, int width, int height, int depth);
    // The widest and highest 2D texture the current context can make: sizes
    // from files are checked against it before they reach OpenGL. A cautious
    // 4096 when no context answers.
    static int getMaxSize();
    // Whether the current context takes a texture of the type and size:
    // sides up to its largest for the type, layers up to its most
    static bool fits(int type, int width, int height, int depth);
    static Format getFormat(int channels, int bitsPerPixel, bool isFloat);

private:
    unsigned m_id = 0;
    int m_type = TEX2D;
    Format m_format = NONE;
    int m_width = 0;
    int m_height = 0;
    int m_depth = 0;
};

// Material of the fixed-function pipeline. The core profile has no such
// pipeline, so binding only binds the textures.
struct FixedMaterial {
    Colour diffuse = Colour(1, 1, 1, 1);
    Colour ambient = Colour(0, 0, 0, 1);
    Colour specular = Colour(0, 0, 0, 1);
    float shininess = 0;
    Texture textures[16];

    void bind() const;
};

} // namespace base
