// Particle files by name through the registry, as the game asks for its
// effects: read through the mounted folder, compiled, run and built by the
// particle loader, cached, then placed in a scene node whose renderers upload
// their vertices for a few frames.
#include "fuzz_resources.h"
#include "particle/manager.h"
#include "particle/system.h"
#include "script/variable.h"
#include "script_bounds.h"
#include "world/particleinstance.h"

#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietOutput();
    fuzz::checkEveryTable();
    fuzz::prepareDataFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzz::boundedRun(std::string((const char*)data, size))) return 0;
    {
        std::unique_ptr<base::Resources> resources = fuzz::registryWith("fx.pt", data, size);
        particle::System* system = resources->particles.get("fx.pt");
        // Cached, or remembered as failed
        FUZZ_CHECK(resources->particles.get("fx.pt") == system);
        if (system) {
            particle::Manager manager;
            base::ParticleInstance instance(&manager, system, "fx", 5);
            Matrix view;
            for (int frame = 0; frame < 8; ++frame) {
                manager.update(view, frame == 4 ? 0.0f : 1 / 30.0f);
                FUZZ_CHECK(instance.getParticleCount() <= instance.getPool().size());
            }
        }
    }
#ifndef NDEBUG
    script::MemberBlock::releaseAll();
#endif
    return 0;
}
