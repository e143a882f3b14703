#pragma once
// GS_View_Scale4: the four-point scale editor of GUI Scripts ("Scale4"). It edits the scaling
// curve an engine module applies to note numbers or velocities: four points, each an input
// and an output from 0 to 127, joined by straight lines and flat beyond the first and the
// last. One parameter carries a key curve and a velocity curve; the control edits the key
// curve unless its "secondary" switch (GUI Script property "scaleVal") is on.
//
// Ports: 0 "Scale" takes the ScaleCurves record (16 bytes; a larger parameter is refused at
// connection); 1 "Meter" is bound but neither read nor drawn.
//
// A press within 7 pixels of a point grabs it, and the drag moves it; a point dragged past
// its neighbour exchanges places with it, so the inputs stay in order. The drag inverts the
// display's mapping, so a click without movement changes nothing. The info display shows the
// grabbed or hovered point ("A#3 -> 127" for keys, key 60 being C2). The wheel does nothing
// and is not passed on.
//
// THREADS: the editor's thread only.

#include "GS_View/Controls/curves/GS_PointEditorSettings.h"
#include "GS_View/GS_ViewControl.h"

#include <cstddef>
#include <cstdint>

// The value of a "Scale" parameter, in the engine's byte order. Point k (0 .. 3) of a curve is
// the byte at bits 24 - 8k .. 31 - 8k of its words, of which the low seven bits count.
struct ScaleCurves {
    std::uint32_t keyInputs = 0x30405060u;       // keys 48, 64, 80, 96
    std::uint32_t keyOutputs = 0x7f7f7f7fu;      // 127 each
    std::uint32_t velocityInputs = 0x30405060u;  // 48, 64, 80, 96
    std::uint32_t velocityOutputs = 0x7f7f7f7fu;
};
static_assert(sizeof(ScaleCurves) == 16);
static_assert(offsetof(ScaleCurves, keyOutputs) == 4);
static_assert(offsetof(ScaleCurves, velocityInputs) == 8);
static_assert(offsetof(ScaleCurves, velocityOutputs) == 12);

class GS_View_Scale4 : public GS_ViewControl {
public:
    static constexpr std::int32_t kPointCount = 4;
    enum Port : std::int32_t { kScalePort, kMeterPort, kPortCount };
    // The command of the "secondary" item of the edit menu.
    static constexpr std::int32_t kSecondaryCommand = 1;

    GS_View_Scale4(GS_ViewMan* viewMan, const GS_Rect& bounds);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    const char* getTypeName() override;
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    void outputControl(std::FILE* file) override;
    void setProperty(const char* name, std::int32_t index, const char* value) override;
    bool buildEditMenu(vec2* where, bool withHeader) override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    void setParameterValue(std::int32_t i, const void* value) override;
    void sendParameterValue(std::int32_t i, const void* value) override;
    void boundsChanged() override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override;
    bool mouseEnter(vec2* where) override;
    void mouseOver(vec2* where) override;
    void mouseExit() override;
    void draw(GS_Context* context) override;

    // Screen positions of point k of the curve (words I and O): velocities over the whole
    // width, keys 20 .. 110 over it.
    virtual void velocityPointPosition(std::uint32_t I, std::uint32_t O, std::int32_t k, float& x, float& y);
    virtual void keyPointPosition(std::uint32_t I, std::uint32_t O, std::int32_t k, float& x, float& y);

    const ScaleCurves& getScale() const { return scale; }
    bool isVelocityMode() const { return velocityMode != 0; }
    std::int32_t getDragPoint() const { return dragPoint; }
    std::int32_t getHoverPoint() const { return hoverPoint; }
    const GS_Rect& getPlotRect() const { return plotRect; }
    // Input and output of point k of the curve in use.
    std::int32_t inputOf(std::int32_t k) const;
    std::int32_t outputOf(std::int32_t k) const;
    // The position of point k of the curve in use.
    vec2 pointPosition(std::int32_t k);

private:
    void updatePlotRect();
    std::uint32_t& inputWord() { return velocityMode != 0 ? scale.velocityInputs : scale.keyInputs; }
    std::uint32_t& outputWord() { return velocityMode != 0 ? scale.velocityOutputs : scale.keyOutputs; }
    std::int32_t nearestPoint(const vec2& p);
    void showPointInfo(std::int32_t port, std::int32_t input, std::int32_t output);
    void dragStep(const vec2& p);

    ScaleCurves scale{};
    std::int32_t velocityMode = 0;
    std::int32_t dragPoint = -1;
    std::int32_t hoverPoint = -1;
    vec2 draggedPosition{};
    vec2 lastPoint{};
    float shownInput = 0;
    float shownOutput = 0;
    GS_Rect plotRect{};
    GS_PointEditorSettings settings;
};
