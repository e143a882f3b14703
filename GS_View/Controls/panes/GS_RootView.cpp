/*
 * Keeps the editor's whole-number settings (grid spacing and visibility, clone count, inspector
 * box) as public fields and exposes them three ways. Inspector rows found after kViewInitialized
 * get pointers to them, getEditorValue looks them up by name, and the tool-bar menu this class
 * builds and handles changes them. Menu items carry pointers into the static spacing, clone-name
 * and key tables as user data, and the handler matches those pointers back to tell what was
 * chosen. Drawing is gated on the edit-mode bit: drawOverlay lays the backdrop and postDraw the
 * grid lines.
 */
#include "GS_View/Controls/panes/GS_RootView.h"

#include "GS_View/GS_Context.h"
#include "GS_View/GS_InspectorRow.h"
#include "GS_View/GS_Menu.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Every slot only redraws the root; what they drive is left to the GUI.
constexpr GS_ViewControl_PortDescriptor kRootListeners[] = {
    {0, "Gamma", 0, nullptr},        {1, "FontGamma", 0, nullptr}, {2, "FontWeight", 0, nullptr},
    {3, "FontRenderer", 0, nullptr}, {4, "FontFace", 0, nullptr},  {5, "GridSize", 0, nullptr},
};
// The root is born in edit mode: 0x10000 among the base control's bits.
constexpr std::uint32_t kRootEditState = 0x4B0000;
// Packed colours passed to setColourPacked for the backdrop, its frame and the two weights of grid
// line.
constexpr std::uint32_t kBackdrop = 0xE0E0E0FFu;
constexpr std::uint32_t kBackdropFrame = 0x0000FF60u;
constexpr std::uint32_t kGridLine = 0xA080FF30u;
constexpr std::uint32_t kGridLineStrong = 0xA080FF80u;

// The editor's key entries: title and the key text each broadcasts.
struct KeyEntry {
    const char* title;
    const char* key;
};
// The key pointers of both tables double as menu user data. handleMenuCommand accepts a key only
// if it is one of these exact pointers.
constexpr KeyEntry kPanelKeys[] = {
    {"Inspector", "i"}, {"ColurLab", "c"}, {"TreeView", "t"}, {"Transform", "x"}, {"ShapeLab", "s"},
};
constexpr KeyEntry kEditKeys[] = {
    {"Undo", "@u"}, {"Redo", "@r"}, {"Delete Selection", "\b"}, {"+", "+"}, {"-", "-"},
};

// The grid spacings the tool bar offers, 8 to 32 pixels.
struct SpacingRow {
    std::int32_t value;
    FixedString32 label;
};
// 25 rows: spacings 8 through 32 inclusive.
constexpr std::int32_t kSpacingRows = GS_RootView::kMaxGridSpacing - GS_RootView::kMinGridSpacing + 1;
const SpacingRow* spacingTable()
{
    // Built once, on the first call, and kept for the program's life, so the row addresses handed
    // to menu items stay valid and identical between building and handling the menu.
    static const auto table = [] {
        std::array<SpacingRow, kSpacingRows> rows{};
        for (std::int32_t i = 0; i < kSpacingRows; ++i) {
            rows[static_cast<std::size_t>(i)].value = GS_RootView::kMinGridSpacing + i;
            rows[static_cast<std::size_t>(i)].label =
                FixedString32(GS_STD::cFormat("%dpx", GS_RootView::kMinGridSpacing + i).c_str());
        }
        return rows;
    }();
    return table.data();
}

// The names of a two-state field.
constexpr char kOffOn[2][32] = {"off", "on"};

}  // namespace

GS_RootView::GS_RootView(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    // No ports, six listeners, and no colours or graphics.
    initialize(0, 0, nullptr, 6, kRootListeners, 0, nullptr, 0, nullptr, false);
    container = true;
    editState |= kRootEditState;
    setName("root");
    factory = nullptr;
}

// rect is dereferenced, so callers must pass one.
GS_ViewControl* GS_RootView::create(GS_ViewMan* owner, GS_Rect* rect) { return new GS_RootView(owner, *rect); }

const char* GS_RootView::getTypeName() { return nullptr; }

void GS_RootView::listenerValueChanged(std::int32_t, const void*) { invalidate(); }

// --- messages ------------------------------------------------------------------------------------------

void GS_RootView::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    switch (message) {
    case GS_Message::kWriteScriptProperties:
        // The root is always in edit mode in this editor, so this write does not happen there.
        if ((editState & kEditModeBit) == 0 && data != nullptr) {
            GS_ViewControl::outputProperties(static_cast<std::FILE*>(data));
            GS_STD::printf("RootControl outputs properties anyway :-p");
        }
        break;
    case GS_Message::kToggleGrid: toggleGrid(); break;
    case GS_Message::kViewInitialized: bindInspectorFields(); break;
    default: break;
    }
    // The base writes a control's properties on kWriteScriptProperties in edit mode: not the root's.
    if (message != GS_Message::kWriteScriptProperties) GS_ViewControl::receiveMessage(sender, message, argument, data);
}

void GS_RootView::toggleGrid()
{
    // Any non-zero value counts as on, and the toggle always leaves 0 or 1.
    showGrid = showGrid != 0 ? 0 : 1;
    // Display record 0 reports the new state: with spacing 20 it reads "Grid ON" and "pix: 20".
    // Without a view manager or record, only the redraw happens.
    if (GS_displayInfo* info = viewMan != nullptr ? viewMan->getDisplayInfo(0) : nullptr) {
        info->object = this;
        GS_STD::cFormat(info->name, sizeof info->name, "%s", showGrid != 0 ? "Grid ON" : "Grid OFF");
        GS_STD::cFormat(info->text, sizeof info->text, "pix: %.0f", static_cast<float>(gridSpacing));
        invalidate();
        viewMan->setDisplayInfoState(0, true);
    } else {
        invalidate();
    }
}

// Each row found by name gets a pointer straight into this root's field, with its range, so edits
// in the inspector change the value the editor's commands read. Names not found, or found but not
// inspector rows, are skipped.
void GS_RootView::bindInspectorFields()
{
    struct Field {
        const char* control;
        const char* label;
        std::int32_t GS_RootView::*member;
        // Value names for a switch field, indexed by the value; null for plain number fields.
        const char (*names)[32];
        std::int32_t minimum;
        std::int32_t maximum;
    };
    static constexpr Field kFields[] = {
        {"*i*GridMenu", "Grid px", &GS_RootView::gridSpacing, nullptr, kMinGridSpacing, kMaxGridSpacing},
        {"*i*GridSwitch", "show Grid", &GS_RootView::showGrid, kOffOn, 0, 1},
        {"*i*TF_x", nullptr, &GS_RootView::inspectorX, nullptr, -100, 100},
        {"*i*TF_y", nullptr, &GS_RootView::inspectorY, nullptr, -100, 100},
        {"*i*TF_w", nullptr, &GS_RootView::inspectorW, nullptr, 25, 400},
        {"*i*TF_h", nullptr, &GS_RootView::inspectorH, nullptr, 25, 400},
        {"*i*CloneArray", nullptr, &GS_RootView::cloneCount, nullptr, 2, 16},
    };
    for (const Field& f : kFields)
        if (auto* row = dynamic_cast<GS_InspectorRow*>(findChildByName(this, f.control)))
            row->editInteger(this, f.label, &(this->*f.member), f.names, f.minimum, f.maximum);
}

// --- mouse and menus -----------------------------------------------------------------------------------

bool GS_RootView::mouseDown(vec2*, std::uint32_t)
{
    sendToHost(0, GS_Message::kRootClicked, 0, nullptr);
    return false;
}

// With withHeader, the menu is begun and run here and the result is whether an item was picked.
// Without it, the caller has begun the menu and will run it, and true is returned.
bool GS_RootView::buildEditMenu(vec2* where, bool withHeader)
{
    if (viewMan == nullptr) return false;
    GS_ViewMan& menu = *viewMan;
    if (withHeader) beginEditMenu(where);
    // Passing false makes the base only add its entries to this same menu rather than begin and
    // run one of its own.
    GS_ViewControl::buildEditMenu(where, false);
    // Every entry is an own command of the root. data becomes the item's user data, which
    // addMenuItem takes as non-const.
    const auto item = [&](std::int32_t parent, std::int32_t command, const char* title, std::uint32_t flags,
                          const void* data) {
        menu.addMenuItem(parent, ownCommand(command), title, nullptr, flags, const_cast<void*>(data));
    };
    const auto separator = [&] { menu.addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr); };
    separator();
    item(0, kShowGrid, "show Grid", GS_Menu::checkableFlags(showGrid != 0), nullptr);
    const std::int32_t spacing = menu.addSubMenu(0, "Grid Spacing", nullptr, false);
    const SpacingRow* rows = spacingTable();
    // Each row carries its own address. The row equal to gridSpacing is checked, so a spacing
    // outside 8..32 checks none.
    for (std::int32_t i = 0; i < kSpacingRows; ++i)
        item(spacing, kGridSpacing, rows[i].label.c_str(), GS_Menu::checkableFlags(rows[i].value == gridSpacing),
             &rows[i]);
    item(0, kConstructionHistory, "Construction History", GS_Menu::checkableFlags(menu.isConstructionHistory()),
         nullptr);
    item(0, kLiveScale, "Live Scale", GS_Menu::checkableFlags(menu.isLiveScale()), nullptr);
    item(0, kFirstClick, "First Click", GS_Menu::checkableFlags(menu.isEditorFlag2()), nullptr);
    separator();
    const std::int32_t cloning = menu.addSubMenu(0, "Cloning", nullptr, false);
    // The checked mode is the view manager's editor value, and each item carries the address of
    // its name entry.
    for (std::int32_t i = 0; i < kCloneModeCount; ++i)
        item(cloning, kCloning, kCloneModeNames[i], GS_Menu::checkableFlags(menu.getEditorValue() == i),
             &kCloneModeNames[i]);
    separator();
    if (menu.isEditorVisible()) {
        item(0, kSaveChanges, "save changes", 0, nullptr);
        separator();
        item(0, kToggleEditor, "check out", 0, nullptr);
    } else {
        item(0, kToggleEditor, "back to edit", 0, nullptr);
    }
    separator();
    for (const KeyEntry& k : kPanelKeys) item(0, kEditorKey, k.title, 0, k.key);
    separator();
    for (const KeyEntry& k : kEditKeys) item(0, kEditorKey, k.title, 0, k.key);
    return withHeader ? menu.runMenu(0, 0) != 0 : true;
}

bool GS_RootView::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // Anything but the root's own commands from the edit menu, or any command when there is no
    // view manager, goes to the base.
    if (item == nullptr || menuValue != kEditMenuValue || item->id.command() != kOwnCommand || viewMan == nullptr)
        return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
    GS_ViewMan& menu = *viewMan;
    switch (item->id.argument()) {
    case kShowGrid:
        showGrid = showGrid != 0 ? 0 : 1;
        invalidate();
        return true;
    case kGridSpacing: {
        // Only rows of the table are followed; anything else the item carries is ignored.
        const SpacingRow* rows = spacingTable();
        // Example: an item carrying the address of row 4 sets gridSpacing to 12.
        for (std::int32_t i = 0; i < kSpacingRows; ++i)
            if (item->userData == &rows[i]) gridSpacing = rows[i].value;
        // A hidden grid needs no redraw for a new spacing.
        if (showGrid != 0) invalidate();
        return true;
    }
    case kSaveChanges: menu.saveSetup(); return true;
    case kReload:
        // Clearing the setup deletes this root: the load waits for the next tick.
        for (std::int32_t i = 0; menu.getAlternativeScript(i) != nullptr; ++i)
            if (menu.getAlternativeScript(i) == menu.findCurrentScript()) {
                // Only the first alternative matching the current script is scheduled; with no
                // match, nothing is loaded.
                menu.scheduleScriptLoad(i);
                break;
            }
        return true;
    case kToggleEditor: menu.showEditor(!menu.isEditorVisible()); return true;
    case kCloning:
        // The mode is matched by the address of its name entry, as buildEditMenu stored it. The
        // redraw follows even when no entry matched.
        for (std::int32_t i = 0; i < kCloneModeCount; ++i)
            if (item->userData == &kCloneModeNames[i]) {
                menu.setEditorValue(i);
                GS_STD::printf("cloning mode %s", kCloneModeNames[i]);
            }
        invalidate();
        return true;
    case kConstructionHistory: menu.setConstructionHistory(!menu.isConstructionHistory()); return true;
    case kLiveScale: menu.setLiveScale(!menu.isLiveScale()); return true;
    case kFirstClick: menu.setEditorFlag2(!menu.isEditorFlag2()); return true;
    case kEditorKey: {
        // Only the key texts of the menu's own tables are broadcast.
        const auto* key = static_cast<const char*>(item->userData);
        // Pointers, not texts, are compared, so a string equal to "i" that is stored elsewhere is
        // not listed.
        const auto listed = [key](const auto& table) {
            return std::any_of(std::begin(table), std::end(table), [key](const KeyEntry& k) { return k.key == key; });
        };
        if (key == nullptr || !(listed(kPanelKeys) || listed(kEditKeys))) return true;
        sendToHost(0, GS_Message::kEditorKey, 0, const_cast<char*>(key));
        if (std::strcmp(key, "i") == 0) GS_STD::printf("fake inspector i pressed");
        return true;
    }
    // Unknown own commands are consumed rather than passed to the base.
    default: return true;
    }
}

// --- drawing -------------------------------------------------------------------------------------------

void GS_RootView::drawOverlay(GS_Context* context)
{
    if (context == nullptr || (editState & kEditModeBit) == 0) return;
    // Inset by half a pixel and shrunk by one, so the 1-pixel frame is stroked inside the bounds.
    const GS_Rect backdrop{bounds.x + 0.5f, bounds.y + 0.5f, bounds.width - 1, bounds.height - 1};
    context->setColourPacked(kBackdrop);
    context->fillRect(backdrop);
    context->setColourPacked(kBackdropFrame);
    context->strokeRect(backdrop, 1.0f);
}

void GS_RootView::postDraw(GS_Context* context)
{
    // A spacing below 1 draws nothing, which guards the divisions below.
    if (context == nullptr || (editState & kEditModeBit) == 0 || showGrid == 0 || gridSpacing < 1) return;
    const float s = static_cast<float>(gridSpacing);
    // Only interior lines are drawn. With a root 400 wide and spacing 20, columns is 20 and lines
    // run at 20, 40 … 380 from the left; the edges get none. A width of 410 still gives 20
    // columns.
    const auto columns = static_cast<std::int32_t>(bounds.width / s);
    const auto rows = static_cast<std::int32_t>(bounds.height / s);
    const float x = bounds.x + 0.5f;
    const float y = bounds.y + 0.5f;
    for (std::int32_t i = 1; i < columns; ++i) {
        context->setColourPacked(i % 4 == 0 ? kGridLineStrong : kGridLine);
        const float at = x + static_cast<float>(i) * s;
        context->drawLine({at, y}, {at, y + bounds.height}, 1.0f);
    }
    for (std::int32_t j = 1; j < rows; ++j) {
        context->setColourPacked(j % 4 == 0 ? kGridLineStrong : kGridLine);
        const float at = y + static_cast<float>(j) * s;
        context->drawLine({x, at}, {x + bounds.width, at}, 1.0f);
    }
}

// --- the editor values ---------------------------------------------------------------------------------

bool GS_RootView::snapToGrid(const vec2& point, vec2* correction)
{
    return showGrid != 0 && snapPointToGrid(point, gridSpacing, correction);
}

std::int32_t* GS_RootView::getEditorValue(const char* valueName)
{
    if (valueName == nullptr) return nullptr;
    struct Row {
        const char* name;
        std::int32_t GS_RootView::*member;
    };
    static constexpr Row kRows[] = {
        {"gridSpacing", &GS_RootView::gridSpacing}, {"showGrid", &GS_RootView::showGrid},
        {"cloneCount", &GS_RootView::cloneCount},   {"inspectorX", &GS_RootView::inspectorX},
        {"inspectorY", &GS_RootView::inspectorY},   {"inspectorW", &GS_RootView::inspectorW},
        {"inspectorH", &GS_RootView::inspectorH},
    };
    // Names must match exactly, case included, and an unknown name gives nullptr. The returned
    // pointer aims at the field itself, so writes through it change the root.
    for (const Row& row : kRows)
        if (std::strcmp(row.name, valueName) == 0) return &(this->*row.member);
    return nullptr;
}
