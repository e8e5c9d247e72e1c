/*
 * Collects coloured line segments and draws them into scenes as GL_LINES. The shape methods of
 * DebugGeometry reduce everything to vertex pairs held on the CPU; flush() passes them to the
 * geometry's drawable, which copies them into a vertex buffer. The manager joins the two sides:
 * making or destroying a geometry only edits pending lists under a mutex, and update() later
 * registers or deletes the drawables and flushes each geometry according to its mode. A geometry
 * can show only after update() has given its drawable to the nodes that attach() made.
 */
#include "scene/debuggeometry.h"
#include "glerror.h"
#include "opengl.h"
#include "scene/material.h"
#include "scene/renderqueue.h"
#include "scene/shader.h"
#include "scene/shadervars.h"
#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace base;

namespace {

// Shape loops are bounded: a debug circle needs no more
constexpr int MAX_SEGMENTS = 1023;
constexpr float TWO_PI = 6.28318530718f;

// The attribute names vertex and colour and the uniform transform are looked up by string in
// getDefaultMaterial(), so rename them in both places.
const char* debugVertexSource = "#version 130\nin vec4 vertex;\nin vec4 colour;\nout vec4 vColour;\nuniform mat4 "
                                "transform;\nvoid main() { gl_Position=transform * vertex; vColour=colour; }\n";
const char* debugFragmentSource =
    "#version 130\nin vec4 vColour;\nout vec4 fragment;\nvoid main() { fragment = vColour; }\n";

} // namespace

// ---------------------------------------------------------------------------
// Drawable

DebugGeometryDrawable::DebugGeometryDrawable(float lineWidth, float ghostAlpha)
    : m_lineWidth(lineWidth), m_ghostAlpha(ghostAlpha), m_buffer(HardwareBuffer::STATIC_DRAW) {}

DebugGeometryDrawable::~DebugGeometryDrawable() { m_buffer.destroyBuffer(); }

// Takes count vertices laid out as DebugGeometry::Vertex. The vertex array and attribute format
// are set up on the first call that has vertices; later calls only replace the data.
void DebugGeometryDrawable::setVertices(const void* vertices, size_t count, const BoundingBox& bounds) {
    m_bounds = bounds;
    // Empty before and empty now: nothing to copy. An empty set after a filled one goes on, so
    // that the count drops to 0 and the old lines vanish.
    if (count == 0 && m_vertexCount == 0) return;
    m_buffer.copyData(vertices, count, sizeof(DebugGeometry::Vertex));
    if (!m_vao) {
        m_buffer.createBuffer();
        VertexFormat& format = m_buffer.getFormat();
        // Position comes first and the four colour bytes after it, in the order of the fields in
        // Vertex.
        if (format.size() == 0) {
            format.addAttribute(POSITION, FLOAT3);
            format.addAttribute(COLOUR, UBYTE4_NORM);
        }
        // Creates the vertex array as well, so m_vao is set from here on and this block is not
        // entered again.
        bindVertexBuffer(&m_buffer);
    }
    m_vertexCount = int(count);
}

// Draws the lines with the material's own state and, if a ghost alpha is set, a second time where
// they lie behind other surfaces. Line width and depth function are put back afterwards, as later
// drawables share the GL state.
void DebugGeometryDrawable::draw(RenderState* state) {
    if (m_vertexCount == 0) return;
    state->setMaterial(m_material);
    bindVAO();
    if (m_lineWidth != 1) glLineWidth(m_lineWidth);
    glDrawArrays(GL_LINES, 0, m_vertexCount);
    if (m_ghostAlpha > 0) {
        // The hidden parts again, faintly
        glEnable(GL_BLEND);
        // Passes only where the line is farther away than the stored depth, which is the part the
        // normal depth test hides.
        glDepthFunc(GL_GREATER);
        // Both factors come from the alpha of the blend colour: at 0.2 a hidden line contributes
        // 20% of its colour over 80% of what is already there.
        glBlendFunc(GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA);
        glBlendColor(0, 0, 0, m_ghostAlpha);
        glDrawArrays(GL_LINES, 0, m_vertexCount);
        if (m_material && m_material->getPass(0))
            m_material->getPass(0)->blend.apply();
        else
            glDisable(GL_BLEND);
        glDepthFunc(GL_LEQUAL);
    }
    if (m_lineWidth != 1) glLineWidth(1);
    // glGetError() returns one recorded error at a time, so it is called until none is left.
    for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError())
        printf("OpenGL Error %s: %s:%d\n", getGLErrorString(e), "src/scene/debuggeometry", 195);
}

// ---------------------------------------------------------------------------
// Manager

DebugGeometryManager* DebugGeometryManager::s_instance = nullptr;

// The newest manager becomes the one that instance() and the static methods use.
DebugGeometryManager::DebugGeometryManager() { s_instance = this; }

// Deletes the drawables and nodes and cuts the links from geometries that are still alive, so that
// their destructors no longer call into this object.
DebugGeometryManager::~DebugGeometryManager() {
    m_mutex.lock();
    // Geometries that outlive the manager keep their lines to themselves
    for (auto& [geometry, drawable] : m_drawables) {
        for (DebugGeometrySceneNode* node : m_nodes) node->removeDrawable(drawable);
        // Addresses in m_removed belong to destroyed geometries, so they are compared but not
        // written through.
        if (std::find(m_removed.begin(), m_removed.end(), geometry) == m_removed.end()) {
            geometry->m_manager = nullptr;
            geometry->m_drawable = nullptr;
        }
        delete drawable;
    }
    // These were not registered yet and keep their drawable; with m_manager null, their own
    // destructor deletes it.
    for (DebugGeometry* geometry : m_added) geometry->m_manager = nullptr;
    for (DebugGeometryDrawable* drawable : m_orphans) delete drawable;
    m_drawables.clear();
    m_added.clear();
    m_removed.clear();
    m_orphans.clear();
    m_mutex.unlock();
    while (!m_nodes.empty()) delete m_nodes.back();
    // Cleared after the nodes are gone: each node's destructor finds the manager through
    // s_instance and takes itself out of m_nodes, which is what ends the loop above.
    if (s_instance == this) s_instance = nullptr;
}

// Built on first use and then shared by all callers, so a change to the returned material shows in
// everything drawn with it.
Material* DebugGeometryManager::getDefaultMaterial() {
    static Material* material = nullptr;
    if (!material) {
        material = new Material();
        Pass* pass = material->addPass("default");
        Shader* shader = new Shader();
        shader->attach(new ShaderPart(ShaderPart::VERTEX, debugVertexSource));
        shader->attach(new ShaderPart(ShaderPart::FRAGMENT, debugFragmentSource));
        // OpenGL applies attribute bindings when a program is linked, so they come before
        // compile(). The numbers must agree with the locations bindVertexBuffer() uses for
        // POSITION and COLOUR.
        shader->bindAttribute("vertex", 0);
        shader->bindAttribute("colour", 4);
        pass->setShader(shader);
        pass->getVariables().setAuto("transform", 7);
        pass->compile();
        if (!shader->isLinked()) printf("Error: Default debug material not compiled\n");
    }
    return material;
}

// Creates the manager if there is none. A null material keeps the one already set and falls back
// to the default otherwise; a null scene changes only queue and material.
void DebugGeometryManager::attach(Scene* scene, int queue, Material* material) {
    // The constructor stores the new object in s_instance, so the result of new is not needed
    // here.
    if (!s_instance) new DebugGeometryManager();
    DebugGeometryManager* m = s_instance;
    if (material)
        m->setMaterial(material);
    else if (!m->m_material)
        m->setMaterial(getDefaultMaterial());
    m->setQueue(queue);
    if (scene) {
        DebugGeometrySceneNode* node = new DebugGeometrySceneNode();
        // The new node gets the drawables registered so far; those still waiting in m_added reach
        // it in the next update().
        for (auto& entry : m->m_drawables) node->addDrawable(entry.second);
        m->m_nodes.push_back(node);
        scene->add(node);
    }
}

// The cast to Material* selects the other overload. With onTop, the depth test of the shared
// default material is set to pass at any depth; a custom material set earlier stays in use and is
// not changed.
void DebugGeometryManager::attach(Scene* scene, int queue, bool onTop) {
    attach(scene, queue, static_cast<Material*>(nullptr));
    if (onTop) getDefaultMaterial()->getPass(0)->state.depth = RenderStateFlags::ALWAYS;
}

void DebugGeometryManager::setQueue(int queue) {
    m_queue = queue;
    for (auto& entry : m_drawables) entry.second->setQueue(unsigned(queue));
}

void DebugGeometryManager::setMaterial(Material* material) {
    m_material = material;
    for (auto& entry : m_drawables) entry.second->setMaterial(material);
}

// Only queues the pointer. The drawable joins the nodes in update(), so this call touches neither
// the scene nor OpenGL.
void DebugGeometryManager::addGeometry(DebugGeometry* geometry) {
    MutexLock lock(m_mutex);
    m_added.push_back(geometry);
}

// Called from the geometry's destructor. The drawable is left for update() to delete, as that also
// has to take it out of the nodes and free GL objects.
void DebugGeometryManager::removeGeometry(DebugGeometry* geometry) {
    MutexLock lock(m_mutex);
    // Destroyed before the manager saw it: take it out of the additions now,
    // as its address may be reused by a new geometry before the next update.
    auto it = std::find(m_added.begin(), m_added.end(), geometry);
    if (it != m_added.end()) {
        m_added.erase(it);
        m_orphans.push_back(geometry->m_drawable);
    } else {
        m_removed.push_back(geometry);
    }
}

// Applies the queued changes under the lock, then uploads lines by mode. Run it once per frame: a
// FRAME geometry shows what was added since the previous call.
void DebugGeometryManager::update(bool paused) {
    m_mutex.lock();
    for (DebugGeometryDrawable* drawable : m_orphans) {
        printf("Error: DebugLines probably not static.\n");
        delete drawable;
    }
    for (DebugGeometry* geometry : m_added) {
        DebugGeometryDrawable* drawable = geometry->m_drawable;
        m_drawables[geometry] = drawable;
        // Nodes made before this geometry get its drawable here; attach() covers nodes made later.
        // Material and queue are the current ones, whatever they were when the geometry was made.
        for (DebugGeometrySceneNode* node : m_nodes) node->addDrawable(drawable);
        drawable->setMaterial(m_material);
        drawable->setQueue(unsigned(m_queue));
    }
    for (DebugGeometry* geometry : m_removed) {
        auto it = m_drawables.find(geometry);
        if (it == m_drawables.end()) continue;
        for (DebugGeometrySceneNode* node : m_nodes) node->removeDrawable(it->second);
        delete it->second;
        m_drawables.erase(it);
    }
    m_orphans.clear();
    m_added.clear();
    m_removed.clear();
    m_mutex.unlock();

    for (auto& entry : m_drawables) {
        DebugGeometry* g = entry.first;
        switch (g->m_mode) {
        case DebugGeometry::FRAME:
        // Flushed even when empty, so that the lines of a FRAME geometry disappear once it stops
        // adding them.
        case DebugGeometry::ACCUMULATE:
            g->flush();
            break;
        case DebugGeometry::FRAME_UNLESS_PAUSED:
            // While paused, an empty list means that nobody redrew, so the last lines stay; new
            // lines still replace them.
            if (!paused || !g->m_vertices.empty()) g->flush();
            break;
        case DebugGeometry::UNTIL_REPLACED:
            // The old lines stay until at least one new vertex has been added.
            if (!g->m_vertices.empty()) g->flush();
            break;
        // MANUAL geometries are uploaded only when their owner calls flush() or clear().
        default:
            break;
        }
    }
}

void DebugGeometryManager::clearAll() {
    DebugGeometryManager* m = s_instance;
    if (!m) return;
    MutexLock lock(m->m_mutex);
    for (auto& entry : m->m_drawables) {
        // A geometry waiting for removal is already gone
        if (std::find(m->m_removed.begin(), m->m_removed.end(), entry.first) == m->m_removed.end())
            entry.first->clear();
    }
}

void DebugGeometryManager::setVisible(bool visible) {
    for (DebugGeometrySceneNode* node : m_nodes) node->setVisible(visible);
}

// Fills the gap with the last node, so the order of m_nodes is not kept. A node that is not in the
// list is ignored.
void DebugGeometryManager::removeNode(DebugGeometrySceneNode* node) {
    auto it = std::find(m_nodes.begin(), m_nodes.end(), node);
    if (it == m_nodes.end()) return;
    *it = m_nodes.back();
    m_nodes.pop_back();
}

// A node may be deleted by others than the manager; it signs off here so that m_nodes holds no
// dangling pointer.
DebugGeometrySceneNode::~DebugGeometrySceneNode() {
    if (DebugGeometryManager* m = DebugGeometryManager::instance()) m->removeNode(this);
}

// ---------------------------------------------------------------------------
// Geometry

DebugGeometry::DebugGeometry(DebugGeometryManager* manager, int mode, bool ghost, float lineWidth)
    : m_manager(manager), m_mode(mode), m_drawable(new DebugGeometryDrawable(lineWidth, ghost ? 0.2f : 0.f)) {
    m_bounds.reset();
    // Comes last, because update() on another thread may use the geometry as soon as it is queued.
    if (manager) manager->addGeometry(this);
}

DebugGeometry::DebugGeometry(int mode, bool ghost, float lineWidth)
    : DebugGeometry(DebugGeometryManager::instance(), mode, ghost, lineWidth) {
    // The geometry stays usable but unmanaged: a manager created later does not pick it up.
    if (!m_manager) printf("Debug Error: DebugGeometryManager does not exist\n");
}

DebugGeometry::~DebugGeometry() {
    if (m_manager)
        m_manager->removeGeometry(this);
    else
        delete m_drawable; // never handed to a manager
}

// Hands the collected vertices to the drawable and starts an empty list, except in ACCUMULATE
// mode, where the list keeps growing and is passed on whole each time. After the manager's
// destruction a registered geometry has no drawable, and only the list is cleared.
void DebugGeometry::flush() {
    if (m_drawable)
        m_drawable->setVertices(m_vertices.empty() ? nullptr : m_vertices.data(), m_vertices.size(), m_bounds);
    if (m_mode != ACCUMULATE) {
        m_bounds.reset();
        m_vertices.clear();
    }
}

// Emptying the list before the flush removes the lines already uploaded too, in ACCUMULATE mode as
// well.
void DebugGeometry::clear() {
    m_bounds.reset();
    m_vertices.clear();
    flush();
}

// Splits a 0xRRGGBB colour into bytes, always opaque: 0xff8000 becomes 255, 128, 0 with alpha 255.
// Bits above the lowest 24 are dropped.
void DebugGeometry::add(const vec3& p, int colour) {
    m_vertices.push_back(Vertex{p, uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour), 255});
}

void DebugGeometry::line(const vec3& a, const vec3& b, int colour) {
    add(a, colour);
    add(b, colour);
}

// The head is four lines from the tip b to corners around a point 80% along the shaft: from 0 to
// 10 on one axis, that point lies at 8.
void DebugGeometry::arrow(const vec3& a, const vec3& b, int colour) {
    line(a, b, colour);
    const vec3 d = b - a;
    const vec3 u = d.cross(vec3(1, 1, 4));
    const vec3 w = d.cross(u);
    const vec3 base = lerp(a, b, 0.8f);
    static const float signs[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (const auto& st : signs) line(b, base + w * st[0] + u * st[1], colour);
}

void DebugGeometry::cross(const vec3& centre, int colour, float size) {
    line(centre - vec3(size, 0, 0), centre + vec3(size, 0, 0), colour);
    line(centre - vec3(0, size, 0), centre + vec3(0, size, 0), colour);
    line(centre - vec3(0, 0, size), centre + vec3(0, 0, size), colour);
}

void DebugGeometry::cross(const vec3& centre, const Quaternion& orientation, int colour, float size) {
    const vec3 axes[3] = {orientation.xAxis() * size, orientation.yAxis() * size, orientation.zAxis() * size};
    for (const vec3& a : axes) line(centre - a, centre + a, colour);
}

void DebugGeometry::axes(const Matrix& transform, float size) {
    const vec3 o = transform.getTranslation();
    line(o, transform * vec3(size, 0, 0), 0xff0000);
    line(o, transform * vec3(0, size, 0), 0x00ff00);
    line(o, transform * vec3(0, 0, size), 0x0000ff);
}

// Builds two perpendicular vectors of length radius in the plane of normal and steps around them.
// Both are normalised, so normal may have any length except zero. With 4 segments the points are
// w, u, -w, -u and w again.
void DebugGeometry::circle(const vec3& centre, const vec3& normal, float radius, float angle, int segments,
                           int colour) {
    if (segments < 1) return;
    segments = std::min(segments, MAX_SEGMENTS);
    const vec3 u = normal.cross(vec3(1, 1, 4)).normalised() * radius;
    const vec3 w = normal.cross(u).normalised() * radius;
    const float step = TWO_PI / float(segments);
    vec3 last = centre + w;
    for (int i = 1; i <= segments; ++i) {
        const float t = float(i) * step;
        const vec3 p = centre + w * cosf(t) + u * sinf(t);
        line(last, p, colour);
        last = p;
    }
    // The value 1e8 means no spoke; otherwise a line from the centre marks the angle, in radians
    // measured from w towards u.
    if (angle != 1e8f) line(centre, centre + w * cosf(angle) + u * sinf(angle), colour);
}

// Lies in the x-z plane of the orientation: radii.x runs along its x axis and radii.y along its z
// axis.
void DebugGeometry::ellipse(const vec3& centre, const Quaternion& orientation, const vec2& radii, int segments,
                            int colour) {
    if (segments < 1) return;
    segments = std::min(segments, MAX_SEGMENTS);
    const vec3 a = orientation.xAxis() * radii.x;
    const vec3 b = orientation.zAxis() * radii.y;
    const float step = TWO_PI / float(segments);
    vec3 last = centre + b;
    for (int i = 1; i <= segments; ++i) {
        const float t = float(i) * step;
        const vec3 p = centre + a * sinf(t) + b * cosf(t);
        line(last, p, colour);
        last = p;
    }
}

// Both from and to are offsets from the centre and may differ in length; the radius is blended
// between them. A zero from is not allowed, as its length is a divisor.
void DebugGeometry::arc(const vec3& centre, const vec3& from, const vec3& to, int segments, int colour) {
    if (segments <= 2) {
        line(centre + from, centre + to, colour);
        return;
    }
    segments = std::min(segments, MAX_SEGMENTS);
    const Quaternion r = Quaternion::arc(from, to);
    // A w of 1 means no turn between the two directions, so there is no curve to draw.
    if (r.w >= 1) return;
    // One step of the turn: with 5 segments it is a quarter, and four steps bring the direction
    // round to that of to.
    const Quaternion q = Quaternion().slerp(r, 1.f / float(segments - 1));
    const float a = from.length(), b = to.length();
    vec3 direction = from / a;
    vec3 last = centre + from;
    for (int i = 1; i < segments; ++i) {
        direction = q * direction;
        const vec3 p = centre + direction * lerp(a, b, float(i) / float(segments));
        line(last, p, colour);
        last = p;
    }
    // Ends exactly on to, whatever length and rounding error are left after the steps.
    line(last, centre + to, colour);
}

void DebugGeometry::capsule(const vec3& a, const vec3& b, int segments, int colour, float radius, float cap) {
    const vec3 d = (b - a).normalised();
    circle(a, d, radius, segments, colour);
    circle(b, d, radius, segments, colour);
    const vec3 u = d.cross(vec3(d.y, d.z, d.x)).normalised() * radius;
    const vec3 w = d.cross(u) * radius;
    line(a + u, b + u, colour);
    line(a - u, b - u, colour);
    line(a + w, b + w, colour);
    line(a - w, b - w, colour);
    // The cap factor scales how far the domes reach beyond a and b: radius 2 and cap 0.5 put their
    // peaks 1 unit past the end circles, and 0 leaves the ends flat. Each arc gets a quarter of
    // the segments, so below 12 it becomes one straight line.
    if (cap > 0) {
        const vec3 from[4] = {u, -u, w, -w};
        for (const vec3& f : from) arc(a, f, -d * (radius * cap), segments / 4, colour);
        for (const vec3& f : from) arc(b, f, d * (radius * cap), segments / 4, colour);
    }
}

// A flat outline: two sides and four quarter arcs, in the plane spanned by the axis and its cross
// product with up. That needs a and b to differ and up not to be parallel to the axis.
void DebugGeometry::capsule(const vec3& a, const vec3& b, const vec3& up, float radius, int segments, int colour) {
    const vec3 d = (b - a).normalised();
    const vec3 s = d.cross(up).normalised() * radius;
    line(a + s, b + s, colour);
    line(a - s, b - s, colour);
    arc(a, s, -d * radius, segments / 4, colour);
    arc(a, -s, -d * radius, segments / 4, colour);
    arc(b, s, d * radius, segments / 4, colour);
    arc(b, -s, d * radius, segments / 4, colour);
}

namespace {
// Each bit of the index picks the sign on one axis: 1 for x, 2 for y, 4 for z. Corner 5 is
// therefore +x, -y, +z.
void corners(const vec3& c, const vec3& h, vec3* out) {
    for (int i = 0; i < 8; ++i) out[i] = c + vec3(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z);
}
} // namespace

// Joins corners whose indices differ in a single bit, so it depends on the order that corners()
// produces.
void DebugGeometry::boxEdges(const vec3* c, int colour) {
    static const int edges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                                     {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const auto& e : edges) line(c[e[0]], c[e[1]], colour);
}

void DebugGeometry::box(const BoundingBox& b, int colour) {
    vec3 c[8];
    corners(b.centre(), b.size() * 0.5f, c);
    boxEdges(c, colour);
}

// The corners are transformed rather than the bounds, so a rotated box is drawn rotated and not as
// its axis-aligned hull.
void DebugGeometry::box(const BoundingBox& b, const Matrix& transform, int colour) {
    vec3 c[8];
    corners(b.centre(), b.size() * 0.5f, c);
    for (vec3& p : c) p = transform * p;
    boxEdges(c, colour);
}

void DebugGeometry::box(const BoundingBox& b, const vec3& position, const Quaternion& orientation, int colour) {
    vec3 c[8];
    corners(b.centre(), b.size() * 0.5f, c);
    // Rotates about the origin of the box's space and then moves, so a box with an off-centre
    // middle swings around that origin.
    for (vec3& p : c) p = orientation * p + position;
    boxEdges(c, colour);
}

void DebugGeometry::box(const vec3& halfSize, const Matrix& transform, int colour) {
    vec3 c[8];
    corners(vec3(), halfSize, c);
    for (vec3& p : c) p = transform * p;
    boxEdges(c, colour);
}

void DebugGeometry::box(const vec3& halfSize, const vec3& position, const Quaternion& orientation, int colour) {
    vec3 c[8];
    corners(vec3(), halfSize, c);
    for (vec3& p : c) p = orientation * p + position;
    boxEdges(c, colour);
}

void DebugGeometry::box(const vec3& halfSize, const vec3& position, int colour) {
    vec3 c[8];
    corners(position, halfSize, c);
    boxEdges(c, colour);
}

// Draws count - 1 connected lines; fewer than two points draw nothing.
void DebugGeometry::lineStrip(int count, const vec3* points, int colour) {
    for (int i = 1; i < count; ++i) line(points[i - 1], points[i], colour);
}

// Takes separate lines as pairs of points, so count must be even: a leftover point would pair up
// with the first vertex of the next shape.
void DebugGeometry::lines(int count, const vec3* points, int colour) {
    for (int i = 0; i < count; ++i) add(points[i], colour);
}
