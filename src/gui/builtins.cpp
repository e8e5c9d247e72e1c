#include "gui/button.h"
#include "gui/image.h"
#include "gui/label.h"
#include "gui/panes.h"
#include "gui/root.h"
#include "gui/scrollbar.h"
#include "gui/scrollpane.h"
#include "gui/treeview.h"
#include "gui/window.h"

namespace gui {

// The widget classes and layouts every root can create by name
void registerBuiltins() {
    Root::registerClass<Widget>();
    Root::registerClass<Image>();
    Root::registerClass<Label>();
    Root::registerClass<Button>();
    Root::registerClass<Checkbox>();
    Root::registerClass<Scrollbar>();
    Root::registerClass<Scrollpane>();
    Root::registerClass<TabbedPane>();
    Root::registerClass<Window>();
    Root::registerClass<TreeView>();
    Root::registerClass<SplitPane>();
    Root::registerClass<CollapsePane>();
    Root::registerClass<ScaleBox>();
    Root::registerClass<Slider>();
}

} // namespace gui
