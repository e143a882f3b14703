#pragma once
// The edit menus' "Attach <type>" submenus: numbered message kControlTypeMenuOffer asks every control of one type
// name to add an item for itself (command kind 16, itself as the item's target, marked when it
// is the asker's current one) to a submenu of the open menu. The query the controls read is
// the type name in 32 bytes, then the current control.
//
// THREADS: the editor's thread.

#include "GS_View/GS_ViewControl.h"
#include "GlimmersetFrame/GS_Messages.h"

#include <cstdint>
#include <cstring>

// Fills submenu `menu` with the controls whose type name is `typeName` (at most 31 bytes).
inline void offerControlsOfType(GS_ViewControl& asker, std::int32_t menu, const char* typeName, GS_ViewControl* current)
{
    char query[32 + sizeof(GS_ViewControl*)] = {};
    std::strncpy(query, typeName, 31);
    std::memcpy(query + 32, &current, sizeof current);
    asker.sendToHost(GS_GuiObject::kControlBit, GS_Message::kControlTypeMenuOffer, menu, query);
}
