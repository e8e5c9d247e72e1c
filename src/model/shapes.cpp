/*
 * Builds vertex and index data for simple solids and flat shapes, centred on the origin, and wraps
 * each in a new Mesh. A builder fills an array of ShapeVertex, describes the triangles as a list
 * or a strip, and passes both to createMesh, which makes the buffers; the icosphere alone sets up
 * its own buffers with a smaller vertex. Round shapes take their points from circle(), and the
 * cylinder joins side and caps into one strip with appendStrip. Triangles wind counter-clockwise
 * seen from outside, or from +y for flat shapes, in right-handed axes.
 */
#include "model/shapes.h"
#include "opengl.h"

#include <cmath>
#include <unordered_map>
#include <vector>

namespace base {

namespace {

// The order must match the one in which the builders fill ShapeVertex: position, normal, tangent,
// texture coordinate.
void shapeFormat(VertexFormat& format) {
    format.addAttribute(POSITION, FLOAT3);
    format.addAttribute(NORMAL, FLOAT3);
    format.addAttribute(TANGENT, FLOAT3);
    format.addAttribute(TEXCOORD, FLOAT2);
}

// Points k = 0..n of a circle of radius 1 in the x-z plane, from +z towards
// -x; point n repeats point 0.
std::vector<vec3> circle(int n) {
    std::vector<vec3> points(n + 1);
    float step = float(TWO_PI) / n;
    for (int k = 0; k < n; ++k) points[k] = vec3(sinf(-k * step), 0, cosf(-k * step));
    // Copied rather than computed, so that the seam closes exactly; sinf and cosf of a rounded
    // full turn could differ slightly from point 0.
    points[n] = points[0];
    return points;
}

// Appends sub-strip part to strip. The join adds only degenerate triangles and
// starts part at an even position, so that it keeps the winding it has on its
// own, or at an odd one when flip asks for the opposite winding.
void appendStrip(std::vector<uint32_t>& strip, const std::vector<uint32_t>& part, bool flip) {
    if (part.empty()) return;
    if (!strip.empty()) {
        // Repeating the last index and the first new one makes every triangle that spans the join
        // use some index twice, so it has no area.
        strip.push_back(strip.back());
        strip.push_back(part[0]);
    }
    // Strip triangles alternate in winding, so the parity of the start position decides which way
    // part faces. One more copy of its first index shifts the parity without drawing anything.
    if (strip.size() % 2 != (flip ? 1u : 0u)) strip.push_back(part[0]);
    strip.insert(strip.end(), part.begin(), part.end());
}

// Zig-zag order over points first .. first + n - 1 for a strip: 0, n-1, 1,
// n-2, ...; it faces +y when the points run like circle().
std::vector<uint32_t> zigzag(uint32_t first, int n) {
    std::vector<uint32_t> order;
    int i = 0, j = n - 1;
    while (i <= j) {
        order.push_back(first + i++);
        // With odd n both ends meet on the middle point, and this test keeps it from being added
        // twice: n = 5 gives 0, 4, 1, 3, 2.
        if (i <= j) order.push_back(first + j--);
    }
    return order;
}

ShapeVertex* allocateVertices(size_t count) { return new ShapeVertex[count]; }

// createMesh may release its index array with delete[], so a vector's contents must be moved to a
// new[] array first.
uint32_t* toArray(const std::vector<uint32_t>& indices) {
    uint32_t* out = new uint32_t[indices.size()];
    std::copy(indices.begin(), indices.end(), out);
    return out;
}

} // namespace

// The caller gives up indices, which must come from new[] and must not be used afterwards. A null
// indices gives a mesh without an index buffer, drawn in vertex order.
Mesh* createMesh(size_t vertexCount, ShapeVertex* vertices, size_t indexCount, uint32_t* indices, uint8_t mode) {
    // Null when no GLX context is current on the calling thread; the mesh is then still put
    // together, but neither createBuffer call is made.
    const bool upload = glXGetCurrentContext() != nullptr;
    HardwareVertexBuffer* vb = new HardwareVertexBuffer(HardwareBuffer::STATIC_DRAW);
    shapeFormat(vb->getFormat());
    vb->setData(vertices, vertexCount, sizeof(ShapeVertex), true);
    if (upload) vb->createBuffer();

    Mesh* mesh = new Mesh();
    mesh->setVertexBuffer(vb);
    if (indices) {
        HardwareIndexBuffer* ib = new HardwareIndexBuffer(HardwareIndexBuffer::INDEX_16);
        // With 65536 vertices the highest index is 65535, the largest value a uint16_t holds, so
        // the narrowing below loses nothing.
        if (vertexCount <= 65536) {
            uint16_t* narrow = new uint16_t[indexCount];
            for (size_t i = 0; i < indexCount; ++i) narrow[i] = (uint16_t)indices[i];
            delete[] indices;
            ib->setData(narrow, indexCount, true);
        } else {
            ib->setData(indices, indexCount, true);
        }
        if (upload) ib->createBuffer();
        mesh->setIndexBuffer(ib);
    }
    mesh->calculateBounds();
    mesh->setPolygonMode(mode);
    return mesh;
}

Mesh* createQuad(const vec2& size, const vec2& textureScale) {
    vec2 half = size * 0.5f;
    ShapeVertex* v = allocateVertices(4);
    const vec3 up(0, 1, 0), tangent(1, 0, 0);
    v[0] = {vec3(-half.x, 0, -half.y), up, tangent, vec2(0, 0)};
    v[1] = {vec3(half.x, 0, -half.y), up, tangent, vec2(textureScale.x, 0)};
    v[2] = {vec3(-half.x, 0, half.y), up, tangent, vec2(0, textureScale.y)};
    v[3] = {vec3(half.x, 0, half.y), up, tangent, textureScale};
    uint32_t* i = new uint32_t[6]{0, 2, 1, 1, 2, 3};
    return createMesh(4, v, 6, i, TRIANGLES);
}

// divisions counts the cuts between the edges, not the cells: 3 gives 4 x 4 cells, 5 x 5 vertices
// and 96 indices, while 0 or less gives a single cell with the same layout as createQuad.
Mesh* createPlane(const vec2& size, int divisions, const vec2& textureScale) {
    if (divisions < 0) divisions = 0;
    const int c = divisions + 1, n = c + 1;
    const vec2 start = size * -0.5f;
    const vec2 step = size / (float)c;
    const float inv = 1.f / c;
    ShapeVertex* v = allocateVertices((size_t)n * n);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            v[i * n + j] = {vec3(start.x + j * step.x, 0, start.y + i * step.y), vec3(0, 1, 0), vec3(1, 0, 0),
                            vec2(j * inv * textureScale.x, i * inv * textureScale.y)};
        }
    }
    const size_t count = (size_t)c * c * 6;
    uint32_t* idx = new uint32_t[count];
    uint32_t* out = idx;
    for (int i = 0; i < c; ++i) {
        for (int j = 0; j < c; ++j) {
            // b is the cell's corner at lowest x and z; b + 1 is its neighbour along x and b + n
            // the one in the next row along z.
            uint32_t b = i * n + j;
            *out++ = b;
            *out++ = b + n;
            *out++ = b + 1;
            *out++ = b + 1;
            *out++ = b + n;
            *out++ = b + n + 1;
        }
    }
    return createMesh((size_t)n * n, v, count, idx, TRIANGLES);
}

// Corners are not shared between faces, since each face needs its own normal, tangent and texture
// coordinates: 6 x 4 = 24 vertices.
Mesh* createBox(const vec3& size) {
    const vec3 h = size * 0.5f;
    struct Face {
        vec3 n, t, b;
    };
    // Normal, direction of growing u, direction of growing v. In each row the cross product of t
    // and b is -n; a row that breaks this would turn its face inside out, because all faces share
    // one index pattern.
    static const Face faces[6] = {
        {vec3(0, 0, 1), vec3(1, 0, 0), vec3(0, -1, 0)},  {vec3(0, 0, -1), vec3(-1, 0, 0), vec3(0, -1, 0)},
        {vec3(0, 1, 0), vec3(1, 0, 0), vec3(0, 0, 1)},   {vec3(0, -1, 0), vec3(1, 0, 0), vec3(0, 0, -1)},
        {vec3(1, 0, 0), vec3(0, 0, -1), vec3(0, -1, 0)}, {vec3(-1, 0, 0), vec3(0, 0, 1), vec3(0, -1, 0)},
    };
    ShapeVertex* v = allocateVertices(24);
    uint32_t* idx = new uint32_t[36];
    for (int f = 0; f < 6; ++f) {
        const Face& F = faces[f];
        ShapeVertex* q = v + 4 * f;
        // The sum has 1 or -1 in every component, so multiplying by the half size lands on a
        // corner of the box.
        q[0] = {(F.t + F.b + F.n) * h, F.n, F.t, vec2(1, 1)};
        q[1] = {(F.t - F.b + F.n) * h, F.n, F.t, vec2(1, 0)};
        q[2] = {(-F.t + F.b + F.n) * h, F.n, F.t, vec2(0, 1)};
        q[3] = {(-F.t - F.b + F.n) * h, F.n, F.t, vec2(0, 0)};
        uint32_t b = 4 * f;
        uint32_t* o = idx + 6 * f;
        o[0] = b, o[1] = b + 1, o[2] = b + 2, o[3] = b + 2, o[4] = b + 1, o[5] = b + 3;
    }
    return createMesh(24, v, 36, idx, TRIANGLES);
}

Mesh* createSphere(int segments, int rings, float radius) { return createCapsule(segments, rings, radius, 0); }

// height is the length of the straight part only, so the total is height + 2 * radius. Rings run
// from the top pole to the bottom pole, and each has a repeated seam column so that u can go from
// 1 to 0.
Mesh* createCapsule(int segments, int rings, float radius, float height) {
    if (segments < 3) segments = 3;
    if (rings < 2) rings = 2;
    const float halfHeight = height * 0.5f;
    // The two halves meet at the equator, which needs a ring there: with an
    // odd ring count the split would fall below it.
    if (halfHeight > 0 && rings % 2) ++rings;
    const int cols = segments + 1, rows = rings + 1;
    // Row of the equator, or -1 when there is no straight part. With 6 rings there are 7 rows and
    // split is 3, where r * phi is a quarter turn.
    const int split = halfHeight > 0 ? rows / 2 : -1;
    const float phi = float(PI) / rings;
    const std::vector<vec3> points = circle(segments);

    const int ringCount = rows + (split >= 0 ? 1 : 0);
    ShapeVertex* v = allocateVertices((size_t)ringCount * cols);
    ShapeVertex* out = v;
    auto addRing = [&](int r, float shift) {
        float s = sinf(r * phi), c = cosf(r * phi);
        for (int k = 0; k <= segments; ++k) {
            const vec3& p = points[k];
            // Already of unit length, as p lies on the unit circle and s and c are sine and cosine
            // of one angle.
            vec3 n(p.x * s, c, p.z * s);
            vec3 position = n * radius;
            position.y += shift;
            // u runs from 1 at the first column to 0 at the seam column.
            *out++ = {position, n, vec3(p.z, 0, -p.x), vec2(1.f - (float)k / segments, (float)r / rings)};
        }
    };
    for (int r = 0; r < rows; ++r) {
        addRing(r, r <= split ? halfHeight : -halfHeight);
        // The equator is written a second time at the lower height; the band between the two
        // copies is the straight wall, with the same normals and the same v at both ends.
        if (r == split) addRing(r, -halfHeight);
    }

    const int R = ringCount - 1;
    // Each band takes two indices per column plus two for the join. The last band needs no join,
    // but the loop writes one anyway, hence the two spare elements in the array. For 3 segments
    // and 2 rings without a wall: 2 * 10 - 2 = 18.
    const size_t count = (size_t)R * (2 * cols + 2) - 2;
    uint32_t* idx = new uint32_t[count + 2];
    uint32_t* o = idx;
    // The join repeats the lower ring's first column, which lies at the same place as its seam
    // column, so the joining triangles have no area. A band has an even number of indices, so the
    // winding is the same in each.
    for (int r = 0; r < R; ++r) {
        for (int k = 0; k < cols; ++k) {
            *o++ = (r + 1) * cols + k;
            *o++ = r * cols + k;
        }
        *o++ = (r + 1) * cols;
        *o++ = (r + 1) * cols;
    }
    return createMesh((size_t)ringCount * cols, v, count, idx, TRIANGLE_STRIP);
}

// Vertices are stored in strip order already, so no index buffer is needed: 6 segments store
// points 0, 5, 1, 4, 2, 3 and draw 4 triangles.
Mesh* createDisc(int segments, float radius) {
    if (segments < 3) segments = 3;
    const std::vector<vec3> points = circle(segments);
    ShapeVertex* v = allocateVertices(segments);
    std::vector<uint32_t> order = zigzag(0, segments);
    for (int i = 0; i < segments; ++i) {
        const vec3& p = points[order[i]];
        v[i] = {p * radius, vec3(0, 1, 0), vec3(1, 0, 0), vec2(p.x * 0.5f + 0.5f, p.z * 0.5f + 0.5f)};
    }
    return createMesh(segments, v, 0, nullptr, TRIANGLE_STRIP);
}

// The caps have vertices of their own because their normals differ from the side's. For 3 segments
// the side uses 0 to 7, the top 8 to 10 and the bottom 11 to 13.
Mesh* createCylinder(int segments, float radius, float height) {
    if (segments < 3) segments = 3;
    const int n = segments;
    const float h2 = height * 0.5f;
    const std::vector<vec3> points = circle(n);
    const size_t vertexCount = 4 * (size_t)n + 2;
    ShapeVertex* v = allocateVertices(vertexCount);
    for (int k = 0; k <= n; ++k) {
        const vec3& p = points[k];
        vec3 tangent(p.z, 0, -p.x);
        float u = 1.f - (float)k / n;
        // Even indices are at the bottom and odd ones at the top, so counting upwards gives the
        // side strip directly.
        v[2 * k] = {vec3(p.x * radius, -h2, p.z * radius), p, tangent, vec2(u, 1)};
        v[2 * k + 1] = {vec3(p.x * radius, h2, p.z * radius), p, tangent, vec2(u, 0)};
    }
    // Caps: the top seen from above and the bottom seen from below both map
    // the texture unmirrored.
    const uint32_t top = 2 * (n + 1), bottom = top + n;
    for (int m = 0; m < n; ++m) {
        const vec3& q = points[m];
        v[top + m] = {vec3(q.x * radius, h2, q.z * radius), vec3(0, 1, 0), vec3(1, 0, 0),
                      vec2(q.x * 0.5f + 0.5f, q.z * 0.5f + 0.5f)};
        v[bottom + m] = {vec3(q.x * radius, -h2, q.z * radius), vec3(0, -1, 0), vec3(1, 0, 0),
                         vec2(q.x * 0.5f + 0.5f, -q.z * 0.5f + 0.5f)};
    }
    std::vector<uint32_t> strip;
    std::vector<uint32_t> side(2 * (n + 1));
    for (size_t i = 0; i < side.size(); ++i) side[i] = (uint32_t)i;
    appendStrip(strip, side, false);
    appendStrip(strip, zigzag(top, n), false);
    // The bottom points run the same way round as the top ones, so this cap has to be flipped to
    // face down. With 4 segments the strip holds 16 indices here; the join makes 18, one more
    // index makes 19, and the cap starts at an odd position.
    appendStrip(strip, zigzag(bottom, n), true);
    return createMesh(vertexCount, v, strip.size(), toArray(strip), TRIANGLE_STRIP);
}

Mesh* createIcosphere(int subdivisions, float radius) {
    // Each level makes four triangles of one, giving 10 * 4^s + 2 vertices after s levels: 40962
    // for 6, which fits 16-bit indices, but 163842 for 7. Zero or less leaves the 20-sided start
    // shape.
    if (subdivisions > 6) subdivisions = 6;
    struct Vertex {
        vec3 position, normal;
    };
    std::vector<Vertex> vertices;
    auto add = [&](const vec3& p) {
        // Normalising pushes edge midpoints, which lie inside the sphere, out to its surface.
        vec3 n = p.normalised();
        vertices.push_back({n * radius, n});
        return (uint32_t)vertices.size() - 1;
    };
    const float t = 1.618034f;
    const vec3 start[12] = {vec3(-1, t, 0), vec3(1, t, 0), vec3(-1, -t, 0), vec3(1, -t, 0),
                            vec3(0, -1, t), vec3(0, 1, t), vec3(0, -1, -t), vec3(0, 1, -t),
                            vec3(t, 0, -1), vec3(t, 0, 1), vec3(-t, 0, -1), vec3(-t, 0, 1)};
    for (const vec3& p : start) add(p);
    std::vector<uint32_t> tris = {0, 11, 5,  0, 5,  1, 0, 1, 7, 0, 7,  10, 0, 10, 11, 1, 5, 9, 5, 11,
                                  4, 11, 10, 2, 10, 7, 6, 7, 1, 8, 3,  9,  4, 3,  4,  2, 3, 2, 6, 3,
                                  6, 8,  3,  8, 9,  4, 9, 5, 2, 4, 11, 6,  2, 10, 8,  6, 7, 9, 8, 1};
    std::unordered_map<uint64_t, uint32_t> middles;
    auto middle = [&](uint32_t x, uint32_t y) {
        // The key ignores direction, as two neighbouring triangles walk their common edge in
        // opposite ways: (0, 5) and (5, 0) find the same vertex, and no duplicates arise.
        uint64_t key = ((uint64_t)std::max(x, y) << 32) | std::min(x, y);
        auto it = middles.find(key);
        if (it != middles.end()) return it->second;
        uint32_t m = add((vertices[x].position + vertices[y].position) * 0.5f);
        middles.emplace(key, m);
        return m;
    };
    for (int level = 0; level < subdivisions; ++level) {
        std::vector<uint32_t> next;
        next.reserve(tris.size() * 4);
        for (size_t i = 0; i < tris.size(); i += 3) {
            uint32_t i0 = tris[i], i1 = tris[i + 1], i2 = tris[i + 2];
            uint32_t a = middle(i0, i1), b = middle(i1, i2), c = middle(i2, i0);
            // Three corner triangles and the middle one, each listed in the parent's winding.
            next.insert(next.end(), {i0, a, c, i1, b, a, i2, c, b, a, b, c});
        }
        tris.swap(next);
    }

    HardwareVertexBuffer* vb = new HardwareVertexBuffer(HardwareBuffer::STATIC_DRAW);
    // Only position and normal, in the order of the local Vertex struct; this mesh has no tangents
    // or texture coordinates.
    vb->getFormat().addAttribute(POSITION, FLOAT3);
    vb->getFormat().addAttribute(NORMAL, FLOAT3);
    vb->copyData(vertices.data(), vertices.size(), sizeof(Vertex));
    std::vector<uint16_t> narrow(tris.begin(), tris.end());
    HardwareIndexBuffer* ib = new HardwareIndexBuffer(HardwareIndexBuffer::INDEX_16);
    ib->copyData(narrow.data(), narrow.size());
    Mesh* mesh = new Mesh();
    mesh->setVertexBuffer(vb);
    mesh->setIndexBuffer(ib);
    mesh->setPolygonMode(TRIANGLES);
    return mesh;
}

} // namespace base
