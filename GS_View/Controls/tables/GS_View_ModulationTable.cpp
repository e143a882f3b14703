/*
 * Shows the routings of one watched modulation source. A row is a source-selector parameter whose
 * current value equals watchedSource, paired with the depth parameter named by its module's short
 * id and its paired name. The head of a table chain collects every selector as candidateRows. On
 * its timer each table drops rows whose selector has moved away and adds any head candidate that
 * now points at the source. The names of the source values are taken once, at construction, from
 * the selector with the widest range. They serve the "watchedModSource" property, its written form
 * and the "Mod Source" menu. Adding a row writes the watched value into a selector, with undo.
 */
#include "GS_View/Controls/tables/GS_View_ModulationTable.h"

#include "GS_View/Controls/tables/GS_AddNewRowInteraction.h"
#include "GS_View/Controls/tables/GS_GenericTableColumn_FloatValueDisplay.h"
#include "GS_View/Controls/tables/GS_GenericTableColumn_FloatValueSlider.h"
#include "GS_View/Controls/tables/GS_GenericTableColumn_NoHeaderTrigger.h"
#include "GS_View/Controls/tables/GS_ModulationTableTableColumn_DeleteInteraction.h"
#include "GS_View/Controls/tables/GS_ModulationTableTableColumn_Parameter.h"
#include "GS_View/Controls/tables/GS_ModulationTableTableColumn_ParameterInteraction.h"
#include "GS_View/Controls/tables/GS_ModulationTable_DragDepthInteraction.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_UndoRecords.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"
#include "GlimmersetFrame/GS_TextUtils.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

constexpr char kModulationTableTypeName[] = "ModulationTable";
constexpr char kModulationTableSource[] = "GS_View/GS_View_ModulationTable";

// Counts live tables, for getInstanceCount and the destructor's log.
std::int32_t modulationTableInstances = 0;

// A record's text field up to its terminator, never past the field.
template <std::size_t N>
std::string recordText(const char (&field)[N])
{
    return std::string(GS_STD::fieldText(field));
}

// Non-finite values give 0; everything else is clamped to ±2e9 and truncated toward zero.
std::int32_t wholeBound(float v) { return std::isfinite(v) ? static_cast<std::int32_t>(std::clamp(v, -2.0e9f, 2.0e9f)) : 0; }

// The whole text without the blanks around it: a written name with blanks reads back.
std::string trimmed(const char* value)
{
    std::string text = value != nullptr ? value : "";
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

// --- construction -------------------------------------------------------------------------------

GS_ViewControl* GS_View_ModulationTable::create(GS_ViewMan* owner, GS_Rect* rect)
{
    auto* add = new AddNewRowInteraction();
    std::vector<AbstractTableColumn*> columns = {
        new ModulationTableTableColumn_Parameter("Parameter", 0, kParameterColumn,
                                                 new ModulationTableTableColumn_ParameterInteraction()),
        new GenericTableColumn_FloatValueSlider("Mod Depth", 1, kDepthColumn, new ModulationTable_DragDepthInteraction(0.25f, 1)),
        new GenericTableColumn_FloatValueDisplay("Mod Depth 2", 1, kDepthTextColumn,
                                                 new ModulationTable_DragDepthInteraction(0.25f, 0)),
        new GenericTableColumn_NoHeaderTrigger("Delete", 1, kDeleteColumn, new ModulationTableTableColumn_DeleteInteraction(),
                                               "deleteRow"),
    };
    std::vector<TableToolbarButton*> buttons = {new TableToolbarButton("Add", add, false)};
    auto* table = new GS_View_ModulationTable(owner, rect, std::move(columns), std::move(buttons));
    // The table keeps the add interaction that its tool-bar button points at.
    table->addInteraction.reset(add);
    return table;
}

GS_View_ModulationTable::GS_View_ModulationTable(GS_ViewMan* owner, const GS_Rect* rect,
                                                 std::vector<AbstractTableColumn*> tableColumns,
                                                 std::vector<TableToolbarButton*> buttons)
    : GS_View_AbstractTableControl(owner, rect, std::move(tableColumns), std::move(buttons))
{
    setLabelName(kModulationTableTypeName);
    factory = &GS_View_ModulationTable::create;
    setWantsTimer(true);
    // Source names are built before anything else reads them, so a script's "watchedModSource" can
    // be matched.
    buildSourceNames();
    ++modulationTableInstances;
    createButtonActions();
    updateLayout();
}

GS_View_ModulationTable::~GS_View_ModulationTable()
{
    if (sourceNames != nullptr) GS_MemoryRecord::release(sourceNames, kModulationTableSource, 115);
    --modulationTableInstances;
    GS_STD::printf("instantCounter: %d", modulationTableInstances);
}

std::int32_t GS_View_ModulationTable::getInstanceCount() { return modulationTableInstances; }

GS_View_ModulationTable* GS_View_ModulationTable::asModulationTable(GS_View_AbstractTableControl* table)
{
    return dynamic_cast<GS_View_ModulationTable*>(table);
}

std::int32_t GS_View_ModulationTable::selectorValue(GS_View_Interface* view, const GS_parameter* p)
{
    // The parameter's value is read as a float. Missing or non-finite values give 0; others are
    // clamped and truncated, so 3.7 gives 3.
    const auto* value = view != nullptr && p != nullptr ? static_cast<const float*>(view->getParameterValuePointer(p->ParamID)) : nullptr;
    if (value == nullptr || !std::isfinite(*value)) return 0;
    return static_cast<std::int32_t>(std::clamp(*value, -2.0e9f, 2.0e9f));
}

const char* GS_View_ModulationTable::getTypeName() { return kModulationTableTypeName; }

void GS_View_ModulationTable::buildSourceNames()
{
    std::vector<ModulationTableRow> selectors;
    parseParameterList(&selectors);
    const GS_parameter* widest = nullptr;
    std::int64_t widestSpan = 0;
    for (const ModulationTableRow& r : selectors) {
        // The span is taken in 64 bits: a range from -2e9 to 2e9 spans 4e9, which no 32-bit
        // integer holds.
        const std::int64_t span = static_cast<std::int64_t>(wholeBound(r.selector->maxValue)) - wholeBound(r.selector->minValue);
        // The widest selector wins; on equal spans the first one stays.
        if (widest == nullptr || span > widestSpan) {
            widest = r.selector;
            widestSpan = span;
        }
    }
    if (widest == nullptr) return;
    minSourceValue = wholeBound(widest->minValue);
    maxSourceValue = wholeBound(widest->maxValue);
    // With a span of zero or less, only the range is recorded and no names are made.
    if (widestSpan <= 0) return;
    // The count comes from a parameter record: bounded like every value-name table.
    if (widestSpan > kMaxSourceNames) {
        GS_STD::printf("%s", fmt::format("GS_View_ModulationTable: {} source values are more than {} names, none kept",
                                         widestSpan, kMaxSourceNames)
                                 .c_str());
        return;
    }
    const auto count = static_cast<std::int32_t>(widestSpan);
    // Allocates count + 1 entries and names the first count values. With a minimum of 0 and a
    // maximum of 8 there are 9 entries: values 0 to 7 get their texts and entry 8 stays default.
    void* block = GS_MemoryRecord::tryAllocate(static_cast<std::uint64_t>(count + 1) * sizeof(FixedString32),
                                               kModulationTableSource, 90);
    // If the allocation fails, no names are kept and sourceNameCount is left unchanged.
    if (block == nullptr) return;
    sourceNames = static_cast<FixedString32*>(block);
    for (std::int32_t i = 0; i <= count; ++i) new (sourceNames + i) FixedString32();
    sourceNameCount = count;
    GS_View_Interface* view = editorInterfaceOf(viewMan);
    for (std::int32_t i = 0; i < count && view != nullptr; ++i) {
        char text[64] = {};
        const float value = static_cast<float>(minSourceValue + i);
        view->getParameterValueText(widest->ParamID, &value, text, sizeof text);
        sourceNames[i] = FixedString32(text);
    }
}

const char* GS_View_ModulationTable::getSourceName(std::int32_t i) const
{
    // Accepts indices 0 through sourceNameCount, including the last, unnamed entry; anything else
    // gives null.
    return sourceNames != nullptr && i >= 0 && i <= sourceNameCount ? sourceNames[i].c_str() : nullptr;
}

std::string GS_View_ModulationTable::sourceNameOf(std::int32_t value) const
{
    // The index is computed in 64 bits so that a value far below the minimum cannot wrap around.
    const std::int64_t index = static_cast<std::int64_t>(value) - minSourceValue;
    if (sourceNames != nullptr && index >= 0 && index < sourceNameCount) return sourceNames[index].c_str();
    // Values outside the named range are shown as their decimal number.
    return std::to_string(value);
}

// --- rows ----------------------------------------------------------------------------------------

void GS_View_ModulationTable::parseParameterList(std::vector<ModulationTableRow>* target)
{
    // A null target fills the table's own candidateRows.
    std::vector<ModulationTableRow>& list = target != nullptr ? *target : candidateRows;
    list.clear();
    GS_View_Interface* view = editorInterfaceOf(viewMan);
    if (view == nullptr) return;
    const std::int32_t count = view->getNumParametersOfKind(0);
    for (std::int32_t i = 0; i < count; ++i) {
        GS_parameter* p = view->getParamInfo(i, false);
        if (p == nullptr || (p->flags & GS_ParamFlags::sourceSelector) == 0) continue;
        GS_parameterModuleInfo* module = p->moduleID >= 0 ? view->getModuleInfo(p->moduleID) : nullptr;
        GS_parameter* depth = nullptr;
        if (module != nullptr)
            depth = view->findParameter(recordText(module->shortID).c_str(), recordText(p->pairedName).c_str());
        // When a source is watched, selectors whose maximum does not exceed it are left out, since
        // they cannot select it.
        if (watchedSource != -1 && watchedSource >= wholeBound(p->maxValue)) continue;
        // A selector without module info still becomes a row, with no depth parameter.
        if (module == nullptr) GS_STD::printf("WARNING! GS_View_ModulationTable::parseParameterList: no module info???");
        list.push_back({p, depth, module, 0});
    }
}

GS_View_ModulationTable* GS_View_ModulationTable::masterTable()
{
    return asModulationTable(chainHead());
}

ModulationTableRow* GS_View_ModulationTable::rowAt(std::int32_t row)
{
    return row >= 0 && row < static_cast<std::int32_t>(rows.size()) ? &rows[static_cast<std::size_t>(row)] : nullptr;
}

std::int32_t GS_View_ModulationTable::getNumRows() { return static_cast<std::int32_t>(rows.size()); }

void GS_View_ModulationTable::updateRows()
{
    GS_View_Interface* view = editorInterfaceOf(viewMan);
    if (view == nullptr) return;
    bool changed = false;
    auto moduleName = [](const ModulationTableRow& r) {
        return r.module != nullptr ? recordText(r.module->displayName) : std::string();
    };
    for (auto it = rows.begin(); it != rows.end();) {
        // The cached depth is refreshed so that a change of depth alone is enough to redraw.
        if (it->depth != nullptr) {
            const auto* depth = static_cast<const float*>(view->getParameterValuePointer(it->depth->ParamID));
            if (depth != nullptr && *depth != it->cachedDepth) {
                it->cachedDepth = *depth;
                changed = true;
            }
        }
        // A row whose selector no longer holds the watched value is dropped.
        if (selectorValue(view, it->selector) != watchedSource) {
            GS_STD::printf("removing %s %s", moduleName(*it).c_str(), recordText(it->selector->longName).c_str());
            it = rows.erase(it);
            changed = true;
            continue;
        }
        ++it;
    }
    if (GS_View_ModulationTable* head = masterTable()) {
        // Additions always come from the chain head's candidates, so tables further down the chain
        // need no candidate list of their own; without a head, nothing is added.
        for (const ModulationTableRow& candidate : head->candidateRows) {
            if (selectorValue(view, candidate.selector) != watchedSource) continue;
            // Selectors already listed are matched by ParamID, so a candidate is never added
            // twice.
            const bool listed = std::any_of(rows.begin(), rows.end(), [&](const ModulationTableRow& r) {
                return r.selector->ParamID == candidate.selector->ParamID;
            });
            if (listed) continue;
            GS_STD::printf("updating / adding %s %s", moduleName(candidate).c_str(),
                           recordText(candidate.selector->longName).c_str());
            rows.push_back(candidate);
            changed = true;
        }
    }
    if (changed) invalidate();
}

void GS_View_ModulationTable::timer()
{
    if (!isVisible(true)) return;
    // Only visible ticks count: with a kRefreshInterval of N, rows update on every Nth visible
    // tick, when the count reaches N - 1 and is reset.
    if (tickCount++ >= kRefreshInterval - 1) {
        updateRows();
        tickCount = 0;
    }
}

void GS_View_ModulationTable::setSlaveTable(GS_View_AbstractTableControl* table)
{
    GS_View_AbstractTableControl::setSlaveTable(table);
    // A table further down the chain takes the head's watched source.
    if (GS_View_ModulationTable* other = asModulationTable(table)) other->watchedSource = watchedSource;
}

void GS_View_ModulationTable::writeSelector(GS_parameter* selector, float value)
{
    GS_View_Interface* view = editorInterfaceOf(viewMan);
    if (viewMan == nullptr || view == nullptr || selector == nullptr) return;
    // The undo record is made before the value changes, and checkUndoObjects runs after the write.
    viewMan->addUndoObject(new GS_ViewControl_ParameterUndo(viewMan, kChangeParameter, selector, this));
    view->view_setParameter(selector->ParamID, &value);
    viewMan->checkUndoObjects();
}

// --- the GUI Script and menus ---------------------------------------------------------------------

void GS_View_ModulationTable::setProperty(const char* key, std::int32_t index, const char* value)
{
    // Only a table with no master, the chain head, reacts to the key; every key, this one
    // included, also reaches the base.
    if (key != nullptr && std::strcmp(key, "watchedModSource") == 0 && master == nullptr) {
        const std::string name = trimmed(value);
        std::int32_t found = -1;
        // The trimmed name must match one of the first sourceNameCount names exactly; the first
        // match wins.
        for (std::int32_t j = 0; j < sourceNameCount && found < 0; ++j)
            if (name == sourceNames[j].c_str()) found = j;
        if (found >= 0) {
            // The watched value is the index of the match offset by the widest selector's minimum;
            // the candidates are then collected again and the rows refreshed.
            watchedSource = minSourceValue + found;
            parseParameterList(nullptr);
            updateRows();
        } else {
            // An unknown name leaves the watched source as it was.
            GS_STD::printf("ERROR: mod source '%s' not found.. that's suboptimal..", name.c_str());
        }
    }
    GS_View_AbstractTableControl::setProperty(key, index, value);
}

void GS_View_ModulationTable::outputProperties(std::FILE* file)
{
    if (file == nullptr) {
        GS_STD::printf("ERROR! GS_View_ModulationTable::outputProperties file NULL?");
        // The base is still called with the null file.
        GS_View_AbstractTableControl::outputProperties(nullptr);
        return;
    }
    GS_View_AbstractTableControl::outputProperties(file);
    // The source is written only for values above 0, by its name where one exists and otherwise as
    // a number.
    if (watchedSource > 0)
        std::fputs(propertyRecord(getName(), "watchedModSource", 1, sourceNameOf(watchedSource).c_str()).c_str(), file);
}

bool GS_View_ModulationTable::buildEditMenu(vec2* where, bool withHeader)
{
    if (viewMan == nullptr) return false;
    if (withHeader) beginEditMenu(where);
    // The base's items go in without their own header, so only this call decides whether a header
    // is made and whether the menu is run.
    GS_View_AbstractTableControl::buildEditMenu(where, false);
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    const std::int32_t sources = viewMan->addSubMenu(0, "Mod Source", nullptr, false);
    for (std::int32_t i = 0; i < sourceNameCount; ++i) {
        const char* name = sourceNames[i].c_str();
        // Each source item is checked when its value is the watched one and carries its own name
        // as user data.
        viewMan->addMenuItem(sources, kSourceItem, name, nullptr,
                             GS_Menu::checkableFlags(minSourceValue + i == watchedSource), const_cast<char*>(name));
    }
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    // Without a header the menu is only filled, and the result is true.
    return withHeader ? viewMan->runMenu(0, 0) != 0 : true;
}

bool GS_View_ModulationTable::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // A command with index 0, or without an item, is taken as handled.
    if (index == 0 || item == nullptr) return true;
    if (menuValue == kEditMenuValue && item->id == kSourceItem) {
        // The item title goes through the same path as the script property, so the name lookup and
        // the row refresh are shared.
        setProperty("watchedModSource", 0, item->title);
        return true;
    }
    if ((menuValue == 0 || menuValue == kEditMenuValue) && item->id == kAddItem) {
        // Disabled items carry no selector.
        if (auto* selector = static_cast<GS_parameter*>(item->userData)) {
            // The chosen selector is given the watched value, which makes it a row on the refresh
            // that follows, and the add-new-row line is then hidden.
            writeSelector(selector, static_cast<float>(watchedSource));
            updateRows();
            setShowAddRow(false);
        }
        return true;
    }
    return GS_View_AbstractTableControl::handleMenuCommand(where, menuValue, index, item);
}
