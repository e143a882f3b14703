#pragma once
// GS_View_AbstractTableControl: the base of the editor's table controls (the MIDI assignment
// menu, the modulation table). A grid of rows drawn by a list of columns, with a header line,
// row numbers, an optional add-new-row line after the last data row, one selected row, a
// vertical scroll bar, a tool bar of buttons under the rows and two page actions ("next Page",
// "previous Page") that buttons elsewhere can run ("<table>-><action>").
//
// Tables of one kind can be chained: one names the other its "masterTable" and continues it,
// showing the rows that follow; the chain pages together (the head decides). Scrolling by wheel,
// scroll bar and its buttons exists on stand-alone tables only.
//
// A subclass supplies the number of rows (getNumRows) and rebuilds its row data on request
// (updateRows); the columns draw the cells and their interactions take presses and drags.
//
// Refused with a line: a master that is no table of the same kind, the table itself or one
// that leads back to it; GUI Script values outside the property ranges (clamped); more
// properties than the list holds (the rest left out).
//
// THREADS: the editor's thread only; nothing here locks.

#include "GS_View/GS_ButtonAction.h"
#include "GS_View/GS_FontControl.h"
#include "GS_View/Controls/tables/GS_AbstractTableColumn.h"
#include "GS_View/Controls/tables/GS_TableToolbarButton.h"
#include "GS_View/Controls/tables/GS_ViewControl_Element.h"
#include "GlimmersetFrame/GS_LogOnce.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

class GS_View_AbstractTableControl : public GS_FontControl, public View_AbstractButtonActionProvider {
public:
    // The table's own colour slots, the first of its list.
    enum Colour : std::int32_t {
        kBackground = 0, kBorder, kText, kBackgroundInactive, kBorderInactive, kTextInactive, kTextHighLight,
        kScrollbarBG, kScrollbarHandle, kHeaderTextColour, kCurrentRowBG, kCurrentRowText, kToolbarInactiveBG,
        kTableColourCount
    };
    enum Graphic : std::int32_t { kScrollUp = 0, kScrollDown, kTableGraphicCount };
    // Row states of drawRow.
    enum RowState : std::int32_t { kNormalRow = 0, kSelectedRow = 1, kAddRow = 2 };
    // Column ids that take no presses, and that act as the scroll bar.
    static constexpr std::int32_t kNoPressColumn = -1;
    static constexpr std::int32_t kScrollBarColumn = -2;
    static constexpr std::int32_t kEditMenuValue = 0x7FFFFFFF;

    // Owns the columns and buttons from here on; does not lay out: the creator calls
    // updateLayout once the subclass is complete.
    GS_View_AbstractTableControl(GS_ViewMan* viewMan, const GS_Rect* bounds, std::vector<AbstractTableColumn*> columns,
                                 std::vector<TableToolbarButton*> toolbarButtons);
    ~GS_View_AbstractTableControl() override;

    // --- GS_ViewControl ---------------------------------------------------------------------------
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    // The 14 table rows, then every element's rows, at most kMaxProperties in all.
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    View_AbstractButtonActionProvider* getButtonActionProvider() override { return this; }
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    bool buildEditMenu(vec2* where, bool withHeader) override;
    void draw(GS_Context* context) override;
    void propertyChanged(const char*) override {}
    void outputProperties(std::FILE* file) override;
    void setProperty(const char* name, std::int32_t index, const char* value) override;

    // --- the table's own operations -----------------------------------------------------------------
    virtual bool dragTableContent(const vec2* point);
    const char* getActionProviderName() override;
    const char* getActionProviderTypeName() override;
    // The page actions, their full names formed again from the table's current name.
    void getButtonActions(std::vector<View_ButtonAction*>& list) override;
    // Appends "next Page" and "previous Page", named with the instance name.
    virtual void createButtonActions();
    virtual GS_ViewControl* getDeleteAllPane() { return deleteAllPane; }
    virtual void setSlaveTable(GS_View_AbstractTableControl* table);
    virtual void attachSlaveTable(GS_View_AbstractTableControl* table);
    virtual void setShowAddRow(bool shown);
    virtual void setSelectedRow(std::int32_t line, bool clearMaster, bool clearSlave);
    virtual void setPage(std::int32_t page);
    virtual std::int32_t getPage();
    virtual bool isAddRowShown() { return showAddRow; }
    virtual void drawRows(GS_Context* context);
    virtual void drawRow(GS_Context* context, std::int32_t row, std::int32_t state, float y);
    virtual std::int32_t getNumRows() = 0;
    virtual std::int32_t getRowIndex(std::int32_t line);
    virtual std::int32_t getNumVisibleRows();
    virtual void updateRows() = 0;
    virtual void rowsChangedForward();
    virtual void rowsChangedBackward();

    // Places columns and buttons, sets the width and height; answers the height.
    float updateLayout();
    // The first row after this table's part of its chain.
    std::int32_t getChainEndRow();
    // The last page of the chain this table heads: the rows beyond the first page of every
    // table of the chain (and the add-new-row line of the last one), in pages of the last one.
    std::int32_t lastPage();
    // The first table of this table's chain (itself without a master).
    GS_View_AbstractTableControl* chainHead();
    // The handle's top as drawing computes it, without drawing.
    float getCurrentScrolHandleOffsetY();
    // Whether `candidate` may become this table's master: another table of the same type name
    // whose own chain of masters does not lead back here.
    bool acceptsMaster(GS_ViewControl* candidate);

    float getRowHeight() { return getFontSize() * rowHeightFactor; }
    float getPageHeight() const { return pageHeight; }
    float getRowPitch() const { return rowPitch; }
    float getScrollStep() const { return scrollStep; }
    float getScrollHandleLength() const { return scrollHandleLength; }
    float getScrollBarX() const { return calculatedOffsetXScrollbar; }
    float getHeaderOffsetY() const { return headerOffsetY; }
    float getWidthScrollbar() const { return widthScrollbar; }
    std::int32_t getFirstRow() const { return firstRow; }
    std::int32_t getSelectedLine() const { return selectedLine; }
    std::int32_t getSelectedRowIndex() const { return selectedRow; }
    std::int32_t getMaxDisplayedRows() const { return maxDisplayedRows; }
    float getDisplayTextSize() const { return displayTextSize; }
    GS_View_AbstractTableControl* getMaster() const { return master; }
    GS_View_AbstractTableControl* getSlave() const { return slave; }
    const std::vector<std::unique_ptr<AbstractTableColumn>>& getColumns() const { return columns; }
    const std::vector<std::unique_ptr<TableToolbarButton>>& getToolbarButtons() const { return toolbarButtons; }
    // The cached drawing colours (set by drawing).
    GS_Colour* getBorderColour() const { return borderColour; }
    GS_Colour* getBorderInactiveColour() const { return borderInactiveColour; }
    GS_Colour* getBackgroundColour() const { return backgroundColour; }
    GS_Colour* getBackgroundInactiveColour() const { return backgroundInactiveColour; }
    GS_Colour* getTextColour() const { return textColour; }
    GS_Colour* getTextInactiveColour() const { return textInactiveColour; }

protected:
    bool showAddRow = false;
    GS_Colour* borderColour = nullptr;
    GS_Colour* borderInactiveColour = nullptr;
    GS_Colour* backgroundColour = nullptr;
    GS_Colour* backgroundInactiveColour = nullptr;
    GS_Colour* textColour = nullptr;
    GS_Colour* textInactiveColour = nullptr;
    GS_Colour* highlightColour = nullptr;
    GS_Colour* headerTextColour = nullptr;
    GS_Colour* currentRowBGColour = nullptr;
    GS_Colour* currentRowTextColour = nullptr;
    GS_Colour* toolbarInactiveBGColour = nullptr;
    std::int32_t firstRow = 0;
    float headerOffsetY = 10;
    float headerFontSize = 10;
    float scrollDownTop = 0;
    float scrollHandleOffsetY = 0;
    float scrollTrackTop = 0;
    float scrollTrackLength = 0;
    float scrollHandleLength = 0;
    float pageHeight = 0;
    float grabOffset = 10;
    float offsetYToolbar = 20;
    float offsetXRowIndex = 10;
    float widthScrollbar = 10;
    float offsetXScrollbar = 0;
    float calculatedOffsetXScrollbar = 10;
    std::int32_t maxDisplayedRows = 15;
    float gapXColumn = 10;
    float gapYRow = 10;
    float rowPitch = 0;
    float scrollStep = 0;
    bool draggingHandle = false;
    vec2 lastMousePoint{};
    bool coloursResolved = false;
    GS_ViewControl* deleteAllPane = nullptr;
    bool deleteAllPaneShown = false;
    std::vector<GS_ViewControl_Element*> elements;
    std::vector<std::unique_ptr<AbstractTableColumn>> columns;
    std::vector<std::unique_ptr<TableToolbarButton>> toolbarButtons;
    float rowHeightFactor = 1.2f;
    std::unique_ptr<FixedString32[]> colourSlotNames;
    std::unique_ptr<FixedString32[]> graphicSlotNames;
    GS_View_AbstractTableControl* master = nullptr;
    GS_View_AbstractTableControl* slave = nullptr;
    std::int32_t page = 0;
    std::int32_t selectedLine = -1;
    std::int32_t selectedRow = -1;
    // Kept for subclasses: no drawing of the base uses it.
    float displayTextSize = 10;
    // Three numbers a subclass's factory may set; the base never reads them.
    std::int32_t subclassSetting1 = 1;
    std::int32_t subclassSetting2 = 1;
    std::int32_t subclassSetting3 = 10;

private:
    // A = 1 while the add-new-row line is shown.
    std::int32_t addRows() { return showAddRow ? 1 : 0; }
    std::int32_t rowOffset();
    // Makes `table` the master (null: none), keeping both directions of every link true.
    void setMaster(GS_View_AbstractTableControl* table);
    void resolveColours();
    void limitFirstRow();
    void drawScrollBar(GS_Context* context);
    bool pressScrollBar(float ly);
    // Whether a press at (rx, ly) from the table's left and its rows' top runs a trigger.
    bool pressesTrigger(float rx, float ly);
    // Every row of the property list clamped into its range (its default always allowed).
    void clampToPropertyRanges();
    bool inEditorMode() const { return (editState & kEditModeBit) != 0; }

    GS_LogOnce handleMismatch;
};
