#pragma once

// The XML vocabulary of materials, their passes, shaders and shader variables,
// and the material manager's default loader.

#include "resources/resourcemanager.h"
#include "scene/material.h"

namespace base {

class Resources;
class XMLElement;

// Reads up to n numbers separated by blanks, line ends, ',' or ';'; gives how
// many were stored.
int parseFloats(const char* text, float* out, int n);
// Index of value in a null-terminated keyword list; an unknown non-empty word
// is reported and gives def.
int parseEnum(const char* value, const char* const* list, int def);

Material* readMaterial(Resources* resources, const XMLElement& element, const char* name);
void readPass(Resources* resources, const XMLElement& element, Pass* pass);
// A registered shader the element names, or one built from its files; a
// built one (made set) is registered nowhere and belongs to the caller.
Shader* readShader(Resources* resources, const XMLElement& element, bool* made);
void readShaderVariable(ShaderVars* block, const XMLElement& element);
Blend readBlend(const XMLElement& element);
RenderStateFlags readRenderState(const XMLElement& element);
bool linkShader(Shader* shader, const char* name);
bool compilePass(Pass* pass, const char* name);

// Reads material files: a "material" root, or a resource file whose first
// material is the one asked for.
class MaterialLoader : public ResourceLoader<Material> {
public:
    explicit MaterialLoader(Resources* resources) : m_resources(resources) {}
    Material* load(const char* name, ResourceManager<Material>* manager) override;
    void free(Material* material) override;

private:
    Resources* m_resources;
};

// Guards against materials that extend themselves, directly or through others:
// while a name is being read, asking for it again finds nothing.
class MaterialReadGuard {
public:
    explicit MaterialReadGuard(const char* name);
    ~MaterialReadGuard();
    MaterialReadGuard(const MaterialReadGuard&) = delete;
    MaterialReadGuard& operator=(const MaterialReadGuard&) = delete;
    bool isRecursive() const { return m_recursive; }

private:
    bool m_recursive;
};

} // namespace base
