// The XY pad: the pointer mapped to both values inside the inset, drags that send only the
// axis that moved, the release, the double-click reset, the parameter menu with no setup
// presets, the pad number, the puck and the value square on a pad that is not square, and
// pads or parameters without a span.
#include "GS_View/Controls/pads/GS_View_XY.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::contains;
using gs::test::RecordingGraphic;

class XYPadTest : public gs::test::ControlFixture<gs::test::FakeView> {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        x = view->addParameter(module, "X_1", "X1", k_xy, -100, 100, 0);
        y = view->addParameter(module, "Y_1", "Y1", k_xy, -100, 100, 0);
    }
    // The pad at `rect` with its ports on X_1 and Y_1 (or the given parameters).
    GS_View_XY* pad(GS_Rect rect = {0, 0, 167, 167}, std::int32_t xParameter = -1, std::int32_t yParameter = -1)
    {
        GS_View_XY* p = place<GS_View_XY>("XY", rect);
        captureLog([&] {
            p->connectParameterPort(GS_View_XY::kXPort, &view->record(xParameter < 0 ? x : xParameter));
            p->connectParameterPort(GS_View_XY::kYPort, &view->record(yParameter < 0 ? y : yParameter));
        });
        view->writes.clear();
        return p;
    }
    GS_Colour* colour(const char* name)
    {
        auto* c = new GS_Colour(viewMan.get(), name, 0x00FF00FFu);
        viewMan->addColour(c);
        return c;
    }
    std::int32_t x = -1, y = -1;
};

// The inset is 3 pixels and the span w - 7, so (3 + f * 160) is the share f of the range on a
// 167-pixel pad; up means higher.
TEST_F(XYPadTest, APointMapsToBothValuesAndClampsBeyondTheInset)
{
    GS_View_XY* p = pad();
    struct Case {
        float px, py, xValue, yValue;
        const char* why;
    } cases[] = {
        {43, 43, -50, 50, "a quarter in from the top left"},
        {83, 83, 0, 0, "the middle"},
        {3, 163, -100, -100, "the inset's bottom-left corner"},
        {-20, -20, -100, 100, "beyond the top-left edge clamps"},
        {400, 400, 100, -100, "beyond the bottom-right edge clamps"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        dragOn(p, c.px, c.py);
        EXPECT_FLOAT_EQ(value(x), c.xValue);
        EXPECT_FLOAT_EQ(value(y), c.yValue);
        EXPECT_FLOAT_EQ(p->getXValue(), c.xValue);
        EXPECT_FLOAT_EQ(p->getYValue(), c.yValue);
    }
}

TEST_F(XYPadTest, APressSetsBothDragsSendTheAxisThatMovedAndTheReleaseAppliesItsPoint)
{
    pad();
    press(43, 43);
    EXPECT_EQ(view->writtenValues(x), std::vector<float>{-50});
    EXPECT_EQ(view->writtenValues(y), std::vector<float>{50});
    dragTo(83, 43);
    EXPECT_EQ(view->writtenValues(x), (std::vector<float>{-50, 0}));
    EXPECT_EQ(view->writtenValues(y), std::vector<float>{50}) << "Y did not move";
    release(83, 83);
    EXPECT_EQ(view->writtenValues(x), (std::vector<float>{-50, 0})) << "X did not move";
    EXPECT_EQ(view->writtenValues(y), (std::vector<float>{50, 0})) << "the release point counts";
}

TEST_F(XYPadTest, ADoubleClickResetsBothToTheirDefaults)
{
    view->record(x).defaultValue = 10;
    view->record(y).defaultValue = -20;
    GS_View_XY* p = pad();
    dragOn(p, 43, 43);
    captureLog([&] { p->mouseDoubleClick(nullptr, 0); });
    EXPECT_FLOAT_EQ(value(x), 10);
    EXPECT_FLOAT_EQ(value(y), -20);
}

// This product offers no setup presets: the Control menu holds the parameter items only and
// the wizard says so in the log.
TEST_F(XYPadTest, AControlClickOpensTheParameterMenuWithoutMovingAnything)
{
    pad();
    std::vector<std::string> titles;
    viewMan->chooser = [&](gs::test::HeadlessViewMan& vm) {
        for (const auto& e : vm.lastMenu) titles.push_back(e.title);
        return 0;
    };
    press(43, 43, GS_Modifiers::kControl);
    release(43, 43);
    EXPECT_TRUE(view->writes.empty());
    EXPECT_FALSE(titles.empty());
    for (const std::string& t : titles) EXPECT_EQ(t.find("XY"), std::string::npos) << t;

    GS_View_XY* p = dynamic_cast<GS_View_XY*>(viewMan->setupRoot->firstChildControl());
    GS_MenuItem wizard{};
    wizard.id = GS_ViewControl::ownCommand(GS_View_XY::kFirstWizard + 2);
    EXPECT_TRUE(contains(captureLog([&] { EXPECT_TRUE(p->handleMenuCommand(nullptr, 0, 1, &wizard)); }),
                         "NO WIZARD SELECTED"));
}

TEST_F(XYPadTest, ThePadNumberComesFromAnXAxisName)
{
    const std::int32_t third = view->addParameter(module, "X_3", "X3", k_xy, -100, 100, 0);
    const std::int32_t pan = view->addParameter(module, "Pan", "Pan", k_float, -1, 1, 0);
    const std::int32_t zero = view->addParameter(module, "X_0", "X0", k_xy, -100, 100, 0);
    struct Case {
        std::int32_t parameter;
        std::int32_t padNumber;
    } cases[] = {{x, 1}, {third, 3}, {pan, -1}, {zero, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(view->record(c.parameter).shortName);
        GS_View_XY* p = pad({0, 0, 167, 167}, c.parameter);
        EXPECT_EQ(p->getPadNumber(), c.padNumber);
    }
}

TEST_F(XYPadTest, AParameterOfAnotherKindIsRefusedAndLeavesTheRange)
{
    const std::int32_t text = view->addParameter(module, "Txt", "Text", k_complexText, 0, 64, 0);
    GS_View_XY* p = pad();
    const std::string out = captureLog([&] { p->connectParameterPort(GS_View_XY::kXPort, &view->record(text)); });
    EXPECT_TRUE(contains(out, "trying to connect wrong parameter type!"));
    dragOn(p, 3, 83);
    EXPECT_FLOAT_EQ(p->getXValue(), -100) << "the range of X_1 still holds";
}

// On a pad that is not square, the width places x and the height places y.
TEST_F(XYPadTest, ThePuckAndTheValueSquareFollowTheValuesOnANonSquarePad)
{
    GS_View_XY* p = pad({10, 20, 207, 107});
    dragOn(p, 10 + 3 + 0.5f * 200, 20 + 3 + 0.25f * 100);  // X 0, Y 50
    auto* puck = new RecordingGraphic(viewMan.get(), 20, 10);
    viewMan->addGraphic(puck);
    p->setGraphic(puck, GS_View_XY::kXYPuck);
    gs::test::RecordingContext context;
    p->draw(&context);
    ASSERT_EQ(puck->drawn.size(), 1u);
    gs::test::expectRect(puck->drawn[0].first, {10 + 0.5f * (207 - 20), 20 + 0.25f * (107 - 10), 20, 10});

    p->setGraphic(nullptr, GS_View_XY::kXYPuck);
    p->setColour(colour("XYValue"), GS_View_XY::kValue);
    gs::test::RecordingContext squares;
    p->draw(&squares);
    ASSERT_EQ(squares.strokes.size(), 1u);
    gs::test::expectRect(squares.strokes[0].first, {10 + 0.5f * 200 + 0.5f, 20 + 0.25f * 100 + 0.5f, 6, 6});
    EXPECT_FLOAT_EQ(squares.strokes[0].second, 0.8f);
}

// A pad no wider than its inset, or a parameter without a span, has no scale: values and
// drawing stay numbers, and a value that is no number never reaches the engine.
TEST_F(XYPadTest, NoSpanGivesTheMinimumAndNoNumberIsRefused)
{
    const std::int32_t flat = view->addParameter(module, "Flat", "Flat", k_float, 5, 5, 5);
    GS_View_XY* narrow = pad({0, 0, 7, 7});
    dragOn(narrow, 3, 3);
    EXPECT_FLOAT_EQ(value(x), -100);
    EXPECT_FLOAT_EQ(value(y), 100) << "1 - 0: the top";

    GS_View_XY* p = pad({0, 0, 167, 167}, flat, y);
    p->setColour(colour("FlatValue"), GS_View_XY::kValue);
    gs::test::RecordingContext context;
    p->draw(&context);
    ASSERT_EQ(context.strokes.size(), 1u);
    EXPECT_TRUE(std::isfinite(context.strokes[0].first.x));

    view->writes.clear();
    float nan = gs::test::kNaN;
    const std::string log = captureLog([&] {
        p->changeParameterValue(GS_View_XY::kYPort, &nan);
        p->changeParameterValue(GS_View_XY::kYPort, &nan);
    });
    EXPECT_TRUE(contains(log, "refusing non-finite value for Y1"));
    EXPECT_EQ(log.find("refusing"), log.rfind("refusing")) << "a drag repeating it logs it once";
    EXPECT_TRUE(view->writes.empty());
}

TEST_F(XYPadTest, PaintingAllocatesNothing)
{
    GS_View_XY* p = pad();
    for (std::int32_t slot : {GS_View_XY::kBackground, GS_View_XY::kBorder, GS_View_XY::kValue})
        p->setColour(colour(("XY" + std::to_string(slot)).c_str()), slot);
    dragOn(p, 43, 43);
    auto context = gs::test::makeContext(200, 200);
    p->draw(context.get());  // the context's scratch is made by the first paint
    EXPECT_EQ(gs::test::allocationsDuring([&] { p->draw(context.get()); }), 0);
}

}  // namespace
