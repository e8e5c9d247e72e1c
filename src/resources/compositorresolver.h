#pragma once

#include "scene/compositor.h"

namespace base {

class Resources;

// Resolves the names that compositor passes and graphs refer to through the
// resource registry; each object handed out counts as one use.
class CompositorResourceResolver : public MaterialResolver {
public:
    explicit CompositorResourceResolver(Resources* resources) : m_resources(resources) {}

    ShaderVars* getShaderVars(const char* name) override;
    Material* getMaterial(const char* name) override;
    Texture* getTexture(const char* name) override;

private:
    Resources* m_resources;
};

} // namespace base
