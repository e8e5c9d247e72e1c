#include "editor/nodegraph.h"

#include "gui/label.h"
#include "gui/renderer/renderer.h"
#include "gui/root.h"
#include "gui/skin.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace nodegraph {

namespace {
const int KEY_DELETE = 77;
const int MAX_CURVE_POINTS = 128;

void eraseFirst(std::vector<Link*>& list, Link* link) {
    auto it = std::find(list.begin(), list.end(), link);
    if (it == list.end()) return;
    *it = list.back();
    list.pop_back();
}
} // namespace

// ---- curves ----

Point bezierPoint(const Point p[4], float t) {
    static const float factorial[] = {1, 1, 2, 6, 24, 120, 720};
    float x = 0, y = 0;
    for (int k = 0; k < 4; ++k) {
        const float a = k == 0 ? 1.0f : std::pow(t, (float)k);
        const float b = k == 3 ? 1.0f : std::pow(1 - t, (float)(3 - k));
        const float w = 6 / (factorial[k] * factorial[3 - k]) * a * b;
        x += p[k].x * w;
        y += p[k].y * w;
    }
    return Point((int)(x + 0.5f), (int)(y + 0.5f));
}

std::vector<Link*> LinkRange::collect() const {
    std::vector<Link*> out;
    for (Link* l : m_node->getLinkList()) {
        if ((l->source == m_node) != m_outputs) continue;
        if (m_index >= 0 && (m_outputs ? l->output : l->input) != m_index) continue;
        out.push_back(l);
    }
    return out;
}

int getLinkDistance(Node* a, Node* b, int typeMask, int maxDepth) {
    if (a == b) return 0;
    std::vector<std::pair<Node*, int>> list{{a, 0}};
    const auto push = [&](Node* n, int depth) {
        for (auto& e : list)
            if (e.first == n) return;
        list.emplace_back(n, depth);
    };
    for (size_t i = 0; i < list.size(); ++i) {
        auto [node, depth] = list[i];
        if (maxDepth < depth) break;
        if (node == b) return depth;
        for (Link* l : node->getLinks(0).collect()) push(l->source, depth + 1);
        for (Link* l : node->getLinks(1).collect())
            if (l->type < 32 && (typeMask & (1u << l->type))) push(l->target, depth + 1);
    }
    return 0;
}

// ---- node ----

Node::Node() : m_inputContainer(this), m_outputContainer(this) {
    setCaption("");
    setTangible(3);
}

void Node::initialise(gui::Root* root, const gui::PropertyMap& properties) {
    gui::Button::initialise(root, properties);
    if (root) {
        if (const char* name = properties.get("input", nullptr)) m_inputTemplate = root->getTemplate(name);
        if (const char* name = properties.get("output", nullptr)) m_outputTemplate = root->getTemplate(name);
    }
    if (gui::Widget* w = findTemplateWidget("_client1")) m_inputContainer = m_outputContainer = w;
    if (gui::Widget* w = findTemplateWidget("_in")) m_inputContainer = w;
    if (gui::Widget* w = findTemplateWidget("_out")) m_outputContainer = w;
    // The containers fill the node's body: a press between connectors belongs
    // to the node, which it selects and drags
    for (gui::Widget* c : {m_inputContainer, m_outputContainer})
        if (c != this) c->setTangible(2);
}

void Node::setConnectorTemplates(gui::Widget* input, gui::Widget* output) {
    m_inputTemplate = input;
    m_outputTemplate = output;
}

Connector* Node::addConnector(int side, const char* name, int type, bool single) {
    side = side ? 1 : 0;
    gui::Widget* tmpl = side ? m_outputTemplate : m_inputTemplate;
    if (!tmpl) {
        printf("Error: Graph connector templates not set\n");
        return nullptr;
    }
    std::vector<Connector>& list = connectors(side);
    if (list.size() > 255 || type < 0 || type > 255) return nullptr;
    gui::Widget* clone = tmpl->clone();
    if (!clone) return nullptr;
    const int n = (int)list.size();
    const int h = clone->getSize().y;
    gui::Widget* container = side ? m_outputContainer : m_inputContainer;
    int x = 0;
    if (side && m_inputContainer == m_outputContainer) x = container->getSize().x - clone->getSize().x;
    container->add(clone, x, n * h);
    if (gui::Label* label = cast<gui::Label>(clone)) label->setCaption(name);
    clone->setName(name);
    refreshLayout();
    NodeEditor* editor = getEditor();
    if (editor && (size_t)type < editor->m_connectorTypes.size()) {
        if (gui::Button* b = cast<gui::Button>(clone)) {
            b->setIcon(editor->m_connectorTypes[type].icon);
            b->setIconColour((int)(editor->m_connectorTypes[type].colour & 0xFFFFFF), 1);
        }
    }
    const int grow = h * n + h - getSize().y;
    if (grow > 0) setSize(getSize().x, getSize().y + grow);
    clone->eventMouseDown.bind(this, &Node::onConnectorPressed);
    clone->eventMouseUp.bind(this, &Node::onConnectorReleased);
    clone->eventMouseMove.bind(this, &Node::onConnectorMoved);
    list.push_back(Connector{clone, side != 0, (uint8_t)type, single, (uint8_t)n});
    return &list.back();
}

bool Node::removeConnector(int side, unsigned index) {
    side = side ? 1 : 0;
    std::vector<Connector>& list = connectors(side);
    if (index >= list.size()) return false;
    disconnect(side, (int)index);
    delete list[index].widget;
    list.erase(list.begin() + index);
    for (size_t i = index; i < list.size(); ++i) list[i].index = (uint8_t)i;
    for (Link* l : m_links) {
        if (side == 0 && l->target == this && l->input > index) --l->input;
        if (side == 1 && l->source == this && l->output > index) --l->output;
    }
    return true;
}

bool Node::setConnector(int side, unsigned index, const char* caption, int type, bool single) {
    std::vector<Connector>& list = connectors(side ? 1 : 0);
    if (index >= list.size()) return false;
    if (gui::Label* label = cast<gui::Label>(list[index].widget)) label->setCaption(caption);
    list[index].single = single;
    list[index].type = (uint8_t)type;
    return true;
}

const char* Node::getConnectorName(int side, unsigned index) const {
    const std::vector<Connector>& list = connectors(side ? 1 : 0);
    return index < list.size() ? list[index].widget->getName() : nullptr;
}

int Node::getConnectorType(int side, unsigned index) const {
    const std::vector<Connector>& list = connectors(side ? 1 : 0);
    return index < list.size() ? list[index].type : -1;
}

gui::Widget* Node::getConnectorWidget(int side, unsigned index) const {
    const std::vector<Connector>& list = connectors(side ? 1 : 0);
    return index < list.size() ? list[index].widget : nullptr;
}

int Node::findConnector(int side, const char* name) const {
    const std::vector<Connector>& list = connectors(side ? 1 : 0);
    for (size_t i = 0; i < list.size(); ++i)
        if (name && strcmp(list[i].widget->getName(), name) == 0) return (int)i;
    return -1;
}

const Connector* Node::getConnector(const gui::Widget* widget) const {
    for (const Connector& c : m_inputs)
        if (c.widget == widget) return &c;
    for (const Connector& c : m_outputs)
        if (c.widget == widget) return &c;
    return nullptr;
}

int Node::disconnect(int side, int index) {
    const std::vector<Link*> links = getLinks(side, index).collect();
    NodeEditor* editor = getEditor();
    for (Link* l : links) {
        if (editor) {
            editor->removeLink(l);
        } else {
            eraseFirst(l->source->m_links, l);
            eraseFirst(l->target->m_links, l);
            delete l;
        }
    }
    return (int)links.size();
}

NodeEditor* Node::getEditor() const { return cast<NodeEditor>(getParent()); }

Node* Node::fromWidget(gui::Widget* widget) {
    for (; widget; widget = widget->getParent(true))
        if (Node* n = cast<Node>(widget)) return n;
    return nullptr;
}

void Node::startDrag() {
    m_dragOffset = Point(getSize().x / 2, getSize().y / 2);
    gui::Root* root = getRoot();
    if (!root) return;
    const Point parent = getParent() ? getParent()->getAbsolutePosition() : Point();
    setPosition(root->getMousePosition() - m_dragOffset - parent);
    setHover();
}

void Node::scaleFonts(float factor) {
    for (int i = 0; i < getTemplateCount(); ++i) {
        gui::Label* label = cast<gui::Label>(getTemplateWidget((unsigned)i));
        if (!label || !label->getSkin()) continue;
        // A skin's size is what its file gives, far negative ones too: the
        // scaled size is truncated as before and kept within the int range
        const float size = (float)label->getSkin()->getFontSize() * factor;
        label->setFontSize(truncatedInt(size));
    }
}

void Node::onMouseButton(const Point& local, int pressed, int released) {
    if (pressed == 1) m_dragOffset = local;
    if (released) m_dragOffset.x = 0;
    if (NodeEditor* editor = getEditor()) {
        const bool shift = getRoot() && (getRoot()->getKeyModifiers() & 2);
        if (pressed && !isSelected() && !shift)
            for (gui::Widget* w : *editor)
                if (w != this) w->setSelected(false);
    }
    if (pressed) setSelected(true);
    gui::Button::onMouseButton(local, pressed, released);
}

void Node::onMouseMove(const Point& last, const Point& now, int buttons) {
    NodeEditor* editor = getEditor();
    if (editor && buttons == 1 && m_dragOffset.x != 0) {
        const Point delta = now - m_dragOffset;
        for (gui::Widget* w : *editor)
            if (w->isSelected()) w->setPosition(w->getPosition() + delta);
    }
    gui::Button::onMouseMove(last, now, buttons);
}

void Node::onKey(int key, int character, int modifiers) {
    gui::Button::onKey(key, character, modifiers);
    if (NodeEditor* editor = getEditor()) editor->onKey(key, character, modifiers);
}

void Node::copyData(const gui::Widget* other) {
    gui::Button::copyData(other);
    const Node* node = cast<Node>(other);
    if (!node) return;
    m_inputTemplate = node->m_inputTemplate;
    m_outputTemplate = node->m_outputTemplate;
    m_inputs = node->m_inputs;
    m_outputs = node->m_outputs;
    // Connector widgets that are not direct children cannot be matched: drop them
    for (Connector& c : m_inputs) c.widget = nullptr;
    for (Connector& c : m_outputs) c.widget = nullptr;
    for (int i = 0; i < other->getWidgetCount(); ++i) {
        const Connector* c = node->getConnector(other->getWidget((unsigned)i));
        if (!c || i >= getWidgetCount()) continue;
        connectors(c->output)[c->index].widget = getWidget((unsigned)i);
    }
    const auto unmatched = [](const Connector& c) { return !c.widget; };
    m_inputs.erase(std::remove_if(m_inputs.begin(), m_inputs.end(), unmatched), m_inputs.end());
    m_outputs.erase(std::remove_if(m_outputs.begin(), m_outputs.end(), unmatched), m_outputs.end());
}

void Node::onConnectorPressed(gui::Widget* widget, const Point&, int) {
    NodeEditor* editor = getEditor();
    const Connector* c = getConnector(widget);
    if (!editor || !c) return;
    if (c->single) {
        const std::vector<Link*> links = getLinks(c->output, c->index).collect();
        if (!links.empty()) {
            Link* l = links.back();
            Node* other = c->output ? l->target : l->source;
            const int side = c->output ? 0 : 1;
            const int index = c->output ? l->input : l->output;
            editor->removeLink(l);
            editor->m_dragNode = other;
            editor->m_dragSide = side;
            editor->m_dragIndex = index;
            gui::Widget* w = other->getConnectorWidget(side, index);
            if (w) {
                w->setHover();
                w->setFocus();
            }
            if (editor->eventChanged) editor->eventChanged(editor);
            return;
        }
    }
    editor->startLinkDrag(this, c);
}

void Node::onConnectorReleased(gui::Widget* widget, const Point& local, int) {
    if (NodeEditor* editor = getEditor()) editor->dropLink(this, widget, local);
}

// ---- editor ----

NodeEditor::NodeEditor() { setTangible(3); }

NodeEditor::~NodeEditor() {
    for (gui::Widget* w : *this) {
        Node* node = cast<Node>(w);
        if (!node) continue;
        for (Link* l : node->m_links) {
            if (l->target == node) continue;
            eraseFirst(l->target->m_links, l);
            delete l;
        }
        node->m_links.clear();
    }
}

bool NodeEditor::isCompatible(unsigned outputType, unsigned inputType) const {
    if (outputType == inputType) return true;
    if (inputType > 31) return false;
    unsigned mask = outputType < m_connectorTypes.size() ? m_connectorTypes[outputType].mask : 0;
    if (mask == 0) mask = outputType < 32 ? 1u << outputType : 0;
    return mask & (1u << inputType);
}

bool NodeEditor::canLink(const Connector* a, const Connector* b) const {
    if (!a || !b || a->output == b->output) return false;
    const Connector* out = a->output ? a : b;
    const Connector* in = a->output ? b : a;
    return isCompatible(out->type, in->type);
}

void NodeEditor::setConnectorType(unsigned type, int icon, unsigned colour, unsigned mask) {
    if (type > 255) return;
    while (m_connectorTypes.size() <= type) {
        const size_t i = m_connectorTypes.size();
        m_connectorTypes.push_back({0, 0xFFFFFFFF, i < 32 ? 1u << i : 0u});
    }
    m_connectorTypes[type] = {icon, colour | 0xFF000000, mask};
}

bool NodeEditor::link(Node* source, int output, Node* target, int input) {
    if (!source || !target) return false;
    if (output < 0 || output >= source->getConnectorCount(1) || input < 0 || input >= target->getConnectorCount(0))
        return false;
    const Connector& o = source->m_outputs[output];
    const Connector& i = target->m_inputs[input];
    if (!canLink(&i, &o)) return false;
    for (Link* l : source->m_links)
        if (l->source == source && l->target == target && l->output == o.index && l->input == i.index) return true;
    if (o.single) source->disconnect(1, o.index);
    if (i.single) target->disconnect(0, i.index);
    Link* l = new Link{source, target, o.index, i.index, o.type};
    source->m_links.push_back(l);
    target->m_links.push_back(l);
    return true;
}

void NodeEditor::removeLink(Link* link) {
    if (!link) return;
    eraseFirst(link->source->m_links, link);
    eraseFirst(link->target->m_links, link);
    // The hovered link must never be reached again once freed
    if (m_hoverLink == link) m_hoverLink = nullptr;
    if (eventUnlinked) eventUnlinked(link);
    delete link;
}

void NodeEditor::removeLinks(Node* node) {
    while (!node->m_links.empty()) removeLink(node->m_links.front());
}

void NodeEditor::unlink(Node* source, int output, Node* target, int input) {
    for (Link* l : source->m_links) {
        if (l->source == source && l->target == target && l->output == output && l->input == input) {
            removeLink(l);
            return;
        }
    }
}

Point NodeEditor::getConnectorPosition(const Connector* c) const {
    Point p(c->widget->getSize().x, c->widget->getSize().y / 2);
    if (!c->output) p.x = 0;
    for (const gui::Widget* w = c->widget; w && w != this; w = w->getParent(true)) p += w->getPosition();
    return p;
}

void NodeEditor::setControlPoints(Point p[4]) {
    p[1] = Point(p[0].x + 60, p[0].y);
    p[2] = Point(p[3].x - 60, p[3].y);
    if (p[1].x > p[3].x) {
        const int d = std::abs(p[1].y - p[2].y);
        if (d < 60) {
            p[1].x -= 60 - d;
            p[2].x += 60 - d;
        }
    }
}

void NodeEditor::getLinkCurve(const Link* link, Point p[4]) const {
    p[0] = getConnectorPosition(&link->source->m_outputs[link->output]);
    p[3] = getConnectorPosition(&link->target->m_inputs[link->input]);
    setControlPoints(p);
}

void NodeEditor::drawCurve(const Point p[4], unsigned colour, int count, float width) const {
    count = std::clamp(count, 2, MAX_CURVE_POINTS);
    Point points[MAX_CURVE_POINTS];
    const float step = 1.0f / (float)(count - 1);
    for (int i = 0; i < count; ++i) points[i] = bezierPoint(p, i == count - 1 ? 1.0f : step * (float)i);
    if (gui::Root* root = getRoot())
        if (gui::Renderer* r = root->getRenderer()) r->drawLines(count, points, Point(0, 0), (int)colour, width);
}

bool NodeEditor::isOverLink(const Point p[4], const Point& point, float tolerance) {
    int x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (int i = 1; i < 4; ++i) {
        x0 = std::min(x0, p[i].x), x1 = std::max(x1, p[i].x);
        y0 = std::min(y0, p[i].y), y1 = std::max(y1, p[i].y);
    }
    const int pad = (int)tolerance;
    if (point.x < x0 - pad || point.x > x1 + pad || point.y < y0 - pad || point.y > y1 + pad) return false;
    Point last = p[0];
    for (int i = 1; i <= 64; ++i) {
        const Point s = bezierPoint(p, i == 64 ? 1.0f : (float)i / 64.0f);
        if (s == last) continue;
        const float dx = (float)(s.x - last.x), dy = (float)(s.y - last.y);
        float t = ((point.x - last.x) * dx + (point.y - last.y) * dy) / (dx * dx + dy * dy);
        t = std::clamp(t, 0.0f, 1.0f);
        const int ox = (int)(last.x + dx * t - point.x), oy = (int)(last.y + dy * t - point.y);
        if (tolerance > (float)(std::abs(ox) + std::abs(oy))) return true;
        last = s;
    }
    return false;
}

bool NodeEditor::isOverLink(const Link* link, const Point& p, float tolerance) const {
    Point c[4];
    getLinkCurve(link, c);
    return isOverLink(c, p, tolerance);
}

void NodeEditor::updateHover(const Point& p) {
    Link* candidate = nullptr;
    for (gui::Widget* w : *this) {
        Node* node = cast<Node>(w);
        if (!node) continue;
        for (Link* l : node->getLinks(1).collect()) {
            if (isOverLink(l, p, 10)) {
                candidate = l;
                break;
            }
        }
    }
    if (candidate != m_hoverLink && eventLinkHover) eventLinkHover(candidate);
    m_hoverLink = candidate;
}

void NodeEditor::draw() {
    if (!isVisible() || m_rect.width < 1 || m_rect.height < 1) return;
    drawSkin();
    gui::Renderer* r = getRoot() ? getRoot()->getRenderer() : nullptr;
    if (!r) return;
    r->pushClip(m_rect);
    r->setTransform(getTransform());
    for (gui::Widget* w : *this) {
        Node* node = cast<Node>(w);
        if (!node) continue;
        for (Link* l : node->getLinks(1).collect()) {
            Point c[4];
            getLinkCurve(l, c);
            const unsigned colour = l->type < m_connectorTypes.size() ? m_connectorTypes[l->type].colour : 0xFFFFFFFF;
            drawCurve(c, colour, 32, l == m_hoverLink ? 2.0f : 1.0f);
        }
    }
    if (m_dragNode && m_dragIndex >= 0 && m_dragIndex < m_dragNode->getConnectorCount(m_dragSide)) {
        const Connector& c = m_dragNode->connectors(m_dragSide)[m_dragIndex];
        Point p[4];
        const Point mouse = getTransform().toLocal(getRoot()->getMousePosition());
        p[0] = c.output ? getConnectorPosition(&c) : mouse;
        p[3] = c.output ? mouse : getConnectorPosition(&c);
        setControlPoints(p);
        drawCurve(p, 0xFFFFFFFF, 32, 2);
    }
    r->popClip();
    if (getParent()) r->setTransform(getParent()->getTransform());
    drawChildren();
    if (m_selectStart != Point() || m_selectEnd != m_selectStart) {
        r->setTransform(getTransform());
        const Point box[5] = {m_selectStart, Point(m_selectStart.x, m_selectEnd.y), m_selectEnd,
                              Point(m_selectEnd.x, m_selectStart.y), m_selectStart};
        r->drawLines(5, box, Point(0, 0), (int)0xFFFFFFFF, 1);
        if (getParent()) r->setTransform(getParent()->getTransform());
    }
}

void NodeEditor::onMouseButton(const Point& local, int pressed, int released) {
    gui::Widget::onMouseButton(local, pressed, released);
    if (pressed == 1) m_selectStart = m_selectEnd = local;
    if (pressed == 4 && m_hoverLink) {
        removeLink(m_hoverLink);
        // The owner must see the graph it runs change as the user sees it
        if (eventChanged) eventChanged(this);
    }
    if (released == 1) {
        const int x0 = std::min(m_selectStart.x, m_selectEnd.x), x1 = std::max(m_selectStart.x, m_selectEnd.x);
        const int y0 = std::min(m_selectStart.y, m_selectEnd.y), y1 = std::max(m_selectStart.y, m_selectEnd.y);
        for (gui::Widget* w : *this) {
            const Rect& r = w->getRect();
            w->setSelected(r.x < x1 && r.x + r.width > x0 && r.y < y1 && r.y + r.height > y0);
        }
        m_selectStart = m_selectEnd = Point();
    }
}

void NodeEditor::onMouseMove(const Point& last, const Point& now, int buttons) {
    if (buttons & m_panButtons && hasFocus()) {
        m_selectStart = m_selectEnd = Point();
        for (gui::Widget* w : *this) w->setPosition(w->getPosition() + now - last);
    } else if (buttons == 1 && (m_selectStart != Point() || m_selectEnd != m_selectStart)) {
        m_selectEnd = now;
    } else if (!buttons && !m_dragNode) {
        updateHover(now);
    }
    gui::Widget::onMouseMove(last, now, buttons);
}

void NodeEditor::onKey(int key, int, int) {
    if (key != KEY_DELETE) return;
    const int before = getWidgetCount();
    for (int i = 0; i < getWidgetCount(); ++i) {
        Node* node = cast<Node>(getWidget((unsigned)i));
        if (!node || !node->isSelected() || !node->m_deletable) continue;
        removeLinks(node);
        remove(node);
        if (eventNodeDeleted) eventNodeDeleted(node);
        delete node;
        --i;
    }
    if (getWidgetCount() != before && eventChanged) eventChanged(this);
}

void NodeEditor::setConnectorAlphas(const Connector* dragged) {
    for (gui::Widget* w : *this) {
        Node* node = cast<Node>(w);
        if (!node) continue;
        for (const auto* list : {&node->m_inputs, &node->m_outputs})
            for (const Connector& c : *list) c.widget->setAlpha(!dragged || canLink(dragged, &c) ? 1.0f : 0.4f);
    }
}

void NodeEditor::startLinkDrag(Node* node, const Connector* c) {
    m_dragNode = node;
    m_dragSide = c->output ? 1 : 0;
    m_dragIndex = c->index;
    setConnectorAlphas(c);
}

void NodeEditor::dropLink(Node* node, gui::Widget* widget, const Point& local) {
    setConnectorAlphas(nullptr);
    if (!m_dragNode || m_dragIndex < 0 || m_dragIndex >= m_dragNode->getConnectorCount(m_dragSide)) {
        m_dragNode = nullptr;
        return;
    }
    Node* sourceNode = m_dragNode;
    const Connector* s = &sourceNode->connectors(m_dragSide)[m_dragIndex];
    m_dragNode = nullptr;
    m_dragIndex = -1;
    (void)node;
    Point p = local;
    for (gui::Widget* w = widget; w && w != this; w = w->getParent(true)) p += w->getPosition();
    gui::Widget* hit = getWidgetAt(p, false, true);
    Node* targetNode = Node::fromWidget(hit);
    if (!targetNode || targetNode == sourceNode || targetNode->getEditor() != this) return;
    // The hit may be a part of the connector widget (its icon or caption)
    const Connector* t = nullptr;
    for (gui::Widget* w = hit; w && w != targetNode && !t; w = w->getParent(true)) t = targetNode->getConnector(w);
    if (!t || !canLink(t, s)) return;
    Node* on = s->output ? sourceNode : targetNode;
    Node* in = s->output ? targetNode : sourceNode;
    const Connector* o = s->output ? s : t;
    const Connector* i = s->output ? t : s;
    const Link record{on, in, o->index, i->index, o->type};
    if (!link(on, record.output, in, record.input)) return;
    if (eventLinked) eventLinked(&record);
    if (eventChanged) eventChanged(this);
}

} // namespace nodegraph
