#pragma once

#include "basestring.h"
#include "delegate.h"
#include "gui/transform.h"
#include "image.h"
#include "maths.h"

#include <cstdint>
#include <vector>

namespace gui {

class Font;
class IconList;
class Skin;
struct ImageGenerator;

// Batched drawing back end of the widget toolkit. Primitives drawn during a
// frame are collected into batches by texture, line width and clip, keeping
// the painter's order of overlapping primitives, and drawn at once by render.
class Renderer {
public:
    struct ImageInfo {
        base::String name;
        unsigned texture : 31; // atlas page index when inAtlas, else an OpenGL texture name
        unsigned inAtlas : 1;
        bool ownTexture = false; // made here, so deleted here
        Point size;
        float scaleU = 1, scaleV = 1;
        float offsetU = 0, offsetV = 0;
        int useCount = 0;
        ImageInfo() : texture(0), inAtlas(0) {}
    };
    struct Placement {
        int image;
        Rect rect;
    };
    struct AtlasPage {
        unsigned texture = 0;
        int width = 256, height = 256;
        std::vector<Placement> placements;
    };
    struct Vertex {
        float x, y, u, v;
        uint32_t colour;
    };
    struct Batch {
        Batch* next = nullptr;
        std::vector<Rect> rects;
        std::vector<Vertex> vertices;
        std::vector<uint16_t> indices;
        Rect clip;
        Rect bounds;
        unsigned texture = 0;
        float lineWidth = 0;
    };
    struct RenderBatch {
        Rect clip;
        float lineWidth = 0;
        unsigned texture = 0;
        unsigned vertexArray = 0, vertexBuffer = 0, indexBuffer = 0;
        int indexCount = 0;
    };

    Renderer();
    virtual ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    virtual Skin* createDefaultSkin(int lineColour, int backColour);
    virtual int createImage(const char* name, const ImageGenerator& generator);
    virtual int addImage(const char* file);
    virtual int addImage(const char* name, int width, int height, int channels, const void* pixels, int flags = 0);
    virtual int addImage(const char* name, int width, int height, unsigned texture);
    virtual int getImage(const char* name) const;
    virtual bool updateImage(int index, int width, int height, int channels, const void* pixels);
    virtual bool setImageTexture(int index, int width, int height, unsigned texture);
    virtual void deleteImage(int index);
    virtual void setSize(const Point& designSize, const Point& viewport);
    virtual void render(const Matrix& transform, bool clip, bool depthTest);
    virtual void renderOrtho();

    // Drawing operations; colours are 0xAARRGGBB and alpha 0 draws nothing.
    virtual void drawSkin(const Skin* skin, const Rect& rect, int colour, int state, const char* text = nullptr);
    virtual Point drawText(const Point& pos, const char* text, int limit, const Font* font, float size, int colour);
    virtual Point drawText(const Point& pos, const char* text, int limit, const Skin* skin, int state);
    virtual Point drawText(const Rect& rect, const char* text, int limit, const Skin* skin, int state);
    virtual void drawRect(const Rect& rect, int colour);
    virtual void drawIcon(const IconList* icons, int index, const Rect& rect, int colour = -1, float angle = 0);
    virtual void drawImage(int image, const Rect& rect, int colour = 0xffffff, float angle = 0, float alpha = 1);
    virtual void drawImage(int image, const Rect& rect, int colour1, int colour2, bool vertical);
    virtual void drawLines(int count, const Point* points, const Point& offset, int colour, float width = 1);
    virtual void drawPolygon(int count, const Point* points, const Point& offset, int colour);

    void setImagePath(const char* path) { m_imagePath = path; }
    void setImageLoader(const Delegate<base::Image(const char*)>& loader) { m_imageLoader = loader; }
    Point getImageSize(int index) const;
    const char* getImageName(int index) const;
    int getImageCount() const { return (int)m_images.size(); }
    bool isImageUsed(int index) const;
    ImageInfo* acquireImage(int index);
    ImageInfo* releaseImage(int index);
    const ImageInfo* getImageInfo(int index) const { return validIndex(index) ? &m_images[index] : nullptr; }

    void setTransform(const Transform& t) { m_transform = t; }
    const Transform& getTransform() const { return m_transform; }
    void pushClip(const Rect& rect);
    void popClip();
    const Rect& getClip() const { return m_clip.back(); }
    // The current clip in the current widget's coordinates, kept as its
    // edges: their distance may pass the int range. An edge that maps to no
    // number culls nothing.
    struct Edges {
        int left, top, right, bottom;
    };
    Edges getLocalClip() const;

    // The batch that takes a primitive covering rect (in the current widget's
    // coordinates) drawn with image; null when nothing of it is visible. Image
    // indices with bit 16 set name an OpenGL texture instead (fonts). A
    // primitive needs room for vertexCount more vertices in the batch.
    Batch* getBatch(const Rect& rect, int image, float lineWidth, int vertexCount = 4);

    // Inspection for tools and tests
    const Batch* getFirstBatch() const { return m_first; }
    const std::vector<AtlasPage>& getPages() const { return m_pages; }
    static unsigned getProgram();

    int m_references = 0;

protected:
    bool validIndex(int index) const { return index >= 0 && index < (int)m_images.size(); }
    bool placeInAtlas(int image, int page, const void* pixels);
    void removeFromAtlas(int image);
    void createOwnTexture(int image, int width, int height, int channels, const void* pixels);
    void uploadBatches();
    void freeBatches();

    void addQuad(const Rect& rect, int image, const Rect& src, const int* colours, int stride);
    void addSkinQuads(const Rect& rect, int image, const Rect& src, int left, int top, int right, int bottom,
                      int colour);
    Point addText(const Point& pos, const Font* font, float size, int colour, const char* text, int limit);
    void drawRotated(const Rect& rect, int image, const Rect& src, int colour, float angle);

    std::vector<AtlasPage> m_pages;
    std::vector<ImageInfo> m_images;
    base::String m_imagePath;
    Delegate<base::Image(const char*)> m_imageLoader;
    unsigned m_program = 0;
    Transform m_transform;
    std::vector<RenderBatch> m_renderBatches;
    std::vector<Rect> m_clip;
    std::vector<Batch*> m_openBatches;
    std::vector<Batch*> m_spare; // batches kept for reuse by the next frame
    Point m_viewport;
    Batch* m_first = nullptr;
    Batch* m_last = nullptr;
};

} // namespace gui
