/*
 * Implements the MIDI assignment table's elements: shared row access, the whole-number drag, one
 * value interaction per entry field, pop-up menus for mode, type and parameter, the delete, add
 * and delete-all triggers, the enum and parameter columns, and two tool-bar buttons. It also holds
 * helpers for number text and for map-changed revision messages. Every element reaches the table
 * through a dynamic cast and the map through the shared access. Each row is therefore a map entry
 * below the clamped count, the pending entry at it, or nothing beyond it. Each menu is built and
 * run within a single press, and its onMouseDown answers false.
 */
#include "GS_View/Controls/tables/GS_MidiAssignElements.h"

#include "GS_View/Controls/tables/GS_View_MidiAssignMenu.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_PreferencesView.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_MIDIAssign.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

// Null for any table that is not the MIDI assignment table.
GS_View_MidiAssignMenu* asMidiAssignTable(GS_View_AbstractTableControl* table)
{
    return dynamic_cast<GS_View_MidiAssignMenu*>(table);
}

// Appends `source` to `text` (capacity `capacity`, terminated) from position `at`; answers the
// new end.
std::size_t appendMidiText(char* text, std::size_t capacity, std::size_t at, const char* source, std::size_t length)
{
    // If there is no room past `at` for a character and a terminator, nothing is written. Capacity
    // 8, at 5 and length 10 copy 2 characters and answer 7.
    if (at + 1 >= capacity) return at;
    const std::size_t n = std::min(length, capacity - 1 - at);
    std::memcpy(text + at, source, n);
    text[at + n] = '\0';
    return at + n;
}

// Clamps before narrowing so an out-of-range value never wraps: 256 becomes 255, and -3 becomes 0.
std::uint8_t midiFieldByte(std::int32_t value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

}  // namespace

// Writes the decimal form plus a terminator. The caller's buffer needs 12 characters, because the
// longest int32, -2147483648, takes 11.
void midiAssignNumberText(char* text, std::int32_t value)
{
    const auto result = std::to_chars(text, text + 11, value);
    *result.ptr = '\0';
}

bool readMidiAssignRevision(const char* text, std::int32_t& revision)
{
    // Null text gives no revision. Leading spaces and tabs are skipped, and at most 32 characters
    // after them are parsed.
    if (text == nullptr) return false;
    while (*text == ' ' || *text == '\t') ++text;
    const char* end = text + strnlen(text, 32);
    const auto result = std::from_chars(text, end, revision);
    // Succeeds when at least one digit is read. Trailing text is ignored, so "12abc" gives 12.
    return result.ec == std::errc{} && result.ptr != text;
}

// Logs every message it receives. Only MIDI_ASSIGN_MAP_CHANGED with a readable number yields a
// revision; any other subject, or a malformed number, yields none.
std::optional<std::int32_t> MidiAssignRevisionWatch::revisionOf(const char* who, const char* subject, const char* text)
{
    GS_STD::printf("%s::receiveCom: %s %s", who, subject != nullptr ? subject : "", text != nullptr ? text : "");
    if (subject == nullptr || std::strcmp(subject, "MIDI_ASSIGN_MAP_CHANGED") != 0) return std::nullopt;
    std::int32_t revision = 0;
    if (!readMidiAssignRevision(text, revision)) {
        GS_STD::printf("format error.. will not do anything");
        return std::nullopt;
    }
    return revision;
}

void MidiAssignRevisionWatch::reload(GS_ViewMan* viewMan, std::int32_t revision)
{
    // A null manager skips the file load but still records the revision.
    if (viewMan != nullptr) viewMan->loadMidiAssignFile();
    // Recording the revision stops tick from reloading for the same write count again.
    lastSeen = revision;
}

bool MidiAssignRevisionWatch::tick(GS_ViewMan* viewMan, GS_ViewControl& view)
{
    // Only every kPollInterval-th call does any work, and the reset keeps the counter from growing
    // past the interval.
    if (++pollCounter % kPollInterval != 0) return false;
    pollCounter = 0;
    // A hidden view or an unchanged write counter skips the reload. A change made while the view
    // is hidden is therefore picked up on the first poll after the view shows.
    if (!view.isVisible(true) || MidiAssignMap::writeCounter() == lastSeen) return false;
    reload(viewMan, MidiAssignMap::writeCounter());
    return true;
}

// --- shared access ----------------------------------------------------------------------------

bool MidiAssignAccess::attachMap(GS_View_AbstractTableControl* owner)
{
    GS_View_MidiAssignMenu* table = asMidiAssignTable(owner);
    // The map and its entry array are cached together. For a table without a map, both stay null
    // and the answer is false.
    map = table != nullptr ? table->getMap() : nullptr;
    entries = map != nullptr ? map->entries : nullptr;
    return map != nullptr;
}

MidiAssignMap* MidiAssignAccess::mapOf(GS_View_AbstractTableControl* owner)
{
    if (map == nullptr) attachMap(owner);
    return map;
}

MidiAssignEntry* MidiAssignAccess::entryOf(GS_View_AbstractTableControl* owner, std::int32_t row)
{
    GS_View_MidiAssignMenu* table = asMidiAssignTable(owner);
    // A negative row, a missing map or a missing entry array gives no entry.
    if (table == nullptr || mapOf(owner) == nullptr || entries == nullptr || row < 0) return nullptr;
    // With 2 entries, rows 0 and 1 are map entries, row 2 is the pending entry, and row 3 has
    // none.
    const std::int32_t count = std::clamp(map->entryCount, 0, MidiAssignMap::kMaxEntries);
    if (row == count) return &table->getPendingEntry();
    return row < count ? &entries[row] : nullptr;
}

std::int32_t MidiAssignAccess::byteField(GS_View_AbstractTableControl* owner, std::int32_t row,
                                         std::uint8_t MidiAssignEntry::*field)
{
    const MidiAssignEntry* e = entryOf(owner, row);
    return e != nullptr ? e->*field : 0;
}

void MidiAssignAccess::setByteField(GS_View_AbstractTableControl* owner, std::int32_t row,
                                    std::uint8_t MidiAssignEntry::*field, std::int32_t value)
{
    // midiFieldByte clamps, so a drag past 255 stores 255. A row without an entry ignores the
    // write.
    if (MidiAssignEntry* e = entryOf(owner, row)) e->*field = midiFieldByte(value);
}

// --- drag ----------------------------------------------------------------------------------------

bool DragIntValueInteraction::onMouseDrag(const vec2*, const vec2* delta)
{
    if (delta == nullptr) return false;
    const float x = delta->y * sensitivity;
    // The negated test also drops a NaN travel. Sensitivity 0.25 with travel -9 gives -2.25, which
    // truncates to -2 steps, so the value rises by 2.
    if (!(std::fabs(x) >= 1)) return false;
    const std::int32_t current = getValue(row);
    const auto steps = static_cast<std::int64_t>(std::trunc(x));
    // The subtraction and clamp run in 64 bits before narrowing, so the result always lies within
    // minimum..maximum.
    const auto next = static_cast<std::int32_t>(std::clamp<std::int64_t>(current - steps, minimum, maximum));
    if (next == current) return false;
    setValue(row, next);
    return true;
}

// --- value interactions --------------------------------------------------------------------------

std::int32_t MidiAssignMenu_ChannelInteraction::getValue(std::int32_t at)
{
    // Channel, controller, mode and type each read and write one byte field of the row's entry,
    // reading 0 for a row without one.
    return byteField(table, at, &MidiAssignEntry::channel);
}

void MidiAssignMenu_ChannelInteraction::setValue(std::int32_t at, std::int32_t value)
{
    setByteField(table, at, &MidiAssignEntry::channel, value);
}

std::int32_t MidiAssignMenu_ControllerInteraction::getValue(std::int32_t at)
{
    return byteField(table, at, &MidiAssignEntry::controller);
}

void MidiAssignMenu_ControllerInteraction::setValue(std::int32_t at, std::int32_t value)
{
    setByteField(table, at, &MidiAssignEntry::controller, value);
}

std::int32_t MidiAssignMenu_ControllerInteraction::getDisplayValue(std::int32_t at)
{
    const MidiAssignEntry* e = entryOf(table, at);
    if (e == nullptr) return -1;
    // Gives the display index into the controller name list. Normally it is the controller minus
    // one, so controller 0 gives -1, outside any list. With type 3 and a controller below 32, it
    // is the controller plus 127, so controller 5 gives 132. A row without an entry gives -1.
    if (e->controllerType == 3 && e->controller < 32) return e->controller + 127;
    return e->controller - 1;
}

std::int32_t MidiAssignMenu_ModeInteraction::getValue(std::int32_t at)
{
    return byteField(table, at, &MidiAssignEntry::mode);
}

void MidiAssignMenu_ModeInteraction::setValue(std::int32_t at, std::int32_t value)
{
    setByteField(table, at, &MidiAssignEntry::mode, value);
}

std::int32_t MidiAssignMenu_TypeInteraction::getValue(std::int32_t at)
{
    return byteField(table, at, &MidiAssignEntry::controllerType);
}

void MidiAssignMenu_TypeInteraction::setValue(std::int32_t at, std::int32_t value)
{
    setByteField(table, at, &MidiAssignEntry::controllerType, value);
}

std::int32_t MidiAssignMenuTable_ParameterInteraction::getValue(std::int32_t at)
{
    // The parameter is a full int and is not clamped. A row without an entry reads -1, the value
    // cellText shows as "none".
    const MidiAssignEntry* e = entryOf(table, at);
    return e != nullptr ? e->parameter : -1;
}

void MidiAssignMenuTable_ParameterInteraction::setValue(std::int32_t at, std::int32_t value)
{
    // Writes to a row beyond the add-new-row line are ignored.
    if (MidiAssignEntry* e = entryOf(table, at)) e->parameter = value;
}

// --- menus ---------------------------------------------------------------------------------------

bool MidiAssignMenu_ModeInteraction::onMouseDown(const vec2* point, std::uint32_t, std::int32_t at)
{
    GS_View_MidiAssignMenu* owner = asMidiAssignTable(table);
    GS_ViewMan* menus = owner != nullptr ? owner->getViewMan() : nullptr;
    // Without the MIDI table or its view manager, no menu opens.
    if (menus == nullptr) return false;
    vec2 where = point != nullptr ? *point : vec2{};
    // The menu opens at the press point, or at the origin when no point is given.
    menus->beginMenu(owner, &where, 0);
    const std::int32_t m = getValue(at);
    const GS_MenuItemId id = GS_ViewControl::ownCommand(GS_View_MidiAssignMenu::kModeMenuCode);
    auto item = [&](std::int32_t index, bool ticked) {
        const char* name = midiAssignModeNames[index].c_str();
        // Every item shares the mode-menu command and carries its mode name as item data; the
        // const_cast is there because that parameter is a non-const char pointer.
        menus->addMenuItem(0, id, name, nullptr, GS_Menu::checkableFlags(ticked), const_cast<char*>(name));
    };
    // In either last-clicked mode, the menu lists only that mode, ticked. Otherwise it lists the
    // table's mode range, stopped at the name count, and ticks the current mode.
    if (m == GS_View_MidiAssignMenu::kFineSelectedMode || m == GS_View_MidiAssignMenu::kSelectedMode) {
        item(m, true);
    } else {
        for (std::int32_t i = owner->getFirstMode(); i <= owner->getLastMode() && i < midiAssignModeNameCount; ++i)
            item(i, i == m);
    }
    menus->runMenu(0, 0);
    // The menu is built and run entirely inside the press.
    return false;
}

bool MidiAssignMenu_TypeInteraction::onMouseDown(const vec2* point, std::uint32_t, std::int32_t at)
{
    GS_View_MidiAssignMenu* owner = asMidiAssignTable(table);
    GS_ViewMan* menus = owner != nullptr ? owner->getViewMan() : nullptr;
    if (menus == nullptr) return false;
    vec2 where = point != nullptr ? *point : vec2{};
    menus->beginMenu(owner, &where, 0);
    const std::int32_t t = getValue(at);
    const GS_MenuItemId id = GS_ViewControl::ownCommand(GS_View_MidiAssignMenu::kTypeMenuCode);
    // Lists the types from the table's first to its last, stopped at the type-name count so the
    // name array is never read past its end. The current type is ticked.
    for (std::int32_t i = owner->getFirstType(); i <= owner->getLastType() && i < midiControllerTypeNameCount; ++i) {
        const char* name = midiControllerTypeNames[i].c_str();
        menus->addMenuItem(0, id, name, nullptr, GS_Menu::checkableFlags(i == t), const_cast<char*>(name));
    }
    menus->runMenu(0, 0);
    return false;
}

bool MidiAssignMenuTable_ParameterInteraction::onMouseDown(const vec2* point, std::uint32_t, std::int32_t)
{
    GS_View_MidiAssignMenu* owner = asMidiAssignTable(table);
    GS_ViewMan* menus = owner != nullptr ? owner->getViewMan() : nullptr;
    // The editor interface may be missing; then the menu offers only the two last-clicked items.
    GS_View_Interface* view = menus != nullptr ? menus->getEditorInterface() : nullptr;
    if (menus == nullptr || mapOf(table) == nullptr) return false;
    vec2 where = point != nullptr ? *point : vec2{};
    menus->beginMenu(owner, &where, 0);
    // The entry shown is the one on the table's selected line, not the row passed in. On the
    // add-new-row line it is the pending entry.
    const std::int32_t r = owner->getSelectedRowOfLine();
    const bool addLine = r == std::clamp(map->entryCount, 0, MidiAssignMap::kMaxEntries);
    const MidiAssignEntry* e = entryOf(table, r);
    const std::int32_t current = e != nullptr ? e->parameter : -1;
    const std::int32_t mode = e != nullptr ? e->mode : 0;
    // Parameter ticks appear only for a stored entry that names a parameter directly: not on the
    // add line, and not in either last-clicked mode.
    const bool ticks = !addLine && mode != GS_View_MidiAssignMenu::kSelectedMode &&
                       mode != GS_View_MidiAssignMenu::kFineSelectedMode;
    if (view != nullptr) {
        // Parameters are grouped by module in the table's module-name order. A module path without
        // info is skipped.
        for (const std::string& moduleName : owner->getModuleNames()) {
            const GS_parameterModuleInfo* module = view->findModuleInfoByPath(moduleName.c_str());
            if (module == nullptr) continue;
            std::int32_t menu = -1;
            for (GS_parameter* p : owner->getAssignableParameters()) {
                if (view->getModuleInfo(p->moduleID) != module) continue;
                // The submenu is created on the module's first matching parameter, so a module
                // with no assignable parameter gets no submenu. A hidden module's parameters go
                // straight into the top menu, 0.
                if (menu < 0)
                    menu = owner->isHiddenModuleName(moduleName.c_str())
                               ? 0
                               : menus->addSubMenu(0, moduleName.c_str(), nullptr, true);
                // Each item's id combines the parameter's id with the parameter item kind, and its
                // item data is the parameter record.
                menus->addMenuItem(menu, GS_MenuItemId::of(p->ParamID, GS_View_MidiAssignMenu::kParameterItemKind),
                                   p->longName, nullptr, GS_Menu::checkableFlags(ticks && p->ParamID == current), p);
            }
        }
    }
    // The two last-clicked items always come last. Each is ticked by the entry's mode and carries
    // that mode's name.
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

// --- triggers --------------------------------------------------------------------------------------

bool MidiAssignMenuTable_DeleteInteraction::onMouseDown(const vec2*, std::uint32_t, std::int32_t at)
{
    GS_View_MidiAssignMenu* owner = asMidiAssignTable(table);
    // Without the MIDI table or its map, the press does nothing.
    if (owner == nullptr || mapOf(table) == nullptr) return false;
    const std::int32_t n = std::clamp(map->entryCount, 0, MidiAssignMap::kMaxEntries);
    // A stored row lowers the map's count by one while holding its mutex. The row at the count,
    // with the add line shown, just hides that line. Any other row changes nothing.
    if (at < n) {
        {
            // The entries stay where they are: the engine's reload moves them.
            std::lock_guard<std::mutex> lock(map->mutex);
            map->setNumberOfMIDIassigns(n - 1);
        }
        char text[16];
        // The table's selected line, not `at`, is sent as decimal text with the deletion message
        // to Preferences. The selection is then cleared.
        midiAssignNumberText(text, owner->getSelectedRowOfLine());
        if (GS_View_Interface* view = editorInterfaceOf(owner->getViewMan()))
            view->sendInterComMessage("Preferences", "SINGLE_MIDI_ASSIGN_DELETED", text);
        owner->setSelectedRow(-1, true, true);
    } else if (at == n && owner->isAddRowShown()) {
        owner->hideAddRow();
    }
    return false;
}

bool MidiAssignMenuTable_AddNewRowInteraction::onMouseDown(const vec2*, std::uint32_t, std::int32_t)
{
    // Shows the add-new-row line, as the generic add trigger does; without a table the press does
    // nothing.
    if (table != nullptr) table->setShowAddRow(true);
    return false;
}

bool MidiAssignMenuTable_DeleteAllInteraction::onMouseDown(const vec2*, std::uint32_t, std::int32_t)
{
    // Only a MIDI assignment table deletes all; for any other table the press does nothing.
    if (GS_View_MidiAssignMenu* owner = asMidiAssignTable(table)) owner->deleteAllMidiAssigns();
    return false;
}

// --- columns -----------------------------------------------------------------------------------------

MidiAssignMenuTableColumn_Enum::MidiAssignMenuTableColumn_Enum(const char* columnName, std::int32_t id,
                                                               const char* widthProperty, const FixedString32* names,
                                                               std::int32_t count, IntValueInteraction* columnInteraction)
    : GenericTableColumn_Enum(columnName, 1, id, columnInteraction, names, count),
      widthPropertyName(widthProperty != nullptr ? widthProperty : ""), nameList(names), nameCount(count)
{
}

void MidiAssignMenuTableColumn_Enum::drawCell(GS_Context* context, std::int32_t at, GS_Colour* border, GS_Colour* text,
                                              GS_Colour* background, float y, float)
{
    // Without an interaction, the cell is left undrawn.
    auto* values = static_cast<IntValueInteraction*>(interaction.get());
    if (values == nullptr) return;
    const std::int32_t index = values->getDisplayValue(at);
    const char* label = nullptr;
    // An index outside the list, such as -1, falls back to the raw value, written as a number into
    // the column's buffer.
    if (nameList != nullptr && index >= 0 && index < nameCount) {
        label = nameList[index].c_str();
    } else {
        midiAssignNumberText(numberText, values->getValue(at));
        label = numberText;
    }
    drawTextCell(table, context, label, border, text, background, x, y, width, textAlignment);
}

// The parameter column is fixed: it is named "Parameter", has alignment 0 and uses the table's
// parameter column id.
MidiAssignMenuTableColumn_Parameter::MidiAssignMenuTableColumn_Parameter(
    MidiAssignMenuTable_ParameterInteraction* columnInteraction)
    : AbstractTableColumn("Parameter", 0, GS_View_MidiAssignMenu::kParameterColumn, columnInteraction)
{
}

const char* MidiAssignMenuTableColumn_Parameter::cellText(std::int32_t at)
{
    // The buffer is member state and is cleared first, so every early return answers an empty
    // string.
    text[0] = '\0';
    GS_View_MidiAssignMenu* owner = asMidiAssignTable(table);
    if (owner == nullptr || mapOf(table) == nullptr || entries == nullptr) return text;
    const std::int32_t n = std::clamp(map->entryCount, 0, MidiAssignMap::kMaxEntries);
    // The add-new-row line reads " -not assigned- ", 16 characters, whatever the pending entry
    // holds.
    if (at == n) {
        appendMidiText(text, sizeof text, 0, " -not assigned- ", 16);
        return text;
    }
    // Negative rows and rows beyond the add line answer empty text.
    if (at < 0 || at > n) return text;
    const MidiAssignEntry& e = entries[at];
    const char* fixed = nullptr;
    // The two last-clicked modes show the mode's label instead of a parameter.
    if (e.mode == GS_View_MidiAssignMenu::kSelectedMode) fixed = "Last Clicked Control";
    else if (e.mode == GS_View_MidiAssignMenu::kFineSelectedMode) fixed = "Last Clicked Control Fine";
    if (fixed != nullptr) {
        appendMidiText(text, sizeof text, 0, fixed, std::strlen(fixed));
        return text;
    }
    GS_View_Interface* view = editorInterfaceOf(owner->getViewMan());
    // A "none" line (-1) or an index the provider does not know has no record to name.
    const GS_parameter* p = view != nullptr && e.parameter >= 0 ? view->getParamInfo(e.parameter, false) : nullptr;
    if (p == nullptr) {
        appendMidiText(text, sizeof text, 0, "none", 4);
        return text;
    }
    const GS_parameterModuleInfo* module = p->moduleID >= 0 ? view->getModuleInfo(p->moduleID) : nullptr;
    // Names are measured with strnlen against their array sizes, so a name that fills its array
    // without a terminator is still bounded.
    const std::size_t longLength = strnlen(p->longName, sizeof p->longName);
    std::size_t end = 0;
    if (module != nullptr) {
        const std::size_t moduleLength = strnlen(module->displayName, sizeof module->displayName);
        // The module name is copied into a buffer one longer than its array and terminated before
        // the hidden-name test.
        char moduleName[sizeof module->displayName + 1];
        std::memcpy(moduleName, module->displayName, moduleLength);
        moduleName[moduleLength] = '\0';
        // A visible module gives "Module:Name"; appendMidiText cuts the whole text to the buffer.
        if (!owner->isHiddenModuleName(moduleName)) {
            end = appendMidiText(text, sizeof text, end, moduleName, moduleLength);
            end = appendMidiText(text, sizeof text, end, ":", 1);
        }
    }
    appendMidiText(text, sizeof text, end, p->longName, longLength);
    return text;
}

void MidiAssignMenuTableColumn_Parameter::drawCell(GS_Context* context, std::int32_t at, GS_Colour* border,
                                                   GS_Colour* textColour, GS_Colour* background, float y, float)
{
    GS_View_MidiAssignMenu* owner = asMidiAssignTable(table);
    if (owner == nullptr || context == nullptr) return;
    const char* shown = cellText(at);
    // The add-new-row line uses the table's text highlight colour, or the manager's "red" when
    // that is unset. It is used for both border and text, with the table's font alignment. Other
    // rows use alignment 0.
    if (mapOf(table) != nullptr && at == std::clamp(map->entryCount, 0, MidiAssignMap::kMaxEntries)) {
        GS_Colour* highlight = owner->getColour(GS_View_AbstractTableControl::kTextHighLight);
        if (highlight == nullptr && owner->getViewMan() != nullptr) highlight = owner->getViewMan()->findColour("red");
        drawTextCell(table, context, shown, highlight, highlight, background, x, y, width, owner->getFontAlignment());
        return;
    }
    drawTextCell(table, context, shown, border, textColour, background, x, y, width, 0);
}

// --- buttons -----------------------------------------------------------------------------------------

void TableToolbarAddRowButton::draw(GS_Context* context, std::int32_t)
{
    GS_View_AbstractTableControl* owner = getTable();
    // The add button draws state 1 while the add-new-row line is shown.
    TableToolbarButton::draw(context, owner != nullptr && owner->isAddRowShown() ? 1 : 0);
}

void TableToolbarDeleteAllButton::draw(GS_Context* context, std::int32_t)
{
    GS_View_AbstractTableControl* owner = getTable();
    bool inactive = true;
    if (owner != nullptr) {
        GS_ViewControl* pane = owner->getDeleteAllPane();
        // Delete-all draws state 1 without a table, without a delete-all pane, while that pane is
        // visible, or with no rows.
        inactive = pane == nullptr || pane->isVisible(true) || owner->getNumRows() <= 0;
    }
    TableToolbarButton::draw(context, inactive ? 1 : 0);
}
