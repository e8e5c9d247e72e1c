#include <gtest/gtest.h>

#include "compositor_helpers.h"
#include "scene/debuggeometry.h"

#include <cmath>
#include <functional>

using namespace base;

namespace {

using Vertices = std::vector<DebugGeometry::Vertex>;

bool closeTo(const vec3& a, const vec3& b) { return vec3::distance(a, b) < 1e-4f; }

struct Shape {
    const char* name;
    std::function<void(DebugGeometry&)> draw;
    size_t vertices;
    std::function<void(const Vertices&)> check;
};

TEST(DebugGeometry, ShapesAppendTheirLines) {
    const vec3 c(1, 2, 3);
    const Shape shapes[] = {
        {"circle of 4 segments", [&](DebugGeometry& g) { g.circle(c, vec3(0, 1, 0), 2, 4, 0xffffff); }, 8,
         [&](const Vertices& v) {
             for (const auto& p : v) {
                 EXPECT_NEAR(vec3::distance(p.position, c), 2, 1e-4);
                 EXPECT_NEAR(p.position.y, 2, 1e-5);
             }
             EXPECT_TRUE(closeTo(v[0].position, v[7].position)) << "not closed";
         }},
        {"circle with an angle line", [&](DebugGeometry& g) { g.circle(c, vec3(0, 1, 0), 2, 0.5f, 4, 0xffffff); }, 10,
         [&](const Vertices& v) {
             EXPECT_TRUE(closeTo(v[8].position, c));
             EXPECT_NEAR(vec3::distance(v[9].position, c), 2, 1e-4);
         }},
        {"circle segments are bounded", [&](DebugGeometry& g) { g.circle(c, vec3(0, 0, 1), 1, 5000, 0); }, 2 * 1023,
         nullptr},
        {"arc between equal directions", [&](DebugGeometry& g) { g.arc(c, vec3(1, 0, 0), vec3(2, 0, 0), 8, 0); }, 0,
         nullptr},
        {"arc of 2 segments", [&](DebugGeometry& g) { g.arc(c, vec3(1, 0, 0), vec3(2, 0, 0), 2, 0); }, 2,
         [&](const Vertices& v) { EXPECT_TRUE(closeTo(v[1].position, c + vec3(2, 0, 0))); }},
        {"quarter arc", [&](DebugGeometry& g) { g.arc(vec3(), vec3(1, 0, 0), vec3(0, 1, 0), 8, 0); }, 16,
         [&](const Vertices& v) {
             EXPECT_TRUE(closeTo(v[0].position, vec3(1, 0, 0)));
             EXPECT_TRUE(closeTo(v[15].position, vec3(0, 1, 0)));
             for (const auto& p : v) EXPECT_NEAR(p.position.length(), 1, 1e-4);
         }},
        {"arrow", [&](DebugGeometry& g) { g.arrow(vec3(), vec3(0, 0, 1), 0); }, 10,
         [&](const Vertices& v) {
             for (int i = 2; i < 10; i += 2) EXPECT_TRUE(closeTo(v[i].position, vec3(0, 0, 1))) << i;
             for (int i = 3; i < 10; i += 2) EXPECT_LT(v[i].position.z, 1.f) << "head points backwards";
         }},
        {"capsule without caps", [&](DebugGeometry& g) { g.capsule(vec3(), vec3(0, 2, 0), 8, 0, 1.f, 0.f); }, 40,
         nullptr},
        {"box of no size", [&](DebugGeometry& g) { g.box(BoundingBox(c, c), 0); }, 24,
         [&](const Vertices& v) {
             for (const auto& p : v) EXPECT_TRUE(closeTo(p.position, c));
         }},
        {"box edges", [&](DebugGeometry& g) { g.box(vec3(1, 2, 3), c, 0); }, 24,
         [&](const Vertices& v) {
             for (size_t i = 0; i < v.size(); i += 2) {
                 const vec3 d = v[i + 1].position - v[i].position;
                 const float l = d.length();
                 EXPECT_TRUE(l == 2 || l == 4 || l == 6) << "edge " << i / 2 << " has length " << l;
                 EXPECT_TRUE(closeTo(v[i].position - c, vec3(1, 2, 3) * vec3(v[i].position.x > c.x ? 1 : -1,
                                                                             v[i].position.y > c.y ? 1 : -1,
                                                                             v[i].position.z > c.z ? 1 : -1)));
             }
         }},
        {"line strip and loose lines",
         [&](DebugGeometry& g) {
             const vec3 p[4] = {vec3(0, 0, 0), vec3(1, 0, 0), vec3(1, 1, 0), vec3(0, 1, 0)};
             g.lineStrip(4, p, 0);
             g.lines(3, p, 0);
         },
         9, nullptr},
        {"colours", [&](DebugGeometry& g) { g.line(vec3(), c, 0x112233); }, 2,
         [&](const Vertices& v) {
             EXPECT_EQ(v[1].r, 0x11);
             EXPECT_EQ(v[1].g, 0x22);
             EXPECT_EQ(v[1].b, 0x33);
             EXPECT_EQ(v[1].a, 255);
         }},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        DebugGeometry g(static_cast<DebugGeometryManager*>(nullptr), DebugGeometry::MANUAL);
        s.draw(g);
        ASSERT_EQ(g.getVertices().size(), s.vertices);
        if (s.check) s.check(g.getVertices());
    }
}

TEST(DebugGeometry, DestroyedBeforeTheManagerSawItIsNeverRegistered) {
    // The manager a scene component of an earlier test made would be lost
    // under this one, which takes its place
    delete DebugGeometryManager::instance();
    DebugGeometryManager manager;
    auto* early = new DebugGeometry(DebugGeometry::FRAME);
    delete early;
    // Likely at the same address as the one just freed
    auto* later = new DebugGeometry(DebugGeometry::FRAME);
    EXPECT_EQ(captureOutput([&] { manager.update(false); }), "Error: DebugLines probably not static.\n");
    EXPECT_EQ(manager.getGeometryCount(), 1u);

    // Destroyed after registration: gone at the next update, and clearAll
    // does not reach into it meanwhile
    delete later;
    DebugGeometryManager::clearAll();
    EXPECT_EQ(captureOutput([&] { manager.update(false); }), "");
    EXPECT_EQ(manager.getGeometryCount(), 0u);
}

TEST(DebugGeometry, WithoutAManagerItSaysSo) {
    // A scene component makes the manager for the rest of the process: one
    // that a test before this one made goes, as no scene holds its nodes now
    delete DebugGeometryManager::instance();
    ASSERT_EQ(DebugGeometryManager::instance(), nullptr);
    EXPECT_EQ(captureOutput([] { DebugGeometry g(DebugGeometry::FRAME); }),
              "Debug Error: DebugGeometryManager does not exist\n");
}

} // namespace
