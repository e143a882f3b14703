// The meta range view: the slot typed in the editor over a test engine with eight pad axes
// and eight targets per axis, the ranges a loaded target gives both amounts (through the
// engine's range call), the handles' hit test and drags, the target drag, the double-click
// cycle shared by every view, hovering, the timer, the meta line, and targets or views
// without a span.
#include "GS_View/Controls/pads/GS_View_MetaRange.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/GlimmersetFrame/EngineTestRig.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::contains;
using gs::test::RecordingGraphic;

// --- over the test engine ---------------------------------------------------------------------------

class MetaRangeEngineTest : public testing::Test {
protected:
    void SetUp() override
    {
        captureLog([&] {
            engine = std::make_unique<gs::test::TestEngine>();
            engine->setMatrixSize(8, 8);
            engine->engage();
        });
        installEditor();
        view = std::make_unique<gs::test::InProcessView>(engine.get());
        captureLog([&] {
            viewMan = std::make_unique<gs::test::EditorRootsViewMan>(view.get());
            viewMan->registerControlTypes();
            viewMan->buildRoots();
        });
    }
    void TearDown() override
    {
        captureLog([&] {
            viewMan->beforeDelete();
            viewMan.reset();
            view.reset();
            engine.reset();
        });
    }
    GS_View_MetaRange* place()
    {
        GS_Rect r{0, 0, 167, 167};
        GS_View_MetaRange* c = nullptr;
        captureLog([&] {
            c = dynamic_cast<GS_View_MetaRange*>(viewMan->createControl("MetaRange", &r));
            viewMan->setupRoot->addChildControl(c, gs::test::kAllLayers, false);
            c->setVisible(true, gs::test::kAllLayers, false);
        });
        return c;
    }
    // Types `text` into the slot input of `c`, opened by a double click in edit mode.
    std::string typeSlot(GS_View_MetaRange* c, const std::string& text)
    {
        return captureLog([&] {
            c->setEditMode(true);
            c->mouseDoubleClick(nullptr, 0);
            viewMan->fieldText = text;
            viewMan->onTextInputReturn();
            c->setEditMode(false);
        });
    }
    const GS_parameter* meta(const char* name) { return view->findParameter("PCore", name); }
    static std::string bound(GS_ViewControl* c, std::int32_t port)
    {
        const GS_parameter* r = c->getParamInfo(port);
        return r != nullptr ? r->shortName : "";
    }

    std::unique_ptr<gs::test::TestEngine> engine;
    std::unique_ptr<gs::test::InProcessView> view;
    std::unique_ptr<gs::test::EditorRootsViewMan> viewMan;
};

// Two digits name meta axis and slot; 11..88 only, and a slot the engine lacks binds nothing.
TEST_F(MetaRangeEngineTest, TheTypedSlotBindsItsThreeParametersAndThePadAxis)
{
    ASSERT_NE(meta("ML23"), nullptr);
    struct Case {
        const char* typed;
        const char *upper, *lower, *param, *axis;
        const char* logged;
    } cases[] = {
        {"23", "ML23", "MR23", "MT23", "Y_1", nullptr},
        {"58", "ML58", "MR58", "MT58", "X_3", nullptr},
        {"9", "", "", "", "", nullptr},
        {"abc", "", "", "", "", nullptr},
        {"89", "", "", "", "", nullptr},
        {"20", "", "", "", "", "no target"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        GS_View_MetaRange* v = place();
        const std::string log = typeSlot(v, c.typed);
        EXPECT_EQ(bound(v, 0), c.upper);
        EXPECT_EQ(bound(v, 1), c.lower);
        EXPECT_EQ(bound(v, 2), c.param);
        const GS_parameter* axis = v->getAxisParameter();
        EXPECT_EQ(axis != nullptr ? std::string(axis->shortName) : "", c.axis);
        if (c.logged != nullptr) {
            EXPECT_TRUE(contains(log, c.logged)) << log;
        }
    }
}

// Loading a target gives both amounts -r..r with default 0 in the view and in the engine's
// records, and picks the polarity graphic by the target's symmetry.
TEST_F(MetaRangeEngineTest, ATargetSetsBothRangesThroughTheEngineAndItsPolarity)
{
    GS_View_MetaRange* v = place();
    typeSlot(v, "23");
    auto* uni = new RecordingGraphic(viewMan.get(), 20, 10);
    auto* bi = new RecordingGraphic(viewMan.get(), 20, 10);
    viewMan->addGraphic(uni);
    viewMan->addGraphic(bi);
    v->setGraphic(uni, GS_View_MetaRange::kMetaUniPolar);
    v->setGraphic(bi, GS_View_MetaRange::kMetaBiPolar);
    const std::int32_t mt = meta("MT23")->ParamID;
    struct Case {
        gs::test::TestParameter target;
        float r;
        RecordingGraphic* drawn;
    } cases[] = {{gs::test::kInt, 10, uni}, {gs::test::kRange, 24, bi}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r);
        uni->drawn.clear();
        bi->drawn.clear();
        float index = static_cast<float>(engine->indexOf(c.target));
        captureLog([&] { view->view_setParameter(mt, &index); });
        EXPECT_FLOAT_EQ(v->getUpperMin(), -c.r);
        EXPECT_FLOAT_EQ(v->getUpperMax(), c.r);
        EXPECT_FLOAT_EQ(v->getLowerMin(), -c.r);
        EXPECT_FLOAT_EQ(v->getLowerMax(), c.r);
        for (const char* name : {"ML23", "MR23"}) {
            const GS_parameter* record = meta(name);
            EXPECT_FLOAT_EQ(record->minValue, -c.r) << name;
            EXPECT_FLOAT_EQ(record->maxValue, c.r) << name;
            EXPECT_FLOAT_EQ(record->defaultValue, 0) << name;
        }
        gs::test::RecordingContext context;
        v->draw(&context);
        EXPECT_EQ(c.drawn->drawn.size(), 1u);
        EXPECT_EQ(uni->drawn.size() + bi->drawn.size(), 1u);
    }
}

// --- over a fake interface ------------------------------------------------------------------------

class MetaRangeTest : public gs::test::ControlFixture<gs::test::FakeView> {
protected:
    void SetUp() override
    {
        view = std::make_unique<gs::test::FakeView>();
        module = view->addModule("PCore");
        axis = view->addParameter(module, "X_1", "X1", k_xy, -100, 100, 0);
        up = view->addParameter(module, "ML11", "XY1 Right1", k_float, -100, 100, 0);
        down = view->addParameter(module, "MR11", "XY1 Left1", k_float, -100, 100, 0);
        slot = view->addParameter(module, "MT11", "XY1 TargetX1", k_target, -1, 64, -1);
        target = view->addParameter(module, "FB", "FB", k_float, 0, 100, 50);
        flat = view->addParameter(module, "Flat", "Flat", k_float, 5, 5, 5);
    }
    // A view at `rect` bound to slot 11 with `targetIndex` as its target, its values polled.
    GS_View_MetaRange* range(GS_Rect rect = {0, 0, 167, 167}, std::int32_t targetIndex = -2)
    {
        view->setValue(slot, static_cast<float>(targetIndex == -2 ? target : targetIndex));
        GS_View_MetaRange* v = place<GS_View_MetaRange>("MetaRange", rect);
        captureLog([&] {
            v->connectParameterPort(0, &view->record(up));
            v->connectParameterPort(1, &view->record(down));
            v->connectParameterPort(2, &view->record(slot));
            v->timer();
        });
        view->writes.clear();
        return v;
    }
    RecordingGraphic* marker(GS_View_MetaRange* v)
    {
        auto* g = new RecordingGraphic(viewMan.get(), 20, 10);
        viewMan->addGraphic(g);
        v->setGraphic(g, GS_View_MetaRange::kMetaUniPolar);
        return g;
    }
    GS_Colour* colour(const char* name)
    {
        auto* c = new GS_Colour(viewMan.get(), name, 0x00FF00FFu);
        viewMan->addColour(c);
        return c;
    }
    std::int32_t axis = -1, up = -1, down = -1, slot = -1, target = -1, flat = -1;
};

// A handle within 10 pixels is hit, the nearer of two, the down handle on a tie; with both
// amounts 0 the handles sit at the scale's middle, x = 3.5 + 0.5 * 160.
TEST_F(MetaRangeTest, TheNearerHandleWinsAndTheDownHandleTakesATie)
{
    GS_View_MetaRange* v = range({0, 0, 167, 10});
    using T = GS_View_MetaRange::Target;
    struct Case {
        float px, py;
        T hit;
        const char* why;
    } cases[] = {
        {83.5f, 4, T::kUpHandle, "nearer the top edge"},
        {83.5f, 6, T::kDownHandle, "nearer the bottom edge"},
        {83.5f, 5, T::kDownHandle, "a tie"},
        {93.4f, 0, T::kUpHandle, "just inside 10 pixels"},
        {93.6f, 0, T::kNothing, "just beyond"},
        {20, 5, T::kNothing, "far from both, no marker graphic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(v->hitTest({c.px, c.py}), c.hit);
    }
}

TEST_F(MetaRangeTest, HandleDragsJumpToThePointerOrMoveFinelyFromThePress)
{
    GS_View_MetaRange* v = range();
    pressOn(v, 83.5f, 2);
    dragOn(v, 3 + 0.75f * 160, 2);
    EXPECT_FLOAT_EQ(view->getParameterValue(up, false), 50);
    pressOn(v, 83.5f, 165, GS_Modifiers::kShift);  // the down handle, still at 0
    dragOn(v, 83.5f - 30, 165);
    EXPECT_NEAR(view->getParameterValue(down, false), -0.3f, 1e-5);
    dragOn(v, 83.5f - 30, 100);
    EXPECT_EQ(view->writtenValues(down).size(), 2u) << "fine drags send even an unchanged value";
}

// The marker slides under the fixed centre mark: dragging it right lowers the target, by the
// target's range per scale width.
TEST_F(MetaRangeTest, DraggingTheTargetMarkerRightLowersTheTarget)
{
    GS_View_MetaRange* v = range();
    marker(v);
    const GS_Rect r = v->markerRect();
    gs::test::expectRect(r, {83.5f - 10, 78.5f, 20, 10});
    pressOn(v, 80, 83);
    dragOn(v, 96, 83);
    EXPECT_FLOAT_EQ(view->getParameterValue(target, false), 50 - 16 * 100.0f / 160);
    dragOn(v, 80 - 500, 83);
    EXPECT_FLOAT_EQ(view->getParameterValue(target, false), 100) << "held to the target's range";
}

// The cycle's phase is the process's: every expectation is relative to where it stands.
TEST_F(MetaRangeTest, DoubleClicksCycleThreeSettingsSharedByEveryView)
{
    GS_View_MetaRange* a = range();
    GS_View_MetaRange* b = range({0, 200, 167, 167});
    auto expected = [](std::int32_t phase) -> std::pair<float, float> {
        // tmin - v and tmax - v for FB 0..100 at 50.
        if (phase == 1) return {-50, 50};
        if (phase == 2) return {50, -50};
        return {0, 0};
    };
    for (std::int32_t k = 0; k < 4; ++k) {
        GS_View_MetaRange* v = k % 2 == 0 ? a : b;
        const std::int32_t phase = GS_View_MetaRange::presetPhase();
        captureLog([&] { v->mouseDoubleClick(nullptr, 0); });
        SCOPED_TRACE(phase);
        EXPECT_FLOAT_EQ(view->getParameterValue(up, false), expected(phase).first);
        EXPECT_FLOAT_EQ(view->getParameterValue(down, false), expected(phase).second);
        EXPECT_EQ(GS_View_MetaRange::presetPhase(), (phase + 1) % 3);
    }
    GS_View_MetaRange* none = range({0, 400, 167, 167}, -1);
    captureLog([&] { none->mouseDoubleClick(nullptr, 0); });
    EXPECT_EQ(GS_View_MetaRange::presetPhase(), 1) << "without a target the cycle starts over";
}

TEST_F(MetaRangeTest, HoveringOntoAHandleResendsItsAmountOnce)
{
    GS_View_MetaRange* v = range();
    view->setValue(up, 0);
    vec2 onUp{83.5f, 3}, stillUp{84, 4}, onMarker{83, 83}, away{10, 83};
    captureLog([&] {
        EXPECT_TRUE(v->mouseEnter(&onUp));
        v->mouseOver(&stillUp);
    });
    EXPECT_EQ(view->writtenValues(up), std::vector<float>{0});
    EXPECT_EQ(v->getHoverTarget(), GS_View_MetaRange::kUpHandle);
    marker(v);
    captureLog([&] {
        v->mouseOver(&onMarker);
        v->mouseOver(&away);
    });
    EXPECT_EQ(v->getHoverTarget(), GS_View_MetaRange::kNothing);
    EXPECT_EQ(view->writes.size(), 1u) << "the marker shows nothing";
    v->mouseExit();
    EXPECT_EQ(v->getHoverTarget(), GS_View_MetaRange::kNothing);
}

// The timer follows target and axis while visible; the meta line runs from the centre by
// axis * (amount / its end) * 0.005 * (w - 7).
TEST_F(MetaRangeTest, TheTimerFollowsTargetAndAxisAndTheMetaLineShowsTheDisplacement)
{
    GS_View_MetaRange* v = range();
    ASSERT_NE(v->getAxisParameter(), nullptr);
    v->setColour(colour("Line"), GS_View_MetaRange::kMetaLine);
    view->setValue(target, 70);
    view->setValue(axis, 50);
    view->setValue(up, 100);
    captureLog([&] { v->setParameterValue(0, view->getParameterValuePointer(up)); });
    v->setVisible(false, gs::test::kAllLayers, false);
    v->timer();
    EXPECT_FLOAT_EQ(v->getTargetValue(), 50) << "hidden: not polled";
    v->setVisible(true, gs::test::kAllLayers, false);
    v->timer();
    EXPECT_FLOAT_EQ(v->getTargetValue(), 70);
    EXPECT_FLOAT_EQ(v->getAxisValue(), 50);

    struct Case {
        float axisValue, length;
    } cases[] = {{50, 50 * 1.0f * 0.005f * 160}, {0, 0}, {-50, 0}};  // the down amount is 0
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axisValue);
        view->setValue(axis, c.axisValue);
        v->timer();
        gs::test::RecordingContext context;
        v->draw(&context);
        ASSERT_EQ(context.lines.size(), 1u);
        EXPECT_FLOAT_EQ(context.lines[0].from.x, 83.5f);
        EXPECT_FLOAT_EQ(context.lines[0].to.x - context.lines[0].from.x, c.length);
    }
}

// A target without range gives amounts of range 0: drags, the marker and the meta line stay
// numbers, and nothing that is no number is sent. A view no wider than its inset maps every
// pointer to the scale's start.
TEST_F(MetaRangeTest, ATargetWithoutRangeOrAViewWithoutScaleSendsNoNonNumber)
{
    GS_View_MetaRange* v = range({0, 0, 167, 167}, flat);
    EXPECT_FLOAT_EQ(v->getUpperMin(), 0);
    EXPECT_FLOAT_EQ(v->getUpperMax(), 0);
    marker(v);
    v->setColour(colour("Line"), GS_View_MetaRange::kMetaLine);
    v->setColour(colour("Handles"), GS_View_MetaRange::kValue);
    view->setValue(axis, -40);
    v->timer();
    gs::test::RecordingContext context;
    v->draw(&context);
    for (const auto& line : context.lines) EXPECT_TRUE(std::isfinite(line.to.x));
    for (const auto& fill : context.fills)
        for (const vec2& p : fill.points) EXPECT_TRUE(std::isfinite(p.x));
    pressOn(v, 83.5f, 2);
    dragOn(v, 150, 2);
    for (const auto& [parameter, value] : view->writtenPairs()) EXPECT_TRUE(std::isfinite(value)) << parameter;

    GS_View_MetaRange* narrow = range({0, 400, 7, 20});
    pressOn(narrow, 3.5f, 401);
    dragOn(narrow, 6, 401);
    for (const auto& [parameter, value] : view->writtenPairs()) EXPECT_TRUE(std::isfinite(value)) << parameter;
    EXPECT_FLOAT_EQ(view->getParameterValue(up, false), -100);
}

TEST_F(MetaRangeTest, NoTargetRestoresTheDefaultRanges)
{
    GS_View_MetaRange* v = range();
    EXPECT_NE(v->getTargetParameter(), nullptr);
    float none = -1;
    captureLog([&] { v->setParameterValue(2, &none); });
    EXPECT_EQ(v->getTargetParameter(), nullptr);
    EXPECT_FLOAT_EQ(v->getUpperMin(), -100);
    EXPECT_FLOAT_EQ(v->getLowerMax(), 100);
    float missing = 9999;
    captureLog([&] { v->setParameterValue(2, &missing); });
    EXPECT_EQ(v->getTargetParameter(), nullptr) << "an index without a record loads nothing";
}

TEST_F(MetaRangeTest, PaintingAllocatesNothing)
{
    GS_View_MetaRange* v = range();
    auto* plain = new gs::test::PlainGraphic(viewMan.get(), 0);
    plain->setWidth(20);
    plain->setHeight(10);
    viewMan->addGraphic(plain);
    v->setGraphic(plain, GS_View_MetaRange::kMetaUniPolar);
    for (std::int32_t slot : {GS_View_MetaRange::kBackground, GS_View_MetaRange::kBorder, GS_View_MetaRange::kValue,
                              GS_View_MetaRange::kMetaLine})
        v->setColour(colour(("Range" + std::to_string(slot)).c_str()), slot);
    view->setValue(axis, 30);
    v->timer();
    auto context = gs::test::makeContext(200, 200);
    v->draw(context.get());  // the context's scratch is made by the first paint
    EXPECT_EQ(gs::test::allocationsDuring([&] { v->draw(context.get()); }), 0);
}

}  // namespace
