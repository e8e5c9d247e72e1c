#include "gui/layout.h"
#include "gui/root.h"

namespace gui {

// The widget classes and layouts every root can create by name
void registerBuiltins() {
    Root::registerClass<Widget>();

    Root::registerLayout<HorizontalLayout>();
    Root::registerLayout<VerticalLayout>();
    Root::registerLayout<FlowLayout>();
    Root::registerLayout<FixedGridLayout>();
    Root::registerLayout<DynamicGridLayout>();
}

} // namespace gui
