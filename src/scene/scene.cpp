#include "scene/scene.h"

#include "scene/drawable.h"
#include "scene/renderqueue.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace base {

namespace {
template<class T> bool eraseSwap(std::vector<T*>& list, const T* item) {
    for (size_t i = 0, n = list.size(); i < n; ++i) {
        if (list[i] == item) {
            list[i] = list[n - 1];
            list.pop_back();
            return true;
        }
    }
    return false;
}
} // namespace

// ---------------------------------------------------------------------------
// SceneNode

SceneNode::SceneNode(const char* name) : m_scale(1, 1, 1), m_name(name ? strdup(name) : nullptr) {}

SceneNode::~SceneNode() {
    detach();
    deleteChildren(false);
    // Drawables still here would otherwise keep drawing from freed memory
    for (Drawable* d : m_drawables) {
        if (!d) continue;
        if (d->m_node == this) d->m_node = nullptr;
        if (d->getTransform() == &m_derived) d->setTransform(nullptr);
    }
    free(m_name);
}

void SceneNode::setName(const char* name) {
    free(m_name);
    m_name = name ? strdup(name) : nullptr;
}

SceneNode* SceneNode::create(SceneNode* parent, const char* name, Drawable* drawable, const vec3& position,
                             const Quaternion& orientation) {
    SceneNode* node = new SceneNode(name);
    node->m_position = position;
    node->m_orientation = orientation;
    if (parent) parent->addChild(node);
    if (drawable) node->addDrawable(drawable);
    return node;
}

SceneNode* SceneNode::create(SceneNode* parent, const char* name, Drawable* drawable, const vec3& position,
                             const Quaternion& orientation, const vec3& scale) {
    SceneNode* node = create(parent, name, drawable, position, orientation);
    node->setScale(scale);
    return node;
}

void SceneNode::addChild(SceneNode* n) {
    assert(n != this);
    if (n->m_parent == this) return;
    if (n->m_parent) n->m_parent->removeChild(n);
    m_children.push_back(n);
    n->m_parent = this;
    n->onAttached();
}

void SceneNode::addChild(SceneNode* child, const vec3& position, const Quaternion& orientation) {
    child->setTransform(position, orientation);
    addChild(child);
}

void SceneNode::addChild(SceneNode* child, const vec3& position, const Quaternion& orientation, const vec3& scale) {
    child->setTransform(position, orientation, scale);
    addChild(child);
}

bool SceneNode::removeChild(SceneNode* child) {
    if (!eraseSwap(m_children, child)) return false;
    child->onDetached();
    child->m_parent = nullptr;
    child->m_scene = nullptr;
    child->m_depth = 0;
    return true;
}

void SceneNode::detach() {
    if (m_parent) m_parent->removeChild(this);
}

void SceneNode::switchParent(SceneNode* newParent) {
    if (!m_parent) {
        newParent->addChild(this);
        return;
    }
    const Matrix world = getDerivedTransform();
    newParent->addChild(this);
    const Matrix t = newParent->getDerivedTransform();
    assert(t.isAffine());
    setTransform(t.inverseRigid() * world);
}

void SceneNode::onAttached() {
    m_depth = m_parent->m_depth + 1;
    m_scene = m_parent->m_scene;
    for (SceneNode* child : m_children) child->onAttached();
    if (m_scene) m_scene->ensureDepth(this);
    m_flags &= ~DIRTY;
    markDirty();
}

void SceneNode::onDetached() {
    if (m_scene) m_scene->dequeueUpdate(this);
    for (SceneNode* child : m_children) child->onDetached();
    m_scene = nullptr;
}

void SceneNode::markDirty() {
    if (!(m_flags & DIRTY) && m_scene) m_scene->queueUpdate(this);
    m_flags |= DIRTY;
}

void SceneNode::getLocalTransform(Matrix& out) const {
    m_orientation.toMatrix(out);
    out.setTranslation(m_position);
    out.scale(m_scale);
}

void SceneNode::addDrawable(Drawable* drawable) {
    m_drawables.push_back(drawable);
    drawable->setTransform(&m_derived);
    drawable->m_node = this;
}

void SceneNode::removeDrawable(Drawable* drawable) {
    if (!eraseSwap(m_drawables, drawable)) return;
    if (drawable->m_node == this) drawable->m_node = nullptr;
    if (drawable->getTransform() == &m_derived) drawable->setTransform(nullptr);
}

void SceneNode::forgetDrawable(const Drawable* drawable) {
    while (eraseSwap(m_drawables, drawable)) {}
}

bool SceneNode::hasDrawable(const Drawable* drawable) const {
    for (const Drawable* d : m_drawables)
        if (d == drawable) return true;
    return false;
}

void SceneNode::setDrawablesQueue(unsigned queue, bool recursive) {
    for (Drawable* d : m_drawables) d->setQueue(queue);
    if (recursive)
        for (SceneNode* child : m_children) child->setDrawablesQueue(queue, true);
}

void SceneNode::deleteDrawables(bool recursive) {
    if (recursive)
        for (SceneNode* child : m_children) child->deleteDrawables(true);
    // Taken out of the list first, so that the drawable's destructor does not
    // look for itself in it
    std::vector<Drawable*> drawables;
    drawables.swap(m_drawables);
    for (Drawable* d : drawables) {
        if (!d) continue;
        if (d->m_node == this) d->m_node = nullptr;
        delete d;
    }
}

void SceneNode::deleteChildren(bool drawables) {
    if (drawables) deleteDrawables(true);
    for (SceneNode* child : m_children) {
        child->onDetached();
        child->m_parent = nullptr;
        delete child;
    }
    m_children.clear();
}

SceneNode* SceneNode::findChild(const char* name) const {
    if (!name) return nullptr;
    for (SceneNode* child : m_children)
        if (child->m_name && strcmp(child->m_name, name) == 0) return child;
    return nullptr;
}

bool SceneNode::isDescendantOf(const SceneNode* node) const {
    for (const SceneNode* p = m_parent; p; p = p->m_parent)
        if (p == node) return true;
    return false;
}

bool SceneNode::areParentsVisible() const {
    for (const SceneNode* p = m_parent; p; p = p->m_parent)
        if (!p->m_visible) return false;
    return true;
}

void SceneNode::setPosition(const vec3& position) {
    m_position = position;
    markDirty();
}

void SceneNode::setOrientation(const Quaternion& orientation) {
    m_orientation = orientation;
    markDirty();
}

void SceneNode::setScale(const vec3& scale) {
    m_scale = scale;
    markDirty();
}

void SceneNode::setTransform(const vec3& position, const Quaternion& orientation) {
    m_position = position;
    m_orientation = orientation;
    markDirty();
}

void SceneNode::setTransform(const vec3& position, const Quaternion& orientation, const vec3& scale) {
    m_position = position;
    m_orientation = orientation;
    m_scale = scale;
    markDirty();
}

void SceneNode::setTransform(const Matrix& m) {
    m_position = vec3(m.m[12], m.m[13], m.m[14]);
    m_orientation.fromMatrix(m);
    markDirty();
}

void SceneNode::move(const vec3& offset) {
    m_position += offset;
    markDirty();
}

void SceneNode::moveRelative(const vec3& offset) {
    m_position += m_orientation * offset;
    markDirty();
}

void SceneNode::rotate(const Quaternion& q) {
    m_orientation = m_orientation * q;
    markDirty();
}

const Matrix& SceneNode::getDerivedTransform() {
    if (!m_parent) return m_derived;
    // The whole path is brought up to date, not only dirty nodes: a moved
    // ancestor marks its children dirty only once it is computed itself.
    const Matrix& parent = m_parent->getDerivedTransform();
    if (m_flags & DIRTY) {
        Matrix local;
        getLocalTransform(local);
        m_derived = parent * local;
        m_flags &= ~DIRTY;
        for (SceneNode* child : m_children) child->markDirty();
    }
    return m_derived;
}

// ---------------------------------------------------------------------------
// Scene

Scene::Scene() : m_root(new SceneNode("SceneRoot")) { m_root->m_scene = this; }

Scene::~Scene() {
    delete m_root;
    m_root = nullptr;
}

void Scene::ensureDepth(const SceneNode* node) {
    if (node->m_depth >= m_updateLists.size()) m_updateLists.resize(node->m_depth + 4);
}

void Scene::queueUpdate(SceneNode* node) {
    ensureDepth(node);
    m_updateLists[node->m_depth].push_back(node);
    node->m_flags |= SceneNode::QUEUED;
}

void Scene::dequeueUpdate(SceneNode* node) {
    if (!(node->m_flags & SceneNode::QUEUED)) return;
    node->m_flags &= ~SceneNode::QUEUED;
    if (node->m_depth >= m_updateLists.size()) return;
    std::vector<SceneNode*>& list = m_updateLists[node->m_depth];
    while (eraseSwap(list, node)) {}
}

namespace {
// out = a x b, written in place; out is neither a nor b
inline void multiply(const Matrix& a, const Matrix& b, Matrix& out) {
    const float* x = a.m;
#ifdef __SSE2__
    // b has just been written float by float (getLocalTransform): it is read
    // back the same way, as a whole-row load of it would wait for every one
    // of those stores. The sums are added in the same order as below.
    const __m128 x0 = _mm_loadu_ps(x), x1 = _mm_loadu_ps(x + 4), x2 = _mm_loadu_ps(x + 8), x3 = _mm_loadu_ps(x + 12);
    for (int c = 0; c < 4; ++c) {
        const float* y = b.m + c * 4;
        __m128 r = _mm_add_ps(_mm_mul_ps(x0, _mm_set1_ps(y[0])), _mm_mul_ps(x1, _mm_set1_ps(y[1])));
        r = _mm_add_ps(r, _mm_mul_ps(x2, _mm_set1_ps(y[2])));
        r = _mm_add_ps(r, _mm_mul_ps(x3, _mm_set1_ps(y[3])));
        _mm_storeu_ps(out.m + c * 4, r);
    }
#else
    for (int c = 0; c < 4; ++c) {
        const float* y = b.m + c * 4;
        float* r = out.m + c * 4;
        for (int row = 0; row < 4; ++row)
            r[row] = x[row] * y[0] + x[4 + row] * y[1] + x[8 + row] * y[2] + x[12 + row] * y[3];
    }
#endif
}
} // namespace

void Scene::updateTransforms() {
    // The root's parent for the duration of the call, so that the root is
    // computed like any other node
    static SceneNode origin;
    m_root->m_parent = &origin;
    Matrix local;
    // A dirty node's whole subtree is computed at once, depth first from an
    // explicit stack, so that each node is visited while its parent's matrix
    // is still in the cache. Descendants that stand in deeper lists are clean
    // by the time their lists come up and are skipped there.
    std::vector<SceneNode*>& stack = m_updateStack;
    for (size_t depth = 0; depth < m_updateLists.size(); ++depth) {
        std::vector<SceneNode*>& list = m_updateLists[depth];
        for (size_t i = 0; i < list.size(); ++i) {
            SceneNode* node = list[i];
            if (!(node->m_flags & SceneNode::DIRTY)) {
                // Clean again (evaluated on demand, or computed with an
                // ancestor): its entry goes with the list
                node->m_flags &= ~SceneNode::QUEUED;
                continue;
            }
            stack.push_back(node);
            while (!stack.empty()) {
                SceneNode* n = stack.back();
                stack.pop_back();
                n->getLocalTransform(local);
                multiply(n->m_parent->m_derived, local, n->m_derived);
                n->m_flags &= ~(SceneNode::DIRTY | SceneNode::QUEUED);
                for (SceneNode* child : n->m_children) {
                    // Its transform and matrix, wanted soon
                    __builtin_prefetch(&child->m_position);
                    __builtin_prefetch(&child->m_derived.m[15]);
                }
                stack.insert(stack.end(), n->m_children.begin(), n->m_children.end());
            }
        }
        list.clear();
    }
    m_root->m_parent = nullptr;
}

void Scene::collect(RenderQueue* queue, Camera*, uint8_t, uint8_t) {
    std::vector<SceneNode*>& work = m_collectList;
    work.clear();
    work.push_back(m_root);
    for (size_t i = 0; i < work.size(); ++i) {
        // A whole tree does not stay in the cache between the update and this
        // walk; the list says which nodes and drawables come next, so their
        // memory is asked for a few nodes ahead.
        if (i + 8 < work.size()) __builtin_prefetch(&work[i + 8]->m_children);
        if (i + 4 < work.size() && !work[i + 4]->m_drawables.empty()) __builtin_prefetch(work[i + 4]->m_drawables[0]);
        const SceneNode* node = work[i];
        if (!node->m_visible) continue;
        for (Drawable* d : node->m_drawables)
            if (d->isVisible()) queue->add(d, (uint8_t)(d->getQueue() & 255));
        work.insert(work.end(), node->m_children.begin(), node->m_children.end());
    }
}

} // namespace base
