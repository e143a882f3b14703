#pragma once
// What a press, drag, release and double click on a table's column or tool-bar button do. A
// column owns its interaction; a tool-bar button does not.
//
// THREADS: the editor's thread only, called by the table.

#include "GS_View/GS_Geometry.h"

#include <cstdint>

class GS_View_AbstractTableControl;

class AbstractTableColumnInteraction {
public:
    virtual ~AbstractTableColumnInteraction() = default;
    virtual void onAttached() {}
    // Stores the table, then onAttached.
    virtual void setTable(GS_View_AbstractTableControl* owner);
    // Whether `row` holds no value (drawn as "-"); false here.
    virtual bool isRowEmpty(std::int32_t row);
    // The row of the interaction (a column's absolute row, a button's selected line), then
    // onMouseDown's answer.
    virtual bool beginInteraction(const vec2* point, std::uint32_t modifiers, std::int32_t row);
    virtual bool onMouseDown(const vec2* point, std::uint32_t modifiers, std::int32_t row) = 0;
    // True when the drag by `delta` (from the last accepted point) changed something.
    virtual bool onMouseDrag(const vec2* point, const vec2* delta) = 0;
    virtual void onMouseUp(const vec2* point) = 0;
    virtual void endInteraction(const vec2* point);
    virtual void onReset() {}
    virtual void resetValue() {}
    // Ends the interaction, then resets the value.
    virtual void onDoubleClick(const vec2* point, std::uint32_t modifiers);
    virtual bool isActive();

    GS_View_AbstractTableControl* getTable() const { return table; }
    std::int32_t getRow() const { return row; }

protected:
    GS_View_AbstractTableControl* table = nullptr;
    std::int32_t row = 0;
    bool active = false;
};
