#pragma once
// A captioned button under a table's rows whose press runs a trigger interaction (not owned by
// the button).
//
// THREADS: the editor's thread only, called by the table.

#include "GS_View/Controls/tables/GS_AbstractTriggerColumnInteraction.h"
#include "GS_View/Controls/tables/GS_ViewControl_Element.h"

#include <cstdint>
#include <string>

class GS_Context;
class GS_View_AbstractTableControl;

class TableToolbarButton : public GS_ViewControl_Element {
public:
    // `interaction` is not owned: its maker keeps it.
    TableToolbarButton(const char* name, AbstractTriggerColumnInteraction* interaction, bool spaced);

    // "width" and "offsetX" followed by the name.
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    virtual void attachToTable(GS_View_AbstractTableControl* owner);
    // State 1 draws the button inactive, anything else normal.
    virtual void draw(GS_Context* context, std::int32_t state);
    virtual void onAttachedToTable() {}
    virtual float getX() { return x; }
    virtual float getY() { return y; }
    virtual float getHeight() { return height; }
    virtual float getWidth() { return width; }
    virtual const char* getName() { return name.c_str(); }
    virtual float getOffsetX() { return offsetX; }
    virtual void setX(float value) { x = value; }
    virtual void setY(float value) { y = value; }
    virtual void setHeight(float value) { height = value; }
    virtual void setWidth(float value) { width = value; }
    virtual std::string getWidthPropertyName() { return elementKey("width", name); }
    virtual std::string getOffsetXPropertyName() { return elementKey("offsetX", name); }
    virtual AbstractTriggerColumnInteraction* getInteraction() { return interaction; }
    GS_View_AbstractTableControl* getTable() const { return table; }

private:
    std::int32_t spaced;
    float x = 0;
    float y = 0;
    float width = 100;
    float height = 100;
    float offsetX = 10;
    std::string name;
    std::string widthKey;
    std::string offsetXKey;
    AbstractTriggerColumnInteraction* interaction;
    GS_View_AbstractTableControl* table = nullptr;
};
