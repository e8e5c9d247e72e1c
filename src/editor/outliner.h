#pragma once
// The scene outliner: the running scene as a tree of nodes and their
// drawables, filtered by a text, with the selection's properties under the
// tree and a transform gizmo on the selected node. The tree is rebuilt when
// the scene root's number of children changes; a marker node hung under the
// scene root tells the outliner when the scene goes away.
//
// Rows and the selection hold plain pointers into a scene the game keeps
// changing. They are only ever compared, never followed, until a search from
// the scene root has found them still attached; a selection that has left the
// scene is dropped before anything reads it.

#include "editor/editorcomponent.h"
#include "scene/scene.h"

#include <memory>

namespace gui {
class Any;
class Button;
class Textbox;
class TreeNode;
class TreeView;
class Widget;
} // namespace gui

namespace editor {

class DrawableType;
class Gizmo;
class LayoutViewer;
class SceneNodeType;

// Tells its outliner when the scene it hangs in is destroyed
class SceneListenerNode : public base::SceneNode {
public:
    explicit SceneListenerNode(LayoutViewer* viewer) : base::SceneNode("Listener"), m_viewer(viewer) {}
    ~SceneListenerNode() override;

private:
    LayoutViewer* m_viewer;
};

class LayoutViewer : public EditorComponent {
public:
    struct ItemInfo {
        base::SceneNode* node = nullptr;
        base::Drawable* drawable = nullptr;
        SceneNodeType* nodeType = nullptr;
        DrawableType* drawableType = nullptr;
    };

    LayoutViewer();
    ~LayoutViewer() override;

    void initialise() override;
    bool isVisible() const override;
    void show() override;
    void hide() override;
    void cancelSelection() override;
    void refresh() override;
    void update() override;
    bool mouseEvent(const EditorInput& input) override;

    void selectNode(base::SceneNode* node);
    void setSelection(gui::TreeView* tree, gui::TreeNode* row);
    void setGizmoMode(int mode);
    void setGizmoSpace(int space);
    void setGizmoQueue(int queue);
    void createGizmo();
    void removeGizmo();
    void sceneDestroyed();

    // Once per program run, after any handler added earlier
    static void registerBuiltinTypes();
    static void addNodeType(SceneNodeType* type);
    static void addDrawableType(DrawableType* type);
    static SceneNodeType* findNodeType(base::SceneNode* node);
    static DrawableType* findDrawableType(base::Drawable* drawable);

    static bool drawableMatches(base::Drawable* drawable, const char* filter);
    static bool nodeMatches(base::SceneNode* node, const char* filter);
    // Fills a row and its subtree from a node; the tree the row belongs to
    // (if any) gets the current selection's row selected
    void buildTree(gui::TreeNode* row, base::SceneNode* node, const char* filter);
    static bool isItemValid(const gui::TreeNode* row);
    static bool isItemShown(const gui::TreeNode* row);
    static ItemInfo getItemInfo(const gui::TreeNode* row);
    void updateItem(gui::TreeNode* row, gui::Widget* item);
    void itemEdited(gui::TreeView* tree, gui::TreeNode* row, gui::Widget* widget);

    base::SceneNode* getSelectedNode() const { return m_node; }
    base::Drawable* getSelectedDrawable() const { return m_drawable; }
    Gizmo* getGizmo() const { return m_gizmo.get(); }
    gui::TreeView* getTree() const { return m_tree; }
    gui::Widget* getWindow() const { return m_window; }
    gui::Widget* getDetails() const { return m_details; }
    int getGizmoSpace() const { return m_gizmoSpace; }

private:
    base::SceneNode* sceneRoot() const;
    // Drops the selection when its node or drawable has left the scene
    bool checkSelection();
    void placeGizmo();
    void clearDetails();

    gui::Widget* m_window = nullptr;
    gui::Widget* m_details = nullptr;
    gui::Widget* m_gizmoBar = nullptr;
    gui::TreeView* m_tree = nullptr;
    gui::Textbox* m_filter = nullptr;
    gui::Button* m_clearFilter = nullptr;
    base::SceneNode* m_node = nullptr;
    base::Drawable* m_drawable = nullptr;
    SceneNodeType* m_nodeType = nullptr;
    SceneListenerNode* m_listener = nullptr;
    unsigned m_childCount = 0;
    std::unique_ptr<Gizmo> m_gizmo;
    // The node that holds the gizmo: the scene root it was added to
    base::SceneNode* m_gizmoHolder = nullptr;
    int m_gizmoQueue = 10;
    int m_gizmoSpace = 0;
    vec3 m_lastWorldPosition;
};

} // namespace editor
