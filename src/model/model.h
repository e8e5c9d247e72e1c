#pragma once

// A model: named meshes with their materials and bone maps, an optional
// skeleton, keyframe animations, a layout tree placing parts of the model, an
// animation state and extensions that other subsystems attach. One owner
// deletes a model; the model deletes everything it holds.

#include "hashmap.h"
#include "maths.h"
#include "model/mesh.h"

#include <vector>

namespace base {

class Skeleton;
class Animation;
class AnimationState;
class XMLElement;

// Base of the objects other subsystems attach to a model. getType returns the
// class's own type number, which Model::getExtension<T> compares with
// T::staticType().
class ModelExtension {
public:
    virtual ~ModelExtension() {}
    virtual int getType() const = 0;
};

class Model {
public:
    struct LayoutNode {
        enum Kind : unsigned { NONE = 0, MESH = 1, INSTANCE = 2, SHAPE = 3, LIGHT = 4 };

        LayoutNode() : properties(8) {}
        LayoutNode(const LayoutNode&) = delete;
        LayoutNode& operator=(const LayoutNode&) = delete;
        // Deletes the whole subtree.
        ~LayoutNode();

        void addChild(LayoutNode* child) {
            child->parent = this;
            children.push_back(child);
        }
        // The property's text, or null.
        const char* getProperty(const char* key) const { return properties.get(key); }

        unsigned kind = NONE;
        char* name = nullptr;
        char* bone = nullptr;
        char* value = nullptr;
        HashMap<char*> properties; // values are malloc'd copies
        Quaternion orientation;
        vec3 position;
        vec3 scale = vec3(1, 1, 1);
        LayoutNode* parent = nullptr;
        std::vector<LayoutNode*> children;
    };

    // Pre-order walk of every node below a root (the root itself excluded).
    class LayoutIterator {
    public:
        explicit LayoutIterator(LayoutNode* root) : m_node(root), m_position(0) {}
        static LayoutIterator end(LayoutNode* root) {
            LayoutIterator it(root);
            it.m_position = root ? root->children.size() : 0;
            return it;
        }
        LayoutNode* operator*() const { return m_node->children[m_position]; }
        LayoutNode* operator->() const { return m_node->children[m_position]; }
        LayoutIterator& operator++();
        bool operator!=(const LayoutIterator& o) const { return m_position != o.m_position || m_node != o.m_node; }
        bool operator==(const LayoutIterator& o) const { return !(*this != o); }

    private:
        LayoutNode* m_node;
        std::vector<size_t> m_stack;
        size_t m_position;
    };

    using ExtensionReader = ModelExtension* (*)(const XMLElement* element);

    Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;
    ~Model();

    // Meshes and materials
    int addMesh(const char* name, Mesh* mesh, const char* material = nullptr);
    int getMeshCount() const { return (int)m_meshes.size(); }
    int findMesh(const char* name) const;
    Mesh* getMesh(int index) const { return m_meshes[index].mesh; }
    Mesh* getMesh(const char* name) const;
    const char* getMeshName(int index) const { return m_meshes[index].name; }
    const char* getMeshName(const Mesh* mesh) const;
    const int* getBoneMap(int index) const { return m_meshes[index].boneMap; }
    void removeMesh(int index);
    void removeMesh(const char* name);
    void removeMesh(const Mesh* mesh);
    void setMaterial(int index, const char* material);
    void setMaterial(const char* material);
    const char* getMaterial(int index) const;
    const char* getMaterial(const char* meshName) const;
    const char* getMaterial(const Mesh* mesh) const;

    // Skeleton and bone maps
    void setSkeleton(Skeleton* skeleton);
    Skeleton* getSkeleton() const { return m_skeleton; }
    static int* createBoneMap(Skeleton* skeleton, const Mesh* mesh);

    // Animations, state, extensions, layout
    void addAnimation(Animation* animation);
    int getAnimationCount() const { return (int)m_animations.size(); }
    Animation* getAnimation(int index) const;
    Animation* getAnimation(const char* name) const;
    // Takes ownership; a state replaced by another is deleted.
    void setAnimationState(AnimationState* state);
    AnimationState* getAnimationState() const { return m_animationState; }

    void addExtension(ModelExtension* extension);
    int getExtensionCount() const { return (int)m_extensions.size(); }
    ModelExtension* getExtension(int index) const { return m_extensions[index]; }
    // The nth extension of type T, or null.
    template<class T> T* getExtension(int nth = 0) const {
        for (ModelExtension* e : m_extensions)
            if (e->getType() == T::staticType() && nth-- == 0) return static_cast<T*>(e);
        return nullptr;
    }

    void setLayout(LayoutNode* root);
    LayoutNode* getLayout() const { return m_layout; }

    // Processor-side skinning of mesh 0 into the mesh named "skinned".
    void updateSkinning(float unused = 0);

    // Model-file elements handed to readers that other subsystems register.
    static void registerExtensionReader(const char* elementName, ExtensionReader reader);
    struct ExtensionEntry {
        const char* elementName;
        ExtensionReader reader;
    };
    static const std::vector<ExtensionEntry>& getExtensionReaders();

private:
    struct MeshEntry {
        Mesh* mesh;
        char* name;
        char* material;
        int* boneMap;
    };
    static void freeEntry(MeshEntry& entry);

    std::vector<MeshEntry> m_meshes;
    Skeleton* m_skeleton = nullptr;
    LayoutNode* m_layout = nullptr;
    std::vector<Animation*> m_animations;
    AnimationState* m_animationState = nullptr;
    std::vector<ModelExtension*> m_extensions;
};

// Model files (XML, root "model").
Model* readModel(const XMLElement* root);
Model* loadModel(const char* path);
Model* loadModelData(const char* text);

} // namespace base
