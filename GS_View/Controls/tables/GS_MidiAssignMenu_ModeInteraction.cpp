/*
 * Reads and writes a row's mode byte and, on a press, pops up the mode menu at the press point.
 * Every item shares the mode-menu command id and carries its mode name as data. The row's current
 * mode is ticked.
 */
#include "GS_View/Controls/tables/GS_MidiAssignMenu_ModeInteraction.h"

#include "GS_View/Controls/tables/GS_View_MidiAssignMenu.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_MIDIAssign.h"
#include "GlimmersetFrame/GS_NameTables.h"

std::int32_t MidiAssignMenu_ModeInteraction::getValue(std::int32_t at)
{
    return byteField(table, at, &MidiAssignEntry::mode);
}

void MidiAssignMenu_ModeInteraction::setValue(std::int32_t at, std::int32_t value)
{
    setByteField(table, at, &MidiAssignEntry::mode, value);
}

bool MidiAssignMenu_ModeInteraction::onMouseDown(const vec2* point, std::uint32_t, std::int32_t at)
{
    GS_View_MidiAssignMenu* owner = midiTableOf(table);
    GS_ViewMan* menus = owner != nullptr ? owner->getViewMan() : nullptr;
    if (menus == nullptr) return false;
    vec2 where = point != nullptr ? *point : vec2{};
    menus->beginMenu(owner, &where, 0);
    const std::int32_t m = getValue(at);
    const GS_MenuItemId id = GS_ViewControl::ownCommand(GS_View_MidiAssignMenu::kModeMenuCode);
    auto item = [&](std::int32_t index, bool ticked) {
        const char* name = midiAssignModeNames[index].c_str();
        menus->addMenuItem(0, id, name, nullptr, GS_Menu::checkableFlags(ticked), const_cast<char*>(name));
    };
    // A row in either selected mode sees only its own mode, ticked, so the menu offers no other
    // mode.
    if (m == GS_View_MidiAssignMenu::kFineSelectedMode || m == GS_View_MidiAssignMenu::kSelectedMode) {
        item(m, true);
    } else {
        // Walks the owner's mode range and stops early at the end of the name table; a range of
        // 0..9 with 8 names lists 0..7.
        for (std::int32_t i = owner->getFirstMode(); i <= owner->getLastMode() && i < midiAssignModeNameCount; ++i)
            item(i, i == m);
    }
    menus->runMenu(0, 0);
    return false;
}
