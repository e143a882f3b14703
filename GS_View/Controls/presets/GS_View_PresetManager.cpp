/*
 * Draws a module's preset folder tree as rows with a scroll bar and handles selection, expand and
 * collapse, a context menu of folder commands, text input for new, renamed or dropped folders, and
 * dragging folders out or dropping onto them. The rows are taken from the bound list again in
 * `draw`, `rowAtPoint` and `rebuildRows`, so `rows`, `rowCount`, `scrollOffset` and `visibleRows`
 * are shared state that any of these may rewrite. Folders are remembered by path strings
 * (`menuFolderPath`, `dragFolderPath`, `dropTargetPath`, `pendingFolderPath`) and looked up again
 * when needed, because the list may rebuild its tree between calls. A menu or text input works in
 * two steps: the path is stored before the menu or input opens, and `handleMenuCommand` or
 * `completeTextInput` reads it back. `timer` announces a newly usable database, refreshes an
 * outdated folder list, reports a failed refresh once and updates folder counts, then parks the
 * control when `hasTimerWork` finds nothing left.
 */
#include "GS_View/Controls/presets/GS_View_PresetManager.h"

#include "GS_View/Controls/presets/GS_PresetViewPort.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GS_View/GS_RectOps.h"
#include "GS_View/GS_ModalMessageBox.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GS_View/GS_Menu.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_FilesystemSupport.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_TextUtils.h"
#include "platform/appkit/Workspace.h"
#include "presets/GS_PresetDatabase.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>

namespace {

// Names of the colour slots, in the order of the ColourSlot indices used below (kBackground,
// kText, kHiliteBack, kHiliteText, kScrollBorder, kScrollBar).
const FixedString32 kTreeColourSlots[] = {"PresetManagerBackground", "Text", "HiliteBack", "HiliteText", "ScrollBorder",
                                      "ScrollBar"};
const FixedString32 kTreeGraphicSlots[] = {"PresetManagerBackground"};
// The name table must have exactly one entry per colour slot, so that `initialize` gets a name for
// each slot it reads.
static_assert(std::size(kTreeColourSlots) == GS_View_PresetManager::kColourSlotCount);

// Auto-scroll during a drop moves one row per this long at most.
constexpr std::chrono::milliseconds kAutoScrollStep{100};
// A drag this close to the top or bottom edge scrolls instead of dropping.
constexpr float kAutoScrollMargin = 5.28f;


// The database path of `dbPath`'s parent ("/" for a top-level folder, empty for the root).
std::string parentPath(const std::string& dbPath)
{
    // Examples: "/A/B" has its last slash at 2 and gives "/A"; "/A" has it at 0 and gives "/"; "/"
    // and a name with no slash give the empty string.
    const std::size_t slash = dbPath.find_last_of('/');
    if (slash == std::string::npos || dbPath.size() <= 1) return {};
    return slash == 0 ? std::string("/") : dbPath.substr(0, slash);
}

}  // namespace

GS_ViewControl* GS_View_PresetManager::create(GS_ViewMan* viewMan, GS_Rect* bounds)
{
    // A null bounds pointer gives a control with an empty rectangle.
    return new GS_View_PresetManager(viewMan, bounds != nullptr ? *bounds : GS_Rect{});
}

GS_View_PresetManager::GS_View_PresetManager(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    setLabelName("PresetManager");
    GS_STD::sprintf(labelText, "%s", getName());
    factory = &GS_View_PresetManager::create;
    // Registers the colour and graphic slot name tables together with their counts.
    initialize(0, 1, kPresetViewPorts, 0, nullptr, kColourSlotCount, kTreeColourSlots, 1, kTreeGraphicSlots, true);
    // When the script gives no text colour, the view manager's "black" is used; `useColour` falls
    // back to opaque black as well.
    if (colours[kText] == nullptr && viewMan != nullptr) colours[kText] = viewMan->findColour("black");
}

GS_View_PresetManager::~GS_View_PresetManager() = default;

const char* GS_View_PresetManager::getTypeName() { return "PresetManager"; }

// --- the list -------------------------------------------------------------------------------------

bool GS_View_PresetManager::databaseUsable() const
{
    // False when no list is bound. A list without a database counts as usable; a list with a
    // database is usable only when the list says so.
    return presetList != nullptr && (presetList->getDatabase() == nullptr || presetList->databaseUsable());
}

void GS_View_PresetManager::bindList()
{
    GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
    presetList = editor != nullptr ? editor->findModulePresetList(moduleName.c_str()) : nullptr;
    // The change messages are held back while the database is missing or not yet usable; `timer`
    // sends them once a database exists and is usable.
    announcePending = presetList != nullptr && (presetList->getDatabase() == nullptr || !presetList->databaseUsable());
    setWantsTimer(true);
}

void GS_View_PresetManager::setModuleName(const char* name)
{
    // A null name counts as empty. An empty name binds nothing and leaves any list bound before in
    // place.
    moduleName = name != nullptr ? name : "";
    if (!moduleName.empty()) bindList();
    invalidate();
}

void GS_View_PresetManager::connectParameterPort(std::int32_t i, GS_parameter* record)
{
    if (i == 0 && record != nullptr) {
        // `longName` may fill its whole array without a terminator, so its length is limited to
        // the array size.
        moduleName.assign(record->longName, strnlen(record->longName, sizeof(record->longName)));
        std::string shortName(record->shortName, strnlen(record->shortName, sizeof(record->shortName)));
        while (!shortName.empty() && std::isspace(static_cast<unsigned char>(shortName.back()))) shortName.pop_back();
        // A second connection for the same module only logs an error; otherwise the editor opens
        // the module's preset list, with `maxValue` clamped to zero or more before it becomes an
        // unsigned count.
        if (GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr) {
            if (editor->findModulePresetList(moduleName.c_str()) != nullptr)
                GS_STD::printf("%s",
                               fmt::format("ERROR: Module '{}' got connected again with ModulePresetList in PresetManager",
                                           moduleName)
                                   .c_str());
            else
                editor->openPresetManager(moduleName.c_str(), shortName.c_str(), ModulePresetList::kModuleStateKind,
                                          static_cast<std::uint64_t>(std::max(0.0f, record->maxValue)));
        }
        if (!moduleName.empty()) bindList();
    }
    // Every port, including port 0, is connected by the base class as well.
    GS_ViewControl::connectParameterPort(i, record);
}

PresetFolder* GS_View_PresetManager::folderOfPath(const std::string& dbPath) const
{
    // An empty path gives null without asking the list.
    return presetList != nullptr && !dbPath.empty() ? presetList->findFolder(dbPath) : nullptr;
}

PresetFolder* GS_View_PresetManager::selectedFolder() const
{
    PresetFolder* folder = folderOfPath(presetList != nullptr ? presetList->getSelectedFolderPath() : std::string());
    // A file folder whose directory is gone counts as no selection, so callers treat it like an
    // unselected tree.
    if (const auto* files = dynamic_cast<const PresetFileFolder*>(folder); files != nullptr && !files->directoryExists())
        return nullptr;
    return folder;
}

void GS_View_PresetManager::rebuildRows()
{
    if (presetList == nullptr) return;
    // Makes the selected row visible. Example: with 10 visible rows, offset 0 and the selection at
    // index 12, the offset becomes 3 and rows 3 to 12 are shown.
    presetList->collectVisibleFolders(rows, false);
    rowCount = static_cast<std::int32_t>(rows.size());
    PresetFolder* selected = selectedFolder();
    if (selected == nullptr) return;
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const auto& row) { return row.folder == selected; });
    if (found == rows.end()) return;
    const std::int32_t i = static_cast<std::int32_t>(found - rows.begin());
    // Above the window the selection becomes the first shown row; below it, the last.
    if (i < scrollOffset) {
        scrollOffset = i;
    } else {
        visibleRows = static_cast<std::int32_t>(bounds.height / kRowHeight);
        if (i >= scrollOffset + visibleRows) scrollOffset = i + 1 - visibleRows;
    }
}

// --- messages -------------------------------------------------------------------------------------

void GS_View_PresetManager::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    // Null data never matches; otherwise the data is compared as a C string with the module name.
    const auto forThisModule = [&] { return data != nullptr && moduleName == static_cast<const char*>(data); };
    switch (message) {
    case GS_Message::kTextInputEnded:
        // A nonzero argument means the input was cancelled, and the data pointer carries the
        // request id set in `openTextInput`. The base class never sees this message.
        completeTextInput(argument != 0, reinterpret_cast<std::intptr_t>(data));
        return;
    case GS_Message::kPresetFoldersChanged:
    case GS_Message::kFolderSelected: invalidate(); break;
    case GS_Message::kModuleFoldersChanged:
        // Only the list whose preset folder name matches the data re-reads its folders.
        if (presetList != nullptr && data != nullptr && presetList->getPresetFolderName() == static_cast<const char*>(data))
            presetList->presetFoldersChanged(true);
        break;
    case GS_Message::kViewInitialized:
        // The list may exist only after the view has been initialized, so binding is tried again
        // here before the rows are collected.
        if (!moduleName.empty()) bindList();
        rebuildRows();
        break;
    case GS_Message::kFolderListUpdate: {
        // Moves the display root up one level to its parent; a root folder stays as it is.
        if (!forThisModule()) return;
        if (presetList != nullptr && !presetList->getDisplayRootPath().empty()) {
            PresetFolder* top = presetList->findFolder(presetList->getDisplayRootPath());
            if (top != nullptr && !top->isRoot()) presetList->setDisplayRootFolder(top->getParent(), true);
        }
        break;
    }
    case GS_Message::kClearFilter:
        if (!forThisModule()) return;
        // Clearing the filter shows the whole tree from the root again.
        if (presetList != nullptr) presetList->setDisplayRootFolder(presetList->getRootFolder(), true);
        break;
    case GS_Message::kFolderTreeRefresh:
        if (presetList == nullptr) return;
        rebuildRows();
        invalidate();
        break;
    case GS_Message::kDatabaseReady:
        // The dragged folder's path is dropped even when no list is bound.
        dragFolderPath.clear();
        if (presetList == nullptr) return;
        rebuildRows();
        invalidate();
        break;
    default: break;
    }
    // Messages handled above with an early `return` never reach the base class.
    GS_ViewControl::receiveMessage(sender, message, argument, data);
}

void GS_View_PresetManager::setVisible(bool visible, std::uint32_t layers, bool withSiblings)
{
    const bool before = isVisible(true);
    GS_ViewControl::setVisible(visible, layers, withSiblings);
    invalidate();
    // The work below runs only when the effective visibility really changes.
    if (isVisible(true) == before) return;
    if (!moduleName.empty()) {
        if (presetList != nullptr) presetList->presetFoldersChanged(true);
    } else {
        // A tree shown with no module name falls back to the module "Presets".
        moduleName = "Presets";
        bindList();
    }
}

// --- script ---------------------------------------------------------------------------------------

std::int32_t GS_View_PresetManager::getProperties(GS_PropertyDescriptor* table)
{
    if (table == nullptr) return 0;
    std::int32_t n = 0;
    // Both settings are floats in 0 to 99, with 16 and 12 as defaults; the resize settings follow
    // in the same table.
    table[n++] = propertyRow(GS_PropertyKind::kFloat, "row intend per level", nullptr, &rowIndent, 0, 99, 16);
    table[n++] = propertyRow(GS_PropertyKind::kFloat, "text distance to icon", nullptr, &textDistance, 0, 99, 12);
    // The count includes the resize rows appended after the two own rows.
    return n + getResizeProperties(table + n);
}

void GS_View_PresetManager::outputControl(std::FILE* file)
{
    // The label settings are written after the base control's records, each under this control's
    // name.
    GS_ViewControl::outputControl(file);
    if (file == nullptr) return;
    const auto record = [&](const char* key, const std::string& value) {
        std::fputs(propertyRecord(getName(), key, 0, value).c_str(), file);
    };
    record("labeltext", labelText);
    record("labelTextAlignment", GS_STD::cFormat("%d", labelTextAlignment));
    record("labelTextVAlignment", GS_STD::cFormat("%d", labelTextVAlignment));
    record("labelTextSize", GS_STD::cFormat("%.2f", labelTextSize));
    record("labelTextVOffset", GS_STD::cFormat("%.2f", labelTextVOffset));
}

void GS_View_PresetManager::setProperty(const char* name, std::int32_t index, const char* value)
{
    // The base class sees every property first; the label keys are then parsed here with scanf
    // formats.
    GS_ViewControl::setProperty(name, index, value);
    if (name == nullptr || value == nullptr) return;
    if (std::strcmp(name, "labeltext") == 0) setLabelTextValue(value);
    else if (std::strcmp(name, "labelTextAlignment") == 0) GS_STD::SScanf(value, "%d", &labelTextAlignment);
    else if (std::strcmp(name, "labelTextVAlignment") == 0) GS_STD::SScanf(value, "%d", &labelTextVAlignment);
    else if (std::strcmp(name, "labelTextSize") == 0) GS_STD::SScanf(value, "%f", &labelTextSize);
    else if (std::strcmp(name, "labelTextVOffset") == 0) GS_STD::SScanf(value, "%f", &labelTextVOffset);
}

void GS_View_PresetManager::setLabelTextValue(const char* text)
{
    // At most 62 bytes, cut at a character boundary.
    const char* from = text != nullptr ? text : "";
    std::size_t n = strnlen(from, kLabelTextCapacity - 1);
    // Only text longer than the limit is cut. The cut steps back over UTF-8 continuation bytes
    // (10xxxxxx) to a lead byte, which is also left out, so no character is split. Example: for a
    // 3-byte character starting one byte before the limit, `from[n]` is its second byte, `n` falls
    // back one step and the whole character is dropped.
    if (from[n] != '\0')
        while (n > 0 && (static_cast<unsigned char>(from[n]) & 0xC0) == 0x80) --n;
    std::memcpy(labelText, from, n);
    labelText[n] = '\0';
    invalidate();
}

const char* GS_View_PresetManager::getLabelTextValue() { return labelText; }

void GS_View_PresetManager::setLabelTextSize(float size)
{
    labelTextSize = size;
    invalidate();
}

void GS_View_PresetManager::setLabelTextAlignment(std::int32_t alignment)
{
    labelTextAlignment = alignment;
    invalidate();
}

void GS_View_PresetManager::setLabelTextVAlignment(std::int32_t alignment)
{
    labelTextVAlignment = alignment;
    invalidate();
}

void GS_View_PresetManager::setLabelTextVOffset(float offset)
{
    labelTextVOffset = offset;
    invalidate();
}

GS_ViewControl* GS_View_PresetManager::clone(bool withSiblings, GS_ViewControl* newParent, float dx, float dy)
{
    // The base clone makes the copy; the setters below carry the label layout over, and each one
    // invalidates the copy.
    GS_ViewControl* copy = GS_ViewControl::clone(withSiblings, newParent, dx, dy);
    if (auto* tree = dynamic_cast<GS_View_PresetManager*>(copy)) {
        tree->setLabelTextSize(labelTextSize);
        tree->setLabelTextAlignment(labelTextAlignment);
        tree->setLabelTextVAlignment(labelTextVAlignment);
        tree->setLabelTextVOffset(labelTextVOffset);
    }
    return copy;
}

bool GS_View_PresetManager::buildEditMenu(vec2* where, bool withHeader)
{
    if (viewMan == nullptr) return false;
    // With a header this call opens and runs the menu itself. Without one it only adds the base
    // items and returns true, so a caller can add more.
    if (withHeader) beginEditMenu(where);
    GS_ViewControl::buildEditMenu(where, false);
    return withHeader ? viewMan->runMenu(0, 0) != 0 : true;
}


// --- drawing --------------------------------------------------------------------------------------

bool GS_View_PresetManager::useColour(GS_Context* context, std::int32_t slot)
{
    // Returns whether the slot had its own colour. Only the text slot falls back to black; other
    // empty slots leave the current colour in place.
    if (colours[slot] != nullptr) {
        context->setColour(colours[slot]);
        return true;
    }
    if (slot == kText) context->setColourRGBA(0, 0, 0, 1);
    return false;
}

void GS_View_PresetManager::draw(GS_Context* context)
{
    // Nothing is drawn while no list is bound or its database is not usable.
    if (context == nullptr || !databaseUsable()) return;
    context->setFontSize(labelTextSize);
    if (GS_Graphic* background = graphics[0]) background->drawSimple(context, bounds, 1);
    if (colours[kBackground] != nullptr) {
        context->setColour(colours[kBackground]);
        context->fillRect(bounds);
    }
    useColour(context, kText);
    visibleRows = static_cast<std::int32_t>(bounds.height / kRowHeight);
    // The bar's width is always taken off the row width, even when no bar is drawn; the bounds
    // width is truncated to whole pixels first.
    const float rowsWidth = static_cast<float>(static_cast<std::int32_t>(bounds.width)) - kBarWidth;
    presetList->collectVisibleFolders(rows, false);
    rowCount = static_cast<std::int32_t>(rows.size());
    if (rowCount == 0) return;
    drawRows(context, rowsWidth);
    // When every row fits, the bar rectangles and the scale are zeroed, so `mouseDown` and
    // `mouseDrag` ignore the bar column.
    if (rowCount <= visibleRows) {
        scrollTrackRect = {};
        scrollThumbRect = {};
        scrollScale = 0;
        return;
    }
    context->saveState();
    context->setClipRect(bounds);
    // Example: a track 200 high gives length 199; with 10 of 40 rows visible the thumb is 49.75
    // high and the scale is (199 - 49.75) / 30, about 4.98 pixels per row, so offset 6 puts the
    // thumb about 29.9 below the track.
    scrollTrackRect = {bounds.x + rowsWidth + 2.5f, bounds.y + 2.5f, 11, bounds.height - 5};
    if (colours[kScrollBorder] != nullptr) context->setColour(colours[kScrollBorder]);
    context->strokeRect(scrollTrackRect, 1);
    const float length = scrollTrackRect.height - 1;
    const float thumb = static_cast<float>(visibleRows) / static_cast<float>(rowCount) * length;
    scrollScale = (length - thumb) / static_cast<float>(rowCount - visibleRows);
    scrollThumbRect = {scrollTrackRect.x + 0.5f, scrollTrackRect.y + 0.5f + static_cast<float>(scrollOffset) * scrollScale, 10,
                       thumb};
    if (colours[kScrollBar] != nullptr) context->setColour(colours[kScrollBar]);
    context->fillRect(scrollThumbRect);
    context->restoreState();
}

void GS_View_PresetManager::drawRows(GS_Context* context, float rowsWidth)
{
    PresetFolder* selected = selectedFolder();
    PresetFolder* menuFolder = folderOfPath(menuFolderPath);
    PresetFolder* dropTarget = folderOfPath(dropTargetPath);
    std::int32_t first = scrollOffset;
    std::int32_t last = scrollOffset + visibleRows;
    // A window scrolled past the end, for example after a collapse, is pulled back. With 15 rows,
    // 10 visible and offset 8, only 7 remain, so the offset becomes 5 and rows 5 to 14 are drawn.
    if (rowCount - scrollOffset < visibleRows) {
        scrollOffset = std::max(0, rowCount - visibleRows);
        first = scrollOffset;
        last = rowCount;
    }
    last = std::min(last, rowCount);
    context->saveState();
    GS_Rect clip = bounds;
    // The bar column leaves the clip only while a bar is shown.
    if (rowCount > visibleRows) clip.width -= kBarWidth;
    context->setClipRect(clip);
    // All shown flags are cleared first, so only the rows drawn in this pass end up marked as
    // shown.
    presetList->getRootFolder()->clearShownFlags();
    const bool showIcons = presetList->getPreferences().showFolderIcons.value;
    bool staleDrawn = false;
    float y = bounds.y + labelTextVOffset;
    for (std::int32_t i = first; i < last; ++i, y += kRowHeight) {
        const auto [level, folder] = rows[static_cast<std::size_t>(i)];
        folder->setShown(true);
        // Notes whether any drawn folder has a stale count; see the recount request after the
        // loop.
        staleDrawn = staleDrawn || folder->isCountStale();
        const GS_Rect highlight{bounds.x, y + 3, rowsWidth, 15};
        std::int32_t text = kText;
        // The selected row is filled; the row whose menu is open is only outlined, and only when
        // it is not also selected.
        if (folder == selected) {
            if (colours[kHiliteBack] != nullptr) {
                context->setColour(colours[kHiliteBack]);
                context->fillRect(highlight);
            }
            if (colours[kHiliteText] != nullptr) text = kHiliteText;
        } else if (folder == menuFolder && colours[kHiliteBack] != nullptr) {
            context->setColour(colours[kHiliteBack]);
            context->strokeRect(highlight, 2);
        }
        useColour(context, text);
        // The drop target is outlined in the row's text colour.
        if (folder == dropTarget) context->strokeRect({bounds.x + 0.5f, y + 3.5f, rowsWidth - 1, 14}, 1);
        // Level 1 starts at the left edge; level 3 is indented by two `rowIndent`.
        const float indent = static_cast<float>(level - 1) * rowIndent;
        // Only folders with children get a triangle, pointing down when expanded and right when
        // collapsed.
        if (folder->childCount() > 0) {
            const float px = bounds.x + indent + 2;
            const float py = y + 5;
            // One point more than the triangle: the fill closes the path in the spare one.
            vec2 down[4] = {{px, py}, {px + 8, py}, {px + 4, py + 8}, {}};
            vec2 right[4] = {{px, py}, {px + 8, py + 4}, {px, py + 8}, {}};
            context->fillPath(folder->isExpanded() ? down : right, 3, nullptr);
        }
        // The name starts `textDistance` after the indent, and a drawn icon moves it 16 further.
        float t = indent + textDistance;
        if (GS_Graphic* icon = folder->getIcon(viewMan, showIcons)) {
            icon->drawSimple(context, {bounds.x + t, y + 2.5f, 14, 14}, 1);
            t += 16;
        }
        context->drawText(folder->getDisplayName().c_str(), {bounds.x + t, y, rowsWidth, kRowHeight}, labelTextAlignment,
                          labelTextVAlignment);
    }
    // A stale count that was drawn while the database is Ready sets the list's count update state
    // to 1, and the timer then works on it.
    if (staleDrawn && presetList->getDatabase() != nullptr && presetList->getDatabase()->impl != nullptr &&
        presetList->getDatabase()->impl->state.load() == GS_Presets::Ready)
        presetList->setCountUpdateState(1);
    context->restoreState();
}

// --- mouse ----------------------------------------------------------------------------------------

ModulePresetList::FolderRow GS_View_PresetManager::rowAtPoint(const vec2& point)
{
    if (presetList == nullptr) return {-1, nullptr};
    visibleRows = static_cast<std::int32_t>(bounds.height / kRowHeight);
    // Example: with offset 4, a point 2.5 row heights below the top gives index 6.
    const std::int32_t index = scrollOffset + static_cast<std::int32_t>((point.y - bounds.y) / kRowHeight);
    presetList->collectVisibleFolders(rows, false);
    rowCount = static_cast<std::int32_t>(rows.size());
    // A point above the tree or past the last row gives no row (indent -1, null folder).
    if (point.y < bounds.y || index < 0 || index >= rowCount) return {-1, nullptr};
    return rows[static_cast<std::size_t>(index)];
}

PresetFolder* GS_View_PresetManager::folderAtPoint(const vec2& point) { return rowAtPoint(point).folder; }

bool GS_View_PresetManager::mouseDown(vec2* where, std::uint32_t modifiers)
{
    if (where == nullptr) return false;
    const vec2 point = *where;
    scrollDragState = 0;
    visibleRows = static_cast<std::int32_t>(bounds.height / kRowHeight);
    // Exceptions from the list are logged, the tree is repainted and the press reports false.
    try {
        const float rowsWidth = static_cast<float>(static_cast<std::int32_t>(bounds.width)) - kBarWidth;
        const bool control = (modifiers & GS_Modifiers::kControl) != 0;
        // Clicks in the bar column: a control-click opens the menu with no folder, a press on the
        // thumb starts a bar drag, and a press elsewhere on the track moves the thumb there.
        if (point.x >= bounds.x + rowsWidth) {
            if (rowCount <= visibleRows) return false;
            if (control) return folderMenu(where, modifiers, nullptr);
            if (scrollScale > 0 && containsPoint(scrollThumbRect, point)) {
                scrollDragStart = point;
                scrollDragState = 1;
                return true;
            }
            if (scrollScale <= 0) return false;
            // Starting the drag from the thumb's centre and running one drag step moves the
            // thumb's centre to the click; returning false starts no drag of the mouse.
            scrollDragStart = {point.x, scrollThumbRect.y + scrollThumbRect.height / 2};
            scrollDragState = 1;
            mouseDrag(where, modifiers);
            mouseUp(where, modifiers);
            scrollDragState = 0;
            return false;
        }
        if (presetList == nullptr) return false;
        const ModulePresetList::FolderRow row = rowAtPoint(point);
        // A control-click on a row opens that folder's menu; below the last row the folder is
        // null.
        if (control) return folderMenu(where, modifiers, row.folder);
        if (row.folder == nullptr) return false;
        const float dx = point.x - bounds.x;
        const float a = static_cast<float>(row.indent - 1) * rowIndent;
        // Presses left of the row's indent are ignored; presses between the indent and
        // `textDistance` past it work the triangle.
        if (dx < a) return false;
        if (dx < a + textDistance) {
            PresetFolder* folder = row.folder;
            if (folder->isExpanded()) {
                folder->setExpanded(false);
                PresetFolder* selected = selectedFolder();
                // Collapsing the folder that holds the selection moves the selection to that
                // folder. With no selection a recount is requested instead.
                if (selected != nullptr && selected->liesWithin(folder)) presetList->setSelectedFolder(folder, true);
                else if (selected == nullptr) presetList->setCountUpdateState(1);
            } else if (folder->childCount() > 0) {
                folder->setExpanded(true);
                // Expanding shows new rows whose counts are then requested.
                presetList->setCountUpdateState(1);
            }
            invalidate();
            return false;
        }
        // A press right of the triangle zone selects the folder and may start a drag.
        return clickOnName(point, modifiers, row.folder);
    } catch (const std::exception& error) {
        GS_STD::printf("GS_View_PresetManager: %s", error.what());
        invalidate();
        return false;
    }
}

// Selects the folder; one whose directory vanished hands the selection to its parent's first
// child, or to the parent. The folder is then known only by its path: selecting may build the
// tree anew.
bool GS_View_PresetManager::clickOnName(const vec2& point, std::uint32_t modifiers, PresetFolder* folder)
{
    // The path is taken before selecting, because selecting may build the tree anew and leave
    // `folder` dangling.
    const std::string clickedPath = folder->getDBPath();
    presetList->setSelectedFolder(folder, true);
    PresetFolder* selected = selectedFolder();
    if (selected == nullptr) {
        if (PresetFolder* up = folderOfPath(parentPath(clickedPath))) {
            PresetFolder* fallback = up->getFirstChild() != nullptr ? up->getFirstChild() : up;
            presetList->setSelectedFolder(fallback, true);
            selected = selectedFolder();
        }
        if (selected == nullptr) return false;
    }
    // The drag is remembered by path; the drag callbacks look the folder up again from it.
    dragFolderPath = selected->getDBPath();
    const GS_Presets::Database* database = presetList->getDatabase().get();
    // A database that has no implementation or is not Ready allows a selection but no drag.
    if (database != nullptr && (database->impl == nullptr || database->impl->state.load() != GS_Presets::Ready)) {
        invalidate();
        return false;
    }
    if (selected->isDraggable(static_cast<std::int32_t>(modifiers))) {
        const bool shift = (modifiers & GS_Modifiers::kShift) != 0;
        const bool command = (modifiers & GS_Modifiers::kCommand) != 0;
        // 0 is a plain drag, 1 a shift drag and 2 a shift-command drag; drag type 2 is the
        // promised archive handled in `getDragImageInfo`.
        dragType = shift ? (command ? 2 : 1) : 0;
        dragStartTime = std::chrono::steady_clock::now();
        if (viewMan != nullptr) viewMan->startDragSession(this, point);
        invalidate();
        return true;
    }
    invalidate();
    return false;
}

void GS_View_PresetManager::mouseDoubleClick(vec2* where, std::uint32_t)
{
    if (where == nullptr || !doubleClickShowsRoot || presetList == nullptr) return;
    const float rowsWidth = static_cast<float>(static_cast<std::int32_t>(bounds.width)) - kBarWidth;
    if (where->x >= bounds.x + rowsWidth) return;
    const ModulePresetList::FolderRow row = rowAtPoint(*where);
    // The threshold is `indent` times `rowIndent` plus `textDistance`; a double click at or right
    // of it makes the folder the display root.
    if (row.folder != nullptr && where->x - bounds.x >= static_cast<float>(row.indent) * rowIndent + textDistance)
        presetList->setDisplayRootFolder(row.folder, true);
}

void GS_View_PresetManager::mouseDrag(vec2* where, std::uint32_t)
{
    // Set on every drag, not only a bar drag: it keeps the timer ticking and holds count updates
    // back until `mouseUp`.
    mouseDragging = true;
    if (where == nullptr || scrollDragState != 1 || scrollScale <= 0) return;
    // Whole rows only, truncated toward zero. The start moves by just those rows, so the remainder
    // carries over: with scale 5, a 12-pixel move scrolls 2 rows and keeps 2 pixels.
    std::int32_t n = static_cast<std::int32_t>((where->y - scrollDragStart.y) / scrollScale);
    if (n == 0) return;
    // The move is clamped so the offset stays within 0 and `rowCount - visibleRows`.
    if (scrollOffset + n < 0) n = -scrollOffset;
    if (scrollOffset + visibleRows + n > rowCount) n = rowCount - scrollOffset - visibleRows;
    scrollOffset += n;
    scrollDragStart.y += static_cast<float>(n) * scrollScale;
    invalidate();
}

void GS_View_PresetManager::mouseUp(vec2*, std::uint32_t) { mouseDragging = false; }

void GS_View_PresetManager::mouseWheel(std::int32_t steps, std::uint32_t)
{
    // Positive steps scroll up. Example: 30 rows, 10 visible, offset 19 and steps -3 give 22; only
    // 8 rows remain, so the offset becomes 20.
    scrollOffset -= steps;
    if (steps < 0 && rowCount - scrollOffset < visibleRows) scrollOffset = rowCount - visibleRows;
    if (scrollOffset < 0) scrollOffset = 0;
    invalidate();
}

// --- timer ----------------------------------------------------------------------------------------

void GS_View_PresetManager::timer()
{
    // Nothing here writes to shared memory or asks the clock while there is nothing to do: an
    // idle editor's tick stays cheap.
    const auto now = autoScroll != 0 ? std::chrono::steady_clock::now() : dragStartTime;
    // At most one row per `kAutoScrollStep`; `autoScroll` 2 scrolls down and 1 scrolls up.
    if (autoScroll != 0 && now - dragStartTime > kAutoScrollStep) {
        dragStartTime = now;
        const std::int32_t old = scrollOffset;
        if (autoScroll == 2) {
            // At the end the offset is only clamped, without a repaint.
            if (old < rowCount - visibleRows) {
                scrollOffset = old + 1;
                invalidate();
            } else {
                scrollOffset = std::max(0, rowCount - visibleRows);
            }
        } else {
            scrollOffset = std::max(0, old - 1);
            if (old > 0) invalidate();
        }
    }
    try {
        // The three change messages go to the host once, after the database has become usable.
        if (announcePending && presetList != nullptr && databaseUsable() && presetList->getDatabase() != nullptr) {
            announcePending = false;
            if (GS_ViewControl* root = viewMan != nullptr ? viewMan->getRootControl() : nullptr) {
                char* module = moduleName.data();
                root->sendToHost(0, GS_Message::kPresetFoldersChanged, 0, module);
                root->sendToHost(0, GS_Message::kPresetListChanged, 0, module);
                root->sendToHost(0, GS_Message::kPresetChanged, 0, module);
            }
        } else if (presetList != nullptr) {
            GS_Presets::Database* database = presetList->getDatabase().get();
            // An outdated folder list comes before a failed refresh.
            if (presetList->isFolderListOutdated()) {
                presetList->updateFolderList();
            } else if (database != nullptr && database->impl != nullptr &&
                       database->impl->refreshFailed.load(std::memory_order_relaxed) && presetList->databaseUsable() &&
                       database->impl->refreshFailed.exchange(false)) {
                if (viewMan != nullptr)
                    viewMan->queueModalMessageBox(
                        new GS_View_SimpleMessageBox(viewMan, "Refresh failed", "Preset database was not updated."));
            }
        }
        // Counts update only while no drag runs and a count update is requested; a true result
        // means counts changed and the tree repaints.
        if (presetList != nullptr && !mouseDragging && presetList->getCountUpdateState() != 0 &&
            presetList->updateFolderCounts(isVisible(true)))
            invalidate();
    } catch (const std::exception& error) {
        GS_STD::printf("GS_View_PresetManager: %s", error.what());
    }
    // With nothing left to do the tree leaves the ticks: its list wakes it when a recount or
    // an outdated folder list is handed to it, and so does a failed refresh, which the
    // database's Ready after the scan brings with a recount.
    if (hasTimerWork() || viewMan == nullptr) setWantsTimer(true);
    else viewMan->parkTimerControl(this);
}

bool GS_View_PresetManager::hasTimerWork()
{
    // Matches the branches of `timer`: any of these keeps the control ticking.
    if (autoScroll != 0 || announcePending || mouseDragging) return true;
    if (presetList == nullptr) return false;
    const GS_Presets::Database* database = presetList->getDatabase().get();
    const bool refreshFailed = database != nullptr && database->impl != nullptr &&
                               database->impl->refreshFailed.load(std::memory_order_relaxed);
    if (presetList->isFolderListOutdated() || refreshFailed) return true;
    // A recount runs only while the tree shows over a ready database: showing the tree and the
    // database's Ready each request a recount again, which wakes it.
    return presetList->recountRunnable() && isVisible(true);
}

// --- the folder menu ------------------------------------------------------------------------------

namespace {

// The folder menu's commands (entry ids GS_MenuItemId::of(command, kOwnCommand)).
enum TreeMenuCommand : std::int32_t {
    // The folder actions all share `kTreeFolderAction`; the entry's title names the action.
    // `kTreeFirstLevel` and the five ids after it are the entries of the expansion submenu.
    kTreeRefresh = 1,
    kTreeCreate = 2,
    kTreeOpenInFinder = 3,
    kTreeRemove = 4,
    kTreeRename = 5,
    kTreeFolderAction = 6,
    kTreeFolderIcons = 8,
    kTreeShowInFinder = 9,
    kTreeConsolidate = 10,
    kTreeFirstLevel = 50,
};
// The last expansion entry stands for the stored level 999; the others stand for their index.
constexpr std::int32_t kTreeLevelEntries = 6;

// Request ids of the tree's text inputs.
constexpr std::intptr_t kTreeCreateRequest = 2;
constexpr std::intptr_t kTreeRenameRequest = 5;
constexpr std::intptr_t kTreeDropTextRequest = 1000;

// One buffer is shared by every tree's text input.
char sFolderNameBuffer[GS_View_PresetManager::kFolderNameBufferSize];

// Copies `text` into the folder-name buffer, cut to `limit` bytes at a character boundary (the
// name keeps its form: a composed name stays composed).
void fillTreeNameBuffer(const std::string& text, std::size_t limit)
{
    // The buffer's last byte is always set to a terminator, whatever the limit.
    GS_STD::copyAtCharacter(sFolderNameBuffer, limit + 1, text);
    sFolderNameBuffer[GS_View_PresetManager::kFolderNameBufferSize - 1] = '\0';
}

std::string trimmedFolderName(const char* text)
{
    // Strips whitespace at both ends; an all-blank name becomes empty.
    std::string name(text);
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!name.empty() && blank(static_cast<unsigned char>(name.back()))) name.pop_back();
    std::size_t first = 0;
    while (first < name.size() && blank(static_cast<unsigned char>(name[first]))) ++first;
    return name.substr(first);
}


}  // namespace

char* GS_View_PresetManager::folderNameBuffer() { return sFolderNameBuffer; }

bool GS_View_PresetManager::treeReady() const
{
    // Without a list or a database the tree counts as ready; with a database, only while no scan
    // runs. A tree that is not ready greys out most entries.
    return presetList == nullptr || presetList->getDatabase() == nullptr || presetList->noScanRunning();
}

bool GS_View_PresetManager::folderMenu(vec2* where, std::uint32_t modifiers, PresetFolder* folder)
{
    if (viewMan == nullptr) return false;
    // The menu's folder is outlined in `drawRows` and found again by `handleMenuCommand`; the
    // redraw shows the outline before the menu opens.
    menuFolderPath = folder != nullptr ? folder->getDBPath() : std::string();
    viewMan->drawRect(&bounds);
    viewMan->beginMenu(this, where, 0);
    const bool ready = treeReady();
    const auto flagsIf = [](bool enabled, std::uint32_t flags = 0) {
        return enabled ? flags : flags | GS_Menu::kDisabledFlag;
    };
    const auto add = [&](std::int32_t command, const char* title, std::uint32_t flags) {
        viewMan->addMenuItem(0, ownCommand(command), title, nullptr, flags | GS_Menu::kCopiedTitleFlag, nullptr);
    };
    const bool consolidate = presetList != nullptr && presetList->getPreferences().consolidateLibrary.value;
    // With the consolidate preference on, "Consolidate Library" is the alternate of "Refresh".
    add(kTreeRefresh, "Refresh", flagsIf(ready, consolidate ? GS_Menu::kHasAlternateFlag : 0));
    if (consolidate) add(kTreeConsolidate, "Consolidate Library", flagsIf(ready, GS_Menu::kAlternateFlag));
    add(kTreeCreate, "Create New...", flagsIf(folder != nullptr && folder->canCreateSubfolder() && ready));
    add(kTreeRename, "Rename ...", flagsIf(folder != nullptr && folder->canRename() && ready));
    // Opening and revealing in the file manager need a folder backed by a directory.
    const bool files = dynamic_cast<PresetFileFolder*>(folder) != nullptr;
    add(kTreeOpenInFinder, gs::plat::kOpenInFileManager, flagsIf(files && ready, GS_Menu::kHasAlternateFlag));
    add(kTreeShowInFinder, gs::plat::kShowInFileManager, flagsIf(files && ready, GS_Menu::kAlternateFlag));
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    const char* removeText = folder != nullptr ? folder->getRemoveText() : nullptr;
    // The folder may name its remove entry; a null or empty name gives "Move to Trash".
    add(kTreeRemove, removeText != nullptr && removeText[0] != '\0' ? removeText : "Move to Trash",
        flagsIf(folder != nullptr && folder->canRemove() && ready));
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    const std::int32_t levels = viewMan->addSubMenu(0, "On Open Expand to", nullptr, true);
    const std::int32_t stored = presetList != nullptr ? presetList->getFolderExpansionLevel() : 1;
    for (std::int32_t k = 0; k < kTreeLevelEntries; ++k) {
        // Entry k is checked when the stored level is k, and the last entry when it is 999.
        const bool checked = k == kTreeLevelEntries - 1 ? stored == 999 : stored == k;
        viewMan->addMenuItem(levels, ownCommand(kTreeFirstLevel + k), folderExpansionLevels[k], nullptr,
                             GS_Menu::checkableFlags(checked) | GS_Menu::kCopiedTitleFlag, nullptr);
    }
    if (folder != nullptr && !folder->getFolderActions().empty()) {
        viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
        for (const std::string& action : folder->getFolderActions()) add(kTreeFolderAction, action.c_str(), 0);
    }
    // The icon toggle is offered only when the file-folder icon graphic exists.
    if (presetList != nullptr && viewMan->findGraphic("BrowserIcon-FileFolder") != nullptr) {
        viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
        add(kTreeFolderIcons, "Show Folder Icons",
            GS_Menu::checkableFlags(presetList->getPreferences().showFolderIcons.value));
    }
    return viewMan->runMenu(0, static_cast<std::int32_t>(modifiers)) != 0;
}

bool GS_View_PresetManager::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // The entries of one menu carry its folder; it is found again by path, as the tree may have
    // been built anew while the menu was open.
    const std::string folderPath = std::exchange(menuFolderPath, std::string());
    if (!folderPath.empty()) invalidate();
    // Index 0 or a missing item means nothing was chosen; the menu path has been cleared either
    // way.
    if (index == 0 || item == nullptr) return true;
    // Entries of other menus or commands that are not the tree's own go to the base class.
    if (menuValue != 0 || item->id.command() != kOwnCommand)
        return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
    const std::int32_t command = item->id.argument();
    PresetFolder* folder = folderOfPath(folderPath);
    try {
        // The title is passed on because every folder action shares one command id.
        runFolderCommand(command, folder, item->title != nullptr ? item->title : "");
    } catch (const std::exception& error) {
        GS_STD::printf("GS_View_PresetManager: %s", error.what());
        invalidate();
    }
    return true;
}

void GS_View_PresetManager::runFolderCommand(std::int32_t command, PresetFolder* folder, const std::string& title)
{
    if (command >= kTreeFirstLevel && command < kTreeFirstLevel + kTreeLevelEntries) {
        // The level is stored as the entry's text from `folderExpansionLevels`, under the preset
        // manager's preference group.
        if (presetList != nullptr && viewMan != nullptr)
            viewMan->setPreference(kPresetManagerGroup, kFolderExpansionKey,
                                   folderExpansionLevels[command - kTreeFirstLevel], 1, 1, true);
        return;
    }
    switch (command) {
    // Refresh and the icon toggle need no folder; the commands after the check below do.
    case kTreeRefresh:
        if (presetList != nullptr) presetList->updateFolderList();
        return;
    case kTreeFolderIcons:
        if (presetList != nullptr) presetList->togglePreference(presetList->getPreferences().showFolderIcons);
        invalidate();
        return;
    default: break;
    }
    if (folder == nullptr || viewMan == nullptr) return;
    switch (command) {
    case kTreeConsolidate:
        if (presetList != nullptr) presetList->consolidatePresets({folder});
        break;
    case kTreeCreate:
        // Only file folders can get new subfolders. The pending path is the folder's directory,
        // not its database path, and `completeTextInput` looks it up with `findFSPathInPresets`.
        if (auto* files = dynamic_cast<PresetFileFolder*>(folder)) {
            fillTreeNameBuffer("new", kFolderNameBufferSize - 1);
            pendingFolderPath = files->getDirectory().string();
            viewMan->openTextInput(this, kFolderNameBufferSize, sFolderNameBuffer,
                                   reinterpret_cast<void*>(kTreeCreateRequest), false);
        }
        break;
    case kTreeRename:
        pendingFolderPath = folder->getDBPath();
        // The current export name is offered, cut one byte shorter than for a new folder.
        fillTreeNameBuffer(folder->getExportName(), kFolderNameBufferSize - 2);
        viewMan->openTextInput(this, kFolderNameBufferSize, sFolderNameBuffer, reinterpret_cast<void*>(kTreeRenameRequest),
                               false);
        break;
    case kTreeOpenInFinder:
    case kTreeShowInFinder:
        // "Show" reveals the directory in the file manager, "Open" opens it.
        if (auto* files = dynamic_cast<PresetFileFolder*>(folder)) GS_FilesystemSupport::revealInFinderLogged(files->getDirectory().string(), command == kTreeShowInFinder);
        break;
    case kTreeRemove:
    // Removing runs as the folder action named by the entry's title, like the folder's own
    // actions.
    case kTreeFolderAction: folder->performFolderAction(title, {}); break;
    default: break;
    }
}

void GS_View_PresetManager::completeTextInput(bool cancelled, std::intptr_t request)
{
    // The input may fill the buffer completely, so it is terminated before it is read.
    sFolderNameBuffer[kFolderNameBufferSize - 1] = '\0';
    PresetFolder* root = presetList != nullptr ? presetList->getRootFolder() : nullptr;
    switch (request) {
    case kTreeCreateRequest: {
        PresetFolder* parent = root != nullptr ? root->findFSPathInPresets(pendingFolderPath) : nullptr;
        // A parent that is no longer found leaves `pendingFolderPath` set and the tree
        // unrepainted.
        if (parent == nullptr) {
            GS_STD::printf("%s", fmt::format("ERORR: Could not find folder '{}' for create folder.", pendingFolderPath).c_str());
            return;
        }
        const std::string name = trimmedFolderName(sFolderNameBuffer);
        // The name is logged even for a cancelled input; the folder gets the trimmed name.
        GS_STD::printf("New folder '%s'", sFolderNameBuffer);
        if (!cancelled) {
            if (name.empty()) GS_STD::printf("zero length - preset folder creation discarted");
            else presetList->createFolder(parent, name, false, false);
        }
        break;
    }
    case kTreeRenameRequest: {
        PresetFolder* folder = root != nullptr ? root->findDBPathInPresets(pendingFolderPath, false) : nullptr;
        if (folder == nullptr) {
            GS_STD::printf("%s", fmt::format("Error: Could not find folder '{}' for rename folder", pendingFolderPath).c_str());
            return;
        }
        // A cancelled input renames nothing, also when the offered name was cut.
        if (cancelled) break;
        const std::string text = sFolderNameBuffer;
        // Only an all-blank or unchanged name is refused; an accepted name is used untrimmed.
        if (trimmedFolderName(sFolderNameBuffer).empty() || text == folder->getName())
            GS_STD::printf("zero length - preset folder rename discarted");
        else
            folder->rename(text);
        break;
    }
    case kTreeDropTextRequest: {
        // A cancelled drop input clears only the action; `pendingFolderPath` stays.
        if (cancelled) {
            pendingAction.clear();
            return;
        }
        PresetFolder* folder = root != nullptr ? root->findDBPathInPresets(pendingFolderPath, false) : nullptr;
        if (folder == nullptr) {
            GS_STD::printf("%s", fmt::format("Error: Could not find folder '{}' to create bank", pendingFolderPath).c_str());
            return;
        }
        // The typed name, untrimmed, is the single argument of the action that the drop asked for.
        folder->performFolderAction(pendingAction, {std::string(sFolderNameBuffer)});
        pendingAction.clear();
        break;
    }
    // An unknown request clears nothing.
    default: invalidate(); return;
    }
    // Reached only after a handled request; failed lookups returned above.
    pendingFolderPath.clear();
    invalidate();
}

// --- dragging folders out -------------------------------------------------------------------------

ModulePresetList* GS_View_PresetManager::getDragSourceList() const { return presetList; }
// Null once the dragged folder's path is no longer in the tree.
PresetFolder* GS_View_PresetManager::getDraggedFolder() const { return folderOfPath(dragFolderPath); }

void GS_View_PresetManager::fillClipboardItems(GS_Clipboard::Clipboard& clipboard)
{
    PresetFolder* folder = getDraggedFolder();
    if (folder == nullptr) return;
    const std::size_t before = clipboard.mItems.size();
    folder->fillClipboardItems(clipboard.mItems, this, dragType);
    // A folder that added no clipboard items gets no position.
    if (clipboard.mItems.size() == before) return;
    std::int32_t index = -1;
    std::int32_t level = folder->getLevel();
    // The last matching row gives the index and indent. A folder not shown keeps index -1 and its
    // own level.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].folder == folder) {
            index = static_cast<std::int32_t>(i);
            level = rows[i].indent;
        }
    visibleRows = static_cast<std::int32_t>(bounds.height / kRowHeight);
    // The row is clamped into the window, so a row scrolled above it places the drag at the top.
    const std::int32_t r = std::clamp(index - scrollOffset, 0, std::max(0, visibleRows));
    const vec2 origin = viewMan != nullptr ? viewMan->getViewOrigin() : vec2{};
    // The position is in window coordinates (view origin added), `textDistance` past the indent
    // and 8 below the row top.
    const vec2 position{bounds.x + static_cast<float>(level) * rowIndent + textDistance + origin.x,
                        bounds.y + static_cast<float>(r) * kRowHeight + 8 + origin.y};
    clipboard.mItems.back()->setUserData("PathItemPositions", std::vector<vec2>{position});
}

std::int32_t GS_View_PresetManager::getAllowedOperations()
{
    PresetFolder* folder = getDraggedFolder();
    // Without a dragged folder a copy is allowed.
    return folder != nullptr ? folder->getDragOperations(dragType) : GS_DragDrop::Copy;
}

std::string GS_View_PresetManager::getTitle()
{
    // `dropRefused` compares this title, so drags between trees need the same short folder name.
    return presetList != nullptr ? presetList->getPresetFolderShortName() : std::string();
}

// The dragged folder's row: the tree's width less the scroll bar, one row high, the icon and
// then the folder's name in the tree's label text. A promised archive (drag type 2) shows no
// folder icon: the host view shows the window system's archive icon instead.
GS_Clipboard::DragImageInfo GS_View_PresetManager::getDragImageInfo(const std::string& name, std::int32_t)
{
    GS_Clipboard::DragImageInfo info;
    info.width = bounds.width - 16;
    info.rowHeight = kRowHeight;
    info.iconRect = {0, 2.5f, 14, 14};
    info.textRect = {16, labelTextVOffset, 0, 15};
    info.textSize = labelTextSize;
    info.textVOffset = labelTextVOffset;
    PresetFolder* folder = nullptr;
    // An empty name means the tree's own dragged folder; otherwise the name is looked up as a
    // filesystem path.
    if (name.empty()) folder = getDraggedFolder();
    else if (presetList != nullptr) folder = presetList->getRootFolder()->findFSPathInPresets(name);
    if (folder == nullptr) return info;
    info.text = folder->getDisplayName();
    if (dragType == 2) return info;
    info.icon = folder->getIcon(viewMan, true);
    if (info.icon != nullptr) {
        info.iconWidth = info.iconRect.width;
        info.iconHeight = info.iconRect.height;
    }
    return info;
}

std::vector<std::filesystem::path> GS_View_PresetManager::getPromisedPaths(GS_Clipboard::Item& item,
                                                                           const std::filesystem::path& destination)
{
    PresetFolder* folder = getDraggedFolder();
    // The written paths are kept as strings in `promisedPaths` and returned converted back to
    // paths.
    promisedPaths.clear();
    if (folder == nullptr) return {};
    for (const std::filesystem::path& written : folder->getPromisedPaths(item, destination))
        promisedPaths.push_back(written.string());
    return {promisedPaths.begin(), promisedPaths.end()};
}

void GS_View_PresetManager::dragEnded(const std::vector<std::filesystem::path>&, bool) {}

// --- drops on folders -----------------------------------------------------------------------------

bool GS_View_PresetManager::dropRefused(GS_DragDrop::Session* session)
{
    // No session, list or view manager, or a running background operation, refuses every drop.
    if (session == nullptr || presetList == nullptr || viewMan == nullptr || viewMan->getBackgroundOperationState())
        return true;
    GS_Clipboard::Initiator* source = session->getCore().mClipboard.mInitiator;
    // A drag with no initiator is not refused by this check; one from an initiator titled
    // differently is.
    return source != nullptr && source->getTitle() != presetList->getPresetFolderShortName();
}

void GS_View_PresetManager::dragEntered(GS_DragDrop::Session*) {}

GS_DragDrop::Info GS_View_PresetManager::getDropInfo(GS_DragDrop::Session* session)
{
    GS_DragDrop::Info answer{0, "Not Allowed", {}, 0};
    if (dropRefused(session)) return answer;
    const vec2 point = session->getCore().mMousePoint;
    visibleRows = static_cast<std::int32_t>(bounds.height / kRowHeight);
    // Within `kAutoScrollMargin` of an edge that can still scroll, the timer scrolls and the drop
    // is reported as not allowed.
    if (point.y < bounds.y + kAutoScrollMargin && scrollOffset > 0) {
        autoScroll = 1;
        setWantsTimer(true);
        return answer;
    }
    if (point.y > bounds.y + bounds.height - kAutoScrollMargin && scrollOffset + visibleRows < rowCount) {
        autoScroll = 2;
        setWantsTimer(true);
        return answer;
    }
    autoScroll = 0;
    PresetFolder* folder = folderAtPoint(point);
    const std::string path = folder != nullptr ? folder->getDBPath() : std::string();
    // Repaints only when the target row changes.
    if (path != dropTargetPath) invalidate();
    if (folder == nullptr) {
        dropTargetPath.clear();
        return answer;
    }
    answer = folder->getDropInfo(session);
    // The target is outlined only while the folder accepts the drop with a nonzero operation.
    dropTargetPath = answer.mOperation != 0 ? path : std::string();
    return answer;
}

void GS_View_PresetManager::dragEnded(GS_DragDrop::Session*)
{
    dropTargetPath.clear();
    autoScroll = 0;
    mouseDragging = false;
    invalidate();
}

bool GS_View_PresetManager::performDrop(GS_DragDrop::Session* session)
{
    if (dropRefused(session)) return false;
    PresetFolder* folder = folderAtPoint(session->getCore().mMousePoint);
    dropTargetPath = folder != nullptr ? folder->getDBPath() : std::string();
    if (folder == nullptr) return false;
    // The text action and path are read before the drop, which may rebuild the tree.
    const std::optional<std::string> action = folder->getDropTextInputAction();
    const std::string path = folder->getDBPath();
    bool ok = false;
    try {
        ok = folder->performDrop(session);
    } catch (const std::exception& error) {
        GS_STD::printf("GS_View_PresetManager: %s", error.what());
    }
    // After a successful drop that wants a name, the text input opens; `completeTextInput`
    // finishes it with `kTreeDropTextRequest`.
    if (ok && action.has_value() && viewMan != nullptr) {
        pendingFolderPath = path;
        pendingAction = *action;
        fillTreeNameBuffer("new", kFolderNameBufferSize - 1);
        viewMan->openTextInput(this, kFolderNameBufferSize, sFolderNameBuffer, reinterpret_cast<void*>(kTreeDropTextRequest),
                               false);
    }
    invalidate();
    // The drop ends the drag, so count updates may run again.
    mouseDragging = false;
    return ok;
}
