#pragma once
// GS_View_Grid ("Grid" in GUI Scripts): a module routing matrix of up to 4 columns and 16 rows
// whose cells hold module names. Port 0, "Grid Structure", takes the whole matrix as one
// complex parameter (GridStructure, 780 bytes); every change the user makes is sent back
// through it, and the grid shows what comes back.
//
// A press on a placed module selects it (the client rack first selects the unit of that name),
// with Command toggles it on or off, with the secondary button opens its popup (inputs, "same",
// side-chain inputs, "active", "remove"); a drag moves it to another cell (swapped with what is
// there; in one column the rows between make room). A press on an empty cell lists the unplaced
// modules the editor interface knows, in ascending module id. The client rack shows the units
// of active modules and hides the others; the editor interface's module flags follow.
//
// Refused with a log line: a value without the magic or a port without parameter, a parameter shorter than the structure's head,
// sizes outside 1..4 columns and 1..16 rows (clamped), unterminated module names (cut to 7).
//
// THREADS: the editor's thread only.

#include "GS_View/GS_FontControl.h"

#include <cstdint>
#include <cstdio>
#include <vector>

class GS_View_Rack;

// One cell of the matrix: a module name of at most 7 characters and its flags.
struct GridCell {
    char name[8];
    std::uint32_t flags;
};
static_assert(sizeof(GridCell) == 12);

// The value of the grid's parameter, as the engine and presets store it (little-endian).
struct GridStructure {
    static constexpr std::int32_t kMagic = 0x47524944;  // "DIRG" in memory order
    static constexpr std::int32_t kMaxColumns = 4;
    static constexpr std::int32_t kMaxRows = 16;
    // What a value must hold at least: the magic and the two sizes.
    static constexpr std::size_t kHeadSize = 12;

    std::int32_t magic;
    std::int32_t columns;
    std::int32_t rows;
    GridCell cells[kMaxRows][kMaxColumns];
};
static_assert(sizeof(GridStructure) == 780);
static_assert(offsetof(GridStructure, cells) == GridStructure::kHeadSize);

// The cell flags.
namespace GridFlags {
inline constexpr std::uint32_t kActive = 0x1;
inline constexpr std::uint32_t kUnplaced = 0x2;
inline constexpr std::uint32_t kInputBits = 0xF00;  // 0x100 << column
inline constexpr std::uint32_t kSame = 0x1000;
inline constexpr std::uint32_t kSideChainOffered = 0x2000;
inline constexpr std::uint32_t kSideChainBits = 0x3C000;  // 0x4000 << column
inline constexpr std::uint32_t kFixed = 0x80000;
inline constexpr std::uint32_t kDropTrailingOne = 0x100000;
constexpr std::uint32_t input(std::int32_t column) { return 0x100u << static_cast<std::uint32_t>(column); }
constexpr std::uint32_t sideChain(std::int32_t column) { return 0x4000u << static_cast<std::uint32_t>(column); }
}  // namespace GridFlags

class GS_View_Grid : public GS_FontControl {
public:
    struct Cell {
        std::int32_t column = -1;
        std::int32_t row = -1;
        bool valid() const { return column >= 0 && row >= 0; }
        bool operator==(const Cell&) const = default;
    };
    enum Colour : std::int32_t {
        kBackground = 0, kBorder, kDot, kLine, kText, kModuleBack, kModuleBorder, kModuleShade, kModuleSelect,
        kTextSelect, kTextOff, kModuleBackOff
    };
    enum Graphic : std::int32_t { kBackgroundGraphic = 0, kModuleBG, kModuleBGSelect, kModuleBGOff };
    // The popup's item numbers (kind 5); inputs are 0 to columns - 1 and "same" is columns.
    static constexpr std::int32_t kRemoveItem = 10;
    static constexpr std::int32_t kActiveItem = 11;
    static constexpr std::int32_t kSideChainItem = 50;
    static constexpr std::int32_t kPlaceItem = 100;
    // The largest parameter the grid sends its structure to (complex records stay far below).
    static constexpr std::int32_t kMaxParameterBytes = 65536;

    GS_View_Grid(GS_ViewMan* viewMan, const GS_Rect& bounds);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    const char* getTypeName() override;
    void setParameterValue(std::int32_t i, const void* value) override;
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override;
    void timer() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    bool buildEditMenu(vec2* where, bool withHeader) override;
    void draw(GS_Context* context) override;
    void outputProperties(std::FILE* file) override;
    void setProperty(const char* name, std::int32_t index, const char* value) override;

    // Broadcasts message kSelectPage with 0 and the old name when one is selected, then stores `name`
    // (cut to 7 characters) and broadcasts 78 with 1 and it; null only clears the selection.
    virtual void selectModule(const char* name);
    virtual void drawCellText(GS_Context* context, const GS_Rect& rect, std::int32_t column, std::int32_t row);
    virtual void drawCell(GS_Context* context, const GS_Rect& rect, std::int32_t column, std::int32_t row,
                          bool dragged);

    // The cell under `point`, limited to the cells in use.
    Cell cellAt(const vec2& point) const;
    // The slot of a cell and the module rectangle inset into it.
    GS_Rect slotRect(std::int32_t column, std::int32_t row) const;
    GS_Rect moduleRect(std::int32_t column, std::int32_t row) const;

    const GridStructure& getStructure() const { return structure; }
    std::int32_t getColumns() const { return columns; }
    std::int32_t getRows() const { return rows; }
    const char* getSelectedModule() const { return selectedModule; }
    GS_View_Rack* getClientRack() const { return clientRack; }
    GS_ViewControl* getClientPane() const { return clientPane; }
    Cell getPressedCell() const { return pressedCell; }
    Cell getDropCell() const { return dropCell; }

private:
    GridCell& cell(const Cell& c) { return structure.cells[c.row][c.column]; }
    bool isPlaced(const GridCell& c) const { return c.name[0] != '\0' && (c.flags & GridFlags::kUnplaced) == 0; }
    void sendStructure();
    // Switches the module of `c` on (its unit shown, the module selected) or off (hidden,
    // selection cleared).
    void setActive(GridCell& c, bool on);
    void showUnit(const char* name, bool shown);
    void openModuleMenu(vec2* where, const Cell& pressed);
    void openPlacementMenu(vec2* where, const Cell& clicked);
    void runModuleCommand(std::int32_t number);
    void placeModule(std::int32_t number, const void* moduleCell);
    void moveInColumn(const Cell& from, const Cell& to);
    // The lowest active module of `column` whose row is at most `lastRow`; -1 when none.
    std::int32_t lowestActiveRow(std::int32_t column, std::int32_t lastRow) const;
    void drawConnections(GS_Context* context);
    void drawCurve(GS_Context* context, const vec2& from, const vec2& to) const;
    GS_Graphic* graphicFor(GS_Graphic* graphic, const char* moduleName) const;
    // The client named by a "clientRack" or "clientPane" record; null (with a line) when none.
    GS_ViewControl* findClient(const char* value);

    GS_View_Rack* clientRack = nullptr;
    GS_ViewControl* clientPane = nullptr;
    vec2 dragPos{};
    char selectedModule[8] = {};
    GridStructure structure{};
    std::int32_t columns = GridStructure::kMaxColumns;
    std::int32_t rows = GridStructure::kMaxRows;
    Cell pressedCell{};
    Cell dropCell{};
    vec2 dragOffset{};
    // The structure padded to a parameter that declares more bytes than it holds.
    std::vector<char> sendBlock;
};
