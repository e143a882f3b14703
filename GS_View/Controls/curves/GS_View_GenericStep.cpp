/*
 * A step-sequence editor control: it holds an array of step values in -1..1, draws the first
 * stepCount of them as stairs, lines or bars, and edits them with mouse drags and a context menu,
 * sending the array back through the "Steps" port after each change. timer() polls the linked
 * parameters: WaveMode switches between the editor and a fading trace of WaveVal against the Meter
 * phase, and Meter otherwise marks one step. Presses copy the array into snapshot, and drags
 * rebuild their result from it. When a selection is active, edits work on the selected steps
 * gathered in order into workbench and then written back, and restoreUnselected() puts the other
 * steps back from snapshot. The Command-drag tool, the clipboard and the Spectralize phase
 * generator live at namespace level, so every instance shares them.
 */
#include "GS_View/Controls/curves/GS_View_GenericStep.h"

#include "GS_View/Controls/common/GS_WholeValue.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_UndoRecords.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_FastRandom.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

namespace {

// The Steps port accepts this one kind, and its descriptor below also carries kStepBytes for the
// array.
constexpr std::int32_t kStepKinds[] = {k_stepArray};
constexpr GS_ViewControl_PortDescriptor kStepPorts[GS_View_GenericStep::kPortCount] = {
    {0, "Steps", 1, kStepKinds, GS_View_GenericStep::kStepBytes},
    {1, "Meter", 1, GS_PortKinds::kMeter},
    {2, "NumSteps", 1, GS_PortKinds::kInteger},
    {3, "StepMode", 1, GS_PortKinds::kInteger},
    {4, "WaveMode", 1, GS_PortKinds::kMeter},
    {5, "WaveVal", 1, GS_PortKinds::kMeter},
};
const FixedString32 kStepColours[] = {"Background", "Border", "Dot", "Line", "Text", "SelectDot", "Meter", "Fill"};
// These indexes address colours[], so their order must match kStepColours, whose eight names go to
// initialize().
enum StepColour { kStepBackground, kStepBorder, kStepDot, kStepLine, kStepText, kStepSelectDot, kStepMeter, kStepFill };
const FixedString32 kStepGraphics[] = {"Background"};

// The Command-drag tool and the clipboard, shared by every step editor of the process.
std::int32_t commandTool = GS_View_GenericStep::kErase;
GS_View_GenericStep::Steps stepClipboard{};
// Paste is offered and acted on only after some editor has run Copy.
bool stepClipboardFilled = false;
// The phases of "Spectralize": a generator of its own, so that nothing else moves them.
std::minstd_rand spectralizePhases;

// Menu titles are indexed by each command's offset from the first command of its group (kRamp,
// kFirstTool, kDeselect, kEvery2nd), so their order must follow the command numbering.
constexpr const char* kShapeTitles[] = {"Ramp", "Triangle", "Sine", "Cosine", "Root", "Quadric"};
constexpr const char* kToolTitles[] = {"Erase", "Scale", "Shift", "Warp", "Fine"};
constexpr const char* kSelectionTitles[] = {"Deselect", "Invert", "Shift Left", "Shift Right"};
constexpr const char* kEveryTitles[] = {"Select every 2nd", "Select every 3rd", "Select every 4th"};
constexpr struct {
    const char* title;
    std::int32_t command;
} kSequenceItems[] = {
    {"Reverse", GS_View_GenericStep::kReverse},       {"Invert", GS_View_GenericStep::kInvert},
    {"Randomize", GS_View_GenericStep::kRandomize},   {"Soften", GS_View_GenericStep::kSoften},
    {"Normalize", GS_View_GenericStep::kNormalize},   {"Make Unipolar", GS_View_GenericStep::kUnipolar},
    {"Straighten", GS_View_GenericStep::kStraighten}, {"Reset", GS_View_GenericStep::kReset},
};
// Grid k belongs to command kQuantise4 + k; quantise() snaps each value to multiples of 1/q above
// -1.
constexpr float kQuantiseGrids[] = {4, 6, 8, 12, 16, 24};
constexpr const char* kQuantiseTitles[] = {"Quantise 4", "Quantise 6", "Quantise 8",
                                           "Quantise 12", "Quantise 16", "Quantise 24"};
// Count item k sends k itself as the NumSteps value, which setParameterValue() looks up in
// kCountTable, so these titles must list that table's entries in order.
constexpr const char* kCountTitles[] = {"2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10",
                                        "11", "12", "16", "24", "32", "48", "64", "96", "128"};

// NaN passes through unchanged and everything else is clamped, e.g. 1.7 becomes 1 and -0.2 stays
// -0.2.
float limitedStepValue(float v) { return std::isnan(v) ? v : std::clamp(v, -1.0f, 1.0f); }

// A step index from a float position that may be anything: far positions stay far, but within
// the integers, and one that is no number is step 0.
std::int32_t stepIndexOf(float position)
{
    if (!std::isfinite(position)) return 0;
    // The ±1e6 bound keeps the conversion to std::int32_t in range for positions far off the plot.
    return wholeValue(std::clamp(position, -1.0e6f, 1.0e6f));
}

// Brought into -1 .. +1 by whole turns of 2, as adding or taking 2 until it lies there would.
float wrappedStepValue(float x)
{
    if (!std::isfinite(x)) return 0.0f;
    // Example: -3.2 needs ceil(2.2 / 2) = 2 turns and becomes 0.8; 2.5 needs one turn on the next
    // line and becomes 0.5.
    if (x < -1.0f) x += 2.0f * std::ceil((-1.0f - x) / 2.0f);
    if (x > 1.0f) x -= 2.0f * std::ceil((x - 1.0f) / 2.0f);
    // The clamp only catches float rounding at the ends, because after the turns x already lies in
    // -1..1.
    return std::clamp(x, -1.0f, 1.0f);
}

}  // namespace

// The control starts with random steps (each one is 2·r − 1 of a GS_FastRandom draw) and sets the
// shared command tool back to Erase, which affects every other step editor too.
GS_View_GenericStep::GS_View_GenericStep(GS_ViewMan* owner, const GS_Rect& rect) : GS_ViewControl(owner, rect)
{
    setLabelName("GenericStep");
    factory = &GS_View_GenericStep::create;
    initialize(0, kPortCount, kStepPorts, 0, nullptr, 8, kStepColours, 1, kStepGraphics, true);
    for (float& s : steps) s = 2.0f * GS_FastRandom::next() - 1.0f;
    commandTool = kErase;
    // A press or hover may come before the first drawing: the plot area is there from the start.
    updatePlotRect();
}

GS_ViewControl* GS_View_GenericStep::create(GS_ViewMan* owner, GS_Rect* rect)
{
    // A null rect gives a control with a default GS_Rect, which boundsChanged() later replaces.
    return new GS_View_GenericStep(owner, rect != nullptr ? *rect : GS_Rect{});
}

const char* GS_View_GenericStep::getTypeName() { return "GenericStep"; }

std::int32_t GS_View_GenericStep::getProperties(GS_PropertyDescriptor* table)
{
    // A null table is answered with 0 properties, and the table is not touched.
    if (table == nullptr) return 0;
    return settings.properties(table);
}

std::int32_t GS_View_GenericStep::getCommandTool() { return commandTool; }

void GS_View_GenericStep::setSpectralizeSeed(std::uint32_t seed) { spectralizePhases.seed(seed); }

// The control edits only with edit mode on and a linked steps array; otherwise draw() shows the
// trace and mouseDown() refuses the press.
bool GS_View_GenericStep::isEditor() const { return editEnabled != 0 && ports[kStepsPort].ParamInfo != nullptr; }

// --- the parameter link -------------------------------------------------------------------------

void GS_View_GenericStep::connectParameterPort(std::int32_t i, GS_parameter* record)
{
    // A NumSteps parameter whose maximum lies strictly between 16 and 32 gives an index into
    // kCountTable rather than a count. countIsIndex is set before the base link, so a Steps link
    // that comes later sees it.
    if (i == kNumStepsPort && record != nullptr)
        countIsIndex = record->maxValue > 16.0f && record->maxValue < 32.0f && portAccepts(i, *record);
    GS_ViewControl::connectParameterPort(i, record);
    // The count follows the array's size unless "NumSteps" gives it; a refused array sets
    // nothing, and a count is always one the control holds.
    if (i == kStepsPort && record != nullptr && ports[kStepsPort].ParamInfo == record && !countIsIndex) {
        // Four bytes a step, e.g. a 64-byte record gives 16 steps. The ParamInfo check skips
        // records the base refused.
        stepCount = std::clamp(recordCopyBytes(kStepsPort) >> 2, 1, kMaxSteps);
        invalidate();
    }
}

// StepMode and NumSteps redraw only when their value changes. An indexed count is clamped to the
// table first, then every count to 1..kMaxSteps, so stepCount never drops below 1.
void GS_View_GenericStep::setParameterValue(std::int32_t i, const void* value)
{
    if (i < 0 || i >= kPortCount || value == nullptr) return;
    if (i == kStepModePort) {
        const std::int32_t mode = wholeValue(readFloat(value));
        if (mode != stepMode) invalidate();
        stepMode = mode;
    } else if (i == kNumStepsPort) {
        std::int32_t n = wholeValue(readFloat(value));
        if (countIsIndex) n = kCountTable[std::clamp(n, 0, kCountTableSize - 1)];
        n = std::clamp(n, 1, kMaxSteps);
        if (n != stepCount) invalidate();
        stepCount = n;
    } else if (i == kStepsPort && value != steps.data() && ports[kStepsPort].ParamInfo != nullptr) {
        const std::int32_t bytes = recordCopyBytes(kStepsPort);
        std::memcpy(steps.data(), value, static_cast<std::size_t>(bytes));
        for (std::int32_t k = 0; k < bytes / 4; ++k) steps[k] = limitedStepValue(steps[k]);
    }
    GS_ViewControl::setParameterValue(i, value);
}

void GS_View_GenericStep::showStepInfo(std::int32_t step)
{
    const GS_parameter* record = ports[kStepsPort].ParamInfo;
    GS_displayInfo* info = viewMan != nullptr && record != nullptr ? viewMan->getDisplayInfo(0) : nullptr;
    if (info == nullptr) return;
    GS_View_Interface* editor = editorInterfaceOf(viewMan);
    info->object = editor != nullptr ? editor->getModuleInfo(record->moduleID) : nullptr;
    GS_STD::sprintf(info->name, "Step Value");
    const std::int32_t k = limitedStep(step);
    GS_STD::sprintf(info->text, "#%d=%.2f", k + 1, 100.0f * steps[k]);
    viewMan->setDisplayInfoState(0, true);
}

// Step arrays skip the base class and go straight to the editor interface under the record's
// ParamID, then the readout is refreshed for the last drawn step. Without a linked array nothing
// is sent.
void GS_View_GenericStep::sendParameterValue(std::int32_t i, const void* value)
{
    if (i != kStepsPort) {
        GS_ViewControl::sendParameterValue(i, value);
        return;
    }
    const GS_parameter* record = ports[kStepsPort].ParamInfo;
    if (record == nullptr) return;
    if (GS_View_Interface* editor = editorInterfaceOf(viewMan)) editor->view_setParameter(record->ParamID, value);
    showStepInfo(lastStep);
}

// Nothing is polled while hidden. A missing WaveMode link means edit mode; a linked one whose
// value cannot be read keeps the current mode.
void GS_View_GenericStep::timer()
{
    if (!isVisible(true)) return;
    bool trace = false;
    if (ports[kWaveModePort].ParamInfo != nullptr) {
        const void* value = getParameterValuePointer(kWaveModePort);
        const std::int32_t v = value != nullptr ? wholeValue(readFloat(value)) : editEnabled;
        if (v != editEnabled) invalidate();
        editEnabled = v;
        trace = v == 0;
    } else {
        editEnabled = 1;
    }
    if (!trace) {
        if (const GS_parameter* meter = ports[kMeterPort].ParamInfo)
            if (const void* value = getParameterValuePointer(kMeterPort)) {
                float m = readFloat(value);
                // A meter above its parameter's maximum counts as the minimum, and a non-finite
                // one as -1, which marks no step.
                if (m > meter->maxValue) m = meter->minValue;
                const std::int32_t marked = std::isfinite(m) ? wholeValue(m) : -1;
                if (marked != markedStep) {
                    markedStep = marked;
                    invalidate();
                }
            }
        // A working editor stops here. The trace (WaveMode 0), or an edit mode with no steps
        // array, falls through and reads Meter as the wave phase.
        if (editEnabled != 0 && ports[kStepsPort].ParamInfo != nullptr) return;
    }
    if (ports[kMeterPort].ParamInfo != nullptr)
        if (const void* value = getParameterValuePointer(kMeterPort)) {
            const float p = readFloat(value);
            // Phase moves under 0.002 cause no redraw. WaveVal is read without a redraw and
            // appears at the next one.
            if (std::fabs(wavePhase - p) > 0.002f) {
                wavePhase = p;
                invalidate();
            }
        }
    if (ports[kWaveValPort].ParamInfo != nullptr)
        if (const void* value = getParameterValuePointer(kWaveValPort)) waveValue = readFloat(value);
}

// --- positions and the work bench ---------------------------------------------------------------

void GS_View_GenericStep::updatePlotRect()
{
    // The plot is the bounds inset by 5 pixels on each side, e.g. a 200×100 control plots in
    // 190×90.
    plotRect = {bounds.x + 5, bounds.y + 5, bounds.width - 10, bounds.height - 10};
}

void GS_View_GenericStep::boundsChanged()
{
    GS_ViewControl::boundsChanged();
    updatePlotRect();
}

// The width is whole pixels, e.g. 190 / 16 = 11.875 gives 11. The result is cached in stepWidth,
// which mouseDown() uses for its grab test.
float GS_View_GenericStep::currentStepWidth()
{
    stepWidth = std::trunc(plotRect.width / static_cast<float>(std::max(stepCount, 1)));
    if (!std::isfinite(stepWidth)) stepWidth = 0;
    return stepWidth;
}

// The clamp needs stepCount ≥ 1, which every place that sets it keeps.
std::int32_t GS_View_GenericStep::limitedStep(std::int32_t step) const { return std::clamp(step, 0, stepCount - 1); }

// Step i starts i whole widths from the plot's left edge. Value +1 maps to the top and -1 to the
// bottom, e.g. with plot y 5 and height 90, 0.5 gives y = 5 + 45 − 22.5 = 27.5.
void GS_View_GenericStep::stepToPoint(std::int32_t i, float& x, float& y)
{
    const float w = currentStepWidth();
    const float h = plotRect.height;
    x = static_cast<float>(i) * w + plotRect.x;
    // A step that is no number (the engine may hand one over) is drawn on the centre line.
    const float value = i >= 0 && i < kMaxSteps ? frameValue(steps[static_cast<std::size_t>(i)]) : 0.0f;
    y = plotRect.y + h / 2 - (h / 2) * value;
}

// This inverts stepToPoint(). The value is not clamped, so a pointer above or below the plot gives
// more than 1 or less than -1, and the step may lie outside 0..stepCount−1.
void GS_View_GenericStep::pointToStep(std::int32_t& step, float& value, float x, float y)
{
    const float w = currentStepWidth();
    const float h = plotRect.height;
    // A plot narrower than one pixel a step has every position on step 0.
    step = w > 0 ? stepIndexOf((x - plotRect.x) / w) : 0;
    value = h > 0 ? (plotRect.y + h / 2 - y) / (h / 2) : 0.0f;
}

// Selected steps (all of them when no selection is active) are gathered from snapshot into packed
// workbench and workbenchSource. Tools change workbench and read the untouched source. Callers
// must refresh snapshot first; handleMenuCommand() and mouseDown() do.
void GS_View_GenericStep::prepareWorkbench()
{
    workbenchCount = 0;
    for (std::int32_t i = 0; i < stepCount; ++i) {
        if (selectionActive && selected[i] == 0) continue;
        workbench[workbenchCount] = snapshot[i];
        workbenchSource[workbenchCount] = snapshot[i];
        ++workbenchCount;
    }
    prepareLine.log("prepareWorkbench - %d samples", workbenchCount);
}

// Gathered values go back to the same selected positions in the same order, so unselected steps
// are never written here.
void GS_View_GenericStep::commitWorkbench()
{
    std::int32_t written = 0;
    for (std::int32_t i = 0; i < stepCount && written < workbenchCount; ++i) {
        if (selectionActive && selected[i] == 0) continue;
        steps[i] = workbench[written++];
    }
    commitLine.log("commitWorkbench - %d samples", written);
}

void GS_View_GenericStep::restoreUnselected()
{
    // This runs over all kMaxSteps, so unselected steps beyond the visible count also return to
    // their snapshot values.
    if (!selectionActive) return;
    for (std::int32_t i = 0; i < kMaxSteps; ++i)
        if (selected[i] == 0) steps[i] = snapshot[i];
}

// --- the menu -----------------------------------------------------------------------------------

void GS_View_GenericStep::sendSteps()
{
    // Menu edits get an undo entry before the change is sent. Mouse drags send without one.
    if (GS_parameter* record = ports[kStepsPort].ParamInfo; record != nullptr && viewMan != nullptr)
        viewMan->addUndoObject(new GS_ViewControl_ParameterUndo(viewMan, "Change Parameter", record, this));
    changeParameterValue(kStepsPort, steps.data());
}

bool GS_View_GenericStep::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // Index 0 is taken as handled without doing anything. The snapshot is taken for every other
    // item, before any command runs, because the workbench and restoreUnselected() read it.
    if (index == 0) return true;
    snapshot = steps;
    if (item == nullptr || item->id.command() != kOwnCommand)
        return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
    // Own items with kEditMenuValue are swallowed, and other own items with a nonzero menu value
    // go to the base class.
    if (menuValue == kEditMenuValue) return true;
    if (menuValue != 0) return GS_ViewControl::handleMenuCommand(where, menuValue, index, item);
    runCommand(item->id.argument());
    prepareLine.end();
    commitLine.end();
    return true;
}

// Command ranges are tested before the switch: shapes, quantise grids, tools, counts and every-nth
// selection. Cases that break end with restoreUnselected() and sendSteps(). Cases that return
// either need no restore, because the workbench writes only selected steps, or send nothing at
// all.
void GS_View_GenericStep::runCommand(std::int32_t command)
{
    const std::int32_t n = stepCount;
    const bool countItems = ports[kNumStepsPort].ParamInfo != nullptr && countIsIndex;
    if (command >= kRamp && command <= kQuadric) {
        applyShape(command);
        return;
    }
    if (command >= kQuantise4 && command <= kQuantise24) {
        quantise(kQuantiseGrids[command - kQuantise4]);
        return;
    }
    if (command >= kFirstTool && command <= kLastTool) {
        commandTool = command - kFirstTool;
        return;
    }
    if (command >= kFirstCount && command <= kLastCount) {
        if (!countItems) return;
        // The item's offset is sent as an index into kCountTable, and count items act only when
        // NumSteps is an indexed count.
        const float v = static_cast<float>(command - kFirstCount);
        if (viewMan != nullptr)
            viewMan->addUndoObject(new GS_ViewControl_ParameterUndo(viewMan, "Change Parameter",
                                                                    ports[kNumStepsPort].ParamInfo, this));
        changeParameterValue(kNumStepsPort, &v);
        return;
    }
    if (command >= kEvery2nd && command <= kEvery4th) {
        const std::int32_t m = command - kEvery2nd + 2;
        // m is 2..4, and steps 0, m, 2m… are selected, e.g. every 3rd among 8 selects 0, 3 and 6.
        for (std::int32_t i = 0; i < n; ++i) selected[i] = i % m == 0 ? 1 : 0;
        selectionActive = true;
        invalidate();
        return;
    }
    switch (command) {
    case kCopy:
        // Steps past the count are copied as 0, so pasting into a longer editor fills the extra
        // steps with 0.
        for (std::int32_t i = 0; i < kMaxSteps; ++i) stepClipboard[i] = i < n ? steps[i] : 0.0f;
        stepClipboardFilled = true;
        return;
    case kPaste:
        if (!stepClipboardFilled) return;
        steps = stepClipboard;
        sendSteps();
        return;
    case kSpectralize:
        if (countItems) spectralize();
        return;
    case kDeselect:
    case kInvertSelection:
    case kSelectionLeft:
    case kSelectionRight:
        if (!selectionActive) return;
        if (command == kDeselect) {
            for (std::int32_t i = 0; i < n; ++i) selected[i] = 0;
            selectionActive = false;
        } else if (command == kInvertSelection) {
            for (std::int32_t i = 0; i < n; ++i) selected[i] = 1 - selected[i];
        } else if (command == kSelectionLeft) {
            // Left rotates the flags of the visible steps one place with wrap-around, so step 0's
            // flag moves to step n−1. Right rotates the other way.
            std::rotate(selected.begin(), selected.begin() + 1, selected.begin() + n);
        } else {
            std::rotate(selected.begin(), selected.begin() + (n - 1), selected.begin() + n);
        }
        invalidate();
        return;
    case kRandomize:
        // Each step moves by up to ±0.5 and is clamped into -1..1, and this covers all kMaxSteps.
        for (float& s : steps) s = std::min(1.0f, std::max(-1.0f, s + (GS_FastRandom::next() - 0.5f)));
        break;
    case kSoften: {
        const Steps before = steps;
        for (std::int32_t i = 1; i < kMaxSteps - 1; ++i)
            steps[i] = (before[i - 1] + before[i + 1]) * 0.2f + before[i] * 0.6f;
        break;
    }
    case kNormalize:
    case kUnipolar:
        normalizeRange(command == kUnipolar);
        break;
    case kStraighten: {
        if (n < 2) return;
        prepareWorkbench();
        const std::int32_t m = workbenchCount;
        if (m > 1) {
            // The gathered steps become a straight line from the first to the last, e.g. 0, x, 1
            // give slope 0.5 and then 0, 0.5, 1. A single gathered step is left unchanged.
            const float slope = (workbench[m - 1] - workbench[0]) / static_cast<float>(m - 1);
            float y = workbench[0];
            for (std::int32_t j = 1; j < m; ++j) workbench[j] = (y += slope);
        }
        commitWorkbench();
        sendSteps();
        return;
    }
    case kReset:
        steps.fill(0.0f);
        break;
    case kReverse: {
        prepareWorkbench();
        const std::int32_t m = workbenchCount;
        // Reverse order is read from workbenchSource, so no value is overwritten before it is
        // read.
        for (std::int32_t j = 0; j < m; ++j) workbench[j] = workbenchSource[m - 1 - j];
        commitWorkbench();
        sendSteps();
        return;
    }
    case kInvert:
        for (float& s : steps) s = -s;
        break;
    default:
        return;  // a number the menu does not offer
    }
    restoreUnselected();
    sendSteps();
}

// Ramp, Root and Quadric run x from 0 to exactly 1 over the steps, e.g. five ramp steps give -1,
// -0.5, 0, 0.5, 1. The periodic shapes stop one step short of a full cycle, so four sine steps
// give 0, 1, 0, -1.
void GS_View_GenericStep::applyShape(std::int32_t command)
{
    const std::int32_t n = stepCount;
    const bool reachesOne = command == kRamp || command == kRoot || command == kQuadric;
    // One step has nowhere to go: its position stays at 0.
    const float d = reachesOne ? (n > 1 ? 1.0f / static_cast<float>(n - 1) : 0.0f) : 1.0f / static_cast<float>(n);
    constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
    float x = 0;
    for (std::int32_t i = 0; i < n; ++i, x += d) {
        float s = 0;
        switch (command) {
        case kRamp: s = 2 * x - 1; break;
        case kTriangle: s = 1 - 2 * std::fabs(1 - 2 * x); break;
        case kSine: s = std::sin(kTwoPi * x); break;
        case kCosine: s = -std::cos(kTwoPi * x); break;
        case kRoot: s = 2 * std::sqrt(x) - 1; break;
        default: s = 2 * x * x - 1; break;
        }
        steps[i] = s;
    }
    // The shape repeats through the rest of the array, so a later, larger count shows it again
    // rather than stale values.
    for (std::int32_t j = n; j < kMaxSteps; ++j) steps[j] = steps[j % n];
    restoreUnselected();
    sendSteps();
}

// The first kMaxSteps/2 steps act as amplitudes of harmonics 1, 2, 3… Each harmonic gets one of
// 128 phases from the shared generator and is summed into kMaxSteps points, and the result is
// scaled so its peak reaches ±1. Sums whose peak is at most 0.001 are left unscaled.
void GS_View_GenericStep::spectralize()
{
    // The count is set to the full array here, and NumSteps is then set to the last count-table
    // index below, which must name the same count.
    stepCount = kMaxSteps;
    Steps a{};
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    for (std::int32_t k = 0; k < kMaxSteps / 2; ++k) {
        const double phase = kTwoPi * static_cast<double>(spectralizePhases() % 128) / 128.0;
        const double amplitude = steps[k];
        for (std::int32_t i = 0; i < kMaxSteps; ++i)
            a[i] = static_cast<float>(a[i] + amplitude * std::sin(kTwoPi * (k + 1) * i / 128.0 + phase));
    }
    float peak = 0;
    for (float v : a) peak = std::max(peak, std::fabs(v));
    if (peak > 0.001f)
        for (float& v : a) v /= peak;
    steps = a;
    restoreUnselected();
    sendSteps();
    const float lastIndex = static_cast<float>(kCountTableSize - 1);
    changeParameterValue(kNumStepsPort, &lastIndex);
    if (viewMan != nullptr) viewMan->checkUndoObjects();
    invalidate();
}

void GS_View_GenericStep::quantise(float q)
{
    // Example with q = 4: 0.3 gives trunc(1.3·4 + 0.5) = 5, so 5/4 − 1 = 0.25. This covers all
    // kMaxSteps, and selection is ignored.
    for (float& s : steps) s = std::trunc((s + 1) * q + 0.5f) / q - 1;
    sendSteps();
}

void GS_View_GenericStep::normalizeRange(bool unipolar)
{
    // The range is taken over the visible selected steps. When every considered step is equal (lo
    // == hi) it returns before dividing by zero.
    float lo = 1, hi = -1;
    for (std::int32_t i = 0; i < stepCount; ++i) {
        if (selectionActive && selected[i] == 0) continue;
        lo = std::min(lo, steps[i]);
        hi = std::max(hi, steps[i]);
    }
    if (lo == hi) return;
    const float c = (lo + hi) * 0.5f;
    const float g = (unipolar ? 1.0f : 2.0f) / (hi - lo);
    // Bipolar maps lo..hi onto -1..1, and unipolar onto 0..1. E.g. lo −0.2 and hi 0.6 give c = 0.2
    // and g = 2.5, so −0.2 becomes −1. Every visible step is written, and runCommand() restores
    // the unselected ones afterwards.
    for (std::int32_t i = 0; i < stepCount; ++i) steps[i] = (steps[i] - c) * g + (unipolar ? 0.5f : 0.0f);
}

// --- the mouse ----------------------------------------------------------------------------------

bool GS_View_GenericStep::mouseDown(vec2* where, std::uint32_t modifiers)
{
    // The plot is refreshed so a press before any draw or resize still maps correctly.
    if (where == nullptr || !isEditor()) return false;
    updatePlotRect();
    // Control opens the context menu, and the press counts as handled only when the menu returns
    // nonzero. dragMode kMenuGesture keeps the following drag and release from editing.
    if ((modifiers & GS_Modifiers::kControl) != 0) {
        if (viewMan == nullptr) return false;
        dragMode = kMenuGesture;
        viewMan->beginMenu(this, where, 0);
        auto item = [&](std::int32_t menu, std::int32_t command, const char* title, std::uint32_t flags = 0) {
            viewMan->addMenuItem(menu, ownCommand(command), title, nullptr, flags, nullptr);
        };
        auto separator = [&] { viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr); };
        const bool countItems = ports[kNumStepsPort].ParamInfo != nullptr && countIsIndex;
        item(0, kCopy, "Copy");
        if (stepClipboardFilled) item(0, kPaste, "Paste");
        separator();
        const std::int32_t shapes = viewMan->addSubMenu(0, "Shapes", nullptr, false);
        for (std::int32_t k = 0; k < 6; ++k) item(shapes, kRamp + k, kShapeTitles[k]);
        if (countItems) item(shapes, kSpectralize, "Spectralize");
        separator();
        const std::int32_t tools = viewMan->addSubMenu(0, "Cmd-Draw", nullptr, false);
        for (std::int32_t k = 0; k < 5; ++k)
            item(tools, kFirstTool + k, kToolTitles[k], GS_Menu::checkableFlags(commandTool == k));
        const std::int32_t selection = viewMan->addSubMenu(0, "Selection", nullptr, false);
        if (selectionActive)
            for (std::int32_t k = 0; k < 4; ++k) item(selection, kDeselect + k, kSelectionTitles[k]);
        for (std::int32_t k = 0; k < 3; ++k) item(selection, kEvery2nd + k, kEveryTitles[k]);
        for (const auto& entry : kSequenceItems) item(0, entry.command, entry.title);
        separator();
        for (std::int32_t k = 0; k < 6; ++k) item(0, kQuantise4 + k, kQuantiseTitles[k]);
        if (countItems) {
            separator();
            for (std::int32_t k = 0; k < kCountTableSize; ++k) item(0, kFirstCount + k, kCountTitles[k]);
        }
        separator();
        addParameterMenuItems(0);
        return viewMan->runMenu(0, 0) != 0;
    }

    dragMode = kDrawDrag;
    anchorStep = -1;
    lastPoint = *where;
    // In Lines mode the pointer is moved half a step right before it is mapped to a step, both
    // here and while drawing.
    if (stepMode == kLines) lastPoint.x += 0.5f * currentStepWidth();
    pointToStep(lastStep, lastValue, lastPoint.x, where->y);
    pressStep = hoverStep = lastStep;

    // Shift selects. The first press starts a new selection holding just the pressed step, and
    // pressing a selected step clears it and turns the drag into deselection. Shift-presses take
    // no snapshot.
    if ((modifiers & GS_Modifiers::kShift) != 0) {
        dragMode = kSelectDrag;
        const std::int32_t s = limitedStep(lastStep);
        if (!selectionActive) {
            selected.fill(0);
            selected[s] = 1;
            selectionActive = true;
        } else if (selected[s] != 0) {
            selected[s] = 0;
            dragMode = kDeselectDrag;
        }
        invalidate();
        return true;
    }
    snapshot = steps;
    if ((modifiers & GS_Modifiers::kOption) != 0) {
        dragMode = kLineDrag;
        return true;
    }
    if ((modifiers & GS_Modifiers::kCommand) != 0) {
        dragMode = kToolDrag;
        return true;
    }
    // In Bars mode a press near the marked step grabs it. Wide bars (6 px and more) need a press
    // on that step exactly; narrow ones accept 4 steps either side when the value is within 0.5.
    // anchorStep then keeps the whole drag on that step.
    if (stepMode == kBars && markedStep >= 0 && markedStep < stepCount) {
        const std::int32_t d = std::abs(lastStep - markedStep);
        const bool grabs = stepWidth >= 6 ? d < 1
                                          : d < 5 && std::fabs(lastValue - steps[markedStep]) < 0.5f;
        if (grabs) anchorStep = lastStep = markedStep;
    }
    // A press on an unselected step writes nothing. mouseUp() drops the selection if the release
    // is on the same step and the pointer never left it.
    if (selectionActive && selected[limitedStep(lastStep)] == 0) {
        pressOutsideSelection = true;
        return true;
    }
    if (lastStep >= 0 && lastStep < stepCount) {
        // The press sets its step at once and sends only when the value changes.
        const float v = std::clamp(lastValue, -1.0f, 1.0f);
        if (v != steps[lastStep]) {
            steps[lastStep] = v;
            changeParameterValue(kStepsPort, steps.data());
        }
    }
    return true;
}

// dragStep serves both mouseDrag() and mouseUp(). Select and draw drags move lastStep and
// lastValue along. Line and tool drags keep the values from the press and rebuild from snapshot
// each time.
void GS_View_GenericStep::dragStep(const vec2& p)
{
    if (dragMode == kMenuGesture) return;
    std::int32_t under;
    float underValue;
    pointToStep(under, underValue, p.x, p.y);
    if (pressOutsideSelection && under != pressStep) pressOutsideSelection = false;
    bool restore = selectionActive;
    const std::int32_t n = stepCount;

    switch (dragMode) {
    case kSelectDrag:
    case kDeselectDrag: {
        const std::int32_t s = limitedStep(under);
        const std::int32_t from = limitedStep(lastStep);
        // The range always runs from the pressed step to the current one, because select drags do
        // not move lastStep.
        for (std::int32_t i = std::min(s, from); i <= std::max(s, from); ++i)
            selected[i] = dragMode == kSelectDrag ? 1 : 0;
        hoverStep = s;
        invalidate();
        return;  // a selection sends nothing
    }
    case kDrawDrag: {
        lastPoint = p;
        if (stepMode == kLines) lastPoint.x += 0.5f * currentStepWidth();
        std::int32_t s;
        float v;
        pointToStep(s, v, lastPoint.x, p.y);
        hoverStep = s;
        if (anchorStep >= 0) s = anchorStep;
        // Fast moves skip steps, so the steps in between get a straight line from the previous
        // point. E.g. last step 2 at 0 and now step 5 at 0.6 give 0, 0.2, 0.4, 0.6. Steps outside
        // the count are skipped.
        if (s == lastStep) {
            if (s >= 0 && s < n) steps[s] = limitedStepValue(v);
        } else {
            const std::int32_t lower = std::min(s, lastStep);
            const std::int32_t higher = std::max(s, lastStep);
            const float lowerValue = lower == s ? v : lastValue;
            const float higherValue = lower == s ? lastValue : v;
            const float slope = (higherValue - lowerValue) / static_cast<float>(higher - lower);
            for (std::int32_t i = std::max(lower, 0); i <= std::min(higher, n - 1); ++i)
                steps[i] = limitedStepValue(lowerValue + static_cast<float>(i - lower) * slope);
        }
        lastStep = s;
        lastValue = v;
        break;
    }
    case kLineDrag:
    case kToolDrag: {
        const std::int32_t s = limitedStep(under);
        const float v = underValue;
        const std::int32_t lo = std::min(s, lastStep);
        const std::int32_t hi = std::max(s, lastStep);
        hoverStep = s;
        // Steps outside the pressed..current span return to their snapshot values, so shrinking
        // the drag undoes what it left behind.
        for (std::int32_t i = 0; i < kMaxSteps; ++i)
            if (i < lo || i > hi) steps[i] = snapshot[i];
        if (dragMode == kToolDrag) {
            applyTool(s, v, lo, hi);
        } else if (lo == hi) {
            if (lo >= 0 && lo < kMaxSteps) steps[lo] = v;
        } else {
            // The pressed step may lie outside the steps: only those within them are written.
            const float dt = 1.0f / static_cast<float>(hi - lo);
            const bool rightwards = s > lastStep;
            // t starts at the pressed end, so the line runs from the press value (lastValue) to
            // the pointer value in either direction.
            float t = rightwards ? 0.0f : 1.0f;
            for (std::int32_t d = 0; d <= hi - lo; ++d, t += rightwards ? dt : -dt)
                if (lo + d >= 0 && lo + d < n) steps[lo + d] = lastValue + (v - lastValue) * t;
        }
        break;
    }
    default:
        return;
    }
    // Every step is clamped before it is sent, and the unselected ones are restored when a
    // selection was active at the start of the call.
    for (float& s : steps) s = limitedStepValue(s);
    if (restore) restoreUnselected();
    changeParameterValue(kStepsPort, steps.data());
}

// s and v are the pointer's step and value. lastValue and pressStep still hold the press, because
// tool drags never update them.
void GS_View_GenericStep::applyTool(std::int32_t s, float v, std::int32_t lo, std::int32_t hi)
{
    const std::int32_t n = stepCount;
    switch (commandTool) {
    case kErase:
        for (std::int32_t i = std::max(lo, 0); i <= std::min(hi, n - 1); ++i) steps[i] = 0;
        break;
    case kScale: {
        // The factor is 1 plus the vertical travel, e.g. a drag from 0 up to 0.5 multiplies every
        // visible snapshot step by 1.5.
        const float f = v + 1 - lastValue;
        for (std::int32_t i = 0; i < n; ++i) steps[i] = snapshot[i] * f;
        break;
    }
    case kShift: {
        prepareWorkbench();
        const std::int32_t m = workbenchCount;
        if (m == 0) break;
        // k0 is the step offset folded into 0..m−1, e.g. with m = 8, press 2 and pointer 5 it is
        // 5, so gathered slot 3 takes source slot 0 and the content moves 3 steps right. The
        // vertical travel is added with wrap-around.
        const std::int32_t k0 = ((pressStep - s) % m + m) % m;
        for (std::int32_t j = 0; j < m; ++j)
            workbench[j] = wrappedStepValue(workbenchSource[(k0 + j) % m] + (v - lastValue));
        commitWorkbench();
        break;
    }
    case kWarp:
        warp(s, v);
        break;
    case kFine: {
        const float d = v - lastValue;
        // The snapshot is taken in hundredths and truncated toward zero after the travel d is
        // added, e.g. 0.5 with d 1.2 gives trunc(51.2) = 51, which is 0.51. A full-height drag
        // moves values by only about 0.01–0.02.
        for (std::int32_t i = 0; i < n; ++i) steps[i] = std::trunc(snapshot[i] * 100 + d) * 0.01f;
        break;
    }
    default:
        break;
    }
}

// Values and positions are both bent by powers chosen so that the pressed point lands under the
// pointer.
void GS_View_GenericStep::warp(std::int32_t s, float v)
{
    prepareWorkbench();
    const std::int32_t m = workbenchCount;
    auto limited = [](double x) { return std::max(std::min(x, 0.9999), 0.0001); };
    const double a = limited(v * 0.5 + 0.5);
    const double b = limited(lastValue * 0.5 + 0.5);
    // With b the press value and a the pointer value mapped to 0..1, e = log a / log b makes b^e =
    // a. A step at the press value therefore ends at the pointer value, e.g. press 0 and pointer
    // 0.5 give e ≈ 0.415, so 0 becomes 0.5. Equal values give e = 1.
    const double e = std::log(a) / std::log(b);
    const double x1 = limited(static_cast<double>(pressStep) / stepCount);
    const double x2 = limited(static_cast<double>(s) / stepCount);
    // Likewise x2^warpPhase = x1, so with no selection the content at the pressed step appears at
    // the pointer's step. The limits keep every logarithm finite and non-zero.
    const double warpPhase = std::log(x1) / std::log(x2);
    warpLine.log("warpPhase %f - %d sampels", warpPhase, m);
    // One gathered step has only the position 0.
    const double dt = m > 1 ? 1.0 / (m - 1) : 0.0;
    double t = 0;
    for (std::int32_t j = 0; j < m; ++j, t += dt) {
        double p = std::pow(t, warpPhase) * (m - 1);
        // !(p >= 0) also catches NaN. The source is sampled with linear interpolation between
        // neighbouring gathered values.
        if (!(p >= 0)) p = 0;
        if (p >= m) p = m - 1;
        const auto i0 = static_cast<std::int32_t>(p);
        const double f = p - i0;
        const std::int32_t i1 = i0 + 1 < m ? i0 + 1 : m - 1;
        const double y = workbenchSource[i0] + (workbenchSource[i1] - workbenchSource[i0]) * f;
        workbench[j] = static_cast<float>(2 * std::pow((y + 1) * 0.5, e) - 1);
    }
    commitWorkbench();
}

void GS_View_GenericStep::mouseDrag(vec2* where, std::uint32_t)
{
    if (where != nullptr) dragStep(*where);
}

void GS_View_GenericStep::mouseUp(vec2* where, std::uint32_t)
{
    // A deselect drag keeps the selection active only if some flag is still set.
    if (dragMode == kDeselectDrag)
        selectionActive = std::any_of(selected.begin(), selected.end(), [](std::int32_t f) { return f != 0; });
    if (where != nullptr) {
        // The release point is applied like one last drag move before the press state is cleared.
        dragStep(*where);
        std::int32_t under;
        float underValue;
        pointToStep(under, underValue, where->x, where->y);
        if (pressOutsideSelection && under == pressStep) selectionActive = false;
    }
    pressOutsideSelection = false;
    // dragMode returns to kDrawDrag, so a later drag without a press behaves as drawing. The log
    // lines opened during the gesture are closed.
    dragMode = kDrawDrag;
    prepareLine.end();
    commitLine.end();
    warpLine.end();
}

void GS_View_GenericStep::mouseWheel(std::int32_t, std::uint32_t) {}

// Entering acts like a hover and is always reported as handled.
bool GS_View_GenericStep::mouseEnter(vec2* where)
{
    mouseOver(where);
    return true;
}

// Hover shows the clamped step's value in the display info and redraws only when the hovered step
// changes.
void GS_View_GenericStep::mouseOver(vec2* where)
{
    if (where == nullptr) return;
    updatePlotRect();
    std::int32_t s;
    float v;
    pointToStep(s, v, where->x, where->y);
    s = limitedStep(s);
    showStepInfo(s);
    if (s != hoverStep) {
        hoverStep = s;
        invalidate();
    }
}

// -1 marks no hovered step. The early return avoids repeated redraws on repeated exits.
void GS_View_GenericStep::mouseExit()
{
    if (hoverStep == -1) return;
    hoverStep = -1;
    invalidate();
}

// --- drawing ------------------------------------------------------------------------------------

bool GS_View_GenericStep::hasColour(std::int32_t slot) const { return colours[slot] != nullptr; }

// Callers check hasColour() first. A null slot means that element is not drawn.
void GS_View_GenericStep::setColourOf(GS_Context* context, std::int32_t slot) { context->setColour(colours[slot]); }

// The background, border, optional graphic and centre line come first. The border is inset by half
// a pixel so the 0.8-wide stroke stays inside the bounds.
void GS_View_GenericStep::draw(GS_Context* context)
{
    if (context == nullptr) return;
    updatePlotRect();
    const GS_Rect& b = bounds;
    if (hasColour(kStepBackground)) {
        setColourOf(context, kStepBackground);
        context->fillRect(b);
    }
    if (hasColour(kStepBorder)) {
        setColourOf(context, kStepBorder);
        context->strokeRect({b.x + 0.5f, b.y + 0.5f, b.width - 1, b.height - 1}, 0.8f);
    }
    if (graphics[0] != nullptr) graphics[0]->drawSimple(context, b, 1.0f);
    if (hasColour(kStepDot)) {
        setColourOf(context, kStepDot);
        const float c = b.y + 2.5f + (b.height - 5) / 2;
        context->drawLine({b.x + 2.5f, c}, {b.x + 2.5f + (b.width - 5), c}, 0.5f);
    }
    if (isEditor()) {
        switch (stepMode) {
        case kStairs: drawStairs(context); break;
        case kLines: drawLines(context); break;
        case kBars: drawBars(context); break;
        // An unknown step mode draws no steps and leaves its log line open, so later draws add no
        // new entries until a known mode ends it.
        default: stepModeLine.log("unknown step mode in generic Step view"); return;
        }
        stepModeLine.end();
        return;
    }
    if (!hasColour(kStepDot)) return;
    // Trace mode keeps a history that moves one place per draw, not per timer tick, with slot 0
    // the newest.
    for (std::size_t i = traceX.size() - 1; i > 0; --i) {
        traceX[i] = traceX[i - 1];
        traceY[i] = traceY[i - 1];
    }
    float lo = -1, hi = 1;
    if (const GS_parameter* wave = ports[kWaveValPort].ParamInfo) {
        lo = wave->minValue;
        hi = wave->maxValue;
    }
    // A range that is empty (or no range) has no height to scale by: the default one stands in.
    if (!(hi - lo != 0) || !std::isfinite(hi - lo)) {
        lo = -1;
        hi = 1;
    }
    const float H = b.height - 5;
    // base is the zero line of the WaveVal range, e.g. -1..1 puts it mid-height and 0..1 at the
    // bottom.
    const float base = b.y + 2.5f + H * hi / (hi - lo);
    traceX[0] = b.x + 2.5f + (b.width - 5) * frameValue(wavePhase);
    traceY[0] = base - H * frameValue(waveValue) / (hi - lo);
    const GS_Colour* dot = colours[kStepDot];
    float alpha = dot->getAlpha();
    // Older lines fade by 0.7 per slot from the dot colour's alpha. Slots with x 0 have not been
    // filled yet and are skipped.
    for (std::size_t i = 1; i < traceX.size(); ++i) {
        alpha *= 0.7f;
        context->setColourRGBA(dot->getRed(), dot->getGreen(), dot->getBlue(), alpha);
        if (traceX[i] != 0) context->drawLine({traceX[i], base}, {traceX[i], traceY[i]}, 2.0f);
    }
    setColourOf(context, kStepDot);
    context->drawLine({traceX[0], base}, {traceX[0], traceY[0]}, 2.0f);
}

// Dots whose square falls outside the bounds are skipped. With no selection the marked step uses
// the meter colour. Selected steps use the select colour, which the meter colour replaces when it
// is set.
void GS_View_GenericStep::drawDot(GS_Context* context, std::int32_t i)
{
    float x, y;
    stepToPoint(i, x, y);
    const float r = settings.dotSize / 2;
    const GS_Rect square{x - r, y - r, settings.dotSize, settings.dotSize};
    const GS_Rect& b = bounds;
    if (dotOutside(square, b)) return;
    setColourOf(context, kStepDot);
    if (i == markedStep && !selectionActive && hasColour(kStepMeter)) setColourOf(context, kStepMeter);
    if (selectionActive && isSelected(i)) {
        if (hasColour(kStepSelectDot)) setColourOf(context, kStepSelectDot);
        if (hasColour(kStepMeter)) setColourOf(context, kStepMeter);
    }
    if (settings.dotShape == GS_PointEditorSettings::kCircle) context->fillCircle({x, y}, r);
    else context->fillRect(square);
}

// The fill polygon is base-left, then the left and right top corners of each step, then
// base-right, so it needs room for 2·stepCount + 2 points.
void GS_View_GenericStep::drawStairs(GS_Context* context)
{
    const std::int32_t n = stepCount;
    const float base = std::trunc(plotRect.height) * 0.5f + plotRect.y + 0.5f;
    const float w = currentStepWidth();
    float x = 0, y = 0;
    if (hasColour(kStepFill)) {
        std::int32_t count = 0;
        polygon[count++] = {plotRect.x, base};
        for (std::int32_t i = 0; i < n; ++i) {
            stepToPoint(i, x, y);
            polygon[count++] = {x + 0.5f, y + 0.5f};
            polygon[count++] = {x + 0.5f + w, y + 0.5f};
        }
        polygon[count++] = {x + 0.5f + w, base};
        setColourOf(context, kStepFill);
        context->fillPath(polygon.data(), count, nullptr);
    }
    if (hasColour(kStepLine)) {
        setColourOf(context, kStepLine);
        float height = base;
        // Each step draws a riser from the previous height, then its tread. A final riser takes
        // the last step back down to the centre line.
        for (std::int32_t i = 0; i < n; ++i) {
            stepToPoint(i, x, y);
            context->drawLine({x + 0.5f, height}, {x + 0.5f, y + 0.5f}, settings.lineWidth);
            context->drawLine({x + 0.5f, y + 0.5f}, {x + 0.5f + w, y + 0.5f}, settings.lineWidth);
            height = y + 0.5f;
        }
        context->drawLine({x + 0.5f + w, height}, {x + 0.5f + w, base}, settings.lineWidth);
    }
    if (hasColour(kStepDot))
        for (std::int32_t i = 0; i < n; ++i) drawDot(context, i);
}

// Each step's point sits at its left edge, and the outline then runs past the last step to step
// 0's height, so the loop back to the start is shown. The fill needs stepCount + 3 points.
void GS_View_GenericStep::drawLines(GS_Context* context)
{
    const std::int32_t n = stepCount;
    const float base = std::trunc(plotRect.height) * 0.5f + plotRect.y + 0.5f;
    const float w = currentStepWidth();
    float x0 = 0, y0 = 0, x = 0, y = 0;
    stepToPoint(0, x0, y0);
    if (hasColour(kStepFill)) {
        std::int32_t count = 0;
        polygon[count++] = {plotRect.x, base};
        for (std::int32_t i = 0; i < n; ++i) {
            stepToPoint(i, x, y);
            polygon[count++] = {x, y + 0.5f};
        }
        polygon[count++] = {x + w, y0 + 0.5f};
        polygon[count++] = {x + w, base};
        setColourOf(context, kStepFill);
        context->fillPath(polygon.data(), count, nullptr);
    }
    if (hasColour(kStepLine)) {
        setColourOf(context, kStepLine);
        vec2 previous{x0 + 0.5f, y0 + 0.5f};
        for (std::int32_t i = 1; i < n; ++i) {
            stepToPoint(i, x, y);
            const vec2 point{x + 0.5f, y + 0.5f};
            context->drawLine(previous, point, settings.lineWidth);
            previous = point;
        }
        stepToPoint(n - 1, x, y);
        context->drawLine(previous, {x + 0.5f + w, y0 + 0.5f}, settings.lineWidth);
    }
    if (hasColour(kStepDot))
        for (std::int32_t i = 0; i < n; ++i) drawDot(context, i);
}

// Bars grow from the centre line to each value, with half-pixel offsets that keep the ends off the
// centre pixel. The hovered bar uses the meter colour, then the marked-step and selection rules
// override it.
void GS_View_GenericStep::drawBars(GS_Context* context)
{
    const std::int32_t n = stepCount;
    const float cy = std::trunc(plotRect.height) * 0.5f + plotRect.y;
    const float w = currentStepWidth();
    float x = 0, y = 0;
    if (hasColour(kStepLine)) {
        for (std::int32_t i = 0; i < n; ++i) {
            stepToPoint(i, x, y);
            const float X = x + 0.5f;
            const float from = y < cy ? cy + 0.5f : cy - 0.5f;
            const float to = y < cy ? y - 0.5f : y + 0.5f;
            setColourOf(context, i == hoverStep ? kStepMeter : kStepLine);
            if (i == markedStep && !selectionActive && hasColour(kStepMeter)) setColourOf(context, kStepMeter);
            if (selectionActive && isSelected(i)) {
                if (hasColour(kStepSelectDot)) setColourOf(context, kStepSelectDot);
                if (hasColour(kStepMeter)) setColourOf(context, kStepMeter);
            }
            // Bars 3 px or wider are floor(w − 1) thick and start at the step's left pixel,
            // leaving a one-pixel gap to the next bar. Narrower steps get 1 px lines.
            if (w >= 3) {
                const float width = std::floor(w - 1);
                const float at = std::floor(X) + width / 2;
                context->drawLine({at, from}, {at, to}, width);
            } else {
                context->drawLine({X, from}, {X, to}, 1.0f);
            }
        }
    }
    if (hasColour(kStepDot)) {
        for (std::int32_t i = 0; i < n; ++i) {
            stepToPoint(i, x, y);
            if (i == markedStep && hasColour(kStepMeter)) setColourOf(context, kStepMeter);
            else if (i != markedStep) setColourOf(context, kStepDot);
            // Each dot is a 3×3 square around the value's pixel, filled four times over.
            const GS_Rect square{std::trunc(x) - 1, std::trunc(y) - 1, 3, 3};
            for (int pass = 0; pass < 4; ++pass) context->fillRect(square);
        }
    }
}
