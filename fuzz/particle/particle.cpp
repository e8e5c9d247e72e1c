// Particle scripts as a particle file is read: compiled, run, the "system" they
// leave built into a particle system, and that system run for a few frames on
// two worker lists, as the manager's workers would run it.
#include "fuzz_common.h"
#include "particle/loader.h"
#include "particle/renderer.h"
#include "particle/system.h"
#include "script/expression.h"
#include "script_bounds.h"

#include <cstdint>
#include <memory>
#include <string>

namespace {

class FuzzInstance : public particle::Instance {
public:
    explicit FuzzInstance(particle::System* system) : Instance(system) {
        setThreadCount(2);
        reset();
        setEmitting(true);
    }
    Matrix getTransform() const override { return transform; }
    void updateBuffers() override {
        // Every record a renderer wrote lies inside the buffer it was given
        for (const RendererBuffer& b : getRendererBuffers()) {
            const size_t bytes = b.count * b.renderer->getBytesPerParticle();
            FUZZ_CHECK(bytes <= b.capacity);
            sink += fuzz::touch(b.storage, bytes);
        }
    }
    Matrix transform;
    unsigned sink = 0;
};

void simulate(particle::System& system) {
    FuzzInstance instance(&system);
    Matrix view;
    for (int frame = 0; frame < 12; ++frame) {
        const float dt = frame == 6 ? 0.0f : 1 / 30.0f;
        instance.update(dt);
        instance.updateParticles(0, 2, view, dt);
        instance.updateParticles(1, 2, view, dt);
        instance.updateBuffers();
        FUZZ_CHECK(instance.getParticleCount() <= instance.getPool().size());
        // Banked emission time stays a time, whatever rate the script gave
        for (const auto& state : instance.getEmitterStates())
            FUZZ_CHECK(state.accumulator > -1.0f && state.accumulator < 1e30f);
        if (frame == 3) instance.burst();
        if (frame == 8) instance.translate(vec3(1, 2, 3));
        if (frame == 9) instance.clear();
        if (frame == 4) instance.transform.setTranslation(vec3(0, 5, 0));
    }
    // The live count agrees with the emitters' lists
    uint64_t listed = 0;
    for (const auto& state : instance.getEmitterStates()) listed += state.particles.size();
    FUZZ_CHECK(listed == instance.getParticleCount());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietOutput();
    fuzz::checkEveryTable();
    particle::registerTypes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text((const char*)data, size);
    if (!fuzz::boundedRun(text)) return 0;
    script::Variable context;
    {
        script::Script script;
        if (!script.compile(text.c_str())) return 0;
        FUZZ_CHECK(script.run(context));
    }
    std::unique_ptr<particle::System> system(particle::loadSystem(context.getOrCreate("system")));
    if (system) {
        const auto& emitters = system->getEmitters();
        for (size_t i = 0; i < emitters.size(); ++i) {
            FUZZ_CHECK(emitters[i]->getIndex() == (int)i);
            FUZZ_CHECK(emitters[i]->getOwner() == system.get());
        }
        FUZZ_CHECK(system->getPoolSize() >= 0);
        simulate(*system);
    }
    system.reset();
    context = script::Variable();
#ifndef NDEBUG
    // Scripts may build reference cycles; release them so that only real leaks remain
    script::MemberBlock::releaseAll();
#endif
    return 0;
}
