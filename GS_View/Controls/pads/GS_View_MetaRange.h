#pragma once
// GS_View_MetaRange ("MetaRange" in GUI Scripts): shows and edits one target slot of an XY pad
// axis. Slot s of meta axis m is three parameters of "PCore": the target "MT<m><s>" (the index
// of the parameter the axis moves, -1 for none), the up amount "ML<m><s>" (applied at the
// axis's positive end) and the down amount "MR<m><s>". Ports "Upper", "Lower" and "Param" take
// them; binding "Upper" also finds the pad axis of the slot ("X_1", "Y_1", … "Y_4").
//
// The amounts are triangles on the top and bottom edge of a horizontal scale; the target's
// value is a polarity graphic sliding under the centre mark; a line from the centre shows how
// far the pad's current position displaces the target. A press within 10 pixels of a handle
// drags it (the nearer one, the down handle on a tie; with Shift 0.01 per pixel from its value
// at the press), a press on the marker drags the target (to the right lowers it). Hovering onto
// a handle resends its amount so the display shows it. Double clicks cycle three settings of
// the amounts, shared by every view of the process; in edit mode a double click asks for the
// slot number instead ("23": slot 3 of meta axis 2, the Y axis of pad 1).
//
// Loading a target sets both amounts' ranges to -r..r (r the target's range) through the
// engine's range call, never by writing the editor's parameter records. A target of no range,
// or a scale no wider than its inset, places everything at the scale's start and draws no
// meta line, so no value that is no number is sent or drawn.
//
// THREADS: the editor's thread only; the slot text and the cycle's phase are process-wide and
// used only there.

#include "GS_View/GS_ViewControl.h"

#include <cstdint>

class GS_View_MetaRange : public GS_ViewControl {
public:
    enum Port : std::int32_t { kUpperPort = 0, kLowerPort, kParamPort };
    enum Colour : std::int32_t { kBackground = 0, kBorder, kValue, kMetaLine };
    enum Graphic : std::int32_t {
        kMetaRangeBackground = 0,
        kMetaRangeUpper,
        kMetaRangeLower,
        kMetaUniPolar,
        kMetaBiPolar
    };
    // What a press or the pointer is on.
    enum Target : std::int32_t { kNothing = -1, kUpHandle = 0, kDownHandle, kTargetMarker };

    GS_View_MetaRange(GS_ViewMan* viewMan, const GS_Rect& bounds);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    const char* getTypeName() override;
    void connectParameterPort(std::int32_t i, GS_parameter* record) override;
    void setParameterValue(std::int32_t i, const void* value) override;
    bool wantsDoubleClick() override { return true; }
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2*, std::uint32_t) override {}
    bool mouseEnter(vec2* where) override;
    void mouseOver(vec2* where) override;
    void mouseExit() override;
    void timer() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    void draw(GS_Context* context) override;
    void addChildControl(GS_ViewControl* child, std::uint32_t layerMask, bool offsetByOrigin) override;

    // What lies under `point`: a handle within 10 pixels, else the target marker.
    Target hitTest(const vec2& point);
    // The target marker's rectangle (its polarity graphic's size; empty without one).
    GS_Rect markerRect();

    // The phase of the double-click cycle, shared by every view of the process.
    static std::int32_t presetPhase() { return metaRangePresetPhase; }

    float getUpperValue() const { return upperValue; }
    float getLowerValue() const { return lowerValue; }
    float getUpperMin() const { return upperMin; }
    float getUpperMax() const { return upperMax; }
    float getLowerMin() const { return lowerMin; }
    float getLowerMax() const { return lowerMax; }
    const GS_parameter* getAxisParameter() const { return axisParameter; }
    const GS_parameter* getTargetParameter() const { return targetParameter; }
    float getTargetValue() const { return targetValue; }
    float getAxisValue() const { return axisValue; }
    bool isTargetBipolar() const { return targetBipolar != 0; }
    Target getHoverTarget() const { return static_cast<Target>(hoverTarget); }

private:
    void loadTarget(float index);
    void sendToTarget(float v);
    GS_Graphic* polarityGraphic();
    float upperFraction() const;
    float lowerFraction() const;

    static char metaRangeSlotText[32];
    static std::int32_t metaRangePresetPhase;

    float upperMin = -100;
    float upperMax = 100;
    float upperDefault = 0;
    float upperValue = 0;
    float lowerMin = -100;
    float lowerMax = 100;
    float lowerDefault = 0;
    float lowerValue = 0;
    std::int32_t dragTarget = kNothing;
    GS_parameter* axisParameter = nullptr;
    float axisValue = 0;
    GS_parameter* targetParameter = nullptr;
    float targetValue = 0;
    float targetDragStart = 0;
    std::int32_t targetBipolar = 0;
    bool fineDrag = false;
    float dragStartValue = 0;
    float dragLowLimit = 0;
    float dragHighLimit = 0;
    vec2 pointerPoint{};
    std::int32_t hoverTarget = kNothing;
    // Whether the text input this view opened for the slot number is still open.
    bool askingSlot = false;
};
