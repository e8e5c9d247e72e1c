#include "gui/root.h"
#include "gui/scrollbar.h"
#include "gui/scrollpane.h"

namespace gui {

// The widget classes and layouts every root can create by name
void registerBuiltins() {
    Root::registerClass<Widget>();
    Root::registerClass<Scrollbar>();
    Root::registerClass<Scrollpane>();
    Root::registerClass<Slider>();
}

} // namespace gui
