#pragma once
// GS_View_GenericEQ_View: the EQ curve of GUI Scripts ("GenericEQ_View", named
// "EQ_Generic_View <n>") whose band layout is read from the engine: at its first drawing it asks
// for the value text of every value of its "EQ Mode" parameter and turns each known layout name
// ("4 Peaks", "LS-Peak-Peak-HS", "LS-P-P-P-P-HS", "LP-BP-BP-HP", "4 Bandpasses", "Panned
// Bandpasses") into a configuration; the mode's value then selects one. A mode without a
// configuration shows the fallback: low shelf, four peaks, high shelf. The drawing and the
// mouse scale with the control's size against 221 x 117.
//
// Ports: 0-7 "Freq bandN", 8-15 "Gain bandN", 16-23 "Q bandN", 24 "Output Gain" (float); 25-49
// the same followed by " M" (meters, shown as delivered: the view is not in the timer chain);
// 50 "EQ Mode" (integer).
//
// A press on a band handle drags it (frequency across, gain up and down, the grabbed point
// staying under the pointer, so a click changes nothing); with Control or the right button it
// drags the band's Q. The triangle at the right edge drags the output gain. A double-click on a
// handle resets its gain in one undo step. Command-click sends every stored value again. A right
// press on empty space opens Copy/Paste/Clear and one entry per mode.
//
// The drawing allocates nothing while the point count (the width) stays the same.
//
// THREADS: the editor's thread only; the clipboard and the mode-name table are shared by every
// generic view of the process on that thread.

#include "GS_View/Controls/eq/GS_EQBandShapes.h"
#include "GS_View/GS_FontControl.h"

#include <array>
#include <cstdint>
#include <vector>

// A band layout for one value of the mode parameter.
class FilterConfiguration {
public:
    static constexpr std::int32_t kMaxBands = 8;
    virtual ~FilterConfiguration() = default;

    std::int32_t id = 0;
    std::array<std::int32_t, kMaxBands> bandTypes{};
    std::int32_t bandCount = 0;
};

class GS_View_GenericEQ_View : public GS_FontControl {
public:
    static constexpr std::int32_t kBands = 8;
    static constexpr std::int32_t kOutputGainPort = 24;
    static constexpr std::int32_t kFirstMeterPort = 25;
    static constexpr std::int32_t kOutputGainMeterPort = 49;
    static constexpr std::int32_t kModePort = 50;
    static constexpr std::int32_t kPortCount = 51;
    static constexpr std::int32_t kModeNameCount = 10;
    static constexpr float kReferenceWidth = 221;
    static constexpr float kReferenceHeight = 117;
    static constexpr float kMargin = 10;
    static constexpr std::int32_t kBaseResolution = 101;

    GS_View_GenericEQ_View(GS_ViewMan* viewMan, const GS_Rect& bounds);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    const char* getTypeName() override;
    // Band values and the output gain; none for the other ports.
    void* getParameterValuePointer(std::int32_t i) override;
    void setParameterValue(std::int32_t i, const void* value) override;
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override;
    void timer() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    void draw(GS_Context* context) override;
    void changeBounds(bool alongSelection, float left, float top, float right, float bottom) override;
    void scaleBy(bool withSiblings, bool alongSelection, float sx, float sy) override;

    // The scaled shape set.
    virtual void addPeakShape(vec2* points, std::int32_t n, float f, float g, float q);
    virtual void addLowShelfShape(vec2* points, std::int32_t n, float f, float g, float q);
    virtual void addHighShelfShape(vec2* points, std::int32_t n, float f, float g, float q);
    virtual void addLowPassShape(vec2* points, std::int32_t n, float f, float g, float q);
    virtual void addHighPassShape(vec2* points, std::int32_t n, float f, float g, float q);
    virtual void addBandPassShape(vec2* points, std::int32_t n, float f, float g, float q);
    virtual void addBandShape(vec2* points, std::int32_t n, float f, float g, float q, std::int32_t type);
    // Takes the layout of `mode` (the fallback when none has it); nothing before the layouts are
    // built or when the mode is the current one.
    virtual void setEqMode(std::int32_t mode);

    // The name the last first drawing of any generic view read for mode value minimum + k.
    static const char* getModeName(std::int32_t k);

    std::int32_t getBandCount() const { return bandCount; }
    std::int32_t getBandType(std::int32_t b) const { return bandTypes[static_cast<std::size_t>(b)]; }
    std::int32_t getCurrentMode() const { return currentMode; }
    std::int32_t getDragHandle() const { return dragHandle; }
    bool areConfigurationsBuilt() const { return configurationsBuilt; }
    const std::vector<FilterConfiguration>& getConfigurations() const { return configurations; }
    const std::vector<vec2>& getCurvePoints() const { return curvePoints; }
    float getScaleX() const { return scaleX; }
    float getScaleY() const { return scaleY; }

private:
    void updateScale();
    void buildConfigurations();
    // The band's hit box at the current scale.
    GS_Rect bandBox(std::int32_t b) const;
    std::int32_t hitBand(const vec2& point) const;
    void drawBandArea(GS_Context* context, std::int32_t b, float x0, float yb);
    void drawHandles(GS_Context* context);
    void openContextMenu(vec2* where, std::uint32_t modifiers);
    float* portValue(std::int32_t i);
    void send(std::int32_t port, float v) { changeParameterValue(port, &v); }

    std::array<float, kBands> bandFreq{};
    std::array<float, kBands> bandGain{};
    std::array<float, kBands> bandQ{};
    std::array<std::int32_t, kBands> bandTypes{};
    float outputGain = 0;
    std::array<float, kBands> meterFreq{};
    std::array<float, kBands> meterGain{};
    std::array<float, kBands> meterQ{};
    float outputGainMeter = 0;
    std::int32_t bandCount = 6;
    std::int32_t dragHandle = -1;
    bool rightDrag = false;
    bool movedSinceDown = false;
    vec2 downPoint{};
    float lastY = 0;
    std::array<vec2, kBands + 1> handleSizes{};
    float scaleX = 1;
    float scaleY = 1;
    bool configurationsBuilt = false;
    std::vector<FilterConfiguration> configurations;
    std::int32_t currentMode = -1;
    std::vector<vec2> curvePoints;
    std::vector<vec2> bandPolygon;
    vec2 grabOffset{};

    float meterLineWidth = 1;
    float neutralLineWidth = 0.1f;
    float handleSize = 10;
    float bandOutlineWidth = 0.1f;
    float handleInactiveAlpha = 0.5f;
    float bandOutlineAlpha = 0.5f;
    float handleHighlightAlpha = 0.1f;
    bool bandOutlineCompleteEQ = false;

    GS_LogOnce noPorts;
    GS_LogOnce modeNameOverflow;
};
