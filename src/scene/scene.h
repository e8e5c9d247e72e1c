#pragma once

// The scene graph: a tree of nodes, each with a local transform, a derived
// (world) matrix lent to its drawables, owned children and a list of
// drawables. Changing a local transform only marks the node dirty; the scene
// recomputes derived matrices once per frame, level by level from the root,
// for the changed subtrees only.

#include "maths.h"

#include <cstdint>
#include <vector>

namespace base {

class Camera;
class Drawable;
class RenderQueue;
class Scene;

class SceneNode {
public:
    template<class T> struct Range {
        T* first;
        T* last;
        T* begin() const { return first; }
        T* end() const { return last; }
        size_t size() const { return (size_t)(last - first); }
    };

    explicit SceneNode(const char* name = nullptr);
    // Detaches the node and deletes its children. Drawables are not deleted
    // but get their own matrix back, so none keeps pointing into this node.
    virtual ~SceneNode();
    SceneNode(const SceneNode&) = delete;
    SceneNode& operator=(const SceneNode&) = delete;

    virtual void markDirty();
    virtual void onAttached();
    virtual void onDetached();
    // local = translation x rotation x scale
    virtual void getLocalTransform(Matrix& out) const;

    void setName(const char* name);
    const char* getName() const { return m_name ? m_name : ""; }

    static SceneNode* create(SceneNode* parent, const char* name, Drawable* drawable, const vec3& position,
                             const Quaternion& orientation);
    static SceneNode* create(SceneNode* parent, const char* name, Drawable* drawable, const vec3& position,
                             const Quaternion& orientation, const vec3& scale);

    void addChild(SceneNode* child);
    void addChild(SceneNode* child, const vec3& position, const Quaternion& orientation);
    void addChild(SceneNode* child, const vec3& position, const Quaternion& orientation, const vec3& scale);
    bool removeChild(SceneNode* child);
    void detach();
    // Moves the node under another parent, keeping its world placement
    // (exactly only when the new parent is not scaled)
    void switchParent(SceneNode* newParent);

    void addDrawable(Drawable* drawable);
    void removeDrawable(Drawable* drawable);
    bool hasDrawable(const Drawable* drawable) const;
    size_t getDrawableCount() const { return m_drawables.size(); }
    Drawable* getDrawable(size_t index) const { return index < m_drawables.size() ? m_drawables[index] : nullptr; }
    Range<Drawable* const> getDrawables() const {
        return {m_drawables.data(), m_drawables.data() + m_drawables.size()};
    }
    void setDrawablesQueue(unsigned queue, bool recursive);
    void deleteDrawables(bool recursive);
    // With drawables, also deletes the drawables of this node and its subtree
    void deleteChildren(bool drawables);

    SceneNode* getParent() const { return m_parent; }
    SceneNode* getChild(int index) const {
        return index >= 0 && (size_t)index < m_children.size() ? m_children[index] : nullptr;
    }
    size_t getChildCount() const { return m_children.size(); }
    Range<SceneNode* const> getChildren() const { return {m_children.data(), m_children.data() + m_children.size()}; }
    SceneNode* findChild(const char* name) const;
    bool isDescendantOf(const SceneNode* node) const;
    Scene* getScene() const { return m_scene; }
    size_t getDepth() const { return m_depth; }

    void setVisible(bool visible) { m_visible = visible; }
    bool isVisible() const { return m_visible; }
    bool areParentsVisible() const;

    const vec3& getPosition() const { return m_position; }
    const Quaternion& getOrientation() const { return m_orientation; }
    const vec3& getScale() const { return m_scale; }
    void setPosition(const vec3& position);
    void setOrientation(const Quaternion& orientation);
    void setScale(const vec3& scale);
    void setScale(float s) { setScale(vec3(s, s, s)); }
    void setTransform(const vec3& position, const Quaternion& orientation);
    void setTransform(const vec3& position, const Quaternion& orientation, const vec3& scale);
    // Position and orientation from the matrix; the scale stays
    void setTransform(const Matrix& m);
    void move(const vec3& offset);
    void moveRelative(const vec3& offset);
    void rotate(const Quaternion& q);

    // The derived matrix as last computed
    const Matrix& getTransform() const { return m_derived; }
    // The derived matrix, recomputed first when this node or an ancestor below
    // the root is dirty
    const Matrix& getDerivedTransform();

    bool isDirty() const { return m_flags & DIRTY; }
    bool isQueued() const { return m_flags & QUEUED; }

protected:
    enum Flags : uint8_t { DIRTY = 1, QUEUED = 2 };

    vec3 m_position;
    Quaternion m_orientation;
    vec3 m_scale;
    Matrix m_derived;
    size_t m_depth = 0;
    bool m_visible = true;
    char* m_name = nullptr;
    Scene* m_scene = nullptr;
    SceneNode* m_parent = nullptr;
    std::vector<SceneNode*> m_children;
    std::vector<Drawable*> m_drawables;
    uint8_t m_flags = 0;

private:
    // Called by a drawable that is deleted while still in the list
    void forgetDrawable(const Drawable* drawable);

    friend class Drawable;
    friend class Scene;
};

class Scene {
public:
    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    SceneNode* getRoot() const { return m_root; }
    SceneNode* add(SceneNode* node) {
        m_root->addChild(node);
        return node;
    }

    void ensureDepth(const SceneNode* node);
    void queueUpdate(SceneNode* node);
    void dequeueUpdate(SceneNode* node);
    // Nodes of one depth waiting for updateTransforms
    size_t getUpdateListCount() const { return m_updateLists.size(); }
    const std::vector<SceneNode*>& getUpdateList(size_t depth) const { return m_updateLists[depth]; }

    // Recomputes the derived matrices of every dirty node, parents first
    void updateTransforms();
    // Appends every visible drawable under visible nodes to the queue of its
    // number, breadth first. There is no culling: the camera and the queue
    // range are accepted for callers that pass them but change nothing.
    void collect(RenderQueue* queue, Camera* camera, uint8_t first = 0, uint8_t last = 255);

private:
    SceneNode* m_root;
    std::vector<std::vector<SceneNode*>> m_updateLists;
    // Work lists of updateTransforms and collect, kept between frames
    std::vector<SceneNode*> m_updateStack;
    std::vector<SceneNode*> m_collectList;
};

} // namespace base
