// Gui description files read into a root, then read again over the same
// definitions with and without replacing them, resized and given input: the
// pointer goes over every widget it loaded (up to a budget), presses, turns the
// wheel and drags there, and the arrow keys go to whatever took the focus.
// After every event each split pane in the tree still has its layout, and
// every tabbed pane and scroll pane keeps its promises (containerchecks.h). The
// root and everything it made are torn down at the end. No display: fonts of
// the system fail and the renderer draws nothing.
#include "fuzz_common.h"
#include "gui/panes.h"
#include "gui/root.h"
#include "gui/widget.h"
#include "gui/window.h"
#include "containerchecks.h"
#include "input.h"
#include "splitpanechecks.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Input for one file stays within these, so that a file of many widgets costs
// no more than a few ordinary ones
constexpr int MAX_VISITS = 40;
constexpr int MAX_EVENTS = 1200;

unsigned walk(const gui::Widget* w, int depth) {
    unsigned sum = (unsigned)w->getRect().x + (unsigned)w->getRect().width;
    // Widgets nest no deeper than the XML reader's elements
    FUZZ_CHECK(depth < 4096);
    // A widget lists its client's children. A client that is one of its parts
    // (or itself) lends them to it; one that is an ordinary widget (a tabbed
    // pane's selected page) keeps them: they are that page's children.
    const gui::Widget* client = w->getClient();
    const gui::Widget* parent = client == w || client->isTemplateChild() ? w : client;
    for (const gui::Widget* child : *w) {
        FUZZ_CHECK(child->getParent(true) == client);
        FUZZ_CHECK(child->getParent() == parent);
        FUZZ_CHECK(child->getRoot() == w->getRoot());
        sum += walk(child, depth + 1);
    }
    return sum;
}

// Every child a widget holds, template parts and ordinary children alike: a
// composite's parts (a scroll bar's arrows, a window's grip) are where its
// arithmetic on the file's numbers runs.
struct AllChildren : gui::Widget {
    static constexpr std::vector<gui::Widget*> gui::Widget::*list = &AllChildren::m_children;
};

// The parts lead each widget's own list, as many as it counts, however many a
// file gives (a tab strip holds one per page)
void checkParts(const gui::Widget* w) {
    const std::vector<gui::Widget*>& all = w->*AllChildren::list;
    FUZZ_CHECK(w->getTemplateCount() >= 0 && (size_t)w->getTemplateCount() <= all.size());
    for (const gui::Widget* child : all) checkParts(child);
}

// Everything the checks of a split pane read: its size and axis, its own
// parts and children, the parts between it and its client, and the panes.
// The checks are a function of these alone, so a split pane whose state is
// the one that last passed would pass again; only a changed one is probed.
uint64_t splitState(const gui::SplitPane* split) {
    uint64_t h = 14695981039346656037ull;
    const auto mix = [&h](uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    const auto widget = [&](const gui::Widget* w) {
        const Rect& r = w->getRect();
        mix((uintptr_t)w);
        for (int v : {r.x, r.y, r.width, r.height, (int)w->isVisible(), w->getTangible(), (int)w->isTemplateChild(),
                      w->getTemplateCount(), (int)(w->*AllChildren::list).size()})
            mix((uint32_t)v);
        for (const char* n = w->getName(); *n; ++n) mix((unsigned char)*n);
    };
    widget(split);
    mix((uint32_t)split->getOrientation());
    for (const gui::Widget* child : split->*AllChildren::list) widget(child);
    for (const gui::Widget* w = split->getClient(); w && w != split; w = w->getParent(true)) widget(w);
    for (const gui::Widget* pane : *split) widget(pane);
    return h;
}

// Every tabbed pane and scroll pane keeps its promises, checked on the split
// pane checks' own walk through the tree, and what the pointer finds where an
// event put it is drawn there (a grid of points after every event would cost
// the pass many times its inputs). Sizes and stretched children are left
// out: a file may give any of them, a negative one or one outside its parent
// included; and the full-size check needs the file's word, which the pane
// keeps to itself.
struct ContainerChecks {
    containerchecks::Options options;

    ContainerChecks() {
        for (int off : {containerchecks::NEGATIVE, containerchecks::STRETCHED, containerchecks::FULL_SIZE,
                        containerchecks::SPLIT})
            options.on[off] = false;
        // OSTRANE_CONTAINERS_PROPERTIES (say "tabs,hit") checks only those,
        // so that a run can look past a fault that is known
        if (const char* only = getenv("OSTRANE_CONTAINERS_PROPERTIES"); only && *only)
            for (int i = 0; i < containerchecks::PROPERTY_COUNT; ++i) {
                const std::string list = std::string(",") + only + ",";
                if (list.find(std::string(",") + containerchecks::PROPERTY_NAMES[i] + ",") == std::string::npos)
                    options.on[i] = false;
            }
    }

    static void report(const std::string& fault) {
        if (!fault.empty()) fprintf(stderr, "%s\n", fault.c_str());
        FUZZ_CHECK(fault.empty());
    }

    void widget(const gui::Widget* w) const {
        if (const gui::TabbedPane* tabs = gui::Widget::cast<gui::TabbedPane>(w);
            tabs && options.on[containerchecks::TABS])
            report(containerchecks::tagged(containerchecks::TABS, containerchecks::tabbedFault(tabs)));
        if (const gui::Scrollpane* pane = gui::Widget::cast<gui::Scrollpane>(w))
            report(containerchecks::scrollFault(pane, options));
    }

    void pointer(gui::Widget* root, const Point& p) const {
        if (options.on[containerchecks::HIT])
            report(containerchecks::tagged(containerchecks::HIT, containerchecks::hitFault(root, p)));
    }
};
const ContainerChecks containerChecks;

// Every split pane in the tree, wherever it sits, keeps its layout through
// every event: the fault is printed before the check stops the run
struct SplitPaneChecks {
    // Looked up by equality alone: no branch here turns on where a pane lies
    // in memory, so the seeded pass takes the same branches on every clone
    std::vector<std::pair<const gui::SplitPane*, uint64_t>> passed;

    void run(const gui::Widget* w) {
        if (const gui::SplitPane* split = gui::Widget::cast<gui::SplitPane>(w)) {
            const uint64_t state = splitState(split);
            auto it = std::find_if(passed.begin(), passed.end(), [split](const auto& p) { return p.first == split; });
            if (it == passed.end() || it->second != state) {
                const std::string fault = splitchecks::splitPaneFault(split);
                if (!fault.empty())
                    fprintf(stderr, "split pane%s%s: %s\n", *split->getName() ? " " : "", split->getName(),
                            fault.c_str());
                FUZZ_CHECK(fault.empty());
                if (it == passed.end())
                    passed.emplace_back(split, state);
                else
                    it->second = state;
            }
        }
        containerChecks.widget(w);
        for (const gui::Widget* child : w->*AllChildren::list) run(child);
    }
};
SplitPaneChecks splitPaneChecks;

void checkContainers(gui::Widget* w, const Point* pointer = nullptr) {
    splitPaneChecks.run(w);
    if (pointer) containerChecks.pointer(w, *pointer);
}

// The index-th visible widget in depth-first order, counting from the root
// widget; null when there are fewer. Looked up afresh before each visit, as
// the events of the last one may have removed widgets.
gui::Widget* visibleWidget(gui::Widget* w, int& index) {
    if (!w->isVisible()) return nullptr;
    if (index-- == 0) return w;
    for (gui::Widget* child : w->*AllChildren::list)
        if (gui::Widget* found = visibleWidget(child, index)) return found;
    return nullptr;
}

bool inTree(const gui::Widget* w, const gui::Widget* target) {
    if (w == target) return true;
    for (const gui::Widget* child : w->*AllChildren::list)
        if (inTree(child, target)) return true;
    return false;
}

// X reports pointer positions as 16-bit numbers, also while a drag leaves the window
int screen(int64_t v) { return (int)std::clamp<int64_t>(v, -32768, 32767); }

// The window that w is the size grip of, if it is one
gui::Window* gripOf(gui::Widget* w) {
    if (!w->isTemplateChild() || strcmp(w->getName(), "_sizebr") != 0) return nullptr;
    for (gui::Widget* p = w->getParent(true); p; p = p->getParent(true))
        if (gui::Window* window = gui::Widget::cast<gui::Window>(p))
            if (window->getTemplateWidget<gui::Widget>("_sizebr") == w) return window;
    return nullptr;
}

class Driver {
public:
    explicit Driver(gui::Root& root) : m_root(root) {}

    // Every kind of input on one widget, then on the next
    void run() {
        for (int i = 0; i < MAX_VISITS && m_events < MAX_EVENTS; ++i) {
            int index = i;
            gui::Widget* w = visibleWidget(m_root.getRootWidget(), index);
            if (!w) break;
            point(w);
            // Looked up again: the clicks and keys may have removed it
            index = i;
            if (!(w = visibleWidget(m_root.getRootWidget(), index))) break;
            turnWheel(w);
            index = i;
            if (!(w = visibleWidget(m_root.getRootWidget(), index))) break;
            drag(w);
        }
    }

private:
    void mouse(const Point& p, int buttons, int wheel = 0) {
        m_root.mouseEvent(p, buttons, wheel);
        ++m_events;
        checkContainers(m_root.getRootWidget(), &p);
    }

    void key(int code) {
        m_root.keyEvent(code, 0);
        ++m_events;
        checkContainers(m_root.getRootWidget());
    }

    static Point middleOf(const gui::Widget* w) {
        const Rect r = w->getAbsoluteRect();
        return Point(screen(r.x + (int64_t)r.width / 2), screen(r.y + (int64_t)r.height / 2));
    }

    // The pointer onto the corners and the middle, a click there and the arrow
    // keys to whatever took the focus
    void point(gui::Widget* w) {
        const Rect r = w->getAbsoluteRect();
        const int64_t x0 = r.x, y0 = r.y, x1 = x0 + std::max(r.width - 1, 0), y1 = y0 + std::max(r.height - 1, 0);
        const Point middle = middleOf(w);
        // w may go with any event: only what was taken from it above is used
        for (const Point& p : {Point(screen(x0), screen(y0)), Point(screen(x1), screen(y0)),
                               Point(screen(x0), screen(y1)), Point(screen(x1), screen(y1)), middle})
            mouse(p, 0);
        mouse(middle, 1);
        mouse(middle, 0);
        for (int code : {base::Key::Left, base::Key::Right, base::Key::Up, base::Key::Down}) key(code);
    }

    void turnWheel(gui::Widget* w) {
        const Point middle = middleOf(w);
        mouse(middle, 0);
        mouse(middle, 0, -1);
        mouse(middle, 0, 1);
    }

    // A short drag from the middle up and left, then back past where it started
    void drag(gui::Widget* w) {
        const Point middle = middleOf(w);
        gui::Window* sized = gripOf(w);
        const Point sizeBefore = sized ? sized->getSize() : Point();
        mouse(middle, 0);
        mouse(middle, 1);
        for (int d : {-20, -40, 20}) {
            mouse(Point(screen(middle.x + d), screen(middle.y + d)), 1);
            checkGripDrag(sized, sizeBefore);
        }
        mouse(Point(screen(middle.x + 20), screen(middle.y + 20)), 0);
    }

    // A drag on a window's grip may leave it as small as its minimum allows,
    // but never smaller than nothing. A size below zero that the window had
    // before the drag (read from its file) may stay.
    void checkGripDrag(gui::Window* window, const Point& before) {
        if (!window || !inTree(m_root.getRootWidget(), window)) return;
        const Point size = window->getSize();
        if (size.x != before.x) FUZZ_CHECK(size.x >= 0);
        if (size.y != before.y) FUZZ_CHECK(size.y >= 0);
    }

    gui::Root& m_root;
    int m_events = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietOutput();
    fuzz::checkEveryTable();
    unsetenv("DISPLAY");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text((const char*)data, size);
    volatile unsigned sink = 0;
    splitPaneChecks.passed.clear();
    {
        gui::Root root(400, 300);
        gui::Widget* first = root.parse(text.c_str(), nullptr, 31);
        if (first) FUZZ_CHECK(first->getRoot() == &root);
        root.parse(text.c_str(), nullptr, 15);
        root.parse(text.c_str(), root.getRootWidget()->getWidget(0), 31);
        root.resize(320, 200);
        const Point path[] = {{10, 10}, {50, 40}, {50, 40}, {200, 150}, {-1, -1}};
        for (int i = 0; i < 5; ++i) {
            root.mouseEvent(path[i], i == 2 ? 1 : 0, i == 3 ? 1 : 0);
            checkContainers(root.getRootWidget(), &path[i]);
        }
        root.keyEvent(1, 'a');
        checkContainers(root.getRootWidget());
        Driver(root).run();
        root.update(0.1f);
        for (const char* name : root.getTemplateNames())
            if (gui::Widget* w = root.createWidget(name, nullptr, "made", false)) {
                root.getRootWidget()->add(w);
                w->setFocus();
            }
        checkParts(root.getRootWidget());
        sink = sink + walk(root.getRootWidget(), 0);
    }
    return 0;
}
