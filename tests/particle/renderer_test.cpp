/*
 * Checks the bytes the particle renderers produce: vertex layouts, sprite and quad corners, buffer
 * sizes and the order of particles in a buffer. Some tests call write directly on a hand-made
 * particle, others let an instance step and read its RendererBuffer. The two are tied together by
 * comparing a filled buffer with what write gives for the same particles. Further tests cover how
 * a system numbers its renderers and what happens when a buffer does not fit the list of
 * particles.
 */
#include "fixture.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace particle;

namespace {
// Must match the bytes the sprite and quad renderers write, since the tests let them write
// straight into arrays of it. Five floats and a colour make 24 bytes without padding, which equals
// the stride checked below and makes memcmp on it meaningful.
struct SpriteVertex {
    float x, y, z, u, v;
    uint32_t colour;
};

// Two emitters sharing one renderer, with 3 and 5 live particles marked by x.
struct SharedRenderer {
    System system;
    InstanceRenderer* renderer = new InstanceRenderer;
    SharedRenderer() {
        for (int i = 0; i < 2; ++i) {
            // A rate of zero keeps the emitter from adding particles of its own, so the buffer
            // holds just the ones placed in run.
            Emitter* e = plainEmitter(0, 100);
            e->setRenderer(renderer);
            system.addEmitter(e);
        }
    }
    std::vector<float> run(int threads) {
        // A new instance per call lets the same system be run again with another thread count,
        // without particles left from the last run.
        TestInstance instance(&system, threads);
        Emitter* const* emitters = system.getEmitters().data();
        for (int i = 0; i < 8; ++i) {
            // Particles 0 to 2 go to the first emitter and 3 to 7 to the second. Since x equals i,
            // reading x back shows which particle landed in which slot.
            Particle* p = instance.allocParticle(emitters[i < 3 ? 0 : 1]);
            p->birth = 1;
            // Far beyond the 0.01 step, so no particle dies before its buffer is read.
            p->death = 100;
            p->position.x = float(i);
        }
        instance.step(0.01f);
        const Instance::RendererBuffer& b = instance.getRendererBuffers()[0];
        EXPECT_EQ(b.count, 8u);
        std::vector<float> xs;
        for (int i = 0; i < 8; ++i) {
            float x;
            // A record takes 44 bytes and begins with the position, so x is at i * 44. Copying the
            // bytes avoids reading a float through a byte pointer.
            memcpy(&x, b.storage + i * 44, 4);
            xs.push_back(x);
        }
        return xs;
    }
};
} // namespace

TEST(ParticleRenderer, SharedBufferHoldsEachEmittersParticlesInOrder) {
    SharedRenderer shared;
    const std::vector<float> expected = {0, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(shared.run(1), expected);
    // Interleaved threads lay out the same buffer, even when an emitter's count
    // is no multiple of the thread count.
    EXPECT_EQ(shared.run(2), expected);
    // With three threads the first emitter's 3 particles split evenly but the second one's 5 do
    // not. In either split the second emitter must still begin at slot 3.
    EXPECT_EQ(shared.run(3), expected);
}

// Filling a frame's buffer, on one thread or interleaved over several, lays
// down each particle exactly as the renderer's own write does.
TEST(ParticleRenderer, FilledBufferHoldsWhatWriteWritesForEachParticle) {
    // The view is turned about a slanted axis and moved, so that swapped axes or a stray
    // translation change the bytes. An identity view could hide both.
    Matrix view;
    Quaternion(vec3(0.3f, 1, 0.2f).normalised(), 0.7f).toMatrix(view);
    view.setTranslation(vec3(1, -2, -20));
    // Functions rather than ready-made renderers, because each combination of renderer and thread
    // count builds its own system and needs a new object for it.
    RenderData* (*const makers[])() = {
        []() -> RenderData* { return new SpriteRendererQuads; }, []() -> RenderData* { return new SpriteRenderer; },
        []() -> RenderData* { return new QuadRenderer; }, []() -> RenderData* { return new InstanceRenderer; }};
    for (auto make : makers) {
        for (int threads : {1, 2, 3}) {
            System system;
            Emitter* e = plainEmitter(0, 100);
            e->setRenderer(make());
            system.addEmitter(e);
            TestInstance instance(&system, threads);
            instance.view = view;
            for (int i = 0; i < 7; ++i) {
                Particle* p = instance.allocParticle(e);
                p->birth = 1;
                p->death = 100;
                p->position = vec3(float(i), 2.5f - float(i), 0.25f * float(i));
                p->scale = vec3(0.5f + float(i), 1.5f, 1);
                p->orientation = Quaternion(vec3(0, 1, 0.5f).normalised(), 0.3f * float(i));
                // Gives each particle its own colour, for example 0x02040608 for the second, so
                // particles that change places are noticed.
                p->colour = 0x01020304u * uint32_t(i + 1);
            }
            instance.step(0.01f);
            const RenderData* r = e->getRenderer();
            const Instance::RendererBuffer& b = instance.getRendererBuffers()[0];
            const size_t bytes = r->getBytesPerParticle();
            ASSERT_EQ(b.count, 7u);
            std::vector<uint8_t> expected(bytes * 7);
            // The expected bytes are made after the step, from the particles as they are then.
            // Record k starts at k * bytes, which also fixes the order in the buffer.
            for (size_t k = 0; k < 7; ++k) r->write(expected.data() + k * bytes, &instance.particleOf(0, k), view);
            EXPECT_EQ(std::vector<uint8_t>(b.storage, b.storage + expected.size()), expected)
                << "mode " << r->getMode() << ", bytes " << bytes << ", " << threads << " threads";
        }
    }
}

TEST(ParticleRenderer, BufferGrowsWithSlackAndNeverShrinks) {
    System system;
    Emitter* e = plainEmitter(0, 1);
    e->setRenderer(new SpriteRenderer);
    system.addEmitter(e);
    TestInstance instance(&system, 2);
    RenderData* r = e->getRenderer();
    const Instance::RendererBuffer& b = instance.getRendererBuffers()[0];
    // Six vertices of 24 bytes each.
    EXPECT_EQ(r->getBytesPerParticle(), 144u);
    // Nothing to draw yet: no storage, and no cursor into it (UBSan checks
    // that no offset is applied to the missing storage).
    r->prepareBuffer(instance, 0, 2);
    EXPECT_EQ(b.storage, nullptr);
    EXPECT_EQ(b.cursors[1], nullptr);
    r->prepareBuffer(instance, 100, 1);
    // Kept to show later that a smaller request leaves the same block in use.
    const uint8_t* storage = b.storage;
    // The room is for 16 particles more than asked: 100 + 16 = 116. The later request for 10 fits
    // and changes just the count, while 117 is one too many and gives 117 + 16 = 133.
    EXPECT_EQ(b.capacity, 116u * 144);
    r->prepareBuffer(instance, 10, 1);
    EXPECT_EQ(b.storage, storage);
    EXPECT_EQ(b.capacity, 116u * 144);
    EXPECT_EQ(b.count, 10u);
    r->prepareBuffer(instance, 117, 1);
    EXPECT_EQ(b.capacity, 133u * 144);
}

TEST(ParticleRenderer, VertexLayoutsAndSpriteCorners) {
    struct Case {
        RenderData* renderer;
        int mode;
        unsigned vertices, stride;
    };
    // The ribbon renderer has a stride of zero, so its two vertices per particle take no bytes at
    // all.
    Case cases[] = {{new SpriteRendererQuads, 1, 4, 24},
                    {new SpriteRenderer, 0, 6, 24},
                    {new QuadRenderer, 0, 6, 24},
                    {new InstanceRenderer, 4, 1, 44},
                    {new RibbonRenderer, 2, 2, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.renderer->getMode(), c.mode);
        EXPECT_EQ(c.renderer->getVerticesPerParticle(), c.vertices);
        EXPECT_EQ(c.renderer->getVertexFormat().getStride(), c.stride);
        // These renderers were never given to an emitter or a system, so the test has to free
        // them.
        delete c.renderer;
    }

    Particle p;
    p.position = vec3(10, 20, 30);
    p.scale = vec3(2, 1, 1);
    p.colour = 0x11223344;
    Matrix view; // right = x, up = y
    SpriteVertex v[6];
    SpriteRenderer().write(reinterpret_cast<uint8_t*>(v), &p, view);
    // Scale is the distance from the centre to an edge: with position (10, 20) and scale (2, 1), x
    // runs from 8 to 12 and y from 19 to 21. The two triangles share the corners (12, 19) and (8,
    // 21), and u and v grow with x and y.
    const float expected[6][4] = {{8, 19, 0, 0}, {12, 19, 1, 0}, {8, 21, 0, 1},
                                  {8, 21, 0, 1}, {12, 19, 1, 0}, {12, 21, 1, 1}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(vec3(v[i].x, v[i].y, v[i].z), vec3(expected[i][0], expected[i][1], 30)) << i;
        EXPECT_EQ(v[i].u, expected[i][2]);
        EXPECT_EQ(v[i].v, expected[i][3]);
        EXPECT_EQ(v[i].colour, 0x11223344u);
    }
    // A small roll turns the sprite a little, not by a quarter.
    p.orientation.x = 0.01f;
    // Vertex 2 of the quad order is the corner at (12, 21). It lies about 2.24 from the centre, so
    // a roll of 0.01 radians moves it by roughly 0.022, inside the tolerance, while a quarter turn
    // would move it by whole units.
    SpriteRendererQuads().write(reinterpret_cast<uint8_t*>(v), &p, view);
    EXPECT_NEAR(v[2].x, 12, 0.05f);
    EXPECT_NEAR(v[2].y, 21, 0.05f);

    // The quad renderer uses the particle's own axes: a quarter turn about y.
    Particle q = p;
    q.orientation = Quaternion(vec3(0, 1, 0), 1.5707963f);
    QuadRenderer().write(reinterpret_cast<uint8_t*>(v), &q, view);
    // The turn maps x to -z, so the corner 2 along the particle's own x axis ends up at z = 30 - 2
    // = 28, with x back at the centre.
    EXPECT_NEAR(v[5].x, 10, 1e-5f);
    EXPECT_NEAR(v[5].z, 28, 1e-5f);

    // Four bytes longer than a record and filled with a marker, so that writing too far shows.
    uint8_t record[48];
    memset(record, 0xab, sizeof record);
    InstanceRenderer().write(record, &q, view);
    float f[10];
    memcpy(f, record, 40);
    // The checks take the first value of each group in the ten floats: position at 0, scale at 3
    // and orientation, with w in front, at 6. The colour follows at byte 40.
    EXPECT_EQ(f[0], 10);
    EXPECT_EQ(f[3], 2);
    EXPECT_EQ(f[6], q.orientation.w);
    uint32_t colour;
    memcpy(&colour, record + 40, 4);
    EXPECT_EQ(colour, 0x11223344u);
    EXPECT_EQ(record[44], 0xab); // exactly 44 bytes
}

TEST(ParticleRenderer, RibbonsAndOverfullListsWriteNothing) {
    System system;
    Emitter* e = plainEmitter(10, 5);
    e->setRenderer(new RibbonRenderer);
    system.addEmitter(e);
    TestInstance instance(&system);
    instance.step(1);
    // Ten particles are counted for the ribbon, yet with zero bytes per particle the buffer needs
    // no room.
    EXPECT_EQ(instance.getRendererBuffers()[0].count, 10u);
    EXPECT_EQ(instance.getRendererBuffers()[0].capacity, 0u);

    System sprites;
    Emitter* s = plainEmitter(10, 5);
    s->setRenderer(new SpriteRenderer);
    sprites.addEmitter(s);
    TestInstance late(&sprites);
    late.step(1);
    late.burst(); // spawned after the buffer was sized
    testing::internal::CaptureStdout();
    // Calling this directly leaves out the resizing that a full step does first. The list is now
    // longer than the buffer, and the renderer must report that rather than write past the end.
    late.updateParticles(0, 1, late.view, 0.1f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Particle buffer error\n");
}

TEST(ParticleRenderer, SystemKeepsRendererIndicesInStep) {
    System system;
    RenderData* shared = new SpriteRenderer;
    Emitter* a = plainEmitter(1, 1);
    Emitter* b = plainEmitter(1, 1);
    a->setRenderer(shared);
    b->setRenderer(shared);
    system.addEmitter(a);
    system.addEmitter(b);
    EXPECT_EQ(system.getRenderers().size(), 1u);
    RenderData* other = new QuadRenderer;
    // The emitter is already in the system, so changing its renderer has to update the system's
    // list as well.
    a->setRenderer(other); // shared stays: b still uses it
    EXPECT_EQ(system.getRenderers().size(), 2u);
    b->setRenderer(nullptr); // now shared leaves and the rest renumber
    ASSERT_EQ(system.getRenderers().size(), 1u);
    // It was added second and moves down to 0 once shared has left. An index of -1 marks a
    // renderer that is in no system.
    EXPECT_EQ(other->getIndex(), 0);
    EXPECT_EQ(shared->getIndex(), -1);
    // Neither an emitter nor the system refers to it any more, so the test frees it.
    delete shared;
    system.removeEmitter(a);
    EXPECT_EQ(b->getIndex(), 0);
    // Taking out the emitter also takes out its renderer, as no other emitter uses it. Both then
    // belong to the test, which deletes them below.
    EXPECT_TRUE(system.getRenderers().empty());
    delete a;
    delete other;
}

// The quad writer's corners are the triangle writer's corners bit for bit,
// under a turned and moved view, with and without roll, and it writes exactly
// four vertices with the colour's bits untouched (a NaN pattern included).
TEST(ParticleRenderer, QuadCornersMatchTheTriangleCorners) {
    Matrix view;
    Quaternion(vec3(0.3f, 1, 0.2f).normalised(), 0.7f).toMatrix(view);
    view.setTranslation(vec3(1, -2, -20));
    // The cases cover no roll, a positive roll with a NaN bit pattern as colour, and a negative
    // roll on a sprite of zero size, whose corners all coincide.
    const struct {
        vec3 position, scale;
        float roll;
        uint32_t colour;
    } cases[] = {{vec3(10, 20, 30), vec3(2, 1, 1), 0, 0x11223344u},
                 {vec3(-3.25f, 0.5f, 7), vec3(0.3f, 0.7f, 1), 0.4f, 0xffc00001u},
                 {vec3(0, 0, 0), vec3(0, 0, 0), -2, 0}};
    for (const auto& c : cases) {
        Particle p;
        p.position = c.position;
        p.velocity = vec3(99, 99, 99); // read beside the position, never used
        p.scale = c.scale;
        p.orientation.x = c.roll;
        p.colour = c.colour;
        // The fifth quad vertex is a guard behind the four that should be written.
        SpriteVertex triangles[6], quad[5];
        memset(quad, 0xab, sizeof quad);
        SpriteRenderer().write(reinterpret_cast<uint8_t*>(triangles), &p, view);
        SpriteRendererQuads().write(reinterpret_cast<uint8_t*>(quad), &p, view);
        // Maps quad vertices to triangle vertices. The quad goes round the sprite, while the
        // triangle list repeats two corners, so the last corner of the quad is triangle vertex 2
        // and the opposite one is vertex 5.
        const int corner[4] = {0, 1, 5, 2};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(memcmp(&quad[i], &triangles[corner[i]], sizeof(SpriteVertex)), 0) << c.roll << " corner " << i;
        const uint8_t* guard = reinterpret_cast<const uint8_t*>(&quad[4]);
        EXPECT_EQ(guard[0], 0xab);
    }
}
