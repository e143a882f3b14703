#pragma once
// GS_View_SegmentSelector: the segment selector of GUI Scripts ("SegmentSelector"), a grid of
// four rows of eight cells switched on and off by clicking or painting.
//
// Ports: 0 .. 3 "Select A" .. "Select D" take each row's 8-bit cell mask (bit k for column k);
// 4 .. 7 "Meter A" .. "Meter D" take each row's play position (a meter, read on the timer),
// which lights the cell of its column. Listener slots "Row 1" .. "Row 4" couple the rows to
// four buttons: switching one off selects its row alone for editing (again: back to all rows).
//
// A press switches the cell under it and a drag paints the same value into every cell it
// crosses, one mask sent per changed cell. The wheel does nothing. Cells fall softly from
// their level by "soft fade" per tick and jump up at once. A mask that is no number, or lies
// outside the integers, is taken as 0.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_ViewControl.h"

#include <array>
#include <cstdint>

class GS_View_SegmentSelector : public GS_ViewControl {
public:
    static constexpr std::int32_t kRows = 4;
    static constexpr std::int32_t kColumns = 8;
    enum Layout : std::int32_t { kLayoutRows, kLayout2x2 };

    GS_View_SegmentSelector(GS_ViewMan* viewMan, const GS_Rect& bounds);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    const char* getTypeName() override;
    void setParameterValue(std::int32_t i, const void* value) override;
    void listenerValueChanged(std::int32_t j, const void* value) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override;
    bool mouseEnter(vec2* where) override;
    void mouseOver(vec2* where) override;
    void mouseExit() override;
    void timer() override;
    void draw(GS_Context* context) override;

    // Cell (`row`, `column`) of the grid laid over `area`.
    GS_Rect cellRect(std::int32_t row, std::int32_t column, const GS_Rect& area) const;
    // The cell under `p` (the selected row's when not all rows are on); false when none.
    bool hitCell(const vec2& p, std::int32_t& column, std::int32_t& row) const;

    bool isOn(std::int32_t row, std::int32_t column) const { return rowSelect[row][column] != 0; }
    float getCellLevel(std::int32_t row, std::int32_t column) const { return cellLevel[row][column]; }
    std::int32_t getPlayPosition(std::int32_t row) const { return playPosition[row]; }
    std::int32_t getSelectedRow() const { return selectedRow; }
    bool areAllRowsOn() const { return allRowsOn; }
    std::int32_t getHoverRow() const { return hoverRow; }
    std::int32_t getHoverColumn() const { return hoverColumn; }

private:
    void drawCell(GS_Context* context, std::int32_t column, std::int32_t row);
    void validateRowSelect();

    std::array<std::array<std::int32_t, kColumns>, kRows> rowSelect{};
    std::array<std::array<float, kColumns>, kRows> cellLevel{};
    std::array<std::int32_t, kRows> playPosition{-1, 0, 0, 0};
    std::int32_t selectedRow = 0;
    bool allRowsOn = true;
    std::int32_t hoverRow = -1;
    std::int32_t hoverColumn = -1;
    bool paintValue = false;
    vec2 lastMousePoint{};
    bool updatingListeners = false;
    std::int32_t layout = kLayout2x2;
    std::int32_t handleShape = 0;
    float handleWidth = 100;
    float handleHeight = 100;
    float handleXOffset = 0;
    float handleYOffset = 0;
    float pinchX = 0;
    float pinchY = 0;
    float mouseOverInset = 0.5f;
    float valueHigh = 0.7f;
    float valueLow = 0.1f;
    float softFade = 0.1f;
    std::array<FixedString32, 3> layoutNames{};
    std::array<FixedString32, 3> shapeNames{};
};
