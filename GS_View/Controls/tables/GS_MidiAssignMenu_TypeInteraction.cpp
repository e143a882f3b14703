/*
 * Reads and writes a row's controller type byte. On a press it shows a menu of the owner's type
 * range at the press point, each item with the type-menu command id and its type name as data, and
 * the row's current type ticked.
 */
#include "GS_View/Controls/tables/GS_MidiAssignMenu_TypeInteraction.h"

#include "GS_View/Controls/tables/GS_View_MidiAssignMenu.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_MIDIAssign.h"
#include "GlimmersetFrame/GS_NameTables.h"

std::int32_t MidiAssignMenu_TypeInteraction::getValue(std::int32_t at)
{
    return byteField(table, at, &MidiAssignEntry::controllerType);
}

void MidiAssignMenu_TypeInteraction::setValue(std::int32_t at, std::int32_t value)
{
    setByteField(table, at, &MidiAssignEntry::controllerType, value);
}

bool MidiAssignMenu_TypeInteraction::onMouseDown(const vec2* point, std::uint32_t, std::int32_t at)
{
    GS_View_MidiAssignMenu* owner = midiTableOf(table);
    GS_ViewMan* menus = owner != nullptr ? owner->getViewMan() : nullptr;
    if (menus == nullptr) return false;
    vec2 where = point != nullptr ? *point : vec2{};
    menus->beginMenu(owner, &where, 0);
    const std::int32_t t = getValue(at);
    const GS_MenuItemId id = GS_ViewControl::ownCommand(GS_View_MidiAssignMenu::kTypeMenuCode);
    // The loop ends at the owner's last type or at the end of the name table, whichever comes
    // first, so a range reaching past the names is cut short.
    for (std::int32_t i = owner->getFirstType(); i <= owner->getLastType() && i < midiControllerTypeNameCount; ++i) {
        const char* name = midiControllerTypeNames[i].c_str();
        menus->addMenuItem(0, id, name, nullptr, GS_Menu::checkableFlags(i == t), const_cast<char*>(name));
    }
    menus->runMenu(0, 0);
    return false;
}
