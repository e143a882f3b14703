// The base of a control's menus: the edit menu's frame and the dispatch of chosen entries.
#include "GS_View/GS_NotBuiltYet.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_STD.h"

#include <atomic>

namespace {
// The base's own items and commands (creating children, ports, listeners, graphics, colours,
// layers, stacking, locking, renaming) come with the editing of controls.
void reportItemsNotBuilt() { GS_NOT_BUILT_YET("edit menu items of GS_ViewControl"); }
}  // namespace

bool GS_ViewControl::buildEditMenu(vec2* where, bool withHeader)
{
    if (viewMan == nullptr) return false;
    if (withHeader) {
        viewMan->beginMenu(this, where, kEditMenuValue);
        viewMan->addMenuItem(0, 0, getName(), nullptr, 0, nullptr);
    }
    reportItemsNotBuilt();
    return withHeader ? viewMan->runMenu(0, 0) != 0 : true;
}

bool GS_ViewControl::handleMenuCommand(vec2*, std::int32_t menuValue, std::int32_t index, GS_MenuItem*)
{
    if (index == 0) return true;
    if (menuValue == kEditMenuValue || menuValue == 0) reportItemsNotBuilt();
    return false;
}
