// The free-point spline editor: its unsorted point table (insertion, neighbours by x with
// positions breaking ties, handles as fractions), the segment tools, selection by click and
// rubber band, the zoom with its floor and the range slider and palette it drives, the context
// menu with "new Point" and "delete selected", and drawing one polyline per segment that stays
// within the curve rectangle however far the view is zoomed.
#include "GS_View/Controls/curves/GS_UnorderedSplineEditor.h"
#include "GS_View/Controls/knobs_buttons/GS_View_Palette.h"
#include "GS_View/Controls/knobs_buttons/GS_View_RangeSlider.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_ViewMan.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using Uno = GS_UnorderedSplineEditor;

// Builds a free point at (x, y) with all four handle fractions set to one value, 0.5 by default;
// id and the first and last marks are left as the type's defaults, so callers that put it straight
// into a table must set them.
UnoSplinePoint unoPoint(float x, float y, float handle = 0.5f)
{
    UnoSplinePoint p;
    p.x = x;
    p.y = y;
    p.inX = p.inY = p.outX = p.outY = handle;
    return p;
}

// The table's invariants: record 0 first, the last record last from the second point on,
// ids equal positions, inner x between the ends.
::testing::AssertionResult unoInvariants(const UnoSplinePointTable& t, float left = 0, float right = 1)
{
    // Returning an AssertionResult rather than a bool lets each failure name the record and value
    // that broke the rule.
    if (t.count < 1) return ::testing::AssertionFailure() << "empty";
    for (std::int32_t i = 0; i < t.count; ++i) {
        const UnoSplinePoint& p = t.points[static_cast<std::size_t>(i)];
        if (p.id != i) return ::testing::AssertionFailure() << "id " << p.id << " at " << i;
        if (p.isFirst != (i == 0)) return ::testing::AssertionFailure() << "first mark at " << i;
        if (p.isLast != (i == t.count - 1 && t.count > 1)) return ::testing::AssertionFailure() << "last mark at " << i;
        if (p.x < left || p.x > right) return ::testing::AssertionFailure() << "x " << p.x << " at " << i;
    }
    // Exact float comparison is intended: the end points must never be shifted in x, not even by
    // rounding.
    if (t.points[0].x != left || t.points[static_cast<std::size_t>(t.count - 1)].x != right)
        return ::testing::AssertionFailure() << "an end point moved in x";
    return ::testing::AssertionSuccess();
}

// Starts from the table 0, 0.5, 1 and adds one point. An x inside the range goes in just before
// the right end record, not at its sorted place. An x beyond the range is appended and becomes the
// new right end. A full table refuses the point and stays byte for byte as it was.
TEST(UnoSplinePointTable, AddPointKeepsTheEndsAndIds)
{
    struct Case {
        const char* what;
        float x;
        std::vector<float> xs;
    };
    // The third case shows that a point at exactly the right end's x counts as inside: the table
    // becomes 0, 0.5, 1, 1, and the old end keeps the last place.
    const Case cases[] = {
        {"inside: before the right end point", 0.25f, {0, 0.5f, 0.25f, 1}},
        {"beyond: the new right end point", 1.5f, {0, 0.5f, 1, 1.5f}},
        {"at the right end's x: inside", 1.0f, {0, 0.5f, 1, 1}},
    };
    for (const Case& c : cases) {
        UnoSplinePointTable t;
        for (float x : {0.0f, 0.5f, 1.0f}) addPoint(t, unoPoint(x, 0));
        EXPECT_TRUE(unoInvariants(t));
        EXPECT_TRUE(addPoint(t, unoPoint(c.x, 0)));
        ASSERT_EQ(t.count, 4) << c.what;
        for (std::int32_t i = 0; i < 4; ++i) EXPECT_EQ(t.points[static_cast<std::size_t>(i)].x, c.xs[static_cast<std::size_t>(i)]) << c.what;
        EXPECT_TRUE(unoInvariants(t, 0, c.xs.back())) << c.what;
    }
    UnoSplinePointTable full;
    // Fills every slot with x = 0, 1, 2, and so on, so the next add can only fail for lack of
    // room.
    for (std::int32_t i = 0; i < UnoSplinePointTable::kCapacity; ++i) addPoint(full, unoPoint(static_cast<float>(i), 0));
    const UnoSplinePointTable before = full;
    EXPECT_FALSE(addPoint(full, unoPoint(0.5f, 0)));
    // memcmp over the whole table proves that the refused add changed nothing, including count,
    // ids and marks.
    EXPECT_EQ(std::memcmp(&before, &full, sizeof full), 0);
}

// A fixture whose editor is placed in the view tree of a fake view, so the fixture's press, drag
// and wheel helpers reach it through the view manager.
class UnoSplineTest : public gs::test::ControlFixture<gs::test::FakeView> {
protected:
    // The default rect gives a curve area inset by 10 pixels: x from 10 to 246 (236 pixels wide)
    // and y from 54 at the bottom up to 10 (44 pixels high).
    Uno* placeEditor(GS_Rect rect = {0, 0, 256, 64}) { return place<Uno>("UnoSplineWave", rect); }
    // Returns a writable reference into the live table, so tests can set selection, y or whole
    // records directly.
    UnoSplinePoint& record(Uno* e, std::int32_t i) { return e->editPoints().points[static_cast<std::size_t>(i)]; }
    // Chooses `title` from the context menu opened at (x, y).
    std::string choose(float x, float y, const char* title)
    {
        // Arms the headless chooser before the control-press opens the menu, then clears it so
        // later presses don't pick an entry by themselves.
        viewMan->chooser = gs::test::HeadlessViewMan::choose(title);
        const std::string log = press(x, y, GS_Modifiers::kControl);
        viewMan->chooser = nullptr;
        return log;
    }
};

// The default table is (0,0), (0.5,1), (1,0). getSegment's last flag chooses view pixels over
// curve units: point 1 lands at 10 + 0.5*236 = 128 and 54 - 1*44 = 10.
TEST_F(UnoSplineTest, DefaultCurveSegmentsAndMapping)
{
    Uno* e = placeEditor();
    EXPECT_STREQ(e->getTypeName(), "UnoSplineWave");
    EXPECT_EQ(std::string(e->getName()).rfind("SplineWave ", 0), 0u);
    const UnoSplinePointTable& t = e->getPoints();
    ASSERT_EQ(t.count, 3);
    EXPECT_TRUE(unoInvariants(t));
    // Control points are given in curve units between the segment's two ends; segment 1's c1.x of
    // 0.55 lies a tenth of its 0.5-wide box past its left end at 0.5.
    const GS_BezierSegment s0 = e->getSegment(0, 1, false);
    EXPECT_NEAR(s0.c1.x, 0.05f, 1e-6f);
    EXPECT_NEAR(s0.c1.y, 0.7f, 1e-6f);
    EXPECT_NEAR(s0.c2.x, 0.05f, 1e-6f);
    EXPECT_NEAR(s0.c2.y, 0.7f, 1e-6f);
    const GS_BezierSegment s1 = e->getSegment(1, 2, false);
    EXPECT_NEAR(s1.c1.x, 0.55f, 1e-6f);
    EXPECT_NEAR(s1.c1.y, 0.3f, 1e-6f);
    const GS_BezierSegment v0 = e->getSegment(0, 1, true);
    const GS_BezierSegment v1 = e->getSegment(1, 2, true);
    EXPECT_EQ(v0.p0, (vec2{10, 54}));
    EXPECT_EQ(v0.p3, (vec2{128, 10}));
    EXPECT_EQ(v1.p3, (vec2{246, 54}));
    for (const vec2& p : {vec2{0, 0}, vec2{1, 1}, vec2{0.3f, 0.8f}}) {
        // Mapping to the view and back must return the input, within float error, for the corners
        // and for an inner point.
        const vec2 back = e->viewToCurve(e->curveToView(p, 1), 1);
        EXPECT_NEAR(back.x, p.x, 1e-6f);
        EXPECT_NEAR(back.y, p.y, 1e-6f);
    }
}

// Counts the lines the solver's self test logs while the editor is built, and checks two of them
// by their text.
TEST_F(UnoSplineTest, ConstructionLogsTheSolverSelfTestWithItsMark)
{
    start();
    GS_Rect rect{0, 0, 256, 64};
    GS_ViewControl* made = nullptr;
    const std::string log = captureLog([&] { made = Uno::create(viewMan.get(), &rect); });
    // create hands back a control that is not in the tree, so the test owns and deletes it.
    std::unique_ptr<GS_ViewControl> owner(made);
    std::int32_t lines = 0;
    std::int32_t marked = 0;
    for (std::size_t at = 0; (at = log.find('\n', at)) != std::string::npos; ++at) ++lines;
    // Counts every occurrence of the marker, moving one character past each hit so none is counted
    // twice.
    for (std::size_t at = log.find(" in 666"); at != std::string::npos; at = log.find(" in 666", at + 1)) ++marked;
    EXPECT_EQ(marked, 105);
    EXPECT_NE(log.find("testT 0.10 in 666"), std::string::npos);
    EXPECT_NE(log.find("X 0.01 -> 0.01 in 666, from 0.00"), std::string::npos);
    EXPECT_GE(lines, 105);
}

// Neighbours are found by x, not by position; at equal x the lower position comes first.
TEST_F(UnoSplineTest, NeighboursAndHandles)
{
    Uno* e = placeEditor();
    // Two inner points at the same x: positions decide which comes first.
    addPoint(e->editPoints(), unoPoint(0.5f, 0.2f));
    addPoint(e->editPoints(), unoPoint(0.25f, 0.4f));
    // Table: 0 (0), 1 (0.5), 2 (0.5), 3 (0.25), 4 (1).
    struct Case {
        std::int32_t i;
        std::int32_t right;
        std::int32_t left;
    };
    // Each case is {record, right, left}. Record 3 (x 0.25) has record 1 on its right, because at
    // x 0.5 record 1 comes before record 2. Record 0 has no point to its left and reports itself.
    const Case cases[] = {{1, 2, 3}, {2, 4, 1}, {3, 1, 0}, {0, 3, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(e->rightNeighbour(c.i), c.right) << c.i;
        EXPECT_EQ(e->leftNeighbour(c.i), c.left) << c.i;
    }
    // A flat segment: a handle set anywhere has y fraction 0.5.
    fresh();
    e = placeEditor();
    // Making segment 0 flat, from (0,0) to (0.5,0), leaves its box no height, so the handle's y
    // fraction is fixed at 0.5.
    record(e, 1).y = 0;
    e->setHandleFromPosition(0, true, true, {40, 12});
    EXPECT_EQ(record(e, 0).outY, 0.5f);
    // The x fraction is measured across the segment's view width: (40 - 10) / (128 - 10) = 30/118.
    EXPECT_NEAR(record(e, 0).outX, 30.0f / 118.0f, 1e-5f);
    // Outside the box: limited.
    e->setHandleFromPosition(2, false, true, {500, 500});
    EXPECT_EQ(record(e, 2).inX, 1.0f);
}

// After the add the table is (0,0), (0.5,1), (0.25,0.5), (1,0). Records 0 to 2 are selected.
TEST_F(UnoSplineTest, MovingSelectedPointsKeepsTheEndsInX)
{
    Uno* e = placeEditor();
    addPoint(e->editPoints(), unoPoint(0.25f, 0.5f));
    for (std::int32_t i : {0, 1, 2}) record(e, i).selected = true;
    // Record 0 keeps x = 0 and its y is clamped from -0.3 to 0. Record 1 moves to (0.6, 0.7), and
    // record 2 to (0.35, 0.8).
    e->moveSelectedPoints({0.1f, -0.3f});
    EXPECT_EQ(record(e, 0).x, 0.0f);
    EXPECT_EQ(record(e, 0).y, 0.0f) << "limited";
    EXPECT_NEAR(record(e, 1).x, 0.6f, 1e-6f);
    EXPECT_NEAR(record(e, 1).y, 0.7f, 1e-6f);
    EXPECT_NEAR(record(e, 2).x, 0.35f, 1e-6f);
    // A large move to the left stops each inner point at record 0's x instead of letting it pass
    // the left end.
    e->moveSelectedPoints({-5, 0});
    EXPECT_EQ(record(e, 1).x, 0.0f) << "stops at record 0's x";
    EXPECT_TRUE(unoInvariants(e->getPoints()));
}

// For each tool, picks the tool by menu command, presses on segment 0, then drags twice. The press
// and the first drag set segment 0's out handle and segment 1's in handle by tool, and log lines;
// the second drag logs only a count.
TEST_F(UnoSplineTest, SegmentToolsOnPressAndDrag)
{
    struct Case {
        const char* what;
        std::int32_t tool;
        vec2 pressOut, pressIn;  // a.out and b.in after the press
        vec2 dragOut, dragIn;    // after a drag of 10 pixels down
        const char* line;
    };
    const Case cases[] = {
        {"L", Uno::kL, {0.2f, 0.8f}, {0.2f, 0.8f}, {0.3f, 0.7f}, {0.3f, 0.7f}, "curve_Tool_Simple_L 0.30 -> 0 1"},
        {"S", Uno::kS, {0.4f, 0.4f}, {0.4f, 0.4f}, {0.5f, 0.5f}, {0.5f, 0.5f}, nullptr},
        {"Quadric", Uno::kQuadric, {0.1f, 0.7f}, {0.1f, 0.7f}, {0.1f, 0.7f - 10.0f / 44.0f}, {0.1f, 0.7f - 10.0f / 44.0f}, nullptr},
        {"Handles", Uno::kHandles, {0.1f, 0.7f}, {0.1f, 0.7f}, {0.1f, 0.7f}, {0.1f, 0.7f}, "handles not implemented yet"},
    };
    for (const Case& c : cases) {
        fresh();
        Uno* e = placeEditor();
        // Called with code 0 before each tool is chosen, so every case starts from the same
        // palette state.
        e->paletteCommand(0, false);
        captureLog([&] {
            vec2 none{};
            GS_MenuItem item{};
            // ownCommand turns the tool number into this control's menu item id, the same form the
            // menu would deliver.
            item.id = GS_ViewControl::ownCommand(c.tool);
            e->handleMenuCommand(&none, 0, 1, &item);
        });
        ASSERT_EQ(e->getTool(), c.tool);
        // A point on segment 0 between its ends.
        const GS_BezierSegment v = e->getSegment(0, 1, true);
        // Finds the point on segment 0 whose view x is 40 and presses exactly on the curve there,
        // so the press grabs the segment.
        const vec2 on = bezierPoint(v, solveBezierT(v, 40, -1));
        press(on.x, on.y);
        ASSERT_EQ(e->getDragMode(), Uno::kSegment) << c.what;
        EXPECT_EQ(e->getSegStart(), 0);
        EXPECT_EQ(e->getSegEnd(), 1);
        EXPECT_NEAR(record(e, 0).outX, c.pressOut.x, 1e-5f) << c.what;
        EXPECT_NEAR(record(e, 0).outY, c.pressOut.y, 1e-5f) << c.what;
        EXPECT_NEAR(record(e, 1).inX, c.pressIn.x, 1e-5f) << c.what;
        EXPECT_NEAR(record(e, 1).inY, c.pressIn.y, 1e-5f) << c.what;
        std::string log;
        {
            vec2 p{on.x, on.y + 10};
            log = captureLog([&] { viewMan->handleMouseDrag(p); });
        }
        EXPECT_NEAR(record(e, 0).outX, c.dragOut.x, 1e-5f) << c.what;
        EXPECT_NEAR(record(e, 0).outY, c.dragOut.y, 1e-5f) << c.what;
        EXPECT_NEAR(record(e, 1).inX, c.dragIn.x, 1e-5f) << c.what;
        EXPECT_NEAR(record(e, 1).inY, c.dragIn.y, 1e-5f) << c.what;
        // A drag of 10 pixels is 10/44 of the curve's height, and the log shows it as a movement
        // of 0.10 in curve units.
        EXPECT_NE(log.find("yay! 0.00 0.10"), std::string::npos) << c.what << log;
        if (c.line != nullptr) {
            EXPECT_NE(log.find(c.line), std::string::npos) << c.what << log;
        }
        // The drag's lines come once per gesture; the count closes the gesture.
        vec2 p{on.x, on.y + 20};
        const std::string again = captureLog([&] {
            viewMan->handleMouseDrag(p);
            viewMan->handleMouseUp(p);
        });
        // The second drag must not log the "yay!" line again; the release logs "repeated" instead.
        EXPECT_EQ(again.find("yay! 0.00 0.20"), std::string::npos) << c.what;
        EXPECT_NE(again.find("repeated"), std::string::npos) << c.what << again;
    }
}

// Resets each record to handles of 0.5 while keeping its position, id and marks, so the cut has a
// known shape to split.
TEST_F(UnoSplineTest, CutAndVerticalMoves)
{
    Uno* e = placeEditor();
    // The lambda runs once per record and reads the old x and y before the record is replaced.
    for (std::int32_t i = 0; i < 3; ++i) record(e, i) = [&] {
        UnoSplinePoint p = unoPoint(e->getPoints().points[static_cast<std::size_t>(i)].x,
                                    e->getPoints().points[static_cast<std::size_t>(i)].y);
        p.id = static_cast<std::int16_t>(i);
        p.isFirst = i == 0;
        p.isLast = i == 2;
        return p;
    }();
    choose(128, 32, "cut curve");
    ASSERT_EQ(e->getTool(), Uno::kCut);
    // 69 is 10 + 59, halfway across segment 0's 118-pixel view width. The cut point (0.25, 0.5) is
    // inserted before the last record, at position 2.
    press(69, 32);
    release(69, 32);
    ASSERT_EQ(e->getPoints().count, 4);
    const UnoSplinePoint& added = e->getPoints().points[2];
    EXPECT_NEAR(added.x, 0.25f, 2e-3f);
    EXPECT_NEAR(added.y, 0.5f, 2e-3f);
    EXPECT_NEAR(added.inX, 0.75f, 2e-3f);
    EXPECT_NEAR(added.inY, 0.75f, 2e-3f);
    EXPECT_NEAR(added.outX, 0.25f, 2e-3f);
    EXPECT_NEAR(added.outY, 0.25f, 2e-3f);
    // Splitting shortens the handles on both sides of the cut to 0.5 of their new, smaller boxes.
    EXPECT_NEAR(record(e, 0).outX, 0.5f, 2e-3f);
    EXPECT_NEAR(record(e, 1).inX, 0.5f, 2e-3f);
    EXPECT_TRUE(unoInvariants(e->getPoints()));

    // Vertical: both ends of the grabbed segment follow the pointer in curve units.
    fresh();
    e = placeEditor();
    choose(128, 32, "edit Vertical");
    const GS_BezierSegment v = e->getSegment(1, 2, true);
    // Grabs segment 1, from (0.5,1) to (1,0), at view x 200.
    const vec2 on = bezierPoint(v, solveBezierT(v, 200, -1));
    press(on.x, on.y);
    ASSERT_EQ(e->getDragMode(), Uno::kSegment);
    // Dragging 11 pixels up is 11/44 = 0.25 curve units. Record 2 rises from 0 to 0.25, and record
    // 1 is already at the top, so it stays at 1.
    dragTo(on.x, on.y - 11);
    EXPECT_NEAR(record(e, 1).y, 1.0f, 1e-6f) << "limited";
    EXPECT_NEAR(record(e, 2).y, 0.25f, 1e-5f);
    release(on.x, on.y - 11);
}

// Point 1 is drawn at (128,10), point 0 at (10,54) and point 2 at (246,54). A plain click selects
// only the hit point, while shift-click toggles it and keeps the others.
TEST_F(UnoSplineTest, ClicksAndRubberBandSelect)
{
    Uno* e = placeEditor();
    click(128, 10);
    EXPECT_TRUE(record(e, 1).selected);
    click(10, 54, GS_Modifiers::kShift);
    EXPECT_TRUE(record(e, 0).selected);
    EXPECT_TRUE(record(e, 1).selected);
    click(10, 54, GS_Modifiers::kShift);
    EXPECT_FALSE(record(e, 0).selected);
    click(246, 54);
    EXPECT_FALSE(record(e, 1).selected);
    EXPECT_TRUE(record(e, 2).selected);

    // A press on nothing deselects and starts a band; it selects what it covers and lets go
    // of what it no longer covers.
    press(200, 14);
    // The press at (200,14) hit no point. It cleared point 2's selection and started a band.
    EXPECT_EQ(e->getDragMode(), Uno::kRubberBand);
    EXPECT_FALSE(record(e, 2).selected);
    // A band from x 120 to 200 and y 0 to 14 covers point 1 at (128,10).
    dragTo(120, 0);
    EXPECT_TRUE(record(e, 1).selected);
    // Shrinking the band to x 190 to 200 leaves point 1 outside, and it is deselected again.
    dragTo(190, 0);
    EXPECT_FALSE(record(e, 1).selected);
    release(190, 0);

    // The border: deselects, and the press is not taken.
    record(e, 1).selected = true;
    // (1,1) lies in the control but outside the curve area, which starts at 10.
    vec2 edge{1, 1};
    bool taken = true;
    captureLog([&] { taken = e->mouseDown(&edge, 0); });
    EXPECT_FALSE(taken);
    EXPECT_FALSE(record(e, 1).selected);
}

// Each case sets a range, turns the wheel once at view x, and checks the new range. Zooming in
// over the middle keeps curve x 0.5 at the centre: 0..1 becomes 0.125..0.875. Ranges are kept
// within 0..1.
TEST_F(UnoSplineTest, WheelZoomsAroundThePointerAndStopsAtTheFloor)
{
    struct Case {
        const char* what;
        float low, high;  // before
        float x;          // pointer
        float steps;
        float wantLow, wantHigh;
    };
    const Case cases[] = {
        {"in over the middle", 0, 1, 128, 1, 0.125f, 0.875f},
        {"in over the leftmost tenth", 0, 1, 5, 1, 0, 0.75f},
        {"out from the left half", 0, 0.5f, 128, -1, 0, 0.75f},
        {"out from the middle half", 0.25f, 0.75f, 128, -1, 0, 1},
    };
    for (const Case& c : cases) {
        fresh();
        Uno* e = placeEditor();
        e->setRange(c.low, c.high);
        wheel(c.x, 32, c.steps);
        EXPECT_NEAR(e->getZoomLow(), c.wantLow, 1e-6f) << c.what;
        EXPECT_NEAR(e->getZoomHigh(), c.wantHigh, 1e-6f) << c.what;
    }

    // Sixty steps in: the span stops at the floor, and drawing visits only the rectangle.
    fresh();
    Uno* e = placeEditor();
    // Sixty steps in would shrink the span far below the floor if nothing stopped it.
    for (std::int32_t i = 0; i < 60; ++i) wheel(100, 32, 1);
    // The span must sit at kMinimumSpan, within 0.1%.
    EXPECT_GE(e->getZoomHigh() - e->getZoomLow(), Uno::kMinimumSpan * 0.999f);
    EXPECT_LE(e->getZoomHigh() - e->getZoomLow(), Uno::kMinimumSpan * 1.001f);
    gs::test::RecordingContext context;
    context.setSize(64, 64);
    e->draw(&context);
    const GS_Rect r = e->getCurveRect();
    // Only paths of width 3 are curve polylines. Each must have no more points than the curve rect
    // is wide, plus 2, and every point must lie within the rect in x.
    for (const auto& path : context.paths) {
        if (path.width != 3) continue;
        EXPECT_LE(path.points.size(), static_cast<std::size_t>(r.width + 2));
        for (const vec2& p : path.points) {
            EXPECT_GE(p.x, r.x);
            EXPECT_LE(p.x, r.x + r.width);
        }
    }
    // A range that is no range is refused.
    e->setRange(0.5f, 0.5f);
    // Both an empty range and a NaN bound are refused, and the span set before is kept.
    e->setRange(std::nanf(""), 1);
    EXPECT_GE(e->getZoomHigh() - e->getZoomLow(), Uno::kMinimumSpan * 0.999f);
}

// Connects a range slider and a palette to the editor. It checks that they follow the editor's
// zoom and tool, and that either side can be deleted first without the other keeping a pointer to
// it.
TEST_F(UnoSplineTest, RangeSliderAndPaletteFollowAndLetGoFromEitherEnd)
{
    Uno* e = placeEditor();
    // Slider and palette outside the tree, so that each can go on its own.
    auto make = [&](const char* type, GS_Rect rect) {
        GS_ViewControl* c = nullptr;
        captureLog([&] { c = viewMan->createControl(type, &rect); });
        return std::unique_ptr<GS_ViewControl>(c);
    };
    std::unique_ptr<GS_ViewControl> sliderOwner = make("RangeSlider", {0, 100, 20, 150});
    std::unique_ptr<GS_ViewControl> paletteOwner = make("Palette", {300, 0, 20, 100});
    auto* slider = dynamic_cast<GS_View_RangeSlider*>(sliderOwner.get());
    auto* palette = dynamic_cast<GS_View_Palette*>(paletteOwner.get());
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(palette, nullptr);
    captureLog([&] {
        slider->connectClient(e, true);
        palette->connectClient(e, true);
    });
    EXPECT_EQ(e->slider, slider);
    EXPECT_EQ(e->palette, palette);
    // The slider takes its minimum gap from the editor it is connected to.
    EXPECT_NEAR(slider->getMinimumGap(), 0.01f, 1e-6f) << "the client's floor";
    // The wheel step over the middle that gave 0.125..0.875 on the editor must show up on the
    // slider too.
    wheel(128, 32, 1);
    EXPECT_NEAR(slider->getLow(), 0.125f, 1e-6f);
    EXPECT_NEAR(slider->getHigh(), 0.875f, 1e-6f);

    // updateItems pulls the items from the editor; item 1 is the current tool, L.
    palette->updateItems();
    ASSERT_EQ(palette->getItemCount(), 5);
    EXPECT_STREQ(palette->getItem(1).label, "L");
    EXPECT_TRUE(palette->getItem(1).on);
    // "HS" turns handles on and leaves the tool; "edit Cubic" turns them off.
    e->paletteCommand(Uno::kHandlesCode, true);
    EXPECT_TRUE(e->getHandlesOn());
    EXPECT_EQ(e->getTool(), Uno::kL);
    EXPECT_TRUE(palette->getItem(4).on);
    choose(128, 32, "edit Cubic");
    EXPECT_FALSE(e->getHandlesOn());
    EXPECT_EQ(e->getTool(), Uno::kCubic);
    choose(128, 32, "edit Vertical");
    // After "edit Vertical", none of the first four items is on, and the entry at index 5 has code
    // 0, which marks the end of the list.
    const GS_PaletteItem* items = e->getPalette();
    for (std::int32_t i = 0; i < 4; ++i) EXPECT_FALSE(items[i].on) << i;
    EXPECT_EQ(items[5].code, 0) << "the list ends";

    // The slider and the palette go first: the editor forgets them and zooms on alone.
    captureLog([&] {
        // Deleting the slider and the palette must clear the editor's pointers to them. The wheel
        // and palette command after that show the editor works without them.
        sliderOwner.reset();
        paletteOwner.reset();
    });
    EXPECT_EQ(e->slider, nullptr);
    EXPECT_EQ(e->palette, nullptr);
    wheel(128, 32, 1);
    e->paletteCommand(Uno::kLCode, true);

    // The editor goes first: both let it go.
    std::unique_ptr<GS_ViewControl> editorOwner = make("UnoSplineWave", {0, 200, 256, 64});
    // A second editor, this one outside the tree, gets a new slider and palette; it is then
    // deleted while both are still connected.
    sliderOwner = make("RangeSlider", {0, 100, 20, 150});
    paletteOwner = make("Palette", {300, 0, 20, 100});
    slider = dynamic_cast<GS_View_RangeSlider*>(sliderOwner.get());
    palette = dynamic_cast<GS_View_Palette*>(paletteOwner.get());
    auto* other = dynamic_cast<Uno*>(editorOwner.get());
    ASSERT_NE(other, nullptr);
    captureLog([&] {
        slider->connectClient(other, true);
        palette->connectClient(other, true);
        // Once the editor is gone, both clients read as null, and updateItems must then cope with
        // having no client.
        editorOwner.reset();
    });
    EXPECT_EQ(slider->getClient(0), nullptr);
    EXPECT_EQ(palette->getClient(0), nullptr);
    palette->updateItems();
}

// The control-press at (128,32) hits no point, so the menu lists "new Point", a separator and the
// tool entries.
TEST_F(UnoSplineTest, ContextMenuEntriesNewPointAndDeleteSelected)
{
    Uno* e = placeEditor();
    press(128, 32, GS_Modifiers::kControl);
    std::vector<std::string> titles;
    for (const auto& entry : viewMan->lastMenu) titles.push_back(entry.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"new Point", "-", "cut curve", "edit Vertical", "edit L", "edit S",
                                                "edit Quadric", "edit Cubic", "edit Handles"}));
    // The cut entry's id is built from the two numbers given to GS_MenuItemId::of.
    EXPECT_EQ(viewMan->lastMenu[2].id, GS_MenuItemId::of(5, 5).value);

    // The new point is made where the menu was opened: x = (128 - 10)/236 = 0.5 and y = (54 -
    // 32)/44 = 0.5. It goes in before the last record, with handles of 0.5.
    choose(128, 32, "new Point");
    ASSERT_EQ(e->getPoints().count, 4);
    const UnoSplinePoint& added = e->getPoints().points[2];
    EXPECT_NEAR(added.x, 0.5f, 1e-6f);
    EXPECT_NEAR(added.y, 0.5f, 1e-6f);
    EXPECT_EQ(added.inX, 0.5f);
    EXPECT_TRUE(unoInvariants(e->getPoints()));

    // Selects inner record 1 and end record 0; with a selection, the menu puts "delete selected"
    // and a separator at index 2 and 3.
    record(e, 1).selected = true;
    record(e, 0).selected = true;
    press(128, 32, GS_Modifiers::kControl);
    titles.clear();
    for (const auto& entry : viewMan->lastMenu) titles.push_back(entry.title);
    ASSERT_GE(titles.size(), 4u);
    EXPECT_EQ(titles[2], "delete selected");
    EXPECT_EQ(titles[3], "-");
    // Only the inner record is removed. The new point moves down to position 1, and ids are
    // renumbered so the invariants still hold.
    choose(128, 32, "delete selected");
    ASSERT_EQ(e->getPoints().count, 3) << "the inner point goes, the end point stays";
    EXPECT_EQ(e->getPoints().points[1].x, 0.5f);
    EXPECT_EQ(e->getPoints().points[1].y, 0.5f);
    EXPECT_TRUE(unoInvariants(e->getPoints()));
}

// Checks the drawing calls: one polyline per segment, one circle per visible point, handle rings,
// the highlight of the grabbed segment, and the rubber band clipped to the bounds.
TEST_F(UnoSplineTest, DrawsOnePolylinePerSegmentWithinTheRectangle)
{
    Uno* e = placeEditor();
    gs::test::RecordingContext context;
    context.setSize(256, 64);
    e->draw(&context);
    GS_Colour* green = viewMan->findColour("green");
    std::vector<const gs::test::RecordingContext::Path*> curves;
    for (const auto& path : context.paths)
        if (path.width == 3) curves.push_back(&path);
    ASSERT_EQ(curves.size(), 2u);
    // Each segment spans 118 view pixels, and its polyline has one point per pixel column, ends
    // included: 119.
    EXPECT_EQ(curves[0]->points.size(), 119u);
    EXPECT_EQ(curves[1]->points.size(), 119u);
    EXPECT_EQ(curves[0]->points.front(), (vec2{10, 54}));
    EXPECT_EQ(curves[0]->points.back(), (vec2{128, 10}));
    EXPECT_EQ(curves[1]->points.back(), (vec2{246, 54}));
    EXPECT_EQ(curves[0]->colour, green);
    // One filled circle for each of the three points.
    EXPECT_EQ(context.circles.size(), 3u);

    // Zoomed to the middle half: the ends fall outside and the polylines are cut at the edges.
    e->setRange(0.25f, 0.75f);
    gs::test::RecordingContext zoomed;
    zoomed.setSize(256, 64);
    e->draw(&zoomed);
    curves.clear();
    for (const auto& path : zoomed.paths)
        if (path.width == 3) curves.push_back(&path);
    ASSERT_EQ(curves.size(), 2u);
    // With the range 0.25..0.75, each segment is cut at the rect edges, x 10 and x 246, and still
    // gets 119 points.
    EXPECT_EQ(curves[0]->points.size(), 119u);
    EXPECT_NEAR(curves[0]->points.front().x, 10, 1e-3f);
    EXPECT_NEAR(curves[1]->points.back().x, 246, 1e-3f);
    // Only point 1 at x 0.5 lies inside the range 0.25..0.75.
    EXPECT_EQ(zoomed.circles.size(), 1u) << "only the middle point is inside";

    // Handles of a selected inner point; a selected end point shows only its inner handle.
    e->setRange(0, 1);
    // Handles on. The selected inner point shows two rings, and selected record 0 shows one, for
    // three in all.
    e->paletteCommand(Uno::kHandlesCode, true);
    record(e, 1).selected = true;
    record(e, 0).selected = true;
    gs::test::RecordingContext handles;
    handles.setSize(256, 64);
    e->draw(&handles);
    EXPECT_EQ(handles.rings.size(), 3u);

    // The grabbed segment is highlit until the release.
    choose(128, 32, "edit S");
    // Grabs segment 1 with the S tool; until the release, a white polyline of width 3 marks it.
    const GS_BezierSegment v = e->getSegment(1, 2, true);
    const vec2 on = bezierPoint(v, solveBezierT(v, 200, -1));
    press(on.x, on.y);
    gs::test::RecordingContext grabbed;
    grabbed.setSize(256, 64);
    e->draw(&grabbed);
    bool hilite = false;
    for (const auto& path : grabbed.paths) hilite = hilite || (path.width == 3 && path.colour == viewMan->findColour("white"));
    EXPECT_TRUE(hilite);
    release(on.x, on.y);

    // The rubber band fills only within the bounds.
    press(200, 14);
    // A drag past the control's bounds: the band's fill is cut at 256 wide and 64 high, and keeps
    // its start x of 200.
    dragTo(400, 200);
    gs::test::RecordingContext band;
    band.setSize(256, 64);
    e->draw(&band);
    ASSERT_FALSE(band.rects.empty());
    const GS_Rect fill = band.rects.back().rect;
    EXPECT_EQ(fill.x, 200);
    EXPECT_EQ(fill.x + fill.width, 256);
    EXPECT_EQ(fill.y + fill.height, 64);
    release(400, 200);
}

// Takes the drawing calls and draws nothing, so that only the caller's allocations count.
class UnoQuietContext : public gs::test::SoftwareContext {
public:
    // Counts the polylines stroked, so the test can check that drawing still visited every
    // segment.
    void strokePath(vec2*, std::int32_t, bool, float) override { ++strokes; }
    void strokeCircle(const vec2&, float, float) override {}
    void fillCircle(const vec2&, float) override {}
    void fillRect(const GS_Rect&) override {}
    void strokeRect(const GS_Rect&, float) override {}
    std::int32_t strokes = 0;
};

// Draws 200 segments with handles and a selection. A first draw warms up, and a second draw must
// make no heap allocation.
TEST_F(UnoSplineTest, DrawingAllocatesNothing)
{
    Uno* e = placeEditor({0, 0, 2400, 64});
    // Inner points at i/200 all share y 0.5 and handles of 0.3. Each is added before the right
    // end, so the table stays valid.
    for (std::int32_t i = 1; i < 200; ++i) addPoint(e->editPoints(), unoPoint(static_cast<float>(i) / 200.0f, 0.5f, 0.3f));
    e->paletteCommand(Uno::kHandlesCode, true);
    for (std::int32_t i = 0; i < e->getPoints().count; i += 3) record(e, i).selected = true;
    UnoQuietContext context;
    context.setSize(64, 64);
    e->draw(&context);
    // This shows the counter sees allocations, so the zero on the next line is a real result.
    EXPECT_GT(gs::test::allocationsDuring(gs::test::allocateOnce), 0);
    EXPECT_EQ(gs::test::allocationsDuring([&] { e->draw(&context); }), 0);
    // Each of the 200 segments is stroked at least once.
    EXPECT_GT(context.strokes, 199);
}

}  // namespace
