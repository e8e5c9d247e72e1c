// Gui description files read into a root, then read again over the same
// definitions with and without replacing them, resized and given some input;
// the root and everything it made are torn down at the end. No display: fonts
// of the system fail and the renderer draws nothing.
#include "fuzz_common.h"
#include "gui/root.h"
#include "gui/widget.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

unsigned walk(const gui::Widget* w, int depth) {
    unsigned sum = (unsigned)w->getRect().x + (unsigned)w->getRect().width;
    // Widgets nest no deeper than the XML reader's elements
    FUZZ_CHECK(depth < 4096);
    for (const gui::Widget* child : *w) {
        FUZZ_CHECK(child->getParent() == w);
        FUZZ_CHECK(child->getRoot() == w->getRoot());
        sum += walk(child, depth + 1);
    }
    return sum;
}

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
    {
        gui::Root root(400, 300);
        gui::Widget* first = root.parse(text.c_str(), nullptr, 31);
        if (first) FUZZ_CHECK(first->getRoot() == &root);
        root.parse(text.c_str(), nullptr, 15);
        root.parse(text.c_str(), root.getRootWidget()->getWidget(0), 31);
        root.resize(320, 200);
        const Point path[] = {{10, 10}, {50, 40}, {50, 40}, {200, 150}, {-1, -1}};
        for (int i = 0; i < 5; ++i) root.mouseEvent(path[i], i == 2 ? 1 : 0, i == 3 ? 1 : 0);
        root.keyEvent(1, 'a');
        root.update(0.1f);
        for (const char* name : root.getTemplateNames())
            if (gui::Widget* w = root.createWidget(name, nullptr, "made", false)) {
                root.getRootWidget()->add(w);
                w->setFocus();
            }
        sink = sink + walk(root.getRootWidget(), 0);
    }
    return 0;
}
