// The step editor: its starting state, the count from "NumSteps" or the array's size, values
// arriving from the engine, the meter and wave ports on the timer, the menu's edit operations
// with what each sends and records for undo, freehand, line and tool drags and Shift
// selections on the default 132 × 68 control, the three displays and the wave trace, and the
// refusals: an array larger than the control holds, counts and indexes beyond its table, and
// presses before "Steps" is bound.
#include "GS_View/Controls/curves/GS_View_GenericStep.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_UndoRecords.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_FastRandom.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using Step = GS_View_GenericStep;
constexpr float kStepNaN = std::numeric_limits<float>::quiet_NaN();

// A view manager that keeps the titles of the undo records handed to it.
class StepUndoViewMan : public gs::test::EditorRootsViewMan {
public:
    using EditorRootsViewMan::EditorRootsViewMan;
    void addUndoObject(GS_UndoObject* record) override
    {
        undoTitles.emplace_back(record != nullptr ? record->getName() : "");
        EditorRootsViewMan::addUndoObject(record);
    }
    std::vector<std::string> undoTitles;
};

// A parent that counts the wheel steps its children pass on.
class StepWheelCatcher : public GS_ViewControl {
public:
    using GS_ViewControl::GS_ViewControl;
    const char* getTypeName() override { return "WheelCatcher"; }
    void mouseWheel(std::int32_t steps, std::uint32_t) override { caught += steps; }
    std::int32_t caught = 0;
};

// The default control at (0, 0): plot area (5, 5, 122, 58), centre 34, half height 29. The view
// manager hands positions over in whole pixels, so the heights the tests press at are whole.
constexpr float kStepCentre = 34;
constexpr float kStepHalf = 29;
float stepYOf(float value) { return kStepCentre - kStepHalf * value; }

class StepFixture : public gs::test::ControlFixture<gs::test::FakeView, StepUndoViewMan> {
protected:
    // Declares "Steps" of `bytes` and the other five ports' parameters; "NumSteps" ranges
    // 0 .. countMaximum.
    void declare(float bytes = 512, float countMaximum = 128)
    {
        steps = view->addParameter(module, "Steps", "Step Array", k_stepArray, 0, bytes, 0);
        meter = view->addParameter(module, "Pos", "Position", k_meter, 2, 15, 0);
        count = view->addParameter(module, "Num", "Step Count", k_int, 0, countMaximum, 16);
        mode = view->addParameter(module, "Mode", "Step Mode", k_int, 0, 2, 2);
        waveMode = view->addParameter(module, "WMode", "Wave Mode", k_meter, 0, 1, 1);
        waveValue = view->addParameter(module, "WVal", "Wave Value", k_meter, 0, 1, 0);
    }
    // The control at `rect` with "Steps" bound (count from its size), values set to `first`
    // (the others 0) and the writes of the set-up forgotten.
    Step* editor(const std::vector<float>& first = {}, GS_Rect rect = {0, 0, 132, 68})
    {
        if (steps < 0) declare();
        Step* c = place<Step>("GenericStep", rect, steps);
        if (c == nullptr) return nullptr;
        setSteps(c, first);
        view->writes.clear();
        viewMan->undoTitles.clear();
        return c;
    }
    void bind(Step* c, std::int32_t port, std::int32_t parameter)
    {
        captureLog([&] { c->connectParameterPort(port, &view->record(parameter)); });
    }
    // The engine hands over these values (the rest of the 128 as 0).
    static void setSteps(Step* c, const std::vector<float>& first)
    {
        std::array<float, Step::kMaxSteps> all{};
        std::copy(first.begin(), first.end(), all.begin());
        captureLog([&] { c->setParameterValue(Step::kStepsPort, all.data()); });
    }
    static std::vector<float> firstSteps(Step* c, std::size_t n)
    {
        return {c->getSteps().begin(), c->getSteps().begin() + static_cast<std::ptrdiff_t>(n)};
    }
    // Runs the menu item `title` (in menu `menu` when not negative) of `c`'s context menu.
    std::string chooseFromMenu(Step* c, const std::string& title, std::int32_t menu = -1)
    {
        viewMan->chooser = gs::test::HeadlessViewMan::choose(title, menu);
        const vec2 p = centreOf(c);
        std::string log = press(p.x, p.y, GS_Modifiers::kControl);
        log += captureLog([&] {
            vec2 q = p;
            viewMan->handleMouseUp(q);
        });
        viewMan->chooser = nullptr;
        return log;
    }
    std::int32_t stepWrites() const
    {
        return static_cast<std::int32_t>(std::count_if(view->writes.begin(), view->writes.end(),
                                                       [&](const auto& w) { return w.first == steps; }));
    }
    std::vector<float> lastSent() const
    {
        for (auto w = view->writes.rbegin(); w != view->writes.rend(); ++w)
            if (w->first == steps) {
                std::vector<float> values(w->second.size() / sizeof(float));
                std::memcpy(values.data(), w->second.data(), values.size() * sizeof(float));
                return values;
            }
        return {};
    }
    // A press at the middle of step `i`'s column at the height of `value`, with `mods`.
    void pressStep(std::int32_t i, float value, std::uint32_t mods = 0)
    {
        press(5.0f + 7.0f * static_cast<float>(i) + 3.0f, stepYOf(value), mods);
    }
    void dragToStep(std::int32_t i, float value) { dragTo(5.0f + 7.0f * static_cast<float>(i) + 3.0f, stepYOf(value)); }
    void releaseAtStep(std::int32_t i, float value)
    {
        release(5.0f + 7.0f * static_cast<float>(i) + 3.0f, stepYOf(value));
    }

    std::int32_t steps = -1, meter = -1, count = -1, mode = -1, waveMode = -1, waveValue = -1;
};

class GenericStepTest : public StepFixture {};

void expectStepsNear(const std::vector<float>& actual, const std::vector<float>& expected, const char* why)
{
    ASSERT_EQ(actual.size(), expected.size()) << why;
    for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6f) << why << ", step " << i;
}

// --- the model ----------------------------------------------------------------------------------

// A new control draws its steps from the shared generator and is the wave display, taking no
// press, until "Steps" is bound.
TEST_F(GenericStepTest, ANewControlDrawsItsStepsAndTakesNoPressUntilBound)
{
    declare();
    GS_FastRandom::setState(0, 0);
    Step* c = place<Step>("GenericStep", GS_Rect{0, 0, 132, 68});
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(c->getSteps()[0], -0.009158611f, 1e-6f);
    EXPECT_NEAR(c->getSteps()[1], -0.422461748f, 2e-5f);
    EXPECT_NEAR(c->getSteps()[2], 0.252049685f, 2e-5f);
    for (float s : c->getSteps()) {
        EXPECT_GE(s, -1.0f);
        EXPECT_LT(s, 1.0f);
    }
    EXPECT_EQ(c->getStepCount(), 16);
    EXPECT_EQ(c->getStepMode(), Step::kBars);
    EXPECT_EQ(c->getMarkedStep(), -1);
    EXPECT_FALSE(c->isEditor());

    const Step::Steps before = c->getSteps();
    pressStep(3, 1);
    releaseAtStep(3, 1);
    pressStep(3, 0, GS_Modifiers::kControl);
    EXPECT_EQ(c->getSteps(), before);
    EXPECT_TRUE(view->writes.empty());
    EXPECT_EQ(viewMan->menusRun, 0);
}

// The count in use: "NumSteps" directly or through the count table (maximum above 16 and
// below 32), always within 1 .. 128 and the table's 18 entries.
TEST_F(GenericStepTest, TheCountComesFromNumStepsWithinWhatTheControlHolds)
{
    const struct {
        const char* why;
        float maximum;
        float value;
        std::int32_t expected;
    } cases[] = {
        {"an index into the table", 17, 11, 16},
        {"a count itself", 128, 11, 11},
        {"the last index", 17, 17, 128},
        {"an index beyond the table is its last", 17, 40, 128},
        {"a negative index is the first", 17, -3, 2},
        {"a count of 0 is 1", 128, 0, 1},
        {"a count beyond 128 is 128", 1000, 500, 128},
        {"a count that is no number is 1", 128, kStepNaN, 1},
    };
    for (const auto& c : cases) {
        fresh();
        declare(512, c.maximum);
        Step* s = editor();
        ASSERT_NE(s, nullptr);
        bind(s, Step::kNumStepsPort, count);
        const float v = c.value;
        captureLog([&] { s->setParameterValue(Step::kNumStepsPort, &v); });
        EXPECT_EQ(s->getStepCount(), c.expected) << c.why;
    }
}

// Without an index "NumSteps" the array's size gives the count; after one the count stays
// that parameter's. An array larger than 512 bytes is refused with one line and binds nothing.
TEST_F(GenericStepTest, TheArraySizeGivesTheCountUnlessAnIndexDoes)
{
    declare(64, 17);
    Step* bySize = editor();
    ASSERT_NE(bySize, nullptr);
    EXPECT_EQ(bySize->getStepCount(), 16);

    Step* byIndex = place<Step>("GenericStep", GS_Rect{0, 100, 132, 68});
    bind(byIndex, Step::kNumStepsPort, count);
    const float index = 5;
    captureLog([&] { byIndex->setParameterValue(Step::kNumStepsPort, &index); });
    bind(byIndex, Step::kStepsPort, steps);
    EXPECT_EQ(byIndex->getStepCount(), 7);

    const std::int32_t tooLarge = view->addParameter(module, "Big", "Big Steps", k_stepArray, 0, 516, 0);
    Step* refused = place<Step>("GenericStep", GS_Rect{0, 200, 132, 68});
    const std::string log = captureLog([&] { refused->connectParameterPort(Step::kStepsPort, &view->record(tooLarge)); });
    EXPECT_NE(log.find("GenericStep::connectParameterPort Steps: parameter Big Steps is 516 bytes, record holds 512"),
              std::string::npos)
        << log;
    EXPECT_EQ(refused->getParamInfo(Step::kStepsPort), nullptr);
    EXPECT_EQ(refused->getStepCount(), 16);
    EXPECT_FALSE(refused->isEditor());
}

// Arriving values are limited to -1 .. +1 (a NaN stays, and is drawn on the centre line);
// values beyond the parameter's size keep theirs.
TEST_F(GenericStepTest, ArrivingValuesAreLimitedWithinTheParametersSize)
{
    declare(16);
    Step* c = editor({0.5f, 0.5f, 0.5f, 0.5f, 0.75f, 0.75f});
    ASSERT_NE(c, nullptr);
    const Step::Steps kept = c->getSteps();
    const float arriving[6] = {1.5f, -3.0f, kStepNaN, 0.25f, 0.1f, 0.1f};
    captureLog([&] { c->setParameterValue(Step::kStepsPort, arriving); });
    EXPECT_EQ(c->getSteps()[0], 1.0f);
    EXPECT_EQ(c->getSteps()[1], -1.0f);
    EXPECT_TRUE(std::isnan(c->getSteps()[2]));
    EXPECT_EQ(c->getSteps()[3], 0.25f);
    EXPECT_EQ(c->getSteps()[4], kept[4]);
    EXPECT_EQ(c->getSteps()[5], kept[5]);

    float x = 0, y = 0;
    c->stepToPoint(2, x, y);
    EXPECT_EQ(y, kStepCentre);
}

// The timer marks the step "Meter" names (a value above the maximum marks the minimum, one
// that is no number marks none), and in the wave display follows the phase by more than 0.002.
TEST_F(GenericStepTest, TheTimerMarksTheMeteredStepAndMovesTheWavePhase)
{
    declare();
    Step* c = editor();
    ASSERT_NE(c, nullptr);
    bind(c, Step::kMeterPort, meter);
    const struct {
        float value;
        std::int32_t marked;
    } marks[] = {{3.7f, 3}, {20.0f, 2}, {kStepNaN, -1}, {9.0f, 9}};
    for (const auto& m : marks) {
        view->setValue(meter, m.value);
        captureLog([&] { c->timer(); });
        EXPECT_EQ(c->getMarkedStep(), m.marked) << m.value;
    }

    bind(c, Step::kWaveModePort, waveMode);
    view->setValue(waveMode, 0);
    const struct {
        float phase;
        float shown;
    } phases[] = {{0.5f, 0.5f}, {0.501f, 0.5f}, {0.503f, 0.503f}, {0.5015f, 0.503f}, {0.2f, 0.2f}};
    for (const auto& p : phases) {
        view->setValue(meter, p.phase);
        captureLog([&] { c->timer(); });
        EXPECT_FALSE(c->isEditor());
        EXPECT_FLOAT_EQ(c->getWavePhase(), p.shown) << p.phase;
    }
    view->setValue(waveMode, 1);
    captureLog([&] { c->timer(); });
    EXPECT_TRUE(c->isEditor());
}

// --- the menu -----------------------------------------------------------------------------------

// Each operation's result on the steps in use (the count from the array's size), and that it
// sends the whole array once.
TEST_F(GenericStepTest, MenuOperationsComputeTheirSteps)
{
    const float third = 1.0f / 3.0f;
    const struct {
        const char* why;
        float bytes;
        std::vector<float> before;
        const char* title;
        std::int32_t menu;
        std::vector<float> expected;
    } cases[] = {
        {"a ramp reaches both ends", 16, {}, "Ramp", -1, {-1, -third, third, 1, -1, -third}},
        {"a triangle is one period", 16, {}, "Triangle", -1, {-1, 0, 1, 0, -1}},
        {"a sine is one period", 16, {}, "Sine", -1, {0, 1, 0, -1, 0}},
        {"a cosine starts at the bottom", 16, {}, "Cosine", -1, {-1, 0, 1, 0}},
        {"a root rises fast", 12, {}, "Root", -1, {-1, std::sqrt(2.0f) - 1, 1, -1}},
        {"a quadric rises slowly", 12, {}, "Quadric", -1, {-1, -0.5f, 1, -1}},
        {"quantising to quarters", 8, {0.3f, -0.3f}, "Quantise 4", -1, {0.25f, -0.25f}},
        {"quantising to sixths", 8, {0.3f, 0.9f}, "Quantise 6", -1, {0.33333334f, 0.8333333f}},
        {"inverting", 8, {0.3f, -0.7f}, "Invert", 0, {-0.3f, 0.7f}},
        {"resetting", 8, {0.3f, -0.7f}, "Reset", -1, {0, 0}},
        {"reversing the steps in use", 12, {0.1f, 0.2f, 0.3f}, "Reverse", -1, {0.3f, 0.2f, 0.1f}},
        {"straightening the steps in use", 16, {0.0f, 0.9f, -0.9f, 0.6f}, "Straighten", -1, {0, 0.2f, 0.4f, 0.6f}},
        {"normalising to -1 .. 1", 12, {0.1f, 0.3f, 0.2f}, "Normalize", -1, {-1, 1, 0}},
        {"making unipolar maps onto 0 .. 1", 12, {0.1f, 0.3f, 0.2f}, "Make Unipolar", -1, {0, 1, 0.5f}},
    };
    for (const auto& c : cases) {
        fresh();
        declare(c.bytes);
        Step* s = editor(c.before);
        ASSERT_NE(s, nullptr);
        chooseFromMenu(s, c.title, c.menu);
        expectStepsNear(firstSteps(s, c.expected.size()), c.expected, c.why);
        EXPECT_EQ(stepWrites(), 1) << c.why;
    }
}

// "Soften" reads the values from before its pass and leaves the two ends alone.
TEST_F(GenericStepTest, SoftenReadsTheValuesBeforeItsPass)
{
    declare();
    std::vector<float> before(128, 0.0f);
    before[0] = 1;
    before[1] = 1;
    before[127] = -1;
    Step* c = editor(before);
    ASSERT_NE(c, nullptr);
    chooseFromMenu(c, "Soften");
    EXPECT_FLOAT_EQ(c->getSteps()[0], 1);
    EXPECT_FLOAT_EQ(c->getSteps()[1], 0.8f);  // (1 + 0) * 0.2 + 1 * 0.6
    EXPECT_FLOAT_EQ(c->getSteps()[2], 0.2f);  // from step 1 as it was, not as softened
    EXPECT_FLOAT_EQ(c->getSteps()[126], -0.2f);
    EXPECT_FLOAT_EQ(c->getSteps()[127], -1);
}

// "Randomize" moves every step by at most half from the shared generator's draws, within
// -1 .. +1.
TEST_F(GenericStepTest, RandomizeStaysWithinTheRange)
{
    declare();
    Step* c = editor(std::vector<float>(128, 0.9f));
    ASSERT_NE(c, nullptr);
    GS_FastRandom::setState(0, 0);
    chooseFromMenu(c, "Randomize");
    GS_FastRandom::setState(0, 0);
    for (std::int32_t i = 0; i < 128; ++i) {
        const float expected = std::min(1.0f, 0.9f + (GS_FastRandom::next() - 0.5f));
        EXPECT_FLOAT_EQ(c->getSteps()[i], expected) << i;
    }
}

// Undo: a send records one "Change Parameter" beside the press's own, even when nothing
// changed; "Straighten" of one step does nothing at all.
TEST_F(GenericStepTest, MenuSendsRecordOneUndoStepEach)
{
    const struct {
        const char* why;
        float bytes;
        std::vector<float> before;
        const char* title;
        std::int32_t writes;
        std::size_t undoRecords;  // the press's included
    } cases[] = {
        {"normalising equal steps still sends", 16, {0.5f, 0.5f, 0.5f, 0.5f}, "Normalize", 1, 2},
        {"straightening one step does nothing", 4, {0.5f}, "Straighten", 0, 1},
        {"choosing a tool sends nothing", 16, {}, "Warp", 0, 1},
        {"copying sends nothing", 16, {}, "Copy", 0, 1},
    };
    for (const auto& c : cases) {
        fresh();
        declare(c.bytes);
        Step* s = editor(c.before);
        ASSERT_NE(s, nullptr);
        chooseFromMenu(s, c.title);
        EXPECT_EQ(stepWrites(), c.writes) << c.why;
        EXPECT_EQ(viewMan->undoTitles.size(), c.undoRecords) << c.why;
        for (const std::string& t : viewMan->undoTitles) EXPECT_EQ(t, "Change Parameter") << c.why;
    }
}

// A sent change is one undo step that brings the engine's bytes back.
TEST_F(GenericStepTest, UndoingAMenuOperationRestoresTheArray)
{
    declare(16);
    Step* c = editor({0.1f, 0.2f, 0.3f, 0.4f});
    ASSERT_NE(c, nullptr);
    std::vector<char> before(16);
    std::memcpy(before.data(), view->getParameterValuePointer(steps), 16);
    chooseFromMenu(c, "Reset");
    captureLog([&] { viewMan->undo(); });
    EXPECT_EQ(std::memcmp(view->getParameterValuePointer(steps), before.data(), 16), 0);
}

// Selection commands move and set the flags of the steps in use.
TEST_F(GenericStepTest, SelectionCommandsSetTheFlags)
{
    const struct {
        const char* why;
        float bytes;
        std::vector<const char*> titles;
        std::vector<bool> expected;
        bool active;
    } cases[] = {
        {"every 3rd of 8", 32, {"Select every 3rd"}, {1, 0, 0, 1, 0, 0, 1, 0}, true},
        {"shifted left, the first wraps to the end", 16, {"Select every 4th", "Shift Left"}, {0, 0, 0, 1}, true},
        {"shifted right", 16, {"Select every 4th", "Shift Right"}, {0, 1, 0, 0}, true},
        {"inverted", 16, {"Select every 2nd", "Invert"}, {0, 1, 0, 1}, true},
        {"deselected", 16, {"Select every 2nd", "Deselect"}, {0, 0, 0, 0}, false},
    };
    for (const auto& c : cases) {
        fresh();
        declare(c.bytes);
        Step* s = editor();
        ASSERT_NE(s, nullptr);
        for (const char* title : c.titles) {
            std::int32_t menu = -1;
            // "Invert" of the selection lives in the submenu; the top menu's inverts the steps.
            if (std::string(title) == "Invert") menu = 3;
            chooseFromMenu(s, title, menu);
        }
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(s->isSelected(static_cast<std::int32_t>(i)), c.expected[i]) << c.why << ", step " << i;
        EXPECT_EQ(s->isSelectionActive(), c.active) << c.why;
        EXPECT_EQ(stepWrites(), 0) << c.why;
    }
}

// With a selection of steps 2 and 5 of 8, the work bench gathers two values from the snapshot
// and writes them back to those two only.
TEST_F(GenericStepTest, TheWorkBenchGathersTheSelectedSteps)
{
    declare(32);
    Step* c = editor({0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f});
    ASSERT_NE(c, nullptr);
    // Eight steps of 15 pixels: the middles of steps 2 and 5.
    press(42, 34, GS_Modifiers::kShift);
    release(42, 34);
    press(87, 34, GS_Modifiers::kShift);
    release(87, 34);
    ASSERT_TRUE(c->isSelectionActive());
    const std::string log = chooseFromMenu(c, "Reverse");
    EXPECT_NE(log.find("prepareWorkbench - 2 samples"), std::string::npos) << log;
    EXPECT_NE(log.find("commitWorkbench - 2 samples"), std::string::npos) << log;
    expectStepsNear(firstSteps(c, 8), {0.0f, 0.1f, 0.5f, 0.3f, 0.4f, 0.2f, 0.6f, 0.7f}, "reversed among themselves");
}

// The count items and "Spectralize" come with an index "NumSteps" only; a count item sends its
// index with an undo record, and the count follows.
TEST_F(GenericStepTest, CountItemsSendTheirIndex)
{
    declare(512, 17);
    Step* plain = editor();
    ASSERT_NE(plain, nullptr);
    chooseFromMenu(plain, "Copy");
    EXPECT_EQ(viewMan->findMenuEntry("16"), 0);
    EXPECT_EQ(viewMan->findMenuEntry("Spectralize"), 0);

    bind(plain, Step::kNumStepsPort, count);
    viewMan->undoTitles.clear();
    view->writes.clear();
    chooseFromMenu(plain, "16");
    EXPECT_EQ(view->writtenValues(count), std::vector<float>{11});
    EXPECT_EQ(viewMan->undoTitles.size(), 3u);  // the press's two and the item's
    EXPECT_EQ(plain->getStepCount(), 16);
    chooseFromMenu(plain, "128");
    EXPECT_EQ(plain->getStepCount(), 128);
}

// "Spectralize" reads the first 64 steps as harmonic amplitudes: all zero stays zero, with no
// division; one fundamental gives one period of a sine at full height, the phase from the
// seed; the count becomes 128 through "NumSteps".
TEST_F(GenericStepTest, SpectralizeSynthesisesFromTheSteps)
{
    declare(512, 17);
    Step* c = editor(std::vector<float>(128, 0.0f));
    ASSERT_NE(c, nullptr);
    bind(c, Step::kNumStepsPort, count);
    const float index = 3;
    captureLog([&] { c->setParameterValue(Step::kNumStepsPort, &index); });
    view->writes.clear();
    chooseFromMenu(c, "Spectralize");
    for (float s : c->getSteps()) EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(c->getStepCount(), 128);
    EXPECT_EQ(view->writtenValues(count), std::vector<float>{17});

    auto fundamental = [&] {
        std::vector<float> first(128, 0.0f);
        first[0] = 1;
        setSteps(c, first);
        Step::setSpectralizeSeed(7);
        chooseFromMenu(c, "Spectralize");
        return firstSteps(c, 128);
    };
    const std::vector<float> once = fundamental();
    EXPECT_EQ(fundamental(), once) << "the seed pins the phases";
    std::int32_t shift = -1;
    for (std::int32_t j = 0; j < 128 && shift < 0; ++j) {
        bool fits = true;
        for (std::int32_t i = 0; i < 128 && fits; ++i)
            fits = std::fabs(once[i] - static_cast<float>(std::sin(2 * M_PI * (i + j) / 128.0))) < 1e-4f;
        if (fits) shift = j;
    }
    EXPECT_GE(shift, 0) << "one period of a sine, shifted by whole steps";
}

// The clipboard and the Command-drag tool belong to the process: a copy pastes into any other
// step editor, "Paste" is offered only after a copy, and every new editor sets the tool back.
GS_CHILD_SCENARIO(stepClipboardAndToolAreShared)
{
    struct Bench : StepFixture {
        void TestBody() override {}
        int run()
        {
            SetUp();
            declare(32);
            Step* source = editor({0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f});
            const std::int32_t wide = view->addParameter(module, "Wide", "Wide Steps", k_stepArray, 0, 64, 0);
            Step* target = place<Step>("GenericStep", GS_Rect{0, 100, 132, 68}, wide);
            setSteps(target, std::vector<float>(16, -0.5f));
            int failures = 0;
            chooseFromMenu(source, "Erase");
            if (viewMan->findMenuEntry("Paste") != 0) failures |= 1;
            chooseFromMenu(source, "Copy");
            chooseFromMenu(target, "Paste");
            const std::vector<float> pasted = firstSteps(target, 16);
            for (std::size_t i = 0; i < 16; ++i)
                if (std::fabs(pasted[i] - (i < 8 ? 0.1f * static_cast<float>(i + 1) : 0.0f)) > 1e-6f) failures |= 2;
            chooseFromMenu(source, "Scale");
            if (Step::getCommandTool() != Step::kScale) failures |= 4;
            chooseFromMenu(source, "Copy");
            const std::int32_t scaleItem = viewMan->findMenuEntry("Scale");
            if (scaleItem == 0 || (viewMan->lastMenu[static_cast<std::size_t>(scaleItem - 1)].flags & GS_Menu::kCheckedFlag) == 0)
                failures |= 8;
            place<Step>("GenericStep", GS_Rect{0, 200, 132, 68});
            if (Step::getCommandTool() != Step::kErase) failures |= 16;
            TearDown();
            return failures;
        }
    };
    Bench bench;
    return bench.run();
}

TEST(GenericStepProcess, TheClipboardAndToolAreSharedByTheProcess)
{
    const gs::test::ChildResult result = gs::test::runChild("stepClipboardAndToolAreShared");
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

// --- the mouse ----------------------------------------------------------------------------------

// Freehand and line drags on 16 steps, 7 pixels wide.
TEST_F(GenericStepTest, DrawingAndLineDragsSetTheStepsUnderThePointer)
{
    declare(64);
    Step* c = editor();
    ASSERT_NE(c, nullptr);

    pressStep(3, 1);
    EXPECT_EQ(c->getSteps()[3], 1.0f);
    EXPECT_EQ(stepWrites(), 1);
    releaseAtStep(3, 1);
    const std::int32_t afterFirst = stepWrites();
    pressStep(3, 1);
    EXPECT_EQ(stepWrites(), afterFirst) << "the same value again sends nothing";
    releaseAtStep(3, 1);
    EXPECT_EQ(c->getPlotRect().width, 122);
    EXPECT_EQ(c->getStepWidth(), 7);

    setSteps(c, {});
    chooseFromMenu(c, "no such item");  // a menu left without a choice
    pressStep(2, 1);
    dragToStep(6, -1);
    releaseAtStep(6, -1);
    expectStepsNear(firstSteps(c, 8), {0, 0, 1, 0.5f, 0, -0.5f, -1, 0}, "a fast stroke leaves no gaps");
    EXPECT_EQ(lastSent().size(), 16u) << "the whole array of the parameter's size";

    setSteps(c, {0, 0, 0, 0, -0.2f, -0.4f});
    pressStep(1, 0, GS_Modifiers::kOption);
    dragToStep(5, 1);
    expectStepsNear(firstSteps(c, 6), {0, 0, 0.25f, 0.5f, 0.75f, 1}, "a line from the pressed step");
    dragToStep(3, 1);
    releaseAtStep(3, 1);
    expectStepsNear(firstSteps(c, 6), {0, 0, 0.5f, 1, -0.2f, -0.4f}, "steps beyond the line come back");
}

// The Command-drag tools, from a press at step 3 at the centre line.
TEST_F(GenericStepTest, CommandDragsApplyTheChosenTool)
{
    const std::vector<float> before = {0.25f, -0.25f, 0.5f, 0.75f, 0.1f, 0.2f, 0.3f, 0.4f,
                                       0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 0.15f, 0.35f, 0.45f};
    auto rotated = [&](std::int32_t by) {
        std::vector<float> out(16);
        for (std::int32_t i = 0; i < 16; ++i) out[static_cast<std::size_t>((i + by) % 16)] = before[static_cast<std::size_t>(i)];
        return out;
    };
    auto scaled = [&] {
        std::vector<float> out;
        for (float v : before) out.push_back(std::clamp(v * 2, -1.0f, 1.0f));
        return out;
    };
    auto fine = [&](float add) {
        std::vector<float> out;
        for (float v : before) out.push_back(std::trunc(v * 100 + add) * 0.01f);
        return out;
    };
    auto erased = [&] {
        std::vector<float> out = before;
        for (std::size_t i = 3; i <= 6; ++i) out[i] = 0;
        return out;
    };
    const struct {
        const char* tool;
        std::int32_t toStep;
        float toValue;
        std::vector<float> expected;
    } cases[] = {
        {"Scale", 3, 1, scaled()},
        {"Shift", 5, 0, rotated(2)},
        // Half a unit and more leaves grid values alone; one and a half adds 0.01 (0.25 -> 0.26).
        {"Fine", 3, 15.0f / 29, fine(15.0f / 29)},
        {"Fine", 3, 44.0f / 29, fine(44.0f / 29)},
        {"Erase", 6, 0, erased()},
        {"Warp", 3, 0, before},
    };
    for (const auto& t : cases) {
        fresh();
        declare(64);
        Step* c = editor(before);
        ASSERT_NE(c, nullptr);
        chooseFromMenu(c, t.tool);
        pressStep(3, 0, GS_Modifiers::kCommand);
        dragToStep(t.toStep, t.toValue);
        expectStepsNear(firstSteps(c, 16), t.expected, t.tool);
        if (t.toValue > 1.5f) {
            EXPECT_FLOAT_EQ(c->getSteps()[0], 0.26f);
        }
        releaseAtStep(t.toStep, t.toValue);
        for (float s : c->getSteps()) {
            EXPECT_GE(s, -1.0f) << t.tool;
            EXPECT_LE(s, 1.0f) << t.tool;
        }
    }
}

// Shift selects and deselects; a plain click outside an active selection ends it, a stroke
// from there edits the selected steps only.
TEST_F(GenericStepTest, ShiftPressesSelectAndPlainPressesRespectTheSelection)
{
    declare(64);
    Step* c = editor();
    ASSERT_NE(c, nullptr);

    pressStep(4, 0, GS_Modifiers::kShift);
    dragToStep(6, 0);
    releaseAtStep(6, 0);
    EXPECT_TRUE(c->isSelectionActive());
    for (std::int32_t i = 0; i < 8; ++i) EXPECT_EQ(c->isSelected(i), i >= 4 && i <= 6) << i;

    pressStep(2, 1);
    dragToStep(8, 1);
    releaseAtStep(8, 1);
    expectStepsNear(firstSteps(c, 9), {0, 0, 0, 0, 1, 1, 1, 0, 0}, "only the selected steps change");
    EXPECT_TRUE(c->isSelectionActive());

    pressStep(5, 0, GS_Modifiers::kShift);
    releaseAtStep(5, 0);
    EXPECT_FALSE(c->isSelected(5));
    EXPECT_TRUE(c->isSelectionActive());

    pressStep(10, -1);
    releaseAtStep(10, -1);
    EXPECT_FALSE(c->isSelectionActive()) << "a click outside ends the selection";
    EXPECT_EQ(c->getSteps()[10], 0.0f) << "and changes nothing";

    pressStep(7, 0, GS_Modifiers::kShift);
    releaseAtStep(7, 0);
    pressStep(7, 0, GS_Modifiers::kShift);
    releaseAtStep(7, 0);
    EXPECT_FALSE(c->isSelectionActive()) << "deselecting the only selected step ends the selection";
}

// Positions outside the steps are held to them before they select or read a step; a press
// left of the plot with Option draws no step outside the array.
TEST_F(GenericStepTest, PositionsBeyondTheStepsAreHeldToThem)
{
    declare(64);
    Step* c = editor();
    ASSERT_NE(c, nullptr);
    // Handed to the control itself: the view manager sends presses outside it elsewhere.
    pressOn(c, -500, 20, GS_Modifiers::kShift);
    releaseOn(c, -500, 20);
    EXPECT_TRUE(c->isSelected(0));
    pressOn(c, 8, 20, GS_Modifiers::kShift);
    releaseOn(c, 5000, 20);
    for (std::int32_t i = 0; i < 16; ++i) EXPECT_FALSE(c->isSelected(i)) << i;
    EXPECT_FALSE(c->isSelectionActive());

    setSteps(c, {});
    const Step::Steps before = c->getSteps();
    pressOn(c, -500, stepYOf(1), GS_Modifiers::kOption);
    dragOn(c, 5 + 7 * 3 + 3, stepYOf(1));
    releaseOn(c, 5000, stepYOf(1));
    for (std::int32_t i = 0; i < 16; ++i) EXPECT_LE(std::fabs(c->getSteps()[i]), 1.0f) << i;
    pressOn(c, 4000, stepYOf(0.5f));
    releaseOn(c, 4000, stepYOf(0.5f));
    for (std::int32_t i = 16; i < Step::kMaxSteps; ++i)
        EXPECT_EQ(c->getSteps()[i], before[i]) << "no step beyond the count is written, " << i;
}

// The bar display's press grabs the marked step within one step of it, and the drag moves
// that step alone.
TEST_F(GenericStepTest, ABarPressGrabsTheMarkedStep)
{
    declare(64);
    Step* c = editor();
    ASSERT_NE(c, nullptr);
    bind(c, Step::kMeterPort, meter);
    view->setValue(meter, 6);
    captureLog([&] { c->timer(); });
    pressStep(6, 0.5f);
    dragToStep(9, -1);
    releaseAtStep(9, -1);
    EXPECT_FLOAT_EQ(c->getSteps()[6], -1);
    for (std::int32_t i = 7; i <= 9; ++i) EXPECT_EQ(c->getSteps()[i], 0.0f) << i;
}

// Hovering shows the step's value in the info display; a press sends the value text of the
// pressed step; the wheel is neither used nor passed on.
TEST_F(GenericStepTest, HoverShowsTheStepAndTheWheelIsIgnored)
{
    declare(64);
    Step* c = editor({0, 0, 0, 0.5f});
    ASSERT_NE(c, nullptr);
    vec2 p{5 + 7 * 3 + 3, 20};
    EXPECT_TRUE(c->mouseEnter(&p));
    GS_displayInfo* info = viewMan->getDisplayInfo(0);
    EXPECT_STREQ(info->name, "Step Value");
    EXPECT_STREQ(info->text, "#4=50.00");
    EXPECT_EQ(c->getHoverStep(), 3);
    c->mouseExit();
    EXPECT_EQ(c->getHoverStep(), -1);

    pressStep(2, -1);
    releaseAtStep(2, -1);
    EXPECT_STREQ(info->text, "#3=-100.00");

    auto* parent = new StepWheelCatcher(viewMan.get(), GS_Rect{0, 0, 300, 300});
    parent->initialize(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
    viewMan->setupRoot->addChildControl(parent, gs::test::kAllLayers, false);
    GS_Rect innerRect{0, 150, 132, 68};
    auto* inner = static_cast<Step*>(Step::create(viewMan.get(), &innerRect));
    parent->addChildControl(inner, gs::test::kAllLayers, false);
    inner->GS_ViewControl::mouseWheel(2, 0);
    EXPECT_EQ(parent->caught, 2) << "the base passes the wheel to the parent";
    inner->mouseWheel(3, 0);
    EXPECT_EQ(parent->caught, 2);
}

// --- drawing ------------------------------------------------------------------------------------

class StepDrawingTest : public StepFixture {
protected:
    // Sets `slot` of `c` to a fresh opaque colour.
    void colour(Step* c, const char* slot, float red)
    {
        const std::string name = std::string("StepTest ") + slot + " " + std::to_string(++made);
        auto* added = new GS_Colour(viewMan.get(), name.c_str());
        added->setRGBA(red, 0, 0, 1);
        viewMan->addColour(added);
        c->setColourForSlotName(added, slot);
    }
    std::int32_t made = 0;
};

// The bars: one pixel wide below a step width of 3, floor(W - 1) wide and centred half that
// right of the step's whole pixel above it.
TEST_F(StepDrawingTest, BarsTakeTheirWidthFromTheStepWidth)
{
    const struct {
        float boundsWidth;
        float stepWidth;
        float barWidth;
        float offset;  // of the bar's x from the step's whole-pixel x
    } cases[] = {{42, 2, 1, 0.5f}, {154, 9, 8, 4}, {58, 3, 2, 1}};
    for (const auto& b : cases) {
        fresh();
        declare(64);
        Step* c = editor({0.5f}, GS_Rect{0, 0, b.boundsWidth, 68});
        ASSERT_NE(c, nullptr);
        colour(c, "Line", 1);
        gs::test::RecordingContext context;
        context.setSize(200, 100);
        c->draw(&context);
        EXPECT_EQ(c->getStepWidth(), b.stepWidth);
        ASSERT_GE(context.lines.size(), 16u);
        const auto& bar = context.lines[context.lines.size() - 16];
        EXPECT_EQ(bar.width, b.barWidth) << b.boundsWidth;
        EXPECT_FLOAT_EQ(bar.from.x, std::floor(5.0f) + b.offset) << b.boundsWidth;
        EXPECT_FLOAT_EQ(bar.from.y, kStepCentre + 0.5f) << "a bar above the centre starts half a pixel below it";
        EXPECT_FLOAT_EQ(bar.to.y, stepYOf(0.5f) - 0.5f);
    }
}

// What each display draws: fills, lines, bars and dots, by which slots are set.
TEST_F(StepDrawingTest, EachDisplayDrawsItsParts)
{
    const struct {
        const char* why;
        float mode;
        std::vector<const char*> slots;
        std::size_t fills, lines, rects, circles;
    } cases[] = {
        // Background and dot slots: the background rectangle, the centre line, then the parts.
        {"stairs: polygon, two lines a step and the last, dots", 0, {"Fill", "Line", "Dot"}, 1, 1 + 2 * 16 + 1, 16, 0},
        {"lines: polygon, a segment a step, dots", 1, {"Fill", "Line", "Dot"}, 1, 1 + 16, 16, 0},
        {"bars: a bar and a 3 × 3 dot filled four times a step", 2, {"Line", "Dot"}, 0, 1 + 16, 4 * 16, 0},
        {"bars without Line: the dots only", 2, {"Dot"}, 0, 1, 4 * 16, 0},
        {"no slot set: nothing", 0, {}, 0, 0, 0, 0},
    };
    for (const auto& d : cases) {
        fresh();
        declare(64);
        Step* c = editor(std::vector<float>(16, 0.5f));
        ASSERT_NE(c, nullptr);
        for (std::int32_t s = 0; s < c->getNumColours(); ++s) c->setColour(nullptr, s);
        for (const char* slot : d.slots) colour(c, slot, 0.5f);
        captureLog([&] { c->setParameterValue(Step::kStepModePort, &d.mode); });
        gs::test::RecordingContext context;
        context.setSize(200, 100);
        c->draw(&context);
        // Rectangles, circles and lines fill outlines of their own: the polygons are the
        // larger fills.
        EXPECT_EQ(std::count_if(context.fills.begin(), context.fills.end(),
                                [](const auto& f) { return f.points.size() > 8; }),
                  static_cast<std::ptrdiff_t>(d.fills))
            << d.why;
        EXPECT_EQ(context.lines.size(), d.lines) << d.why;
        EXPECT_EQ(context.rects.size(), d.rects) << d.why;
        EXPECT_EQ(context.circles.size(), d.circles) << d.why;
    }
}

// The stair polygon: from the left end of the centre line, two points a step, back to the
// centre line after the last.
TEST_F(StepDrawingTest, TheStairPolygonFollowsTheSteps)
{
    declare(8);
    Step* c = editor({1, -1});
    ASSERT_NE(c, nullptr);
    colour(c, "Fill", 1);
    const float mode = 0;
    captureLog([&] { c->setParameterValue(Step::kStepModePort, &mode); });
    gs::test::RecordingContext context;
    context.setSize(200, 100);
    c->draw(&context);
    ASSERT_EQ(context.fills.size(), 1u);
    const std::vector<vec2>& p = context.fills[0].points;
    ASSERT_EQ(p.size(), 6u);
    const float base = kStepCentre + 0.5f;
    const std::vector<std::pair<float, float>> expected = {{5, base},      {5.5f, 5.5f}, {66.5f, 5.5f},
                                                           {66.5f, 63.5f}, {127.5f, 63.5f}, {127.5f, base}};
    for (std::size_t i = 0; i < p.size(); ++i) {
        EXPECT_FLOAT_EQ(p[i].x, expected[i].first) << i;
        EXPECT_FLOAT_EQ(p[i].y, expected[i].second) << i;
    }
}

// An unknown display draws background, frame and centre line only, and says so once per run
// of drawings.
TEST_F(StepDrawingTest, AnUnknownDisplayIsLoggedOnce)
{
    declare(64);
    Step* c = editor();
    ASSERT_NE(c, nullptr);
    colour(c, "Line", 1);
    colour(c, "Dot", 1);
    const float mode = 3;
    captureLog([&] { c->setParameterValue(Step::kStepModePort, &mode); });
    gs::test::RecordingContext context;
    context.setSize(200, 100);
    const std::string log = captureLog([&] {
        for (int i = 0; i < 5; ++i) c->draw(&context);
        const float bars = 2;
        c->setParameterValue(Step::kStepModePort, &bars);
        c->draw(&context);
    });
    EXPECT_EQ(log, "unknown step mode in generic Step view\nunknown step mode in generic Step view repeated 4 times\n");
}

// The wave trace: the newest bar at the phase from the value-0 height, older ones behind it;
// a "WaveVal" range of 0 .. 1 stands on the bottom, an empty range draws as -1 .. 1.
TEST_F(StepDrawingTest, TheWaveTraceStandsOnItsRange)
{
    const struct {
        const char* why;
        float minimum, maximum;
        float base;
    } cases[] = {
        {"0 .. 1 stands on the bottom", 0, 1, 2.5f + 63},
        {"-1 .. 1 stands on the middle", -1, 1, 2.5f + 31.5f},
        {"an empty range is taken as -1 .. 1", 0.5f, 0.5f, 2.5f + 31.5f},
    };
    for (const auto& w : cases) {
        fresh();
        declare(64);
        view->record(waveValue).minValue = w.minimum;
        view->record(waveValue).maxValue = w.maximum;
        Step* c = place<Step>("GenericStep", GS_Rect{0, 0, 132, 68});
        ASSERT_NE(c, nullptr);
        colour(c, "Dot", 1);
        bind(c, Step::kMeterPort, meter);
        bind(c, Step::kWaveValPort, waveValue);
        view->setValue(meter, 0.5f);
        view->setValue(waveValue, 0.25f);
        captureLog([&] { c->timer(); });
        gs::test::RecordingContext context;
        context.setSize(200, 100);
        c->draw(&context);
        view->setValue(meter, 0.75f);
        captureLog([&] { c->timer(); });
        c->draw(&context);
        ASSERT_FALSE(context.lines.empty());
        const auto& newest = context.lines.back();
        EXPECT_FLOAT_EQ(newest.from.x, 2.5f + 127 * 0.75f) << w.why;
        EXPECT_FLOAT_EQ(newest.from.y, w.base) << w.why;
        const float span = w.maximum > w.minimum ? w.maximum - w.minimum : 2;
        EXPECT_FLOAT_EQ(newest.to.y, w.base - 63 * 0.25f / span) << w.why;
        EXPECT_FLOAT_EQ(c->getTraceX(1), 2.5f + 127 * 0.5f) << "the previous position moves back";
        for (const auto& line : context.lines) {
            EXPECT_TRUE(std::isfinite(line.from.y) && std::isfinite(line.to.y)) << w.why;
        }
    }
}

// A dot half outside its control is drawn; one wholly outside on any side is not.
TEST(StepDots, ADotIsSkippedOnlyWhollyOutsideTheControl)
{
    const GS_Rect bounds{10, 20, 100, 50};
    const struct {
        const char* why;
        GS_Rect dot;
        bool outside;
    } cases[] = {
        {"inside", {50, 40, 5, 5}, false},
        {"half over the left edge", {7.5f, 40, 5, 5}, false},
        {"half over the bottom edge", {50, 67.5f, 5, 5}, false},
        {"touching the right edge from outside", {110, 40, 5, 5}, false},
        {"wholly left", {4, 40, 5, 5}, true},
        {"wholly right", {110.5f, 40, 5, 5}, true},
        {"wholly above", {50, 14, 5, 5}, true},
        {"wholly below", {50, 70.5f, 5, 5}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(dotOutside(c.dot, bounds), c.outside) << c.why;
}

// Drawing allocates nothing, in any display, once the counter is shown to count.
TEST_F(StepDrawingTest, DrawingAllocatesNothing)
{
    EXPECT_GT(gs::test::allocationsDuring(gs::test::allocateOnce), 0);
    declare(512);
    Step* c = editor(std::vector<float>(128, 0.25f));
    ASSERT_NE(c, nullptr);
    for (const char* slot : {"Background", "Border", "Dot", "Line", "Fill", "Meter", "SelectDot"}) colour(c, slot, 0.5f);
    gs::test::SoftwareContext context;
    context.setSize(200, 100);
    for (float mode : {0.0f, 1.0f, 2.0f}) {
        captureLog([&] { c->setParameterValue(Step::kStepModePort, &mode); });
        c->draw(&context);
        EXPECT_EQ(gs::test::allocationsDuring([&] { c->draw(&context); }), 0) << mode;
    }
}

}  // namespace
