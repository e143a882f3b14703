/*
 * Shows a routing matrix of named modules, received as one binary parameter, and lets the user
 * rearrange it. The user can place unplaced modules, drag cells, toggle them active, and choose
 * each cell's input and side-chain column from a popup. setParameterValue copies the parameter
 * into the structure member and clamps its size. Each mouse or menu edit changes that member and
 * calls sendStructure to hand the whole matrix back through port 0. pressedCell, dropCell and
 * dragPos carry one press from mouseDown through mouseDrag to mouseUp, and draw uses them for the
 * drag preview; active state is mirrored to an attached rack and the editor interface.
 */
#include "GS_View/Controls/panes/GS_View_Grid.h"

#include "GS_View/Controls/common/GS_ControlTypeOffer.h"
#include "GS_View/Controls/common/GS_PlainBox.h"
#include "GS_View/Controls/common/GS_ScriptLinks.h"
#include "GS_View/Controls/panes/GS_View_Pane.h"
#include "GS_View/Controls/panes/GS_View_Rack.h"
#include "GS_View/Controls/common/GS_WholeValue.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

const FixedString32 kGridColours[] = {"Background", "Border",       "Dot",      "Line",     "Text",    "Moduleback",
                                      "Moduleborder", "Moduleshade", "ModuleSelect", "TextSelect", "TextOff",
                                      "ModulebackOff"};
const FixedString32 kGridGraphics[] = {"Background", "ModuleBG", "ModuleBGSelect", "ModuleBGOff"};
inline constexpr std::int32_t kGridKinds[] = {0x504};
const GS_ViewControl_PortDescriptor kGridPorts[] = {{0, "Grid Structure", 1, kGridKinds}};

// Menu values that tell the cell popups apart from the editor menu in handleMenuCommand.
constexpr std::int32_t kGridPopupMenu = 0;
constexpr std::int32_t kGridEditMenu = 0x7FFFFFFF;
// 7: the last byte of each cell name is kept for the terminator.
constexpr std::size_t kNameLength = sizeof(GridCell::name) - 1;
const char* const kInputTitles[] = {"Input 1", "Input 2", "Input 3", "Input 4"};
const char* const kSideChainTitles[] = {"SideChain 1", "SideChain 2", "SideChain 3", "SideChain 4"};

void printLine(const std::string& line) { GS_STD::printOut(line.c_str()); }

// `text` cut to the 7 characters a cell name holds, always terminated.
void copyName(char (&to)[8], const char* text)
{
    // Example: "Reverb12" keeps "Reverb1". The rest of the 8 bytes is zeroed, so characters from
    // an earlier, longer name never remain.
    const std::size_t n = text != nullptr ? strnlen(text, kNameLength) : 0;
    std::memcpy(to, text != nullptr ? text : "", n);
    std::memset(to + n, 0, sizeof to - n);
}

// Example: a 100 × 30 slot inset by 4 and 3 becomes 92 × 24, moved 4 right and 3 down.
GS_Rect insetRect(const GS_Rect& r, float dx, float dy) { return {r.x + dx, r.y + dy, r.width - 2 * dx, r.height - 2 * dy}; }
GS_Rect movedRect(const GS_Rect& r, float dx, float dy) { return {r.x + dx, r.y + dy, r.width, r.height}; }

}  // namespace

// One port, and as many colours and graphics as the name tables hold.
GS_View_Grid::GS_View_Grid(GS_ViewMan* owner, const GS_Rect& rect) : GS_FontControl(owner, rect)
{
    setLabelName("Grid");
    factory = &GS_View_Grid::create;
    initialize(0, 1, kGridPorts, 0, nullptr, static_cast<std::int32_t>(std::size(kGridColours)), kGridColours,
               static_cast<std::int32_t>(std::size(kGridGraphics)), kGridGraphics, false);
}

GS_ViewControl* GS_View_Grid::create(GS_ViewMan* owner, GS_Rect* rect) { return new GS_View_Grid(owner, *rect); }

const char* GS_View_Grid::getTypeName() { return "Grid"; }

void GS_View_Grid::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    // A client deleted in the editor must not be shown or written afterwards.
    if (message == GS_Message::kControlGone && sender != nullptr) {
        // clientRack is converted through GS_ViewControl to the same GS_Object view the sender
        // arrives as, so the same object compares equal.
        if (sender == static_cast<GS_Object*>(static_cast<GS_ViewControl*>(clientRack))) clientRack = nullptr;
        if (sender == clientPane) clientPane = nullptr;
    }
    GS_FontControl::receiveMessage(sender, message, argument, data);
}

// --- the matrix ------------------------------------------------------------------------------------------

void GS_View_Grid::setParameterValue(std::int32_t i, const void* value)
{
    if (i != 0) return;
    GS_FontControl::setParameterValue(i, value);
    const GS_parameter* record = getParamInfo(0);
    if (record == nullptr || value == nullptr) {
        printLine("GS_View_Grid::setParameterValue ( int inNumPort, void* inValue ) value NULL");
        return;
    }
    std::int32_t magic = 0;
    const float capacity = record->maxValue;
    // capacity is the byte size the parameter declares in maxValue. The negated test also refuses
    // a NaN size.
    if (!(capacity >= static_cast<float>(GridStructure::kHeadSize))) {
        GS_STD::printf("%s: grid parameter of %d bytes refused, the structure needs %d", getName(),
                       wholeValue(capacity), static_cast<std::int32_t>(GridStructure::kHeadSize));
        return;
    }
    // memcpy reads the tag without assuming the value is aligned for an int.
    std::memcpy(&magic, value, sizeof magic);
    if (magic != GridStructure::kMagic) {
        printLine("GS_View_Grid::setParameterValue encountered non-Grid parameter structure");
        return;
    }
    // A value that is this structure itself is not copied onto itself.
    if (value != &structure) {
        // Never more than the structure holds, whatever the parameter's size says; a shorter
        // value has no cells beyond its end.
        const auto size = std::min(static_cast<std::size_t>(wholeValue(capacity)), sizeof structure);
        std::memcpy(&structure, value, size);
        // Example: if the parameter declares 100 bytes and the structure is larger, 100 bytes are
        // copied and the rest zeroed, so cells beyond the value read as empty names.
        std::memset(reinterpret_cast<char*>(&structure) + size, 0, sizeof structure - size);
    }
    // At least one column and one row, so cellAt and slotRect never divide by zero.
    const std::int32_t c = std::clamp(structure.columns, 1, GridStructure::kMaxColumns);
    const std::int32_t r = std::clamp(structure.rows, 1, GridStructure::kMaxRows);
    if (c != structure.columns || r != structure.rows)
        GS_STD::printf("%s: grid of %d columns and %d rows taken as %d x %d", getName(), structure.columns,
                       structure.rows, c, r);
    structure.columns = columns = c;
    structure.rows = rows = r;
    // A new matrix ends any press in progress.
    pressedCell = {};
    // Every cell of the full array is visited, not just the live area, so units whose cells fall
    // outside a shrunk grid are hidden too.
    for (std::int32_t row = 0; row < GridStructure::kMaxRows; ++row) {
        for (std::int32_t column = 0; column < GridStructure::kMaxColumns; ++column) {
            GridCell& at = structure.cells[row][column];
            at.name[kNameLength] = '\0';
            if (at.name[0] == '\0') continue;
            // A unit is shown only when it is active and inside the current columns and rows.
            const bool shown = (at.flags & GridFlags::kActive) != 0 && column < columns && row < rows;
            showUnit(at.name, shown);
        }
    }
}

void GS_View_Grid::showUnit(const char* name, bool shown)
{
    if (clientRack != nullptr) clientRack->setUnitState(name, shown ? 1 : 0);
    if (GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr)
        editor->setModuleFlag(name, shown);
}

void GS_View_Grid::sendStructure()
{
    // The engine takes as many bytes as the parameter declares: a parameter larger than the
    // structure gets it at the head of a block of its own size, never bytes read past it.
    const GS_parameter* record = getParamInfo(0);
    const std::int32_t declared = record != nullptr ? wholeValue(record->maxValue) : 0;
    // A declared size up to the structure's own sends the structure itself.
    if (declared <= static_cast<std::int32_t>(sizeof structure)) {
        changeParameterValue(0, &structure);
        return;
    }
    if (declared > kMaxParameterBytes) {
        GS_STD::printf("%s: grid parameter of %d bytes refused, at most %d are sent", getName(), declared,
                       kMaxParameterBytes);
        return;
    }
    // sendBlock is a member, so the zero-padded block stays allocated after this call. Example: a
    // 4096-byte parameter gets the structure followed by zeros up to 4096.
    sendBlock.assign(static_cast<std::size_t>(declared), '\0');
    std::memcpy(sendBlock.data(), &structure, sizeof structure);
    changeParameterValue(0, sendBlock.data());
}

// Flips the flag and tells the rack. Switching on selects the cell; switching off clears the
// selection.
void GS_View_Grid::setActive(GridCell& c, bool on)
{
    char name[sizeof c.name];
    std::memcpy(name, c.name, sizeof name);
    if (on) c.flags |= GridFlags::kActive;
    else c.flags &= ~GridFlags::kActive;
    if (clientRack != nullptr) clientRack->setUnitState(name, on ? 1 : 0);
    selectModule(on ? name : nullptr);
}

void GS_View_Grid::selectModule(const char* moduleName)
{
    if (selectedModule[0] != '\0') {
        // The old name is copied because selectedModule is overwritten below.
        char old[sizeof selectedModule];
        std::memcpy(old, selectedModule, sizeof old);
        // Argument 0 deselects the old page before argument 1 selects the new one.
        sendToHost(kControlBit, GS_Message::kSelectPage, 0, old);
    }
    if (moduleName == nullptr) {
        selectedModule[0] = '\0';
        return;
    }
    copyName(selectedModule, moduleName);
    sendToHost(kControlBit, GS_Message::kSelectPage, 1, selectedModule);
}

// --- geometry --------------------------------------------------------------------------------------------

GS_View_Grid::Cell GS_View_Grid::cellAt(const vec2& point) const
{
    // Example: bounds x 0, width 200 and 4 columns: a point at x 130 is 2.6 columns in. The clamp
    // keeps points left or right of the grid on the first or last column.
    const float c = (point.x - bounds.x) * static_cast<float>(columns) / bounds.width;
    const float r = (point.y - bounds.y) * static_cast<float>(rows) / bounds.height;
    return {std::clamp(wholeValue(c), 0, columns - 1), std::clamp(wholeValue(r), 0, rows - 1)};
}

GS_Rect GS_View_Grid::slotRect(std::int32_t column, std::int32_t row) const
{
    // Slots share the bounds equally; moduleRect insets them by 4 and 3 pixels.
    const float cw = bounds.width / static_cast<float>(columns);
    const float ch = bounds.height / static_cast<float>(rows);
    return {bounds.x + static_cast<float>(column) * cw, bounds.y + static_cast<float>(row) * ch, cw, ch};
}

GS_Rect GS_View_Grid::moduleRect(std::int32_t column, std::int32_t row) const
{
    return insetRect(slotRect(column, row), 4, 3);
}

// --- mouse -----------------------------------------------------------------------------------------------

bool GS_View_Grid::mouseDown(vec2* where, std::uint32_t modifiers)
{
    if (where == nullptr) return false;
    const Cell at = cellAt(*where);
    const GS_Rect slot = slotRect(at.column, at.row);
    const vec2 centre{slot.x + slot.width / 2, slot.y + slot.height / 2};
    // The offset from pointer to slot centre is kept so a drag moves the cell by its centre, not
    // by where it was grabbed.
    dragOffset = {centre.x - where->x, centre.y - where->y};
    dragPos = centre;
    GridCell& pressed = cell(at);
    // A press on a cell isPlaced rejects offers modules to place there and starts no drag.
    if (!isPlaced(pressed)) {
        openPlacementMenu(where, at);
        return true;
    }
    pressedCell = at;
    // In a single column, a Control press skips this menu and goes on as a plain press.
    if ((modifiers & GS_Modifiers::kControl) != 0 && columns >= 2) {
        openModuleMenu(where, at);
        return true;
    }
    invalidate();
    // Any modifier other than Control, without Command, cancels the press and declines it.
    if ((modifiers & ~GS_Modifiers::kControl) != 0 && (modifiers & GS_Modifiers::kCommand) == 0) {
        pressedCell = dropCell = {};
        return false;
    }
    if ((modifiers & GS_Modifiers::kCommand) != 0) {
        // Command toggles the active flag and sends at once. The drag still follows, because
        // pressedCell stays set.
        setActive(pressed, (pressed.flags & GridFlags::kActive) == 0);
        sendStructure();
    } else if ((pressed.flags & GridFlags::kActive) != 0) {
        // A plain press on an active cell puts its unit in rack state 2 and selects it. An
        // inactive cell is only picked up for dragging.
        if (clientRack != nullptr) clientRack->setUnitState(pressed.name, 2);
        selectModule(pressed.name);
    }
    return true;
}

void GS_View_Grid::mouseDoubleClick(vec2* where, std::uint32_t)
{
    if (where == nullptr) return;
    GridCell& at = cell(cellAt(*where));
    // Only placed cells toggle.
    if (!isPlaced(at)) return;
    setActive(at, (at.flags & GridFlags::kActive) == 0);
    sendStructure();
}

void GS_View_Grid::mouseDrag(vec2* where, std::uint32_t)
{
    if (where == nullptr || !pressedCell.valid()) return;
    // dropCell follows the dragged cell's centre, which is the pointer plus the offset taken in
    // mouseDown.
    dragPos = {where->x + dragOffset.x, where->y + dragOffset.y};
    dropCell = cellAt(dragPos);
    invalidate();
}

void GS_View_Grid::mouseUp(vec2* where, std::uint32_t)
{
    if (where == nullptr || !pressedCell.valid()) return;
    dropCell = cellAt({where->x + dragOffset.x, where->y + dragOffset.y});
    GridCell& pressed = cell(pressedCell);
    // A fixed cell released where it was pressed toggles active.
    if ((pressed.flags & GridFlags::kFixed) != 0 && dropCell == pressedCell)
        setActive(pressed, (pressed.flags & GridFlags::kActive) == 0);
    // With two or more columns the cells swap places, and a cell released on itself swaps with
    // itself. A single column shifts the rows in between instead.
    if (columns >= 2) std::swap(pressed, cell(dropCell));
    else moveInColumn(pressedCell, dropCell);
    GridCell& landed = cell(dropCell);
    // A cell following its own column takes the input of the column it lands in: moved to column
    // 2, it gets input(2).
    if ((landed.flags & GridFlags::kSame) != 0)
        landed.flags = (landed.flags & ~GridFlags::kInputBits) | GridFlags::input(dropCell.column);
    // A release that ends a press always sends the matrix, whether anything moved or not.
    pressedCell = dropCell = {};
    sendStructure();
    invalidate();
}

void GS_View_Grid::moveInColumn(const Cell& from, const Cell& to)
{
    // Copied first, because the shift below overwrites the source row.
    const GridCell moving = cell(from);
    const std::int32_t step = to.row > from.row ? 1 : -1;
    // Example: from row 1 to row 3, rows 2 and 3 move up to 1 and 2 and the moving cell lands in
    // row 3. From row 3 to row 1, rows 1 and 2 move down. Equal rows leave the column as it was.
    for (std::int32_t r = from.row; r != to.row; r += step) structure.cells[r][0] = structure.cells[r + step][0];
    cell(to) = moving;
}

void GS_View_Grid::mouseWheel(std::int32_t, std::uint32_t) {}

void GS_View_Grid::timer() {}

// --- popups ----------------------------------------------------------------------------------------------

void GS_View_Grid::openModuleMenu(vec2* where, const Cell& pressed)
{
    if (viewMan == nullptr) return;
    GridCell& at = cell(pressed);
    const bool same = (at.flags & GridFlags::kSame) != 0;
    viewMan->beginMenu(this, where, kGridPopupMenu);
    // Item numbers: 0 to columns − 1 pick an input, columns picks "same", then come kSideChainItem
    // + c, kActiveItem and kRemoveItem. runModuleCommand decodes them in that order. A checked
    // "same" unchecks every input.
    for (std::int32_t c = 0; c < columns; ++c)
        viewMan->addMenuItem(0, ownCommand(c), kInputTitles[c], nullptr,
                             GS_Menu::checkableFlags(!same && (at.flags & GridFlags::input(c)) != 0), &at);
    viewMan->addMenuItem(0, ownCommand(columns), "same", nullptr, GS_Menu::checkableFlags(same), &at);
    // Side-chain entries appear only on cells flagged as offering them, and fixed cells get no
    // remove entry.
    if ((at.flags & GridFlags::kSideChainOffered) != 0) {
        viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
        for (std::int32_t c = 0; c < columns; ++c)
            viewMan->addMenuItem(0, ownCommand(kSideChainItem + c), kSideChainTitles[c], nullptr,
                                 GS_Menu::checkableFlags((at.flags & GridFlags::sideChain(c)) != 0), &at);
    }
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    viewMan->addMenuItem(0, ownCommand(kActiveItem), "active", nullptr,
                         GS_Menu::checkableFlags((at.flags & GridFlags::kActive) != 0), &at);
    if ((at.flags & GridFlags::kFixed) == 0) {
        viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
        viewMan->addMenuItem(0, ownCommand(kRemoveItem), "remove", nullptr, 0, &at);
    }
    viewMan->runMenu(0, 0);
    // The popup ends the press: nothing chosen must not turn the release into a move.
    pressedCell = dropCell = {};
}

void GS_View_Grid::openPlacementMenu(vec2* where, const Cell& clicked)
{
    if (viewMan == nullptr) return;
    GS_View_Interface* editor = viewMan->getEditorInterface();
    if (editor == nullptr) return;
    // The unplaced modules the interface knows, each id once, in ascending id (at most one per
    // cell, so a fixed list suffices and nothing is allocated).
    struct Entry {
        std::int32_t id;
        GridCell* cell;
    };
    Entry entries[GridStructure::kMaxRows * GridStructure::kMaxColumns];
    std::size_t count = 0;
    for (auto& row : structure.cells) {
        for (GridCell& c : row) {
            // Only named, unplaced cells that the editor interface knows are offered. A later cell
            // whose module id is already listed is left out.
            if (c.name[0] == '\0' || (c.flags & GridFlags::kUnplaced) == 0) continue;
            const GS_parameterModuleInfo* info = editor->findModuleInfo(c.name);
            if (info == nullptr) continue;
            const bool listed = std::any_of(entries, entries + count, [&](const Entry& e) { return e.id == info->moduleID; });
            if (!listed) entries[count++] = {info->moduleID, &c};
        }
    }
    std::stable_sort(entries, entries + count, [](const Entry& a, const Entry& b) { return a.id < b.id; });
    viewMan->beginMenu(this, where, kGridPopupMenu);
    // Every entry carries the same number, which encodes the clicked slot: with 3 columns, slot
    // (2, 1) gives kPlaceItem + 5. The module itself travels as the item's user data.
    const std::int32_t number = kPlaceItem + clicked.column + columns * clicked.row;
    for (std::size_t k = 0; k < count; ++k)
        viewMan->addMenuItem(0, ownCommand(number), entries[k].cell->name, nullptr, 0, entries[k].cell);
    viewMan->runMenu(0, 0);
}

bool GS_View_Grid::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // Index 0 and missing items are consumed without effect.
    if (index == 0 || item == nullptr) return true;
    const std::int32_t kind = item->id.command();
    const std::int32_t number = item->id.argument();
    // Offers from the editor menu carry the control to attach. None detaches both clients;
    // otherwise the control's type decides which link it fills.
    if (menuValue == kGridEditMenu && kind == kOfferCommand) {
        auto* carried = static_cast<GS_ViewControl*>(item->userData);
        if (carried == nullptr) {
            clientRack = nullptr;
            clientPane = nullptr;
        } else if (carried->isOfType("Rack")) {
            clientRack = dynamic_cast<GS_View_Rack*>(carried);
        } else if (carried->isOfType("Pane")) {
            clientPane = carried;
        }
        invalidate();
        return true;
    }
    if (menuValue == kGridPopupMenu && kind == kOwnCommand) {
        // Numbers from kPlaceItem up place a module; lower ones act on the pressed cell.
        if (number >= kPlaceItem) placeModule(number, item->userData);
        else runModuleCommand(number);
        return true;
    }
    return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
}

void GS_View_Grid::runModuleCommand(std::int32_t number)
{
    // Acts on pressedCell; with no press held, the command does nothing.
    if (!pressedCell.valid()) return;
    GridCell& at = cell(pressedCell);
    if (number >= 0 && number < columns) {
        // Choosing an input replaces all input bits and ends "same".
        at.flags = (at.flags & ~(GridFlags::kInputBits | GridFlags::kSame)) | GridFlags::input(number);
    } else if (number == columns) {
        // "same" also sets the cell's own column as its input.
        at.flags = (at.flags & ~(GridFlags::kInputBits | GridFlags::kSame)) | GridFlags::kSame |
                   GridFlags::input(pressedCell.column);
    } else if (number >= kSideChainItem && number < kSideChainItem + columns) {
        // Only one side-chain column is set at a time.
        at.flags = (at.flags & ~GridFlags::kSideChainBits) | GridFlags::sideChain(number - kSideChainItem);
    } else if (number == kActiveItem) {
        setActive(at, (at.flags & GridFlags::kActive) == 0);
    } else if (number == kRemoveItem && (at.flags & GridFlags::kFixed) == 0) {
        // Removal keeps the name but marks it unplaced and inactive, so it is offered again by the
        // placement menu.
        at.flags = (at.flags | GridFlags::kUnplaced) & ~GridFlags::kActive;
    }
    // The matrix is sent and the press ended, whatever was chosen.
    sendStructure();
    pressedCell = {};
}

void GS_View_Grid::placeModule(std::int32_t number, const void* moduleCell)
{
    // The item carries a cell of this grid's own structure; anything else is no module.
    const auto* first = &structure.cells[0][0];
    const auto* carried = static_cast<const GridCell*>(moduleCell);
    // The pointer must fall inside structure.cells; anything else returns without change.
    if (carried < first || carried >= first + GridStructure::kMaxRows * GridStructure::kMaxColumns) return;
    const std::int32_t slot = number - kPlaceItem;
    // Decodes the slot that openPlacementMenu encoded: 5 with 3 columns gives column 2, row 1. A
    // slot beyond the current rows is ignored.
    const Cell clicked{slot % columns, slot / columns};
    if (clicked.row >= rows) return;
    // The pointer's offset from the first cell gives its row and column in the full kMaxRows ×
    // kMaxColumns array.
    GridCell& module = structure.cells[(carried - first) / GridStructure::kMaxColumns][(carried - first) % GridStructure::kMaxColumns];
    // The module becomes active and placed, and is fed from the column it lands in.
    module.flags = (module.flags & ~(GridFlags::kInputBits | GridFlags::kActive | GridFlags::kUnplaced)) |
                   GridFlags::kActive | GridFlags::input(clicked.column);
    // The clicked cell's former contents move to the module's old position.
    std::swap(module, cell(clicked));
    // The name is read after the swap, from the clicked slot that now holds the module.
    char placed[sizeof GridCell::name];
    std::memcpy(placed, cell(clicked).name, sizeof placed);
    sendStructure();
    selectModule(placed);
}

// --- editor ----------------------------------------------------------------------------------------------

bool GS_View_Grid::buildEditMenu(vec2* where, bool withHeader)
{
    if (viewMan == nullptr) return false;
    if (withHeader) beginEditMenu(where);
    // The grid sets no font of its own in the editor: its font entries are left out.
    GS_ViewControl::buildEditMenu(where, false);
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    const std::int32_t racks = viewMan->addSubMenu(0, "Attach Rack", nullptr, false);
    // The rack submenu is filled from controls of type "Rack", with the current client passed
    // along. The pane submenu is filled by whoever answers kOfferLayeredPanes with the submenu id.
    offerControlsOfType(*this, racks, "Rack", clientRack);
    const std::int32_t panes = viewMan->addSubMenu(0, "Attach Pane", nullptr, false);
    sendToHost(kControlBit, GS_Message::kOfferLayeredPanes, panes, clientPane);
    // With a header, the result is whether an item was chosen; without one, the caller runs the
    // menu.
    return withHeader ? viewMan->runMenu(0, 0) != 0 : true;
}

void GS_View_Grid::outputProperties(std::FILE* file)
{
    GS_FontControl::outputProperties(file);
    // The links are written after the base properties, under the keys setProperty reads back.
    putLinkRecord(file, this, "clientRack", clientRack);
    putLinkRecord(file, this, "clientPane", clientPane);
}

GS_ViewControl* GS_View_Grid::findClient(const char* value)
{
    // A name that finds no control is logged and gives nullptr.
    GS_ViewControl* found = findControlNamed(viewMan, value);
    if (found == nullptr) printMissingClient(getName(), "clientpane", value);
    return found;
}

void GS_View_Grid::setProperty(const char* key, std::int32_t index, const char* value)
{
    // The base handles every key first; only clientRack and clientPane are handled here.
    GS_FontControl::setProperty(key, index, value);
    if (key == nullptr || value == nullptr) return;
    const bool rack = std::strcmp(key, "clientRack") == 0;
    if (!rack && std::strcmp(key, "clientPane") != 0) return;
    GS_ViewControl* found = findClient(value);
    if (rack) {
        clientRack = dynamic_cast<GS_View_Rack*>(found);
        // A control that is found but is not a rack leaves clientRack null and is logged.
        if (found != nullptr && clientRack == nullptr)
            GS_STD::printf("%s: clientRack %s refused, it is no rack", getName(), value);
    } else {
        clientPane = found;
    }
    // A grid whose matrix has not arrived yet has nothing to hand the engine: sending its empty
    // copy would wipe the routing the engine holds.
    if (found != nullptr && structure.magic == GridStructure::kMagic) sendStructure();
}

// --- drawing ---------------------------------------------------------------------------------------------

void GS_View_Grid::draw(GS_Context* context)
{
    if (context == nullptr) return;
    drawPlainBox(context, bounds, getColour(kBackground), getColour(kBorder), 0.8f);
    if (GS_Graphic* g = getGraphic(kBackgroundGraphic)) g->drawSimple(context, bounds, 1);

    const float ch = bounds.height / static_cast<float>(rows);
    for (std::int32_t row = 0; row < rows; ++row) {
        for (std::int32_t column = 0; column < columns; ++column) {
            GS_Rect r = moduleRect(column, row);
            // In one column, the rows between the press and the drop show where they will go.
            if (columns == 1 && pressedCell.valid() && dropCell.valid()) {
                // Example: pressed row 1 and drop row 3: rows 2 and 3 are drawn one row higher,
                // where moveInColumn will put them.
                if (row > pressedCell.row && row <= dropCell.row) r.y -= ch;
                else if (row < pressedCell.row && row >= dropCell.row) r.y += ch;
            }
            const GridCell& at = structure.cells[row][column];
            const bool pressed = pressedCell == Cell{column, row};
            // A slot isPlaced rejects, or the pressed one, shows only an outline. The pressed cell
            // is drawn last, at dragPos.
            if (!isPlaced(at) || pressed) {
                if (GS_Colour* c = getColour(kModuleBorder)) {
                    context->setColour(c);
                    context->strokeRect(movedRect(r, 0.5f, 0.5f), 1);
                }
            } else {
                drawCell(context, r, column, row, false);
            }
            // The drop target gets a shaded outline at its unshifted place.
            if (dropCell == Cell{column, row}) {
                if (GS_Colour* c = getColour(kModuleShade)) {
                    context->setColour(c);
                    context->strokeRect(movedRect(moduleRect(column, row), 0.5f, 0.5f), 1);
                }
            }
        }
    }
    // Connections are drawn over the cells and under the dragged cell.
    drawConnections(context);
    if (pressedCell.valid()) {
        const float cw = bounds.width / static_cast<float>(columns);
        // The dragged cell is a slot less 3 pixels on each side and 1 above and below, centred on
        // dragPos.
        GS_Rect r{dragPos.x - cw / 2 + 3, dragPos.y - ch / 2 + 1, cw - 6, ch - 2};
        // Clamped so the dragged cell stays inside the grid's bounds.
        r.x = std::max(bounds.x, std::min(r.x, bounds.x + bounds.width - r.width));
        r.y = std::max(bounds.y, std::min(r.y, bounds.y + bounds.height - r.height));
        drawCell(context, r, pressedCell.column, pressedCell.row, true);
    }
}

std::int32_t GS_View_Grid::lowestActiveRow(std::int32_t column, std::int32_t lastRow) const
{
    // Searches upward from lastRow, capped to the live rows; lastRow −1 gives −1 at once.
    for (std::int32_t row = std::min(lastRow, rows - 1); row >= 0; --row) {
        const GridCell& at = structure.cells[row][column];
        if (isPlaced(at) && (at.flags & GridFlags::kActive) != 0) return row;
    }
    return -1;
}

void GS_View_Grid::drawConnections(GS_Context* context)
{
    GS_Colour* line = getColour(kLine);
    if (line == nullptr) return;
    context->setColour(line);
    const float bottom = bounds.y + bounds.height;
    for (std::int32_t column = 0; column < columns; ++column) {
        // Each column with an active placed cell gets a line from its lowest such cell down to the
        // grid's bottom edge.
        const std::int32_t lowest = lowestActiveRow(column, rows - 1);
        if (lowest < 0) continue;
        const GS_Rect slot = slotRect(column, lowest);
        const float x = slot.x + slot.width / 2 + 0.5f;
        context->drawLine({x, slot.y + slot.height - 3}, {x, bottom}, 1);
    }
    for (std::int32_t row = 0; row < rows; ++row) {
        for (std::int32_t column = 0; column < columns; ++column) {
            const GridCell& at = structure.cells[row][column];
            if (!isPlaced(at) || (at.flags & GridFlags::kActive) == 0) continue;
            const GS_Rect slot = slotRect(column, row);
            // Connections enter a cell 3 pixels below its top centre and leave a source 3 pixels
            // above its bottom.
            const vec2 top{slot.x + slot.width / 2, slot.y + 3};
            for (std::int32_t i = 0; i < columns; ++i) {
                const bool fromInput = (at.flags & GridFlags::input(i)) != 0;
                const bool fromSide = (at.flags & GridFlags::sideChain(i)) != 0;
                if (!fromInput && !fromSide) continue;
                // Signal runs down and to the right: a source in this column or to its right
                // must lie strictly above.
                const std::int32_t source = lowestActiveRow(i, i >= column ? row - 1 : row);
                if (source < 0) continue;
                const GS_Rect from = slotRect(i, source);
                const vec2 end{from.x + from.width / 2, from.y + from.height - 3};
                if (fromInput) {
                    // An input from the cell's own column is a straight vertical line; other
                    // columns get a curve.
                    if (i == column) context->drawLine({top.x + 0.5f, end.y}, {top.x + 0.5f, top.y}, 1);
                    else drawCurve(context, top, end);
                }
                if (fromSide) {
                    // A side chain enters at a quarter of the width when its source column lies to
                    // the left, and at three quarters otherwise, off the input's centre.
                    const float share = i < column ? 0.25f : 0.75f;
                    drawCurve(context, {slot.x + slot.width * share, top.y}, end);
                }
            }
        }
    }
}

void GS_View_Grid::drawCurve(GS_Context* context, const vec2& p0, const vec2& p1) const
{
    const float length = std::hypot(p1.x - p0.x, p1.y - p0.y);
    // About one segment per 2 pixels of straight distance; ends closer than that draw nothing.
    const std::int32_t n = wholeValue(length / 2);
    if (n < 1) return;
    // k is five row heights, and both end tangents are (dy − k) / 2. Example: with rows 30 high
    // and a source 60 pixels above, k = 150 and m = (−60 − 150) / 2 = −105.
    const float k = 5 * bounds.height / static_cast<float>(rows);
    const float m = (p1.y - p0.y - k) / 2;
    vec2 previous = p0;
    for (std::int32_t s = 1; s <= n; ++s) {
        const float t = static_cast<float>(s) / static_cast<float>(n);
        const float t2 = t * t;
        const float t3 = t2 * t;
        // x eases with 3t² − 2t³, so it starts and ends flat. y follows the cubic Hermite basis
        // from p0.y to p1.y, with tangent m at both ends.
        const float ease = 3 * t2 - 2 * t3;
        const vec2 point{p0.x + (p1.x - p0.x) * ease,
                         (2 * t3 - 3 * t2 + 1) * p0.y + (t3 - 2 * t2 + t) * m + ease * p1.y + (t3 - t2) * m};
        context->drawLine(previous, point, 1);
        previous = point;
    }
}

GS_Graphic* GS_View_Grid::graphicFor(GS_Graphic* graphic, const char* moduleName) const
{
    if (graphic == nullptr || graphic->firstChild == nullptr) return graphic;
    // Matches a child's full name exactly, not a prefix.
    auto childNamed = [&](const char* wanted, std::size_t length) -> GS_Graphic* {
        for (GS_Tree* child = graphic->firstChild; child != nullptr; child = child->nextSibling) {
            const char* n = child->getName();
            if (n != nullptr && std::strlen(n) == length && std::strncmp(n, wanted, length) == 0)
                return dynamic_cast<GS_Graphic*>(child);
        }
        return nullptr;
    };
    const std::size_t length = std::strlen(moduleName);
    // A child named after the whole module wins. Otherwise one named after the module without its
    // trailing digits is used, e.g. "Delay" for "Delay12"; otherwise the graphic itself.
    if (GS_Graphic* own = childNamed(moduleName, length)) return own;
    std::size_t stem = length;
    // The first character always stays, so "1" finds no stem and "O1" finds "O".
    while (length >= 2 && stem > 1 && moduleName[stem - 1] >= '0' && moduleName[stem - 1] <= '9') --stem;
    // A name without trailing digits tries no second lookup.
    if (stem < length)
        if (GS_Graphic* family = childNamed(moduleName, stem)) return family;
    return graphic;
}

void GS_View_Grid::drawCell(GS_Context* context, const GS_Rect& rect, std::int32_t column, std::int32_t row,
                            bool dragged)
{
    if (context == nullptr || column < 0 || column >= GridStructure::kMaxColumns || row < 0 ||
        row >= GridStructure::kMaxRows)
        return;
    const GridCell& at = structure.cells[row][column];
    // A dragged cell is drawn as active unless both the off graphic and the off text colour exist.
    const bool bothOff = getGraphic(kModuleBGOff) != nullptr && getColour(kTextOff) != nullptr;
    const bool active = (at.flags & GridFlags::kActive) != 0 || (dragged && !bothOff);
    GS_Graphic* graphic;
    GS_Colour* text;
    // On and off graphics, and on and off text colours, stand in for each other when one is
    // missing.
    if (active) {
        graphic = getGraphic(kModuleBG) != nullptr ? getGraphic(kModuleBG) : getGraphic(kModuleBGOff);
        text = getColour(kText) != nullptr ? getColour(kText) : getColour(kTextOff);
    } else {
        graphic = getGraphic(kModuleBGOff);
        text = getColour(kTextOff) != nullptr ? getColour(kTextOff) : getColour(kText);
    }
    // Compared over all 8 name bytes with the selected module.
    const bool selected = at.name[0] != '\0' && std::strncmp(at.name, selectedModule, sizeof at.name) == 0;
    if (selected) {
        if (getGraphic(kModuleBGSelect) != nullptr) graphic = getGraphic(kModuleBGSelect);
        if (getColour(kTextSelect) != nullptr) text = getColour(kTextSelect);
    }
    graphic = graphicFor(graphic, at.name);
    // Cell backgrounds are drawn only when Moduleback exists. Inactive cells that are not dragged
    // then get the off fill or, without one, a thin outline.
    if (getColour(kModuleBack) != nullptr) {
        if (!active && !dragged) {
            if (GS_Colour* off = getColour(kModuleBackOff)) {
                context->setColour(off);
                context->fillRect(rect);
            } else {
                context->setColour(getColour(kModuleBack));
                context->strokeRect(rect, 0.5f);
            }
        } else {
            GS_Colour* fill = selected && getColour(kModuleSelect) != nullptr ? getColour(kModuleSelect)
                                                                                  : getColour(kModuleBack);
            context->setColour(fill);
            context->fillRect(rect);
        }
    }
    if (graphic != nullptr) graphic->drawSimple(context, rect, 1);
    if (text != nullptr) context->setColour(text);
    // The text sits one pixel above the cell's rectangle.
    drawCellText(context, movedRect(rect, 0, -1), column, row);
}

void GS_View_Grid::drawCellText(GS_Context* context, const GS_Rect& rect, std::int32_t column, std::int32_t row)
{
    if (context == nullptr || column < 0 || column >= GridStructure::kMaxColumns || row < 0 ||
        row >= GridStructure::kMaxRows)
        return;
    const GridCell& at = structure.cells[row][column];
    char shown[sizeof at.name];
    std::memcpy(shown, at.name, sizeof shown);
    // Terminated on a copy, so the stored name is untouched.
    shown[kNameLength] = '\0';
    const std::size_t n = std::strlen(shown);
    // When flagged, one trailing '1' is dropped: "Comp1" shows as "Comp", and "Comp11" as "Comp1".
    if ((at.flags & GridFlags::kDropTrailingOne) != 0 && n > 0 && shown[n - 1] == '1') shown[n - 1] = '\0';
    context->setFont(font);
    context->setFontSize(size);
    context->drawText(shown, rect, 1, 1);
}
