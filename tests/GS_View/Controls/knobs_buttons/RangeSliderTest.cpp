// Range sliders: the handles' geometry and grabbing, drags with their limits, the auto-slide,
// double clicks, the wheel, zoom and scroll on bound parameters, clients and their ranges,
// the triangles of the four layouts and the GUI Script records.

#include "GS_View/Controls/knobs_buttons/GS_View_RangeSlider.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_ViewMan.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/PaneFixture.h"
#include "tests/GS_View/PropertyRows.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestSplineClient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::contains;
using gs::test::TestSplineClient;

// A vertical slider 24 wide and 112 high at (40, 100): triangles of 6, a track of 100 pixels,
// so that one pixel is 1 % of the whole range.
const std::string kSliderScript =
    "CONTROL type='TestSplineClient' name='Spline' bounds='100.00 100.00 256.00 64.00' parent='root' layerMask='ffffffff'\n"
    "CONTROL type='TestSplineClient' name='Spline2' bounds='100.00 200.00 256.00 64.00' parent='root' layerMask='ffffffff'\n"
    "CONTROL type='RangeSlider' name='Range' bounds='40.00 100.00 24.00 112.00' parent='root' layerMask='ffffffff'\n";

constexpr float kSliderTop = 100;
constexpr float kSliderTrack = 100;
constexpr float kSliderTriangle = 6;

class RangeSliderTest : public gs::test::PaneFixture<gs::test::MenuPickingViewMan> {
protected:
    void SetUp() override
    {
        module = view.addModule("Test");
        minV = view.addParameter(module, "MinV", "MinV", k_float, 0, 1, 0);
        maxV = view.addParameter(module, "MaxV", "MaxV", k_float, 0, 1, 1);
        zoom = view.addParameter(module, "Zoom", "Zoom", k_float, 0, 10, 0);
        scroll = view.addParameter(module, "Scroll", "Scroll", k_float, 0, 1, 0);
        start();
        gs::test::registerTestSplineClientType();
    }
    GS_View_RangeSlider* slider(const std::string& extra = "")
    {
        load(kSliderScript + extra);
        return find<GS_View_RangeSlider>("Range");
    }
    TestSplineClient* spline(const char* name = "Spline") { return find<TestSplineClient>(name); }
    // The y of a value of the whole range `whole` on the vertical slider.
    static float yOf(float value, float whole) { return kSliderTop + kSliderTriangle + (1 - value / whole) * kSliderTrack; }
    void press(GS_View_RangeSlider* s, float y, std::uint32_t modifiers = 0)
    {
        vec2 at{52, y};
        captureLog([&] { s->mouseDown(&at, modifiers); });
    }
    void dragTo(GS_View_RangeSlider* s, float y)
    {
        vec2 at{52, y};
        captureLog([&] { s->mouseDrag(&at, 0); });
    }
    void release(GS_View_RangeSlider* s)
    {
        vec2 at{52, 0};
        s->mouseUp(&at, 0);
    }
    void doubleClick(GS_View_RangeSlider* s, float y)
    {
        vec2 at{52, y};
        captureLog([&] { s->mouseDoubleClick(&at, 0); });
    }
    void bindPorts(GS_View_RangeSlider* s, std::initializer_list<std::pair<std::int32_t, std::int32_t>> portsToParams)
    {
        captureLog([&] {
            for (const auto& [port, parameter] : portsToParams)
                s->connectParameterPort(port, view.getParamInfo(parameter, false));
        });
    }
    std::int32_t module = 0, minV = 0, maxV = 0, zoom = 0, scroll = 0;
};

// A new slider shows the whole of 0..100; the high handle dragged down stops at the low value.
TEST_F(RangeSliderTest, ANewSliderShowsTheWholeRange)
{
    GS_View_RangeSlider* s = slider();
    EXPECT_FLOAT_EQ(s->getLow(), 0);
    EXPECT_FLOAT_EQ(s->getHigh(), 100);
    const GS_Rect high = s->getHighHandleRect();
    EXPECT_FLOAT_EQ(high.y, kSliderTop);
    press(s, high.y + 3);
    EXPECT_EQ(s->getGrab(), GS_View_RangeSlider::kGrabHigh);
    dragTo(s, high.y + 3 + 150);
    release(s);
    EXPECT_FLOAT_EQ(s->getHigh(), 0) << "the gap is 0";
    EXPECT_FLOAT_EQ(s->getLow(), 0);
}

// Which handle a press takes: the nearer one within the glue distance, the low one on a tie,
// none beyond the glue distance; with "Drag Middle" both between the lines.
TEST_F(RangeSliderTest, PressesGrabByDistance)
{
    GS_View_RangeSlider* s = slider();
    captureLog([&] { s->setRange(45, 55, nullptr); });
    const float lowCentre = yOf(45, 100) + kSliderTriangle / 2;
    const float highCentre = yOf(55, 100) - kSliderTriangle / 2;
    struct Case {
        const char* why;
        bool dragMiddle;
        float y;
        std::int32_t grab;
    };
    const Case cases[] = {
        {"on the low handle", false, lowCentre, GS_View_RangeSlider::kGrabLow},
        {"on the high handle", false, highCentre, GS_View_RangeSlider::kGrabHigh},
        {"exactly between, within the glue distance", false, (lowCentre + highCentre) / 2, GS_View_RangeSlider::kGrabLow},
        {"11 pixels below the low handle", false, lowCentre + 11, GS_View_RangeSlider::kGrabLow},
        {"12 pixels below the low handle: beyond the glue", false, lowCentre + 12, GS_View_RangeSlider::kGrabNothing},
        {"far above the high handle", false, highCentre - 30, GS_View_RangeSlider::kGrabNothing},
        {"drag middle: between the lines takes both", true, (lowCentre + highCentre) / 2, GS_View_RangeSlider::kGrabBoth},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        captureLog([&] { s->setProperty("Drag Middle", 0, c.dragMiddle ? "YES" : "NO"); });
        press(s, c.y);
        release(s);
        EXPECT_EQ(s->getGrab(), c.grab);
    }
}

// With the spline client (whole range 1, gap 0.01) drags keep the gap and the limits; both
// handles dragged together keep their distance at the ends; Shift makes a drag a hundredth.
TEST_F(RangeSliderTest, DragsKeepTheClientsLimits)
{
    GS_View_RangeSlider* s = slider("PROPERTY control='Range' name='client' id='0' value='Spline'\n");
    TestSplineClient* client = spline();
    ASSERT_EQ(s->getClient(0), client);
    EXPECT_FLOAT_EQ(s->getMinimumGap(), 0.01f);
    EXPECT_FLOAT_EQ(s->getRangeEnd(), 1);
    captureLog([&] { s->setRange(0.4f, 0.6f, nullptr); });

    struct Case {
        const char* why;
        float pressValueY;  // where the press lands, as a value of the whole range
        bool fromHigh;      // press on the high handle (else the low one)
        float move;         // pixels, upward positive
        float low, high;
    };
    const Case cases[] = {
        {"low dragged up onto the high one stops 0.01 below", 0.4f, false, 80, 0.59f, 0.6f},
        {"low dragged far down stops at 0", 0.4f, false, -80, 0, 0.6f},
        {"high dragged down onto the low one stops 0.01 above", 0.6f, true, -80, 0.4f, 0.41f},
        {"high dragged far up stops at 1", 0.6f, true, 80, 0.4f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        captureLog([&] { s->setRange(0.4f, 0.6f, nullptr); });
        const float y = c.fromHigh ? yOf(c.pressValueY, 1) - 3 : yOf(c.pressValueY, 1) + 3;
        press(s, y);
        dragTo(s, y - c.move);
        release(s);
        EXPECT_NEAR(s->getLow(), c.low, 1e-5);
        EXPECT_NEAR(s->getHigh(), c.high, 1e-5);
        ASSERT_FALSE(client->ranges.empty());
        EXPECT_NEAR(client->ranges.back().first, c.low, 1e-5) << "every drag step reaches every client";
    }

    captureLog([&] { s->setProperty("Drag Middle", 0, "YES"); });
    captureLog([&] { s->setRange(0.4f, 0.6f, nullptr); });
    press(s, yOf(0.5f, 1));
    ASSERT_EQ(s->getGrab(), GS_View_RangeSlider::kGrabBoth);
    dragTo(s, yOf(0.5f, 1) - 90);
    EXPECT_NEAR(s->getHigh(), 1, 1e-5);
    EXPECT_NEAR(s->getLow(), 0.8f, 1e-5) << "the width stays at the upper end";
    dragTo(s, yOf(0.5f, 1) + 90);
    EXPECT_NEAR(s->getLow(), 0, 1e-5);
    EXPECT_NEAR(s->getHigh(), 0.2f, 1e-5) << "and at the lower end";
    release(s);

    captureLog([&] { s->setRange(0.4f, 0.6f, nullptr); });
    press(s, yOf(0.5f, 1), 1);
    dragTo(s, yOf(0.5f, 1) - 10);
    release(s);
    EXPECT_NEAR(s->getLow(), 0.4f + 0.99f * 0.1f * 0.01f, 1e-6) << "Shift: a hundredth of the move";
}

// "Slidable": a press beyond the high handle pages up by the width in seven ticks and stops
// exactly at the upper end; a double click during the slide centres the range there.
TEST_F(RangeSliderTest, TheAutoSlidePagesInSevenTicks)
{
    GS_View_RangeSlider* s = slider("PROPERTY control='Range' name='Slidable' id='0' value='YES'\n");
    captureLog([&] { s->setRange(10, 20, nullptr); });
    press(s, yOf(60, 100));
    release(s);
    ASSERT_TRUE(s->isSliding());
    std::vector<float> highs;
    captureLog([&] {
        for (int tick = 0; tick < 10 && s->isSliding(); ++tick) {
            s->timer();
            highs.push_back(s->getHigh());
        }
    });
    ASSERT_EQ(highs.size(), 7u);
    for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(highs[k], 20 + 1.6f * static_cast<float>(k + 1), 1e-4) << k;
    EXPECT_FLOAT_EQ(highs[6], 30) << "the seventh lands on the target";
    EXPECT_FLOAT_EQ(s->getLow(), 20);

    captureLog([&] { s->setRange(65, 85, nullptr); });
    press(s, yOf(100, 100));
    ASSERT_TRUE(s->isSliding()) << "12 pixels from the high handle: beyond the glue";
    captureLog([&] {
        for (int tick = 0; tick < 10 && s->isSliding(); ++tick) s->timer();
    });
    EXPECT_FLOAT_EQ(s->getHigh(), 100) << "a page that would pass the end stops at it";
    EXPECT_FLOAT_EQ(s->getLow(), 80);

    captureLog([&] { s->setRange(10, 20, nullptr); });
    press(s, yOf(70, 100));
    ASSERT_TRUE(s->isSliding());
    captureLog([&] { s->timer(); });
    doubleClick(s, yOf(70, 100));
    EXPECT_FALSE(s->isSliding());
    EXPECT_NEAR(s->getLow(), 65, 1e-3) << "centred on the clicked value";
    EXPECT_NEAR(s->getHigh(), 75, 1e-3);
}

// Double clicks between the handles toggle between the whole range and the last one.
TEST_F(RangeSliderTest, DoubleClicksToggleTheWholeRange)
{
    GS_View_RangeSlider* s = slider();
    captureLog([&] { s->setRange(30, 50, nullptr); });
    press(s, yOf(40, 100));
    release(s);
    doubleClick(s, yOf(40, 100));
    EXPECT_TRUE(s->isFullRangeShown());
    EXPECT_FLOAT_EQ(s->getLow(), 0);
    EXPECT_FLOAT_EQ(s->getHigh(), 100);
    press(s, yOf(40, 100));
    release(s);
    doubleClick(s, yOf(40, 100));
    EXPECT_FALSE(s->isFullRangeShown());
    EXPECT_FLOAT_EQ(s->getLow(), 30);
    EXPECT_FLOAT_EQ(s->getHigh(), 50);
}

// The wheel moves by 1 % of the whole range, Shift by a hundredth of that.
TEST_F(RangeSliderTest, TheWheelShiftsTheRange)
{
    GS_View_RangeSlider* s = slider();
    captureLog([&] { s->setRange(30, 50, nullptr); });
    captureLog([&] { s->mouseWheel(3, 0); });
    EXPECT_FLOAT_EQ(s->getLow(), 33);
    EXPECT_FLOAT_EQ(s->getHigh(), 53);
    captureLog([&] { s->mouseWheel(-10, 1); });
    EXPECT_NEAR(s->getLow(), 32.9f, 1e-4);
    captureLog([&] { s->mouseWheel(100, 0); });
    EXPECT_FLOAT_EQ(s->getHigh(), 100) << "moved into the range keeping the width";
    EXPECT_NEAR(s->getLow(), 80, 1e-4);
}

// Zoom and scroll published on bound parameters.
TEST_F(RangeSliderTest, ZoomAndScrollFollowTheRange)
{
    GS_View_RangeSlider* s = slider();
    bindPorts(s, {{GS_View_RangeSlider::kZoom, zoom}, {GS_View_RangeSlider::kScroll, scroll}});
    struct Case {
        const char* why;
        float low, high;
        float zoom, scroll;
    };
    const Case cases[] = {
        {"the whole range: just above 0", 0, 100, std::log2(100.0f / (100.0f - 0.0001f)), 0},
        {"half the range: zoom 1", 0, 50, 1, 0},
        {"half the range at the top: scroll 1", 50, 100, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        captureLog([&] {
            s->setRange(c.low, c.high, nullptr);
            s->updateZoomAndScroll();
        });
        EXPECT_NEAR(view.writtenValues(zoom).back(), c.zoom, 1e-4);
        EXPECT_NEAR(view.writtenValues(scroll).back(), c.scroll, 1e-4);
    }
}

// Bound "Min Value" and "Max Value": the handles show the engine's values; a range outside the
// parameters' bounds changes nothing.
TEST_F(RangeSliderTest, BoundValuesComeFromTheEngine)
{
    GS_View_RangeSlider* s = slider();
    bindPorts(s, {{GS_View_RangeSlider::kMinValue, minV}, {GS_View_RangeSlider::kMaxValue, maxV}});
    captureLog([&] { s->setRange(0.25f, 0.5f, nullptr); });
    EXPECT_EQ(view.writtenValues(minV).back(), 0.25f);
    EXPECT_EQ(view.writtenValues(maxV).back(), 0.5f);
    EXPECT_FLOAT_EQ(s->getLowNormalized(), 0.25f);
    EXPECT_FLOAT_EQ(s->getHighNormalized(), 0.5f);
    const std::size_t writes = view.writes.size();
    captureLog([&] { s->setRange(-0.5f, 0.5f, nullptr); });
    captureLog([&] { s->setRange(0.5f, 1.5f, nullptr); });
    EXPECT_EQ(view.writes.size(), writes) << "out of the parameters' bounds";
    EXPECT_FLOAT_EQ(s->getLow(), 0.25f);
}

// A client's own range reaches the other clients, never itself; a client that goes away is
// let go; the slider going first clears the clients' back pointers.
TEST_F(RangeSliderTest, ClientRangesReachTheOthers)
{
    GS_View_RangeSlider* s = slider("PROPERTY control='Range' name='client' id='0' value='Spline'\n"
                                    "PROPERTY control='Range' name='client' id='1' value='Spline2'\n");
    TestSplineClient* a = spline();
    TestSplineClient* b = spline("Spline2");
    a->ranges.clear();
    b->ranges.clear();
    captureLog([&] { a->zoomTo(0.2f, 0.3f); });
    EXPECT_EQ(a->ranges.size(), 1u) << "only its own record";
    ASSERT_EQ(b->ranges.size(), 1u);
    EXPECT_FLOAT_EQ(b->ranges[0].first, 0.2f);
    EXPECT_FLOAT_EQ(b->ranges[0].second, 0.3f);

    captureLog([&] { s->receiveMessage(a, GS_Message::kControlGone, 0, nullptr); });
    EXPECT_EQ(s->getClient(0), nullptr);
    EXPECT_EQ(a->slider, nullptr) << "a disposed client may come back by undo: it keeps no pointer";
    captureLog([&] {
        s->detach();
        delete s;
    });
    EXPECT_EQ(b->slider, nullptr);
}

// A track no longer than its triangles, or a whole range of 0, has no scale: drags, the wheel,
// the zoom and a slide of no width do nothing.
TEST_F(RangeSliderTest, NoScaleMeansNoMove)
{
    GS_View_RangeSlider* s = slider("PROPERTY control='Range' name='Slidable' id='0' value='YES'\n");
    bindPorts(s, {{GS_View_RangeSlider::kZoom, zoom}, {GS_View_RangeSlider::kScroll, scroll}});
    s->placementBounds() = GS_Rect{40, 100, 24, 12};
    captureLog([&] { s->setRange(30, 50, nullptr); });
    press(s, 106);
    dragTo(s, 50);
    release(s);
    EXPECT_FLOAT_EQ(s->getLow(), 30);
    EXPECT_FLOAT_EQ(s->getHigh(), 50);

    s->placementBounds() = GS_Rect{40, 100, 24, 112};
    captureLog([&] { s->setRange(40, 40, nullptr); });
    press(s, yOf(90, 100));
    EXPECT_FALSE(s->isSliding()) << "a page of width 0";
}

// The triangles' corners in the four layouts, the right angle on the value line.
TEST_F(RangeSliderTest, TriangleCornersOfTheFourLayouts)
{
    GS_View_RangeSlider* s = slider();
    auto* value = new GS_Colour(viewMan.get(), "RangeValue", 0xFFFFFFFFu);
    viewMan->addColour(value);
    s->setColour(value, GS_View_RangeSlider::kValue);
    struct Case {
        bool vertical, flip;
        std::vector<vec2> low, high;  // corners as (edge of x, edge of y): 0 left/top, 1 right/bottom
    };
    const Case cases[] = {
        {false, false, {{0, 0}, {1, 1}, {1, 0}}, {{1, 0}, {0, 0}, {0, 1}}},
        {false, true, {{0, 1}, {1, 1}, {1, 0}}, {{1, 1}, {0, 0}, {0, 1}}},
        {true, false, {{1, 1}, {0, 0}, {1, 0}}, {{1, 0}, {0, 1}, {1, 1}}},
        {true, true, {{0, 1}, {0, 0}, {1, 0}}, {{0, 0}, {0, 1}, {1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.vertical ? "vertical" : "horizontal") + (c.flip ? " flipped" : ""));
        captureLog([&] {
            s->setProperty("Vertical", 0, c.vertical ? "YES" : "NO");
            s->setProperty("Flip Triangles", 0, c.flip ? "YES" : "NO");
            s->setRange(30, 60, nullptr);
        });
        auto context = std::make_unique<gs::test::RecordingContext>();
        context->setSize(1200, 600);
        s->draw(context.get());
        ASSERT_EQ(context->fills.size(), 2u);
        const GS_Rect rects[] = {s->getLowHandleRect(), s->getHighHandleRect()};
        const std::vector<vec2>* wanted[] = {&c.low, &c.high};
        for (int h = 0; h < 2; ++h) {
            const auto& got = context->fills[static_cast<std::size_t>(h)].points;
            ASSERT_EQ(got.size(), 3u);
            for (std::size_t k = 0; k < 3; ++k) {
                const vec2 want{rects[h].x + (*wanted[h])[k].x * rects[h].width,
                                rects[h].y + (*wanted[h])[k].y * rects[h].height};
                EXPECT_FLOAT_EQ(got[k].x, want.x) << h << "," << k;
                EXPECT_FLOAT_EQ(got[k].y, want.y) << h << "," << k;
            }
        }
    }
}

// The property rows, and a new slider's script carries its glue distance (12 against 6).
TEST_F(RangeSliderTest, PropertyRowsAndRecords)
{
    GS_View_RangeSlider* s = slider("PROPERTY control='Range' name='client' id='0' value='Spline'\n");
    GS_PropertyDescriptor table[16];
    ASSERT_EQ(s->getProperties(table), 6);
    using enum GS_PropertyKind;
    gs::test::expectPropertyRows(table, {{"triangle Height", kFloat, 3, 16, 6},
                                         {"Glue Distance", kFloat, 3, 24, 6},
                                         {"Vertical", kBool, 0, 1, 1},
                                         {"Flip Triangles", kBool, 0, 1, 0},
                                         {"Drag Middle", kBool, 0, 1, 0},
                                         {"Slidable", kBool, 0, 1, 0}});
    std::string written;
    captureLog([&] { written = gs::test::writtenProperties(s); });
    EXPECT_TRUE(contains(written, "name='Glue Distance'"));
    EXPECT_TRUE(contains(written, "\nPROPERTY control='Range' name='client' id='0' value='Spline'"));
    const std::string refused = captureLog([&] { s->setProperty("client", 0, "Range"); });
    EXPECT_TRUE(contains(refused, "NULL -> iRangeSliderClient* client = dynamic_cast<iRangeSliderClient*>( inClient );"));

    vec2 at{50, 150};
    viewMan->pick = "Spline2";
    const std::string logged = captureLog([&] { s->buildEditMenu(&at, true); });
    EXPECT_TRUE(contains(logged, " controls, found 2 sliders"));
    EXPECT_EQ(s->getClient(1), spline("Spline2"));
}

}  // namespace
