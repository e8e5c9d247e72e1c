#pragma once

#include "maths.h"

#include <string>
#include <vector>

namespace gui {

class FontLoader;

// The glyphs of one named font at one or more loaded sizes, all in one RGBA
// texture that grows downwards as sizes are added. Other sizes are drawn by
// scaling the nearest loaded one.
class Font {
public:
    // The largest size a font is built at or drawn with: one glyph of it
    // fills a 4096-pixel font image. Sizes read from files are held to it.
    static constexpr int MAX_SIZE = 4096;

    struct GlyphRange {
        unsigned first;
        std::vector<Rect> glyphs;
    };
    struct GlyphSet {
        int size;
        int lineHeight;
        std::vector<GlyphRange> ranges;
    };

    Font() = default;
    // A system font with the characters 32 to 126 at one size
    Font(const char* family, int size);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    bool addSize(FontLoader* loader, int size);
    const GlyphSet* getGlyphSet(int size) const;
    int getLoadedSize(int size) const;
    static const Rect& getGlyph(const GlyphSet* set, unsigned code);
    Point getTextSize(const char* text, float size, int limit = -1) const;
    // The glyph set that text of a size is measured from (null when none) and
    // its scale, as getTextSize takes them
    const GlyphSet* getMeasureSet(float size, float& scale) const;
    // A line's width with the glyph of code after it, as getTextSize adds each
    // glyph: truncated at once to whole pixels within the measure's bound, so
    // that far out a glyph adds other pixels than at a line's start
    static int addToLine(int line, const GlyphSet* set, float scale, unsigned code);
    Point getCharSize(unsigned code, float size) const;
    int getLineHeight(float size) const;
    unsigned getTexture() const { return m_texture; }
    const Point& getTextureSize() const { return m_textureSize; }

private:
    friend class FontLoader;
    std::vector<GlyphSet> m_sets;
    unsigned m_texture = 0;
    Point m_textureSize;
};

// Builds glyph sets of a font from character ranges.
class FontLoader {
public:
    virtual ~FontLoader() = default;
    virtual bool build(int size) = 0;

    void addRange(int first, int last);
    bool load(Font* font, int size);
    int getGlyphCount() const;

protected:
    struct CharRange {
        int first, last;
    };
    void beginSize(int size, int lineHeight);
    void createGlyphSets();
    bool setGlyph(unsigned code, const Rect& rect);
    void addGlyphImage(int width, int height, const unsigned char* pixels);

    std::vector<CharRange> m_ranges;
    Font::GlyphSet* m_set = nullptr;
    Font* m_font = nullptr;
};

// Glyphs of an X11 core font, drawn into a pixmap and read back.
class SystemFont : public FontLoader {
public:
    explicit SystemFont(const char* family);
    bool build(int size) override;

private:
    char m_family[32];
};

// Glyphs cut from a PNG sheet whose cells are framed by the colour of its
// top-left pixel; the optional text gives the characters of the cells in order.
class BitmapFont : public FontLoader {
public:
    BitmapFont(const char* file, const char* characters = nullptr);
    ~BitmapFont() override;
    bool build(int size) override;

private:
    std::string m_file;
    char* m_order = nullptr;
};

// Decodes one UTF-8 character and advances the pointer; never reads past a
// terminating zero. Lead bytes that start no sequence give 0.
inline unsigned decodeUTF8(const char*& p) {
    const unsigned char* s = (const unsigned char*)p;
    unsigned c = s[0];
    int extra;
    if (c < 0x80) {
        ++p;
        return c;
    } else if ((c & 0xe0) == 0xc0) {
        extra = 1;
        c &= 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
        extra = 2;
        c &= 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
        extra = 3;
        c &= 0x07;
    } else {
        ++p;
        return 0;
    }
    int i = 1;
    for (; i <= extra && s[i]; ++i) c = (c << 6) | (s[i] & 0x3f);
    p += i;
    return c;
}

} // namespace gui
