// The drawing operations of the renderer: every primitive becomes vertices
// and indices of the batch that getBatch picks for it.
#include "gui/font.h"
#include "gui/renderer/renderer.h"
#include "gui/skin.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace gui {

namespace {
// Indices are 16 bits wide, so vertex 65536 would wrap round to 0. The drawing methods therefore
// tell getBatch how many vertices they may add before they add them.
inline uint16_t idx(size_t i) { return (uint16_t)i; }
// A coordinate of text layout as an int. A scale near zero maps the clip far
// past the int range, and a font scaled far up moves the pen past it: there
// the value stays at the range's end. What holds no number becomes ifNaN.
int layoutCoordinate(float v, int ifNaN) { return truncatedInt(v, ifNaN); }
int layoutCoordinate(int64_t v) { return saturatedInt(v); }
} // namespace

// Draws one textured rectangle. A stride of 0 uses colours[0] for the four corners; a stride of 1
// reads four colours in the order top left, top right, bottom left, bottom right. Only the single
// colour is tested for zero alpha, since a gradient may start transparent and still show further
// on.
void Renderer::addQuad(const Rect& rect, int image, const Rect& src, const int* colours, int stride) {
    if (stride == 0 && ((unsigned)colours[0] >> 24) == 0) return;
    Batch* b = getBatch(rect, image, 0, 4);
    if (!b) return;
    const ImageInfo& info = m_images[image < (int)m_images.size() ? image : 0];
    float su = info.scaleU, sv = info.scaleV;
    const float sx = (float)src.x, sy = (float)src.y;
    // The coordinates are drawn in by half a texel so that sampling stays inside src. With scaleU
    // at 1/64, offsetU at 0 and a src from 0 to 16, u runs from 0.5/64 to 15.5/64. A src one texel
    // wide gives u0 equal to u1, the middle of that texel.
    float u0 = sx * su + info.offsetU + su / 2, u1 = (sx + (float)src.width) * su + info.offsetU - su / 2;
    float v0 = sy * sv + info.offsetV + sv / 2, v1 = (sy + (float)src.height) * sv + info.offsetV - sv / 2;
    float x0 = (float)rect.x, y0 = (float)rect.y, x1 = (float)rect.right(), y1 = (float)rect.bottom();
    const Transform& t = m_transform;
    // The batch may already hold other primitives, so the indices count from its present end.
    size_t base = b->vertices.size();
    vec2 p = t.transform(x0, y0);
    b->vertices.push_back({p.x, p.y, u0, v0, (uint32_t)colours[0]});
    p = t.transform(x1, y0);
    b->vertices.push_back({p.x, p.y, u1, v0, (uint32_t)colours[stride]});
    p = t.transform(x0, y1);
    b->vertices.push_back({p.x, p.y, u0, v1, (uint32_t)colours[2 * stride]});
    p = t.transform(x1, y1);
    b->vertices.push_back({p.x, p.y, u1, v1, (uint32_t)colours[3 * stride]});
    // Two triangles, 0-2-1 and 1-2-3, that share the edge from the top right to the bottom left
    // corner.
    const uint16_t q[6] = {idx(base), idx(base + 2), idx(base + 1), idx(base + 1), idx(base + 2), idx(base + 3)};
    b->indices.insert(b->indices.end(), q, q + 6);
}

// Draws a skin as a grid of 4 by 4 vertices, nine patches in all: the corners keep their size
// while the edges and the middle stretch with the rect.
void Renderer::addSkinQuads(const Rect& rect, int image, const Rect& src, int left, int top, int right, int bottom,
                            int colour) {
    if (((unsigned)colour >> 24) == 0) return;
    Batch* b = getBatch(rect, image, 0, 16);
    if (!b) return;
    // Borders wider than the rect shrink in proportion. With a width of 10, a left of 8 and a
    // right of 12, right becomes 12 * 10 / 20 = 6 and left takes the remaining 4, so rounding
    // leaves no gap. The reduced numbers also set the texture coordinates below, so a corner is
    // cropped and not squeezed.
    if (rect.width < left + right && left + right > 0) {
        right = right * rect.width / (left + right);
        left = rect.width - right;
    }
    if (rect.height < top + bottom && top + bottom > 0) {
        bottom = bottom * rect.height / (top + bottom);
        top = rect.height - bottom;
    }
    const Transform& t = m_transform;
    // Only the four points on the grid's diagonal are transformed; the loop below pairs the x of
    // one with the y of another. That needs a transform in which x does not depend on y, nor y on
    // x, so no rotation.
    vec2 p[4] = {t.transform((float)rect.x, (float)rect.y), t.transform((float)(rect.x + left), (float)(rect.y + top)),
                 t.transform((float)(rect.right() - right), (float)(rect.bottom() - bottom)),
                 t.transform((float)rect.right(), (float)rect.bottom())};
    const ImageInfo& info = m_images[image < (int)m_images.size() ? image : 0];
    float su = info.scaleU, sv = info.scaleV;
    // Edges of the source in floats: a source rect near the int range's end
    // must not overflow when the borders are added
    const float sx = (float)src.x, sy = (float)src.y, sw = (float)src.width, sh = (float)src.height;
    float u[4] = {sx * su + info.offsetU, (sx + left) * su + info.offsetU, (sx + sw - right) * su + info.offsetU,
                  (sx + sw) * su + info.offsetU};
    float v[4] = {sy * sv + info.offsetV, (sy + top) * sv + info.offsetV, (sy + sh - bottom) * sv + info.offsetV,
                  (sy + sh) * sv + info.offsetV};
    size_t base = b->vertices.size();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) b->vertices.push_back({p[c].x, p[r].y, u[c], v[r], (uint32_t)colour});
    // Indices for one row of three patches: 0 to 3 are the vertices along its top, 4 to 7 those
    // along its bottom. Adding 4 * r moves to the next row, and the last one reaches vertex 15.
    static const uint8_t pattern[18] = {0, 4, 1, 1, 4, 5, 1, 5, 2, 2, 5, 6, 2, 6, 3, 3, 6, 7};
    for (int r = 0; r < 3; ++r)
        for (uint8_t k : pattern) b->indices.push_back(idx(base + 4 * r + k));
}

void Renderer::drawSkin(const Skin* skin, const Rect& rect, int colour, int state, const char* text) {
    if (!skin || rect.width <= 0 || rect.height <= 0 || skin->getStateCount() <= 0) return;
    const Skin::State& s = skin->getState(state);
    if (!s.border.isZero())
        addSkinQuads(rect, skin->getImage(), s.coord, s.border.left, s.border.top, s.border.right, s.border.bottom,
                     colour);
    else
        addQuad(rect, skin->getImage(), s.coord, &colour, 0);
    // The text takes its colour from the skin's state, not from the colour argument, so it is
    // still drawn when a transparent colour has suppressed the background.
    if (text && text[0]) drawText(rect, text, 0, skin, state);
}

// The source of one texel makes the four corners sample the same point of image 0, so no detail of
// the image shows across the rect.
void Renderer::drawRect(const Rect& rect, int colour) { addQuad(rect, 0, Rect(0, 0, 1, 1), &colour, 0); }

// Turns the rect about its centre by an angle in radians. addQuad reads m_transform, so the
// rotation is put in there for one call and the saved transform is restored afterwards.
void Renderer::drawRotated(const Rect& rect, int image, const Rect& src, int colour, float angle) {
    if (angle == 0) {
        addQuad(rect, image, src, &colour, 0);
        return;
    }
    Transform saved = m_transform;
    float cx = (float)(rect.x + rect.width / 2), cy = (float)(rect.y + rect.height / 2);
    float c = std::cos(angle), s = std::sin(angle);
    // p' = saved(centre + R (p - centre)), written as one affine map
    Transform rot(c, s, -s, c, cx - c * cx + s * cy, cy - s * cx - c * cy);
    const float* a = saved.m;
    const float* r = rot.m;
    // The rotation applies first, then the saved transform. With an identity saved, a centre of
    // (50, 50) and a quarter turn, the point (60, 50) goes to (50, 60).
    m_transform =
        Transform(a[0] * r[0] + a[2] * r[1], a[1] * r[0] + a[3] * r[1], a[0] * r[2] + a[2] * r[3],
                  a[1] * r[2] + a[3] * r[3], a[0] * r[4] + a[2] * r[5] + a[4], a[1] * r[4] + a[3] * r[5] + a[5]);
    addQuad(rect, image, src, &colour, 0);
    m_transform = saved;
}

void Renderer::drawImage(int image, const Rect& rect, int colour, float angle, float alpha) {
    // The alpha bits are ORed in, so the top byte of colour must be 0 for alpha to count: 0.5 then
    // gives 127, while a top byte of 255 stays 255.
    colour |= int(255 * alpha) << 24;
    Point size = getImageSize(image);
    drawRotated(rect, image, Rect(0, 0, size.x, size.y), colour, angle);
}

void Renderer::drawIcon(const IconList* icons, int index, const Rect& rect, int colour, float angle) {
    // An index outside the list draws nothing, so -1 can serve as "no icon".
    if (!icons || index < 0 || index >= icons->getIconCount()) return;
    drawRotated(rect, icons->getImageIndex(), icons->getIconRect(index), colour, angle);
}

void Renderer::drawImage(int image, const Rect& rect, int colour1, int colour2, bool vertical) {
    Point size = getImageSize(image);
    // In addQuad's corner order this puts colour1 on the left and colour2 on the right; the
    // vertical case below puts colour1 along the top and colour2 along the bottom.
    int colours[4] = {colour1, colour2, colour1, colour2};
    if (vertical) colours[1] = colour1, colours[2] = colour2;
    addQuad(rect, image, Rect(0, 0, size.x, size.y), colours, 1);
}

void Renderer::drawLines(int count, const Point* points, const Point& offset, int colour, float width) {
    if (count <= 0) return;
    Rect bounds(points[0], 0, 0);
    for (int i = 1; i < count; ++i) bounds.include(points[i]);
    bounds.x += offset.x;
    bounds.y += offset.y;
    // The count includes two extra vertices for the joining segment below.
    Batch* b = getBatch(bounds, 0, width, count + 2);
    if (!b) return;
    const Transform& t = m_transform;
    if (!b->vertices.empty()) {
        // Strips of one batch are joined by an invisible segment
        Vertex last = b->vertices.back();
        // Colour 0 has no alpha. If the batch ends in C and the new strip starts at D, the
        // vertices run C, clear C, clear D, D: the jump lies between the two clear ones and the
        // visible segments keep their full colour.
        last.colour = 0;
        b->vertices.push_back(last);
        vec2 p = t.transform((float)(points[0].x + offset.x), (float)(points[0].y + offset.y));
        b->vertices.push_back({p.x, p.y, 0, 0, 0});
        b->indices.push_back(idx(b->vertices.size() - 2));
        b->indices.push_back(idx(b->vertices.size() - 1));
    }
    size_t base = b->vertices.size();
    for (int i = 0; i < count; ++i) {
        vec2 p = t.transform((float)(points[i].x + offset.x), (float)(points[i].y + offset.y));
        b->vertices.push_back({p.x, p.y, 0, 0, (uint32_t)colour});
        b->indices.push_back(idx(base + i));
    }
}

// Fills the outline as a fan of triangles around points[0]: five points give 0-1-2, 0-2-3 and
// 0-3-4. This fits convex outlines; in others a triangle can cover ground outside the shape.
void Renderer::drawPolygon(int count, const Point* points, const Point& offset, int colour) {
    if (count < 3) return;
    Rect bounds(points[0], 0, 0);
    for (int i = 1; i < count; ++i) bounds.include(points[i]);
    bounds.x += offset.x;
    bounds.y += offset.y;
    Batch* b = getBatch(bounds, 0, 0, count);
    if (!b) return;
    const Transform& t = m_transform;
    size_t base = b->vertices.size();
    for (int i = 0; i < count; ++i) {
        vec2 p = t.transform((float)(points[i].x + offset.x), (float)(points[i].y + offset.y));
        b->vertices.push_back({p.x, p.y, 0, 0, (uint32_t)colour});
    }
    for (int j = 2; j < count; ++j) {
        b->indices.push_back(idx(base));
        b->indices.push_back(idx(base + j - 1));
        b->indices.push_back(idx(base + j));
    }
}

// ---------------------------------------------------------------------------
// Text

Renderer::Edges Renderer::getLocalClip() const {
    if (m_clip.empty()) return {0, 0, 0, 0}; // no frame begun: nothing shows
    // The clip is carried back through the transform into the units in which glyphs are laid out.
    // At a scale of 2 without offset, a clip from 5 to 15 becomes floor(2.5) = 2 to ceil(7.5) = 8.
    const Rect& k = m_clip.back();
    const Transform& t = m_transform;
    // Rounded outwards: under a scale the clip's edges fall between units,
    // and a glyph that reaches into the part of a unit within the clip shows
    if (t.isAxisAligned() && t[0] != 0 && t[3] != 0)
        return {layoutCoordinate(std::floor((k.x - t[4]) / t[0]), INT_MIN),
                layoutCoordinate(std::floor((k.y - t[5]) / t[3]), INT_MIN),
                layoutCoordinate(std::ceil((k.right() - t[4]) / t[0]), INT_MAX),
                layoutCoordinate(std::ceil((k.bottom() - t[5]) / t[3]), INT_MAX)};
    const Point a = t.toLocal(k.position()), c = t.toLocal(k.bottomRight());
    return {a.x, a.y, c.x, c.y};
}

// Lays out UTF-8 text from pos, adds a quad for each glyph that can show and hands back where the
// pen ended, so that a caller can go on from there. A limit above 0 counts characters, newlines
// included; 0 means the whole text.
Point Renderer::addText(const Point& pos, const Font* font, float size, int colour, const char* text, int limit) {
    if (((unsigned)colour >> 24) == 0 || !font || !text) return pos;
    Point extent = font->getTextSize(text, size, limit ? limit : -1);
    Rect r(pos, extent);
    // The bytes of the characters given, read no further than the last of
    // them: a caller may hand in one line of a long text
    const char* last = text;
    if (limit > 0)
        for (int i = 0; i < limit && *last; ++i) decodeUTF8(last);
    else
        last += strlen(text);
    const size_t length = last - text;
    // An upper bound for the glyphs, used to ask for room: a character takes at least one byte, so
    // the byte length is enough, and a smaller character limit lowers it.
    size_t n = length;
    if (limit > 0 && (size_t)limit < n) n = limit;
    // A batch holds at most 16384 glyph quads; longer texts are cut there
    const size_t maxBytes = 65536 / 4;
    if (n > maxBytes) n = maxBytes;
    Batch* b = getBatch(r, (int)(font->getTexture() | 0x10000), 0, (int)n * 4);
    // Text with height but no width, such as bare newlines, only moves the pen down. An extent 60
    // high with lines of 20, starting at y 100, ends at 160 - 20 = 140.
    if (extent.x == 0 && extent.y >= 1) return Point(pos.x, r.bottom() - font->getLineHeight(size));
    // Without a batch nothing is laid out, and the measured width stands in for the pen's travel.
    if (!b) return Point(pos.x + extent.x, pos.y);

    // The clip in the widget's coordinates, for culling hidden glyphs
    const Edges clip = getLocalClip();
    const int x0 = clip.left, y0 = clip.top, x1 = clip.right, y1 = clip.bottom;
    const Transform& t = m_transform;

    const Font::GlyphSet* set = font->getGlyphSet((int)size);
    if (!set || !text[0]) return pos;
    // The pen in wide arithmetic: thousands of glyphs scaled far up pass the
    // int range, where the end position handed back stays
    int64_t penX = pos.x;
    int penY = pos.y;
    // The glyph set may have been made for another size. Size 18 from a set of 16 scales by 1.125,
    // so a glyph 12 wide becomes 13 after truncation.
    float scale = size / set->size;
    const Point& ts = font->getTextureSize();
    float iw = ts.x ? 1.f / ts.x : 0, ih = ts.y ? 1.f / ts.y : 0;
    const char* p = text;
    const char* end = text + (length < maxBytes ? length : maxBytes);
    int count = limit > 0 ? limit : INT_MAX; // none: the text ends first
    while (p < end && *p && count-- > 0) {
        unsigned code = decodeUTF8(p);
        if (code == '\n') {
            penX = pos.x;
            penY = int(penY + set->lineHeight * scale);
            // Lines below the clip cannot show, so layout stops here; the position returned is
            // then the start of the first hidden line, not the end of the text.
            if (penY >= y1) break;
            continue;
        }
        const Rect& g = Font::getGlyph(set, code);
        // A glyph without width neither draws nor moves the pen.
        if (g.width == 0) continue;
        int w = int(g.width * scale), h = int(g.height * scale);
        // The glyph's box strictly overlaps the local clip
        if (w > 0 && h > 0 && x1 > x0 && y1 > y0 && penX < x1 && penX + w > x0 && penY < y1 && penY + h > y0) {
            float gx0 = (float)penX, gy0 = (float)penY, gx1 = gx0 + w, gy1 = gy0 + h;
            float u0 = g.x * iw, u1 = (g.x + g.width) * iw, v0 = g.y * ih, v1 = (g.y + g.height) * ih;
            size_t base = b->vertices.size();
            vec2 q = t.transform(gx0, gy0);
            b->vertices.push_back({q.x, q.y, u0, v0, (uint32_t)colour});
            q = t.transform(gx1, gy0);
            b->vertices.push_back({q.x, q.y, u1, v0, (uint32_t)colour});
            q = t.transform(gx0, gy1);
            b->vertices.push_back({q.x, q.y, u0, v1, (uint32_t)colour});
            q = t.transform(gx1, gy1);
            b->vertices.push_back({q.x, q.y, u1, v1, (uint32_t)colour});
            const uint16_t ix[6] = {idx(base),     idx(base + 2), idx(base + 1),
                                    idx(base + 1), idx(base + 2), idx(base + 3)};
            b->indices.insert(b->indices.end(), ix, ix + 6);
        }
        // The pen moves for culled glyphs too, since later ones may lie inside the clip. It moves
        // by the truncated width that was drawn, so neighbouring boxes meet exactly.
        penX += w;
    }
    return Point(layoutCoordinate(penX), penY);
}

Point Renderer::drawText(const Point& pos, const char* text, int limit, const Font* font, float size, int colour) {
    return addText(pos, font, size, colour, text, limit);
}

Point Renderer::drawText(const Point& pos, const char* text, int limit, const Skin* skin, int state) {
    if (!skin || skin->getStateCount() <= 0) return pos;
    const Skin::State& s = skin->getState(state);
    // The state's offset shifts the drawing but is taken off the result, so that runs drawn one
    // after another do not add it up. From x 10 with an offset of 1, a run 40 wide is drawn from
    // 11 to 51 and returns 50.
    return addText(pos + s.offset, skin->getFont(), (float)skin->getFontSize(), s.foreColour, text, limit) - s.offset;
}

Point Renderer::drawText(const Rect& rect, const char* text, int limit, const Skin* skin, int state) {
    if (!skin || skin->getStateCount() <= 0) return rect.position();
    Point p = rect.position();
    int align = skin->getFontAlign();
    // An alignment of 5 is left and top, which is where p already stands, so the text need not be
    // measured.
    if (align != 5 && skin->getFont()) {
        Point size = skin->getFont()->getTextSize(text, (float)skin->getFontSize(), limit ? limit : -1);
        // The low two bits place the text across, the next two down: 2 and 8 mean the far edge, 3
        // and 12 the centre, and other values leave it at the near edge. In a rect 100 wide, text
        // of 40 starts at 60 when right aligned and at 30 when centred.
        int h = align & 3, v = align & 12;
        if (h == 2)
            p.x = rect.right() - size.x;
        else if (h == 3)
            p.x = rect.x + rect.width / 2 - size.x / 2;
        if (v == 8)
            p.y = rect.bottom() - size.y;
        else if (v == 12)
            p.y = rect.y + rect.height / 2 - size.y / 2;
    }
    return drawText(p + skin->getState(state).offset, text, limit, skin, state);
}

} // namespace gui
