/*
 * Fills the registries in Root with the stock widget types and layouts, one template call for each
 * type. The calls are static and take nothing but the type, so no Root object is needed to make
 * them and they hold no state here.
 */
#include "gui/button.h"
#include "gui/combobox.h"
#include "gui/draghandle.h"
#include "gui/imagewidget.h"
#include "gui/label.h"
#include "gui/layout.h"
#include "gui/listbox.h"
#include "gui/panes.h"
#include "gui/popup.h"
#include "gui/progressbar.h"
#include "gui/root.h"
#include "gui/scrollbar.h"
#include "gui/scrollpane.h"
#include "gui/spinbox.h"
#include "gui/table.h"
#include "gui/textbox.h"
#include "gui/treeview.h"
#include "gui/window.h"

namespace gui {

// The widget classes and layouts every root can create by name
void registerBuiltins() {
    // A new widget class that gui files should be able to name needs its own line here.
    // ColourPicker has none because code constructs it directly.
    Root::registerClass<Widget>();
    Root::registerClass<Image>();
    Root::registerClass<Label>();
    Root::registerClass<Button>();
    Root::registerClass<Checkbox>();
    Root::registerClass<DragHandle>();
    Root::registerClass<ProgressBar>();
    Root::registerClass<Textbox>();
    Root::registerClass<Spinbox>();
    Root::registerClass<SpinboxFloat>();
    Root::registerClass<Scrollbar>();
    Root::registerClass<Scrollpane>();
    Root::registerClass<TabbedPane>();
    Root::registerClass<Window>();
    Root::registerClass<Listbox>();
    Root::registerClass<Combobox>();
    Root::registerClass<TreeView>();
    Root::registerClass<Table>();
    Root::registerClass<SplitPane>();
    Root::registerClass<CollapsePane>();
    Root::registerClass<Popup>();
    Root::registerClass<ScaleBox>();
    Root::registerClass<Slider>();

    // Layouts go through a separate call from widgets, so a type must be listed in the group that
    // matches its kind.
    Root::registerLayout<HorizontalLayout>();
    Root::registerLayout<VerticalLayout>();
    Root::registerLayout<FlowLayout>();
    Root::registerLayout<FixedGridLayout>();
    Root::registerLayout<DynamicGridLayout>();
}

} // namespace gui
