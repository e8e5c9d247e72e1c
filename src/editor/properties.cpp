/*
 * Builds the outliner's property panels out of gui templates and supplies the default handlers
 * that describe nodes, drawables and meshes. A handler's addProperties passes its object to
 * LayoutProperties, which finds or creates a named category and fills it with labels and edit
 * boxes. Edits travel back through callbacks that carry their own copy of a Target and look the
 * object up again before changing it. In the other direction, SceneNodeType remembers the node it
 * last built a panel for, and updateProperties copies that node's changes into the boxes, finding
 * them by name; addProperties therefore has to run first.
 */
#include "editor/properties.h"

#include "gui/button.h"
#include "gui/label.h"
#include "gui/layout.h"
#include "gui/panes.h"
#include "gui/root.h"
#include "gui/spinbox.h"
#include "gui/treeview.h"
#include "model/mesh.h"
#include "model/model.h"
#include "model/skeleton.h"
#include "resources/resources.h"
#include "scene/drawable.h"
#include "scene/material.h"
#include "scene/scene.h"
#include "scene/shader.h"
#include "scene/texture.h"

#include <cstdio>
#include <string>

namespace editor {

// Only root and its descendants are followed; node is just compared, and must stay so because
// callers pass pointers that may already be freed. A node counts as being in its own tree, and a
// null on either side gives false.
bool isNodeInTree(const base::SceneNode* root, const base::SceneNode* node) {
    if (!root || !node) return false;
    if (root == node) return true;
    for (const base::SceneNode* child : root->getChildren())
        if (isNodeInTree(child, node)) return true;
    return false;
}

bool isDrawableInTree(const base::SceneNode* root, const base::Drawable* drawable) {
    if (!root || !drawable) return false;
    if (root->hasDrawable(drawable)) return true;
    for (const base::SceneNode* child : root->getChildren())
        if (isDrawableInTree(child, drawable)) return true;
    return false;
}

// The list is created on the first call, so handlers can be registered from any initialiser
// without depending on its order. Callers get the list itself and may add to it.
std::vector<std::unique_ptr<SceneNodeType>>& getSceneNodeTypes() {
    static std::vector<std::unique_ptr<SceneNodeType>> list;
    return list;
}

std::vector<std::unique_ptr<DrawableType>>& getDrawableTypes() {
    static std::vector<std::unique_ptr<DrawableType>> list;
    return list;
}

namespace {

// The member pointer selects the manager to search, so one template serves materials, shaders and
// textures. With no Resources instance, an existing object reads as "Unknown".
template<class T> const char* registeredName(base::ResourceManager<T> base::Resources::*manager, const T* object) {
    if (!object) return "None";
    base::Resources* resources = base::Resources::getInstance();
    const char* name = resources ? (resources->*manager).getName(object) : nullptr;
    return name ? name : "Unknown";
}

// An editing callback's object: the node (and drawable) it was made for,
// touched only while still in the scene it was found in
struct Target {
    // A null root makes both lookups below return null, so the edit is silently dropped.
    base::SceneNode* root;
    base::SceneNode* node;
    base::Drawable* drawable;
    base::SceneNode* liveNode() const { return isNodeInTree(root, node) ? node : nullptr; }
    base::Drawable* liveDrawable() const { return isDrawableInTree(root, drawable) ? drawable : nullptr; }
};

// Stands in for the scene root when the caller gave none. For a node without a parent the result
// is the node itself.
base::SceneNode* topOf(base::SceneNode* node) {
    while (node && node->getParent()) node = node->getParent();
    return node;
}

} // namespace

const char* materialName(const base::Material* material) {
    return registeredName(&base::Resources::materials, material);
}

// ---- building panels ----

LayoutProperties LayoutProperties::addRow() {
    gui::Widget* row = new gui::Widget(100, 20);
    row->setLayout(new gui::HorizontalLayout(0, 2));
    row->setAnchor("lr");
    row->setAutosize(true);
    // The row joins its parent before it is returned, since addLabel asks the row itself for the
    // gui root.
    m_widget->add(row);
    return LayoutProperties(row, m_sceneRoot);
}

// Returns null, adding nothing, when the widget has no gui root or the template is missing. A
// fontSize of 0 keeps the template's size.
gui::Label* LayoutProperties::addLabel(const char* text, int fontSize) {
    gui::Root* root = m_widget->getRoot();
    gui::Label* label = root ? root->createWidget<gui::Label>("label") : nullptr;
    if (!label) return nullptr;
    if (fontSize) label->setFontSize(fontSize);
    label->setCaption(text);
    label->setAutosize(true);
    m_widget->add(label);
    return label;
}

LayoutProperties LayoutProperties::getCategory(const char* name) {
    // Asking for the same name again returns the existing pane, so several add calls can share one
    // category.
    for (gui::Widget* child : *m_widget)
        if (gui::Widget::cast<gui::CollapsePane>(child) && child->getName() == std::string(name))
            return LayoutProperties(child, m_sceneRoot);
    gui::Root* root = m_widget->getRoot();
    gui::CollapsePane* pane = root ? root->createWidget<gui::CollapsePane>("category") : nullptr;
    // Without the template the caller gets the parent widget back, so its rows still appear, only
    // ungrouped.
    if (!pane) return LayoutProperties(m_widget, m_sceneRoot);
    pane->setLayout(new gui::VerticalLayout(0, 0));
    pane->setAnchor("lr");
    pane->setAutosize(true);
    pane->setCaption(name);
    pane->setName(name);
    m_widget->add(pane);
    return LayoutProperties(pane, m_sceneRoot);
}

void LayoutProperties::addTransform(base::SceneNode* node) {
    if (!node) return;
    LayoutProperties cat = getCategory("Transform");
    // The gizmo bar is moved into the category, not copied; if none lies under this widget, the
    // panel has only the number boxes.
    if (gui::Widget* bar = m_widget->findWidget("gizmo")) {
        bar->removeFromParent();
        cat.m_widget->add(bar);
        bar->setVisible(true);
    }
    gui::Root* root = m_widget->getRoot();
    if (!root) return;
    const Target target{m_sceneRoot ? m_sceneRoot : topOf(node), node, nullptr};

    struct Group {
        const char* caption;
        char prefix;
        int count;
    };
    // Prefix and index form the box names, p1 to p3, o1 to o4 and s1 to s3. updateProperties
    // builds the same names to find the boxes, so both must change together.
    const Group groups[] = {{"Position", 'p', 3}, {"Orientation", 'o', 4}, {"Scale", 's', 3}};
    for (int g = 0; g < 3; ++g) {
        cat.addLabel(groups[g].caption, 12);
        gui::Widget* row = new gui::Widget(100, 20);
        for (int i = 0; i < groups[g].count; ++i) {
            const char name[3] = {groups[g].prefix, (char)('1' + i), 0};
            gui::SpinboxFloat* box = root->createWidget<gui::SpinboxFloat>("spinboxf", name);
            if (!box) continue;
            box->setStep(1.0f, 0.1f);
            box->setRange(-1000000.0f, 1000000.0f);
            // Four boxes share a row: the shortest exact form of a float is
            // wider than a box, and float noise such as -4.37114e-08 reads as 0
            box->setDecimals(3);
            // Position and scale are indexed from the address of x, which relies on x, y and z
            // lying next to each other as floats.
            float value;
            if (g == 0)
                value = (&node->getPosition().x)[i];
            else if (g == 2)
                value = (&node->getScale().x)[i];
            else
                value = node->getOrientation()[i];
            // Filled before eventChanged is bound, so the starting value cannot come back as an
            // edit.
            box->setValue(value, false);
            box->setAnchor("lr");
            // Captures by value, because the callback outlives this function. It reads the current
            // vector, replaces one component and writes the whole back through the setter, so
            // changes the game made to the others are kept.
            box->eventChanged.bind([target, g, i](gui::SpinboxFloat*, float v) {
                base::SceneNode* n = target.liveNode();
                if (!n) return;
                if (g == 0) {
                    vec3 p = n->getPosition();
                    (&p.x)[i] = v;
                    n->setPosition(p);
                } else if (g == 2) {
                    vec3 s = n->getScale();
                    (&s.x)[i] = v;
                    n->setScale(s);
                } else {
                    Quaternion q = n->getOrientation();
                    q[i] = v;
                    n->setOrientation(q);
                }
            });
            row->add(box);
        }
        row->setLayout(new gui::HorizontalLayout(0, 2));
        row->setAnchor("lr");
        cat.m_widget->add(row);
    }
}

void LayoutProperties::addDrawableInfo(base::Drawable* drawable) {
    if (!drawable) return;
    LayoutProperties cat = getCategory("Drawable");
    gui::Root* root = m_widget->getRoot();
    if (!root) return;
    // Unlike addTransform there is no fallback root here: without a known scene root, both
    // callbacks below ignore edits.
    const Target target{m_sceneRoot, nullptr, drawable};

    LayoutProperties queueRow = cat.addRow();
    queueRow.addLabel("Render Queue");
    if (gui::Spinbox* box = root->createWidget<gui::Spinbox>("spinbox")) {
        // The lower bound of 0 keeps the callback's cast to unsigned from wrapping; -1 would turn
        // into 4294967295.
        box->setRange(0, 100);
        box->setValue((int)drawable->getQueue(), false);
        box->eventChanged.bind([target](gui::Spinbox*, int v) {
            if (base::Drawable* d = target.liveDrawable()) d->setQueue((unsigned)v);
        });
        queueRow.m_widget->add(box);
    }

    LayoutProperties visibleRow = cat.addRow();
    visibleRow.addLabel("Visible");
    if (gui::Checkbox* box = root->createWidget<gui::Checkbox>("checkbox")) {
        box->setChecked(drawable->isVisible());
        // The event hands over a Button, but the sender is the checkbox made here, so the static
        // cast holds. The tree is looked up by name on each change, so no pointer to it is kept,
        // and then refreshed to show the new visibility in its row.
        box->eventChanged.bind([target](gui::Button* b) {
            base::Drawable* d = target.liveDrawable();
            if (!d) return;
            d->setVisible(static_cast<gui::Checkbox*>(b)->isChecked());
            gui::Root* r = b->getRoot();
            if (gui::TreeView* tree =
                    r ? gui::Widget::cast<gui::TreeView>(r->getRootWidget()->findWidget("tree")) : nullptr)
                tree->refreshItems();
        });
        visibleRow.m_widget->add(box);
    }
}

// A null material still gets its "None" line, then the panel ends. Only pass 0 is described.
void LayoutProperties::addMaterialInfo(base::Material* material) {
    LayoutProperties cat = getCategory("Material");
    cat.addLabel(("Material: " + std::string(materialName(material))).c_str());
    base::Pass* pass = material ? material->getPass(0) : nullptr;
    if (!pass) return;
    base::Shader* shader = pass->getShader();
    cat.addLabel(("Shader: " + std::string(registeredName(&base::Resources::shaders, shader))).c_str());
    if (pass->getTextureCount()) {
        cat.addLabel("Textures", 12);
        for (unsigned i = 0; i < pass->getTextureCount(); ++i) {
            const base::Texture* texture = pass->getTexture(i);
            cat.addLabel(("  " + std::string(registeredName(&base::Resources::textures, texture))).c_str());
        }
    }
    // Lists the names of the active uniforms, without their values.
    if (shader) {
        cat.addLabel("Variables", 12);
        for (const base::Shader::Uniform& u : shader->getActiveUniforms())
            cat.addLabel(("  " + std::string(u.name)).c_str());
    }
}

// ---- scene nodes ----

bool SceneNodeType::handles(base::SceneNode*) { return true; }

void SceneNodeType::getInfo(base::SceneNode* node, const char*& name, int& icon, bool& visible) {
    name = node->getName();
    icon = 0;
    visible = node->isVisible();
}

void SceneNodeType::setVisible(base::SceneNode* node, bool visible) { node->setVisible(visible); }

// One handler serves every node it accepts, so these fields follow only the node whose panel was
// built last.
void SceneNodeType::addProperties(LayoutProperties& properties, base::SceneNode* node) {
    m_node = node;
    m_sceneRoot = properties.getSceneRoot() ? properties.getSceneRoot() : topOf(node);
    properties.addTransform(node);
}

// Compares each group with the values of the previous call and refills only those that changed. A
// move from (1, 2, 3) to (1, 5, 3) sets p1 to p3 again and leaves the orientation and scale boxes
// alone.
void SceneNodeType::updateProperties(gui::Widget* area) {
    // The remembered node may have left the scene since its panel was made
    if (!area || !isNodeInTree(m_sceneRoot, m_node)) return;
    auto push = [area](char prefix, const float* values, int count) {
        for (int i = 0; i < count; ++i) {
            const char name[3] = {prefix, (char)('1' + i), 0};
            gui::SpinboxFloat* box = gui::Widget::cast<gui::SpinboxFloat>(area->findWidget(name));
            // A box with the focus is skipped, so a number being typed is not overwritten by a
            // moving node.
            if (box && !box->hasFocus()) box->setValue(values[i], false);
        }
    };
    if (m_node->getPosition() != m_position) {
        m_position = m_node->getPosition();
        const float v[3] = {m_position.x, m_position.y, m_position.z};
        push('p', v, 3);
    }
    const Quaternion& q = m_node->getOrientation();
    if (q != m_orientation) {
        m_orientation = q;
        // Box o1 shows w. Edits go through the quaternion's index operator in addTransform, so its
        // order has to match this one.
        const float v[4] = {q.w, q.x, q.y, q.z};
        push('o', v, 4);
    }
    if (m_node->getScale() != m_scale) {
        m_scale = m_node->getScale();
        const float v[3] = {m_scale.x, m_scale.y, m_scale.z};
        push('s', v, 3);
    }
}

// ---- drawables ----

bool DrawableType::handles(base::Drawable*) { return true; }

void DrawableType::getInfo(base::Drawable* drawable, const char*& name, int& icon, bool& visible) {
    name = "Drawable";
    icon = 1;
    visible = drawable->isVisible();
}

void DrawableType::setVisible(base::Drawable* drawable, bool visible) { drawable->setVisible(visible); }

// A null drawable is tolerated: the first call adds nothing and the second shows the material as
// "None".
void DrawableType::addProperties(LayoutProperties& properties, base::SceneNode*, base::Drawable* drawable) {
    properties.addDrawableInfo(drawable);
    properties.addMaterialInfo(drawable ? drawable->getMaterial() : nullptr);
}

// The static casts in this class's other methods rely on this check, so they may only be given
// drawables accepted here.
bool DrawableMeshType::handles(base::Drawable* drawable) { return dynamic_cast<base::DrawableMesh*>(drawable); }

void DrawableMeshType::getInfo(base::Drawable* drawable, const char*& name, int& icon, bool& visible) {
    // The base fills in icon and visibility; only the name is replaced below.
    DrawableType::getInfo(drawable, name, icon, visible);
    const auto* mesh = static_cast<base::DrawableMesh*>(drawable);
    // The null test comes first because the weight test reads the mesh. Instancing is tested
    // before skinning, so a weighted mesh drawn with 5 instances reads "Instanced mesh".
    if (!mesh->getMesh())
        name = "Null Mesh";
    else if (mesh->getInstanceBuffer() || mesh->getInstances() > 1)
        name = "Instanced mesh";
    else if (mesh->getMesh()->getWeightsPerVertex() > 0)
        name = "Skinned Mesh";
    else
        name = "Mesh";
}

void DrawableMeshType::addProperties(LayoutProperties& properties, base::SceneNode*, base::Drawable* drawable) {
    properties.addDrawableInfo(drawable);
    auto* drawn = static_cast<base::DrawableMesh*>(drawable);
    LayoutProperties cat = properties.getCategory("Mesh");
    std::string model = "Unknown";
    const char* meshName = nullptr;
    if (base::Resources* resources = base::Resources::getInstance()) {
        // A mesh is identified by searching the registered models for the same pointer; the first
        // match wins. Without one, the model reads "Unknown" and there is no mesh line.
        for (auto entry : resources->models) {
            if (!entry.resource) continue;
            for (int i = 0; i < entry.resource->getMeshCount() && !meshName; ++i) {
                if (entry.resource->getMesh(i) != drawn->getMesh()) continue;
                model = entry.name;
                meshName = entry.resource->getMeshName(i);
                // meshName is also the signal that ends both loops, so a mesh without a name needs
                // a non-null pointer here.
                if (!meshName) meshName = "";
            }
            if (meshName) break;
        }
    }
    cat.addLabel(("Model: " + model).c_str());
    if (meshName) cat.addLabel(("Mesh: " + std::string(meshName)).c_str());
    // The mesh is tested as well as the skeleton because the weight count comes from it. The
    // longest line, a ten-digit bone count, takes 26 characters of the 64.
    if (drawn->getSkeleton() && drawn->getMesh()) {
        char text[64];
        snprintf(text, sizeof text, "Skin: %d weights", drawn->getMesh()->getWeightsPerVertex());
        cat.addLabel(text);
        snprintf(text, sizeof text, "Skeleton: %u bones", (unsigned)drawn->getSkeleton()->getBoneCount());
        cat.addLabel(text);
    }
    properties.addMaterialInfo(drawable->getMaterial());
}

} // namespace editor
