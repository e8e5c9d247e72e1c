// Tree views without a renderer: the visible-row counts under every kind of
// change, virtualised layout of a large tree, mouse presses and drags on rows
// and expand buttons, scrolling into view, and selections and pooled row
// widgets that must never outlive their nodes.
#include "gui/button.h"
#include "gui/root.h"
#include "gui/scrollbar.h"
#include "gui/spinbox.h"
#include "gui/textbox.h"
#include "gui/treeview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using gui::PropertyMap;
using gui::Root;
using gui::Scrollbar;
using gui::TreeNode;
using gui::TreeView;
using gui::Widget;

namespace {

template<class T = Widget> T* treePart(Widget* parent, const char* name, const Rect& r) {
    T* p = new T();
    p->setName(name);
    p->markAsTemplateChild();
    p->setBounds(r);
    parent->add(p);
    return p;
}

// A 200 x 210 tree: a client inset by 5 pixels (190 x 200: ten 20-pixel
// rows), a scroll bar beside it, an expand button at (2, 4) of each row and
// rows 100 wide stretched to the client's width.
struct TreeFixture {
    Root root{640, 480};
    TreeView* tree = new TreeView();
    Scrollbar* bar;
    Widget* client;
    std::string log;

    explicit TreeFixture(std::initializer_list<std::pair<const char*, const char*>> props = {}, bool withItem = true) {
        root.getRootWidget()->add(tree);
        tree->setSize(216, 210);
        client = treePart(tree, "_client", Rect(5, 5, 190, 200));
        bar = treePart<Scrollbar>(tree, "_scroll", Rect(200, 5, 16, 200));
        treePart(bar, "_block", Rect(0, 0, 16, 16));
        PropertyMap none(8);
        bar->initialise(&root, none);
        treePart(tree, "_expand", Rect(2, 4, 12, 12));
        if (withItem) {
            Widget* item = treePart(tree, "_item", Rect(0, 0, 100, 20));
            item->setAnchor("lr");
            item->setTangible(2); // presses on a row reach the tree
        }
        PropertyMap map(8);
        for (auto& kv : props) map[kv.first] = kv.second;
        tree->initialise(&root, map);
        tree->eventSelected.bind([this](TreeView*, TreeNode* n) { log += "selected " + name(n) + " "; });
        tree->eventExpanded.bind([this](TreeView*, TreeNode* n) { log += "expanded " + name(n) + " "; });
        tree->eventCollapsed.bind([this](TreeView*, TreeNode* n) { log += "collapsed " + name(n) + " "; });
        tree->eventClicked.bind([this](TreeView*, TreeNode* n, int mask) {
            log += "clicked " + name(n) + " " + std::to_string(mask) + " ";
        });
    }
    static std::string name(const TreeNode* n) { return n ? (n->getText() ? n->getText() : "?") : "null"; }

    // Presses and releases at a point of the tree, as the root delivers it
    void click(const Point& p, int mask = 1) {
        tree->setFocus();
        tree->onMouseButton(p, mask, 0);
        tree->onMouseButton(p, 0, mask);
    }
    // A point in the row shown at index i, x pixels into the client
    Point atRow(int i, int x) const { return Point(5 + x, 5 + 20 * i + 10); }
    std::vector<std::string> shown() {
        std::vector<std::string> names;
        for (int i = 0;; ++i) {
            TreeNode* n = tree->getNodeAt(atRow(i, 50));
            if (!n) break;
            names.push_back(name(n));
        }
        return names;
    }
};

TreeNode* node(TreeNode* parent, const char* text) {
    TreeNode* n = new TreeNode(text);
    parent->add(n);
    return n;
}

// The count each node should have, recounted from scratch.
int recount(const TreeNode* n, bool hiddenRoot) {
    int count = hiddenRoot ? 0 : 1;
    if (n->isExpanded())
        for (const TreeNode* c : *n) count += recount(c, false);
    return count;
}
void checkCounts(const TreeNode* n, bool hiddenRoot, const std::string& step) {
    ASSERT_EQ(n->getVisibleCount(), recount(n, hiddenRoot)) << step << " at " << (n->getText() ? n->getText() : "");
    for (const TreeNode* c : *n) checkCounts(c, false, step);
}

TEST(TreeView, VisibleCountsStayTrueThroughRandomChanges) {
    for (bool hide : {false, true}) {
        TreeFixture f({{"hideroot", hide ? "1" : "0"}});
        std::vector<TreeNode*> nodes{f.tree->getRootNode()};
        std::vector<TreeNode*> detached;
        srand(7);
        for (int step = 0; step < 3000; ++step) {
            TreeNode* n = nodes[rand() % nodes.size()];
            const int op = rand() % 10;
            std::string what = std::to_string(step) + " op " + std::to_string(op);
            if (op < 4) {
                TreeNode* c = new TreeNode("n");
                n->insert(rand() % (n->size() + 1), c);
                nodes.push_back(c);
            } else if (op < 6) {
                n->expand(rand() % 2);
            } else if (op == 6 && n->size()) {
                // Out of the tree, then deleted with its subtree
                TreeNode* c = n->remove(rand() % n->size());
                std::vector<TreeNode*> gone{c};
                for (size_t i = 0; i < gone.size(); ++i)
                    for (TreeNode* g : *gone[i]) gone.push_back(g);
                for (TreeNode* g : gone) nodes.erase(std::find(nodes.begin(), nodes.end(), g));
                delete c;
            } else if (op == 7 && n->getParent() && nodes.size() > 2) {
                // Moved under another node that is not inside it
                TreeNode* to = nodes[rand() % nodes.size()];
                bool inside = false;
                for (TreeNode* a = to; a; a = a->getParent()) inside |= a == n;
                if (!inside) to->add(n);
            } else if (op == 8 && rand() % 20 == 0) {
                std::vector<TreeNode*> gone;
                for (TreeNode* c : *n) gone.push_back(c);
                for (size_t i = 0; i < gone.size(); ++i)
                    for (TreeNode* g : *gone[i]) gone.push_back(g);
                for (TreeNode* g : gone) nodes.erase(std::find(nodes.begin(), nodes.end(), g));
                n->clear();
            } else if (op == 9) {
                n->select();
            }
            checkCounts(f.tree->getRootNode(), hide, what);
            if (HasFatalFailure()) return;
            if (step % 100 == 0) f.tree->updateLayout(); // lends and reclaims row widgets as it goes
        }
        EXPECT_TRUE(f.tree->getRootNode()->isExpanded() || !hide) << "a hidden root never collapses";
    }
}

TEST(TreeView, CountsFollowExpansionUpOnlyAsFarAsTheChainIsExpanded) {
    TreeFixture f;
    TreeNode* root = f.tree->getRootNode();
    EXPECT_EQ(f.shown(), std::vector<std::string>{"root"}) << "a new tree shows its root, collapsed";
    TreeNode* a = node(root, "a");
    TreeNode* b = node(a, "b");
    node(b, "c");
    EXPECT_EQ(root->getVisibleCount(), 1) << "a child of a collapsed node adds nothing";
    EXPECT_FALSE(b->isExpanded());
    b->expand();
    EXPECT_EQ(b->getVisibleCount(), 2);
    EXPECT_EQ(root->getVisibleCount(), 1) << "the walk stops at the collapsed root";
    root->expandAll();
    EXPECT_EQ(root->getVisibleCount(), 4);
    EXPECT_EQ(f.shown(), (std::vector<std::string>{"root", "a", "b", "c"}));
    // Removing the last child collapses the parent
    delete b->remove(0);
    EXPECT_FALSE(b->isExpanded());
    EXPECT_EQ(root->getVisibleCount(), 3);
    a->clear();
    EXPECT_FALSE(a->isExpanded());
    EXPECT_EQ(root->getVisibleCount(), 2);

    // A hidden root: its children are the top rows and it cannot collapse
    f.tree->setShowRoot(false);
    node(root, "d");
    EXPECT_EQ(f.shown(), (std::vector<std::string>{"a", "d"}));
    root->expand(false);
    EXPECT_TRUE(root->isExpanded());
    EXPECT_EQ(root->getVisibleCount(), 2);
    root->clear();
    EXPECT_TRUE(root->isExpanded());
    EXPECT_EQ(root->getVisibleCount(), 0);
    EXPECT_TRUE(f.shown().empty());
}

TEST(TreeView, ALargeTreeBuildsRowsOnlyForTheVisibleBand) {
    TreeFixture f({{"hideroot", "1"}});
    TreeNode* root = f.tree->getRootNode();
    // 100 groups of 99 leaves: 10 000 nodes
    for (int g = 0; g < 100; ++g) {
        TreeNode* group = node(root, ("g" + std::to_string(g)).c_str());
        for (int i = 0; i < 99; ++i) node(group, ("g" + std::to_string(g) + "." + std::to_string(i)).c_str());
    }
    f.tree->expandAll();
    EXPECT_EQ(root->getVisibleCount(), 10000);
    f.tree->updateLayout();
    EXPECT_EQ(f.bar->getRange().second, 10000 * 20 - 200);
    EXPECT_EQ(f.tree->getShownRowCount(), 11) << "ten rows and the one touching the bottom edge";
    EXPECT_LE(f.tree->getPoolSize(), f.tree->getShownRowCount() + 1);

    struct Case {
        int scroll;        // scroll bar value
        const char* first; // the first row shown
        int firstRowTop;   // where its widget sits in the client
    };
    const Case cases[] = {
        {0, "g0", 0},
        {20 * 100, "g1", 0},
        {20 * 150 + 7, "g1.49", -7},
        {20 * 9990, "g99.89", 0},
        {20 * 9999, "g99.89", 0}, // clamped to the end of the range
    };
    for (const Case& c : cases) {
        f.bar->setValue(c.scroll);
        EXPECT_EQ(f.tree->getNodeAt(Point(50, 5)) ? f.tree->getNodeAt(Point(50, 5))->getText() : "",
                  std::string(c.first))
            << c.scroll;
        TreeNode* first = f.tree->getNodeAt(Point(50, 5));
        ASSERT_NE(first, nullptr);
        ASSERT_NE(first->getItem(), nullptr);
        EXPECT_EQ(first->getItem()->getPosition().y, c.firstRowTop) << c.scroll;
        EXPECT_TRUE(first->getItem()->isVisible());
        EXPECT_LE(f.tree->getPoolSize(), 12) << "scrolling reuses the same few row widgets";
    }
    // The wheel moves 16 pixels a step and the first row may be partly hidden
    f.bar->setValue(0);
    EXPECT_TRUE(f.tree->onMouseWheel(-1));
    EXPECT_EQ(f.bar->getValue(), 16);
    f.tree->updateLayout();
    EXPECT_EQ(f.tree->getNodeAt(Point(50, 5))->getItem()->getPosition().y, -16);
    // Rows are stretched to the client's width less their indentation
    EXPECT_EQ(f.tree->getNodeAt(Point(50, 5))->getItem()->getSize().x, 170);
    EXPECT_EQ(f.tree->getNodeAt(Point(50, 25))->getItem()->getRect(), Rect(40, 4, 150, 20));
}

TEST(TreeView, PressesSelectExpandAndReportClicks) {
    struct Case {
        int row; // -1: below the rows
        int x;   // pixels into the row's indentation
        int mask;
        const char* log;
        const char* selectedAfter;
    };
    // Rows: root, a (selected, with child a1 expanded), b (collapsed, with child)
    const Case cases[] = {
        {2, 60, 1, "selected a1 clicked a1 1 ", "a1"},
        {1, 60, 1, "clicked a 1 ", "a"}, // already selected: no selected event
        {3, 60, 1, "selected b clicked b 1 ", "b"},
        {3, 60, 4, "clicked b 4 ", "a"},   // another button: no selection change
        {3, 60, 5, "clicked b 5 ", "a"},   // several buttons
        {-1, 60, 1, "selected null ", ""}, // empty space clears the selection
        {-1, 60, 4, "", "a"},
        {3, 22, 1, "expanded b ", "a"}, // b's expand button: no click event
        {1, 22, 1, "collapsed a ", "a"},
        {3, 0, 1, "clicked b 1 ", "a"}, // left of the row's first pixel: no selection
    };
    for (const Case& c : cases) {
        TreeFixture f;
        TreeNode* root = f.tree->getRootNode();
        TreeNode* a = node(root, "a");
        node(a, "a1");
        node(node(root, "b"), "b1");
        root->expand();
        a->expand();
        a->select();
        f.log.clear();
        const Point p = c.row < 0 ? Point(50, 190) : f.atRow(c.row, c.x);
        f.click(p, c.mask);
        const std::string what = std::to_string(c.row) + "," + std::to_string(c.x) + " mask " + std::to_string(c.mask);
        EXPECT_EQ(f.log, c.log) << what;
        EXPECT_EQ(TreeFixture::name(f.tree->getSelectedNode()), *c.selectedAfter ? c.selectedAfter : "null") << what;
        if (TreeNode* s = f.tree->getSelectedNode()) {
            EXPECT_TRUE(s->isSelected());
            if (s->getItem()) { EXPECT_TRUE(s->getItem()->isSelected()); }
        }
    }
}

TEST(TreeView, DraggingFromAnExpandButtonCollapsesTheButtonsItCrosses) {
    TreeFixture f({{"hideroot", "1"}});
    TreeNode* root = f.tree->getRootNode();
    for (const char* name : {"a", "b", "c", "d"}) node(node(root, name), "leaf");
    root->getChild(0)->expand();
    root->getChild(1)->expand();
    root->getChild(3)->expand();
    // Rows: a, leaf, b, leaf, c, d, leaf. The hidden root pulls rows left by
    // one indent, so the buttons sit 2..14 pixels into each row.
    EXPECT_EQ(f.shown().size(), 7u);
    f.tree->setFocus();
    f.tree->onMouseButton(f.atRow(0, 6), 1, 0);
    EXPECT_EQ(f.log, "collapsed a ");
    // Rows now: a, b, leaf, c, d, leaf
    for (int row = 1; row < 6; ++row) f.tree->onMouseMove(f.atRow(row - 1, 6), f.atRow(row, 6), 1);
    EXPECT_EQ(f.log, "collapsed a collapsed b collapsed d ") << "c was already collapsed; leaves have no button";
    f.tree->onMouseButton(f.atRow(3, 6), 0, 1);
    f.log.clear();
    f.tree->onMouseMove(f.atRow(3, 6), f.atRow(0, 6), 0);
    EXPECT_EQ(f.log, "") << "the release ended the drag";
}

TEST(TreeView, EnsureVisibleOpensAncestorsAndScrollsToTheNearestEdge) {
    TreeFixture f({{"hideroot", "1"}});
    TreeNode* root = f.tree->getRootNode();
    std::vector<TreeNode*> groups;
    for (int g = 0; g < 30; ++g) {
        TreeNode* group = node(root, ("g" + std::to_string(g)).c_str());
        for (int i = 0; i < 5; ++i) node(group, ("g" + std::to_string(g) + "." + std::to_string(i)).c_str());
        groups.push_back(group);
    }
    f.tree->updateLayout();
    // g20.3 is row 20 + 4 = 24 once g20 opens: bottom edge 25 * 20 - 200
    f.tree->ensureVisible(groups[20]->getChild(3));
    EXPECT_TRUE(groups[20]->isExpanded());
    EXPECT_EQ(f.bar->getValue(), 25 * 20 - 200);
    EXPECT_EQ(f.tree->getNodeAt(f.atRow(9, 50)), groups[20]->getChild(3));
    // Above the view: it lands on the top edge
    f.tree->ensureVisible(groups[3]);
    EXPECT_EQ(f.bar->getValue(), 3 * 20);
    // Already shown: nothing moves
    f.tree->ensureVisible(groups[5]);
    EXPECT_EQ(f.bar->getValue(), 3 * 20);
}

TEST(TreeView, SelectionAndRowWidgetsNeverOutliveTheirNodes) {
    // Each case deletes a selected node or one that holds a pooled row in a
    // different way; the tree must be left with no pointer to it (ASan).
    struct Case {
        const char* how;
        void (*act)(TreeFixture&, TreeNode* a, TreeNode* deep);
    };
    const Case cases[] = {
        {"a removed subtree deleted by the caller",
         [](TreeFixture&, TreeNode* a, TreeNode*) { delete a->removeFromParent(); }},
        {"the root replaced", [](TreeFixture& f, TreeNode*, TreeNode*) { f.tree->setRootNode(new TreeNode("new")); }},
        {"the parent cleared", [](TreeFixture&, TreeNode* a, TreeNode*) { a->getParent()->clear(); }},
        {"a collapsed row deleted before the next layout",
         [](TreeFixture&, TreeNode* a, TreeNode*) {
             a->expand(false);
             delete a->removeFromParent();
         }},
        {"a removed subtree re-added elsewhere and deleted there",
         [](TreeFixture& f, TreeNode* a, TreeNode*) {
             TreeNode* other = new TreeNode("other");
             other->add(a->removeFromParent());
             delete other;
             (void)f;
         }},
    };
    for (const Case& c : cases) {
        TreeFixture f;
        TreeNode* root = f.tree->getRootNode();
        TreeNode* a = node(root, "a");
        TreeNode* mid = node(a, "mid");
        TreeNode* deep = node(mid, "deep");
        for (int i = 0; i < 20; ++i) node(root, "filler");
        f.tree->expandAll();
        f.tree->updateLayout();
        ASSERT_NE(deep->getItem(), nullptr);
        deep->select();
        c.act(f, a, deep);
        EXPECT_EQ(f.tree->getSelectedNode(), nullptr) << c.how;
        // Everything that walks the selection or the pool
        f.tree->clearSelection();
        f.tree->getRootNode()->select();
        f.tree->updateLayout();
        f.tree->refreshItems();
        f.click(f.atRow(1, 50));
        f.tree->updateLayout();
    }

    // The row widget of a node whose parent scrolled off the top is still
    // taken back when the parent's subtree leaves
    TreeFixture f({{"hideroot", "1"}});
    TreeNode* root = f.tree->getRootNode();
    TreeNode* big = node(root, "big");
    for (int i = 0; i < 40; ++i) node(big, "child");
    big->expand();
    f.tree->updateLayout();
    f.bar->setValue(200); // big's own row is above the view
    f.tree->updateLayout();
    ASSERT_EQ(big->getItem(), nullptr);
    ASSERT_NE(big->getChild(15)->getItem(), nullptr);
    delete big->removeFromParent();
    f.tree->updateLayout();
    EXPECT_EQ(f.tree->getShownRowCount(), 0);
}

TEST(TreeView, HitsAreMeasuredFromTheClientWhereRowsAreDrawn) {
    TreeFixture f;
    TreeNode* root = f.tree->getRootNode();
    node(root, "a");
    node(root, "b");
    root->expand();
    f.tree->updateLayout();
    // The client starts 5 pixels in: a press 2 pixels into row 1 is row 1
    EXPECT_EQ(TreeFixture::name(f.tree->getNodeAt(Point(50, 5 + 20 + 2))), "a");
    EXPECT_EQ(TreeFixture::name(f.tree->getNodeAt(Point(50, 5 + 20 - 2))), "root");
    EXPECT_EQ(f.tree->getNodeAt(Point(50, 2)), nullptr) << "above the client";
    EXPECT_EQ(root->getChild(0)->getItem()->getPosition(), Point(40, 20));

    // A tree without rows of any height takes presses without dividing by zero
    TreeFixture bare({}, false);
    node(bare.tree->getRootNode(), "x");
    bare.tree->getRootNode()->select();
    bare.click(Point(10, 10));
    EXPECT_EQ(bare.tree->getRowHeight(), 0);
    EXPECT_EQ(bare.log, "selected null ");
}

TEST(TreeView, ItemEventsFillRowsAndCloningKeepsSettingsNotNodes) {
    if (!Root::isRegistered("TreeView")) Root::registerClass<TreeView>();
    if (!Root::isRegistered("Scrollbar")) Root::registerClass<Scrollbar>();
    TreeFixture f({{"indent", "16"}, {"lines", "#123456"}, {"hideroot", "1"}});
    std::vector<std::string> filled;
    f.tree->eventUpdateItem.bind([&](TreeNode* n, Widget* w) {
        filled.push_back(TreeFixture::name(n));
        EXPECT_EQ(n->getItem(), w);
    });
    TreeNode* root = f.tree->getRootNode();
    node(root, "a");
    node(root, "b");
    f.tree->updateLayout();
    EXPECT_EQ(filled, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(root->getChild(1)->getItem()->getPosition(), Point(16, 20))
        << "indent 16 a level, less one for the hidden root";
    filled.clear();
    root->getChild(0)->setData(0, "a2");
    root->getChild(0)->updateItem();
    EXPECT_EQ(filled, std::vector<std::string>{"a2"});
    filled.clear();
    f.tree->refreshItems();
    EXPECT_EQ(filled, (std::vector<std::string>{"a2", "b"}));

    TreeView* copy = Widget::cast<TreeView>(f.tree->clone());
    ASSERT_NE(copy, nullptr);
    f.root.getRootWidget()->add(copy);
    EXPECT_EQ(copy->getIndent(), 16);
    EXPECT_EQ(copy->getRowHeight(), 20);
    EXPECT_EQ(copy->getRootNode()->size(), 0) << "nodes are not cloned";
    node(copy->getRootNode(), "c");
    copy->getRootNode()->expand();
    copy->updateLayout();
    EXPECT_EQ(copy->getShownRowCount(), 1) << "the clone hides its root too";
    EXPECT_EQ(copy->getPoolSize(), 1);
    ASSERT_NE(copy->getRootNode()->getChild(0)->getItem(), nullptr);
    EXPECT_EQ(copy->getRootNode()->getChild(0)->getItem()->getParent(true), copy->getClient());
}

// The row widgets in a tree's client, and how many of them show
Point rowWidgets(const TreeView* tree) {
    const Widget* client = tree->getClient();
    std::vector<const Widget*> all;
    for (int i = 0; i < client->getTemplateCount(); ++i) all.push_back(client->getTemplateWidget((unsigned)i));
    for (const Widget* child : *client) all.push_back(child);
    Point rows(0, 0);
    for (const Widget* w : all)
        if (strcmp(w->getName(), "_item") == 0) rows += Point(1, w->isVisible() ? 1 : 0);
    return rows;
}

// Every initialise cloned "_item" into the client again and forgot the
// clones before it: a tree loaded from a template in a file (made for the
// template, copied for the element and loaded again with its properties)
// held three row widgets, two of them lent to no row, and a copy of a tree
// showing three rows drew those three over its own. A tree holds only the
// row widgets its pool lends, and shows one for each row it shows.
TEST(TreeView, ATreeHoldsOnlyTheRowWidgetsItShows) {
    Root root(640, 480);
    root.parse(R"(<gui>
        <template name="tree" class="TreeView" rect="0 0 200 200">
          <widget name="_client" rect="0 0 186 200" anchor="lrtb"/>
          <widget name="_item" rect="0 0 186 18" anchor="lr" tangible="0"/>
        </template>
        <widget name="loaded" template="tree" indent="16"/></gui>)");
    TreeView* loaded = root.getWidget<TreeView>("loaded");
    ASSERT_NE(loaded, nullptr);
    loaded->updateLayout();
    EXPECT_EQ(loaded->getShownRowCount(), 1) << "the root alone";
    EXPECT_EQ(rowWidgets(loaded), Point(1, 1)) << "loaded: row widgets, and those shown";
    node(loaded->getRootNode(), "a");
    node(loaded->getRootNode(), "b");
    loaded->getRootNode()->expand();
    loaded->updateLayout();
    ASSERT_EQ(loaded->getShownRowCount(), 3);
    EXPECT_EQ(rowWidgets(loaded), Point(3, 3)) << "three rows: row widgets, and those shown";

    TreeView* copy = Widget::cast<TreeView>(loaded->clone());
    ASSERT_NE(copy, nullptr);
    root.getRootWidget()->add(copy);
    copy->updateLayout();
    EXPECT_EQ(copy->getShownRowCount(), 1) << "nodes are not copied";
    EXPECT_EQ(rowWidgets(copy), Point(1, 1)) << "a copy of three rows: row widgets, and those shown";
    EXPECT_EQ(copy->getPoolSize(), 1);
    node(copy->getRootNode(), "c");
    copy->getRootNode()->expand();
    copy->updateLayout();
    EXPECT_EQ(rowWidgets(copy), Point(2, 2)) << "the copy given a row: row widgets, and those shown";
}

} // namespace

namespace {

// Rows given as children of the tree element: a check box "_0", labels "_1",
// "name", "_10" and "_a", and a button "_2".
struct ColumnFixture : TreeFixture {
    gui::Checkbox* box(TreeNode* n) { return n->getItem()->getWidget<gui::Checkbox>("_0"); }
    gui::Label* label(TreeNode* n, const char* name) { return n->getItem()->getWidget<gui::Label>(name); }
    static Widget* makeItem() {
        Widget* item = new Widget(190, 20);
        item->setName("_item");
        item->setAnchor("lr");
        auto add = [&](Widget* w, const char* name, int x) {
            w->setName(name);
            w->setBounds(x, 0, 30, 20);
            item->add(w);
        };
        add(new gui::Checkbox(), "_0", 0);
        add(new gui::Label(), "_1", 30);
        add(new gui::Label("keep"), "name", 60);
        add(new gui::Label("keep"), "_10", 90);
        add(new gui::Label("keep"), "_a", 120);
        add(new gui::Button(), "_2", 150);
        add(new gui::Spinbox(), "_3", 180);
        add(new gui::Textbox(), "_4", 210);
        return item;
    }
    ColumnFixture() : TreeFixture({}, false) {
        client->add(makeItem());
        PropertyMap none(8);
        tree->initialise(&root, none);
    }
};

TEST(TreeView, ColumnWidgetsShowAndEditNodeValues) {
    for (bool ownFill : {false, true}) {
        ColumnFixture f;
        TreeNode* root = f.tree->getRootNode();
        TreeNode* a = node(root, "a");
        a->setData(0, true);
        a->setData(1, "first");
        a->setData(10, "ten");
        a->setData(4, "name");
        root->expand();
        std::vector<std::string> edits;
        f.tree->eventItemEdited.bind([&](TreeView*, TreeNode* n, Widget* w) {
            edits.push_back(std::string(n == a ? "a" : "?") + ":" + w->getName());
        });
        if (ownFill) f.tree->eventUpdateItem.bind([](TreeNode*, Widget*) {});
        f.tree->updateLayout();
        ASSERT_NE(a->getItem(), nullptr);
        if (!ownFill) {
            EXPECT_TRUE(f.box(a)->isChecked());
            EXPECT_STREQ(f.label(a, "_1")->getCaption(), "first");
            EXPECT_STREQ(f.label(a, "name")->getCaption(), "keep");
            EXPECT_STREQ(f.label(a, "_10")->getCaption(), "keep");
            EXPECT_STREQ(f.label(a, "_a")->getCaption(), "keep");
        }
        // Unchecking the box through the pointer writes column 0 unless the
        // application fills the rows itself; the edit is reported either way
        gui::Checkbox* box = f.box(a);
        const bool before = box->isChecked();
        box->setFocus();
        box->onMouseButton(Point(5, 5), 1, 0);
        box->onMouseButton(Point(5, 5), 0, 1);
        EXPECT_NE(box->isChecked(), before);
        EXPECT_EQ(a->getData(0).get<bool>(true), ownFill ? true : box->isChecked()) << ownFill;
        gui::Button* button = a->getItem()->getWidget<gui::Button>("_2");
        button->setFocus();
        button->onMouseButton(Point(5, 5), 1, 0);
        button->onMouseButton(Point(5, 5), 0, 1);
        EXPECT_EQ(a->getData(2).get<bool>(false), !ownFill);
        a->getItem()->getWidget<gui::Spinbox>("_3")->setValue(5);
        EXPECT_EQ(a->getData(3).get<int>(0), ownFill ? 0 : 5);
        // A text box selects its row when it gets the focus and writes its
        // text back when it loses it
        gui::Textbox* text = a->getItem()->getWidget<gui::Textbox>("_4");
        if (!ownFill) { EXPECT_STREQ(text->getText(), "name"); }
        f.tree->clearSelection();
        text->setFocus();
        EXPECT_EQ(f.tree->getSelectedNode(), a);
        text->setText("renamed");
        f.tree->setFocus();
        const base::String* stored = a->getData(4).cast<base::String>();
        ASSERT_NE(stored, nullptr);
        EXPECT_STREQ(stored->c_str(), ownFill ? "name" : "renamed");
        EXPECT_EQ(edits, (std::vector<std::string>{"a:_0", "a:_2", "a:_3", "a:_4"})) << ownFill;
    }
}

} // namespace

namespace {

TEST(TreeView, AFillHandlerThatDeletesRowsLeavesNoStaleRows) {
    TreeFixture f({{"hideroot", "1"}});
    TreeNode* root = f.tree->getRootNode();
    TreeNode* a = node(root, "a");
    node(root, "b");
    node(root, "c");
    f.tree->eventUpdateItem.bind([&](TreeNode* n, Widget*) {
        if (n == a && root->size() > 1) delete root->remove(1);
    });
    f.tree->updateLayout();
    f.click(f.atRow(1, 60));
    EXPECT_EQ(f.shown(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(TreeFixture::name(f.tree->getSelectedNode()), "c");
}

} // namespace
