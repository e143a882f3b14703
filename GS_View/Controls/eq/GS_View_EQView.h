#pragma once
// GS_View_EQView and GS_View_EQ6_View: the four- and six-band EQ curves of GUI Scripts ("EQView"
// and "EQ6_View"). Each draws two curves from the band shapes (GS_EQBandShapes): the value
// curve from its band ports and the meter curve from the engine's reported values of the same
// settings, with one handle graphic per band and one for the output gain. The views work in
// fixed pixels: a frequency value is 2 px per unit from the plot's left (0 .. 100 over 200 px),
// a gain 2 px per unit from the middle.
//
// Ports, for B bands (4 or 6): 0 .. B-1 "Freq …", B .. 2B-1 "Gain …", 2B .. 3B-1 "S/Q …"/"Q …",
// 3B "Output Gain" (all float); then the same 3B + 1 names followed by " M" (meters the timer
// reads every tick); last "EQ Mode" (integer): 0 equaliser, 1 peaks, 2 filters, 3 and 4
// band-passes.
//
// A press on a band handle drags it (frequency across, gain up and down), with Control or the
// right button its Q (one unit per pixel); the output gain handle drags 0.5 dB per pixel.
// Command-click copies every meter value into its band port. A right press on empty space
// opens Copy/Paste/Clear and the mode entries; the clipboard is one per class for the process.
//
// THREADS: the editor's thread only.

#include "GS_View/Controls/eq/GS_EQBandShapes.h"
#include "GS_View/GS_ViewControl.h"

#include <array>
#include <cstdint>

class GS_View_EQView : public GS_ViewControl {
public:
    static constexpr std::int32_t kMaxBands = 6;
    static constexpr std::int32_t kPointCount = 101;
    static constexpr float kMargin = 10;

    GS_View_EQView(GS_ViewMan* viewMan, const GS_Rect& bounds);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    const char* getTypeName() override;
    // The control's own copy of a band or output-gain value; none for the other ports.
    void* getParameterValuePointer(std::int32_t i) override;
    void setParameterValue(std::int32_t i, const void* value) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    // The wheel changes nothing here.
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override;
    // Reads every connected meter port's value from the engine.
    void timer() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    void draw(GS_Context* context) override;

    // The fixed shape set (guarded in the four-band view).
    virtual void addPeakShape(vec2* points, std::int32_t n, float f, float g, float q);
    virtual void addLowShelfShape(vec2* points, std::int32_t n, float f, float g, float q);
    virtual void addHighShelfShape(vec2* points, std::int32_t n, float f, float g, float q);
    virtual void addLowPassShape(vec2* points, std::int32_t n, float f, float g, float q);
    virtual void addHighPassShape(vec2* points, std::int32_t n, float f, float g, float q);
    virtual void addBandPassShape(vec2* points, std::int32_t n, float f, float g, float q);

    std::int32_t getBandCount() const { return layout->bands; }
    std::int32_t getEqMode() const { return eqMode; }
    std::int32_t getDragHandle() const { return dragHandle; }
    float getPortValue(std::int32_t i) const { return portValues[static_cast<std::size_t>(i)]; }
    const std::array<vec2, kPointCount>& getValueCurve() const { return valueCurve; }

    // What tells the two views apart.
    struct Layout {
        std::int32_t bands;
        const char* typeName;
        const GS_ViewControl_PortDescriptor* ports;
        const FixedString32* graphics;
        GS_EQBandShapes::ShapeSet shapeSet;
        const float* initialValues;  // ports 0 .. 6B+1
        float* clipboard;            // 3B + 1 floats, shared by the class
        GS_ViewControl::Factory factory;
    };

protected:
    GS_View_EQView(GS_ViewMan* viewMan, const GS_Rect& bounds, const Layout& layout);

private:
    std::int32_t gainPort(std::int32_t band) const { return band + layout->bands; }
    std::int32_t qPort(std::int32_t band) const { return band + 2 * layout->bands; }
    std::int32_t outputGainPort() const { return 3 * layout->bands; }
    std::int32_t meterPort(std::int32_t port) const { return port + 3 * layout->bands + 1; }
    std::int32_t modePort() const { return 6 * layout->bands + 2; }
    std::int32_t valueCount() const { return 6 * layout->bands + 2; }
    float value(std::int32_t port) const { return portValues[static_cast<std::size_t>(port)]; }
    void send(std::int32_t port, float v) { changeParameterValue(port, &v); }
    // The band shape of `band` in the current mode into `points`; false when the mode draws
    // no shape for it.
    bool addModeShape(vec2* points, std::int32_t band, float f, float g, float q, bool meter);
    bool hitsGraphic(std::int32_t slot, const vec2& point, float left, float top) const;
    float gainHandleTop(float height) const;
    void openContextMenu(vec2* where, std::uint32_t modifiers);
    void clearToDefaults();
    void drawCurve(GS_Context* context, std::array<vec2, kPointCount>& curve, bool meter);

    const Layout* layout;
    std::array<float, 6 * kMaxBands + 2> portValues{};
    std::int32_t eqMode = 0;
    std::int32_t dragHandle = -1;
    bool rightDrag = false;
    float lastY = 0;
    std::array<vec2, kPointCount> valueCurve{};
    std::array<vec2, kPointCount> meterCurve{};
    GS_LogOnce pointsOutOfBounds;
};
