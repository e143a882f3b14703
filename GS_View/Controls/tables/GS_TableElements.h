#pragma once
// The light elements a table control draws and edits its rows with; none of them is a control.
//
// - GS_ViewControl_Element: declares editable properties, colour slots and graphic slots that
//   the table merges into its own lists (a GUI Script sets a column's width like any property
//   of the table); the table hands each declared slot its index.
// - Columns (AbstractTableColumn and the four generic kinds) draw one cell per row; presses and
//   drags on a column go to its interaction, which the column owns.
// - Interactions say what a press, drag, release and double click do: a trigger acts on the
//   press alone, a float drag moves a value by the pointer's travel.
// - TableToolbarButton: a captioned button under the rows whose press runs a trigger
//   interaction (not owned by the button).
//
// Element keys are a stem and the element's name, cut to 30 characters ("widthValue",
// "offsetXAdd", without a space).
//
// THREADS: the editor's thread only, called by the table.

#include "GS_View/GS_Geometry.h"
#include "GS_View/GS_GuiObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GS_Colour;
class GS_Context;
class GS_View_AbstractTableControl;

// A slot an element declares, and where the table puts the slot's index.
struct ElementSlotInfo {
    FixedString32 name;
    std::int32_t* index = nullptr;
};

class GS_ViewControl_Element : public iView_PropertyInterface {
public:
    // The longest element key: a stem and the element's name, cut.
    static constexpr std::size_t kMaxKeyLength = 30;

    ~GS_ViewControl_Element() override = default;
    std::int32_t getProperties(GS_PropertyDescriptor* table) override = 0;
    virtual std::int32_t getNumGraphicInfos();
    // The record of slot `i`, or null beyond the list.
    virtual const ElementSlotInfo* getGraphicInfo(std::int32_t i);
    virtual std::int32_t getNumColourInfos();
    virtual const ElementSlotInfo* getColourInfo(std::int32_t i);

protected:
    void declareGraphicSlot(const char* name, std::int32_t* index) { graphicSlots.push_back({FixedString32(name), index}); }
    void declareColourSlot(const char* name, std::int32_t* index) { colourSlots.push_back({FixedString32(name), index}); }
    // `stem` followed by `name`, cut to kMaxKeyLength.
    static std::string elementKey(const char* stem, const std::string& name);

private:
    std::vector<ElementSlotInfo> colourSlots;
    std::vector<ElementSlotInfo> graphicSlots;
};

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

// Acts on the press (delete a row, add one); never active, so it gets no drags.
class AbstractTriggerColumnInteraction : public AbstractTableColumnInteraction {
public:
    bool onMouseDrag(const vec2* point, const vec2* delta) override;
    void onMouseUp(const vec2* point) override;
    void onReset() override {}
    void resetValue() override {}
    bool isActive() override;
};

// Moves a float value by the pointer's travel: `sensitivity` percent of the range per unit,
// a hundredth of that with `fine`; down or left lowers, up or right raises. Axis 0 is
// vertical, 1 horizontal.
class DragFloatValueInteraction : public AbstractTableColumnInteraction {
public:
    // Travel below this adds up in the table until it is reached.
    static constexpr float kMinimumTravel = 0.2f;

    bool onMouseDrag(const vec2* point, const vec2* delta) override;
    void onMouseUp(const vec2*) override {}
    // The row's default, except on the add-new-row line.
    void resetValue() override;
    virtual float getValue(std::int32_t row) = 0;
    virtual void setValue(std::int32_t row, float value) = 0;
    virtual float getMinimum(std::int32_t row) = 0;
    virtual float getMaximum(std::int32_t row) = 0;
    virtual float getDefault(std::int32_t row) = 0;

    float sensitivity = 1;
    float minimum = 0;
    float maximum = 1;
    float defaultValue = 0;
    float range = 1;
    bool fine = false;
    std::int32_t axis = 0;
};

// An interaction that shows a row as an index into a column's value names.
class IndexDisplayInteraction : public AbstractTableColumnInteraction {
public:
    virtual std::int32_t getDisplayValue(std::int32_t row) = 0;
};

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

class GenericTableColumn_Enum : public AbstractTableColumn {
public:
    // `names` (not owned) holds `count` names; the interaction must give indices into them.
    GenericTableColumn_Enum(const char* name, std::int32_t textAlignment, std::int32_t columnId,
                            IndexDisplayInteraction* interaction, const FixedString32* names, std::int32_t count);
    // The name of the row's index; no text for an index outside the names.
    void drawCell(GS_Context* context, std::int32_t row, GS_Colour* border, GS_Colour* text, GS_Colour* background,
                  float y, float rowHeight) override;

private:
    const FixedString32* names;
    std::int32_t count;
};

class GenericTableColumn_Trigger : public AbstractTableColumn {
public:
    GenericTableColumn_Trigger(const char* name, std::int32_t textAlignment, std::int32_t columnId,
                               AbstractTriggerColumnInteraction* interaction, const char* graphicSlotName);
    // A square of the column's width, with the slot's graphic.
    void drawCell(GS_Context* context, std::int32_t row, GS_Colour* border, GS_Colour* text, GS_Colour* background,
                  float y, float rowHeight) override;

    std::int32_t getGraphicIndex() const { return graphicIndex; }

private:
    std::int32_t graphicIndex = -1;
    std::string graphicSlotName;
};

class GenericTableColumn_FloatValueSlider : public AbstractTableColumn {
public:
    GenericTableColumn_FloatValueSlider(const char* name, std::int32_t textAlignment, std::int32_t columnId,
                                        DragFloatValueInteraction* interaction);
    // The width, "valueBarHeightShrink" and "valueBarHeightYOffset".
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    // A value bar (from the middle on a bipolar range) and, with a "SliderHandle" colour, a
    // triangle at the value; a row without value shows "-", a range without span no bar.
    void drawCell(GS_Context* context, std::int32_t row, GS_Colour* border, GS_Colour* text, GS_Colour* background,
                  float y, float rowHeight) override;

    // The position 0..1 of `value` in lo..hi (from the middle when lo < 0); none for a span of
    // zero or a value that is no number.
    static bool position(float value, float lo, float hi, float& p);

    float valueBarHeightShrink = 5;
    float valueBarHeightYOffset = 0;

private:
    std::int32_t uniImageIndex = -1;
    std::int32_t biImageIndex = -1;
    std::int32_t handleIndex = -1;
    std::int32_t handleNeutralIndex = -1;
    std::int32_t valueMeterIndex = -1;
};

class GenericTableColumn_FloatValueDisplay : public AbstractTableColumn {
public:
    GenericTableColumn_FloatValueDisplay(const char* name, std::int32_t textAlignment, std::int32_t columnId,
                                         DragFloatValueInteraction* interaction);
    // The value with "%f", or "-" for a row without value.
    void drawCell(GS_Context* context, std::int32_t row, GS_Colour* border, GS_Colour* text, GS_Colour* background,
                  float y, float rowHeight) override;

    const char* getText() const { return text; }

private:
    char text[96] = {};
};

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

// The common cell painter: a cell of `width` at (x, y) from the table's top left, filled with
// `background` when given, outlined in `border`, with `text` in `textColour` at `alignment`
// (0 left, 1 centre, 2 right) and the table's vertical alignment and offset.
void drawTextCell(GS_View_AbstractTableControl* table, GS_Context* context, const char* text, GS_Colour* border,
                  GS_Colour* textColour, GS_Colour* background, float x, float y, float width, std::int32_t alignment);
