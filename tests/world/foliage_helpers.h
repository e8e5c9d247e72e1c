#pragma once
// Grounds and layers shared by the foliage tests.
#include "hardwarebuffer.h"
#include "model/mesh.h"
#include "world/foliage.h"
#include "world/foliagelayer.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace foliagetest {

// A plane rising along x: height = slope * x, so height and slope tests have
// something to reject. Counts the height calls, which are the placements
// attempted.
class Ground : public base::FoliageSystem {
public:
    explicit Ground(int threads = 0, float slope = 0) : base::FoliageSystem(threads), slope(slope) {}
    void getHeight(const vec3& p, vec3& ground, float& height) const override {
        ++heightCalls;
        height = slope * p.x;
        ground = vec3(p.x, height, p.z);
    }
    void getNormal(const vec3&, vec3& normal) const override { normal = vec3(-slope, 1, 0).normalised(); }
    float slope;
    mutable std::atomic<int> heightCalls{0};
};

// The bytes of a mesh's vertex buffer, or of an instance buffer
inline std::string bytes(const base::HardwareBuffer* buffer) {
    if (!buffer || !buffer->getData()) return std::string();
    return std::string(static_cast<const char*>(buffer->getData()), buffer->getSize());
}
inline std::string bytes(const base::FoliageGeometry& g) {
    return g.instances ? bytes(g.instances) : g.mesh ? bytes(g.mesh->getVertexBuffer()) : std::string();
}

// A layer whose cells are recorded as they are generated, with nothing to show
class RecordingLayer : public base::FoliageLayer {
public:
    RecordingLayer() : base::FoliageLayer(2, 0) {}
    ~RecordingLayer() override { shutdown(); }
    void update(const vec3&) override {}
    base::FoliageGeometry generate(const Point& cell) override {
        generated.push_back(cell);
        return base::FoliageGeometry();
    }
    std::vector<Point> generated;
};

} // namespace foliagetest
