#pragma once
// A column of a table control: it draws one cell per row, and presses and drags on it go to
// its interaction, which the column owns.
//
// THREADS: the editor's thread only, called by the table.

#include "GS_View/Controls/tables/GS_AbstractTableColumnInteraction.h"
#include "GS_View/Controls/tables/GS_ViewControl_Element.h"

#include <cstdint>
#include <memory>
#include <string>

class GS_Colour;
class GS_Context;
class GS_View_AbstractTableControl;

class AbstractTableColumn : public GS_ViewControl_Element {
public:
    // An empty name is logged: the width key is formed from it.
    AbstractTableColumn(const char* name, std::int32_t textAlignment, std::int32_t columnId,
                        AbstractTableColumnInteraction* interaction);

    // "width" followed by the name: 10 to 350, default 100.
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    virtual AbstractTableColumnInteraction* getInteraction() { return interaction.get(); }
    virtual const char* getName() { return name.c_str(); }
    virtual const char* getHeaderText() { return name.c_str(); }
    virtual std::int32_t getColumnId() { return columnId; }
    virtual float getWidth() { return width; }
    virtual void setWidth(float w) { width = w; }
    virtual void setX(float value) { x = value; }
    virtual float getX() { return x; }
    virtual std::int32_t getTextAlignment() { return textAlignment; }
    virtual std::string getWidthPropertyName() { return elementKey("width", name); }
    // Stores the table, onAttachedToTable, then the interaction's setTable.
    virtual void attachToTable(GS_View_AbstractTableControl* owner);
    virtual void onAttachedToTable() {}
    // One row's cell; `y` from the table's top.
    virtual void drawCell(GS_Context* context, std::int32_t row, GS_Colour* border, GS_Colour* text,
                          GS_Colour* background, float y, float rowHeight) = 0;

protected:
    std::string name;
    std::string widthKey;
    float width = 100;
    float x = 0;
    std::int32_t columnId;
    std::int32_t textAlignment;
    GS_View_AbstractTableControl* table = nullptr;
    std::unique_ptr<AbstractTableColumnInteraction> interaction;
};
