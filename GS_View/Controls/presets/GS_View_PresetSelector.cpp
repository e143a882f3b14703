/*
 * Shows the presets of one module's preset list in one to four columns and lets the user load,
 * select, rename, mark, drag and drop them. Connecting port 0 names the module, opens its list
 * through the editor when none exists yet, and looks the list up; editor messages later re-look it
 * up, keep the current preset in view, or clamp the scroll offset after the list changes. Each
 * paint stores visibleRows, rowsPerColumn, the scroll bar rects and scrollScale, and the mouse,
 * key and drop handlers hit-test and scroll with those stored values. Clicks and arrow keys load
 * presets and pass the new name to the saver named by linkedSaverName. Selected rows leave as file
 * paths or as a promised archive, and drops go to the selected file folder.
 */
#include "GS_View/Controls/presets/GS_View_PresetSelector.h"

#include "GS_Files/GS_ModulePresetList.h"
#include "GS_Files/GS_PresetFolderKinds.h"
#include "GS_View/Controls/presets/GS_PresetViewPort.h"
#include "GS_View/Controls/presets/GS_View_PresetSaver.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_EditorPreferenceRecords.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GS_View/GS_RectOps.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_FilesystemSupport.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_TextUtils.h"
#include "GlimmersetFrame/GS_Preferences.h"
#include "platform/appkit/Workspace.h"
#include "presets/GS_PresetDatabase.h"
#include "presets/GS_PresetFileKinds.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <cctype>
#include <cstring>
#include <exception>

namespace {

// Script names of the colour slots, handed to initialize in slot order; the static_assert below
// only checks their count against kColourSlotCount.
const FixedString32 kSelectorColourSlots[] = {"PresetSelectorBackground",
                                      "Text",
                                      "HiliteBack",
                                      "HiliteText",
                                      "ScrollBorder",
                                      "ScrollBar",
                                      "FavText",
                                      "FavHiliteText",
                                      "FavBack",
                                      "FavHiliteBack",
                                      "JunkText",
                                      "JunkHiliteText",
                                      "JunkBack",
                                      "JunkHiliteBack"};
// Slot 1 is the junk icon and slots 2 to 9 are favourite icons 1 to 8, because drawRowContent
// draws graphics[tag + 1] and tag 0 means junk.
const FixedString32 kSelectorGraphicSlots[] = {"PresetSelectorBackground", "JunkIcon", "FavIcon1", "FavIcon2", "FavIcon3",
                                       "FavIcon4", "FavIcon5", "FavIcon6", "FavIcon7", "FavIcon8"};
// Adding a slot to the enum without adding its name here, or the other way round, fails to
// compile.
static_assert(std::size(kSelectorColourSlots) == GS_View_PresetSelector::kColourSlotCount);
static_assert(std::size(kSelectorGraphicSlots) == GS_View_PresetSelector::kGraphicSlotCount);
// Choice names for the ScrollType property; getProperties limits the value to 0 to 2.
const FixedString32 kScrollTypeNames[] = {"vertical", "horizontal", "auto", ""};

// The edit menu's column items: the own command with the column count above it.
constexpr std::int32_t kColumnsCommand = GS_ViewControl::kOwnCommand;
// Number of column entries in the edit menu; handleMenuCommand accepts only arguments from 1 up to
// this count.
constexpr std::int32_t kMenuColumns = 4;
// Destination and answer block that handleMenuCommand sends in place of the base menu's module
// choice.
constexpr std::uint32_t kHostObjects = 0x1000;
const std::int32_t kModuleChoiceBlock[4] = {};

// One rename buffer for every selector in the process. The Rename... action fills it, the text
// input edits it in place, and completeRename reads it back.
char sRenameBuffer[GS_View_PresetSelector::kRenameBufferSize];

// Rounds the quotient up. For example, 10 items over 3 columns give (10 + 2) / 3 = 4. A divisor of
// zero or less gives 0.
std::int32_t ceilDivide(std::int32_t a, std::int32_t b) { return b > 0 ? (a + b - 1) / b : 0; }
// True for an empty string or one made only of spaces and tabs; completeRename rejects such names.
bool isBlank(const char* text)
{
    for (; *text != '\0'; ++text)
        if (*text != ' ' && *text != '\t') return false;
    return true;
}

}  // namespace

// Factory entry: a null bounds pointer yields a control with a default rect.
GS_ViewControl* GS_View_PresetSelector::create(GS_ViewMan* viewMan, GS_Rect* bounds)
{
    return new GS_View_PresetSelector(viewMan, bounds != nullptr ? *bounds : GS_Rect{});
}

// initialize registers the preset ports and both slot tables. A script that assigns no text colour
// falls back to the view manager's "black". pathScratch is reserved up front because isRowSelected
// writes a full path into it for every drawn row.
GS_View_PresetSelector::GS_View_PresetSelector(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    setLabelName("PresetSelector");
    labelText = getName();
    factory = &GS_View_PresetSelector::create;
    invalidate();
    initialize(0, 1, kPresetViewPorts, 0, nullptr, kColourSlotCount, kSelectorColourSlots, kGraphicSlotCount, kSelectorGraphicSlots,
               false);
    if (colours[kText] == nullptr && viewMan != nullptr) colours[kText] = viewMan->findColour("black");
    pathScratch.reserve(512);
}

GS_View_PresetSelector::~GS_View_PresetSelector() = default;

const char* GS_View_PresetSelector::getTypeName() { return "PresetSelector"; }

char* GS_View_PresetSelector::renameBuffer() { return sRenameBuffer; }

// --- the list -------------------------------------------------------------------------------------

void GS_View_PresetSelector::lookUpList()
{
    // presetList stays null without an editor or before the module's list exists; every other
    // method checks for that first.
    GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
    presetList = editor != nullptr ? editor->findModulePresetList(moduleName.c_str()) : nullptr;
}

// A null name becomes an empty name; the list is looked up again at once under the new name.
void GS_View_PresetSelector::setModuleName(const char* name)
{
    moduleName = name != nullptr ? name : "";
    lookUpList();
    invalidate();
}

// A list without a database is always usable. A list with one is usable only while databaseUsable
// says so; until then draw shows "updating database..." and mouse and keys are ignored.
bool GS_View_PresetSelector::listUsable() const
{
    return presetList != nullptr && (presetList->getDatabase() == nullptr || presetList->databaseUsable());
}

std::int32_t GS_View_PresetSelector::itemCount() const
{
    return presetList != nullptr ? static_cast<std::int32_t>(presetList->getShownPresets().size()) : 0;
}

// The count is clamped to 1 to kMaxColumns. Only auto scrolling can flip orientation, and when it
// flips the current preset is brought into view, because scrollOffset counts rows when vertical
// but columns when horizontal.
void GS_View_PresetSelector::setColumnWeight(std::int32_t weight)
{
    const std::int32_t count = std::clamp(weight, 1, kMaxColumns);
    if (count == columns) return;
    columns = count;
    if (scrollType != kAuto) return;
    const std::int32_t before = orientation;
    applyOrientation();
    if (orientation != before) makeCurrentPresetVisible();
}

void GS_View_PresetSelector::applyOrientation()
{
    // Orientation 1 is horizontal. Auto scrolling is vertical with one column and horizontal with
    // more. Otherwise only an explicit horizontal type gives 1.
    orientation = scrollType == kAuto ? (columns == 1 ? 0 : 1) : (scrollType == kHorizontal ? 1 : 0);
}

// One row is left free for the bottom scroll bar whenever scrolling is auto, or is horizontal and
// overflows. For example, 6 fitting rows, 2 columns and 13 items give 12 < 13, so 5 rows.
std::int32_t GS_View_PresetSelector::horizontalVisibleRows(std::int32_t items) const
{
    std::int32_t rows = static_cast<std::int32_t>(bounds.height / kRowHeight);
    if (scrollType == kAuto || (scrollType == kHorizontal && columns * rows < items)) --rows;
    return rows;
}

void GS_View_PresetSelector::connectParameterPort(std::int32_t i, GS_parameter* record)
{
    // The name fields are read with strnlen bounded by the field size, so a field that fills its
    // array still yields a bounded string. The short name loses its trailing whitespace.
    if (i == 0 && record != nullptr) {
        moduleName.assign(record->longName, strnlen(record->longName, sizeof(record->longName)));
        std::string shortName(record->shortName, strnlen(record->shortName, sizeof(record->shortName)));
        while (!shortName.empty() && std::isspace(static_cast<unsigned char>(shortName.back()))) shortName.pop_back();
        if (GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr) {
            // A module that has its list already keeps it: a second list of the same module would
            // never be found (the first one answers every look-up) and would watch the same
            // folders twice.
            if (editor->findModulePresetList(moduleName.c_str()) == nullptr)
                editor->openPresetManager(moduleName.c_str(), shortName.c_str(), ModulePresetList::kModuleStateKind,
                                          static_cast<std::uint64_t>(std::max(0.0f, record->maxValue)));
        }
        lookUpList();
    }
    // The base class connects every port, port 0 included.
    GS_ViewControl::connectParameterPort(i, record);
}

// --- messages -------------------------------------------------------------------------------------

void GS_View_PresetSelector::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    // Messages handled fully here return early; all the others, and those not meant for this list,
    // reach the base class.
    switch (message) {
    // A visibility change counts only when an ancestor sends it with a new argument; lastLayer
    // keeps repeated messages for the same layer from looking the list up again.
    case GS_Message::kVisibilityChanged: {
        bool fromAncestor = false;
        for (GS_Tree* up = parent; up != nullptr && !fromAncestor; up = up->parent)
            fromAncestor = static_cast<GS_Object*>(up) == sender;
        if (fromAncestor && argument != lastLayer) {
            if (presetList == nullptr) lookUpList();
            lastLayer = argument;
        }
        break;
    }
    case GS_Message::kTextInputEnded:
        // kRenameRequest in data tells this list's rename input apart from other text inputs; an
        // argument of 0 accepts the entry.
        if (data == reinterpret_cast<void*>(kRenameRequest)) {
            // A cancelled input renames nothing, also when the offered name was cut.
            if (argument == 0) completeRename();
            return;
        }
        break;
    case GS_Message::kPresetChanged:
    case GS_Message::kPresetListChanged:
        // These messages name their module in data. A nonzero argument scrolls to the current
        // preset, and zero only clamps the offset to the changed item count.
        if (presetList != nullptr && data != nullptr && moduleName == static_cast<const char*>(data)) {
            if (argument != 0) makeCurrentPresetVisible();
            else clampAfterListChange();
            return;
        }
        break;
    case GS_Message::kPresetFoldersChanged:
    // Both messages only redraw; whether the list is usable is checked again when it is painted.
    case GS_Message::kDatabaseRefreshing: invalidate(); break;
    case GS_Message::kViewInitialized:
        if (presetList == nullptr) lookUpList();
        invalidate();
        break;
    case GS_Message::kPresetSelectionChanged:
        // Only this list's own selection counts, and only when it narrows to a single path.
        if (presetList != nullptr && data == presetList && presetList->getSelectedPaths().size() == 1)
            makeCurrentPresetVisible();
        break;
    default: break;
    }
    GS_ViewControl::receiveMessage(sender, message, argument, data);
}

void GS_View_PresetSelector::makeCurrentPresetVisible()
{
    if (presetList == nullptr) return;
    std::int32_t index = -1;
    // If the current preset isn't among the shown rows, the failure is logged with its name and
    // the list just redraws.
    if (presetList->findCurrentPreset(&index) == nullptr) {
        GS_STD::printf("makeCurrentPresetVisible failed. name: %s%s (%s:%d)", presetList->getCurrentPresetName().c_str(),
                       presetList->getCurrentPresetExtension().c_str(), "GS_View_PresetSelector.cpp", __LINE__);
        invalidate();
        return;
    }
    // visibleRows is zero until the first paint that draws rows, and scrolling needs it to map an
    // index to an offset.
    if (visibleRows == 0) {
        invalidate();
        return;
    }
    scrollToIndex(index);
    invalidate();
}

// Horizontal: the offset counts columns of v rows, and a hidden index makes its own column the
// first. For example, with v 5, 2 columns and offset 0, index 12 gives offset 2, so items 10 to 19
// show. Vertical: the row is index % r, and the window moves just far enough. For example, with r
// 8, v 6 and offset 0, index 15 is row 7, so the offset becomes 2.
void GS_View_PresetSelector::scrollToIndex(std::int32_t index)
{
    const std::int32_t v = visibleRows;
    if (v == 0) return;
    if (orientation == 1) {
        if (index < scrollOffset * v || index >= (scrollOffset + columns) * v) scrollOffset = index / v;
    } else {
        const std::int32_t fit = static_cast<std::int32_t>(bounds.height / kRowHeight) - (scrollType == kAuto ? 1 : 0);
        const std::int32_t r = std::max(fit, ceilDivide(itemCount(), columns));
        const std::int32_t row = r > 0 ? index % r : 0;
        if (row >= scrollOffset + v) scrollOffset = row - v + 1;
        if (row < scrollOffset) scrollOffset = row;
    }
    invalidate();
}

// Horizontal: when the remaining items fit up to the window's end, the offset is pulled back so
// the last column stays in view. For example, 23 items, v 5, 2 columns and offset 4 give max(0, 4
// - 2 + 1) = 3, which shows items 15 to 24. Vertical: a list that now fits returns to offset 0.
void GS_View_PresetSelector::clampAfterListChange()
{
    const std::int32_t v = visibleRows;
    const std::int32_t n = itemCount();
    if (v != 0) {
        if (orientation == 1) {
            if (n <= v * (scrollOffset + columns)) scrollOffset = std::max(0, n / v - columns + 1);
        } else {
            const std::int32_t fit = static_cast<std::int32_t>(bounds.height / kRowHeight) - (scrollType == kAuto ? 1 : 0);
            const std::int32_t r = ceilDivide(n, columns);
            if (fit > r) scrollOffset = 0;
            else if (v + scrollOffset - 1 > r) scrollOffset = r - fit;
        }
    }
    invalidate();
}

// The row is found again by the path it had at the mouse-down: the rows may have been built
// anew while the text input was open.
void GS_View_PresetSelector::completeRename()
{
    // The buffer is terminated again in case the text input filled all of it.
    sRenameBuffer[kRenameBufferSize - 1] = '\0';
    const char* text = sRenameBuffer;
    GS_STD::printf("rename preset '%s'", text);
    const PresetListItem* clicked =
        presetList != nullptr && !clickedPath.empty() ? presetList->findPresetForPath(clickedPath) : nullptr;
    // Empty or blank names, a row no longer found by its path, or an unchanged name end the rename
    // without touching the list.
    if (text[0] == '\0' || isBlank(text) || clicked == nullptr || clicked->getName() == text) {
        GS_STD::printf("zero length or same name - preset rename discarted");
        return;
    }
    try {
        const PresetListItem* current = presetList->findCurrentPreset();
        // Whether the row was the current preset is decided before the rename, since the rename
        // gives it another path.
        const bool wasCurrent = current != nullptr && current->getFullPath() == clickedPath;
        // renamePreset receives a copy of the row, so it doesn't depend on row storage the list
        // may rebuild.
        const PresetListItem row = *clicked;
        presetList->renamePreset(row, text);
        if (wasCurrent) makeCurrentPresetVisible();
    } catch (const std::exception& error) {
        GS_STD::printf("rename preset failed: %s", error.what());
    }
    invalidate();
}

// --- script ---------------------------------------------------------------------------------------

std::int32_t GS_View_PresetSelector::getProperties(GS_PropertyDescriptor* table)
{
    // A null table reports no properties. Two rows are written, Columns limited to 1 to
    // kMaxColumns and ScrollType by name to 0 to 2, and the resize rows follow; the total count is
    // returned.
    if (table == nullptr) return 0;
    std::int32_t n = 0;
    table[n++] = propertyRow(GS_PropertyKind::kInteger, "Columns", nullptr, &columns, 1, kMaxColumns, 1);
    table[n++] = propertyRow(GS_PropertyKind::kInteger, "ScrollType", kScrollTypeNames, &scrollType, 0, 2, 0);
    return n + getResizeProperties(table + n);
}

// The label settings are written with index 0, and Columns and ScrollType with index 1. Any scroll
// type other than horizontal or auto is written as "vertical".
void GS_View_PresetSelector::outputControl(std::FILE* file)
{
    GS_ViewControl::outputControl(file);
    if (file == nullptr) return;
    const char* name = getName();
    const auto record = [&](const char* key, const std::string& value) {
        std::fputs(propertyRecord(name, key, 0, value).c_str(), file);
    };
    record("labeltext", labelText);
    record("mLabelTextAlignment", GS_STD::cFormat("%d", labelTextAlignment));
    record("mLabelTextVAlignment", GS_STD::cFormat("%d", labelTextVAlignment));
    record("mLabelTextSize", GS_STD::cFormat("%.2f", labelTextSize));
    record("mLabelTextVOffset", GS_STD::cFormat("%.2f", labelTextVOffset));
    std::fputs(propertyRecord(name, "Columns", 1, GS_STD::cFormat("%d", columns)).c_str(), file);
    const char* type = scrollType == kHorizontal ? "horizontal" : scrollType == kAuto ? "auto" : "vertical";
    std::fputs(propertyRecord(name, "ScrollType", 1, type).c_str(), file);
}

void GS_View_PresetSelector::setProperty(const char* name, std::int32_t index, const char* value)
{
    // The base class sees every property first; only this control's own names are handled below.
    GS_ViewControl::setProperty(name, index, value);
    if (name == nullptr || value == nullptr) return;
    if (std::strcmp(name, "Columns") == 0) {
        std::int32_t read = columns;
        // read starts as the current count, so a value that doesn't parse keeps the count
        // unchanged.
        GS_STD::SScanf(value, "%d", &read);
        // The column width divides by the count: a script's 0 or a huge value would break the
        // layout, so the count stays within the property's range.
        columns = std::clamp(read, 1, kMaxColumns);
        if (scrollType == kAuto) applyOrientation();
    } else if (std::strcmp(name, "labeltext") == 0) {
        labelText = value;
    } else if (std::strcmp(name, "mLabelTextAlignment") == 0) {
        GS_STD::SScanf(value, "%d", &labelTextAlignment);
    } else if (std::strcmp(name, "mLabelTextVAlignment") == 0) {
        GS_STD::SScanf(value, "%d", &labelTextVAlignment);
    } else if (std::strcmp(name, "mLabelTextSize") == 0) {
        GS_STD::SScanf(value, "%f", &labelTextSize);
    } else if (std::strcmp(name, "mLabelTextVOffset") == 0) {
        GS_STD::SScanf(value, "%f", &labelTextVOffset);
    } else if (std::strcmp(name, "ScrollType") == 0) {
        // An unknown scroll name keeps the previous type, but orientation is recomputed in every
        // case.
        if (std::strcmp(value, "horizontal") == 0) scrollType = kHorizontal;
        else if (std::strcmp(value, "vertical") == 0) scrollType = kVertical;
        else if (std::strcmp(value, "auto") == 0) scrollType = kAuto;
        applyOrientation();
    }
}

GS_ViewControl* GS_View_PresetSelector::clone(bool withSiblings, GS_ViewControl* newParent, float dx, float dy)
{
    // When the copy is a selector, the label settings are copied onto it and its orientation is
    // derived from its own scroll type and column count.
    GS_ViewControl* copy = GS_ViewControl::clone(withSiblings, newParent, dx, dy);
    if (auto* list = dynamic_cast<GS_View_PresetSelector*>(copy)) {
        list->labelTextSize = labelTextSize;
        list->invalidate();
        list->labelTextAlignment = labelTextAlignment;
        list->invalidate();
        list->labelTextVAlignment = labelTextVAlignment;
        list->invalidate();
        list->labelTextVOffset = labelTextVOffset;
        list->invalidate();
        list->applyOrientation();
    }
    return copy;
}

void GS_View_PresetSelector::getPreferenceRequests(std::vector<const PreferenceRecord*>& list)
{
    // Only a horizontal list asks for the last of the editor's preference records.
    constexpr std::int32_t kScrollHorizontalRecord = kEditorPreferenceRecordCount - 1;
    if (orientation == 1) list.push_back(editorPreferenceRecords() + kScrollHorizontalRecord);
}

// The menu gets a separator, four checkable column entries with the current count checked, then
// the base entries. Each entry carries its column count as the command argument, which
// handleMenuCommand reads back. With a header the menu runs here; without one the caller runs it.
bool GS_View_PresetSelector::buildEditMenu(vec2* where, bool withHeader)
{
    if (viewMan == nullptr) return false;
    if (withHeader) beginEditMenu(where);
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    static const char* const kTitles[kMenuColumns] = {"1 Column", "2 Cols", "3 Cols", "4 Cols"};
    for (std::int32_t n = 1; n <= kMenuColumns; ++n)
        viewMan->addMenuItem(0, menuCommand(n, kColumnsCommand), kTitles[n - 1], nullptr,
                             GS_Menu::checkableFlags(n == columns), nullptr);
    GS_ViewControl::buildEditMenu(where, false);
    return withHeader ? viewMan->runMenu(0, 0) != 0 : true;
}

bool GS_View_PresetSelector::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // Index 0 is reported as handled with nothing done.
    if (index == 0) return true;
    if (item == nullptr || menuValue != kEditMenuValue) return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
    const std::int32_t command = item->id.command();
    const std::int32_t count = item->id.argument();
    // Only counts from 1 to kMenuColumns are taken; after a column change the command still
    // reaches the base class.
    if (command == kColumnsCommand && count >= 1 && count <= kMenuColumns) {
        columns = count;
        if (scrollType == kAuto) applyOrientation();
        invalidate();
    } else if (command == kEditModuleCommand) {
        // The base menu's module choice: the list hands it to the host objects instead.
        sendToHost(kHostObjects, GS_Message::kAnswerRequest, 0, const_cast<std::int32_t*>(kModuleChoiceBlock));
        return true;
    }
    return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
}

// --- drawing --------------------------------------------------------------------------------------

bool GS_View_PresetSelector::useColour(GS_Context* context, std::int32_t slot)
{
    // Returns whether the slot has a colour. Only the text slot falls back to opaque black; other
    // unset slots keep the current colour. That lets drawRowContent stack calls, each overriding
    // the text colour only when its own slot is set.
    if (colours[slot] != nullptr) {
        context->setColour(colours[slot]);
        return true;
    }
    if (slot == kText) context->setColourRGBA(0, 0, 0, 1);
    return false;
}

bool GS_View_PresetSelector::isRowSelected(const PresetListItem& item)
{
    // Each call overwrites pathScratch, and presetList must already be non-null.
    item.writeFullPath(pathScratch);
    return presetList->isSelected(pathScratch);
}

void GS_View_PresetSelector::draw(GS_Context* context)
{
    // A missing list draws nothing at all, not even the background.
    if (context == nullptr || presetList == nullptr) return;
    context->setFontSize(labelTextSize);
    if (GS_Graphic* background = graphics[kBackground]) background->drawSimple(context, bounds, 1);
    if (colours[kBackground] != nullptr) {
        context->setColour(colours[kBackground]);
        context->fillRect(bounds);
    }
    useColour(context, kText);
    // The two message cases return before the layout fields are recomputed, so they keep the
    // values of the last paint that drew rows.
    if (!listUsable()) {
        context->drawText("updating database...", bounds, 1, 1);
        return;
    }
    const std::int32_t items = itemCount();
    if (items == 0) {
        context->drawText("folder empty", bounds, 1, 1);
        return;
    }
    if (orientation == 1) drawHorizontal(context, items);
    else drawVertical(context, items);
}

void GS_View_PresetSelector::drawRowContent(GS_Context* context, const GS_Rect& row, const PresetListItem& item,
                                            bool selected)
{
    // Tags above 0 are favourites, 0 is junk and negative tags are plain.
    const std::int32_t mark = item.getTag();
    const bool favourite = mark > 0;
    const bool junk = mark == 0;
    std::int32_t back = -1;
    // For a selected row a set junk highlight wins over a favourite highlight, which wins over the
    // plain highlight. An unselected row gets only a favourite or junk background. With none of
    // these set, no fill is made.
    if (selected) {
        if (colours[kHiliteBack] != nullptr) back = kHiliteBack;
        if (favourite && colours[kFavHiliteBack] != nullptr) back = kFavHiliteBack;
        if (junk && colours[kJunkHiliteBack] != nullptr) back = kJunkHiliteBack;
    }
    if (back < 0) {
        if (favourite && colours[kFavBack] != nullptr) back = kFavBack;
        else if (junk && colours[kJunkBack] != nullptr) back = kJunkBack;
    }
    if (back >= 0) {
        context->setColour(colours[back]);
        context->fillRect({row.x, row.y + 3, row.width, 14});
    }
    // Each useColour call below overrides the text colour only when its slot is set, so the most
    // specific set colour is used.
    useColour(context, kText);
    if (selected) {
        useColour(context, kHiliteText);
        if (favourite) useColour(context, kFavHiliteText);
        if (junk) useColour(context, kJunkHiliteText);
    } else {
        if (favourite) useColour(context, kFavText);
        if (junk) useColour(context, kJunkText);
    }
    context->drawText(item.getShownName().c_str(), {row.x + kBarWidth, row.y, row.width - kBarWidth, kRowHeight},
                      labelTextAlignment, labelTextVAlignment);
    // Tag 0 draws slot 1, the junk icon, and favourite 3 draws slot 4, FavIcon3. Tags past the
    // table, and negative tags, draw no icon.
    if (mark >= 0 && mark + 1 < kGraphicSlotCount)
        if (GS_Graphic* icon = graphics[mark + 1]) icon->drawSimple(context, {row.x, row.y + 3, 14, 14}, 1);
}

void GS_View_PresetSelector::drawVertical(GS_Context* context, std::int32_t items)
{
    const std::vector<PresetListItem>& shown = presetList->getShownPresets();
    // The scroll bar's width is taken off before the width is split into columns.
    const std::int32_t width = (static_cast<std::int32_t>(bounds.width) - static_cast<std::int32_t>(kBarWidth)) / columns;
    visibleRows = static_cast<std::int32_t>(bounds.height / kRowHeight);
    // Items fill column by column, and each column is at least one screen tall. For example, 10
    // items, 3 columns and 6 visible rows give ceil 4, so rowsPerColumn is 6: column 0 holds items
    // 0 to 5, column 1 holds 6 to 9, and column 2 stays empty.
    rowsPerColumn = std::max(ceilDivide(items, columns), visibleRows);
    // After the list shrinks, the offset is pulled back so the last screen is full again.
    if (rowsPerColumn - scrollOffset < visibleRows) scrollOffset = std::max(0, rowsPerColumn - visibleRows);
    // Only the rows whose top lies inside the bounds (less half a row at either end) are drawn;
    // those outside are skipped before their paths are looked at.
    const float top = bounds.y - 8;
    const float bottom = bounds.y + bounds.height - 8;
    for (std::int32_t column = 0; column < columns; ++column) {
        // The loop runs one row before and two rows after the window; the y test below picks the
        // rows that are actually drawn.
        const std::int32_t first = std::max(0, scrollOffset - 1);
        const std::int32_t last = std::min(rowsPerColumn, scrollOffset + visibleRows + 2);
        for (std::int32_t row = first; row < last; ++row) {
            // Item i sits at column i / rowsPerColumn and row i % rowsPerColumn; rowIndexAt
            // inverts this.
            const std::int32_t i = column * rowsPerColumn + row;
            if (i >= items) break;
            const float y = bounds.y + labelTextVOffset + static_cast<float>(row - scrollOffset) * kRowHeight;
            if (!(y > top && y < bottom)) continue;
            const GS_Rect rect{bounds.x + static_cast<float>(column * width), y, static_cast<float>(width), kRowHeight};
            const PresetListItem& item = shown[static_cast<std::size_t>(i)];
            context->saveState();
            context->setClipRect(rect);
            drawRowContent(context, rect, item, isRowSelected(item));
            context->restoreState();
        }
    }
    if (rowsPerColumn <= visibleRows) {
        // Nothing to scroll: the bar of an earlier paint must not take clicks.
        scrollTrackRect = {};
        scrollThumbRect = {};
        scrollScale = 0;
        return;
    }
    // The track sits to the right of the last column, in the bar width left free above.
    scrollTrackRect = {bounds.x + static_cast<float>(columns * width) + 2.5f, bounds.y + 2.5f, 11, bounds.height - 5};
    if (colours[kScrollBorder] != nullptr) context->setColour(colours[kScrollBorder]);
    context->strokeRect(scrollTrackRect, 1);
    const float length = scrollTrackRect.height - 1;
    // The thumb's share of the track is visible rows over all rows, and scrollScale is pixels per
    // row of offset, which mouseDrag and scrollByTrackClick divide by. For example, length 99, 6
    // visible and 12 rows give thumb 49.5 and scale 8.25.
    const float thumb = length * static_cast<float>(visibleRows) / static_cast<float>(rowsPerColumn);
    scrollScale = (length - thumb) / static_cast<float>(rowsPerColumn - visibleRows);
    scrollThumbRect = {scrollTrackRect.x + 0.5f, scrollTrackRect.y + 0.5f + static_cast<float>(scrollOffset) * scrollScale,
                       scrollTrackRect.width - 1, thumb};
    if (colours[kScrollBar] != nullptr) context->setColour(colours[kScrollBar]);
    context->fillRect(scrollThumbRect);
}

void GS_View_PresetSelector::drawHorizontal(GS_Context* context, std::int32_t items)
{
    std::int32_t rows = static_cast<std::int32_t>(bounds.height / kRowHeight);
    // When the height fits no row, the previous visibleRows is used and not overwritten.
    if (rows == 0) {
        if (visibleRows == 0) return;
        rows = visibleRows;
    } else {
        // This follows the same free-row rule as horizontalVisibleRows.
        if (scrollType == kAuto || (scrollType == kHorizontal && columns * rows < items)) --rows;
        visibleRows = rows;
        rowsPerColumn = rows;
    }
    if (rows <= 0) return;
    // Here scrollOffset counts columns. For example, 23 items and 5 rows need 5 columns; with 2
    // shown, offset 4 is clamped to 3, which shows items 15 to 24.
    const bool scrolls = columns * rows < items;
    const std::int32_t needed = ceilDivide(items, rows);
    if (scrolls) {
        if (scrollOffset + columns > needed) scrollOffset = needed - columns;
    } else {
        scrollOffset = 0;
    }
    const std::vector<PresetListItem>& shown = presetList->getShownPresets();
    const std::int32_t firstItem = scrollOffset * rows;
    // The last page may hold fewer items than columns × rows.
    const std::int32_t count = std::min(columns * rows, items - firstItem);
    for (std::int32_t k = 0; k < count; ++k) {
        const PresetListItem& item = shown[static_cast<std::size_t>(firstItem + k)];
        drawRow(context, k / rows, k % rows, item, isRowSelected(item));
    }
    if (!scrolls) {
        scrollScale = 0;
        // Only the widths are zeroed, which is enough: mouseDown ignores the track while its width
        // is 0.
        scrollTrackRect.width = 0;
        scrollThumbRect.width = 0;
        return;
    }
    // The bar takes the bottom 12 pixels. Here scrollScale is pixels per column, so the thumb is
    // as wide as the shown columns.
    scrollTrackRect = {bounds.x + 0.5f, bounds.y + bounds.height - 12 + 0.5f, bounds.width - 1, 11};
    if (colours[kScrollBorder] != nullptr) context->setColour(colours[kScrollBorder]);
    context->strokeRect(scrollTrackRect, 1);
    scrollScale = (scrollTrackRect.width - 1) / static_cast<float>(needed);
    scrollThumbRect = {scrollTrackRect.x + 0.5f + static_cast<float>(scrollOffset) * scrollScale, scrollTrackRect.y + 0.5f,
                       static_cast<float>(columns) * scrollScale, scrollTrackRect.height - 1};
    if (colours[kScrollBar] != nullptr) context->setColour(colours[kScrollBar]);
    context->fillRect(scrollThumbRect);
}

void GS_View_PresetSelector::drawRow(GS_Context* context, std::int32_t column, std::int32_t row,
                                     const PresetListItem& item, bool selected)
{
    // Unlike drawVertical, the full width is split, because the horizontal bar takes no width.
    const std::int32_t width = static_cast<std::int32_t>(bounds.width) / columns;
    const float x = bounds.x + static_cast<float>(column * width);
    const float y = bounds.y + labelTextVOffset + kRowHeight * static_cast<float>(row);
    context->saveState();
    // The clip spans the full height of the bounds, not just this row.
    context->setClipRect({x, y, static_cast<float>(width), bounds.height});
    drawRowContent(context, {x, y, static_cast<float>(width), kRowHeight}, item, selected);
    context->restoreState();
}

// --- mouse ----------------------------------------------------------------------------------------

std::int32_t GS_View_PresetSelector::rowIndexAt(const vec2& point) const
{
    // Returns the shown index under the point, or -1 when there is none. Horizontal: the column
    // comes from the x fraction plus the offset. For example, width 200, 2 columns, offset 3 and x
    // at 150 give column 4; row 2 with v 5 then gives 22.
    const std::int32_t items = itemCount();
    std::int32_t index = -1;
    if (orientation == 1) {
        const std::int32_t column = static_cast<std::int32_t>(
            static_cast<float>(columns) * (point.x - bounds.x) / bounds.width + static_cast<float>(scrollOffset));
        const std::int32_t row = static_cast<std::int32_t>((point.y - bounds.y) / rowHeight);
        index = column * visibleRows + row;
    } else {
        const float used = rowsPerColumn > visibleRows ? bounds.width - kBarWidth : bounds.width;
        // Points over the vertical bar, or any point in an empty list, hit no row.
        if (!(point.x < bounds.x + used) || items == 0) return -1;
        const std::int32_t width = static_cast<std::int32_t>(used) / columns;
        if (width <= 0) return -1;
        const std::int32_t row = static_cast<std::int32_t>((point.y - bounds.y) / kRowHeight);
        const std::int32_t column = static_cast<std::int32_t>((point.x - bounds.x) / static_cast<float>(width));
        const std::int32_t perColumn =
            std::max(ceilDivide(items, columns), static_cast<std::int32_t>(bounds.height / kRowHeight));
        // This mirrors drawVertical's layout of column × rows per column + row, shifted by the row
        // offset.
        index = perColumn * column + row + scrollOffset;
    }
    return index >= 0 && index < items ? index : -1;
}

void GS_View_PresetSelector::scrollByTrackClick(const vec2& point)
{
    // Horizontal track clicks move one column. Vertical clicks move a page of rows as long as the
    // thumb. Only the lower end is clamped here; the next paint pulls back any overrun.
    if (orientation == 1) {
        if (point.x < scrollThumbRect.x) scrollOffset = std::max(0, scrollOffset - 1);
        else scrollOffset += 1;
    } else {
        const std::int32_t page = static_cast<std::int32_t>(scrollThumbRect.height / scrollScale);
        if (point.y < scrollThumbRect.y) scrollOffset = std::max(0, scrollOffset - page);
        else scrollOffset += page;
    }
    invalidate();
}

bool GS_View_PresetSelector::mouseDown(vec2* where, std::uint32_t modifiers)
{
    if (where == nullptr || !listUsable()) return false;
    const vec2 point = *where;
    // Each press resets the drag state and the clicked path, so completeRename and the drag start
    // never see a path from an earlier click.
    scrollDragState = 0;
    clickedPath.clear();
    // A zero track width means no bar was drawn at the last paint.
    if (containsPoint(scrollTrackRect, point) && scrollTrackRect.width > 0) {
        if (scrollScale <= 0) return false;
        if (containsPoint(scrollThumbRect, point)) {
            // Returning true on the thumb lets mouseDrag receive the drag.
            scrollDragState = 1;
            scrollDragStart = point;
            return true;
        }
        scrollByTrackClick(point);
        return false;
    }
    try {
        std::vector<PresetListItem>& shown = presetList->getShownPresets();
        const std::int32_t index = rowIndexAt(point);
        const PresetListItem* row = index >= 0 ? &shown[static_cast<std::size_t>(index)] : nullptr;
        if (row != nullptr) clickedPath = row->getFullPath();
        // Control opens the options menu for the row under the mouse, or for none; the selection
        // is left as it is.
        if ((modifiers & GS_Modifiers::kControl) != 0) {
            if (viewMan != nullptr) viewMan->drawRect(&bounds);
            return optionsMenu(where, modifiers, row);
        }
        // A click on empty space clears the selection.
        if (row == nullptr) {
            presetList->clearSelection();
            invalidate();
            return false;
        }
        const bool shift = (modifiers & GS_Modifiers::kShift) != 0;
        const bool command = (modifiers & GS_Modifiers::kCommand) != 0;
        // Exactly one of Shift and Command extends the selection: Command toggles the row and
        // Shift selects a range. With both or neither held, a click on part of a multi-selection
        // keeps it so it can be dragged; any other click loads the row and tells the linked saver
        // its name.
        if (shift != command) {
            if (command) {
                if (presetList->isSelected(clickedPath)) presetList->removeFromSelection(row);
                else presetList->addToSelection(*row);
            } else {
                selectRange(index);
            }
            invalidate();
        } else if (presetList->isSelected(clickedPath) && presetList->getSelectedPaths().size() > 1) {
            invalidate();
        } else {
            // The row is copied before loading, since loadPreset may rebuild the shown rows that
            // row points into.
            const PresetListItem chosen = *row;
            presetList->loadPreset(chosen);
            if (GS_View_PresetSaver* saver = linkedSaver()) saver->setPresetName(chosen.getName());
            invalidate();
        }
        const GS_Presets::Database* database = presetList->getDatabase().get();
        // A list without a database can always start a drag; one with a database must be in the
        // Ready state.
        const bool ready =
            database == nullptr || (database->impl != nullptr && database->impl->state.load() == GS_Presets::Ready);
        if (presetList->isSelected(clickedPath) && ready && viewMan != nullptr) {
            // The modifiers are kept for fillClipboardItems, where Shift with Command turns the
            // drag into an archive.
            dragModifiers = modifiers;
            viewMan->startDragSession(this, point);
            return true;
        }
    } catch (const std::exception& error) {
        GS_STD::printf("GS_View_PresetSelector: %s", error.what());
        invalidate();
    }
    return false;
}

// Appends the range from the current preset towards the clicked row, so that the clicked
// row's entry ends up last; a click on a selected row trims the selection back to it.
void GS_View_PresetSelector::selectRange(std::int32_t clicked)
{
    std::int32_t current = -1;
    // With no current preset, current stays -1: the clicked row is added, the next test returns at
    // once, and no range is walked.
    if (presetList->findCurrentPreset(&current) == nullptr)
        presetList->addToSelection(presetList->getShownPresets()[static_cast<std::size_t>(clicked)]);
    if (presetList->isSelected(clickedPath)) {
        while (!presetList->getSelectedPaths().empty() && presetList->getSelectedPaths().back() != clickedPath)
            presetList->dropLastSelected();
        return;
    }
    // Every change is announced ('~'); a listener may build the rows anew meanwhile, so they are
    // read by index each time and the walk ends when they got fewer.
    const std::int32_t step = current <= clicked ? 1 : -1;
    // For example, with current 3 and clicked 6, rows 3, 4, 5 and 6 are added in that order. Each
    // already selected row is removed first, so it moves to the end.
    for (std::int32_t i = current; i >= 0 && i < itemCount(); i += step) {
        const PresetListItem& item = presetList->getShownPresets()[static_cast<std::size_t>(i)];
        item.writeFullPath(pathScratch);
        if (presetList->isSelected(pathScratch)) presetList->removeFromSelection(&item);
        presetList->addToSelection(presetList->getShownPresets()[static_cast<std::size_t>(i)]);
        if (i == clicked) break;
    }
}

void GS_View_PresetSelector::mouseDrag(vec2* where, std::uint32_t)
{
    if (where == nullptr) return;
    // The first drag after a press outside the thumb sets -1, so it can't turn into thumb
    // scrolling later.
    if (scrollDragState == 0) scrollDragState = -1;
    if (scrollDragState != 1 || scrollScale <= 0) return;
    if (orientation == 1) {
        // Only whole steps move the offset, and the start point advances by exactly those steps,
        // so the remainder carries over. For example, scale 8.25 and 20 pixels give a step of 2
        // and advance the start by 16.5.
        const std::int32_t d = static_cast<std::int32_t>((where->x - scrollDragStart.x) / scrollScale);
        if (d == 0) return;
        scrollOffset = std::max(0, scrollOffset + d);
        scrollDragStart.x += static_cast<float>(d) * scrollScale;
    } else {
        std::int32_t d = static_cast<std::int32_t>((where->y - scrollDragStart.y) / scrollScale);
        if (d == 0) return;
        // The vertical offset stays between 0 and rows - visibleRows.
        if (scrollOffset + d < 0) d = -scrollOffset;
        const std::int32_t rows = ceilDivide(itemCount(), columns);
        if (visibleRows + scrollOffset + d > rows) d = rows - scrollOffset - visibleRows;
        scrollOffset += d;
        scrollDragStart.y += static_cast<float>(d) * scrollScale;
    }
    invalidate();
}

void GS_View_PresetSelector::mouseUp(vec2*, std::uint32_t) { invalidate(); }

void GS_View_PresetSelector::mouseDoubleClick(vec2* where, std::uint32_t modifiers)
{
    // A double click counts only on the track outside the thumb, where it pages once more; other
    // double clicks are ignored.
    if (where != nullptr && scrollScale > 0 && containsPoint(scrollTrackRect, *where) && !containsPoint(scrollThumbRect, *where))
        mouseDown(where, modifiers);
}

// After a drag of rows ends the list is only redrawn, with log lines around it.
void GS_View_PresetSelector::mouseDragDropFinished()
{
    GS_STD::printf("GS_View_PresetSelector::mouseDragDropFinished(%d)", 0);
    GS_STD::printf("GS_View_PresetSelector::mouseDragDropFinished(%d) 2", 0);
    invalidate();
    GS_STD::printf("/ GS_View_PresetSelector::mouseDragDropFinished(%d)", 0);
}

void GS_View_PresetSelector::mouseWheel(std::int32_t steps, std::uint32_t)
{
    // Horizontal lists follow the "Scroll Horizontal" preference, where "inverted" reverses the
    // steps. Vertical lists move up for positive steps. Both stop at 0; the next paint clamps the
    // upper end.
    if (orientation == 1) {
        const char* direction = viewMan != nullptr ? viewMan->getPreference("All", "Scroll Horizontal", 0) : nullptr;
        const std::int32_t amount = direction != nullptr && std::strcmp(direction, "inverted") == 0 ? -steps : steps;
        scrollOffset = std::max(0, scrollOffset + amount);
    } else {
        scrollOffset = std::max(0, scrollOffset - steps);
    }
    invalidate();
}

// --- keys -----------------------------------------------------------------------------------------

bool GS_View_PresetSelector::keyPressed(std::int32_t character, std::uint32_t)
{
    // Keys are ignored while the list is unusable. A failing step is logged and still reported as
    // handled.
    if (!listUsable()) return false;
    bool handled = false;
    try {
        handled = stepByKey(character);
    } catch (const std::exception& error) {
        GS_STD::printf("GS_View_PresetSelector: %s", error.what());
        return true;
    }
    // A key that stepped shows the new current preset in the linked saver, as a click does.
    if (handled)
        if (GS_View_PresetSaver* saver = linkedSaver()) saver->setPresetName(presetList->getCurrentPresetName());
    return handled;
}

bool GS_View_PresetSelector::stepByKey(std::int32_t character)
{
    // Up and Down load the previous or next preset. Before scrolling, visibleRows is recomputed
    // with the horizontal free-row rule whenever the height fits a row.
    if (character == GS_Keys::kUp || character == GS_Keys::kDown) {
        if (character == GS_Keys::kUp) presetList->loadPreviousPreset();
        else presetList->loadNextPreset();
        if (static_cast<std::int32_t>(bounds.height / kRowHeight) != 0) visibleRows = horizontalVisibleRows(itemCount());
        makeCurrentPresetVisible();
        return true;
    }
    // Left and Right move by visibleRows, one horizontal column, and only with two or more
    // columns. For example, with v 5, current 7 and Right, index 12 loads. If the target falls
    // outside the window, the offset moves one column.
    if (character != GS_Keys::kLeft && character != GS_Keys::kRight) return false;
    if (columns < 2) return false;
    std::int32_t index = -1;
    if (presetList->findCurrentPreset(&index) == nullptr) return false;
    const std::int32_t target = character == GS_Keys::kLeft ? index - visibleRows : index + visibleRows;
    if (target < 0 || target >= itemCount()) return false;
    const PresetListItem chosen = presetList->getShownPresets()[static_cast<std::size_t>(target)];
    presetList->loadPreset(chosen);
    if (target < scrollOffset * visibleRows) --scrollOffset;
    else if (target >= (scrollOffset + columns) * visibleRows) ++scrollOffset;
    invalidate();
    return true;
}

GS_View_PresetSaver* GS_View_PresetSelector::linkedSaver() const
{
    // The saver is looked up by name from the root on every call. It is null without a name,
    // without a root, or when the named control isn't a saver.
    GS_ViewControl* root = !linkedSaverName.empty() && viewMan != nullptr ? viewMan->getRootControl() : nullptr;
    return root != nullptr ? dynamic_cast<GS_View_PresetSaver*>(findChildByName(root, linkedSaverName.c_str())) : nullptr;
}

// --- menus, drags and drops that later parts of the browser offer ---------------------------------

// --- the options menu -----------------------------------------------------------------------------

namespace {

// The list's selected folder when it is in the tree and not a file folder whose directory is gone.
PresetFolder* selectorFolder(ModulePresetList& list)
{
    // An empty selected folder path gives no folder.
    PresetFolder* folder = list.getSelectedFolderPath().empty() ? nullptr : list.findFolder(list.getSelectedFolderPath());
    if (const auto* files = dynamic_cast<const PresetFileFolder*>(folder); files != nullptr && !files->directoryExists())
        return nullptr;
    return folder;
}

}  // namespace

bool GS_View_PresetSelector::optionsMenu(vec2* where, std::uint32_t modifiers, const PresetListItem* clicked)
{
    if (viewMan == nullptr || presetList == nullptr) return false;
    ModulePresetList& list = *presetList;
    std::optional<PresetListItem> row;
    if (clicked != nullptr) row = *clicked;
    // The entries act on the selection when the clicked row is part of it, else on the row alone;
    // opening the menu leaves the selection as it is.
    std::vector<PresetListItem> targets;
    if (row.has_value()) {
        if (list.isSelected(row->getFullPath())) targets = list.getSelectedPresets();
        else targets.push_back(*row);
    }
    // Marks and removal need a database with no scan running and a clicked row. Rename, duplicate,
    // convert and trash need a row, plus an idle scan when a database exists.
    const bool hasDatabase = list.getDatabase() != nullptr;
    const bool scanIdle = hasDatabase && list.noScanRunning();
    const bool databaseUsable = row.has_value() && scanIdle;
    const bool editable = row.has_value() && (!hasDatabase || scanIdle);
    const auto disabledUnless = [](bool enabled) { return enabled ? 0u : GS_Menu::kDisabledFlag; };
    const std::int32_t clickedMark = row.has_value() ? row->getTag() : -1;

    GS_Menu::Menu menu({}, nullptr, viewMan);
    if (hasDatabase) {
        std::int32_t favourites = 0;
        // The number of favourite entries comes from the first tag group; entries 1 to count - 1
        // are offered.
        if (GS_Presets::Database::Impl* impl = list.usableDatabase(); impl != nullptr && !impl->tagDescription.groups.empty())
            favourites = static_cast<std::int32_t>(impl->tagDescription.groups.front()->tags.size());
        for (std::int32_t j = 1; j < favourites; ++j) {
            const bool unmark = clickedMark == j;
            const std::string title =
                fmt::format(fmt::runtime(unmark ? "Unmark as Favourite {index}" : "Mark as Favourite {index}"),
                            fmt::arg("index", j));
            GS_Graphic* icon = j <= 8 ? graphics[1 + j] : nullptr;
            // On a row already marked j, the entry reads Unmark and sets -1.
            const std::int32_t mark = unmark ? -1 : j;
            // targets is captured by value, so each entry acts on the rows chosen when the menu
            // opened.
            menu.addAction(title, [&list, targets, mark] { list.setFavouriteForRows(targets, mark); }, icon)->flags |=
                disabledUnless(databaseUsable);
        }
        menu.items.push_back(std::make_unique<GS_Menu::Separator>());
        // Junk marking acts only on the clicked row, never on the whole selection.
        const bool junk = clickedMark == 0;
        std::vector<PresetListItem> clickedOnly;
        if (row.has_value()) clickedOnly.push_back(*row);
        menu.addAction(junk ? "Unmark as Junk" : "Mark as Junk",
                       [&list, clickedOnly, junk] { list.setFavouriteForRows(clickedOnly, junk ? -1 : 0); }, graphics[1])
            ->flags |= disabledUnless(databaseUsable);
        menu.items.push_back(std::make_unique<GS_Menu::Separator>());
        menu.addAction("Show Junk", [&list] {
                list.togglePreference(list.getShowJunk());
                list.refreshSelectedFolder(true);
            })->flags |= GS_Menu::checkableFlags(list.getShowJunk().value);
        menu.items.push_back(std::make_unique<GS_Menu::Separator>());
        // A removal entry appears only when the folder supplies its text, and the folder is looked
        // up again when the entry runs.
        if (PresetFolder* folder = selectorFolder(list)) {
            const std::string removeText = folder->getRemovePresetsText();
            if (!removeText.empty()) {
                menu.addAction(removeText, [&list, targets] {
                        if (PresetFolder* again = selectorFolder(list)) again->removePresets(targets);
                    })->flags |= disabledUnless(databaseUsable);
                menu.items.push_back(std::make_unique<GS_Menu::Separator>());
            }
        }
    }
    // Counts the selected rows among the shown ones: Select All needs an unselected row and
    // Deselect needs a selected one.
    const std::size_t shown = list.getShownPresets().size();
    std::size_t selectedShown = 0;
    for (const PresetListItem& item : list.getShownPresets()) {
        item.writeFullPath(pathScratch);
        if (list.isSelected(pathScratch)) ++selectedShown;
    }
    menu.addAction("Select All", [this, &list] {
            list.selectAll();
            invalidate();
        })->flags |= disabledUnless(selectedShown < shown);
    menu.addAction("Deselect", [this, &list] {
            list.clearSelection();
            // Deselect tells the host that the selection changed, as the other selection changes
            // do.
            if (GS_ViewControl* root = viewMan->getRootControl())
                root->sendToHost(0, GS_Message::kPresetSelectionChanged, 0, &list);
            invalidate();
        })->flags |= disabledUnless(selectedShown > 0);
    menu.items.push_back(std::make_unique<GS_Menu::Separator>());
    menu.addAction("Rename...", [this, row] {
            if (!row.has_value()) return;
            // At most 62 bytes of the old name, cut at a character boundary; the rename is
            // completed by message kTextInputEnded and finds the row again by its path.
            GS_STD::copyAtCharacter(sRenameBuffer, kRenameBufferSize - 1, row->getName());
            sRenameBuffer[kRenameBufferSize - 1] = '\0';
            clickedPath = row->getFullPath();
            viewMan->openTextInput(this, kRenameBufferSize, sRenameBuffer, reinterpret_cast<void*>(kRenameRequest), false);
        })->flags |= disabledUnless(editable);
    // The title depends on whether every target is already in the user folder; both run
    // duplicatePresets.
    menu.addAction(list.allInUserFolder(targets) ? "Duplicate" : "Copy to User Folder",
                   [&list, targets] { list.duplicatePresets(targets); })
        ->flags |= disabledUnless(editable);
    GS_Menu::Action* finder = menu.addAction(gs::plat::kShowInFileManager, [row] {
        if (row.has_value()) GS_FilesystemSupport::revealInFinderLogged(row->getFullPath(), true);
    });
    PresetFolder* selected = selectorFolder(list);
    // The alternate entry needs exactly one selected path, shown in the list, and a selected
    // folder that isn't a file folder.
    const bool browsable = list.getSelectedPaths().size() == 1 && selectedShown == 1 &&
                           dynamic_cast<PresetFileFolder*>(selected) == nullptr;
    finder->setAlternate("Show in Browser", [this] { showCurrentInBrowser(); }, nullptr)->flags |=
        disabledUnless(browsable);
    GS_View_Interface* editor = viewMan->getEditorInterface();
    const GS_parameter* format = editor != nullptr ? editor->findParameter("PCore", "PForm") : nullptr;
    // Only the product's list ("Presets") with a format parameter offers conversion; the format's
    // name is the parameter's text for the editor's preset flag.
    if (moduleName == "Presets" && format != nullptr) {
        char formatName[64] = {};
        const float flag = static_cast<float>(editor->getPresetFlag());
        editor->getParameterValueText(format->ParamID, &flag, formatName, sizeof formatName);
        std::string extension = row.has_value() ? row->getExtension() : std::string();
        if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
        // When the format reads "native", conversion stays disabled unless the clicked row's
        // extension, without its dot, is "qvp".
        const bool nativeRefused = std::strcmp(formatName, "native") == 0 && extension != "qvp";
        menu.addAction(fmt::format("Convert to {}", formatName), [&list, targets] { list.convertPresets(targets); })->flags |=
            disabledUnless(editable && !nativeRefused);
    }
    menu.items.push_back(std::make_unique<GS_Menu::Separator>());
    menu.addAction("Move to Trash", [&list, targets] { list.moveToTrash(targets); })->flags |= disabledUnless(editable);
    viewMan->openMenuModel(where, static_cast<std::int32_t>(modifiers), menu);
    // The menu runs its own actions, so the mouse-down reports no drag.
    return false;
}

void GS_View_PresetSelector::showCurrentInBrowser()
{
    // Needs a current folder and a current preset whose database folder is in the tree. The list
    // then switches to that folder, recomputes visibleRows by the free-row rule and scrolls to the
    // preset; the host is told to refresh the folder tree.
    if (presetList == nullptr || presetList->getCurrentFolderPath().empty()) return;
    const PresetListItem* current = presetList->findCurrentPreset();
    if (current == nullptr) return;
    PresetFolder* folder = presetList->getRootFolder()->findDBPathInPresets(current->getDBFolder(), true);
    if (folder == nullptr) return;
    presetList->setSelectedFolder(folder, true);
    if (const auto fit = static_cast<std::int32_t>(bounds.height / kRowHeight); fit != 0) {
        visibleRows = fit - (scrollType == kAuto ? 1 : 0);
        if (scrollType == kHorizontal && columns * visibleRows < itemCount()) --visibleRows;
    }
    makeCurrentPresetVisible();
    invalidate();
    if (GS_ViewControl* root = viewMan != nullptr ? viewMan->getRootControl() : nullptr)
        root->sendToHost(0, GS_Message::kFolderTreeRefresh, 0, this);
}

// --- drags of rows, drops on the list and the promised archive ------------------------------------

std::int32_t GS_View_PresetSelector::contentType() const
{
    // Callers must have checked presetList for null.
    return PresetDropTerms::listPresetType(*presetList);
}

void GS_View_PresetSelector::fillClipboardItems(GS_Clipboard::Clipboard& clipboard)
{
    if (presetList == nullptr) return;
    auto item = std::make_unique<GS_Clipboard::Item>();
    item->kind = GS_Clipboard::kFilePaths;
    constexpr std::uint32_t kArchiveDrag = GS_Modifiers::kShift | GS_Modifiers::kCommand;
    // Shift with Command held at mouse-down makes one promised zip item; getPromisedPaths writes
    // it on demand.
    if ((dragModifiers & kArchiveDrag) == kArchiveDrag) {
        item->type = GS_Clipboard::ZipArchive;
        item->promised = true;
        item->content = static_cast<GS_Clipboard::Promiser*>(this);
        item->setUserData("DropName", std::string("Presets.zip"));
        clipboard.push_back(std::move(item));
        return;
    }
    item->type = contentType();
    std::vector<std::filesystem::path> paths;
    std::vector<vec2> positions;
    const vec2 origin = viewMan != nullptr ? viewMan->getViewOrigin() : vec2{};
    // Guarded against zero columns, unlike the drawing code.
    const float columnWidth = bounds.width / static_cast<float>(std::max(1, columns));
    for (const PresetListItem& selected : presetList->getSelectedPresets()) {
        paths.emplace_back(selected.getFullPath());
        vec2 position{};
        // Only horizontal lists compute each row's position, in window coordinates. For example,
        // index 12 with 5 rows is column 2, row 2. Vertical lists report only the view origin.
        if (orientation == 1 && visibleRows > 0) {
            const std::int32_t i = presetList->findPresetIndexByFileName(selected.getFullPath()).second;
            const std::int32_t column = i / visibleRows;
            const std::int32_t r = i % visibleRows;
            position = {bounds.x + columnWidth * static_cast<float>(column) + rowHeight / 2 +
                            std::trunc(-columnWidth * static_cast<float>(scrollOffset)),
                        bounds.y + static_cast<float>(r) * rowHeight + rowHeight / 2};
        }
        positions.push_back({position.x + origin.x, position.y + origin.y});
    }
    item->content = std::move(paths);
    item->setUserData("DropSource", GS_Clipboard::DropSource{GS_Clipboard::DropSource::kPresetList});
    item->setUserData("Product", viewMan != nullptr ? std::string(GS_STD::fieldText(viewMan->getProcessDescription().sub))
                                                    : std::string());
    item->setUserData("ShortModuleType", presetList->getPresetFolderShortName());
    item->setUserData("PathItemPositions", std::move(positions));
    clipboard.push_back(std::move(item));
}

std::int32_t GS_View_PresetSelector::getAllowedOperations()
{
    // Every operation is offered; the receiving folder decides what happens.
    return GS_DragDrop::Generic | GS_DragDrop::Move | GS_DragDrop::Copy | GS_DragDrop::Change | GS_DragDrop::Add;
}

void GS_View_PresetSelector::dragEnded(const std::vector<std::filesystem::path>&, bool) {}

std::string GS_View_PresetSelector::getTitle()
{
    // getDropInfo compares a source's title with this, so rows can only be dropped between lists
    // of the same short folder name.
    return presetList != nullptr ? presetList->getPresetFolderShortName() : std::string();
}

GS_Clipboard::DragImageInfo GS_View_PresetSelector::getDragImageInfo(const std::string&, std::int32_t) { return {}; }

void GS_View_PresetSelector::dragEntered(GS_DragDrop::Session*) {}

PresetFileFolder* GS_View_PresetSelector::dropFolder() const
{
    // Only a file folder that still exists can take drops.
    PresetFolder* folder = presetList != nullptr ? selectorFolder(*presetList) : nullptr;
    return dynamic_cast<PresetFileFolder*>(folder);
}

const GS_Clipboard::Item* GS_View_PresetSelector::droppedItem(GS_DragDrop::Session& session) const
{
    // Returns the first file-path item of this list's type. A main module preset list also takes
    // host presets, but only when no item of its own type is present.
    const std::int32_t type = contentType();
    for (const auto& item : session.getCore().mClipboard)
        if (item->kind == GS_Clipboard::kFilePaths && item->type == type) return item.get();
    if (type == GS_Clipboard::MainModulePreset)
        for (const auto& item : session.getCore().mClipboard)
            if (item->kind == GS_Clipboard::kFilePaths && item->type == GS_Clipboard::HostPreset) return item.get();
    return nullptr;
}

GS_DragDrop::Info GS_View_PresetSelector::getDropInfo(GS_DragDrop::Session* session)
{
    const GS_DragDrop::Info refused{0, "Not Allowed", {}, 0};
    try {
        // A drop is refused during a background operation, from a source with another title,
        // without a matching item, while the database isn't ready, or without a file folder.
        // Otherwise the folder decides.
        if (session == nullptr || viewMan == nullptr || viewMan->getBackgroundOperationState() || presetList == nullptr)
            return refused;
        if (GS_Clipboard::Initiator* source = session->getCore().mClipboard.mInitiator;
            source != nullptr && source->getTitle() != presetList->getPresetFolderShortName())
            return refused;
        if (droppedItem(*session) == nullptr) return refused;
        if (presetList->getDatabase() != nullptr && presetList->readyDatabase() == nullptr) return refused;
        PresetFileFolder* folder = dropFolder();
        if (folder == nullptr) return refused;
        return folder->getDropInfo(session);
    } catch (const std::exception& error) {
        GS_STD::printf("GS_View_PresetSelector: %s", error.what());
        return refused;
    }
}

void GS_View_PresetSelector::dragEnded(GS_DragDrop::Session*) { invalidate(); }

bool GS_View_PresetSelector::performDrop(GS_DragDrop::Session* session)
{
    try {
        if (session == nullptr || viewMan == nullptr || viewMan->getBackgroundOperationState() || presetList == nullptr)
            return false;
        PresetFileFolder* folder = dropFolder();
        if (folder == nullptr) return false;
        // The dropped paths are read before the folder handles the drop, so they can be looked up
        // in the list afterwards.
        std::vector<std::filesystem::path> dropped;
        if (const GS_Clipboard::Item* item = droppedItem(*session); item != nullptr && item->paths() != nullptr)
            dropped = *item->paths();
        const bool result = folder->performDrop(session);
        scrollToDropped(dropped);
        return result;
    } catch (const std::exception& error) {
        GS_STD::printf("GS_View_PresetSelector: %s", error.what());
        invalidate();
        return false;
    }
}

// After a drop the list shows the first dropped preset, unless one of them is shown already.
void GS_View_PresetSelector::scrollToDropped(const std::vector<std::filesystem::path>& dropped)
{
    const std::int32_t v = visibleRows;
    // The visibility test mirrors scrollToIndex for both orientations.
    const auto visible = [&](std::int32_t i) {
        if (orientation == 1) return scrollOffset * v <= i && i < (scrollOffset + columns) * v;
        const std::int32_t fit = static_cast<std::int32_t>(bounds.height / kRowHeight) - (scrollType == kAuto ? 1 : 0);
        const std::int32_t r = std::max(fit, ceilDivide(itemCount(), columns));
        const std::int32_t row = r > 0 ? i % r : 0;
        return scrollOffset <= row && row < scrollOffset + v;
    };
    for (const std::filesystem::path& path : dropped) {
        const std::int32_t i = presetList->findPresetIndexByFileName(path.string()).second;
        if (i >= 0 && visible(i)) {
            invalidate();
            return;
        }
    }
    const std::int32_t first = dropped.empty() ? -1 : presetList->findPresetIndexByFileName(dropped.front().string()).second;
    // If the first dropped path isn't in the list, the failure is logged with the current preset's
    // name and the list only redraws.
    if (first < 0) {
        GS_STD::printf("makeCurrentPresetVisible failed. name: %s%s (%s:%d)", presetList->getCurrentPresetName().c_str(),
                       presetList->getCurrentPresetExtension().c_str(), "GS_View_PresetSelector.cpp", __LINE__);
    } else if (v != 0) {
        scrollToIndex(first);
    }
    invalidate();
}

std::vector<std::filesystem::path> GS_View_PresetSelector::getPromisedPaths(GS_Clipboard::Item&,
                                                                            const std::filesystem::path& destination)
{
    // Packs every selected path into the destination. A failed pack gives no path, and a
    // successful one gives the single written file.
    if (presetList == nullptr) return {};
    std::vector<std::string> sources;
    for (const std::string& path : presetList->getSelectedPaths()) sources.push_back(path);
    const std::optional<std::filesystem::path> written = packPresetFiles(sources, destination);
    if (!written) return {};
    return {*written};
}
