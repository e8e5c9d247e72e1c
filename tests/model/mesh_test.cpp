/*
 * Checks how Mesh holds its buffers, caches attribute offsets, computes bounds, names skin groups,
 * blends morph targets and lists triangles. bufferWith and MorphPair build the input. Buffers are
 * shared by reference count: a mesh takes a reference when a buffer is set and gives it up when
 * the buffer is replaced or the mesh goes away. The morph tests rely on a base mesh that stays at
 * rest and a copy with its own vertices that receives the blend.
 */
#include "model_helpers.h"
#include "model/mesh.h"

#include <cstring>

using namespace base;

namespace {

// Builds a zeroed buffer with the attributes laid end to end. It comes back without a reference;
// the mesh that receives it takes the first one.
HardwareVertexBuffer* bufferWith(std::initializer_list<std::pair<int, int>> attributes, size_t vertices) {
    auto* vb = new HardwareVertexBuffer();
    for (auto [semantic, type] : attributes) vb->getFormat().addAttribute(semantic, type);
    // The stride is known only once the attributes are in. A null source sets the size alone, so
    // the bytes are cleared next.
    vb->copyData(nullptr, vertices, vb->getFormat().getStride());
    memset(vb->getData(), 0, vb->getSize());
    return vb;
}

TEST(Mesh, NewMeshIsEmpty) {
    Mesh mesh;
    EXPECT_EQ(mesh.getVertexCount(), 0u);
    EXPECT_EQ(mesh.getIndexCount(), 0u);
    EXPECT_EQ(mesh.getPolygonMode(), TRIANGLES);
    // A new mesh has a box of no size at the origin, unlike the inside-out box that
    // calculateBounds leaves when it finds no positions.
    EXPECT_EQ(mesh.getBounds().min, vec3(0, 0, 0));
    EXPECT_EQ(mesh.getBounds().max, vec3(0, 0, 0));
}

TEST(Mesh, OffsetsAreCachedFromTheVertexFormat) {
    Mesh mesh;
    auto* vb = new HardwareVertexBuffer();
    // The cast picks the overload that takes an offset; a plain 0 would fit the pointer to a name
    // equally well.
    vb->getFormat().addAttribute(POSITION, FLOAT3, size_t(0));
    vb->getFormat().addAttribute(NORMAL, FLOAT3, 12);
    vb->getFormat().addAttribute(TANGENT, FLOAT3, 24);
    vb->getFormat().addAttribute(TEXCOORD, FLOAT2, 36);
    mesh.setVertexBuffer(vb);
    EXPECT_EQ(mesh.getPositionOffset(), 0u);
    // The mesh counts offsets in floats, not bytes: 12 / 4 = 3 and 24 / 4 = 6.
    EXPECT_EQ(mesh.getNormalOffset(), 3u);
    EXPECT_EQ(mesh.getTangentOffset(), 6u);

    // Setting another buffer must refresh the cached values: two floats of texture coordinates now
    // come first, and the missing tangent gets the marker instead of its old 6.
    mesh.setVertexBuffer(bufferWith({{TEXCOORD, FLOAT2}, {POSITION, FLOAT3}}, 2));
    EXPECT_EQ(mesh.getPositionOffset(), 2u);
    EXPECT_EQ(mesh.getTangentOffset(), Mesh::NO_OFFSET);
    EXPECT_FALSE(mesh.hasNormals());

    // A copy shares the buffers and reads them at the same offsets.
    *mesh.getVertex(1) = vec3(1, 2, 3);
    Mesh copy(mesh);
    EXPECT_EQ(copy.getVertexBuffer(), mesh.getVertexBuffer());
    EXPECT_EQ(*copy.getVertex(1), vec3(1, 2, 3));
    Mesh moved(std::move(copy));
    // The moved-from mesh lets go of the buffer, so that the reference is not given back twice.
    EXPECT_EQ(copy.getVertexBuffer(), nullptr);
    EXPECT_EQ(*moved.getVertex(1), vec3(1, 2, 3));
}

TEST(Mesh, BuffersAreSharedByReference) {
    auto* shared = bufferWith({{POSITION, FLOAT3}}, 3);
    auto* a = new Mesh();
    auto* b = new Mesh();
    a->addReference();
    b->addReference();
    a->setVertexBuffer(shared);
    b->setVertexBuffer(shared);
    a->setVertexBuffer(shared); // setting the held buffer again changes nothing
    EXPECT_EQ(shared->getReferenceCount(), 2);
    // Dropping the last reference to the mesh also gives back its hold on the buffer, which lives
    // on through b.
    EXPECT_EQ(a->dropReference(), 0);
    EXPECT_EQ(shared->getReferenceCount(), 1);
    EXPECT_EQ(shared->getVertexCount(), 3u);
    // Replacing the buffer of its last holder deletes it; the sanitiser run
    // catches a leak or a double delete here.
    b->setVertexBuffer(bufferWith({{POSITION, FLOAT3}}, 1));
    EXPECT_EQ(b->getVertexCount(), 1u);
    b->dropReference();
}

TEST(Mesh, BoundsCoverEveryVertex) {
    MeshRef mesh(makeMesh({vec3(1, -2, 0), vec3(-3, 4, 5), vec3(0, 0, -6)}, {}));
    mesh->calculateBounds();
    // Each axis is taken separately, so a corner of the box need not be a vertex.
    EXPECT_EQ(mesh->getBounds().min, vec3(-3, -2, -6));
    EXPECT_EQ(mesh->getBounds().max, vec3(1, 4, 5));

    // No buffer, or a buffer without positions (a file may leave out its
    // "vertices"): nothing to read, the bounds stay empty.
    Mesh empty, normalsOnly;
    normalsOnly.setVertexBuffer(bufferWith({{NORMAL, FLOAT3}}, 4));
    for (Mesh* m : {&empty, &normalsOnly}) {
        m->calculateBounds();
        // The box starts inside out, so that the first point added would set both ends; with no
        // points it stays that way.
        EXPECT_EQ(m->getBounds().min, vec3(1e37f));
        EXPECT_EQ(m->getBounds().max, vec3(-1e37f));
    }
}

TEST(Mesh, SkinGroupNames) {
    Mesh mesh;
    mesh.initSkin(2, 3);
    EXPECT_EQ(mesh.getSkinGroupCount(), 2);
    EXPECT_EQ(mesh.getWeightsPerVertex(), 3);
    EXPECT_EQ(mesh.getSkinGroupName(0), nullptr);
    std::string name = "hip";
    mesh.setSkinGroupName(1, name.c_str());
    // Changing the caller's string afterwards shows that the mesh stored a copy.
    name[0] = 'x';
    EXPECT_STREQ(mesh.getSkinGroupName(1), "hip");
    mesh.setSkinGroupName(1, "knee");
    EXPECT_STREQ(mesh.getSkinGroupName(1), "knee");
    // Indices on either side of the two groups give null, the same as a group without a name.
    EXPECT_EQ(mesh.getSkinGroupName(-1), nullptr);
    EXPECT_EQ(mesh.getSkinGroupName(2), nullptr);
}

// A base mesh with one morph target moving vertices 0 and 2, and the shown copy.
struct MorphPair {
    Mesh* base;
    Mesh* shown;
    MorphPair() {
        auto* vb = bufferWith({{POSITION, FLOAT3}, {NORMAL, FLOAT3}}, 3);
        base = new Mesh();
        base->addReference();
        base->setVertexBuffer(vb);
        for (int i = 0; i < 3; ++i) {
            *base->getVertex(i) = vec3((float)i, 0, 0);
            *base->getNormal(i) = vec3(0, 1, 0);
        }
        // Holds no indices; it is there to show that the copy shares it.
        base->setIndexBuffer(new HardwareIndexBuffer());
        MorphTarget t;
        t.count = 3;
        t.name = strdup("smile");
        t.indices = new uint16_t[3]{0, 2, 500}; // 500 is past the end
        t.vertices = new vec3[3]{vec3(0, 4, 0), vec3(2, 8, 0), vec3(9, 9, 9)};
        t.normals = new vec3[3]{vec3(1, 0, 0), vec3(0, 0, 1), vec3(1, 1, 1)};
        // Nothing here frees the name or the arrays, so the mesh takes them over from the local t.
        base->setMorphTargets(1, &t);
        shown = base->copyForSkinning();
        shown->addReference();
    }
    ~MorphPair() {
        shown->dropReference();
        base->dropReference();
    }
};

TEST(Mesh, MorphTargetsBlendTowardsTheirShape) {
    MorphPair m;
    EXPECT_EQ(m.shown->getIndexBuffer(), m.base->getIndexBuffer());
    EXPECT_NE(m.shown->getVertexBuffer(), m.base->getVertexBuffer());

    // With a single target, -1 and 1 are just outside the range and must change nothing.
    for (int target : {-1, 1}) {
        applyMorph(m.shown, m.base, target, 1);
        EXPECT_EQ(*m.shown->getVertex(0), vec3(0, 0, 0));
    }
    applyMorph(m.shown, m.base, 0, 0);
    EXPECT_EQ(*m.shown->getVertex(2), vec3(2, 0, 0));

    applyMorph(m.shown, m.base, 0, 0.5f);
    // Halfway from (0, 0, 0) to (0, 4, 0). Vertex 1 is not in the target's index list and stays
    // put.
    EXPECT_EQ(*m.shown->getVertex(0), vec3(0, 2, 0));
    EXPECT_EQ(*m.shown->getVertex(1), vec3(1, 0, 0));
    // Halfway from (0, 1, 0) to (0, 0, 1). The blended normal is not brought back to length 1.
    EXPECT_EQ(*m.shown->getNormal(2), vec3(0, 0.5f, 0.5f));

    // Puts the rest shape back first, so that the full blend does not start from the half-blended
    // one.
    resetMorph(m.shown, m.base);
    applyMorph(m.shown, m.base, 0, 1);
    EXPECT_EQ(*m.shown->getVertex(0), vec3(0, 4, 0));
    EXPECT_EQ(*m.shown->getVertex(2), vec3(2, 8, 0));
    EXPECT_EQ(*m.shown->getNormal(0), vec3(1, 0, 0));
    // The base keeps its rest shape.
    EXPECT_EQ(*m.base->getVertex(0), vec3(0, 0, 0));
}

TEST(Mesh, TrianglesOfEachPolygonMode) {
    using Tri = std::array<unsigned, 3>;
    // Collects the triangles in the order they are reported, then frees the mesh: it arrives
    // without a reference, so the pair of calls below makes the last drop.
    auto list = [](Mesh* mesh) {
        std::vector<Tri> out;
        mesh->forEachTriangle([&](unsigned a, unsigned b, unsigned c) { out.push_back({a, b, c}); });
        mesh->addReference();
        mesh->dropReference();
        return out;
    };
    // The positions do not matter, only that there are six, which makes 5 the highest valid vertex
    // number.
    const std::vector<vec3> six(6);
    struct Case {
        const char* name;
        std::vector<uint32_t> indices;
        uint8_t mode;
        std::vector<Tri> expected;
    };
    // In a strip, each second triangle has its first two corners swapped to face the same way: 1,
    // 2, 3 is listed as 2, 1, 3. In the join row, the windows between 0 1 2 and 3 4 5 all repeat
    // an index and are skipped. A quad is split along its diagonal from 0 to 2. Vertex 6 of a
    // six-vertex mesh drops its whole triangle, but not the one after it.
    const Case cases[] = {
        {"list, trailing pair ignored", {0, 1, 2, 3, 4, 5, 0, 1}, TRIANGLES, {{0, 1, 2}, {3, 4, 5}}},
        {"list without indices", {}, TRIANGLES, {{0, 1, 2}, {3, 4, 5}}},
        {"strip keeps its winding", {0, 1, 2, 3, 4}, TRIANGLE_STRIP, {{0, 1, 2}, {2, 1, 3}, {2, 3, 4}}},
        {"strip joins are dropped", {0, 1, 2, 2, 2, 3, 3, 4, 5}, TRIANGLE_STRIP, {{0, 1, 2}, {3, 4, 5}}},
        {"strip without indices", {}, TRIANGLE_STRIP, {{0, 1, 2}, {2, 1, 3}, {2, 3, 4}, {4, 3, 5}}},
        {"quads", {0, 1, 2, 3}, QUADS, {{0, 1, 2}, {0, 2, 3}}},
        {"vertex numbers past the end", {0, 1, 6, 3, 4, 5}, TRIANGLES, {{3, 4, 5}}},
        {"lines have none", {0, 1, 2, 3}, LINES, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(list(makeMesh(six, c.indices, c.mode)), c.expected);
    }
}

} // namespace
