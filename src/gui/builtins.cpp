#include "gui/root.h"

namespace gui {

// The widget classes and layouts every root can create by name
void registerBuiltins() { Root::registerClass<Widget>(); }

} // namespace gui
