#pragma once
// A generic graph-editing widget: nodes are buttons carrying named input and
// output connectors, links join an output of one node to an input of another
// and are drawn as cubic Bezier curves. The widget knows nothing of what the
// graph means; its owner fills it, listens to its events and reads it back.
// Links are heap records listed in both nodes they join; the editor frees them.

#include "gui/button.h"

#include <cstdint>
#include <vector>

namespace nodegraph {

class Node;
class NodeEditor;

struct Connector {
    gui::Widget* widget = nullptr;
    bool output = false;
    uint8_t type = 0;
    bool single = false;
    // Links store 8-bit indices, so a side holds at most 256 connectors
    uint8_t index = 0;
};

struct Link {
    Node* source;
    Node* target;
    uint8_t output;
    uint8_t input;
    uint8_t type;
};

struct ConnectorType {
    int icon;
    unsigned colour;
    unsigned mask;
};

// The links of one node that it starts (outputs) or ends (inputs), optionally
// only those of one connector index
class LinkRange {
public:
    LinkRange(const Node* node, int index, bool outputs) : m_node(node), m_index(index), m_outputs(outputs) {}
    std::vector<Link*> collect() const;

private:
    const Node* m_node;
    int m_index;
    bool m_outputs;
};

class Node : public gui::Button {
    GUI_WIDGET_TYPE(Node, gui::Button, "Node")
public:
    Node();
    ~Node() override = default;

    void initialise(gui::Root* root, const gui::PropertyMap& properties) override;
    void onMouseButton(const Point& local, int pressed, int released) override;
    void onMouseMove(const Point& last, const Point& now, int buttons) override;
    void onKey(int key, int character, int modifiers) override;
    void copyData(const gui::Widget* other) override;

    void setConnectorTemplates(gui::Widget* input, gui::Widget* output);
    Connector* addConnector(int side, const char* name, int type, bool single);
    Connector* addInput(const char* name, int type, bool single) { return addConnector(0, name, type, single); }
    Connector* addOutput(const char* name, int type, bool single) { return addConnector(1, name, type, single); }
    bool removeConnector(int side, unsigned index);
    bool setConnector(int side, unsigned index, const char* caption, int type, bool single);
    bool setConnector(int side, unsigned index, const char* caption, int type) {
        return setConnector(side, index, caption, type, side == 0);
    }

    int getConnectorCount(int side) const { return (int)connectors(side).size(); }
    const char* getConnectorName(int side, unsigned index) const;
    int getConnectorType(int side, unsigned index) const;
    gui::Widget* getConnectorWidget(int side, unsigned index) const;
    int findConnector(int side, const char* name) const;
    const Connector* getConnector(const gui::Widget* widget) const;
    const std::vector<Connector>& getInputs() const { return m_inputs; }
    const std::vector<Connector>& getOutputs() const { return m_outputs; }

    LinkRange getLinks(int side) const { return LinkRange(this, -1, side != 0); }
    LinkRange getLinks(int side, int index) const { return LinkRange(this, index, side != 0); }
    int countLinks(int side, int index) const { return (int)getLinks(side, index).collect().size(); }
    int disconnect(int side, int index);
    const std::vector<Link*>& getLinkList() const { return m_links; }

    NodeEditor* getEditor() const;
    static Node* fromWidget(gui::Widget* widget);
    void setLocked(bool locked) { m_deletable = !locked; }
    bool isDeletable() const { return m_deletable; }
    void startDrag();
    // Every label among the node's template parts takes its skin's font size times factor
    void scaleFonts(float factor);

private:
    friend class NodeEditor;
    std::vector<Connector>& connectors(int side) { return side ? m_outputs : m_inputs; }
    const std::vector<Connector>& connectors(int side) const { return side ? m_outputs : m_inputs; }
    void onConnectorPressed(gui::Widget* widget, const Point& local, int buttons);
    void onConnectorReleased(gui::Widget* widget, const Point& local, int buttons);
    void onConnectorMoved(gui::Widget*, const Point&, int) {}

    Point m_dragOffset;
    std::vector<Connector> m_inputs;
    std::vector<Connector> m_outputs;
    std::vector<Link*> m_links;
    gui::Widget* m_inputTemplate = nullptr;
    gui::Widget* m_outputTemplate = nullptr;
    gui::Widget* m_inputContainer;
    gui::Widget* m_outputContainer;
    bool m_deletable = true;
};

class NodeEditor : public gui::Widget {
    GUI_WIDGET_TYPE(NodeEditor, gui::Widget, "NodeEditor")
public:
    NodeEditor();
    ~NodeEditor() override;

    void draw() override;
    void onMouseButton(const Point& local, int pressed, int released) override;
    void onMouseMove(const Point& last, const Point& now, int buttons) override;
    void onKey(int key, int character, int modifiers) override;

    bool link(Node* source, int output, Node* target, int input);
    void removeLink(Link* link);
    void removeLinks(Node* node);
    void unlink(Node* source, int output, Node* target, int input);
    bool canLink(const Connector* a, const Connector* b) const;
    bool isCompatible(unsigned outputType, unsigned inputType) const;
    void setConnectorType(unsigned type, int icon, unsigned colour, unsigned mask);
    const std::vector<ConnectorType>& getConnectorTypes() const { return m_connectorTypes; }

    Point getConnectorPosition(const Connector* connector) const;
    void getLinkCurve(const Link* link, Point points[4]) const;
    static void setControlPoints(Point points[4]);
    void drawCurve(const Point points[4], unsigned colour, int count, float width) const;
    static bool isOverLink(const Point points[4], const Point& p, float tolerance);
    bool isOverLink(const Link* link, const Point& p, float tolerance) const;
    Link* getHoverLink() const { return m_hoverLink; }

    Delegate<void(Node*)> eventNodeDeleted;
    Delegate<void(NodeEditor*)> eventChanged;
    Delegate<void(const Link*)> eventLinked;
    Delegate<void(const Link*)> eventUnlinked;
    Delegate<void(const Link*)> eventLinkHover;

private:
    friend class Node;
    void startLinkDrag(Node* node, const Connector* connector);
    void dropLink(Node* node, gui::Widget* widget, const Point& local);
    void setConnectorAlphas(const Connector* dragged);
    void updateHover(const Point& p);

    // The node and index of the connector a link is dragged from: the
    // connector vectors may grow while a drag lasts
    Node* m_dragNode = nullptr;
    int m_dragSide = 0;
    int m_dragIndex = -1;
    Link* m_hoverLink = nullptr;
    std::vector<ConnectorType> m_connectorTypes;
    int m_panButtons = 4;
    Point m_selectStart, m_selectEnd;
};

Point bezierPoint(const Point points[4], float t);
int getLinkDistance(Node* a, Node* b, int typeMask, int maxDepth);

} // namespace nodegraph
