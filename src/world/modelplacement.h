#pragma once

// Puts models and meshes on scene nodes and finds or makes the material of
// each mesh. A material name with no file behind it gets a copy of a base
// material chosen by name rules, with textures found by file-name patterns;
// skinned meshes get a variant per bone-weight count whose shaders are built
// with a SKINNED define.

#include "maths.h"

#include <vector>

namespace base {

class AnimationController;
class DrawableMesh;
class Material;
class Mesh;
class Model;
class SceneNode;

struct MaterialRule {
    const char* base;
    const char* pattern; // null: every name
    int queue;
};

struct TexturePattern {
    const char* sampler;
    const char* pattern; // printf format holding "%.*s"
};

struct MeshFilter {
    int mode = 0; // 0: patterns name meshes to leave out; 1: the only meshes to take
    std::vector<const char*> patterns;
    bool matches(const char* meshName) const;
};

// The lists keep the caller's pointers: the strings must outlive them.
Material* getMaterial(const char* name, int weights = 0, const char* base = nullptr);
int getMaterialQueue(const char* name, int defaultQueue);
void setMaterialRule(const char* base, const char* pattern, int queue);
void setTexturePattern(const char* sampler, const char* pattern);

DrawableMesh* addMesh(SceneNode* node, Mesh* mesh, Material* material, int queue = 0, vec4* custom = nullptr);
DrawableMesh* addMesh(SceneNode* node, Mesh* mesh, const char* material, int queue = 0, vec4* custom = nullptr);
int addModelMeshes(SceneNode* node, Model* model, const char* meshName = nullptr, const char* material = nullptr,
                   int queue = 0, vec4* custom = nullptr);
Model* addModel(SceneNode* node, const char* modelName, AnimationController** controller = nullptr,
                bool controllerFlag = true, const MeshFilter& filter = MeshFilter(), const char* baseMaterial = nullptr,
                const char* material = nullptr, vec4* custom = nullptr);

} // namespace base

// Single forward walk remembering only the last '*'; not a full glob. A limit
// of -1 matches the whole text.
bool wildcardMatch(const char* text, const char* pattern, int limit = -1);
