#pragma once
// Property handlers of the scene outliner. The outliner knows no scene object
// itself: for every node and drawable it asks the first handler of a list
// that accepts the object for the row's text, icon and visibility and for the
// panels under the tree. Handlers registered later are asked first; the lists
// own their handlers until the program ends.
//
// Panels edit live objects that the game may delete at any time (a puzzle
// rebuilding its blocks, a restart), so every editing callback checks that
// its object is still in the scene before touching it.

#include "maths.h"

#include <memory>
#include <vector>

namespace base {
class Drawable;
class Material;
class SceneNode;
} // namespace base

namespace gui {
class Label;
class Widget;
} // namespace gui

namespace editor {

// Pointer-only searches: safe with a pointer to an object already freed
bool isNodeInTree(const base::SceneNode* root, const base::SceneNode* node);
bool isDrawableInTree(const base::SceneNode* root, const base::Drawable* drawable);

// Adds property widgets to one widget (the properties area, a category or a
// row), made from the editor gui's templates. The scene root, when known,
// lets editing callbacks check that their object still exists.
class LayoutProperties {
public:
    explicit LayoutProperties(gui::Widget* widget, base::SceneNode* sceneRoot = nullptr)
        : m_widget(widget), m_sceneRoot(sceneRoot) {}

    gui::Widget* getWidget() const { return m_widget; }
    base::SceneNode* getSceneRoot() const { return m_sceneRoot; }

    LayoutProperties addRow();
    gui::Label* addLabel(const char* text, int fontSize = 0);
    LayoutProperties getCategory(const char* name);
    void addTransform(base::SceneNode* node);
    void addDrawableInfo(base::Drawable* drawable);
    void addMaterialInfo(base::Material* material);

private:
    gui::Widget* m_widget;
    base::SceneNode* m_sceneRoot;
};

class SceneNodeType {
public:
    virtual ~SceneNodeType() = default;
    virtual bool handles(base::SceneNode* node);
    virtual void getInfo(base::SceneNode* node, const char*& name, int& icon, bool& visible);
    virtual void setVisible(base::SceneNode* node, bool visible);
    virtual void addProperties(LayoutProperties& properties, base::SceneNode* node);
    virtual void updateProperties(gui::Widget* area);
    virtual bool showDrawables() { return true; }
    virtual bool showChildren() { return true; }

protected:
    base::SceneNode* m_node = nullptr;
    base::SceneNode* m_sceneRoot = nullptr;
    vec3 m_position;
    vec3 m_scale;
    Quaternion m_orientation;
};

class DrawableType {
public:
    virtual ~DrawableType() = default;
    virtual bool handles(base::Drawable* drawable);
    virtual void getInfo(base::Drawable* drawable, const char*& name, int& icon, bool& visible);
    virtual void setVisible(base::Drawable* drawable, bool visible);
    virtual void addProperties(LayoutProperties& properties, base::SceneNode* node, base::Drawable* drawable);
};

class DrawableMeshType : public DrawableType {
public:
    bool handles(base::Drawable* drawable) override;
    void getInfo(base::Drawable* drawable, const char*& name, int& icon, bool& visible) override;
    void addProperties(LayoutProperties& properties, base::SceneNode* node, base::Drawable* drawable) override;
};

// The program-wide handler lists, in the order they are asked
std::vector<std::unique_ptr<SceneNodeType>>& getSceneNodeTypes();
std::vector<std::unique_ptr<DrawableType>>& getDrawableTypes();

// "None" for no object, its registered name, else "Unknown"
const char* materialName(const base::Material* material);

} // namespace editor
