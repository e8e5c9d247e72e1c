// The node-graph widget without a display: curve geometry, connector types,
// making and removing links and connectors, deletion and graph distance.
#include "editor/nodegraph.h"
#include "gui/label.h"
#include "gui/root.h"
#include "output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

using nodegraph::Link;
using nodegraph::Node;
using nodegraph::NodeEditor;

// Shared setup: one editor in a root with no window, and a log of its events. The handlers capture
// this, so a Graph must stay where it was built and not be copied or moved. The two connector
// templates belong to the Graph; nodes are handed plain pointers to them.
struct Graph {
    gui::Root root{800, 600};
    NodeEditor* editor = new NodeEditor();
    std::unique_ptr<gui::Button> inTemplate = std::make_unique<gui::Button>();
    std::unique_ptr<gui::Button> outTemplate = std::make_unique<gui::Button>();
    std::string log;

    Graph() {
        root.getRootWidget()->add(editor);
        editor->setSize(800, 600);
        inTemplate->setSize(40, 16);
        outTemplate->setSize(40, 16);
        // Only the output index is logged, not the node, so links from output 0 of two different
        // nodes both read "unlinked 0 ".
        editor->eventUnlinked.bind([this](const Link* l) { log += "unlinked " + std::to_string(l->output) + " "; });
        editor->eventChanged.bind([this](NodeEditor*) { log += "changed "; });
    }
    Node* node(int x, int y, int inputs, int outputs, int type = 0) {
        Node* n = new Node();
        n->setSize(120, 40);
        editor->add(n);
        n->setPosition(x, y);
        // This has to come before the connectors are added: without templates addInput returns
        // null and prints an error, as ConnectorsNeedTemplatesAndCurvesStayInTheirBuffer shows.
        n->setConnectorTemplates(inTemplate.get(), outTemplate.get());
        for (int i = 0; i < inputs; ++i) n->addInput(("i" + std::to_string(i)).c_str(), type, true);
        for (int i = 0; i < outputs; ++i) n->addOutput(("o" + std::to_string(i)).c_str(), type, false);
        return n;
    }
};

TEST(NodeGraphGeometry, CurvePointsAndLinkHits) {
    const Point curve[4] = {Point(0, 0), Point(60, 0), Point(40, 100), Point(100, 100)};
    struct PointCase {
        float t;
        Point expected;
    };
    // At t = 0.25 the weights are 27/64, 27/64, 9/64 and 1/64, giving x = 25.3125 + 5.625 + 1.5625
    // = 32.5 and y = 14.0625 + 1.5625 = 15.625. The expected (33, 16) therefore demands rounding;
    // truncation would give (32, 15).
    const PointCase points[] = {{0, Point(0, 0)}, {1, Point(100, 100)}, {0.5f, Point(50, 50)}, {0.25f, Point(33, 16)}};
    for (const PointCase& c : points) EXPECT_EQ(nodegraph::bezierPoint(curve, c.t), c.expected) << c.t;

    // A straight link along y = 0: the tolerance is a Manhattan distance, strictly above it
    const Point line[4] = {Point(0, 0), Point(30, 0), Point(70, 0), Point(100, 0)};
    struct HitCase {
        Point p;
        bool hit;
    };
    // (-6, 4) lies about 7.2 from the end in a straight line but 6 + 4 = 10 by Manhattan distance,
    // so it misses. (105, 4) is 5 + 4 = 9 away and hits, though it is past the end of the link.
    const HitCase hits[] = {
        {Point(50, 9), true},  {Point(50, 10), false}, {Point(-9, 0), true},
        {Point(-6, 4), false}, {Point(105, 4), true},  {Point(200, 0), false},
    };
    for (const HitCase& c : hits) EXPECT_EQ(NodeEditor::isOverLink(line, c.p, 10), c.hit) << c.p.x << "," << c.p.y;
}

TEST(NodeGraphTypes, CompatibilityTable) {
    NodeEditor editor;
    // Outputs of type 2 accept inputs of types 2 and 5. Setting entry 2 of an empty table also
    // creates the entries below it, which is why entry 1 can be read at the end with mask 1 << 1 =
    // 2.
    editor.setConnectorType(2, 0, 0xFF0000, (1u << 2) | (1u << 5));
    // Types past the 32 bits of a mask: no shift beyond the word
    editor.setConnectorType(40, 0, 0x00FF00, 0);
    struct Case {
        unsigned output, input;
        bool ok;
    };
    // The output's mask decides, so the relation is one-way: 2 to 5 is allowed, 5 to 2 is not.
    // Type 40 accepts itself although its mask is 0, and 100 lies beyond the table's last entry.
    const Case cases[] = {
        {2, 5, true},   {2, 3, false},  {5, 2, false},  {7, 7, true},   {7, 8, false},
        {40, 40, true}, {40, 8, false}, {1, 40, false}, {31, 31, true}, {100, 31, false},
    };
    for (const Case& c : cases) EXPECT_EQ(editor.isCompatible(c.output, c.input), c.ok) << c.output << "->" << c.input;
    EXPECT_EQ(editor.getConnectorTypes()[2].colour, 0xFFFF0000u) << "alpha forced";
    EXPECT_EQ(editor.getConnectorTypes()[1].mask, 2u) << "filled entries accept their own type";
}

TEST(NodeGraphLinks, SingleInputsGiveUpTheirLinkAndRepeatsChangeNothing) {
    Graph g;
    Node* a = g.node(0, 0, 0, 1);
    Node* b = g.node(0, 100, 0, 1);
    Node* c = g.node(300, 0, 1, 0);
    EXPECT_TRUE(g.editor->link(a, 0, c, 0));
    // The repeat reports success, and the empty log shows that the link was kept rather than
    // removed and made again.
    EXPECT_TRUE(g.editor->link(a, 0, c, 0));
    EXPECT_EQ(c->getLinkList().size(), 1u) << "linking again changes nothing";
    EXPECT_EQ(g.log, "");
    // c's input holds one link, so a's is dropped to make room, and it must vanish from both ends.
    // Linking from code logs no "changed ".
    EXPECT_TRUE(g.editor->link(b, 0, c, 0));
    EXPECT_EQ(g.log, "unlinked 0 ");
    ASSERT_EQ(c->getLinkList().size(), 1u);
    EXPECT_EQ(c->getLinkList()[0]->source, b);
    EXPECT_TRUE(a->getLinkList().empty());
    // b has only output 0 and c only input 0, so each pair has one index just past the end or
    // negative.
    for (auto [output, input] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}})
        EXPECT_FALSE(g.editor->link(b, output, c, input)) << output << " " << input;
    EXPECT_FALSE(g.editor->link(c, 0, a, 0)) << "no outputs on c, no inputs on a";
}

TEST(NodeGraphLinks, RemovingAConnectorShiftsTheLaterIndices) {
    Graph g;
    Node* a = g.node(0, 0, 0, 3);
    Node* b = g.node(300, 0, 3, 0);
    ASSERT_TRUE(g.editor->link(a, 0, b, 0));
    ASSERT_TRUE(g.editor->link(a, 1, b, 1));
    ASSERT_TRUE(g.editor->link(a, 2, b, 2));
    // Kept from before the removal, to show that the same widget moves from index 2 to 1 instead
    // of being rebuilt. The first argument, 1, selects the outputs.
    gui::Widget* third = a->getConnectorWidget(1, 2);
    ASSERT_TRUE(a->removeConnector(1, 0));
    EXPECT_EQ(g.log, "unlinked 0 ");
    ASSERT_EQ(a->getConnectorCount(1), 2);
    EXPECT_EQ(a->getConnectorWidget(1, 1), third);
    EXPECT_EQ(a->getOutputs()[1].index, 1);
    ASSERT_EQ(b->getLinkList().size(), 2u);
    // The links joined equal indices. With output 0 gone, outputs 1 and 2 became 0 and 1 while b's
    // inputs kept 1 and 2, so each input is now one more than its output.
    for (Link* l : a->getLinkList()) EXPECT_EQ(l->output + 1, l->input) << "still from the same connectors";
    EXPECT_FALSE(a->removeConnector(1, 2));
    EXPECT_STREQ(a->getConnectorName(1, 1), "o2");
    EXPECT_EQ(a->findConnector(1, "o2"), 1);
}

TEST(NodeGraphLinks, ManyConnectorsKeepTheirIndices) {
    Graph g;
    Node* a = g.node(0, 0, 0, 200);
    Node* b = g.node(300, 0, 1, 0);
    EXPECT_EQ(a->getOutputs()[150].index, 150);
    ASSERT_TRUE(g.editor->link(a, 150, b, 0));
    EXPECT_EQ(b->getLinkList()[0]->output, 150);
    EXPECT_STREQ(a->getConnectorName(1, b->getLinkList()[0]->output), "o150");
    EXPECT_EQ(a->countLinks(1, 150), 1);
    // 150 - 128 = 22: an index cut to seven bits would make connector 150 pass for connector 22.
    EXPECT_EQ(a->countLinks(1, 150 - 128), 0);
}

TEST(NodeGraphLinks, TheHoveredLinkIsForgottenWhenRemoved) {
    Graph g;
    Node* a = g.node(0, 0, 0, 1);
    Node* b = g.node(300, 0, 1, 0);
    ASSERT_TRUE(g.editor->link(a, 0, b, 0));
    Link* link = a->getLinkList()[0];
    const Link* hovered = nullptr;
    g.editor->eventLinkHover.bind([&](const Link* l) { hovered = l; });
    Point curve[4];
    g.editor->getLinkCurve(link, curve);
    // A point on the curve itself, so the pointer is well within reach of the link.
    const Point middle = nodegraph::bezierPoint(curve, 0.5f);
    g.editor->onMouseMove(middle, middle, 0);
    ASSERT_EQ(g.editor->getHoverLink(), link);
    EXPECT_EQ(hovered, link);
    // From here on the link pointer must not be followed; the editor has to drop its own copy too.
    g.editor->removeLink(link);
    EXPECT_EQ(g.editor->getHoverLink(), nullptr);
    // A right press now finds nothing to remove
    g.editor->setFocus();
    g.editor->onMouseButton(middle, 4, 0);
    // One entry only: the press added neither a second unlink nor a "changed ".
    EXPECT_EQ(g.log, "unlinked 0 ");
}

TEST(NodeGraphLinks, ARightPressRemovesTheHoveredLinkAndReportsTheChange) {
    Graph g;
    Node* a = g.node(0, 0, 0, 1);
    Node* b = g.node(300, 0, 1, 0);
    ASSERT_TRUE(g.editor->link(a, 0, b, 0));
    Point curve[4];
    g.editor->getLinkCurve(a->getLinkList()[0], curve);
    const Point middle = nodegraph::bezierPoint(curve, 0.5f);
    // The press acts on the link that the last mouse move found, so the move must come first.
    g.editor->onMouseMove(middle, middle, 0);
    g.editor->setFocus();
    // The owner runs what the graph shows: it must hear of the removal
    g.editor->onMouseButton(middle, 4, 0);
    EXPECT_TRUE(a->getLinkList().empty());
    EXPECT_TRUE(b->getLinkList().empty());
    EXPECT_EQ(g.log, "unlinked 0 changed ");
}

TEST(NodeGraphEditing, DeleteRemovesSelectedUnlockedNodesAndTheirLinks) {
    Graph g;
    Node* a = g.node(0, 0, 0, 1);
    Node* b = g.node(300, 0, 1, 1);
    Node* c = g.node(600, 0, 1, 0);
    ASSERT_TRUE(g.editor->link(a, 0, b, 0));
    ASSERT_TRUE(g.editor->link(b, 0, c, 0));
    std::string deleted;
    g.editor->eventNodeDeleted.bind([&](Node* n) { deleted += n == b ? "b" : "?"; });
    g.editor->onKey(77, 0, 0);
    EXPECT_EQ(g.log, "") << "nothing selected";
    a->setSelected(true);
    // a is selected but locked, c is neither, so only b may go.
    a->setLocked(true);
    b->setSelected(true);
    g.editor->onKey(77, 0, 0);
    EXPECT_EQ(deleted, "b");
    EXPECT_EQ(g.editor->getWidgetCount(), 2);
    EXPECT_TRUE(a->getLinkList().empty());
    EXPECT_TRUE(c->getLinkList().empty());
    // Both links touch b and both leave an output 0, hence two equal entries, then a single
    // "changed " for the whole deletion.
    EXPECT_EQ(g.log, "unlinked 0 unlinked 0 changed ");
}

TEST(NodeGraphEditing, DistanceFollowsLinksOfTheMaskedTypes) {
    Graph g;
    Node* a = g.node(0, 0, 1, 1);
    Node* b = g.node(200, 0, 1, 1);
    Node* c = g.node(400, 0, 1, 1);
    ASSERT_TRUE(g.editor->link(a, 0, b, 0));
    ASSERT_TRUE(g.editor->link(b, 0, c, 0));
    struct Case {
        Node *from, *to;
        int mask, depth, expected;
    };
    // Every link has type 0, which is bit 0 of the mask. Mask 1 follows them, mask 2 follows none,
    // and mask 0 filters nothing. Links are walked both ways, so c reaches a. A result of 0 means
    // either the same node or one not reached within the depth: a to c needs 2 steps, so depth 1
    // gives 0.
    const Case cases[] = {
        {a, a, 1, 5, 0}, {a, c, 1, 5, 2}, {c, a, 0, 5, 2}, {a, c, 2, 5, 0}, {a, c, 1, 1, 0},
    };
    for (const Case& k : cases)
        EXPECT_EQ(nodegraph::getLinkDistance(k.from, k.to, k.mask, k.depth), k.expected) << k.mask << " " << k.depth;
}

TEST(NodeGraphEditing, ConnectorsNeedTemplatesAndCurvesStayInTheirBuffer) {
    Graph g;
    Node* n = new Node();
    g.editor->add(n);
    EXPECT_EQ(captureOutput([&] { EXPECT_EQ(n->addInput("x", 0, true), nullptr); }),
              "Error: Graph connector templates not set\n");
    // Nothing is asserted about this call: an overrun would show only as a crash or under a
    // sanitizer.
    const Point curve[4] = {Point(0, 0), Point(60, 0), Point(40, 100), Point(100, 100)};
    g.editor->drawCurve(curve, 0xFFFFFFFF, 1000, 1); // more points than the buffer holds
}

TEST(NodeGraphNodes, ScaleFontsSizesEveryLabelPartFromItsSkin) {
    // Needed before the parse, so that class="Node" in the template can be resolved.
    gui::Root::registerClass<Node>();
    gui::Root root(400, 300);
    testing::internal::CaptureStdout();
    root.parse(R"(<gui>
      <skin name="title"><font name="nofont" size="14"/></skin>
      <skin name="small"><font name="nofont" size="9"/></skin>
      <template name="graphnode" class="Node" rect="0 0 120 60">
        <widget class="Label" name="_text" skin="title" rect="0 0 120 20"/>
        <widget class="Label" name="_note" skin="small" rect="0 20 120 20"/>
        <widget name="_in" skin="title" rect="0 40 60 20"/>
      </template>
    </gui>)",
               nullptr, 31);
    testing::internal::GetCapturedStdout();
    // Declared after root, so the node is destroyed before the root whose skins it uses.
    std::unique_ptr<Node> node(
        gui::Widget::cast<Node>(root.createWidget("graphnode", Node::staticName, nullptr, true)));
    ASSERT_NE(node, nullptr);
    auto size = [&](const char* part) {
        return gui::Widget::cast<gui::Label>(node->findTemplateWidget(part))->getFontSize();
    };
    node->scaleFonts(1.5f);
    // 14 * 1.5 = 21, and 9 * 1.5 = 13.5 becomes 13.
    EXPECT_EQ(size("_text"), 21);
    EXPECT_EQ(size("_note"), 13) << "truncated, not rounded";
    node->scaleFonts(0.5f);
    // 14 * 0.5 = 7; scaling the previous 21 would have given 10.
    EXPECT_EQ(size("_text"), 7) << "from the skin's size, not the last scaled one";

    // Skins read from files may give any size up to the largest, far
    // negative ones too: scaled, they stay ints
    testing::internal::CaptureStdout();
    // Parsing the same skin names again changes the sizes that the existing node's labels scale
    // from.
    root.parse(R"(<gui><skin name="title"><font name="nofont" size="-2147483648"/></skin>
                   <skin name="small"><font name="nofont" size="4096"/></skin></gui>)",
               nullptr, 31);
    testing::internal::GetCapturedStdout();
    node->scaleFonts(1.5f);
    // -2147483648 * 1.5 is below the int range and stops at its minimum, written as a subtraction
    // because 2147483648 does not fit an int literal.
    EXPECT_EQ(size("_text"), -2147483647 - 1);
    EXPECT_EQ(size("_note"), 6144);
    node->scaleFonts(1e30f);
    EXPECT_EQ(size("_note"), 2147483647);
    // Converting NaN to int is undefined in C++, so this factor cannot go through the ordinary
    // conversion.
    node->scaleFonts(NAN);
    EXPECT_EQ(size("_text"), 0) << "no number scales to no size of its own: the skin's";
}

} // namespace
