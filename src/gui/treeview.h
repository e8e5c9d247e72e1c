#pragma once
// A tree of value rows with expand buttons, connector lines, one selection and
// a vertical scroll bar.
//
// Rows are virtualised: each layout pass walks only the subtrees that reach
// the visible band, using the visible-row count every node keeps of its
// subtree, and lends row widgets (clones of the "_item" part) from a pool to
// the nodes whose rows are shown. A 10 000-node tree therefore costs a few
// dozen widgets. Row widgets are valid only until the next layout; the pool
// takes them back when their nodes scroll out, collapse, leave the tree or
// are deleted, so no pool entry or selection ever outlives its node.
//
// Sub-widgets of a row named "_0" to "_9" show and edit value columns 0 to 9
// unless the application fills rows itself through eventUpdateItem.
//
// With "minrowwidth" set, a row never gets less than that width: rows too
// deep for a narrow tree stop indenting further, so their content and their
// controls stay inside the tree.
#include "delegate.h"
#include "gui/any.h"
#include "gui/widget.h"

#include <vector>

namespace gui {

class Button;
class Scrollbar;
class TreeView;

class TreeNode {
public:
    explicit TreeNode(const char* text = nullptr);
    ~TreeNode();
    TreeNode(const TreeNode&) = delete;
    TreeNode& operator=(const TreeNode&) = delete;

    // Value columns; column 0 is the row's text.
    const Any& getData(int column) const;
    const char* getText(int column = 0) const;
    void setData(int column, const Any& value);
    void setData(int column, const char* text);
    void setData(int column, bool value) { setData(column, Any(value)); }
    void setData(int column, int value) { setData(column, Any(value)); }
    void setData(int column, float value) { setData(column, Any(value)); }

    int size() const { return (int)m_children.size(); }
    TreeNode* getParent() const { return m_parent; }
    TreeNode* getChild(int index) const { return m_children[index]; }
    TreeNode* getLastChild() const { return m_children.empty() ? nullptr : m_children.back(); }
    std::vector<TreeNode*>::const_iterator begin() const { return m_children.begin(); }
    std::vector<TreeNode*>::const_iterator end() const { return m_children.end(); }
    bool isExpanded() const { return m_expanded; }
    bool isSelected() const { return m_selected; }
    TreeView* getTree() const { return m_tree; }
    int getDepth() const { return m_depth; }
    // Rows the subtree takes when laid out
    int getVisibleCount() const { return m_visibleCount; }
    // The row widget lent to this node by the last layout, or null
    Widget* getItem() const { return m_item; }

    // Takes ownership; a node with another parent leaves it first.
    void add(TreeNode* node) { insert(size(), node); }
    void insert(int index, TreeNode* node);
    // Hands the child's subtree to the caller; null for a bad index.
    TreeNode* remove(int index);
    TreeNode* removeChild(TreeNode* node);
    TreeNode* removeFromParent();
    int getIndex() const;
    void clear();

    void select();
    void expand(bool expand = true);
    void expandAll();
    void expandParents();
    void updateItem();

private:
    friend class TreeView;
    void attachTo(TreeNode* parent);
    void setTree(TreeView* tree);
    void passUp(int change);
    bool isHiddenRoot() const;

    TreeView* m_tree = nullptr;
    TreeNode* m_parent = nullptr;
    bool m_selected = false;
    bool m_expanded = false;
    int m_depth = 0;
    int m_visibleCount = 1;
    Widget* m_item = nullptr;
    std::vector<Any> m_values;
    std::vector<TreeNode*> m_children;
};

class TreeView : public Widget {
    GUI_WIDGET_TYPE(TreeView, Widget, "TreeView")
public:
    TreeView();
    ~TreeView() override;

    void draw() override;
    using Widget::setSize;
    void setSize(int width, int height) override;
    void initialise(Root* root, const PropertyMap& properties) override;
    void onMouseButton(const Point& local, int pressed, int released) override;
    void onMouseMove(const Point& last, const Point& now, int buttons) override;
    bool onMouseWheel(int delta) override;
    void copyData(const Widget* source) override;

    TreeNode* getRootNode() const { return m_rootNode; }
    TreeNode* getSelectedNode() const { return m_selectedNode; }
    // Takes ownership of the node and deletes the old root with its subtree.
    void setRootNode(TreeNode* node);
    void setShowRoot(bool show);
    void clearSelection();
    void expandAll();
    // Expands the node's ancestors and scrolls its row into view.
    void ensureVisible(TreeNode* node);
    void refreshItems();
    void updateItem(TreeNode* node, Widget* item);
    // Gives back the row widgets of a node's subtree to the pool.
    void releaseItem(TreeNode* node);
    TreeNode* getNodeAt(const Point& local);
    void updateLayout();
    void bindEvents(Widget* widget);
    int getRowHeight() const { return m_rowHeight; }
    int getIndent() const { return m_indent; }
    // Row widgets made so far, lent or free
    int getPoolSize() const { return (int)m_pool.size(); }
    int getShownRowCount() const { return (int)m_shownRows.size(); }
    Scrollbar* getScrollbar() const { return m_scroll; }

    Delegate<void(TreeView*, TreeNode*)> eventSelected;
    Delegate<void(TreeView*, TreeNode*)> eventExpanded;
    Delegate<void(TreeView*, TreeNode*)> eventCollapsed;
    Delegate<void(TreeView*, TreeNode*, int)> eventClicked;
    Delegate<void(TreeView*, TreeNode*, Widget*)> eventItemEdited;
    Delegate<void(TreeNode*, Widget*)> eventUpdateItem;

private:
    friend class TreeNode;
    struct PoolEntry {
        Widget* widget;
        TreeNode* node;
    };
    struct Row {
        TreeNode* node;
        int line;
    };

    void markDirty() { m_dirty = true; }
    // Empties the pool and deletes the row widgets in the client
    void dropRows(const Widget* item);
    int layoutNode(TreeNode* node, int y, int top, int bottom);
    // Frees the pool entries lent to the node itself (not its subtree).
    void forgetNode(TreeNode* node);
    void fixRootCount();
    int rowAt(const Point& clientPoint) const;
    Point toClient(const Point& local) const;
    Point rowOrigin(const TreeNode* node) const;
    // Where the row widget of a node at this depth starts in the client
    int rowX(int depth) const;
    bool onExpandButton(const TreeNode* node, const Point& clientPoint) const;
    void onScroll(Scrollbar*, int) { markDirty(); }
    // Row edits
    TreeNode* nodeOfRow(Widget* sub) const;
    void edit(Widget* sub, const Any& value);
    void buttonPressed(Button* sub);
    void checkChanged(Widget* sub, bool on);
    void textSubmitted(Widget* text);
    void textFocused(Widget* text);
    void textLeft(Widget* text);

    Scrollbar* m_scroll = nullptr;
    int m_rowHeight = 0;
    // Pixels per level, as the file gives them. Layout and drawing use
    // indent(): one level of more than MAX_INDENT is past any screen already,
    // and so sums of levels stay ints.
    static constexpr int MAX_INDENT = 1 << 20;
    int indent() const { return m_indent < -MAX_INDENT ? -MAX_INDENT : m_indent > MAX_INDENT ? MAX_INDENT : m_indent; }
    int m_indent = 0;
    int m_minRowWidth = 0; // least width a row keeps beside deep indents; 0: none
    bool m_hideRoot = false;
    int m_lineColour = (int)0xff808080u;
    uint8_t m_dragExpand = 0;
    Widget* m_expandButton = nullptr;
    TreeNode* m_rootNode = nullptr;
    TreeNode* m_selectedNode = nullptr;
    TreeNode* m_pressedNode = nullptr;
    std::vector<PoolEntry> m_pool;
    std::vector<Row> m_shownRows;
    std::vector<Point> m_lineEnds;
    int m_scrollOffset = 0;
    bool m_dirty = true;
};

} // namespace gui
