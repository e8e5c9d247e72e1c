// Particle effects as scene nodes in a real context: one drawable per
// renderer, materials found or made per renderer, vertices uploaded and drawn.
#include "gltest.h"
#include "offscreen.h"
#include "tempdir.h"
#include "model/model.h"
#include "model/shapes.h"
#include "particle/loader.h"
#include "particle/manager.h"
#include "particle/renderer.h"
#include "resources/resources.h"
#include "scene/autovariables.h"
#include "scene/camera.h"
#include "scene/drawable.h"
#include "scene/material.h"
#include "scene/shader.h"
#include "scene/shadervars.h"
#include "script/expression.h"
#include "world/particleinstance.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

using base::ParticleInstance;

namespace {

// Passes on nothing but the position. The colour comes from the material's uniform, so a pixel's
// colour tells which material drew it.
const char* const flatVertex = "#version 330\n"
                               "in vec3 vertex;\n"
                               "uniform mat4 transform;\n"
                               "void main() { gl_Position = transform * vec4(vertex, 1.0); }\n";
// Takes the per-particle records of the instance renderer without drawing them.
const char* const instanceVertex =
    "#version 330\n"
    "in vec3 vertex;\n"
    "in vec3 loc;\n"
    "in vec3 scale;\n"
    "in vec4 rot;\n"
    "in vec4 col;\n"
    "uniform mat4 transform;\n"
    "void main() { gl_Position = transform * vec4(vertex * scale + loc + rot.xyz + col.xyz, "
    "1.0); }\n";
// Shared by both vertex shaders. It writes one flat colour with no lighting or texture, so the
// tests can compare exact channel values such as 255 and 0.
const char* const flatFragment = "#version 330\n"
                                 "uniform vec4 colour;\n"
                                 "out vec4 buf0;\n"
                                 "void main() { buf0 = colour; }\n";

// Frees only the material: the test owns the shader.
class MaterialKeeper : public base::ResourceLoader<base::Material> {
public:
    // Makes nothing, because the fixture adds its materials ready-made and needs a loader only for
    // the way it frees them.
    base::Material* load(const char*, base::ResourceManager<base::Material>*) override { return nullptr; }
    void free(base::Material* m) override { delete m; }
};
// The same arrangement for the box model: added ready-made, and deleted through free.
class ModelKeeper : public base::ResourceLoader<base::Model> {
public:
    base::Model* load(const char*, base::ResourceManager<base::Model>*) override { return nullptr; }
    void free(base::Model* m) override { delete m; }
};

// The order of the emitters list is the renderer index the tests use: red 0, green 1, tinted 2,
// trail 3, boxes 4, lost 5. Zero velocity and cone keep the sprites of red and green at the node,
// where a single pixel can be checked. The emitters with rate 0 exist only for the drawables and
// materials their renderers get.
const char* const effect = R"(
    still = { type = "PointEmitter" rate = 100 life = 0.2 velocity = 0 cone = 0 scale = 4 }
    red = still
    red.particle = { type = "SpriteRenderer" material = "red" }
    green = { type = "PointEmitter" rate = 100 life = 0.2 velocity = 0 cone = 0 scale = 4
              particle = { type = "SpriteRendererQuads" material = "green" } }
    tinted = { type = "PointEmitter" rate = 0 particle = { type = "SpriteRenderer" material = "#0000ff" } }
    trail = { type = "PointEmitter" rate = 0 particle = { type = "RibbonRenderer" material = "plain" } }
    boxes = { type = "PointEmitter" rate = 0 particle = { type = "InstanceRenderer" mesh = "box" } }
    lost = { type = "PointEmitter" rate = 0 particle = { type = "InstanceRenderer" mesh = "missing" } }
    system = { emitters = [red, green, tinted, trail, boxes, lost] }
)";

// Sets up a registry with hand-made materials and one model, the system built from the script
// above, and a small offscreen view. The instances made by the tests only borrow the system, so
// they must be gone before TearDown deletes it.
class ParticleInstanceGL : public gltest::GLTest {
protected:
    static constexpr int SIZE = 64;
    void SetUp() override {
        gltest::GLTest::SetUp();
        // glGetError hands back one recorded error per call, so the loop empties them all. The
        // check in TearDown then reports only errors raised from here on.
        while (glGetError() != GL_NO_ERROR) {}
        resources = std::make_unique<base::Resources>();
        shader.reset(base::Shader::create(flatVertex, flatFragment));
        instanceShader.reset(base::Shader::create(instanceVertex, flatFragment));
        // The first two names are the base materials that renderers without a usable material of
        // their own end up with. The other two are asked for by name in the effect.
        for (const char* name : {"particle.mat", "particleinst.mat", "red", "green"}) {
            base::Material* m = new base::Material;
            base::Pass* pass = m->addPass();
            pass->setShader(std::string(name) == "particleinst.mat" ? instanceShader.get() : shader.get());
            const bool green = std::string(name) == "green", red = std::string(name) == "red";
            // Gives red (1, 0, 0, 1) and green (0, 1, 0, 1). The two base materials become opaque
            // black, the same as the background of render().
            pass->getVariables().setVec4("colour", red ? 1 : 0, green ? 1 : 0, 0, 1);
            pass->getVariables().setAuto("transform", base::AutoVariableSource::MODELVIEWPROJECTION_MATRIX);
            // Without culling a sprite shows whichever way its corners wind.
            pass->state.cull = base::RenderStateFlags::CULL_NONE;
            EXPECT_NE(pass->compile(), base::Pass::FAILED);
            resources->materials.add(name, m, new MaterialKeeper, 1);
        }
        base::Model* box = new base::Model;
        box->addMesh("box", base::createBox(vec3(1, 1, 1)));
        resources->models.add("box", box, new ModelKeeper, 1);

        script::Variable context;
        script::Script s;
        // A failed ASSERT leaves SetUp at once and gtest then skips the test body, so no test runs
        // with a null system. TearDown still runs and has to cope with members that were never
        // set.
        ASSERT_TRUE(s.compile(effect));
        ASSERT_TRUE(s.run(context));
        system.reset(particle::loadSystem(context.get("system")));
        ASSERT_TRUE(system);
        view = std::make_unique<gltest::Offscreen>(SIZE, SIZE);
        // The view is 64 units wide and high on 64 by 64 pixels, so one unit is one pixel. Being
        // orthographic, it puts a point on the same pixel at any depth.
        camera.setProjection(base::Camera::ORTHOGRAPHIC, -32, 32, 32, -32, -200, -0.1f, 0, 0);
        camera.lookAt(vec3(0, 0, 100), vec3(0, 0, 0), vec3(0, 1, 0));
    }
    // The order matters: the passes of the registered materials hold plain pointers to the two
    // shaders, so the registry goes before them.
    void TearDown() override {
        view.reset();
        system.reset();
        resources.reset();
        // Puts another shader in use before the two are released, since GL keeps a deleted program
        // alive for as long as it is current.
        base::Shader().use();
        shader.reset();
        instanceShader.reset();
        GLenum error = glGetError();
        EXPECT_EQ(error, (GLenum)GL_NO_ERROR);
    }
    void render(base::Scene& scene) { view->render(scene, camera, Colour(0, 0, 0, 1)); }
    // World x, y in [-32, 32] to the pixel there.
    gltest::Pixel at(float x, float y) const {
        // For example (-12, 8) becomes pixel (20, 40), as -12 + 32 = 20 and 8 + 32 = 40.
        return view->at((int)((x + 32) / 64 * SIZE), (int)((y + 32) / 64 * SIZE));
    }
    // Building an instance can print, as it does for the missing mesh, so the output is captured
    // even when the caller does not ask for it. The caller takes over the returned pointer, by a
    // unique_ptr or by adding it to a scene.
    ParticleInstance* create(particle::Manager& manager, std::string* out = nullptr) {
        testing::internal::CaptureStdout();
        ParticleInstance* p = new ParticleInstance(&manager, system.get(), "fx", 10);
        const std::string printed = testing::internal::GetCapturedStdout();
        if (out) *out = printed;
        return p;
    }

    std::unique_ptr<base::Resources> resources;
    base::OwningShader shader;
    base::OwningShader instanceShader;
    std::unique_ptr<particle::System> system;
    std::unique_ptr<gltest::Offscreen> view;
    base::Camera camera;
};

// Null when the renderer has no record, which is the case for the one whose mesh is missing.
base::DrawableMesh* drawableOf(ParticleInstance& p, int renderer) {
    ParticleInstance::RendererDrawable* r = ParticleInstance::getRecord(p.getRendererBuffers()[renderer]);
    return r ? r->drawable : nullptr;
}

} // namespace

TEST_F(ParticleInstanceGL, EachRendererGetsADrawableAndAMaterial) {
    // Declared before the instances so that it is destroyed after them: an instance leaves the
    // manager's list when it is deleted.
    particle::Manager manager;
    std::string out;
    std::unique_ptr<ParticleInstance> first(create(manager, &out));
    EXPECT_NE(out.find("Failed to load mesh 'missing'\n"), std::string::npos) << out;
    EXPECT_EQ(manager.getInstances().size(), 1u);
    EXPECT_TRUE(first->isEmitting());
    ASSERT_EQ(first->getRendererBuffers().size(), 6u);
    EXPECT_EQ(first->getDrawableCount(), 5u); // the missing mesh draws nothing

    struct Case {
        int renderer;
        uint8_t primitive; // of the record's own mesh; 255 for an instanced drawable
        const char* material;
    };
    // Renderer 3 asks for "plain", which is neither a material nor a texture, and renderer 4 names
    // no material, so both end up on a base material.
    const Case cases[] = {
        {0, base::TRIANGLES, "red"},     {1, base::QUADS, "green"},
        {2, base::TRIANGLES, "#0000ff"}, {3, base::TRIANGLE_STRIP, "particle.mat"},
        {4, 255, "particleinst.mat"},
    };
    for (const Case& c : cases) {
        base::DrawableMesh* d = drawableOf(*first, c.renderer);
        ASSERT_NE(d, nullptr) << c.renderer;
        EXPECT_EQ(d->getQueue(), 10u) << c.renderer;
        EXPECT_EQ(d->getMaterial(), resources->materials.getEntry(c.material)->resource) << c.renderer;
        ParticleInstance::RendererDrawable* r = ParticleInstance::getRecord(first->getRendererBuffers()[c.renderer]);
        EXPECT_EQ(r->instanced, c.primitive == 255) << c.renderer;
        if (c.primitive != 255) { EXPECT_EQ(r->mesh->getPolygonMode(), c.primitive) << c.renderer; }
    }
    EXPECT_EQ(drawableOf(*first, 5), nullptr);

    // The texture name became a material of its own: a copy of the base with the texture on "diffuse".
    base::Material* tinted = drawableOf(*first, 2)->getMaterial();
    // Were it the base itself, the texture would show on every effect that falls back to that
    // material.
    EXPECT_NE(tinted, resources->materials.getEntry("particle.mat")->resource);
    ASSERT_NE(tinted->getPass(0), nullptr);
    EXPECT_EQ(tinted->getPass(0)->getTexture("diffuse"), resources->textures.getEntry("#0000ff")->resource);
    // A name with neither material nor texture keeps the plain base, unregistered.
    EXPECT_EQ(resources->materials.getEntry("plain"), nullptr);

    // An instanced drawable starts empty and hidden; the mesh is the model's.
    EXPECT_EQ(drawableOf(*first, 4)->getInstances(), 0u);
    EXPECT_EQ(drawableOf(*first, 4)->getMesh(), resources->models.getEntry("box")->resource->getMesh(0));

    std::unique_ptr<ParticleInstance> second(create(manager));
    // The second instance finds the material registered under the texture's name and does not make
    // another copy.
    EXPECT_EQ(drawableOf(*second, 2)->getMaterial(), tinted);

    // Resetting rebuilds the effect's drawables but leaves others on the node alone.
    std::unique_ptr<base::Mesh> extraMesh(base::createBox(vec3(1, 1, 1)));
    // Borrows its mesh from extraMesh, so it has to be deleted before that goes out of scope.
    base::DrawableMesh* extra = new base::DrawableMesh(extraMesh.get(), nullptr, 0);
    first->addDrawable(extra);
    first->setQueue(3);
    EXPECT_EQ(extra->getQueue(), 3u);
    first->reset();
    // Five rebuilt for the renderers plus the extra one.
    EXPECT_EQ(first->getDrawableCount(), 6u);
    EXPECT_TRUE(first->hasDrawable(extra));
    // The rebuilt drawables take the queue set last, 3, and not the 10 given at construction.
    EXPECT_EQ(drawableOf(*first, 0)->getQueue(), 3u);

    second.reset();
    EXPECT_EQ(manager.getInstances(), (std::vector<particle::Instance*>{first.get()}));
    first->removeDrawable(extra); // the caller's to delete
    delete extra;
}

TEST_F(ParticleInstanceGL, SpritesAndQuadsDrawWhereTheNodeIs) {
    particle::Manager manager;
    base::Scene scene;
    ParticleInstance* fx = create(manager);
    scene.add(fx);
    fx->setPosition(vec3(-12, 8, 0));
    scene.updateTransforms();

    // Before any particle exists every drawable is hidden.
    manager.update(camera.getOrientation(), 0);
    // Stops before renderer 5, which has no drawable to ask.
    for (int r = 0; r < 5; ++r) EXPECT_FALSE(drawableOf(*fx, r)->isVisible()) << r;

    scene.updateTransforms();
    // At a rate of 100, a step of 0.05 makes about five particles due for red and for green. Their
    // life of 0.2 keeps them alive for the draw.
    manager.update(camera.getOrientation(), 0.05f);
    ASSERT_GT(fx->getRendererBuffers()[0].count, 0u);
    ASSERT_GT(fx->getRendererBuffers()[1].count, 0u);
    EXPECT_TRUE(drawableOf(*fx, 0)->isVisible());
    EXPECT_FALSE(drawableOf(*fx, 4)->isVisible());
    render(scene);
    // Red triangles and green quads overlap at the node (once, not moved
    // twice by it); green is drawn second.
    const gltest::Pixel centre = at(-12, 8), away = at(-24, 16);
    EXPECT_EQ(centre.g, 255) << int(centre.r) << " " << int(centre.g);
    // The point (-24, 16) is twice the node's offset of (-12, 8), just where sprites would land if
    // the node's transform were applied a second time to vertices already in world space.
    EXPECT_EQ(away.r + away.g + away.b, 0);

    // Without the quads renderer's emitter the triangle sprites show.
    fx->clear();
    // Switches off emitter green for this instance only, not in the shared system. The clear
    // before it matters too: green particles already spawned would outlive the next step and still
    // cover the red ones.
    fx->getEmitterStates()[1].enabled = false;
    manager.update(camera.getOrientation(), 0.05f);
    EXPECT_FALSE(drawableOf(*fx, 1)->isVisible());
    render(scene);
    EXPECT_EQ(at(-12, 8).r, 255);
    EXPECT_EQ(at(-12, 8).g, 0);

    // Later empty frames upload nothing.
    fx->setEmitting(false);
    // Ten steps make 0.5 seconds, well past the life of 0.2, with frames to spare because dead
    // particles are freed only at a later update.
    for (int i = 0; i < 10; ++i) manager.update(camera.getOrientation(), 0.05f);
    EXPECT_EQ(fx->getParticleCount(), 0u);
    ParticleInstance::RendererDrawable* r = ParticleInstance::getRecord(fx->getRendererBuffers()[0]);
    EXPECT_TRUE(r->empty);
    // Plants a vertex count that no empty frame would produce. If the next update uploaded
    // anything, the 7 would be overwritten.
    r->buffer->setData(nullptr, 7, r->stride, false);
    manager.update(camera.getOrientation(), 0.05f);
    EXPECT_EQ(r->buffer->getVertexCount(), 7u);
    // Takes the planted count back, so the buffer does not go on claiming vertices that were never
    // written.
    r->buffer->setData(nullptr, 0, r->stride, false);
}

// The game asks the registry for its effects by file name; the file is read
// through the mounted folders, built once and drawn like any other system.
TEST_F(ParticleInstanceGL, EffectFilesLoadByNameAndDraw) {
    TempDir dir;
    dir.write("fx/flame.pt", "core = { type = \"PointEmitter\" rate = 100 life = 0.2 velocity = 0 cone = 0 scale = 4\n"
                             "         particle = { type = \"SpriteRenderer\" material = \"red\" } }\n"
                             "system = { pool = 50 emitters = [core] }\n");
    dir.write("fx/broken.pt", "system = { emitters = [core] }\n}\n");
    // Parses well but sets only a pool, so there is no system to build.
    dir.write("fx/empty.pt", "pool = 3\n");
    resources->addPath(dir.path().c_str());

    struct Case {
        const char* name;
        const char* printed;
    };
    const Case failures[] = {
        {"fx/missing.pt", "ParticleLoader: File not found fx/missing.pt\n"},
        {"fx/broken.pt", "Error: Unexpected text on line 1\nParticle Error: fx/broken.pt does not compile\n"},
        {"fx/empty.pt", "Particle Error: fx/empty.pt describes no system\n"},
    };
    // Each name is asked for twice: the first request prints the reason, the second gives null in
    // silence.
    for (const Case& c : failures) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(resources->particles.get(c.name), nullptr) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.name;
        // A failed name is remembered and never read again.
        testing::internal::CaptureStdout();
        EXPECT_EQ(resources->particles.get(c.name), nullptr) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.name;
    }

    testing::internal::CaptureStdout();
    particle::System* flame = resources->particles.get("fx/flame.pt");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_NE(flame, nullptr);
    // The new text would build no system, so a second read could not return the same pointer.
    dir.write("fx/flame.pt", "system = 0\n"); // a second request does not read the file again
    EXPECT_EQ(resources->particles.get("fx/flame.pt"), flame);
    EXPECT_EQ(flame->getPoolSize(), 50);
    ASSERT_EQ(flame->getEmitters().size(), 1u);

    particle::Manager manager;
    base::Scene scene;
    // The material "red" named in the file is found among those the fixture registered.
    auto* fx = new ParticleInstance(&manager, flame, "flame", 10);
    scene.add(fx);
    fx->setPosition(vec3(10, -6, 0));
    scene.updateTransforms();
    manager.update(camera.getOrientation(), 0.05f);
    ASSERT_GT(fx->getParticleCount(), 0u);
    render(scene);
    // The second point mirrors the node's position through the origin, so a flipped sign in the
    // placement would show there.
    const gltest::Pixel centre = at(10, -6), away = at(-10, 6);
    EXPECT_EQ(centre.r, 255);
    EXPECT_EQ(centre.g + centre.b, 0);
    EXPECT_EQ(away.r + away.g + away.b, 0);
}
