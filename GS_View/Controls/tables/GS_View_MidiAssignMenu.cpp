/*
 * Implements the MIDI assignment table. Each data row shows one entry of the preferences'
 * MidiAssignMap (parameter, channel, controller, mode, type), while the add-new-row line edits a
 * separate pending entry. create builds the columns and the Add and Delete All buttons and hands
 * them to the base table; the constructor then collects the learnable parameters and their module
 * names before laying out. Changes to a map row are reported to "Preferences" as
 * SINGLE_MIDI_ASSIGN_CHANGED with the row number; the pending entry is sent whole as
 * ADD_MIDI_ASSIGN. A timer polls a revision watch to redraw when the map changes, and it stops
 * while the table is hidden until setVisible restarts it.
 */
#include "GS_View/Controls/tables/GS_View_MidiAssignMenu.h"

#include "GS_View/Controls/common/GS_View_ModClient.h"
#include "GS_View/Controls/tables/GS_AddNewRowInteraction.h"
#include "GS_View/Controls/tables/GS_GenericTableColumn_NoHeaderTrigger.h"
#include "GS_View/Controls/tables/GS_MidiAssignMenuTableColumn_Enum.h"
#include "GS_View/Controls/tables/GS_MidiAssignMenuTableColumn_Parameter.h"
#include "GS_View/Controls/tables/GS_MidiAssignMenuTable_DeleteAllInteraction.h"
#include "GS_View/Controls/tables/GS_MidiAssignMenuTable_DeleteInteraction.h"
#include "GS_View/Controls/tables/GS_MidiAssignMenuTable_ParameterInteraction.h"
#include "GS_View/Controls/tables/GS_MidiAssignMenu_ChannelInteraction.h"
#include "GS_View/Controls/tables/GS_MidiAssignMenu_ControllerInteraction.h"
#include "GS_View/Controls/tables/GS_MidiAssignMenu_ModeInteraction.h"
#include "GS_View/Controls/tables/GS_MidiAssignMenu_TypeInteraction.h"
#include "GS_View/Controls/tables/GS_MidiTableAddRowButton.h"
#include "GS_View/Controls/tables/GS_MidiTableDeleteAllButton.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_PreferencesView.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_NameTables.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

constexpr char kMidiAssignTypeName[] = "MidiAssignMenu";

// Reads the fixed-size name field only up to its first NUL or its full size, so a name that fills
// the field without a terminator still gives a bounded string.
std::string midiModuleDisplayName(const GS_parameterModuleInfo& module)
{
    return std::string(module.displayName, strnlen(module.displayName, sizeof module.displayName));
}

// Byte order over the common length, with a prefix placed first: "Cut" sorts before "Cutoff"
// because the three bytes match and 3 < 6.
bool midiLongNameBefore(const GS_parameter* a, const GS_parameter* b)
{
    const std::size_t la = strnlen(a->longName, sizeof a->longName);
    const std::size_t lb = strnlen(b->longName, sizeof b->longName);
    const int c = std::memcmp(a->longName, b->longName, std::min(la, lb));
    return c != 0 ? c < 0 : la < lb;
}

}  // namespace

// The base table takes ownership of the columns and buttons. The Add and Delete All buttons
// receive the two interactions that the table keeps in its own members below.
GS_ViewControl* GS_View_MidiAssignMenu::create(GS_ViewMan* owner, GS_Rect* rect)
{
    auto* add = new AddNewRowInteraction();
    auto* deleteAll = new MidiAssignMenuTable_DeleteAllInteraction();
    std::vector<AbstractTableColumn*> columns = {
        new MidiAssignMenuTableColumn_Parameter(new MidiAssignMenuTable_ParameterInteraction()),
        new MidiAssignMenuTableColumn_Enum("Channel", kChannelColumn, "widthChannel", midiChannelNames,
                                           midiChannelNameCount, new MidiAssignMenu_ChannelInteraction()),
        new MidiAssignMenuTableColumn_Enum("Controller", kControllerColumn, "widthControllerNr", midiCCNumberNames,
                                           midiCCNumberNameCount, new MidiAssignMenu_ControllerInteraction()),
        new MidiAssignMenuTableColumn_Enum("Mode", kModeColumn, "widthMode", midiAssignModeNames,
                                           midiAssignModeNameCount, new MidiAssignMenu_ModeInteraction()),
        new MidiAssignMenuTableColumn_Enum("Type", kTypeColumn, "widthResolution", midiControllerTypeNames,
                                           midiControllerTypeNameCount, new MidiAssignMenu_TypeInteraction()),
        new GenericTableColumn_NoHeaderTrigger("Delete", 1, kDeleteColumn, new MidiAssignMenuTable_DeleteInteraction(),
                                               "Delete"),
    };
    std::vector<TableToolbarButton*> buttons = {
        new MidiTableAddRowButton("Add", add, 0, "widthAddButton", "offsetXAddButton"),
        new MidiTableDeleteAllButton("Delete All", deleteAll, 1, "widthDeleteAll", "offsetXDeleteAll"),
    };
    // addInteraction and deleteAllInteraction are filled only after construction, so the
    // constructor must not rely on them.
    auto* table = new GS_View_MidiAssignMenu(owner, rect, std::move(columns), std::move(buttons));
    table->addInteraction.reset(add);
    table->deleteAllInteraction.reset(deleteAll);
    return table;
}

GS_View_MidiAssignMenu::GS_View_MidiAssignMenu(GS_ViewMan* owner, const GS_Rect* rect,
                                               std::vector<AbstractTableColumn*> tableColumns,
                                               std::vector<TableToolbarButton*> buttons)
    : GS_View_AbstractTableControl(owner, rect, std::move(tableColumns), std::move(buttons))
{
    setLabelName(kMidiAssignTypeName);
    factory = &GS_View_MidiAssignMenu::create;
    displayTextSize = 9;
    gapYRow = 5;
    gapXColumn = 10;
    // The defaults of the pending entry that the add-new-row line edits.
    pending.channel = 1;
    pending.controller = 1;
    pending.parameter = 0;
    pending.mode = 1;
    pending.controllerType = 2;
    const bool instrument = owner != nullptr && owner->getProcessDescription().isSynth;
    // Upper bound of the mode menu's name search: 3, or 5 when the process is an instrument, so
    // the two extra modes are offered only there.
    lastMode = 3 + (instrument ? 2 : 0);
    buildAssignableParameters();
    updateLayout();
    setWantsTimer(true);
}

GS_View_MidiAssignMenu::~GS_View_MidiAssignMenu() = default;

const char* GS_View_MidiAssignMenu::getTypeName() { return kMidiAssignTypeName; }

// Does nothing without the editor interface, so the table then offers no parameters and no module
// names.
void GS_View_MidiAssignMenu::buildAssignableParameters()
{
    GS_View_Interface* view = editorInterfaceOf(viewMan);
    if (view == nullptr) return;
    const std::int32_t count = view->getNumParametersOfKind(0);
    for (std::int32_t i = 0; i < count; ++i) {
        GS_parameter* p = view->getParamInfo(i, false);
        if (isLearnableParameter(p)) assignable.push_back(p);
    }
    // Parameters without module info or with an empty module name stay assignable; they only add
    // no module name. The empty-name check also keeps moduleNameBefore from getting an empty
    // string.
    for (GS_parameter* p : assignable) {
        const GS_parameterModuleInfo* module = p->moduleID >= 0 ? view->getModuleInfo(p->moduleID) : nullptr;
        if (module == nullptr) {
            GS_STD::printf("no module info???");
            continue;
        }
        const std::string name = midiModuleDisplayName(*module);
        if (name.empty()) {
            GS_STD::printf("what?? no module name?");
            continue;
        }
        if (std::find(moduleNames.begin(), moduleNames.end(), name) == moduleNames.end()) moduleNames.push_back(name);
    }
    // Stable, so parameters with equal long names keep the interface's order.
    std::stable_sort(assignable.begin(), assignable.end(), midiLongNameBefore);
    // With a single module its name is hidden; the copy is taken before sorting, which changes
    // nothing for one name.
    if (moduleNames.size() == 1) hiddenModuleNames = moduleNames;
    std::sort(moduleNames.begin(), moduleNames.end(), moduleNameBefore);
}

// Strings of equal length compare byte by byte. Otherwise, if all but the last byte of the shorter
// string match the longer one, the shorter comes first. Any other pair falls back to byte order
// with the prefix first, which is the ordering midiLongNameBefore uses.
bool GS_View_MidiAssignMenu::moduleNameBefore(const std::string& a, const std::string& b)
{
    const auto bytes = [](const std::string& s, std::size_t n, const std::string& t) {
        return std::memcmp(s.data(), t.data(), n);
    };
    if (a.size() == b.size()) return bytes(a, a.size(), b) < 0;
    const std::string& shorter = a.size() < b.size() ? a : b;
    const std::string& longer = a.size() < b.size() ? b : a;
    // "Osc 2" and "Osc 10" share "Osc ": the shorter number comes first.
    if (bytes(longer, shorter.size() - 1, shorter) == 0) return &shorter == &a;
    const int c = bytes(a, std::min(a.size(), b.size()), b);
    return c != 0 ? c < 0 : a.size() < b.size();
}

bool GS_View_MidiAssignMenu::isHiddenModuleName(const char* name) const
{
    if (name == nullptr) return false;
    return std::find(hiddenModuleNames.begin(), hiddenModuleNames.end(), name) != hiddenModuleNames.end();
}

// Creates the map when the preferences view has none yet, so a null result means only that there
// is no view manager or preferences view.
MidiAssignMap* GS_View_MidiAssignMenu::getMap()
{
    GS_PreferencesView* store = viewMan != nullptr ? viewMan->getPreferencesView() : nullptr;
    if (store == nullptr) return nullptr;
    MidiAssignMap* map = store->getMidiAssignMap();
    return map != nullptr ? map : store->createMidiAssignMap();
}

std::int32_t GS_View_MidiAssignMenu::getNumRows()
{
    const MidiAssignMap* map = getMap();
    // The clamp keeps a negative or oversized entryCount from letting row indexes run past the
    // entries array.
    return map != nullptr ? std::clamp(map->entryCount, 0, MidiAssignMap::kMaxEntries) : 0;
}

// -1 without a selected line. The add-new-row line maps to getNumRows(), one past the last data
// row.
std::int32_t GS_View_MidiAssignMenu::getSelectedRowOfLine()
{
    return selectedLine >= 0 ? getRowIndex(selectedLine) : -1;
}

// --- reporting -------------------------------------------------------------------------------------

void GS_View_MidiAssignMenu::sendSingleAssignChanged()
{
    MidiAssignMap* map = getMap();
    GS_View_Interface* view = editorInterfaceOf(viewMan);
    const std::int32_t r = getSelectedRowOfLine();
    // The add-new-row line (r == n) is never reported here: it has no map entry.
    if (map == nullptr || view == nullptr || r < 0 || r >= getNumRows()) return;
    char line[MidiAssignMap::kLineCapacity];
    MidiAssignMap::formatEntry(line, sizeof line, map->entries[r], view);
    char text[MidiAssignMap::kLineCapacity + 16];  // the row number, "->" and the line
    // Row 3 gives "3->" followed by the formatted entry; snprintf truncates to the buffer if
    // needed.
    std::snprintf(text, sizeof text, "%d->%s", r, line);
    view->sendInterComMessage("Preferences", "SINGLE_MIDI_ASSIGN_CHANGED", text);
}

void GS_View_MidiAssignMenu::sendAddition()
{
    if (GS_View_Interface* view = editorInterfaceOf(viewMan)) {
        char line[MidiAssignMap::kLineCapacity];
        MidiAssignMap::formatEntry(line, sizeof line, pending, view);
        view->sendInterComMessage("Preferences", "ADD_MIDI_ASSIGN", line);
    }
    // The add line closes even when there is no interface to send to.
    hideAddRow();
}

void GS_View_MidiAssignMenu::hideAddRow()
{
    // Clears the flag directly rather than through setShowAddRow, so the pending mode reset there
    // is not applied.
    showAddRow = false;
    invalidate();
}

void GS_View_MidiAssignMenu::receiveCom(const char* subject, const char* text)
{
    const std::optional<std::int32_t> revision = MidiAssignRevisionWatch::revisionOf("GS_View_MidiAssignMenu", subject, text);
    // Messages that carry no revision, or the one already loaded, cause no reload.
    if (!revision || *revision == revisionWatch.lastSeen) return;
    revisionWatch.reload(viewMan, *revision);
    invalidate();
}

void GS_View_MidiAssignMenu::timer()
{
    if (revisionWatch.tick(viewMan, *this)) invalidate();
    // Clears the Delete All flag once its pane is gone or hidden, so the tool bar state is
    // redrawn.
    if (deleteAllPaneShown && (deleteAllPane == nullptr || !deleteAllPane->isVisible(true))) {
        GS_STD::printf("GS_View_MidiAssignMenu::timer resetting button state because client pane is null / not visible");
        invalidate();
        deleteAllPaneShown = false;
    }
    // Hidden, the table polls nothing: it leaves the ticks until it shows again.
    if (!isVisible(false) && !deleteAllPaneShown) setWantsTimer(false);
}

// --- mouse and menus ---------------------------------------------------------------------------------

void GS_View_MidiAssignMenu::mouseDrag(vec2* where, std::uint32_t)
{
    if (where == nullptr) {
        GS_STD::printf("Error, GS_View_AbstractTableControl::mouseDrag: why do i get a NULL pointer?!");
        return;
    }
    // A drag on the add-new-row line edits the pending entry, so it is not counted as a change to
    // a map row.
    if (dragTableContent(where) && getSelectedRowOfLine() != getNumRows()) valueChanged = true;
}

void GS_View_MidiAssignMenu::mouseUp(vec2* where, std::uint32_t modifiers)
{
    GS_View_AbstractTableControl::mouseUp(where, modifiers);
    // One report per drag, sent on release instead of on every drag step.
    if (valueChanged && selectedLine >= 0) sendSingleAssignChanged();
    valueChanged = false;
}

void GS_View_MidiAssignMenu::setShowAddRow(bool shown)
{
    // The pending entry never carries the two selected modes into a fresh add line.
    if (pending.mode == kSelectedMode || pending.mode == kFineSelectedMode) pending.mode = 1;
    GS_View_AbstractTableControl::setShowAddRow(shown);
}

void GS_View_MidiAssignMenu::setVisible(bool visible, std::uint32_t layers, bool withSiblings)
{
    GS_View_AbstractTableControl::setVisible(visible, layers, withSiblings);
    hideOverlayPanes(overlayState, visible, viewMan);
    // Shown again: the revision poll resumes where it stopped.
    if (isVisible(false)) setWantsTimer(true);
}

bool GS_View_MidiAssignMenu::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // Index 0 and a null item are consumed without action.
    if (index == 0 || item == nullptr) return true;
    const std::int32_t kind = item->id.command();
    const std::int32_t code = item->id.argumentBits();
    MidiAssignMap* map = getMap();
    const std::int32_t n = getNumRows();
    const std::int32_t r = getSelectedRowOfLine();
    // rowEntry is set only for a selected data row; addLine is true when the add-new-row line is
    // selected. When neither holds, the commands below change nothing but are still consumed.
    MidiAssignEntry* rowEntry = map != nullptr && r >= 0 && r < n ? &map->entries[r] : nullptr;
    const bool addLine = r == n;
    if (kind == kParameterItemKind && (menuValue == 0 || menuValue == kEditMenuValue)) {
        const std::int32_t parameter = item->userData != nullptr ? static_cast<GS_parameter*>(item->userData)->ParamID
                                                                 : code;
        if (rowEntry != nullptr) {
            // A row whose parameter is set from the menu leaves the selected modes and falls back
            // to mode 1.
            if (rowEntry->mode == kSelectedMode || rowEntry->mode == kFineSelectedMode) rowEntry->mode = 1;
            rowEntry->parameter = parameter;
            sendSingleAssignChanged();
            invalidate();
        } else if (addLine) {
            pending.parameter = parameter;
            sendAddition();
        }
        return true;
    }
    if (kind == kOwnCommand && menuValue == 0) {
        const char* chosen = static_cast<const char*>(item->userData);
        // Searches names from max(first, 0) to min(last, count - 1) for an exact match of the
        // chosen text; -1 if the text is null or not found.
        const auto find = [&](const FixedString32* names, std::int32_t count, std::int32_t first, std::int32_t last) {
            for (std::int32_t i = std::max(first, 0); i <= last && i < count; ++i)
                if (chosen != nullptr && std::strcmp(names[i].c_str(), chosen) == 0) return i;
            return -1;
        };
        if (code == kModeMenuCode || code == kTypeMenuCode) {
            const bool mode = code == kModeMenuCode;
            const std::int32_t found = mode ? find(midiAssignModeNames, midiAssignModeNameCount, firstMode, lastMode)
                                            : find(midiControllerTypeNames, midiControllerTypeNameCount, firstType, lastType);
            // The pending entry is only changed here; it is sent when a parameter is chosen.
            MidiAssignEntry* target = addLine ? &pending : rowEntry;
            if (found >= 0 && target != nullptr) {
                (mode ? target->mode : target->controllerType) = static_cast<std::uint8_t>(found);
                if (!addLine) sendSingleAssignChanged();
            }
            invalidate();
            return true;
        }
        // Both codes search every mode name, so the chosen text alone decides the mode.
        if (code == kLastClickedCode || code == kLastClickedFineCode) {
            const std::int32_t m = find(midiAssignModeNames, midiAssignModeNameCount, 0, midiAssignModeNameCount - 1);
            if (m >= 0 && rowEntry != nullptr) {
                rowEntry->mode = static_cast<std::uint8_t>(m);
                sendSingleAssignChanged();
            } else if (m >= 0 && addLine) {
                // Adds at once with parameter 0 and the chosen mode, then returns the pending mode
                // to 1 so the next add line starts plain.
                pending.mode = static_cast<std::uint8_t>(m);
                pending.parameter = 0;
                sendAddition();
                pending.mode = 1;
            }
            invalidate();
            return true;
        }
        // Own commands with code 0 or above kLastClickedFineCode are consumed; the others go to
        // the base table.
        if (code == 0 || code > kLastClickedFineCode) return true;
    }
    return GS_View_AbstractTableControl::handleMenuCommand(where, menuValue, index, item);
}

void GS_View_MidiAssignMenu::deleteAllMidiAssigns()
{
    const std::int32_t n = getNumRows();
    GS_ViewControl* pane = getDeleteAllPane();
    // Nothing is shown when there is no pane, the pane is already showing, or the map has no rows.
    if (pane == nullptr || pane->isVisible(true) || n <= 0) {
        GS_STD::printf("GS_View_MidiAssignMenu::deleteAllMidiAssigns -> no pane attached!");
    } else {
        pane->setVisible(true, 0xFFFFFFFFu, false);
        if (pane->getZLayer() != 0 && viewMan != nullptr) {
            // Clearing the top-level state and then setting it again brings a pane on a non-zero
            // layer back to the top.
            viewMan->setTopLevelControl(pane, false, false);
            viewMan->setTopLevelControl(pane, true, false);
        }
        pane->invalidate();
    }
    invalidate();
}
