#pragma once
// GS_View_Knob: the rotary control of GUI Scripts. It shows one continuous parameter (port 0)
// as graphics turned over a 300-degree sweep and changes it by vertical drags, the wheel,
// typed values, clicks on an outer ring that jump to an angle, and reset gestures. An optional
// integer parameter on port 1 is its "menu": the knob's child label shows that parameter's
// value name, a popup offers all of them, and while the name is "none" the knob stands at its
// default.
//
// The knob keeps its own value as a position, linear in its angle: an engine value e is shown
// as applyParameterCurve(0, 1, e) and a position goes back through changeParameterValue, which
// maps it with direction 0.
//
// Quantise and modulo steps must be positive: a step of 0 or below counts as no step, so no
// stepping or period loop can run forever. Stepped drawing needs at least two steps.
//
// THREADS: the editor's thread only.

#include "GS_View/Controls/common/GS_ValueNameTable.h"
#include "GS_View/Controls/common/GS_View_ModClient.h"
#include "GlimmersetFrame/GS_Parameter.h"

#include <cstdint>

class GS_Graphic;

// Controls that show a value name in their child label: a label keeps that text from now on
// against texts set by scripts, and shows `text`.
void showValueNameInChild(GS_ViewControl* child, const char* text);

// Draws `graphic` at `rect` with frame value `value`, under blend mode `mode` when it is above 0
// (the context's own mode comes back afterwards).
void drawGraphicBlended(GS_Context* context, std::int32_t mode, GS_Graphic* graphic, const GS_Rect& rect,
                        float value);

class GS_View_Knob : public GS_View_ModClient {
public:
    GS_View_Knob(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_Knob() override;
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    const char* getTypeName() override;
    void connectParameterPort(std::int32_t i, GS_parameter* record) override;
    void setParameterValue(std::int32_t i, const void* value) override;
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override;
    bool mouseEnter(vec2* where) override;
    void mouseExit() override;
    void timer() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    bool buildEditMenu(vec2* where, bool withHeader) override;
    void draw(GS_Context* context) override;
    bool isRound() override;
    bool acceptsValueEntry() override;
    GS_ViewControl* getControlInPoint(vec2* point, bool relative, GS_ViewControl* candidate) override;
    void addChildControl(GS_ViewControl* child, std::uint32_t layerMask, bool offsetByOrigin) override;
    void outputControl(std::FILE* file) override;
    void setProperty(const char* name, std::int32_t index, const char* value) override;
    bool isMidiLearnable() override;
    void getMidiLearnableParameters(std::vector<GS_parameter*>& list) override;
    // The ring of the shown depth: an arc from the position over depth percent of the range
    // (half of it on a symmetric range), stroked wide in the colour, then half as wide
    // in the highlight colour.
    void drawModulation(GS_Context* context, std::int32_t reserved, GS_Colour* colour, GS_Colour* highlight,
                        float depth) override;
    // When port 0's parameter belongs to a modulation-matrix module with a "Source" above 0,
    // asks the controls (message kShowDepth) to show that source's depths.
    void showMatrixSource();
    // The value the angle of `point` around the centre stands for, on a grain of the range;
    // the position itself for a point in the dead zone below the centre.
    float valueAtPoint(const vec2& point);

    // The drawn value: 0 at the start of the sweep, 1 at its end.
    float getDrawnValue();
    float getPosition() const { return position; }
    float getDragUnit() const { return dragUnit; }
    bool menuShowsValue() const { return menuHasValue; }
    // The value names of the menu parameter (32 bytes each), or none.
    const char* getMenuTextTable() const { return menuTexts.data(); }

    // Menus with more entries than this give their entries the numbers of the key-control
    // commands; such parameters are logged when they are connected.
    static constexpr std::int32_t kMaxMenuEntries = 202;

private:
    // The edit menu's own items, in menu order.
    enum EditItem : std::int32_t {
        kTouchSelectItem = 1,
        kCustomScaleItem,
        kCustomSnapItem,
        kQuantiseItem,
        kModuloItem,
        kPointerRadiusItem,
        kPointerSizeItem
    };

    // The angle of `point` in degrees: 0 at 30 degrees left of straight down, growing
    // clockwise over the top to 300; above 300 is the dead zone.
    float angleAtPoint(const vec2& point) const;
    // The quantise step and the modulo period that are in force (0: none).
    float activeQuantiseStep() const;
    float activeModuloPeriod() const;
    // The menu text table entry of the current menu value; none outside the table.
    const char* currentMenuText() const;
    // Sets the value of port 0 to position `v`.
    void sendPosition(float v);
    // The grid-step rule of a drag once v is known (items 6 to 10 of the drag).
    void finishDrag(float v, float q);

    float valueMin = 0, valueMax = 100, valueDefault = 50;
    float position = 50;
    float menuMin = 0, menuMax = 16, menuDefault = 0;
    float menuValue = 0;
    GS_ValueNameTable menuTexts{"GS_View/Controls/GS_View_Knob"};
    float dragStartValue = 0;
    vec2 downPoint{};
    vec2 lastDragPoint{};
    float dragUnit = 1;
    float customScale = 0;
    float customSnap = 0;
    float radialExtent = 0;
    float quantiseStep = 0;
    std::int32_t normedMouseTravel = 0;
    float pointerSize = 10;
    float pointerRadius = 50;
    std::int32_t foreGroundBlend = 0;
    std::int32_t pointerBlend = 0;
    std::uint8_t snapHold = 0;
    bool useModulo = false;
    bool fine = false;
    bool menuHasValue = true;
    bool touchSelect = true;
    bool pointerNeedsRotation = true;
    bool backgroundNeedsValue = false;
    float ringRadius = 95;
    float ringWidth = 4;

    // Whether the present gesture jumped to an angle; one gesture runs at a time.
    static bool jumped;
};
