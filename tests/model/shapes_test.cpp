/*
 * Builds primitive meshes and checks them against figures that follow from plain geometry, such as
 * volumes, corner positions and vertex counts. One table of shapes feeds two tests, one for
 * winding and enclosed volume, the other for normals and tangents; the remaining tests pin down
 * the vertex order, seams, index width and count limits of single builders. Each test builds its
 * own meshes and holds them in a MeshRef while reading vertices, so no state passes between tests
 * and their order does not matter.
 */
#include "model_helpers.h"
#include "model/shapes.h"

#include <cmath>
#include <functional>

using namespace base;

namespace {

const float PI = 3.14159265f;

// The cast is valid only for meshes whose vertices are laid out as ShapeVertex. The reference
// points at the mesh's own vertex data, so the mesh must stay alive while it is used.
const ShapeVertex& vertexAt(const Mesh* mesh, size_t i) {
    return *(const ShapeVertex*)mesh->getVertexBuffer()->getVertex(i);
}

struct Shape {
    const char* name;
    std::function<Mesh*()> build;
    bool closed;     // encloses a volume around the origin
    // Polygonal shapes use the exact figure for their facets: an n-gon of radius r has area n/2 *
    // r * r * sin(2 * PI / n), so 7 sides and radius 2 give 3.5 * 4 * sin(2 * PI / 7).
    float volume;    // expected enclosed volume (closed shapes), or area (flat)
    // Round shapes are compared with the ideal solid, which their flat facets cannot fill, so a
    // coarse sphere needs 0.15 where a prism passes with 1e-5.
    float tolerance; // relative
};

// Flat shapes lie in the x-z plane facing +y; closed ones are convex around
// the origin.
const Shape shapes[] = {
    {"quad", [] { return createQuad(vec2(2, 3)); }, false, 6, 1e-6f},
    {"plane", [] { return createPlane(vec2(4, 2), 3); }, false, 8, 1e-5f},
    {"disc 7", [] { return createDisc(7, 2); }, false, 3.5f * 4 * sinf(2 * PI / 7), 1e-5f},
    {"disc 6", [] { return createDisc(6, 1); }, false, 3 * sinf(2 * PI / 6), 1e-5f},
    {"box", [] { return createBox(vec3(2, 4, 6)); }, true, 48, 1e-6f},
    {"sphere", [] { return createSphere(24, 12, 1); }, true, 4.f / 3 * PI, 0.03f},
    {"sphere odd rings", [] { return createSphere(9, 7, 2); }, true, 32.f / 3 * PI, 0.15f},
    {"capsule", [] { return createCapsule(16, 8, 1, 2); }, true, 4.f / 3 * PI + 2 * PI, 0.06f},
    {"capsule odd rings", [] { return createCapsule(16, 7, 1, 2); }, true, 4.f / 3 * PI + 2 * PI, 0.06f},
    {"cylinder 8", [] { return createCylinder(8, 1, 2); }, true, 8 * sinf(2 * PI / 8), 1e-5f},
    {"cylinder 7", [] { return createCylinder(7, 2, 1); }, true, 14 * sinf(2 * PI / 7), 1e-5f},
    {"icosphere", [] { return createIcosphere(2, 1); }, true, 4.f / 3 * PI, 0.05f},
};

TEST(Shapes, EveryTriangleFacesOutwards) {
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        MeshRef mesh(s.build());
        std::vector<Triangle> tris = triangles(mesh.get());
        ASSERT_FALSE(tris.empty());
        // Signed volume (closed) or projected area (flat): a triangle wound the
        // wrong way or missing shows up in the sum.
        double total = 0;
        int inward = 0, disagreeing = 0;
        // Vertex numbers, three per triangle, in the same order as tris. Positions alone would not
        // identify a vertex, because corners and seams repeat a position with other attributes.
        std::vector<unsigned> numbers;
        mesh->forEachTriangle([&](unsigned a, unsigned b, unsigned c) { numbers.insert(numbers.end(), {a, b, c}); });
        for (size_t k = 0; k < tris.size(); ++k) {
            const Triangle& t = tris[k];
            vec3 n = (t[1] - t[0]).cross(t[2] - t[0]);
            // The cross product's length is twice the area. A zero-area triangle has no direction
            // and would otherwise count as inward.
            if (n.length() < 1e-6f) continue; // a pole's sliver
            vec3 centroid = (t[0] + t[1] + t[2]) / 3.f;
            if (s.closed) {
                // Signed volume of the tetrahedron joining the triangle to the origin; over a
                // closed surface these add up to the enclosed volume.
                total += t[0].dot(t[1].cross(t[2])) / 6.0;
                if (n.dot(centroid) <= 0) ++inward;
            } else {
                // For the 2 x 3 quad, both triangles have n.y = 6 and add 3 each, giving the area
                // 6.
                total += n.y / 2.0;
                if (n.y <= 0) ++inward;
            }
            // The sum is left unnormalised since only the sign of its dot product with the face
            // normal matters.
            vec3 vertexNormals = *mesh->getNormal(numbers[3 * k]) + *mesh->getNormal(numbers[3 * k + 1]) +
                                 *mesh->getNormal(numbers[3 * k + 2]);
            if (n.dot(vertexNormals) <= 0) ++disagreeing;
        }
        EXPECT_EQ(inward, 0);
        EXPECT_EQ(disagreeing, 0);
        EXPECT_NEAR(total, s.volume, s.volume * s.tolerance);
    }
}

TEST(Shapes, NormalsAndTangentsAreUnitAndPerpendicular) {
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        MeshRef mesh(s.build());
        for (size_t i = 0; i < mesh->getVertexCount(); ++i) {
            const vec3& n = *mesh->getNormal(i);
            ASSERT_NEAR(n.length(), 1, 1e-5f) << i;
            // This must come before vertexAt, which assumes the ShapeVertex layout.
            if (mesh->getTangentOffset() == Mesh::NO_OFFSET) continue;
            const ShapeVertex& v = vertexAt(mesh.get(), i);
            if (v.tangent.isZero()) continue; // the poles have no direction
            ASSERT_NEAR(v.tangent.length(), 1, 1e-5f) << i;
            ASSERT_NEAR(v.tangent.dot(n), 0, 1e-5f) << i;
        }
    }
}

TEST(Shapes, CountsAndCorners) {
    struct Case {
        const char* name;
        std::function<Mesh*()> build;
        // An indices value of 0 means the index count is not checked.
        size_t vertices, indices;
        uint8_t mode;
        vec3 min, max;
    };
    // The sphere has 5 rings of 8 + 1 vertices, 45 in all. Its 78 indices equal 4 bands of 18 plus
    // 2 for each of the 3 joins between bands. A plane's second argument counts inner divisions,
    // so 2 gives 3 x 3 cells and 4 x 4 vertices.
    const Case cases[] = {
        {"box", [] { return createBox(vec3(2, 4, 6)); }, 24, 36, TRIANGLES, vec3(-1, -2, -3), vec3(1, 2, 3)},
        {"quad", [] { return createQuad(vec2(2, 4)); }, 4, 6, TRIANGLES, vec3(-1, 0, -2), vec3(1, 0, 2)},
        {"plane of one cell", [] { return createPlane(vec2(2, 4), 0); }, 4, 6, TRIANGLES, vec3(-1, 0, -2),
         vec3(1, 0, 2)},
        {"plane", [] { return createPlane(vec2(2, 2), 2); }, 16, 54, TRIANGLES, vec3(-1, 0, -1), vec3(1, 0, 1)},
        {"sphere", [] { return createSphere(8, 4, 1); }, 45, 78, TRIANGLE_STRIP, vec3(-1), vec3(1)},
        {"capsule", [] { return createCapsule(8, 4, 1, 2); }, 54, 98, TRIANGLE_STRIP, vec3(-1, -2, -1), vec3(1, 2, 1)},
        {"disc", [] { return createDisc(8, 2); }, 8, 0, TRIANGLE_STRIP, vec3(-2, 0, -2), vec3(2, 0, 2)},
        {"cylinder", [] { return createCylinder(4, 1, 2); }, 18, 0, TRIANGLE_STRIP, vec3(-1), vec3(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshRef mesh(c.build());
        EXPECT_EQ(mesh->getVertexCount(), c.vertices);
        if (c.indices) { EXPECT_EQ(mesh->getIndexCount(), c.indices); }
        EXPECT_EQ(mesh->getPolygonMode(), c.mode);
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(mesh->getBounds().min[a], c.min[a], 1e-6f);
            EXPECT_NEAR(mesh->getBounds().max[a], c.max[a], 1e-6f);
        }
    }

    MeshRef box(createBox(vec3(2, 4, 6)));
    EXPECT_EQ(vertexAt(box.get(), 0).position, vec3(1, -2, 3));
    EXPECT_EQ(vertexAt(box.get(), 0).texCoord, vec2(1, 1));
}

TEST(Shapes, SphereTextureRunsFromOneToZeroAcrossTheSeam) {
    MeshRef sphere(createSphere(8, 4, 1));
    EXPECT_EQ(vertexAt(sphere.get(), 0).position, vec3(0, 1, 0));
    EXPECT_EQ(vertexAt(sphere.get(), 0).texCoord, vec2(1, 0));
    for (int ring = 0; ring <= 4; ++ring) {
        // A ring of 8 segments takes 9 vertices, the last repeating the first position so that the
        // texture can end at 0 there instead of jumping back to 1.
        const ShapeVertex& first = vertexAt(sphere.get(), ring * 9);
        const ShapeVertex& seam = vertexAt(sphere.get(), ring * 9 + 8);
        EXPECT_EQ(first.texCoord.x, 1.f);
        EXPECT_EQ(seam.texCoord.x, 0.f);
        EXPECT_EQ(first.texCoord.y, ring / 4.f);
        EXPECT_NEAR(vec3::distance(first.position, seam.position), 0, 1e-6f);
    }
}

TEST(Shapes, CapsuleHalvesMeetAtTheEquator) {
    for (int rings : {4, 5, 7}) {
        SCOPED_TRACE(rings);
        MeshRef capsule(createCapsule(12, rings, 1, 2));
        const BoundingBox& b = capsule->getBounds();
        EXPECT_NEAR(b.max.y, 2, 1e-6f);
        EXPECT_NEAR(b.min.y, -2, 1e-6f);
        // The straight part is a full-radius tube from y = -1 to 1.
        int top = 0, bottom = 0;
        for (size_t i = 0; i < capsule->getVertexCount(); ++i) {
            const ShapeVertex& v = vertexAt(capsule.get(), i);
            if (fabsf(vec2(v.position.x, v.position.z).length() - 1) > 1e-5f) continue;
            top += fabsf(v.position.y - 1) < 1e-5f;
            bottom += fabsf(v.position.y + 1) < 1e-5f;
        }
        // 12 segments plus the seam vertex. An odd ring count that missed the equator would give
        // fewer, and a doubled ring would give 26.
        EXPECT_EQ(top, 13);
        EXPECT_EQ(bottom, 13);
    }
}

TEST(Shapes, DiscZigZagsOverTheCircle) {
    MeshRef disc(createDisc(5, 1));
    const float step = 6.28318530717f / 5;
    // Alternating between both sides of vertex 0 lets a strip fill the polygon without a centre
    // vertex. Angles run negative from +z, so entry 4 lies at -288 degrees, the same as +72.
    const int order[] = {0, 4, 1, 3, 2};
    for (int i = 0; i < 5; ++i) {
        vec3 expected(sinf(-order[i] * step), 0, cosf(-order[i] * step));
        EXPECT_NEAR(vec3::distance(vertexAt(disc.get(), i).position, expected), 0, 1e-6f) << i;
    }
}

TEST(Shapes, CylinderCapsFaceAwayFromEachOther) {
    MeshRef cylinder(createCylinder(6, 1, 2));
    int up = 0, down = 0;
    for (size_t i = 0; i < cylinder->getVertexCount(); ++i) {
        const ShapeVertex& v = vertexAt(cylinder.get(), i);
        // Side vertices share these heights but have horizontal normals, so the normal test leaves
        // just the caps. A cap normal at the wrong end adds 0.
        if (v.normal == vec3(0, 1, 0)) up += v.position.y == 1;
        if (v.normal == vec3(0, -1, 0)) down += v.position.y == -1;
    }
    EXPECT_EQ(up, 6);
    EXPECT_EQ(down, 6);
}

TEST(Shapes, IcosphereLevels) {
    struct Case {
        int subdivisions;
        size_t vertices, triangles;
    };
    // Level n has 10 * 4^n + 2 vertices. Asking for 7 expects the counts of level 6, as level 7
    // would need 163842 vertices, more than 16-bit indices can number.
    for (Case c : {Case{0, 12, 20}, Case{1, 42, 80}, Case{3, 642, 1280}, Case{7, 40962, 81920}}) {
        SCOPED_TRACE(c.subdivisions);
        MeshRef ico(createIcosphere(c.subdivisions, 2));
        EXPECT_EQ(ico->getVertexCount(), c.vertices);
        EXPECT_EQ(ico->getIndexCount(), 3 * c.triangles);
        EXPECT_EQ(ico->getIndexBuffer()->getIndexType(), HardwareIndexBuffer::INDEX_16);
        // The stride samples the large meshes instead of testing each vertex.
        for (size_t i = 0; i < ico->getVertexCount(); i += 97) ASSERT_NEAR(ico->getVertex(i)->length(), 2, 1e-5f);
    }
}

TEST(Shapes, LargeGridsUseWideIndices) {
    // 301 x 301 vertices: 16-bit vertex numbers would wrap and fold the far
    // rows onto the near ones.
    MeshRef plane(createPlane(vec2(300, 300), 299));
    EXPECT_EQ(plane->getVertexCount(), 90601u);
    EXPECT_EQ(plane->getIndexBuffer()->getIndexType(), HardwareIndexBuffer::INDEX_32);
    double area = 0;
    for (const Triangle& t : triangles(plane.get())) {
        float a = (t[1] - t[0]).cross(t[2] - t[0]).y / 2;
        // Cells measure 1 x 1, so each triangle covers 0.5; one joining wrapped vertex numbers
        // would not.
        ASSERT_NEAR(a, 0.5f, 1e-3f);
        area += a;
    }
    EXPECT_NEAR(area, 90000, 1);

    MeshRef small(createPlane(vec2(1, 1), 10));
    EXPECT_EQ(small->getIndexBuffer()->getIndexType(), HardwareIndexBuffer::INDEX_16);
}

TEST(Shapes, CountsBelowTheMinimumStillMakeClosedShapes) {
    // All four meshes exist before the loop starts, and each raw pointer is then handed to a
    // MeshRef. Zero, negative and too small counts must still yield at least one triangle.
    for (Mesh* m : {createSphere(0, 0, 1), createCylinder(-2, 1, 1), createDisc(1, 1), createPlane(vec2(1), -3)}) {
        MeshRef mesh(m);
        EXPECT_FALSE(triangles(mesh.get()).empty());
    }
}

} // namespace
