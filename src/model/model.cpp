/*
 * Stores the parts of a model and keeps the bone map of each mesh entry in step with the skeleton.
 * Meshes are shared by reference count; the skeleton, layout, animations, animation state and
 * extensions are owned outright once handed over. Lookups by name or mesh pointer take the first
 * match, and removing a mesh shifts the indices after it. updateSkinning joins these parts,
 * passing mesh 0 and its bone map to skinMesh.
 */
#include "model/model.h"
#include "model/animation.h"
#include "model/animationstate.h"
#include "model/skeleton.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace base {

namespace {

// Empty text becomes null, so a mesh added with an empty name is one that findMesh cannot match.
char* copyMeshName(const char* text) { return text && text[0] ? strdup(text) : nullptr; }

std::vector<Model::ExtensionEntry>& extensionRegistry() {
    // Built on first use, so readers can register during the static initialisation of other files,
    // whatever the order.
    static std::vector<Model::ExtensionEntry> registry;
    return registry;
}

} // namespace

// ---------------------------------------------------------------------------
// Layout tree

Model::LayoutNode::~LayoutNode() {
    for (LayoutNode* child : children) delete child;
    free(name);
    free(bone);
    free(value);
    for (auto& p : properties) free(p.value);
}

// Steps into children first, saving the position in the parent, and climbs to the next sibling
// when a list runs out. With A and B under the root and A1 under A: from A at (root, 0) it pushes
// 0 and reaches A1 at (A, 0); position 1 is then past the end, so 0 + 1 gives B at (root, 1). The
// last step stops at (root, 2), which equals end().
Model::LayoutIterator& Model::LayoutIterator::operator++() {
    LayoutNode* current = m_node->children[m_position];
    if (!current->children.empty()) {
        m_stack.push_back(m_position);
        m_node = current;
        m_position = 0;
        return *this;
    }
    ++m_position;
    while (m_position >= m_node->children.size() && !m_stack.empty()) {
        m_node = m_node->parent;
        m_position = m_stack.back() + 1;
        m_stack.pop_back();
    }
    return *this;
}

// ---------------------------------------------------------------------------
// Model

Model::Model() {}

Model::~Model() {
    delete m_skeleton;
    delete m_layout;
    delete m_animationState;
    for (Animation* a : m_animations) delete a;
    for (ModelExtension* e : m_extensions) delete e;
    for (MeshEntry& entry : m_meshes) freeEntry(entry);
}

void Model::freeEntry(MeshEntry& entry) {
    delete[] entry.boneMap;
    free(entry.material);
    free(entry.name);
    if (entry.mesh) entry.mesh->dropReference();
    entry = MeshEntry{};
}

// The mesh must not be null. Its bone map is built here from the skin groups it has now, so name
// them beforehand.
int Model::addMesh(const char* name, Mesh* mesh, const char* material) {
    mesh->addReference();
    m_meshes.push_back(MeshEntry{mesh, copyMeshName(name), copyMeshName(material), createBoneMap(m_skeleton, mesh)});
    return (int)m_meshes.size() - 1;
}

int Model::findMesh(const char* name) const {
    if (!name) return -1;
    for (size_t i = 0; i < m_meshes.size(); ++i)
        if (m_meshes[i].name && strcmp(m_meshes[i].name, name) == 0) return (int)i;
    return -1;
}

Mesh* Model::getMesh(const char* name) const {
    int i = findMesh(name);
    return i < 0 ? nullptr : m_meshes[i].mesh;
}

const char* Model::getMeshName(const Mesh* mesh) const {
    for (const MeshEntry& e : m_meshes)
        if (e.mesh == mesh) return e.name;
    return nullptr;
}

void Model::removeMesh(int index) {
    // Turning away -1 here lets the name overload pass on the result of findMesh unchecked.
    if (index < 0 || index >= (int)m_meshes.size()) return;
    freeEntry(m_meshes[index]);
    m_meshes.erase(m_meshes.begin() + index);
}

void Model::removeMesh(const char* name) { removeMesh(findMesh(name)); }

void Model::removeMesh(const Mesh* mesh) {
    for (size_t i = 0; i < m_meshes.size(); ++i) {
        if (m_meshes[i].mesh == mesh) {
            removeMesh((int)i);
            return;
        }
    }
}

void Model::setMaterial(int index, const char* material) {
    MeshEntry& e = m_meshes[index];
    free(e.material);
    e.material = copyMeshName(material);
}

void Model::setMaterial(const char* material) {
    for (size_t i = 0; i < m_meshes.size(); ++i) setMaterial((int)i, material);
}

const char* Model::getMaterial(int index) const {
    if (index < 0 || index >= (int)m_meshes.size()) return "";
    const char* m = m_meshes[index].material;
    return m ? m : "";
}

const char* Model::getMaterial(const char* meshName) const { return getMaterial(findMesh(meshName)); }

const char* Model::getMaterial(const Mesh* mesh) const {
    for (const MeshEntry& e : m_meshes)
        if (e.mesh == mesh) return e.material ? e.material : "";
    return "";
}

// ---------------------------------------------------------------------------
// Skeleton

void Model::setSkeleton(Skeleton* skeleton) {
    // Without this test, setting the skeleton already held would delete the one being kept.
    if (skeleton == m_skeleton) return;
    delete m_skeleton;
    m_skeleton = skeleton;
    for (MeshEntry& e : m_meshes) {
        delete[] e.boneMap;
        e.boneMap = createBoneMap(m_skeleton, e.mesh);
    }
}

// Returns a new[] array the caller must delete[], or null when there is nothing to map. A group
// without a matching bone falls back to bone 0: for "arm" found as bone 2 and "tail" not found,
// the map is {2, 0}.
int* Model::createBoneMap(Skeleton* skeleton, const Mesh* mesh) {
    int groups = mesh ? mesh->getSkinGroupCount() : 0;
    if (!skeleton || groups <= 0) return nullptr;
    int* map = new int[groups];
    for (int g = 0; g < groups; ++g) {
        const char* name = mesh->getSkinGroupName(g);
        int bone = name ? skeleton->findBone(name) : -1;
        if (bone < 0) {
            printf("Error: No bone for skin %s\n", name ? name : "");
            bone = 0;
        }
        map[g] = bone;
    }
    return map;
}

// ---------------------------------------------------------------------------
// Animations, extensions, layout

void Model::addAnimation(Animation* animation) { m_animations.push_back(animation); }

Animation* Model::getAnimation(int index) const {
    return index >= 0 && index < (int)m_animations.size() ? m_animations[index] : nullptr;
}

Animation* Model::getAnimation(const char* name) const {
    if (!name) return nullptr;
    for (Animation* a : m_animations)
        if (a->getName() && strcmp(a->getName(), name) == 0) return a;
    return nullptr;
}

void Model::setAnimationState(AnimationState* state) {
    if (state == m_animationState) return;
    delete m_animationState;
    m_animationState = state;
}

void Model::addExtension(ModelExtension* extension) { m_extensions.push_back(extension); }

void Model::setLayout(LayoutNode* root) {
    if (root == m_layout) return;
    delete m_layout;
    m_layout = root;
}

void Model::updateSkinning(float) {
    if (!m_animationState || !m_skeleton || m_meshes.empty()) return;
    Mesh* source = m_meshes[0].mesh;
    if (!source->getSkinBuffer() || !m_meshes[0].boneMap) return;
    // Skin into our own copy, never into whatever mesh happens to be second.
    int target = findMesh("skinned");
    // The copy is made once and reused by later calls. Adding it may move the entries in memory,
    // so the code below indexes m_meshes afresh.
    if (target < 0) target = addMesh("skinned", source->copyForSkinning(), nullptr);
    // Mesh 0 may itself be named "skinned"; skinning it in place would overwrite its own source
    // vertices.
    if (target == 0) return;
    skinMesh(source, m_skeleton, m_meshes[0].boneMap, m_meshes[target].mesh);
}

// Keeps the name pointer, not a copy, so the text must outlive the registry. A reader must not
// register another while it runs, as readModel is then iterating this vector and push_back may
// reallocate it.
void Model::registerExtensionReader(const char* elementName, ExtensionReader reader) {
    extensionRegistry().push_back(ExtensionEntry{elementName, reader});
}

const std::vector<Model::ExtensionEntry>& Model::getExtensionReaders() { return extensionRegistry(); }

} // namespace base
