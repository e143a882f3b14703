/*
 * On a press on the shown add-new-row line only, opens a popup of the head table's candidate rows
 * with a submenu per module. Modules come in the order the candidates first name them, and a
 * module is listed only when its flag is set in the editor. A selector already on a source appears
 * disabled with that source's name; a free one is a checkable item carrying the selector as data.
 */
#include "GS_View/Controls/tables/GS_ModulationTableTableColumn_ParameterInteraction.h"

#include "GS_View/Controls/tables/GS_View_ModulationTable.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_TextUtils.h"

#include <algorithm>
#include <string>
#include <vector>

bool ModulationTableTableColumn_ParameterInteraction::onMouseDown(const vec2* point, std::uint32_t, std::int32_t at)
{
    GS_STD::printf("ModulationTableTableColumn_ParameterInteraction::onMouseDown");
    GS_View_ModulationTable* owner = GS_View_ModulationTable::asModulationTable(table);
    // A press on any other row, or while no add line shows, does nothing.
    if (owner == nullptr || !owner->isAddRowShown() || at != owner->getNumRows()) return false;
    GS_STD::printf("ModulationTableTableColumn_ParameterInteraction::onMouseDown hier");
    GS_ViewMan* menus = owner->getViewMan();
    GS_View_Interface* view = editorInterfaceOf(menus);
    GS_View_ModulationTable* head = owner->masterTable();
    if (menus == nullptr || view == nullptr || head == nullptr) return false;
    vec2 where = point != nullptr ? *point : vec2{};
    menus->beginMenu(owner, &where, 0);
    const std::vector<ModulationTableRow>& candidates = head->getCandidateRows();
    std::vector<const GS_parameterModuleInfo*> modules;
    // Collects the distinct modules in first-seen order; candidates without a module never appear.
    for (const ModulationTableRow& c : candidates)
        if (c.module != nullptr && std::find(modules.begin(), modules.end(), c.module) == modules.end()) modules.push_back(c.module);
    for (const GS_parameterModuleInfo* module : modules) {
        if (!view->isModuleFlagSet(std::string(GS_STD::fieldText(module->shortID)).c_str())) continue;
        const std::string moduleName(GS_STD::fieldText(module->displayName));
        // The submenu is made on the module's first candidate.
        std::int32_t sub = -1;
        for (const ModulationTableRow& c : candidates) {
            if (c.module != module) continue;
            if (sub < 0) sub = menus->addSubMenu(0, moduleName.c_str(), nullptr, true);
            const std::string longName(GS_STD::fieldText(c.selector->longName));
            const std::int32_t value = GS_View_ModulationTable::selectorValue(view, c.selector);
            // A nonzero value means the selector already has a source; the title is built here, so
            // the menu keeps a copy of it.
            if (value != 0) {
                const std::string title = longName + " (" + head->sourceNameOf(value) + ")";
                menus->addMenuItem(sub, GS_View_ModulationTable::kAddItem, title.c_str(), nullptr,
                                   GS_Menu::kDisabledFlag | GS_Menu::kCopiedTitleFlag, nullptr);
            } else if (longName.size() < sizeof c.selector->longName) {
                menus->addMenuItem(sub, GS_View_ModulationTable::kAddItem, c.selector->longName, nullptr,
                                   GS_Menu::kCheckableFlag, c.selector);
            } else {
                // A name that fills its whole field has no terminator there: the menu keeps a copy.
                menus->addMenuItem(sub, GS_View_ModulationTable::kAddItem, longName.c_str(), nullptr,
                                   GS_Menu::kCheckableFlag | GS_Menu::kCopiedTitleFlag, c.selector);
            }
        }
    }
    menus->runMenu(0, 0);
    return false;
}
