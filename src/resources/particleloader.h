#pragma once

// The particle-system manager's default loader: runs a particle script file
// and builds the system its "system" member describes.

#include "resources/resourcemanager.h"

#include <string>

namespace particle {
class System;
}

namespace base {

class Resources;

class ParticleLoader : public ResourceLoader<particle::System> {
public:
    explicit ParticleLoader(Resources* resources) : m_resources(resources) {}
    particle::System* load(const char* name, ResourceManager<particle::System>* manager) override;
    void free(particle::System* system) override;

    // Builds a system from script text; name only labels the messages.
    static particle::System* build(const char* name, const char* text);
    // The lines (counted from 1) on which the quoted text appears, as " 3, 7",
    // so a message can point at a value that the script left unusable.
    static std::string linesOf(const char* text, const std::string& quoted);

private:
    Resources* m_resources;
};

} // namespace base
