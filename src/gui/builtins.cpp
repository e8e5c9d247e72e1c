#include "gui/button.h"
#include "gui/image.h"
#include "gui/label.h"
#include "gui/layout.h"
#include "gui/root.h"
#include "gui/window.h"

namespace gui {

// The widget classes and layouts every root can create by name
void registerBuiltins() {
    Root::registerClass<Widget>();
    Root::registerClass<Image>();
    Root::registerClass<Label>();
    Root::registerClass<Button>();
    Root::registerClass<Checkbox>();
    Root::registerClass<Window>();
    Root::registerClass<ScaleBox>();

    Root::registerLayout<HorizontalLayout>();
    Root::registerLayout<VerticalLayout>();
    Root::registerLayout<FlowLayout>();
    Root::registerLayout<FixedGridLayout>();
    Root::registerLayout<DynamicGridLayout>();
}

} // namespace gui
