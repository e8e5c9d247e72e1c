/*
 * Shows a tree of nodes as scrolling rows, lending a small pool of row widgets to whichever nodes
 * are on screen. A node carries the number of rows its subtree shows, which insert, remove, clear
 * and expand keep current, so layout can skip a branch above the view without walking it.
 * Structural changes only mark the layout dirty; the next draw, press or lookup runs updateLayout,
 * which collects the nodes in view into m_shownRows, takes widgets back from nodes that left,
 * lends them to new ones and fills those through updateItem. Edits travel the other way: edit
 * finds the node through the pool entry that holds the row widget, stores the value and reports
 * it.
 */
#include "gui/treeview.h"
#include "gui/properties.h"

#include "basestring.h"
#include "gui/button.h"
#include "gui/font.h"
#include "gui/imagewidget.h"
#include "gui/label.h"
#include "gui/renderer/renderer.h"
#include "gui/root.h"
#include "gui/scrollbar.h"
#include "gui/skin.h"
#include "gui/spinbox.h"
#include "gui/textbox.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace gui {

// ---- nodes ----

TreeNode::TreeNode(const char* text) {
    if (text) m_values.emplace_back(base::String(text));
}

// Deletes the whole subtree but does not take this node out of its parent's list, so an attached
// node has to come out through remove first.
TreeNode::~TreeNode() {
    // Whether or not the row widget reference was already dropped, no pool
    // entry and no selection may keep pointing here.
    if (m_tree) m_tree->forgetNode(this);
    for (TreeNode* child : m_children) {
        child->m_parent = nullptr;
        delete child;
    }
}

// A column out of range gives one shared empty value. The reference points into m_values, so a
// setData that adds columns can invalidate it.
const Any& TreeNode::getData(int column) const {
    static const Any empty;
    return column >= 0 && column < (int)m_values.size() ? m_values[column] : empty;
}

// Null unless the column holds a base::String, so a bool or a number gives null here too. The
// pointer lives only as long as the stored value.
const char* TreeNode::getText(int column) const {
    const base::String* s = getData(column).cast<base::String>();
    return s ? s->c_str() : nullptr;
}

void TreeNode::setData(int column, const Any& value) {
    if (column < 0) return;
    // Columns skipped over become empty values: setting column 3 on a node with one value leaves 1
    // and 2 empty. A row already on screen keeps its old content until updateItem or refreshItems
    // runs.
    if ((int)m_values.size() <= column) m_values.resize(column + 1);
    m_values[column] = value;
}

// Null text is stored as an empty string, so getText then returns "" and not null.
void TreeNode::setData(int column, const char* text) { setData(column, Any(base::String(text ? text : ""))); }

bool TreeNode::isHiddenRoot() const { return !m_parent && m_tree && m_tree->m_hideRoot; }

// Adds a change in row count to the ancestors, stopping at the first collapsed one: its count
// leaves its children out, so nothing above it changes either. Opening a node with three leaf
// children passes 3 up.
void TreeNode::passUp(int change) {
    if (change == 0) return;
    for (TreeNode* p = m_parent; p && p->m_expanded; p = p->m_parent) p->m_visibleCount += change;
}

// Needs m_parent set beforehand, since the depth comes from it; the parent's depth is written
// before the children read it on the way down. Selection marks do not survive a move.
void TreeNode::setTree(TreeView* tree) {
    m_tree = tree;
    m_depth = m_parent ? m_parent->m_depth + 1 : 0;
    m_selected = false;
    for (TreeNode* child : m_children) child->setTree(tree);
}

void TreeNode::attachTo(TreeNode* parent) {
    // Leaving the old parent first takes the node's rows out of the old ancestors' counts. Adding
    // it to the new parent's list is left to insert.
    if (m_parent) m_parent->removeChild(this);
    m_parent = parent;
    setTree(parent->m_tree);
    if (m_tree) m_tree->markDirty();
}

void TreeNode::insert(int index, TreeNode* node) {
    if (!node || node == this) return;
    node->attachTo(this);
    // Clamped after attachTo, because a move within the same parent has just shortened the list:
    // with three children, moving the first to index 3 finds two left and puts it at 2, the end.
    index = std::clamp(index, 0, size());
    m_children.insert(m_children.begin() + index, node);
    // A collapsed parent counts just its own row, so its total stays as it is until expand sums
    // the children.
    if (m_expanded) {
        m_visibleCount += node->m_visibleCount;
        passUp(node->m_visibleCount);
    }
}

// Detaches a child with its subtree and hands it to the caller, who then owns it; an index out of
// range gives null. The order matters: counts, selection and lent rows are settled while the
// parent links still stand, as all three are found by walking them.
TreeNode* TreeNode::remove(int index) {
    if (index < 0 || index >= size()) return nullptr;
    TreeNode* child = m_children[index];
    if (m_expanded) {
        m_visibleCount -= child->m_visibleCount;
        passUp(-child->m_visibleCount);
    }
    if (TreeView* tree = m_tree) {
        // A selection anywhere in the subtree goes, not only on the child
        // itself: the caller may delete the subtree.
        for (TreeNode* s = tree->m_selectedNode; s; s = s->m_parent) {
            if (s == child) {
                tree->clearSelection();
                break;
            }
        }
        tree->releaseItem(child);
        tree->markDirty();
    }
    m_children.erase(m_children.begin() + index);
    child->m_parent = nullptr;
    child->setTree(nullptr);
    // An emptied node closes, matching expand, which refuses to open a childless one. The hidden
    // root stays open, or children inserted later would not be counted.
    if (m_children.empty() && !isHiddenRoot()) m_expanded = false;
    return child;
}

TreeNode* TreeNode::removeChild(TreeNode* node) {
    const auto it = std::find(m_children.begin(), m_children.end(), node);
    return it == m_children.end() ? nullptr : remove((int)(it - m_children.begin()));
}

TreeNode* TreeNode::removeFromParent() { return m_parent ? m_parent->removeChild(this) : nullptr; }

// A linear search among the siblings; -1 for a node without a parent.
int TreeNode::getIndex() const {
    if (!m_parent) return -1;
    const auto& list = m_parent->m_children;
    return (int)(std::find(list.begin(), list.end(), this) - list.begin());
}

void TreeNode::clear() {
    if (m_children.empty()) return;
    const int old = m_visibleCount;
    std::vector<TreeNode*> children;
    // The list is emptied before the children are deleted, so this node does not hold pointers to
    // dead children while their destructors call into the tree.
    children.swap(m_children);
    for (TreeNode* child : children) delete child;
    const bool hidden = isHiddenRoot();
    m_expanded = hidden;
    // An open node with four leaf children goes from 5 rows to 1 and passes -4 up; a collapsed one
    // had 1 already and passes nothing.
    m_visibleCount = hidden ? 0 : 1;
    // Ancestors still counted the old rows
    passUp(m_visibleCount - old);
    if (m_tree) {
        m_tree->markDirty();
        // Drops the tree's selection wherever it is, also outside this branch.
        m_tree->clearSelection();
    }
}

// Moves the selection here without firing eventSelected; the mouse handler fires that itself. A
// node outside a tree ignores the call.
void TreeNode::select() {
    if (!m_tree) return;
    m_tree->clearSelection();
    m_tree->m_selectedNode = this;
    if (m_item) m_item->setSelected(true);
    m_selected = true;
}

// Opens or closes the node and recounts its rows, without firing the expand or collapse events. A
// hidden root is forced open and a childless node closed, whatever was asked. Opening a node whose
// children show 1 and 3 rows takes it from 1 to 5 and passes 4 up.
void TreeNode::expand(bool want) {
    const bool hiddenRoot = isHiddenRoot();
    if (hiddenRoot)
        want = true;
    else if (m_children.empty())
        want = false;
    if (want == m_expanded) return;
    m_expanded = want;
    int count = hiddenRoot ? 0 : 1;
    if (want) {
        for (TreeNode* child : m_children) count += child->m_visibleCount;
    } else {
        // Only the node's side of the loan is cut here; the pool entry still names the child until
        // the next layout finds its widget hidden and frees it.
        for (TreeNode* child : m_children) child->m_item = nullptr;
    }
    const int change = count - m_visibleCount;
    m_visibleCount = count;
    passUp(change);
    if (m_tree) m_tree->markDirty();
}

void TreeNode::expandAll() {
    expand(true);
    for (TreeNode* child : m_children) child->expandAll();
}

void TreeNode::expandParents() {
    // Works from the nearest parent outwards: growth below a collapsed ancestor stops there, and
    // that ancestor sums the new counts when its own turn to open comes.
    for (TreeNode* p = m_parent; p; p = p->m_parent) p->expand(true);
}

void TreeNode::updateItem() {
    if (m_item && m_tree) m_tree->updateItem(this, m_item);
}

// ---- tree ----

TreeView::TreeView() { setRootNode(new TreeNode("root")); }

TreeView::~TreeView() {
    // The nodes go while the pool and the row list still exist, because their destructors call
    // back into forgetNode.
    delete m_rootNode;
    m_rootNode = nullptr;
}

// Clears the tree's pointers to a dying node. Shown rows are nulled and not erased, since a row's
// index is also its place on screen; code that reads m_shownRows therefore has to expect a null
// node.
void TreeView::forgetNode(TreeNode* node) {
    for (PoolEntry& e : m_pool)
        if (e.node == node) e.node = nullptr;
    node->m_item = nullptr;
    if (m_selectedNode == node) m_selectedNode = nullptr;
    if (m_pressedNode == node) m_pressedNode = nullptr;
    for (Row& row : m_shownRows)
        if (row.node == node) row.node = nullptr;
}

void TreeView::releaseItem(TreeNode* node) {
    // Every entry lent inside the subtree, also below a node whose own row
    // is not shown: a row scrolled off the top still has children on screen.
    for (PoolEntry& e : m_pool) {
        // Climbs from the lent node towards the root to see whether it lies under the given one,
        // so this has to run before the subtree's parent link is cut.
        for (TreeNode* n = e.node; n; n = n->m_parent) {
            if (n != node) continue;
            e.node->m_item = nullptr;
            e.node = nullptr;
            break;
        }
    }
}

// Recounts the root from its children, needed when the root's own row comes or goes without a
// change in expansion, which expand would pass over. An open root over children showing 1 and 2
// rows counts 4, or 3 when hidden.
void TreeView::fixRootCount() {
    TreeNode* root = m_rootNode;
    int count = m_hideRoot ? 0 : 1;
    if (root->m_expanded)
        for (TreeNode* child : root->m_children) count += child->m_visibleCount;
    root->m_visibleCount = count;
}

// Takes ownership of the node and deletes the old root with its subtree. The node is detached
// first, so a branch of the present tree can become its root without being deleted along with the
// rest.
void TreeView::setRootNode(TreeNode* node) {
    if (!node || node == m_rootNode) return;
    if (node->m_parent) node->removeFromParent();
    delete m_rootNode;
    m_rootNode = node;
    node->m_parent = nullptr;
    node->setTree(this);
    fixRootCount();
    if (m_hideRoot) node->expand(true);
    markDirty();
}

void TreeView::setShowRoot(bool show) {
    if (m_hideRoot == !show) return;
    m_hideRoot = !show;
    // The root's own row joins or leaves the count
    fixRootCount();
    if (m_hideRoot) m_rootNode->expand(true);
    markDirty();
}

// Leaves eventSelected unfired, so a caller that wants listeners told has to do it.
void TreeView::clearSelection() {
    TreeNode* node = m_selectedNode;
    if (!node) return;
    if (node->m_item) node->m_item->setSelected(false);
    node->m_selected = false;
    m_selectedNode = nullptr;
}

void TreeView::expandAll() { m_rootNode->expandAll(); }

void TreeView::setSize(int width, int height) {
    Widget::setSize(width, height);
    // A new size changes which rows fit and how wide stretched ones are.
    markDirty();
}

void TreeView::copyData(const Widget* source) {
    // Copies settings and not nodes. The root flag goes through setShowRoot so that the root's row
    // count follows it.
    if (const TreeView* t = cast<TreeView>(source)) {
        m_indent = t->m_indent;
        m_minRowWidth = t->m_minRowWidth;
        m_lineColour = t->m_lineColour;
        setShowRoot(!t->m_hideRoot);
    }
}

void TreeView::initialise(Root* root, const PropertyMap& properties) {
    Widget::initialise(root, properties);
    m_scroll = getTemplateWidget<Scrollbar>("_scroll");
    if (m_scroll) m_scroll->eventChanged.bind(this, &TreeView::onScroll);
    if (m_client != this) {
        m_client->setTangible(2);
        m_client->setSkin(nullptr);
    }
    m_expandButton = getTemplateWidget<Widget>("_expand");
    // The button serves as a pattern and is never shown itself: draw paints its skin at the rows
    // that have children, and onExpandButton tests the pointer against its rectangle.
    if (m_expandButton) m_expandButton->setVisible(false);

    Widget* item = getWidget<Widget>("_item");
    if (!item) item = getTemplateWidget<Widget>("_item");
    if (item) {
        item->setVisible(false);
        // Keeps the low four anchor bits, the ones compared with STRETCH when a row's width is
        // set.
        item->setAnchor(item->getAnchor() & 0x0f);
        m_rowHeight = item->getSize().y;
        dropRows(item);
        Widget* first = item;
        // An item that already sits in the client becomes the first row; otherwise a clone does.
        // Pool entry 0 is also what updateLayout clones when it needs more rows.
        if (item->getParent(true) != m_client) {
            first = item->clone();
            m_client->add(first);
        }
        m_pool.push_back({first, nullptr});
        bindEvents(first);
    } else if (m_skin && m_skin->getFont()) {
        // With no item widget the pool stays empty and draw writes column 0 as plain text, so the
        // font sets the row height.
        m_rowHeight = m_skin->getFont()->getTextSize("X", (float)m_skin->getFontSize()).y;
    }

    if (bool hide; readProperty(properties, getTypeName(), "hideroot", hide)) setShowRoot(!hide);
    // A clone keeps the indent it copied; only a new tree starts at 20
    if (!readProperty(properties, getTypeName(), "indent", m_indent) && m_indent == 0) m_indent = 20;
    // Row widths are pixels; a negative one is none
    if (int width = 0; readProperty(properties, getTypeName(), "minrowwidth", width, INT_MIN, 1 << 20))
        m_minRowWidth = std::max(0, width);
    // Only the '#' form is a colour here
    if (const char* v = properties.get("lines"))
        if (unsigned colour = 0; v[0] == '#' && readProperty(properties, getTypeName(), "lines", colour))
            m_lineColour = (int)colour;
    // Forces the top byte to full, so 0x00123456 becomes 0xff123456.
    m_lineColour |= (int)0xff000000u;
    markDirty();
}

// The rows are the client's widgets named as the item: those an earlier
// initialise made, or a copy brought from the tree it copies, go, so that the
// client holds only the rows the pool lends
void TreeView::dropRows(const Widget* item) {
    // Nodes let go of their row widgets before those widgets are deleted below.
    for (PoolEntry& e : m_pool)
        if (e.node) e.node->m_item = nullptr;
    m_pool.clear();
    // Collected first, so that nothing is deleted while the client's children are being walked.
    std::vector<Widget*> rows;
    for (int i = 0; i < m_client->getTemplateCount(); ++i) rows.push_back(m_client->getTemplateWidget((unsigned)i));
    for (Widget* child : *m_client) rows.push_back(child);
    for (Widget* row : rows)
        if (row != item && strcmp(row->getName(), item->getName()) == 0) delete row;
}

// ---- layout ----

int TreeView::layoutNode(TreeNode* node, int y, int top, int bottom) {
    // Appends the rows of this subtree that touch the span from top to bottom, in content pixels,
    // and returns the height used. A branch wholly above is skipped by its count: five rows of 20
    // at y 0 with top at 150 return 100 at once. Anything starting below bottom returns 0, as
    // later rows can't be seen either.
    const int rh = m_rowHeight;
    if (y + node->m_visibleCount * rh < top) return node->m_visibleCount * rh;
    if (y > bottom) return 0;
    if (top < y + rh) m_shownRows.push_back({node, 0});
    int height = rh;
    if (node->m_expanded && !node->m_children.empty()) {
        int lastOffset = 0;
        size_t lastRow = 0;
        for (TreeNode* child : node->m_children) {
            lastOffset = height;
            lastRow = m_shownRows.size();
            height += layoutNode(child, y + height, top, bottom);
        }
        // Length of the vertical line from the middle of the last child's row up to the bottom
        // edge of the parent's. With rows of 20 and three leaf children the last starts at 60, so
        // the line is 60 - 10 = 50 long.
        const int length = lastOffset - rh / 2;
        if (m_shownRows.size() > lastRow)
            m_shownRows[lastRow].line = length;
        else
            m_lineEnds.push_back(Point(rowX(node->m_depth + 1) - indent() + (m_hideRoot ? indent() : 0), length));
    }
    return height;
}

void TreeView::updateLayout() {
    const int rh = m_rowHeight;
    const int view = m_client->getSize().y;
    if (m_scroll) {
        const int content = m_rootNode->m_visibleCount * rh;
        // With 400 pixels of rows in a view of 100 the range is 0 to 300 and the block 0.25;
        // content that fits gives an empty range and a block of 1.
        m_scroll->setRange(0, std::max(content - view, 0), 16);
        m_scroll->setBlockSize(content > view ? (float)view / (float)content : 1.f);
    }
    const int offset = m_scroll ? m_scroll->getValue() : 0;
    const int bottom = offset + view;
    m_shownRows.clear();
    m_lineEnds.clear();
    for (PoolEntry& e : m_pool) e.widget->setVisible(false);

    // Without a row height there are no rows to show
    if (rh > 0) {
        if (!m_hideRoot) {
            layoutNode(m_rootNode, 0, offset, bottom);
        } else {
            int y = 0;
            for (TreeNode* child : m_rootNode->m_children) y += layoutNode(child, y, offset, bottom);
        }
    }
    // Where the first shown row starts, zero or less: rows of 20 scrolled by 50 begin with the
    // third row, at 40 - 50 = -10.
    m_scrollOffset = rh > 0 ? rh * (offset / rh) - offset : 0;
    // Cleared before the rows are filled, so that a change made by a fill handler shows up as
    // dirty again in the loop below.
    m_dirty = false;
    if (m_pool.empty()) return;

    std::vector<TreeNode*> needing;
    // Nodes that still hold a widget keep it, content included, so scrolling by one row fills one
    // widget and not a whole page.
    for (const Row& row : m_shownRows) {
        if (row.node->m_item)
            row.node->m_item->setVisible(true);
        else
            needing.push_back(row.node);
    }
    // Visibility now marks the entries in use: a hidden one that still names a node belongs to a
    // row that left the view, and is freed for lending.
    for (PoolEntry& e : m_pool) {
        if (e.widget->isVisible() || !e.node) continue;
        e.node->m_item = nullptr;
        e.node = nullptr;
    }
    size_t next = 0;
    // Rows stretched across take the client's room less their indent, also
    // below nothing, so that what they hold comes back with the room
    const int clientWidth = m_client->getSizeInRoom().x;
    for (TreeNode* node : needing) {
        // A fill handler that changed the tree made these rows stale; the
        // next draw or press lays out again.
        if (m_dirty) return;
        while (next < m_pool.size() && m_pool[next].node) ++next;
        // No free entry is left, so the pool grows by a clone. Entries stay in the pool when the
        // view shrinks and are lent again later.
        if (next == m_pool.size()) {
            Widget* widget = m_pool[0].widget->clone();
            m_client->add(widget);
            m_pool.push_back({widget, nullptr});
            bindEvents(widget);
        }
        // Taken after the push_back above, which may move the entries.
        PoolEntry& e = m_pool[next];
        e.node = node;
        node->m_item = e.widget;
        e.widget->setVisible(true);
        e.widget->setSelected(node->m_selected);
        if ((e.widget->getAnchor() & 15) == STRETCH) e.widget->setSizeInRoom(clientWidth - rowX(node->m_depth), rh);
        updateItem(node, e.widget);
    }
    for (size_t i = 0; i < m_shownRows.size(); ++i) {
        const TreeNode* node = m_shownRows[i].node;
        // A node deleted by a fill handler has left a null here.
        if (!node || !node->m_item) continue;
        Widget* item = node->m_item;
        const int x = rowX(node->m_depth);
        item->setPosition(x, m_scrollOffset + rh * (int)i);
        // A row kept from the last layout stretched with the client; one held
        // at its least width stays so
        if (m_minRowWidth > 0 && (item->getAnchor() & 15) == STRETCH && item->getSizeInRoom().x != clientWidth - x)
            item->setSizeInRoom(clientWidth - x, rh);
    }
}

// Refills the rows in view. Needed after data changes, since layout fills only rows it has newly
// lent.
void TreeView::refreshItems() {
    if (m_dirty) updateLayout();
    for (const Row& row : m_shownRows)
        if (row.node && row.node->m_item) updateItem(row.node, row.node->m_item);
}

void TreeView::ensureVisible(TreeNode* node) {
    if (!node || node->m_tree != this) return;
    // A node already among the shown rows causes no scrolling, even when the view's edge cuts its
    // row.
    if (!m_dirty)
        for (const Row& row : m_shownRows)
            if (row.node == node) return;
    node->expandParents();
    // Laid out again before scrolling, so that the scrollbar's range takes in the rows just
    // opened.
    if (m_dirty) updateLayout();
    int index = 0;
    // Each step up adds one for the parent's row and the rows shown by earlier siblings. A third
    // child of the root, after siblings showing 1 and 4 rows, gets 1 + 1 + 4 = 6, or 5 with the
    // root hidden.
    for (const TreeNode* n = node; n->m_parent; n = n->m_parent) {
        index += 1;
        for (const TreeNode* sibling : n->m_parent->m_children) {
            if (sibling == n) break;
            index += sibling->m_visibleCount;
        }
    }
    if (m_hideRoot) index -= 1;
    if (!m_scroll) return;
    const int top = index * m_rowHeight, bottom = top + m_rowHeight;
    const int view = m_client->getSize().y;
    // Scrolls no further than needed: in a view of 100 at offset 0, a row from 120 to 140 moves
    // the offset to 40.
    if (top < m_scroll->getValue()) m_scroll->setValue(top);
    if (m_scroll->getValue() < bottom - view) m_scroll->setValue(bottom - view);
}

// ---- input ----

Point TreeView::toClient(const Point& local) const {
    // Rows are drawn from the client's corner, so they are hit from there too
    return local - getClientRect().position();
}

// Gives an index into m_shownRows, not a row number in the whole tree. With rows of 20 and an
// offset of -10, a point at 12 is 22 down and hits row 1.
int TreeView::rowAt(const Point& p) const {
    if (m_rowHeight <= 0) return -1;
    const int y = p.y - m_scrollOffset;
    // Tested before the division, which would round a small negative up to row 0.
    if (y < 0) return -1;
    const int row = y / m_rowHeight;
    return row < (int)m_shownRows.size() ? row : -1;
}

// The left edge of the indent before the row's widget, where its button and lines go; callers use
// just the x.
Point TreeView::rowOrigin(const TreeNode* node) const { return Point(rowX(node->m_depth) - indent(), 0); }

// Where a row's widget starts, leaving one indent for the button. With an indent of 20, depth 2
// starts at 60, or at 40 when the root is hidden.
int TreeView::rowX(int depth) const {
    // Deep trees of wide indents go far past any screen: they stop there
    const long long deep = (long long)indent() * ((long long)depth + 1) - (m_hideRoot ? indent() : 0);
    const int x = layoutPixels(deep);
    if (m_minRowWidth <= 0) return x;
    // A row too deep for the room left beside it starts where it still gets
    // its least width, so that what it shows is never pushed past the edge;
    // the shallowest rows keep their place whatever the width
    const int first = m_hideRoot ? 0 : indent();
    // With an indent of 20, a least width of 100 and a client of 200, a row at depth 9 would start
    // at 200 and is held at 100. In a client of 90 the room left is -10, and the row starts at 20
    // instead.
    return std::max(std::min(x, m_client->getSize().x - m_minRowWidth), std::min(x, first));
}

bool TreeView::onExpandButton(const TreeNode* node, const Point& p) const {
    if (!m_expandButton || m_rowHeight <= 0) return false;
    // The remainder brings the point into its own row. Callers have found the row first, so the
    // value is not negative, and they check for children themselves.
    const Point inRow(p.x - rowOrigin(node).x, (p.y - m_scrollOffset) % m_rowHeight);
    return m_expandButton->getRect().contains(inRow);
}

TreeNode* TreeView::getNodeAt(const Point& local) {
    if (m_dirty) updateLayout();
    const int row = rowAt(toClient(local));
    return row < 0 ? nullptr : m_shownRows[row].node;
}

void TreeView::onMouseButton(const Point& local, int pressed, int released) {
    if (m_dirty) updateLayout();
    // A press or release ends any sweep over the expand buttons; a press on a button starts a new
    // one below.
    m_dragExpand = 0;
    const Point p = toClient(local);
    const int row = rowAt(p);
    TreeNode* node = row < 0 ? nullptr : m_shownRows[row].node;
    if (!node) {
        // The event fires before the selection is cleared, so a handler can still see what was
        // selected. Selecting a node below keeps the same order.
        if (m_selectedNode && pressed == 1) {
            if (eventSelected) eventSelected(this, nullptr);
            clearSelection();
        }
        Widget::onMouseButton(local, pressed, released);
        return;
    }
    const bool onButton = m_expandButton && onExpandButton(node, p);
    // Handlers may delete the node; its destructor clears this pointer.
    m_pressedNode = node;
    if (pressed == 1) {
        if (onButton && !node->m_children.empty()) {
            const bool expanding = !node->m_expanded;
            node->expand(expanding);
            // The sweep repeats what this press did: 1 opens and 2 closes the nodes whose buttons
            // the pointer then passes over.
            m_dragExpand = expanding ? 1 : 2;
            if (expanding && eventExpanded) eventExpanded(this, node);
            if (!expanding && eventCollapsed) eventCollapsed(this, node);
        } else if (p.x - rowOrigin(node).x >= 1 && !node->m_selected) {
            if (eventSelected) eventSelected(this, node);
            // Select only a node that is still in this tree
            if (m_pressedNode && m_pressedNode->m_tree == this) node->select();
        }
    }
    if (pressed && eventClicked && !onButton && m_pressedNode) eventClicked(this, node, pressed);
    m_pressedNode = nullptr;
    Widget::onMouseButton(local, pressed, released);
}

void TreeView::onMouseMove(const Point& last, const Point& now, int buttons) {
    if (m_dragExpand) {
        // The previous step of the sweep may have opened or closed a branch and moved the rows
        // under the pointer.
        if (m_dirty) updateLayout();
        const Point p = toClient(now);
        const int row = rowAt(p);
        TreeNode* node = row < 0 ? nullptr : m_shownRows[row].node;
        const bool target = m_dragExpand == 1;
        if (node && !node->m_children.empty() && node->m_expanded != target && onExpandButton(node, p)) {
            node->expand(target);
            if (target && eventExpanded) eventExpanded(this, node);
            if (!target && eventCollapsed) eventCollapsed(this, node);
        }
    }
    Widget::onMouseMove(last, now, buttons);
}

bool TreeView::onMouseWheel(int delta) {
    if (!m_scroll) return false;
    // A positive delta scrolls towards the top.
    m_scroll->setValue(m_scroll->getValue() - m_scroll->getStep() * delta);
    markDirty();
    Widget::onMouseWheel(delta);
    return true;
}

// ---- drawing ----

void TreeView::draw() {
    if (!isVisible()) return;
    drawSkin();
    if (m_dirty) updateLayout();
    if (m_shownRows.empty() || !m_root || !m_root->getRenderer()) return;
    Renderer* r = m_root->getRenderer();
    // The renderer's transform is shared, so it is put back before the children draw; the clip
    // pushed below is popped there as well.
    const Transform saved = r->getTransform();
    r->setTransform(m_transform);
    const Rect client = getClientRect();
    r->pushClip(client);
    const int rh = m_rowHeight;
    const int indent = this->indent();
    const Point o(client.x - (m_hideRoot ? indent : 0), client.y + m_scrollOffset);
    Point c(3, rh / 2);
    // The point where a row's lines meet: the middle of the expand button, or a default near the
    // left edge without one.
    if (m_expandButton)
        c = m_expandButton->getPosition() + Point(m_expandButton->getSize().x / 2, m_expandButton->getSize().y / 2);

    for (size_t i = 0; i < m_shownRows.size(); ++i) {
        const Row& row = m_shownRows[i];
        if (!row.node) continue;
        const int d = row.node->m_depth;
        const int x = client.x + c.x + rowX(d) - indent, y = o.y + c.y + rh * (int)i;
        // The horizontal stub runs from the meeting point to the row's widget; the vertical line
        // rises from the same point by the length layoutNode worked out.
        if (indent > c.x) r->drawRect(Rect(x, y, indent - c.x, 1), m_lineColour);
        if (row.line) r->drawRect(Rect(x, y - row.line, 1, row.line), m_lineColour);
    }
    const int end = o.y + rh * (int)m_shownRows.size();
    // Lines whose last child added no row are drawn up from below the last shown row. With a
    // hidden root, layoutNode added an indent that o.x takes off again, which puts them in the
    // same column as the rows' own lines.
    for (const Point& e : m_lineEnds) r->drawRect(Rect(o.x + c.x + e.x, end - e.y, 1, e.y), m_lineColour);

    if (m_expandButton && m_expandButton->getSkin()) {
        const Skin* skin = m_expandButton->getSkin();
        const Rect& b = m_expandButton->getRect();
        const int colour = m_expandButton->getColour();
        for (size_t i = 0; i < m_shownRows.size(); ++i) {
            const TreeNode* node = m_shownRows[i].node;
            if (!node || node->m_children.empty()) continue;
            const int state = node->m_expanded ? 4 : 0;
            // A colour of -1 leaves the tint to the skin's state. The buttons come after the lines
            // and so cover the point where these meet.
            const int tint = colour == -1 ? skin->getState(state).backColour : colour;
            r->drawSkin(skin,
                        Rect(b.x + client.x + rowX(node->m_depth) - indent, b.y + o.y + rh * (int)i, b.width, b.height),
                        tint, state);
        }
    }
    if (m_pool.empty() && m_skin) {
        for (size_t i = 0; i < m_shownRows.size(); ++i) {
            const TreeNode* node = m_shownRows[i].node;
            if (const char* text = node ? node->getText(0) : nullptr)
                r->drawText(Point(client.x + rowX(node->m_depth), o.y + rh * (int)i), text, -1, m_skin,
                            node->m_selected ? 4 : 0);
        }
    }
    r->popClip();
    r->setTransform(saved);
    drawChildren();
}

// ---- row widgets ----

// A column number from a sub-widget name "_0" to "_9", else -1
static int columnOf(const Widget* w) {
    const char* name = w->getName();
    return name[0] == '_' && name[1] >= '0' && name[1] <= '9' && !name[2] ? name[1] - '0' : -1;
}

// Puts a column's value into a widget according to the widget's type; an empty value returns with
// the widget untouched.
static void showValue(Widget* w, const Any& value) {
    if (value.isEmpty()) return;
    if (w->getType() == Checkbox::staticType()) {
        static_cast<Checkbox*>(w)->setChecked(value.get<bool>(false));
        return;
    }
    const char* text = value.get<const char*>(nullptr);
    // Text may be held as a plain pointer or as a base::String, and both are accepted.
    if (!text)
        if (const base::String* s = value.cast<base::String>()) text = s->c_str();
    if (Label* label = Widget::cast<Label>(w))
        label->setCaption(text ? text : "");
    else if (Textbox* box = Widget::cast<Textbox>(w))
        box->setText(text);
    else if (Image* image = Widget::cast<Image>(w)) {
        // Text names the image; otherwise the value is read as an image index, with -1 as the
        // fallback.
        if (text)
            image->setImage(text);
        else
            image->setImage(value.get<int>(-1));
    }
}

void TreeView::updateItem(TreeNode* node, Widget* item) {
    // A handler replaces the default filling entirely, and edit then leaves the node's data to it
    // as well.
    if (eventUpdateItem) {
        eventUpdateItem(node, item);
        return;
    }
    // A row made from a template holds its column widgets as parts, which
    // are bound for edits as well, so they are filled too.
    std::vector<Widget*> children(item->begin(), item->end());
    if (item->getType() == Widget::staticType())
        for (int i = 0; i < item->getTemplateCount(); ++i) children.push_back(item->getTemplateWidget((unsigned)i));
    // A row without parts shows column 0 itself; otherwise a part named "_2" shows column 2, and
    // parts with other names are left alone.
    if (children.empty()) {
        showValue(item, node->getData(0));
        return;
    }
    for (Widget* child : children) {
        const int column = columnOf(child);
        if (column >= 0) showValue(child, node->getData(column));
    }
}

void TreeView::bindEvents(Widget* widget) {
    // Tested before Button because a checkbox is a button too: bound as a plain one, it would
    // report true on a press and not its checked state.
    if (Checkbox* box = cast<Checkbox>(widget))
        box->eventChanged.bind([this](Button* b) { checkChanged(b, static_cast<Checkbox*>(b)->isChecked()); });
    else if (Button* button = cast<Button>(widget))
        button->eventPressed.bind(this, &TreeView::buttonPressed);
    else if (Spinbox* spin = cast<Spinbox>(widget))
        spin->eventChanged.bind([this](Spinbox* s, int v) { edit(s, Any(v)); });
    else if (SpinboxFloat* spin = cast<SpinboxFloat>(widget))
        spin->eventChanged.bind([this](SpinboxFloat* s, float v) { edit(s, Any(v)); });
    else if (Textbox* text = cast<Textbox>(widget)) {
        // Typing is not reported as it happens: Return moves the focus away, and the focus loss
        // delivers the edit once.
        text->eventSubmit.bind([this](Textbox* t) { textSubmitted(t); });
        text->eventGainedFocus.bind(this, &TreeView::textFocused);
        text->eventLostFocus.bind(this, &TreeView::textLeft);
    }
    for (Widget* child : *widget) bindEvents(child);
    if (widget->getType() == Widget::staticType())
        for (int i = 0; i < widget->getTemplateCount(); ++i) bindEvents(widget->getTemplateWidget((unsigned)i));
}

TreeNode* TreeView::nodeOfRow(Widget* sub) const {
    // Climbs from the part to the widget that sits directly in the client or the tree, then looks
    // that up in the pool. A widget outside the rows, or a row not lent, gives null.
    Widget* row = sub;
    while (row && row->getParent(true) != m_client && row->getParent(true) != this) row = row->getParent(true);
    if (!row) return nullptr;
    for (const PoolEntry& e : m_pool)
        if (e.widget == row) return e.node;
    return nullptr;
}

void TreeView::edit(Widget* sub, const Any& value) {
    TreeNode* node = nodeOfRow(sub);
    if (!node) return;
    const char* name = sub->getName();
    // Stores the value under the column in the part's name, "_3" being column 3, unless an update
    // handler is set. The edit event fires in both cases.
    if (!eventUpdateItem && name[0] == '_' && name[1] >= '0' && name[1] <= '9' && !name[2])
        node->setData(name[1] - '0', value);
    if (eventItemEdited) eventItemEdited(this, node, sub);
}

void TreeView::buttonPressed(Button* sub) { edit(sub, Any(true)); }
void TreeView::checkChanged(Widget* sub, bool on) { edit(sub, Any(on)); }
// The edit ends through the focus loss that follows
void TreeView::textSubmitted(Widget* text) {
    if (Widget* parent = text->getParent(true)) parent->setFocus();
}

void TreeView::textFocused(Widget* text) {
    // Typing into a row selects its node, without firing eventSelected.
    if (TreeNode* node = nodeOfRow(text)) node->select();
}

void TreeView::textLeft(Widget* w) {
    Textbox* text = static_cast<Textbox*>(w);
    // The text is copied into a string value before the box is touched again; no text counts as an
    // empty string.
    edit(text, Any(base::String(text->getText() ? text->getText() : "")));
    // Takes the caret to the start and drops the selection, so that no highlight stays in a box
    // without focus.
    text->select(0, 0, false);
}

} // namespace gui
