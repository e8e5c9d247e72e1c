#pragma once

// Renderers turn the particles of the emitters that use them into vertices,
// one CPU buffer per renderer and instance.

#include "hardwarebuffer.h"
#include "particle/system.h"

namespace particle {

class RenderData : public Object {
public:
    enum Mode { TRIANGLES = 0, QUADS = 1, LINES = 2, POINTS = 3, INSTANCES = 4 };

    explicit RenderData(int mode);
    ~RenderData() override;
    virtual const char* getMaterial() const { return m_material; }
    virtual const char* getMesh() const { return nullptr; }
    virtual void write(uint8_t* destination, const Particle* particle, const Matrix& view) const = 0;
    // write for pool[list[k]], k = first, first + step, ... below count, each
    // particle's vertices stride bytes behind the last's; returns the cursor
    // behind the last particle. One call per emitter and thread, so that a
    // renderer can keep what every particle shares out of the loop.
    virtual uint8_t* writeList(uint8_t* cursor, const Particle* pool, const uint32_t* list, size_t first, size_t count,
                               size_t step, size_t stride, const Matrix& view) const;

    static TypeRegistry& registry() { return getRendererTypes(); }

    void setMaterial(const char* name);
    int getMode() const { return m_mode; }
    unsigned getVerticesPerParticle() const { return m_verticesPerParticle; }
    unsigned getBytesPerParticle() const { return m_format.getStride() * m_verticesPerParticle; }
    const base::VertexFormat& getVertexFormat() const { return m_format; }

    void prepareBuffer(Instance& instance, uint64_t count, int threads);
    void fill(int thread, int threads, Instance& instance, int emitterIndex, const Matrix& view);

protected:
    base::VertexFormat m_format;
    int m_mode;
    unsigned m_verticesPerParticle;
    char* m_material = nullptr;
};

// Camera-facing sprites as four-vertex quads.
class SpriteRendererQuads : public RenderData {
public:
    SpriteRendererQuads();
    void write(uint8_t* destination, const Particle* particle, const Matrix& view) const override;
    uint8_t* writeList(uint8_t* cursor, const Particle* pool, const uint32_t* list, size_t first, size_t count,
                       size_t step, size_t stride, const Matrix& view) const override;

protected:
    explicit SpriteRendererQuads(int mode);
};

// Camera-facing sprites as two triangles.
class SpriteRenderer : public SpriteRendererQuads {
public:
    SpriteRenderer() : SpriteRendererQuads(TRIANGLES) {}
    void write(uint8_t* destination, const Particle* particle, const Matrix& view) const override;
    // Each particle through this class's own write, not the quads' loop.
    uint8_t* writeList(uint8_t* cursor, const Particle* pool, const uint32_t* list, size_t first, size_t count,
                       size_t step, size_t stride, const Matrix& view) const override {
        return RenderData::writeList(cursor, pool, list, first, count, step, stride, view);
    }
};

// Quads lying in each particle's own orientation.
class QuadRenderer : public SpriteRendererQuads {
public:
    QuadRenderer() : SpriteRendererQuads(TRIANGLES) {}
    void write(uint8_t* destination, const Particle* particle, const Matrix& view) const override;
    // Each particle through this class's own write, not the quads' loop.
    uint8_t* writeList(uint8_t* cursor, const Particle* pool, const uint32_t* list, size_t first, size_t count,
                       size_t step, size_t stride, const Matrix& view) const override {
        return RenderData::writeList(cursor, pool, list, first, count, step, stride, view);
    }
};

// One instance record per particle for drawing a mesh.
class InstanceRenderer : public RenderData {
public:
    InstanceRenderer();
    ~InstanceRenderer() override;
    const char* getMesh() const override { return m_mesh; }
    void setMesh(const char* name);
    void write(uint8_t* destination, const Particle* particle, const Matrix& view) const override;

private:
    char* m_mesh = nullptr;
};

class RibbonRenderer : public RenderData {
public:
    RibbonRenderer() : RenderData(LINES) {}
    void write(uint8_t*, const Particle*, const Matrix&) const override {}
};

} // namespace particle
