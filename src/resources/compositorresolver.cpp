/*
 * Forwards each lookup by name to the matching manager in the resource registry and hands back the
 * result of its get unchanged.
 */
#include "resources/compositorresolver.h"

#include "resources/resources.h"

namespace base {

ShaderVars* CompositorResourceResolver::getShaderVars(const char* name) { return m_resources->shaderVars.get(name); }
Material* CompositorResourceResolver::getMaterial(const char* name) { return m_resources->materials.get(name); }
Texture* CompositorResourceResolver::getTexture(const char* name) { return m_resources->textures.get(name); }

} // namespace base
