// Reading gui description files into a root: fonts, skins, generated images,
// icon lists, templates and widget trees, and the value syntaxes they use.
// Reading never stops at a bad value: each gets its message and a default.
#include "gui/loader.h"

#include "gui/font.h"
#include "gui/imagegen/imagegen.h"
#include "gui/layout.h"
#include "gui/renderer/renderer.h"
#include "gui/root.h"
#include "gui/widget.h"
#include "readingfile.h"
#include "stream.h"
#include "xml/numbers.h"
#include "xml/xml.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace gui {

namespace {

// Bounds on sizes taken from files, so that a number cannot ask for gigabytes
const int64_t maxFontPixels = 4096 * 4096; // glyph cells of one font face
// The highest Unicode code point. Font ranges are clamped to it, and a "range" attribute with a
// larger number is refused whole.
const int maxCharacter = 0x10FFFF;
const int maxGlyphCell = 256; // generated glyph sheets
const int maxBoxRadius = 256; // generated box images
const int maxBoxCore = 1024;
const int maxCoordinate = 1 << 20; // widget rects and layout numbers

// Fills out with up to max integers and returns how many were read; the elements past that count
// stay unset, so callers must go by the count. strtol with base 0 also takes "0x" hexadecimal and
// leading-zero octal, so "010" reads as 8. It skips white space but no commas: "1,2" yields only
// the 1. Null text yields 0.
int readNumbers(const char* text, int* out, int max) {
    int n = 0;
    const char* p = text;
    while (p && n < max) {
        char* end = nullptr;
        errno = 0;
        const long v = strtol(p, &end, 0);
        if (end == p) break;
        out[n++] = saturatedInt(v);
        p = end;
    }
    return n;
}

// Saturates instead of wrapping: 40000 becomes 32767, where a bare cast would turn it negative.
int16_t toShort(int v) { return (int16_t)std::clamp(v, -32768, 32767); }

// Bounds of the numbers of a number list by position; the last one stands
// for every further position
struct Bounds {
    // Both ends are inclusive.
    int low, high;
};
// Coordinates and sizes alike, negative ones too: x plus width stays an int
const Bounds anyCoordinate[] = {{-maxCoordinate, maxCoordinate}};
// Refuses only what does not fit an int. It suits values that their user clamps afterwards.
const Bounds anyInteger[] = {{INT_MIN, INT_MAX}};
const Bounds borderWidth[] = {{-32768, 32767}};
const Bounds characterCode[] = {{0, maxCharacter}};
const Bounds colourChannel[] = {{0, 255}};

// Whether every number of a number-list attribute (read as readNumbers reads
// it) lies within its bounds. One that does not refuses the whole attribute,
// with a message naming the file, and its user keeps the default.
template<size_t N> bool listFits(const base::XMLElement& e, const char* name, const Bounds (&bounds)[N]) {
    // A missing attribute gives null, the loop never runs and the list fits, so the parser called
    // next sees null as well and returns its default.
    const char* text = e.attribute(name);
    const char* p = text;
    // The walk goes on to the last number of the text, not just to those the parser will use: a
    // rect with four good numbers and a fifth of 9999999 is refused too.
    for (size_t i = 0; p; ++i) {
        char* end = nullptr;
        // Only the end position matters here; the value itself is read again below, with the
        // bounds.
        strtol(p, &end, 0);
        if (end == p) break;
        const Bounds& b = bounds[std::min(i, N - 1)];
        int value;
        if (!base::readNumber(p, value, b.low, b.high)) {
            base::refuseAttribute(e, name, text);
            return false;
        }
        p = end;
    }
    return true;
}

// A colour attribute's numbers: "#" and up to eight hexadecimal digits, or
// channels of 0 to 255
bool colourFits(const base::XMLElement& e, const char* name) {
    // A missing colour goes to listFits, which accepts it, so it ends as the default in
    // parseColour.
    const char* text = e.attribute(name);
    if (!text || text[0] != '#') return listFits(e, name, colourChannel);
    unsigned colour;
    if (base::readNumber(text, colour)) return true;
    base::refuseAttribute(e, name, text);
    return false;
}

// Pairs the check with the parse. A refused list gives the whole default, while an accepted short
// one takes from the default only the numbers it lacks.
Rect rectAttribute(const base::XMLElement& e, const char* name, const Rect& def) {
    return listFits(e, name, anyCoordinate) ? parseRect(e.attribute(name), def) : def;
}

int colourAttribute(const base::XMLElement& e, const char* name, int def) {
    return colourFits(e, name) ? parseColour(e.attribute(name), def) : def;
}

// A flag or small number of a widget element; what is not a 32-bit integer
// keeps the default
int flagAttribute(const base::XMLElement& e, const char* name, int def) {
    // def is a by-value copy that doubles as the output, so it still holds the caller's default
    // when the number is refused.
    base::attributeNumber(e, name, def);
    return def;
}

const char* attr(const base::XMLElement& e, const char* name, const char* def = nullptr) {
    return e.attribute(name, def);
}

// Children of an element can be other nodes than tags, and the loops below skip those before they
// compare names.
bool isTag(const base::XMLElement& e) { return e.getType() == base::XML::TAG && e.getName(); }

// For each skin state, the state it copies when a generated image does not define it. The index is
// that of parseSkinState: 0 to 3 are normal, highlight, pressed and disabled, and adding 4 means
// selected. Every entry but the first points to a lower index, which lets a single ascending pass
// resolve whole chains, such as 6 to 5 to 4 to 0.
const int stateFallback[8] = {0, 0, 1, 0, 0, 4, 5, 3};

} // namespace

// ---- value syntaxes ----

Rect parseRect(const char* text, const Rect& def) {
    // Numbers the text lacks come from def: "10 20" with a default of (0, 0, 42, 20) gives (10,
    // 20, 42, 20).
    int v[4];
    const int n = readNumbers(text, v, 4);
    Rect r = def;
    if (n > 0) r.x = v[0];
    if (n > 1) r.y = v[1];
    if (n > 2) r.width = v[2];
    if (n > 3) r.height = v[3];
    return r;
}

// A single number stands for both coordinates: "8" gives (8, 8).
Point parsePoint(const char* text, const Point& def) {
    int v[2];
    const int n = readNumbers(text, v, 2);
    if (n == 1) return Point(v[0], v[0]);
    if (n == 2) return Point(v[0], v[1]);
    return def;
}

// One number sets all four sides. Of two, the first is for left and right, the second for top and
// bottom. Three set left, top and right and leave the bottom at def. With no number at all def
// comes back unchanged.
Skin::Border parseBorder(const char* text, const Skin::Border& def) {
    int v[4];
    Skin::Border b = def;
    switch (readNumbers(text, v, 4)) {
    case 1:
        b.left = b.top = b.right = b.bottom = toShort(v[0]);
        break;
    case 2:
        b.left = b.right = toShort(v[0]);
        b.top = b.bottom = toShort(v[1]);
        break;
    case 3:
        b.left = toShort(v[0]);
        b.top = toShort(v[1]);
        b.right = toShort(v[2]);
        break;
    case 4:
        b = Skin::Border(toShort(v[0]), toShort(v[1]), toShort(v[2]), toShort(v[3]));
        break;
    default:
        break;
    }
    return b;
}

// Returns the colour as 0xAARRGGBB in an int, so opaque white is -1. A list names its channels in
// the order red, green, blue, alpha: "255 128 0" becomes 0xFFFF8000.
int parseColour(const char* text, int def) {
    if (!text || !*text) return def;
    if (text[0] == '#') {
        char* end = nullptr;
        const unsigned long v = strtoul(text + 1, &end, 16);
        const long digits = end - (text + 1);
        unsigned colour = (unsigned)v;
        // Without alpha digits the colour is opaque: "#FF0000" becomes 0xFFFF0000, whereas
        // "#80FF0000" keeps its 0x80. There is no three-digit short form; "#FFF" is the number
        // 0x000FFF.
        if (digits <= 6) colour |= 0xFF000000u;
        return (int)colour;
    }
    int v[4];
    const int n = readNumbers(text, v, 4);
    // Fewer than three channels make no colour, so "255 0" gives def.
    if (n < 3) return def;
    auto channel = [](int c) { return (unsigned)std::clamp(c, 0, 255); };
    const unsigned a = n > 3 ? channel(v[3]) : 255u;
    return (int)(a << 24 | channel(v[0]) << 16 | channel(v[1]) << 8 | channel(v[2]));
}

// Finds the words anywhere in the text, in any order: "pressed selected" is 2 + 4 = 6, and
// "selected" alone is 4, the selected form of normal. Returns -1 for null or when no known word
// occurs, and callers must test for that before they index with it.
int parseSkinState(const char* text) {
    if (!text) return -1;
    static const char* names[] = {"normal", "highlight", "pressed", "disabled"};
    int state = -1;
    for (int i = 0; i < 4 && state < 0; ++i)
        if (strstr(text, names[i])) state = i;
    const bool selected = strstr(text, "selected") != nullptr;
    if (state < 0 && !selected) return -1;
    return std::max(state, 0) + (selected ? 4 : 0);
}

// Packs two fields into one int. Bits 0 and 1 hold 1 for left, 2 for right and 3 for centre; bits
// 2 and 3 hold the same numbers for top, bottom and middle.
int parseAlignment(const char* text) {
    // Left and top, 1 | 1 << 2, which stay for any direction the text does not mention.
    int align = 5;
    if (!text) return align;
    static const char* across[] = {"left", "right", "centre"};
    static const char* down[] = {"top", "bottom", "middle"};
    for (int i = 0; i < 3; ++i) {
        // Each word replaces only its own two bits. "right bottom" goes from 5 to 6, then to 10.
        if (strstr(text, across[i])) align = (align & ~3) | (i + 1);
        if (strstr(text, down[i])) align = (align & ~12) | ((i + 1) << 2);
    }
    return align;
}

// Bit i stands for the i-th code, so "tl br" gives 1 | 8 = 9. Null or no known code gives 0.
int parseCorners(const char* text) {
    if (!text) return 0;
    static const char* codes[] = {"tl", "tr", "bl", "br"};
    int mask = 0;
    for (int i = 0; i < 4; ++i)
        if (strstr(text, codes[i])) mask |= 1 << i;
    return mask;
}

// Unlike the corner names this needs the exact word; anything else, null included, is style 0.
int parseCornerStyle(const char* text) {
    if (!text) return 0;
    if (!strcmp(text, "round")) return 1;
    if (!strcmp(text, "chamfer")) return 2;
    return 0;
}

// ---- documents ----

Widget* Root::load(const char* file, Widget* parent, int flags) {
    printf("Loading gui %s\n", file ? file : "");
    // Whatever the root element's name, its children are read
    const base::XML document = base::XML::load(file ? file : "");
    // Has to be in place before the elements are read, since the messages printed below load() go
    // through ReadingFile, and its problem count decides the line printed at the end.
    base::ReadingFile reading(file);
    Widget* widget = load(document, parent, flags);
    if (reading.problems()) printf("Error: %s read with errors\n", file);
    return widget;
}

Widget* Root::parse(const char* text, Widget* parent, int flags) {
    puts("Loading gui");
    const base::XML document(text ? text : "");
    return load(document, parent, flags);
}

// Builds the first "widget" element and hands it to the caller, without adding it to a parent or
// entering its name in m_widgets. Other elements are ignored, so the skins, fonts and templates it
// uses must be loaded already. Returns null if there is no such element or if it cannot be built.
Widget* Root::loadWidgetFile(const char* file) {
    const base::XML document = base::XML::load(file ? file : "");
    base::ReadingFile reading(file);
    for (const base::XMLElement& e : document)
        if (isTag(e) && e == "widget") return createWidget(e, false);
    return nullptr;
}

// Reads the elements in document order, so whatever is looked up by name while an element is read,
// such as an inherited skin or a widget's template, has to come earlier in the document or from a
// previous load. Returns the first top-level widget built, or null if there is none.
Widget* Root::load(const base::XMLElement& document, Widget* parent, int flags) {
    Widget* target = parent ? parent : m_rootWidget;
    const Point size = target->getSize();
    // A design size that is no size at all is taken as the parent's
    int w = size.x, h = size.y;
    base::attributeNumber(document, "width", w, 1, maxCoordinate);
    base::attributeNumber(document, "height", h, 1, maxCoordinate);

    std::unique_ptr<Widget> temporary;
    Widget* into = target;
    // Widgets are first gathered in a parent of the design size. For a document 800 wide loaded
    // into a parent 1024 wide, the rects in the file are thus placed against 800, and the resize
    // at the end stretches them to 1024.
    if (w != size.x || h != size.y) {
        temporary = std::make_unique<Widget>(w, h);
        temporary->setRoot(this);
        into = temporary.get();
    }

    Widget* result = nullptr;
    for (const base::XMLElement& e : document) {
        if (!isTag(e)) continue;
        if (e == "font") {
            if (flags & LOAD_SKINS) loadFont(e, flags);
        } else if (e == "skin") {
            if (flags & LOAD_SKINS) loadSkin(e, flags);
        } else if (e == "genimage") {
            // Not subject to any flag: generated images are made on every load.
            loadGeneratedImage(e);
        } else if (e == "iconlist") {
            if (flags & LOAD_ICONS) loadIconList(e, flags);
        } else if (e == "template") {
            if (flags & LOAD_TEMPLATES) loadTemplate(e, flags);
        } else if (e == "widget" && (flags & LOAD_WIDGETS)) {
            if (Widget* widget = createWidget(e, false)) {
                // Only named top-level widgets are entered here; a later one of the same name
                // takes the place of the earlier in the map.
                if (*widget->getName()) m_widgets[widget->getName()] = widget;
                if (!result) result = widget;
                into->add(widget);
            }
        }
    }

    // The loop ends because add() moves a child out of its former parent, which brings the next
    // one to index 0. Taking the first each time also keeps their order.
    if (temporary) {
        // Designed at one size, shown at another: children follow their anchors
        temporary->setSize(size);
        while (Widget* child = temporary->getWidget(0)) target->add(child);
    }
    return result;
}

// ---- fonts ----

void Root::loadFont(const base::XMLElement& e, int flags) {
    const char* name = attr(e, "name", "");
    // Without LOAD_REPLACE the font that is already there wins, and the element is not read any
    // further.
    if (!(flags & LOAD_REPLACE) && getFont(name)) return;
    auto font = std::make_unique<Font>();
    bool hasChildren = false, valid = false, someDamaged = false, fileFault = false;
    // Tries one face and notes why it failed. One good face is enough for the font to be kept,
    // whatever happened to the others.
    auto tryFace = [&](const base::XMLElement& face, const char* source) {
        bool damaged = false;
        if (loadFontFace(font.get(), face, source, damaged))
            valid = true;
        else if (damaged)
            someDamaged = true;
        else
            fileFault = true;
    };
    for (const base::XMLElement& face : e) {
        if (!isTag(face)) continue;
        hasChildren = true;
        if (face == "face") tryFace(face, nullptr);
    }
    // An element without child tags is its own single face, and the font's name then serves as the
    // source if none is given. "face" children get no such default, so one without a source is
    // invalid.
    if (!hasChildren) tryFace(e, name);
    if (!valid) {
        // Faces whose images are there but damaged are the images' fault,
        // which their reader has told; the gui file naming them was read
        // well. A missing image or a system font that cannot be had is the
        // fault of the file that names it.
        if (someDamaged && !fileFault)
            printf("Error: Font '%s' has no valid faces\n", name);
        else
            base::ReadingFile::report("Error: Font '%s' has no valid faces\n", name);
        return;
    }
    // From here the root holds the font; on the failure path above the unique_ptr frees it.
    addFont(name, font.release());
}

// For callers that do not need to know whether a failure was down to a damaged image.
bool Root::loadFontFace(Font* font, const base::XMLElement& face, const char* defaultSource) {
    bool damaged = false;
    return loadFontFace(font, face, defaultSource, damaged);
}

bool Root::loadFontFace(Font* font, const base::XMLElement& face, const char* defaultSource, bool& damaged) {
    damaged = false;
    // A size of 0 or less makes the face invalid, and so does one that is no
    // int at all or, below, one whose glyphs no font image can hold
    int size = 16;
    if (!base::attributeNumber(face, "size", size)) return false;
    const char* source = attr(face, "source", defaultSource);
    if (!font || !source || !*source || size <= 0) return false;

    std::unique_ptr<FontLoader> loader;
    // The source's text picks the loader: ".png" anywhere in it means a bitmap font, ".ttf" a
    // Freetype font, and any other text is taken as the name of a system font.
    const bool bitmap = strstr(source, ".png") != nullptr;
    if (bitmap) {
        loader = std::make_unique<BitmapFont>(source, attr(face, "characters"));
    } else if (strstr(source, ".ttf")) {
        if (freetypeFontLoader)
            loader.reset(freetypeFontLoader(source));
        else
            puts("Error: Freetype fonts not enabled.");
    } else {
        loader = std::make_unique<SystemFont>(source);
    }
    if (!loader) return false;

    int64_t glyphs = 0;
    // Clamps a range, drops it if it is reversed, and counts its characters for the size check
    // below. Overlapping ranges are counted twice, so the count can only err on the high side.
    auto addRange = [&](int first, int last) {
        first = std::clamp(first, 0, maxCharacter);
        last = std::clamp(last, 0, maxCharacter);
        if (last < first) return;
        loader->addRange(first, last);
        glyphs += last - first + 1;
    };
    // One number means a single character: "90" gives the range 90 to 90. A missing or refused
    // attribute ends as (0, 0), which the next test leaves out.
    const Point range = listFits(face, "range", characterCode) ? parsePoint(attr(face, "range"), Point(0, 0)) : Point();
    if (range.y > 0) addRange(range.x, range.y);
    for (const base::XMLElement& r : face) {
        if (!isTag(r) || r != "range") continue;
        int first = 0, last = 0;
        base::attributeNumber(r, "start", first, 0, maxCharacter);
        base::attributeNumber(r, "end", last, 0, maxCharacter);
        addRange(first, last);
    }
    // With no characters named so far, the face gets printable ASCII, 95 characters.
    if (loader->getGlyphCount() == 0) addRange(32, 126);
    // Every glyph gets a cell of about size by size pixels in the font's texture
    if (glyphs > maxFontPixels / ((int64_t)size * size)) {
        base::ReadingFile::report("Error: %s: font face '%s' of size %d with %lld characters is larger than a font "
                                  "image\n",
                                  base::ReadingFile::currentOr("gui text"), source, size, (long long)glyphs);
        return false;
    }
    if (loader->load(font, size)) return true;
    // A bitmap font fails on an image it finds only when the image cannot be
    // decoded
    damaged = bitmap && base::isReadable(source);
    return false;
}

// ---- skins ----

int Root::imageIndex(const char* file) {
    // Reuses an image the renderer already has, so skins and icon lists naming the same file share
    // one index. The result is still negative if adding fails, and callers report that themselves.
    Renderer* r = getRenderer();
    int index = r->getImage(file);
    if (index < 0) index = r->addImage(file);
    return index;
}

void Root::loadSkin(const base::XMLElement& e, int flags) {
    const char* name = attr(e, "name", "");
    Skin* existing = getSkin(name);
    if (!(flags & LOAD_REPLACE) && existing) return;
    if (existing) printf("Replacing skin %s\n", name);

    const char* inherit = attr(e, "inherit", "");
    Skin* skin;
    bool hasState = false;
    if (*inherit) {
        if (const Skin* base = getSkin(inherit)) {
            // A copy, so later changes to the base skin's states do not come through this pointer,
            // and states this element leaves out stay as inherited.
            skin = new Skin(*base);
            hasState = skin->getStateCount() > 0;
        } else {
            printf("Skin '%s' not found when creating '%s'\n", inherit, name);
            skin = new Skin(0);
        }
    } else if (existing) {
        // Redefined in place: widgets holding it see the new look
        skin = existing;
        // Clears the old look first, so that nothing of it shows through where the new definition
        // is silent.
        skin->setStateCount(0);
        skin->getState(0) = Skin::State();
        skin->setImage(-1);
    } else {
        skin = new Skin(0);
    }

    for (const base::XMLElement& c : e) {
        if (!isTag(c)) continue;
        if (c == "state") {
            const int index = parseSkinState(attr(c, "name", "normal"));
            if (index < 0) {
                base::ReadingFile::report("Error: Invalid skin state: %s\n", attr(c, "name", ""));
                continue;
            }
            // The first state read into a skin without any resets state 0, so that a skin defining
            // only "pressed" still has a plain normal state.
            if (!hasState) {
                skin->setState(0, Skin::State());
                hasState = true;
            }
            // Works on a copy of the current state, so an attribute that is missing or refused
            // leaves that part as it was.
            Skin::State s = skin->getState(index);
            if (listFits(c, "coord", anyCoordinate)) s.coord = parseRect(attr(c, "coord"), s.coord);
            if (listFits(c, "offset", anyCoordinate)) s.offset = parsePoint(attr(c, "offset"), s.offset);
            if (listFits(c, "border", borderWidth)) s.border = parseBorder(attr(c, "border"), s.border);
            // The normal state starts again from -1, opaque white, while other states keep the
            // colour they have. "colour" is read first and "forecolour" second, so the latter wins
            // when both are given.
            s.foreColour = colourAttribute(c, "colour", index == 0 ? -1 : s.foreColour);
            s.foreColour = colourAttribute(c, "forecolour", s.foreColour);
            s.backColour = colourAttribute(c, "backcolour", index == 0 ? -1 : s.backColour);
            skin->setState(index, s);
        } else if (c == "font") {
            // Read as a label reads its own font size: text is measured and
            // drawn with any size up to the largest, negative ones too
            int size = 18;
            base::attributeNumber(c, "size", size, INT_MIN, Font::MAX_SIZE);
            skin->setFont(getFont(attr(c, "name")), size, parseAlignment(attr(c, "align", "")));
        } else if (c == "image") {
            const char* file = attr(c, "file", "");
            const int index = imageIndex(file);
            if (index < 0) printf("Failed to load image '%s' for skin '%s'\n", file, name);
            skin->setImage(index);
        } else if (c == "generate") {
            puts("Error: Old gui image generator was removed");
        }
    }
    // Every skin leaves here with a state 0, if only an empty one, so widgets can use it without
    // asking first.
    if (!hasState) skin->setState(0, Rect(0, 0, 0, 0), Skin::Border(0), -1, -1, Point(0, 0));
    addSkin(name, skin);
}

// ---- generated images ----

void Root::loadGeneratedImage(const base::XMLElement& e) {
    const char* name = attr(e, "name", "generated");
    ImageGenerator g;
    if (e.hasAttribute("glyphs")) {
        // Kind 3 is a glyph sheet, for which radius carries the "glyphs" number. The other kinds
        // are boxes, chosen at the end by the states defined.
        g.kind = 3;
        // Sizes past what an image can be made of are clamped, not refused
        g.radius = 16;
        base::attributeNumber(e, "glyphs", g.radius);
        g.radius = std::clamp(g.radius, 0, maxGlyphCell);
        // Only reported; the glyph image is still made and the children are not read.
        if (std::any_of(e.begin(), e.end(), isTag))
            base::ReadingFile::report("Error: Generated glyph image cannot also define states");
    } else {
        g.radius = 0;
        base::attributeNumber(e, "radius", g.radius);
        g.radius = std::clamp(g.radius, 0, maxBoxRadius);
        // One number makes a square core. The bounds let any int through because the clamp below
        // brings it into range.
        if (listFits(e, "core", anyInteger)) g.core = parsePoint(attr(e, "core"), Point(2, 2));
        g.core = Point(std::clamp(g.core.x, 0, maxBoxCore), std::clamp(g.core.y, 0, maxBoxCore));
        g.lineWidth = 1;
        base::attributeNumber(e, "line", g.lineWidth);
        g.lineWidth = std::clamp(g.lineWidth, 0, maxBoxRadius);
        // Bit i is set once state i has been defined; it drives both the fallback and the kind.
        int mask = 0;
        for (const base::XMLElement& c : e) {
            if (!isTag(c)) continue;
            if (c == "corner") {
                const int corners = parseCorners(attr(c, "name"));
                const int style = parseCornerStyle(attr(c, "style"));
                // Sets just the corners named, so several "corner" elements add up, and the later
                // one wins where they overlap.
                for (int i = 0; i < 4; ++i)
                    if (corners & (1 << i)) g.corners[i] = style;
            } else if (c == "state") {
                const int index = parseSkinState(attr(c, "name", "normal"));
                if (index < 0) continue;
                g.states[index].line = colourAttribute(c, "line", (int)0xFFFFFFFF);
                g.states[index].back = colourAttribute(c, "back", (int)0xFF000000);
                mask |= 1 << index;
            }
        }
        // Must run upwards, because a missing state may copy one that was itself filled a moment
        // ago. With normal and pressed defined, 1, 3 and 4 copy state 0, then 5 copies 4, 6 copies
        // 5 and 7 copies 3, so all the others look like normal.
        for (int j = 0; j < 8; ++j)
            if (!(mask & (1 << j))) g.states[j] = g.states[stateFallback[j]];
        // Decided by the highest state the file defines, as copied ones do not enter the mask: any
        // selected state sets a bit of 16 or more and gives 2, any other state beyond normal gives
        // 1. Normal with pressed is 1 | 4 = 5, so kind 1; normal with selected is 17, so kind 2.
        g.kind = mask >= 16 ? 2 : mask >= 2 ? 1 : 0;
    }
    getRenderer()->createImage(name, g);
}

// ---- icon lists ----

void Root::loadIconList(const base::XMLElement& e, int flags) {
    const char* name = attr(e, "name", "");
    IconList* existing = getIconList(name);
    if (!(flags & LOAD_REPLACE) && existing) return;
    // An existing list is updated in place: its pointer stays valid, and icons the element does
    // not name are kept.
    IconList* list = existing ? existing : new IconList();
    for (const base::XMLElement& c : e) {
        if (!isTag(c)) continue;
        if (c == "icon") {
            const char* icon = attr(c, "name", "");
            const Rect rect = rectAttribute(c, "rect", Rect(0, 0, 16, 16));
            // A name the list already knows only gets a new rect and keeps its index. Icons
            // without a name are always added, and so is every icon of a new list, even under a
            // repeated name.
            const int index = existing && *icon ? list->getIconIndex(icon) : -1;
            if (index >= 0)
                list->setIconRect(index, rect);
            else
                list->addIcon(icon, rect);
        } else if (c == "image") {
            const char* file = attr(c, "file", "");
            const int index = imageIndex(file);
            if (index < 0) printf("Failed to load image '%s' for icon set '%s'\n", file, name);
            list->setImageIndex(index);
        }
    }
    addIconList(name, list);
}

// ---- templates and widgets ----

void Root::loadTemplate(const base::XMLElement& e, int flags) {
    const char* name = attr(e, "name", "");
    if (!(flags & LOAD_REPLACE) && getTemplate(name)) return;
    // Built before the old template is deleted further down, so a replacement may itself be cloned
    // from the one it replaces.
    Widget* w = createWidget(e, true);
    if (!w) {
        printf("Failed to load template %s\n", name);
        return;
    }
    // Templates are found by name only, so one without a name could never be used and is freed
    // here.
    if (!*w->getName()) {
        puts("Error: Template has no name");
        delete w;
        return;
    }
    w->m_flags &= ~Widget::TEMPLATE; // the template itself; its descendants are its parts
    // The map owns its templates. The reference serves both to delete the old one and to store the
    // new; for a new name the slot starts as null.
    Widget*& slot = m_templates[w->getName()];
    if (slot) {
        printf("Replacing template %s\n", w->getName());
        delete slot;
    }
    slot = w;
}

// Builds one widget with all its children and returns it to the caller, unattached. Null means
// that the template is unknown or could not be cloned; a missing skin or an unknown type is only
// reported, and the widget is still made. isTemplate is passed down, so that the whole tree
// carries the TEMPLATE flag.
Widget* Root::createWidget(const base::XMLElement& e, bool isTemplate) {
    const char* type = attr(e, "class", Widget::staticName);
    const char* skinName = attr(e, "skin", "default");
    const char* templateName = attr(e, "template", "");
    const char* name = attr(e, "name", "");
    // A rect refused counts as none given
    const bool hasRect = e.hasAttribute("rect") && listFits(e, "rect", anyCoordinate);
    const Rect rect = hasRect ? parseRect(attr(e, "rect"), Rect(0, 0, 42, 20)) : Rect(0, 0, 42, 20);
    const bool unregistered = !isRegistered(type);

    Widget* w;
    if (*templateName) {
        const Widget* t = getTemplate(templateName);
        if (!t) {
            base::ReadingFile::report("Error: Can't find template '%s'\n", templateName);
            return nullptr;
        }
        if (unregistered)
            base::ReadingFile::report("Error: Widget type %s not registered. Using %s as fallback\n", type,
                                      t->getTypeName());
        // Without a usable class of its own the widget takes the template's type. An explicit
        // registered class wins, and the clone is then made as that type.
        if (!e.hasAttribute("class") || unregistered) type = t->getTypeName();
        if (strcmp(type, t->getTypeName())) printf("Changing type %s -> %s\n", t->getTypeName(), type);
        w = t->clone(type);
        if (!w) return nullptr;
        w->beginUpdate();
        // The position is always set, to (0, 0) without a rect, but the size only if a rect was
        // given; otherwise the clone keeps the template's size.
        w->setPosition(rect.x, rect.y);
        if (hasRect) w->setSize(rect.width, rect.height);
        if (e.hasAttribute("skin"))
            if (Skin* skin = getSkin(skinName)) w->setSkin(skin);
    } else {
        // Unlike the template branch, which looks only for a skin the element names, this one
        // falls back on the skin called "default". If none is found the widget goes on with a null
        // skin.
        Skin* skin = getSkin(skinName);
        if (!skin) base::ReadingFile::report("Error: Skin %s undefined for %s '%s'\n", skinName, type, name);
        if (unregistered) {
            base::ReadingFile::report("Error: Widget type %s not registered. Using %s as fallback\n", type,
                                      Widget::staticName);
            w = new Widget();
        } else {
            w = createWidgetOfType(type);
        }
        w->m_rect = rect;
        w->m_skin = skin;
    }
    w->m_name = name;
    if (isTemplate)
        w->m_flags |= Widget::TEMPLATE;
    else
        w->m_flags &= ~Widget::TEMPLATE;

    if (const char* anchor = attr(e, "anchor")) w->setAnchor(anchor);
    // These four act in one direction only: each changes the widget when its value differs from
    // the usual one, so leaving them out does not disturb what a clone took from its template.
    if (flagAttribute(e, "relative", 0)) w->setRelative(true);
    if (flagAttribute(e, "inheritstate", 0)) w->setInheritState(true);
    if (!flagAttribute(e, "visible", 1)) w->setVisible(false);
    if (!flagAttribute(e, "enabled", 1)) w->setEnabled(false);
    // Asks for the attribute first, because here a missing one must leave the widget's value alone
    // and not set the initial 0.
    if (int tangible = 0; e.hasAttribute("tangible") && base::attributeNumber(e, "tangible", tangible, 0, 3))
        w->setTangible(tangible);
    if (unsigned colour = 0; e.hasAttribute("colour") && base::attributeNumber(e, "colour", colour))
        w->setColour((int)colour, 1.0f);
    if (float alpha = 1; e.hasAttribute("alpha") && base::attributeNumber(e, "alpha", alpha)) w->setAlpha(alpha);
    w->setToolTip(attr(e, "tip", ""));

    // Properties: the element's attributes, then "property" children, then the
    // items as "0", "1", ... with "count" the index of the last one. The
    // texts live in the document and here, for initialise only.
    PropertyMap properties(8);
    // Later entries overwrite earlier ones under the same key, so a "property" child beats an
    // attribute of the element.
    for (const auto& a : e.getAttributes()) properties[a.key] = a.value.str();
    std::vector<const char*> items;
    for (const base::XMLElement& c : e) {
        if (!isTag(c)) continue;
        if (c == "property") {
            for (const auto& a : c.getAttributes()) properties[a.key] = a.value.str();
        } else if (c == "item") {
            const char* text = c.getText();
            // The item's own text comes first, then its "text" attribute, then an empty string, so
            // an item always keeps its place in the numbering.
            items.push_back(text ? text : attr(c, "text", ""));
        }
    }
    // Declared outside the block because the map is given a pointer into this string, which has to
    // live until initialise has run.
    std::string count;
    if (!items.empty()) {
        // Three items become "0", "1" and "2" with "count" set to "2". Without items "count" is
        // not set here at all, so a list of one, with "count" at "0", differs from an empty one.
        for (size_t i = 0; i < items.size(); ++i) properties[std::to_string(i).c_str()] = items[i];
        count = std::to_string(items.size() - 1);
        properties["count"] = count.c_str();
    }

    w->beginUpdate();
    // Children come before initialise, so that the widget can already find its parts there. A
    // child that cannot be built is left out and the rest go on.
    for (const base::XMLElement& c : e)
        if (isTag(c) && c == "widget")
            if (Widget* child = createWidget(c, isTemplate)) w->add(child);
    w->initialise(this, properties);
    if (flagAttribute(e, "autosize", 0)) w->setAutosize(true);
    // Set only after the children are in and the widget is initialised, and before endUpdate
    // closes the batch of changes. An element without "layout" leaves the widget's layout
    // untouched.
    if (const char* layoutName = attr(e, "layout")) {
        int margin = 0, spacing = 0;
        base::attributeNumber(e, "margin", margin, -maxCoordinate, maxCoordinate);
        base::attributeNumber(e, "spacing", spacing, -maxCoordinate, maxCoordinate);
        Layout* layout = createLayout(layoutName, margin, spacing);
        if (!layout) base::ReadingFile::report("Error: Layout '%s' undefined\n", layoutName);
        w->setLayout(layout);
    }
    w->endUpdate(true);
    // A plain Widget may do without a skin, for instance as a mere container; any other type is
    // reported but still returned.
    if (!w->getSkin() && w->getType() != Widget::staticType())
        base::ReadingFile::report("Error: widget '%s' [%s] has no skin\n", w->getName(), w->getTypeName());
    return w;
}

} // namespace gui
