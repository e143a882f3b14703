#pragma once
// GS_View_GenericStep: the step editor of GUI Scripts ("GenericStep"). It edits up to 128 step
// values, each from -1 (bottom) to +1 (top), that an engine module keeps in one complex
// parameter, and shows them as stairs, as a line through the steps or as bars.
//
// Ports: 0 "Steps" takes the step array (native floats, its maximum is its bytes, at most 512:
// a larger one is refused at connection); 1 "Meter" marks the step it points at (in the wave
// display: the trace's phase); 2 "NumSteps" gives the count in use, directly or, for a maximum
// above 16 and below 32, as an index into the count table; 3 "StepMode" chooses stairs, lines
// or bars; 4 "WaveMode" at 0 turns the control into a moving wave trace of 5 "WaveVal".
// Counts and indices that come from parameters are limited to what the control holds.
//
// A plain press draws the steps freehand, Option draws a straight line from the pressed step,
// Command drags with the chosen tool (erase, scale, shift, warp, fine), Shift selects or
// deselects steps; a right press opens the menu of edit operations. Every change is sent whole
// to "Steps"; the undo record is the base's, taken before the press. The wheel is neither used
// nor passed on. Without "Steps" (or with "WaveMode" at 0) the control takes no press.
//
// The step clipboard and the Command-drag tool are shared by every step editor of the process;
// each new editor sets the tool back to erase and draws its starting steps from GS_FastRandom.
//
// THREADS: the editor's thread only.

#include "GS_View/Controls/curves/GS_PointEditorSettings.h"
#include "GS_View/GS_ViewControl.h"

#include <array>
#include <cstdint>

class GS_View_GenericStep : public GS_ViewControl {
public:
    static constexpr std::int32_t kMaxSteps = 128;
    static constexpr std::int32_t kStepBytes = kMaxSteps * static_cast<std::int32_t>(sizeof(float));
    static constexpr std::int32_t kCountTableSize = 18;
    static constexpr std::int32_t kCountTable[kCountTableSize] = {2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                                  11, 12, 16, 24, 32, 48, 64, 96, 128};
    enum Port : std::int32_t { kStepsPort, kMeterPort, kNumStepsPort, kStepModePort, kWaveModePort, kWaveValPort,
                               kPortCount };
    enum StepMode : std::int32_t { kStairs, kLines, kBars };
    // kMenuGesture: the press opened the menu, and its release edits nothing.
    enum DragMode : std::int32_t { kMenuGesture = -1, kDrawDrag, kLineDrag, kToolDrag, kSelectDrag, kDeselectDrag };
    enum Tool : std::int32_t { kErase, kScale, kShift, kWarp, kFine };
    // Menu command numbers.
    enum Command : std::int32_t {
        kCopy = 1, kPaste = 2,
        kRandomize = 10, kSoften, kNormalize, kStraighten, kReset, kReverse, kInvert, kUnipolar,
        kQuantise4 = 20, kQuantise24 = 25,
        kRamp = 50, kTriangle, kSine, kCosine, kRoot, kQuadric, kSpectralize,
        kFirstTool = 60, kLastTool = 64,
        kDeselect = 70, kInvertSelection, kSelectionLeft, kSelectionRight, kEvery2nd, kEvery3rd, kEvery4th,
        kFirstCount = 100, kLastCount = 117,
    };
    using Steps = std::array<float, kMaxSteps>;

    GS_View_GenericStep(GS_ViewMan* viewMan, const GS_Rect& bounds);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    const char* getTypeName() override;
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    void connectParameterPort(std::int32_t i, GS_parameter* record) override;
    void setParameterValue(std::int32_t i, const void* value) override;
    void sendParameterValue(std::int32_t i, const void* value) override;
    void timer() override;
    void boundsChanged() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override;
    bool mouseEnter(vec2* where) override;
    void mouseOver(vec2* where) override;
    void mouseExit() override;
    void draw(GS_Context* context) override;

    // The screen position of step i's value, and the step and value under (x, y); neither is
    // limited. Both set the step width from the plot area and the count.
    virtual void stepToPoint(std::int32_t i, float& x, float& y);
    virtual void pointToStep(std::int32_t& step, float& value, float x, float y);
    // Gathers from the snapshot the steps an operation works on (the selected ones below the
    // count while the selection applies, else the first `stepCount`), and writes them back.
    virtual void prepareWorkbench();
    virtual void commitWorkbench();
    // With the selection applying, the unselected steps go back to the snapshot.
    virtual void restoreUnselected();
    virtual void drawDot(GS_Context* context, std::int32_t i);
    virtual void drawLines(GS_Context* context);
    virtual void drawStairs(GS_Context* context);
    virtual void drawBars(GS_Context* context);

    const Steps& getSteps() const { return steps; }
    std::int32_t getStepCount() const { return stepCount; }
    std::int32_t getStepMode() const { return stepMode; }
    std::int32_t getMarkedStep() const { return markedStep; }
    std::int32_t getHoverStep() const { return hoverStep; }
    bool isSelectionActive() const { return selectionActive; }
    bool isSelected(std::int32_t i) const { return i >= 0 && i < kMaxSteps && selected[static_cast<std::size_t>(i)] != 0; }
    bool isEditor() const;
    float getStepWidth() const { return stepWidth; }
    const GS_Rect& getPlotRect() const { return plotRect; }
    float getWavePhase() const { return wavePhase; }
    float getTraceX(std::int32_t i) const { return traceX[static_cast<std::size_t>(i)]; }
    float getTraceY(std::int32_t i) const { return traceY[static_cast<std::size_t>(i)]; }
    const Steps& getWorkbench() const { return workbench; }
    std::int32_t getWorkbenchCount() const { return workbenchCount; }

    // The process-wide Command-drag tool.
    static std::int32_t getCommandTool();
    // The seed of "Spectralize"'s phases, shared by the process: tests pin its result with it.
    static void setSpectralizeSeed(std::uint32_t seed);

private:
    void updatePlotRect();
    float currentStepWidth();
    std::int32_t limitedStep(std::int32_t step) const;
    void showStepInfo(std::int32_t step);
    void sendSteps();
    void runCommand(std::int32_t command);
    void applyShape(std::int32_t command);
    void spectralize();
    void quantise(float q);
    void normalizeRange(bool unipolar);
    void dragStep(const vec2& p);
    void applyTool(std::int32_t s, float v, std::int32_t lo, std::int32_t hi);
    void warp(std::int32_t s, float v);
    void setColourOf(GS_Context* context, std::int32_t slot);
    bool hasColour(std::int32_t slot) const;

    Steps steps{};
    Steps snapshot{};
    std::array<std::int32_t, kMaxSteps> selected{};
    bool selectionActive = false;
    bool pressOutsideSelection = false;
    Steps workbench{};
    Steps workbenchSource{};
    std::int32_t workbenchCount = 0;
    std::int32_t stepCount = 16;
    bool countIsIndex = false;
    std::int32_t stepMode = kBars;
    // No step is marked until a "Meter" value names one within the count.
    std::int32_t markedStep = -1;
    std::int32_t editEnabled = 1;
    std::int32_t hoverStep = -1;
    float stepWidth = 0;
    GS_Rect plotRect{};
    vec2 lastPoint{};
    std::int32_t pressStep = 0;
    std::int32_t lastStep = 0;
    float lastValue = 0;
    std::int32_t anchorStep = -1;
    std::int32_t dragMode = kDrawDrag;
    float wavePhase = 0;
    float waveValue = 0;
    std::array<float, 8> traceX{};
    std::array<float, 8> traceY{};
    GS_PointEditorSettings settings;
    // Polygon room for the stair display, the largest: two points a step and two ends.
    std::array<vec2, 2 * kMaxSteps + 2> polygon{};
    // Lines that a drag step or a drawing would repeat: logged once a gesture or a drawing run.
    GS_LogOnce prepareLine;
    GS_LogOnce commitLine;
    GS_LogOnce warpLine;
    GS_LogOnce stepModeLine;
};
