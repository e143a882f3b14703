#pragma once
// GS_View_SplineEQ: the spline EQ of GUI Scripts ("SplineEQ_View", named "EQ_Spline_View <n>").
// Four bands (a low shelf, two bells, a high shelf) are drawn as filled response curves with a
// handle each, over a logarithmic frequency axis of 20 Hz .. 20 kHz and a linear gain axis of
// -12 .. +12 dB, with their summed ("mixed") response on top.
//
// Ports (all float): 0-7 "Freq Band n" (the band's pitch, 55 Hz at 0, 12 per octave), 8-15
// "Gain Band n" (dB), 16-23 "Q Band n" (percent 0 .. 100, mapped onto Q 0.1 .. 12), 24
// "Global Gain" (shifts every curve), 25 "Snapshot Morph" and 26 "Morph Gain 1" (stored).
// Only bands 1 to 4 exist; the ports of bands 5 to 8 store their values and change nothing.
//
// The snapshot morph: four snapshot bands (the default types and frequencies at +16, -12, +12
// and -16 dB, Q 1, 10, 10 and 1) whose summed response m is blended into the mixed curve y as
// H/2 - ((H/2 - m) t + (H/2 - y)), t = 2 frac(morph) - 1. It is drawn only while the property
// "DrawSnapshotMorph" is YES; it is NO unless a GUI Script turns it on, and the mixed curve
// is then the plain sum of the bands.
//
// Dragging a handle sets its band's frequency and gain, the wheel over a handle its Q (one
// percent per step, grouped into one undo record per wheel run), a double-click resets the gain
// of every handle under the pointer. While the pointer rests on a handle or drags one, values
// arriving from the engine are dropped, so the user's hand is never fought.
//
// Each band response is sampled at 202 frequencies, fitted with a natural cubic spline and
// resampled at every pixel column; the drawing reuses its buffers, so it allocates nothing once
// the size has settled. Frequencies are limited to the axis before the response is formed, Q
// percentages to 0 .. 100 and the plot to one pixel at least, so no setting draws a NaN.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_FontControl.h"

#include <array>
#include <cstdint>
#include <vector>

// The approximations the curves are drawn with; exact where the axis needs it.
namespace GS_SplineEQMath {
// log2 from the exponent field and a quadratic of the mantissa; exact at powers of two, 0 for
// values that are not above 0.
float fastLog2(float v);
// 2^x from a rounded exponent and a cubic of the rest; x is limited to -120 .. 120.
float fastExp2(float x);
// tan over 0 <= x < 1.5707 by a rational function.
float fastTan(float x);
float pitchToFrequency(float pitch);
float frequencyToPitch(float frequency);
}  // namespace GS_SplineEQMath

struct SplineEQBand {
    std::int32_t type = 0;  // 0 bell, 2 low shelf, 4 high shelf
    float frequency = 0;    // Hz
    float pitch = 0;        // the frequency port's value
    float gain = 0;         // dB
    float q = 1;
    float qPercent = 0;     // the Q port's value
    std::int32_t index = 0;
};

class GS_View_SplineEQ : public GS_FontControl {
public:
    static constexpr std::int32_t kBandCount = 4;
    static constexpr std::int32_t kBandsPerKind = 8;
    static constexpr std::int32_t kFreqPort = 0;
    static constexpr std::int32_t kGainPort = 8;
    static constexpr std::int32_t kQPort = 16;
    static constexpr std::int32_t kGlobalGainPort = 24;
    static constexpr std::int32_t kMorphPort = 25;
    static constexpr std::int32_t kMorphGainPort = 26;
    static constexpr std::int32_t kPortCount = 27;
    // Samples per band response: the band's own position, the right edge and 200 columns.
    static constexpr std::int32_t kKnotCount = 202;

    static constexpr float kMinFrequency = 20;
    static constexpr float kMaxFrequency = 20000;
    static constexpr float kMinGain = -12;
    static constexpr float kMaxGain = 12;
    static constexpr float kMinQ = 0.1f;
    static constexpr float kMaxQ = 12;
    static constexpr float kSampleRate = 48000;
    static constexpr float kMargin = 8;
    static constexpr float kHandleRadius = 8;

    GS_View_SplineEQ(GS_ViewMan* viewMan, const GS_Rect& bounds);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    const char* getTypeName() override;
    // No port has a value pointer: the bands hold their own values.
    void* getParameterValuePointer(std::int32_t i) override;
    void setParameterValue(std::int32_t i, const void* value) override;
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override;
    bool mouseEnter(vec2* where) override;
    void mouseOver(vec2* where) override;
    void mouseExit() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    void draw(GS_Context* context) override;

    // The band's response in plot coordinates into `points` (emptied first) and its handle in
    // view coordinates into `handle`, which is also appended to the handle list.
    virtual void computeBandCurve(std::vector<vec2>& points, vec2& handle, SplineEQBand band);

    // The mappings of the plot, over the current plot size.
    float frequencyToX(float frequency) const;
    float xToFrequency(float x) const;
    float gainToY(float gain) const;
    float yToGain(float y) const;
    static float percentToQ(float percent);
    static float qToPercent(float q);

    // The summed response of the band curves of the last drawing, in plot coordinates.
    const std::vector<vec2>& sumBandCurves();
    // The mixed curve the last drawing drew (plot coordinates): the sum, or the morph of it.
    const std::vector<vec2>& getMixedCurve() const { return mixedCurve; }
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;

    const SplineEQBand& getBand(std::int32_t b) const { return bands[static_cast<std::size_t>(b)]; }
    const std::vector<std::vector<vec2>>& getBandCurves() const { return bandCurves; }
    const std::vector<vec2>& getHandles() const { return handles; }
    std::int32_t getHoveredBand() const { return hoveredBand; }
    float getGlobalOffset() const { return globalOffset; }
    float getPlotWidth() const { return plotWidth; }
    float getPlotHeight() const { return plotHeight; }

private:
    // The band's response in plot coordinates into `points` (emptied first).
    void bandResponse(std::vector<vec2>& points, const SplineEQBand& band);
    // The deviations of `curves` from the middle, added per pixel column, into `sum`.
    void sumCurves(const std::vector<std::vector<vec2>>& curves, std::vector<vec2>& sum) const;
    // Blends the snapshot bands' sum into the mixed curve by the morph value.
    void morphMixedCurve();
    void updatePlotGeometry();
    std::int32_t hitBand(const vec2& point) const;
    void sendBand(std::int32_t port, float value);

    std::array<SplineEQBand, kBandCount> bands{};
    std::vector<vec2> handles;
    std::vector<std::vector<vec2>> bandCurves;
    std::vector<vec2> mixedCurve;
    std::vector<std::vector<vec2>> snapshotCurves;
    std::vector<vec2> snapshotSum;
    bool drawSnapshotMorph = false;
    std::vector<vec2> strokePoints;
    std::vector<vec2> fillPoints;
    std::int32_t hoveredBand = -1;
    std::int32_t dragBand = -1;
    bool dragging = false;
    bool hovering = false;
    float globalOffset = 0;
    float morphValue = 0;
    float plotX = 0;
    float plotY = 0;
    float plotWidth = 1;
    float plotHeight = 1;
};
