/*
 * Lets a MIDI assignment row choose the parameter it drives. getValue and setValue read and write
 * the parameter field of the row's entry, with -1 when entryOf finds none. A press builds a popup
 * anchored at the press point: each module named by the owner gets its assignable parameters, then
 * the two last-clicked items follow at the top level, and the menu runs.
 */
#include "GS_View/Controls/tables/GS_MidiAssignMenuTable_ParameterInteraction.h"

#include "GS_View/Controls/tables/GS_View_MidiAssignMenu.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_MIDIAssign.h"
#include "GlimmersetFrame/GS_NameTables.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_Parameter.h"

#include <algorithm>
#include <string>

std::int32_t MidiAssignMenuTable_ParameterInteraction::getValue(std::int32_t at)
{
    const MidiAssignEntry* e = entryOf(table, at);
    return e != nullptr ? e->parameter : -1;
}

void MidiAssignMenuTable_ParameterInteraction::setValue(std::int32_t at, std::int32_t value)
{
    if (MidiAssignEntry* e = entryOf(table, at)) e->parameter = value;
}

bool MidiAssignMenuTable_ParameterInteraction::onMouseDown(const vec2* point, std::uint32_t, std::int32_t)
{
    GS_View_MidiAssignMenu* owner = midiTableOf(table);
    GS_ViewMan* menus = owner != nullptr ? owner->getViewMan() : nullptr;
    GS_View_Interface* view = menus != nullptr ? menus->getEditorInterface() : nullptr;
    if (menus == nullptr || mapOf(table) == nullptr) return false;
    vec2 where = point != nullptr ? *point : vec2{};
    menus->beginMenu(owner, &where, 0);
    const std::int32_t r = owner->getSelectedRowOfLine();
    // The selected line is the add-new-row line when it equals the clamped entry count; when
    // entryOf finds no entry, current is -1 and mode 0.
    const bool addLine = r == std::clamp(map->entryCount, 0, MidiAssignMap::kMaxEntries);
    const MidiAssignEntry* e = entryOf(table, r);
    const std::int32_t current = e != nullptr ? e->parameter : -1;
    const std::int32_t mode = e != nullptr ? e->mode : 0;
    // Parameter items get a tick only on a stored line whose mode is neither selected mode; in
    // those two modes the tick goes to the matching last-clicked item instead.
    const bool ticks = !addLine && mode != GS_View_MidiAssignMenu::kSelectedMode &&
                       mode != GS_View_MidiAssignMenu::kFineSelectedMode;
    if (view != nullptr) {
        for (const std::string& moduleName : owner->getModuleNames()) {
            const GS_parameterModuleInfo* module = view->findModuleInfoByPath(moduleName.c_str());
            if (module == nullptr) continue;
            std::int32_t menu = -1;
            for (GS_parameter* p : owner->getAssignableParameters()) {
                if (view->getModuleInfo(p->moduleID) != module) continue;
                // The submenu is made on the module's first matching parameter, so a module with
                // none adds nothing; a hidden module name puts its items straight into the top
                // menu (0).
                if (menu < 0)
                    menu = owner->isHiddenModuleName(moduleName.c_str())
                               ? 0
                               : menus->addSubMenu(0, moduleName.c_str(), nullptr, true);
                // The id pairs the ParamID with the parameter item kind, and the parameter itself
                // is the item's data.
                menus->addMenuItem(menu, GS_MenuItemId::of(p->ParamID, GS_View_MidiAssignMenu::kParameterItemKind),
                                   p->longName, nullptr, GS_Menu::checkableFlags(ticks && p->ParamID == current), p);
            }
        }
    }
    // Both last-clicked items use the owner's own command codes and carry the mode's name as data,
    // ticked when the row is already in that mode.
    menus->addMenuItem(0, GS_ViewControl::ownCommand(GS_View_MidiAssignMenu::kLastClickedCode), "Last Clicked Control",
                       nullptr,
                       GS_Menu::checkableFlags(mode == GS_View_MidiAssignMenu::kSelectedMode),
                       const_cast<char*>(midiAssignModeNames[GS_View_MidiAssignMenu::kSelectedMode].c_str()));
    menus->addMenuItem(0, GS_ViewControl::ownCommand(GS_View_MidiAssignMenu::kLastClickedFineCode),
                       "Last Clicked Control Fine", nullptr,
                       GS_Menu::checkableFlags(mode == GS_View_MidiAssignMenu::kFineSelectedMode),
                       const_cast<char*>(midiAssignModeNames[GS_View_MidiAssignMenu::kFineSelectedMode].c_str()));
    menus->runMenu(0, 0);
    return false;
}
