/*
 * Shows the edited scene as a tree of rows, one per node or drawable, and lets the user filter,
 * select, hide and move what the rows stand for. Rows hold raw pointers to scene objects that may
 * vanish at any time, so a row is checked against the living scene from the root down before its
 * object is read. Selections from the tree, the viewport or code end in setSelection, which fills
 * the details panel and sets up the gizmo. update polls for scene changes, while mouseEvent drives
 * gizmo drags and picking. A listener node placed in the scene reports its destruction through
 * sceneDestroyed.
 */
#include "editor/outliner.h"

#include "editor/gizmo.h"
#include "editor/properties.h"
#include "editor/shortnames.h"
#include "editor/sceneeditor.h"
#include "game/game.h"
#include "gui/button.h"
#include "gui/font.h"
#include "gui/imagewidget.h"
#include "gui/label.h"
#include "gui/root.h"
#include "gui/skin.h"
#include "gui/textbox.h"
#include "gui/treeview.h"
#include "input.h"
#include "scene/drawable.h"

#include <cstring>
#include <string>
#include <unordered_set>

namespace editor {

namespace {

const char* const LAYOUT_FILE = "layout.xml";

// Copies exactly size bytes, so the data needs no terminator; a name that is not embedded gives an
// empty string.
std::string embeddedText(const char* name) {
    const EmbeddedFile* file = findEmbeddedFile(name);
    return file ? std::string((const char*)file->data, file->size) : std::string();
}

// Null both for a missing row and for one whose data is a drawable; callers tell the two kinds of
// row apart this way.
base::SceneNode* rowNode(const gui::TreeNode* row) {
    return row ? row->getData(0).get<base::SceneNode*>(nullptr) : nullptr;
}
base::Drawable* rowDrawable(const gui::TreeNode* row) {
    return row ? row->getData(0).get<base::Drawable*>(nullptr) : nullptr;
}
// The object's address as an identity for the row. It is compared and never read through, so it
// stays usable when the object is gone.
const void* rowKey(const gui::TreeNode* row) {
    if (base::Drawable* d = rowDrawable(row)) return d;
    return rowNode(row);
}

// Case-sensitive; a null text matches nothing.
bool contains(const char* text, const char* filter) { return text && strstr(text, filter); }

// Visits a row before its children, passing the same functor down by reference so that its
// captures gather results from the whole tree.
template<class F> void walkRows(gui::TreeNode* row, F&& f) {
    f(row);
    for (gui::TreeNode* child : *row) walkRows(child, f);
}

// Depth first, the row itself included; null when no row carries the value.
gui::TreeNode* findRow(gui::TreeNode* row, const gui::Any& value) {
    if (row->getData(0) == value) return row;
    for (gui::TreeNode* child : *row)
        if (gui::TreeNode* found = findRow(child, value)) return found;
    return nullptr;
}

} // namespace

// Runs when the scene deletes its nodes as well as when the viewer deletes the listener, so both
// ways of ending go through sceneDestroyed.
SceneListenerNode::~SceneListenerNode() {
    if (m_viewer) m_viewer->sceneDestroyed();
}

LayoutViewer::LayoutViewer() = default;

LayoutViewer::~LayoutViewer() {
    // Goes first, while the holder is still known; the removeGizmo call inside sceneDestroyed then
    // finds nothing to do.
    removeGizmo();
    // Its destructor empties the tree through sceneDestroyed
    delete m_listener;
    m_listener = nullptr;
}

// ---- handler lists ----

void LayoutViewer::addNodeType(SceneNodeType* type) {
    // Takes ownership and puts the type at the front. The find methods return the first type that
    // handles an object, so a type added later wins over earlier ones and over the built-in types
    // appended at the back.
    auto& list = getSceneNodeTypes();
    list.insert(list.begin(), std::unique_ptr<SceneNodeType>(type));
}

void LayoutViewer::addDrawableType(DrawableType* type) {
    auto& list = getDrawableTypes();
    list.insert(list.begin(), std::unique_ptr<DrawableType>(type));
}

SceneNodeType* LayoutViewer::findNodeType(base::SceneNode* node) {
    for (auto& type : getSceneNodeTypes())
        if (type->handles(node)) return type.get();
    return nullptr;
}

DrawableType* LayoutViewer::findDrawableType(base::Drawable* drawable) {
    for (auto& type : getDrawableTypes())
        if (type->handles(drawable)) return type.get();
    return nullptr;
}

// ---- tool operations ----

void LayoutViewer::initialise() {
    // Kept in a local because the pointer passed to loadGUI must stay valid during the call.
    const std::string embedded = embeddedText(LAYOUT_FILE);
    m_window = loadGUI(LAYOUT_FILE, embedded.c_str());
    if (!m_window) return;
    addToggleButton(m_window, "editors", "scene");

    m_filter = m_window->getWidget<gui::Textbox>("filter");
    m_clearFilter = m_window->getWidget<gui::Button>("clearfilter");
    m_details = m_window->getWidget<gui::Widget>("details");
    m_gizmoBar = m_window->getWidget<gui::Widget>("gizmo");
    m_tree = m_window->getWidget<gui::TreeView>("tree");

    if (m_tree) {
        m_tree->eventItemEdited.bind(this, &LayoutViewer::itemEdited);
        m_tree->eventSelected.bind(this, &LayoutViewer::setSelection);
        m_tree->eventUpdateItem.bind(this, &LayoutViewer::updateItem);
    }
    // Each edit of the filter text rebuilds the whole tree.
    if (m_filter) m_filter->eventChanged.bind([this](gui::Textbox*, const char*) { refresh(); });
    if (m_clearFilter) {
        m_clearFilter->eventPressed.bind([this](gui::Button*) {
            if (m_filter) m_filter->setText("");
            refresh();
        });
    }
    if (m_gizmoBar) {
        const char* modes[] = {"move", "rotate", "scale"};
        const char* spaces[] = {"global", "parent", "local"};
        // The index is captured by value and doubles as the mode or space number: i = 1 binds
        // "rotate" to setGizmoMode(1) and "parent" to setGizmoSpace(1).
        for (int i = 0; i < 3; ++i) {
            if (auto* b = m_gizmoBar->getWidget<gui::Button>(modes[i]))
                b->eventPressed.bind([this, i](gui::Button*) { setGizmoMode(i); });
            if (auto* b = m_gizmoBar->getWidget<gui::Button>(spaces[i]))
                b->eventPressed.bind([this, i](gui::Button*) { setGizmoSpace(i); });
        }
    }
    clearDetails();

    registerBuiltinTypes();
}

void LayoutViewer::registerBuiltinTypes() {
    // The flag is shared by all viewers, so a second viewer does not append the built-in types
    // again.
    static bool registered = false;
    if (registered) return;
    registered = true;
    getSceneNodeTypes().push_back(std::make_unique<SceneNodeType>());
    // Order matters: the mesh type has to be asked before the general drawable type, since the
    // first one that handles a drawable is used.
    getDrawableTypes().push_back(std::make_unique<DrawableMeshType>());
    getDrawableTypes().push_back(std::make_unique<DrawableType>());
}

bool LayoutViewer::isVisible() const { return m_window && m_window->isVisible(); }

void LayoutViewer::show() {
    if (m_window) m_window->setVisible(true);
    // The remembered node may have left the scene in the meantime, so it is looked up in the tree
    // before being selected again.
    if (m_node && isNodeInTree(sceneRoot(), m_node))
        selectNode(m_node);
    else if (m_node)
        setSelection(nullptr, nullptr);
}

void LayoutViewer::hide() {
    setSelection(nullptr, nullptr);
    // setSelection returns early when there is no details panel, and would then leave the gizmo in
    // the scene.
    removeGizmo();
}

// Only the gizmo goes; the selected node and its panel stay, and the next setSelection on a typed
// node creates a new gizmo.
void LayoutViewer::cancelSelection() { removeGizmo(); }

base::SceneNode* LayoutViewer::sceneRoot() const { return getEditor() ? getEditor()->getSceneRoot() : nullptr; }

// ---- tree ----

bool LayoutViewer::drawableMatches(base::Drawable* drawable, const char* filter) {
    // Without a filter everything matches, even a drawable no type handles; with one, such a
    // drawable has no name to test and is left out.
    if (!filter || !filter[0]) return true;
    DrawableType* type = findDrawableType(drawable);
    if (!type) return false;
    // Starts as null so that a type which sets no name matches no filter.
    const char* name = nullptr;
    int icon = 0;
    bool visible = true;
    type->getInfo(drawable, name, icon, visible);
    return contains(name, filter);
}

// With the filter "wheel", a node "car" is listed if its child "wheel_left" matches, while a child
// "door" with nothing matching below it is not.
bool LayoutViewer::nodeMatches(base::SceneNode* node, const char* filter) {
    if (!filter || !filter[0]) return true;
    SceneNodeType* type = findNodeType(node);
    if (!type) return false;
    const char* name = nullptr;
    int icon = 0;
    bool visible = true;
    type->getInfo(node, name, icon, visible);
    if (contains(name, filter)) return true;
    // Listed when anything below matches, so that the path to every match shows
    if (type->showDrawables())
        for (base::Drawable* d : node->getDrawables())
            if (drawableMatches(d, filter)) return true;
    if (type->showChildren())
        for (base::SceneNode* child : node->getChildren())
            if (nodeMatches(child, filter)) return true;
    return false;
}

void LayoutViewer::buildTree(gui::TreeNode* row, base::SceneNode* node, const char* filter) {
    SceneNodeType* type = findNodeType(node);
    // Column 0 holds the object and column 1 the type that handles it; getItemInfo and the row
    // helpers read them back by these positions.
    row->setData(0, gui::Any(node));
    row->setData(1, gui::Any(type));
    // When a drawable is selected, m_node is its owner, so the node's row is marked only if no
    // drawable is set.
    if (node == m_node && !m_drawable) row->select();
    if (!type || type->showDrawables()) {
        for (base::Drawable* d : node->getDrawables()) {
            // The gizmo hangs on the scene root as an ordinary drawable and must not be listed as
            // part of the scene.
            if (d == m_gizmo.get() || !drawableMatches(d, filter)) continue;
            auto* child = new gui::TreeNode();
            row->add(child);
            child->setData(0, gui::Any(d));
            child->setData(1, gui::Any(findDrawableType(d)));
            if (d == m_drawable) child->select();
        }
    }
    if (!type || type->showChildren()) {
        for (base::SceneNode* c : node->getChildren()) {
            // The listener is the viewer's own node, hidden from the tree for the same reason.
            if (c == m_listener || !nodeMatches(c, filter)) continue;
            auto* child = new gui::TreeNode();
            row->add(child);
            buildTree(child, c, filter);
        }
    }
}

void LayoutViewer::refresh() {
    base::SceneNode* root = sceneRoot();
    if (!root || !m_tree) return;
    // The editor moved to another scene: the marker leaves the old one, which
    // could then go unnoticed with the gizmo in it
    if (m_gizmoHolder && m_gizmoHolder != root) setSelection(nullptr, nullptr);
    if (!m_listener) m_listener = new SceneListenerNode(this);
    // Has to come before the child count is stored below, or update would take the listener for a
    // new child and rebuild again.
    root->addChild(m_listener);

    gui::TreeNode* top = m_tree->getRootNode();
    std::unordered_set<const void*> collapsed;
    walkRows(top, [&](gui::TreeNode* row) {
        // Rows without children are not recorded, so a node that gains its first child shows it
        // expanded.
        if (row->size() && !row->isExpanded()) collapsed.insert(rowKey(row));
    });
    gui::TreeNode* selected = m_tree->getSelectedNode();
    // The row's data is copied because the row itself does not survive the clear below.
    const gui::Any remembered = selected ? selected->getData(0) : gui::Any();

    top->clear();
    buildTree(top, root, m_filter ? m_filter->getText() : nullptr);
    top->expand(true);
    walkRows(top, [&](gui::TreeNode* row) {
        // Restores the state by object address; objects that were not listed before start
        // expanded.
        if (row->size()) row->expand(!collapsed.count(rowKey(row)));
    });

    if (!remembered.isEmpty()) {
        if (gui::TreeNode* row = findRow(top, remembered)) {
            m_tree->ensureVisible(row);
            row->select();
            setSelection(m_tree, row);
        } else {
            // The selected object is gone or filtered out, so the selection is dropped rather than
            // kept without a row.
            setSelection(nullptr, nullptr);
        }
    }
    if (m_clearFilter) m_clearFilter->setEnabled(m_filter && m_filter->getText() && m_filter->getText()[0]);
    // Compared in update. Only direct children of the root count, so a change deeper down does not
    // by itself trigger a rebuild.
    m_childCount = (unsigned)root->getChildCount();
}

// Proves a row from the top down. For root > car > wheel, car is searched among the root's
// children, then wheel among car's; if car is gone the check fails before car's own children are
// read. A row without a parent is the root row and passes.
bool LayoutViewer::isItemValid(const gui::TreeNode* row) {
    if (!row) return false;
    const gui::TreeNode* parent = row->getParent();
    if (!parent) return true;
    if (!isItemValid(parent)) return false;
    // Only the parent's object is known to be alive: the row's own is compared, not read
    const base::SceneNode* owner = rowNode(parent);
    if (!owner) return false;
    if (base::Drawable* d = rowDrawable(row)) return owner->hasDrawable(d);
    base::SceneNode* node = rowNode(row);
    if (!node) return false;
    for (const base::SceneNode* c : owner->getChildren())
        if (c == node) return true;
    return false;
}

// Tells whether all the row's ancestors are visible; the row's own visibility is not considered.
// The parent's node is read only after isItemValid has confirmed the chain above it.
bool LayoutViewer::isItemShown(const gui::TreeNode* row) {
    if (!row) return false;
    const gui::TreeNode* parent = row->getParent();
    if (!parent) return true;
    if (isItemValid(row)) {
        const base::SceneNode* owner = rowNode(parent);
        if (owner && !owner->isVisible()) return false;
    }
    return isItemShown(parent);
}

// For a drawable's row, the node and its type come from the parent row, so info.node is the owner.
// The pointers are returned unchecked: call isItemValid first.
LayoutViewer::ItemInfo LayoutViewer::getItemInfo(const gui::TreeNode* row) {
    ItemInfo info;
    if (!row) return info;
    if (base::Drawable* d = rowDrawable(row)) {
        info.drawable = d;
        info.drawableType = row->getData(1).get<DrawableType*>(nullptr);
        row = row->getParent();
        if (!row) return info;
    }
    info.node = rowNode(row);
    info.nodeType = row->getData(1).get<SceneNodeType*>(nullptr);
    return info;
}

namespace {

// Shows as much of a row's name (kept whole as the label's tooltip) as fits
// the label, ending in "..." when cut, so that a narrow window does not draw
// names under the visibility boxes beside them.
void fitName(gui::Widget* widget) {
    gui::Label* label = gui::Widget::cast<gui::Label>(widget);
    if (!label) return;
    // Starts from the full name, not the current caption, so that a label which grows again
    // regains the letters it had lost.
    const char* name = label->getToolTip();
    if (!name) name = "";
    const gui::Font* font = label->getEffectiveFont();
    if (!font) {
        label->setCaption(name);
        return;
    }
    const float size = (float)label->getEffectiveFontSize();
    // The width left after the skin's text offset: a label 120 wide with an offset of 4 has room
    // for 116.
    const int room = label->getSize().x - (label->getSkin() ? label->getSkin()->getState(0).offset.x : 0);
    label->setCaption(
        shortenEnd(name, room, [font, size](const char* text) { return font->getTextSize(text, size).x; }).c_str());
}

} // namespace

void LayoutViewer::updateItem(gui::TreeNode* row, gui::Widget* item) {
    // Stays in place when the row's object is no longer in the scene or a drawable has no type to
    // name it.
    const char* name = "ERROR";
    int icon = 0;
    bool visible = true;
    if (isItemValid(row)) {
        const ItemInfo info = getItemInfo(row);
        if (info.drawable) {
            // The default icon for drawables, which getInfo may replace.
            icon = 1;
            if (info.drawableType) info.drawableType->getInfo(info.drawable, name, icon, visible);
        } else if (info.node && info.nodeType) {
            info.nodeType->getInfo(info.node, name, icon, visible);
            if (!name || !name[0]) name = "Scene Node";
        }
    }
    // The icon names the row too: resting on it shows the whole name as the label does
    if (auto* image = gui::Widget::cast<gui::Image>(item->getWidget(0u))) {
        image->setImage(icon);
        image->setToolTip(name ? name : "");
    }
    if (auto* label = gui::Widget::cast<gui::Label>(item->getWidget(1u))) {
        // Set before fitName, which reads the name from the tooltip.
        label->setToolTip(name ? name : "");
        // Bound once per label, as updateItem runs again for the same widgets.
        if (!label->eventResized) label->eventResized.bind([](gui::Widget* w) { fitName(w); });
        fitName(label);
    }
    if (auto* box = gui::Widget::cast<gui::Checkbox>(item->getWidget(2u))) {
        box->setChecked(visible);
        // Grey marks an object hidden by an ancestor: with car hidden and wheel itself visible,
        // wheel's box stays ticked but is drawn grey.
        box->setIconColour(isItemShown(row) ? 0xffffff : 0x808080, 1.0f);
    }
}

void LayoutViewer::itemEdited(gui::TreeView* tree, gui::TreeNode* row, gui::Widget* widget) {
    if (!isItemValid(row)) return;
    const auto* box = gui::Widget::cast<gui::Checkbox>(widget);
    if (!box) return;
    const ItemInfo info = getItemInfo(row);
    if (info.drawable) {
        if (info.drawableType) info.drawableType->setVisible(info.drawable, box->isChecked());
    } else if (info.node && info.nodeType) {
        info.nodeType->setVisible(info.node, box->isChecked());
    }
    // Hiding one node changes the tint of the boxes below it, so all items are brought up to date.
    if (tree) tree->refreshItems();
}

// ---- selection ----

void LayoutViewer::clearDetails() {
    if (!m_details) return;
    // The gizmo bar lives inside the panel and is taken out first, or deleteChildren would destroy
    // it and leave m_gizmoBar dangling.
    if (m_gizmoBar) m_gizmoBar->removeFromParent();
    m_details->deleteChildren();
    if (m_gizmoBar) {
        m_details->add(m_gizmoBar);
        m_gizmoBar->setVisible(false);
    }
}

void LayoutViewer::selectNode(base::SceneNode* node) {
    notifySelection(node, nullptr);
    gui::TreeNode* row = nullptr;
    if (m_tree && node) {
        row = findRow(m_tree->getRootNode(), gui::Any(node));
        // Nodes made since the last rebuild (the root's children unchanged) have no row yet
        if (!row && isNodeInTree(sceneRoot(), node)) {
            refresh();
            // refresh may have reported the old selection through setSelection, so the new node is
            // announced again.
            notifySelection(node, nullptr);
            row = findRow(m_tree->getRootNode(), gui::Any(node));
        }
        // A node with a single drawable is selected through that drawable's row; buildTree adds
        // drawables ahead of child nodes, which is why it is looked for at index 0.
        if (row && node->getDrawableCount() == 1 && row->size()) row = row->getChild(0);
        if (row) {
            row->select();
            row->expandParents();
            m_tree->ensureVisible(row);
        }
    }
    // With no row, because the node is null, outside the scene or filtered out, this clears the
    // selection.
    setSelection(m_tree, row);
}

void LayoutViewer::setSelection(gui::TreeView*, gui::TreeNode* row) {
    if (!m_details) return;
    clearDetails();
    // A stale row is treated like none: every pointer to the old selection is dropped before
    // listeners are told.
    if (!row || !isItemValid(row)) {
        removeGizmo();
        m_node = nullptr;
        m_drawable = nullptr;
        m_nodeType = nullptr;
        notifySelection(nullptr, nullptr);
        return;
    }
    const ItemInfo info = getItemInfo(row);
    m_node = info.node;
    m_nodeType = info.nodeType;
    m_drawable = info.drawable;
    notifySelection(m_node, m_drawable);
    if (!m_nodeType) return;

    LayoutProperties area(m_details, sceneRoot());
    m_nodeType->addProperties(area, m_node);
    if (info.drawableType) info.drawableType->addProperties(area, m_node, m_drawable);
    // Does nothing when a gizmo exists; a new one starts in move mode and global space.
    createGizmo();
    placeGizmo();
    // Applied again for the new node, since the parent and local spaces depend on which node is
    // selected.
    setGizmoSpace(m_gizmoSpace);
}

bool LayoutViewer::checkSelection() {
    if (!m_node) return false;
    base::SceneNode* root = sceneRoot();
    // The tree search comes first because m_node may point to a deleted node; only once it is
    // found is hasDrawable called on it.
    if (isNodeInTree(root, m_node) && (!m_drawable || m_node->hasDrawable(m_drawable))) return true;
    setSelection(nullptr, nullptr);
    return false;
}

// ---- gizmo ----

void LayoutViewer::placeGizmo() {
    if (!m_gizmo || !m_node) return;
    // The gizmo gets the node's values relative to its parent, and the parent's derived transform
    // separately. With the node at x = 2 under a parent at x = 10, its position is 2, which
    // mouseEvent can write straight back to the node.
    m_gizmo->setPosition(m_node->getPosition());
    m_gizmo->setOrientation(m_node->getOrientation());
    m_gizmo->setScale(m_node->getScale());
    base::SceneNode* parent = m_node->getParent();
    m_gizmo->setTransform(parent ? parent->getDerivedTransform() : Matrix());
}

void LayoutViewer::setGizmoMode(int mode) {
    if (m_gizmo) m_gizmo->setMode(mode);
    if (!m_gizmoBar) return;
    const char* names[] = {"move", "rotate", "scale"};
    for (int i = 0; i < 3; ++i)
        if (auto* b = m_gizmoBar->getWidget<gui::Widget>(names[i])) b->setSelected(i == mode);
}

void LayoutViewer::setGizmoSpace(int space) {
    m_gizmoSpace = space;
    if (m_gizmo) {
        if (space == 0) {
            // A default quaternion means no rotation, so the axes follow the world.
            m_gizmo->setLocalOrientation(Quaternion());
        } else if (space == 1) {
            base::SceneNode* parent = m_node ? m_node->getParent() : nullptr;
            m_gizmo->setLocalOrientation(parent ? parent->getDerivedTransform() : Matrix());
        } else if (space == 2) {
            m_gizmo->updateLocalOrientation();
        }
    }
    if (!m_gizmoBar) return;
    const char* names[] = {"global", "parent", "local"};
    for (int i = 0; i < 3; ++i)
        if (auto* b = m_gizmoBar->getWidget<gui::Widget>(names[i])) b->setSelected(i == space);
}

void LayoutViewer::setGizmoQueue(int queue) {
    // Remembered so that a gizmo created later gets the same queue.
    m_gizmoQueue = queue;
    if (m_gizmo) m_gizmo->setQueue((unsigned)queue);
}

void LayoutViewer::createGizmo() {
    base::SceneNode* root = sceneRoot();
    if (m_gizmo || !root) return;
    m_gizmo = std::make_unique<Gizmo>();
    m_gizmo->setQueue((unsigned)m_gizmoQueue);
    // Attached to the root rather than the selected node, so it need not be moved when the
    // selection changes. The scene only holds a pointer; m_gizmo owns the object.
    root->addDrawable(m_gizmo.get());
    m_gizmoHolder = root;
    setGizmoMode(0);
    setGizmoSpace(0);
}

void LayoutViewer::removeGizmo() {
    if (!m_gizmo) return;
    // The editor may already have let go of the scene the gizmo was put in
    if (m_gizmoHolder) m_gizmoHolder->removeDrawable(m_gizmo.get());
    m_gizmo.reset();
    m_gizmoHolder = nullptr;
}

void LayoutViewer::sceneDestroyed() {
    if (m_tree) {
        gui::TreeNode* top = m_tree->getRootNode();
        top->clear();
        // clear removes only the rows below, so the top row's pointer to the dying root is wiped
        // separately.
        top->setData(0, gui::Any());
    }
    removeGizmo();
    // Nothing selected may outlive its scene, nor a panel that edits it
    m_node = nullptr;
    m_drawable = nullptr;
    m_nodeType = nullptr;
    clearDetails();
    notifySelection(nullptr, nullptr);
    // The listener is being destroyed by the caller, so it is only forgotten here; the next
    // refresh creates another.
    m_listener = nullptr;
    // Makes update notice a new scene that has children and rebuild the tree for it.
    m_childCount = 0;
}

// ---- steps ----

void LayoutViewer::update() {
    base::SceneNode* root = sceneRoot();
    if (!isVisible() || !root) return;
    // Comes before the selection is used, as the rebuild may change or drop it.
    if (root->getChildCount() != m_childCount) refresh();
    if (!m_nodeType || !checkSelection()) return;
    const vec3 world = m_node->getDerivedTransform().getTranslation();
    // Only the position is compared; a pure rotation or scaling does not get past this test.
    if (world != m_lastWorldPosition) {
        m_lastWorldPosition = world;
        m_nodeType->updateProperties(m_details);
        // During a drag the node follows the gizmo, so placing the gizmo from the node would work
        // against the drag.
        if (!m_gizmo || !m_gizmo->isDragging()) placeGizmo();
    }
    if (m_gizmo && m_gizmo->isDragging()) getEditor()->consumeInput(base::INPUT_MOUSE);
}

// Returns true only while a gizmo drag is running, including the press that starts it.
bool LayoutViewer::mouseEvent(const EditorInput& input) {
    base::SceneNode* root = sceneRoot();
    if (!isVisible() || !root || !input.mouse) return false;
    const base::Input::MouseState& mouse = *input.mouse;
    const int height = base::Game::getHeight();
    if (m_nodeType && checkSelection()) {
        m_nodeType->updateProperties(m_details);
        if (m_gizmo && getEditor()->getCamera()) {
            const bool moved = mouse.delta.x || mouse.delta.y;
            Gizmo::MouseRay ray;
            Gizmo::makeRay(ray, getEditor()->getCamera(), mouse.x, mouse.y, base::Game::getWidth(), height);
            // A drag can start only outside the GUI with the left button alone pressed, but once
            // running it continues over the GUI and ends wherever the button is released.
            if (!input.overGUI && mouse.pressed == base::MOUSE_LEFT)
                m_gizmo->beginDrag(ray);
            else if (mouse.released & base::MOUSE_LEFT)
                m_gizmo->endDrag();
            else if (moved && (!input.overGUI || m_gizmo->isDragging()))
                m_gizmo->drag(ray);
            // Without a drag the gizmo follows the node; with one the direction is reversed and
            // the node takes the gizmo's transform.
            if (!m_gizmo->isDragging()) {
                placeGizmo();
            } else if (moved) {
                m_node->setTransform(m_gizmo->getPosition(), m_gizmo->getOrientation(), m_gizmo->getScale());
            }
            if (m_gizmo->isDragging()) {
                moveToFront();
                // Leaves before picking, so that grabbing the gizmo does not also select what lies
                // behind it.
                return true;
            }
        }
    }
    if (!input.overGUI && mouse.pressed == base::MOUSE_LEFT && !(m_gizmo && m_gizmo->isDragging())) {
        // A click that hits nothing keeps the current selection.
        if (base::SceneNode* hit = getEditor()->pick(Point(mouse.x, mouse.y))) {
            selectNode(hit);
            getEditor()->cancelSelection(this);
        }
    }
    return false;
}

} // namespace editor
