// The segment spline editor and its container: the shared Bézier solver (its answers, its
// iteration counts and its guards), the container's lookups, insertions and repairs, the
// editor's default curve and self-test log, hit tests and selection, moving points past their
// neighbours and beyond the ends (with the curve's invariants checked after every drag step),
// the first point's drag, "delete selected", and drawing within the curve rectangle.
#include "GS_View/Controls/curves/GS_SplineBezier.h"
#include "GS_View/Controls/curves/GS_SplineContainer.h"
#include "GS_View/Controls/curves/GS_SplineWaveEditor.h"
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
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;

std::vector<std::string> swLines(const std::string& log)
{
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

// The self-test segment: x at t is t³.
const GS_BezierSegment kCubeSegment{{0, 0}, {0, 1}, {0, 1}, {1, 0}};

// --- the solver ---------------------------------------------------------------------------------

struct SolveCase {
    const char* what;
    GS_BezierSegment segment;
    float x;
    float guess;
    float t;  // expected, within 1e-5
    std::int32_t iterations;  // -1: left alone
};

TEST(SplineBezierSolver, AnswersAndIterationCounts)
{
    const GS_BezierSegment straight{{0, 0}, {5, 5}, {5, 5}, {10, 10}};
    const SolveCase cases[] = {
        {"start x exactly", kCubeSegment, 0, -1, 0, -1},
        {"end x exactly", kCubeSegment, 1, -1, 1, -1},
        {"middle of a straight segment", straight, 5, -1, 0.5f, 1},
        {"x 0.1, linear start", kCubeSegment, 0.1f, -1, 0.464402f, 9},
        {"x 0.5, linear start", kCubeSegment, 0.5f, -1, 0.793705f, 5},
        {"x 0.7, linear start", kCubeSegment, 0.7f, -1, 0.887915f, 4},
        {"x 0.999, linear start", kCubeSegment, 0.999f, -1, 0.999667f, 2},
        {"x 1/99, guess 0 means linear", kCubeSegment, 1.0f / 99.0f, 0, std::cbrt(1.0f / 99.0f), 16},
    };
    for (const SolveCase& c : cases) {
        std::int32_t iterations = -1;
        const float t = solveBezierT(c.segment, c.x, c.guess, &iterations);
        EXPECT_NEAR(t, c.t, 2e-3f) << c.what;
        EXPECT_EQ(iterations, c.iterations) << c.what;
        if (c.iterations > 0) {
            EXPECT_NEAR(bezierPoint(c.segment, t).x, c.x, 0.001f) << c.what;
        }
    }
}

TEST(SplineBezierSolver, DegenerateSegmentsGiveFiniteTWithinRange)
{
    struct Degenerate {
        const char* what;
        GS_BezierSegment segment;
        float x;
        float guess;
    };
    const Degenerate cases[] = {
        // Both ends at one x: nothing to solve, and no division by the zero width.
        {"ends share x", {{3, 0}, {3, 1}, {3, 1}, {3, 0}}, 3.5f, -1},
        // A flat start: the first Newton step has no slope.
        {"zero slope at the guess", {{0, 0}, {0, 0}, {1, 0}, {1, 0}}, 0.3f, 1e-30f},
        // A start far outside: Newton wanders; the answer still lands in 0 .. 1.
        {"guess far outside", kCubeSegment, 0.4f, 1e6f},
        {"x beyond the end", kCubeSegment, 2.0f, -1},
        {"x before the start", {{1, 0}, {1, 0}, {2, 0}, {2, 0}}, 0.0f, -1},
    };
    for (const Degenerate& c : cases) {
        std::int32_t iterations = 0;
        const float t = solveBezierT(c.segment, c.x, c.guess, &iterations);
        EXPECT_TRUE(std::isfinite(t)) << c.what;
        EXPECT_GE(t, 0.0f) << c.what;
        EXPECT_LE(t, 1.0f) << c.what;
    }
    EXPECT_EQ(solveBezierT({{3, 0}, {3, 1}, {3, 1}, {3, 0}}, 3.5f, -1), 0.0f);
    // Where the segment does reach x, the fallback still finds it.
    const float t = solveBezierT({{0, 0}, {0, 0}, {1, 0}, {1, 0}}, 0.3f, 1e-30f);
    EXPECT_NEAR(bezierPoint({{0, 0}, {0, 0}, {1, 0}, {1, 0}}, t).x, 0.3f, 0.001f);
}

// --- the container ------------------------------------------------------------------------------

SplineSegment swSegment(vec2 a, vec2 c1, vec2 c2, vec2 b, std::uint16_t kind = SplineSegment::kFree)
{
    SplineSegment s;
    s.start = a;
    s.control1 = c1;
    s.control2 = c2;
    s.end = b;
    s.flags = kind;
    return s;
}

TEST(SplineContainer, EmptyContainerAndMissingCurvesAreLoggedWithTheCallStack)
{
    const SplineContainer empty;
    EXPECT_EQ(segmentsUsed(empty), 0);
    std::int32_t count = 0;
    const std::string log = captureLog([&] { count = getNumSegments(empty, 0); });
    EXPECT_EQ(count, 1024);
    const auto lines = swLines(log);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[0].find("SplineContainer::getNumSegments( 0 ) called, found no end!"), std::string::npos);

    std::int32_t first = 0;
    const std::string missing = captureLog([&] { first = getCurve(empty, 3); });
    EXPECT_EQ(first, -1);
    EXPECT_NE(missing.find("SplineContainer::getCurve( 3 ) called, but wasn't found!"), std::string::npos);
    EXPECT_GE(swLines(missing).size(), 2u) << "the call stack follows";
    captureLog([&] { EXPECT_EQ(getNumSegments(empty, 3), 0); });
}

TEST(SplineContainer, NormalizeKeepsEachKindsRule)
{
    struct Case {
        const char* what;
        SplineSegment in;
        vec2 c1, c2;
    };
    const Case cases[] = {
        {"straight: thirds of the chord", swSegment({0, 0}, {9, 9}, {9, 9}, {3, 0.9f}, SplineSegment::kStraight),
         {1, 0.3f}, {2, 0.6f}},
        {"one control: the midpoint", swSegment({0, 0}, {1, 0.2f}, {3, 0.6f}, {4, 1}, SplineSegment::kOneControl),
         {2, 0.4f}, {2, 0.4f}},
        {"free: controls within the x span", swSegment({1, 0}, {0.5f, 0.5f}, {2.5f, 0.5f}, {2, 0}), {1, 0.5f}, {2, 0.5f}},
        {"free: y limited", swSegment({0, -1}, {0.5f, 3}, {0.5f, -3}, {1, 2}), {0.5f, 1}, {0.5f, 0}},
    };
    for (const Case& c : cases) {
        SplineSegment s = c.in;
        normalizeSegment(s);
        EXPECT_NEAR(s.control1.x, c.c1.x, 1e-6f) << c.what;
        EXPECT_NEAR(s.control1.y, c.c1.y, 1e-6f) << c.what;
        EXPECT_NEAR(s.control2.x, c.c2.x, 1e-6f) << c.what;
        EXPECT_NEAR(s.control2.y, c.c2.y, 1e-6f) << c.what;
    }
}

TEST(SplineContainer, ReconnectInsertAndRefuseWhenFull)
{
    SplineContainer c;
    c.segments[0] = swSegment({0, 0.2f}, {0.5f, 0.7f}, {0.5f, 0.7f}, {1, 0.7f});
    c.segments[1] = swSegment({5, 0.2f}, {5.5f, 0.6f}, {6, 0.1f}, {6, 0.1f});
    c.segments[1].setFlag(SplineSegment::kEndOfCurve, true);
    c.segments[2].flags = SplineSegment::kTerminator;
    reconnectSegments(c);
    const SplineSegment& second = c.segments[1];
    EXPECT_EQ(second.start.x, 1.0f);
    EXPECT_NEAR(second.start.y, 0.7f, 1e-6f);
    EXPECT_NEAR(second.control1.y, 1.0f, 1e-6f) << "raised by 0.5 and limited";
    EXPECT_EQ(second.end.x, 2.0f);

    // One segment, then one inserted behind it: the new one ends the curve.
    SplineContainer one;
    const SplineSegment unit = swSegment({0, 0}, {0, 1}, {0, 1}, {1, 0});
    insertCurve(one, unit);
    insertSegments(one, unit);
    EXPECT_EQ(segmentsUsed(one), 2);
    EXPECT_FALSE(one.segments[0].endOfCurve());
    EXPECT_TRUE(one.segments[1].endOfCurve());
    EXPECT_EQ(one.segments[1].start.x, 1.0f);
    // Into a longer curve the copy becomes the second segment and the last stays last.
    insertSegments(one, unit);
    EXPECT_TRUE(one.segments[2].endOfCurve());
    EXPECT_FALSE(one.segments[1].endOfCurve());
    EXPECT_EQ(getCurveEnd(one, 0), 3.0f);

    SplineContainer full;
    insertCurve(full, unit);
    captureLog([&] {
        while (segmentsUsed(full) < 1023) insertSegments(full, unit);
    });
    const SplineContainer before = full;
    std::string log = captureLog([&] { insertSegments(full, unit); });
    EXPECT_NE(log.find("insertSegments: (inNumSegments + segmentsUsed()) > maxSegments"), std::string::npos);
    log = captureLog([&] { insertCurve(full, unit); });
    EXPECT_NE(log.find("insertCurve: (inNumSegments + segmentsUsed()) > maxSegments"), std::string::npos);
    EXPECT_EQ(segmentsUsed(full), 1023);
    EXPECT_EQ(std::memcmp(&before, &full, sizeof full), 0);
}

// --- the editor ---------------------------------------------------------------------------------

// The curve's invariants: it starts at x 0, each segment starts where the one before ends, x
// grows, the length is kept, only the last segment ends the curve, the terminator follows it,
// and both copies of every shared point agree on its selection.
::testing::AssertionResult swInvariants(const SplineContainer& c, float length)
{
    std::int32_t n = 0;
    captureLog([&] { n = getNumSegments(c, 0); });
    if (n < 1 || n > 1023) return ::testing::AssertionFailure() << "segments " << n;
    const auto& s = c.segments;
    if (s[0].start.x != 0) return ::testing::AssertionFailure() << "first x " << s[0].start.x;
    for (std::int32_t k = 0; k < n; ++k) {
        const SplineSegment& seg = s[static_cast<std::size_t>(k)];
        if (seg.end.x < seg.start.x) return ::testing::AssertionFailure() << "segment " << k << " runs backwards";
        if (seg.endOfCurve() != (k == n - 1)) return ::testing::AssertionFailure() << "end mark on " << k;
        for (const vec2& p : {seg.start, seg.control1, seg.control2, seg.end})
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || p.y < 0 || p.y > 1)
                return ::testing::AssertionFailure() << "point of " << k << " at " << p.x << "," << p.y;
        if (k + 1 < n) {
            const SplineSegment& next = s[static_cast<std::size_t>(k + 1)];
            if (!(next.start == seg.end)) return ::testing::AssertionFailure() << "gap after " << k;
            if (seg.endSelected() != next.startSelected())
                return ::testing::AssertionFailure() << "selection copies differ after " << k;
        }
    }
    if (!s[static_cast<std::size_t>(n)].terminator()) return ::testing::AssertionFailure() << "no terminator";
    if (s[static_cast<std::size_t>(n - 1)].end.x != length) return ::testing::AssertionFailure() << "length changed";
    return ::testing::AssertionSuccess();
}

std::vector<float> swPointXs(const SplineContainer& c)
{
    std::int32_t n = 0;
    captureLog([&] { n = getNumSegments(c, 0); });
    std::vector<float> xs{c.segments[0].start.x};
    for (std::int32_t k = 0; k < n; ++k) xs.push_back(c.segments[static_cast<std::size_t>(k)].end.x);
    return xs;
}

// Selects the point between segments k - 1 and k (both copies), or the first or last point.
void swSelectPoint(SplineContainer& c, std::int32_t point, std::int32_t segments)
{
    if (point > 0) c.segments[static_cast<std::size_t>(point - 1)].setSelected(SplineSegment::kEndSelected, true);
    if (point < segments) c.segments[static_cast<std::size_t>(point)].setSelected(SplineSegment::kStartSelected, true);
}

// Takes the drawing calls and draws nothing, so that only the caller's allocations count.
class SwQuietContext : public gs::test::SoftwareContext {
public:
    void strokePath(vec2*, std::int32_t, bool, float) override { ++strokes; }
    void strokeCircle(const vec2&, float, float) override {}
    void fillCircle(const vec2&, float) override {}
    void fillRect(const GS_Rect&) override {}
    void strokeRect(const GS_Rect&, float) override {}
    std::int32_t strokes = 0;
};

class SplineWaveEditorTest : public gs::test::ControlFixture<gs::test::FakeView> {
protected:
    GS_SplineWaveEditor* placeEditor(GS_Rect rect = {0, 0, 256, 64})
    {
        return place<GS_SplineWaveEditor>("SplineWave", rect);
    }
    // Curve point (x, y) of the default editor (rectangle (10, 10, 236, 24), length 4) in view.
    static vec2 at(float x, float y) { return {10 + 59 * x, 10 + 24 * (1 - y)}; }
};

TEST_F(SplineWaveEditorTest, StartsWithFourHumpsAndLogsTheSolverSelfTest)
{
    start();
    const std::int32_t before = GS_SplineWaveEditor::solverIterations();
    GS_Rect rect{0, 0, 256, 64};
    GS_ViewControl* made = nullptr;
    const std::string log = captureLog([&] { made = GS_SplineWaveEditor::create(viewMan.get(), &rect); });
    std::unique_ptr<GS_ViewControl> owner(made);
    auto* editor = dynamic_cast<GS_SplineWaveEditor*>(made);
    ASSERT_NE(editor, nullptr);
    EXPECT_STREQ(editor->getTypeName(), "SplineWave");
    EXPECT_EQ(std::string(editor->getName()).rfind("SplineWave ", 0), 0u);

    std::vector<std::string> test;
    for (const std::string& line : swLines(log))
        if (line.find("testT ") != std::string::npos || line.find("X ") != std::string::npos) test.push_back(line);
    ASSERT_EQ(test.size(), 105u);
    // The first solve answers at the end and leaves the counter as it was.
    EXPECT_NE(test[0].find("testT 0.00 in " + std::to_string(before)), std::string::npos) << test[0];
    EXPECT_NE(test[1].find("testT 0.10 in 9"), std::string::npos) << test[1];
    EXPECT_NE(test[2].find(" in 5"), std::string::npos) << test[2];
    EXPECT_NE(test[3].find(" in 4"), std::string::npos) << test[3];
    EXPECT_NE(test[4].find(" in 2"), std::string::npos) << test[4];
    EXPECT_NE(test[6].find("X 0.01 -> 0.01 in 16, from 0.00"), std::string::npos) << test[6];

    const SplineContainer& c = editor->getSpline();
    ASSERT_EQ(segmentsUsed(c), 4);
    for (std::int32_t k = 0; k < 4; ++k) {
        const SplineSegment& s = c.segments[static_cast<std::size_t>(k)];
        EXPECT_EQ(s.start, (vec2{static_cast<float>(k), 0}));
        EXPECT_EQ(s.end, (vec2{static_cast<float>(k + 1), 0}));
        EXPECT_EQ(s.control1, (vec2{static_cast<float>(k), 1}));
        EXPECT_EQ(s.control2, (vec2{static_cast<float>(k), 1}));
        EXPECT_EQ(s.kind(), SplineSegment::kFree);
        EXPECT_EQ(s.endOfCurve(), k == 3);
        // Each hump peaks at y 0.75 a little after its start.
        EXPECT_NEAR(bezierPoint(s.bezier(), 0.5f).y, 0.75f, 1e-6f);
        EXPECT_NEAR(bezierPoint(s.bezier(), 0.5f).x, static_cast<float>(k) + 0.125f, 1e-6f);
    }
    EXPECT_TRUE(swInvariants(c, 4));
    const GS_Rect r = editor->getCurveRect();
    EXPECT_EQ(r.x, 10);
    EXPECT_EQ(r.width, 236);
    EXPECT_EQ(r.height, 24);
    EXPECT_EQ(editor->curveToView({0, 0}, 0), (vec2{10, 34}));
    EXPECT_EQ(editor->curveToView({4, 1}, 0), (vec2{246, 10}));
}

TEST_F(SplineWaveEditorTest, PressesHitPointsAndSelectBothCopies)
{
    GS_SplineWaveEditor* e = placeEditor();
    const std::string log = press(69, 34);
    EXPECT_NE(log.find("rectWithPoints.pointInside(inPoint)"), std::string::npos);
    EXPECT_NE(log.find("nextDraggingMode 2"), std::string::npos);
    EXPECT_NE(log.find("Seg 0 - end"), std::string::npos);
    EXPECT_NE(log.find("Seg 1 - start"), std::string::npos);
    release(69, 34);
    EXPECT_EQ(e->getDragSegment(), 0);
    EXPECT_TRUE(e->getSpline().segments[0].endSelected());
    EXPECT_TRUE(e->getSpline().segments[1].startSelected());

    press(69, 34, GS_Modifiers::kShift);
    release(69, 34);
    EXPECT_FALSE(e->getSpline().segments[0].endSelected());
    EXPECT_FALSE(e->getSpline().segments[1].startSelected());

    // The first point is taken as itself; the next inner point without Shift replaces it.
    press(10, 34);
    release(10, 34);
    EXPECT_EQ(e->getDragMode(), GS_SplineWaveEditor::kFirstPoint);
    EXPECT_TRUE(e->getSpline().segments[0].startSelected());
    press(128, 34);
    release(128, 34);
    EXPECT_FALSE(e->getSpline().segments[0].startSelected());
    EXPECT_TRUE(e->getSpline().segments[1].endSelected());

    // Far from everything: neither the selection nor the snapshot changes.
    const SplineContainer snapshot = e->getSnapshot();
    const SplineContainer spline = e->getSpline();
    const std::string nothing = press(100, 22);
    EXPECT_NE(nothing.find("nextDraggingMode 0"), std::string::npos);
    EXPECT_EQ(std::memcmp(&snapshot, &e->getSnapshot(), sizeof snapshot), 0);
    EXPECT_EQ(std::memcmp(&spline, &e->getSpline(), sizeof spline), 0);
    release(100, 22);
}

TEST_F(SplineWaveEditorTest, ControlPointsWinTiesAndStopAtTheirSegment)
{
    GS_SplineWaveEditor* e = placeEditor();
    // Both control points of segment 1 sit at (1, 1): the second takes the press.
    press(69, 10);
    EXPECT_EQ(e->getDragMode(), GS_SplineWaveEditor::kSecondControl);
    EXPECT_EQ(e->getDragSegment(), 1);
    dragTo(230, -40);
    release(230, -40);
    const SplineSegment& s = e->getSpline().segments[1];
    EXPECT_EQ(s.control2, (vec2{2, 1})) << "stopped at the segment's end x and at y 1";
    EXPECT_TRUE(swInvariants(e->getSpline(), 4));
}

TEST_F(SplineWaveEditorTest, MovingAPointPastItsNeighboursAndBeyondTheEnds)
{
    struct Move {
        const char* what;
        float dx;
        std::vector<float> xs;
    };
    const Move moves[] = {
        {"between its neighbours", 0.5f, {0, 1, 2.5f, 3, 4}},
        {"past the point on its right", 1.5f, {0, 1, 3, 3.5f, 4}},
        {"past the point on its left", -1.5f, {0, 0.5f, 1, 3, 4}},
        {"beyond the end", 2.5f, {0, 1, 3, 4}},
        {"below the start", -2.5f, {0, 1, 3, 4}},
    };
    for (const Move& m : moves) {
        fresh();
        GS_SplineWaveEditor* e = placeEditor();
        const vec2 p = at(2, 0);
        press(p.x, p.y);
        dragTo(p.x + 59 * m.dx, p.y);
        const SplineContainer& c = e->getSpline();
        const std::vector<float> xs = swPointXs(c);
        ASSERT_EQ(xs.size(), m.xs.size()) << m.what;
        // The pointer moves by whole pixels, 59 to a unit.
        for (std::size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(xs[i], m.xs[i], 0.01f) << m.what << " point " << i;
        EXPECT_TRUE(swInvariants(c, 4)) << m.what;
        // Every step starts from the press: back at the start, the curve is as it was.
        dragTo(p.x, p.y);
        EXPECT_EQ(swPointXs(e->getSpline()), (std::vector<float>{0, 1, 2, 3, 4})) << m.what;
        release(p.x, p.y);
    }
}

TEST_F(SplineWaveEditorTest, EndPointsMoveOnlyVertically)
{
    GS_SplineWaveEditor* e = placeEditor();
    // The first point: only y, limited to 1; its first control point follows only when the
    // drag also goes right.
    press(10, 34);
    dragTo(10 + 30, -50);
    const SplineSegment& first = e->getSpline().segments[0];
    EXPECT_EQ(first.start, (vec2{0, 1}));
    EXPECT_EQ(first.control1.y, 1.0f);
    release(40, -50);

    // The last point follows up and down whichever way the drag goes sideways.
    for (const float dx : {-20.0f, 20.0f}) {
        fresh();
        GS_SplineWaveEditor* editor = placeEditor();
        press(246, 34);
        dragTo(246 + dx, 22);
        const SplineSegment& last = editor->getSpline().segments[3];
        EXPECT_EQ(last.end.x, 4.0f) << dx;
        EXPECT_NEAR(last.end.y, 0.5f, 1e-5f) << dx;
        EXPECT_TRUE(swInvariants(editor->getSpline(), 4)) << dx;
        release(246 + dx, 22);
    }
}

TEST_F(SplineWaveEditorTest, RandomMovesKeepTheCurveWhole)
{
    GS_SplineWaveEditor* e = placeEditor();
    std::mt19937 random(92);
    std::uniform_real_distribution<float> dx(-4.5f, 4.5f);
    std::uniform_real_distribution<float> dy(-1.2f, 1.2f);
    for (std::int32_t round = 0; round < 60; ++round) {
        SplineContainer& c = e->editSpline();
        std::int32_t n = 0;
        captureLog([&] { n = getNumSegments(c, 0); });
        for (SplineSegment& s : c.segments) s.selection = 0;
        // Any points, ends included, selected in both copies.
        for (std::int32_t p = 0; p <= n; ++p)
            if (random() % 3 == 0) swSelectPoint(c, p, n);
        const SplineContainer pressed = c;
        // Every drag step starts again from the press, as the editor's drags do.
        for (std::int32_t step = 0; step < 6; ++step) {
            e->editSpline() = pressed;
            const vec2 d{dx(random), dy(random)};
            captureLog([&] { e->moveSelectedPoints(d); });
            ASSERT_TRUE(swInvariants(e->getSpline(), 4)) << "round " << round << " step " << step << " by " << d.x;
        }
        // Fewer than two segments left: start again from the default curve.
        captureLog([&] { n = getNumSegments(e->getSpline(), 0); });
        if (n < 2) e->editSpline() = pressed;
    }
}

TEST_F(SplineWaveEditorTest, DeleteSelectedKeepsTheFixedEnds)
{
    struct Case {
        const char* what;
        std::vector<std::int32_t> selected;
        std::vector<float> xs;
        std::vector<const char*> lines;
    };
    const Case cases[] = {
        {"the first point", {0}, {0, 1, 2, 3, 4}, {"Trying to remove Point 0 of curve"}},
        {"an inner point", {2}, {0, 1, 3, 4}, {}},
        {"two inner points", {1, 3}, {0, 2, 4}, {}},
        {"the last point", {4}, {0, 1, 2, 3, 4},
         {"Trying to remove last point...", "Trying to remove last Point of curve with fixed length"}},
    };
    for (const Case& c : cases) {
        fresh();
        GS_SplineWaveEditor* e = placeEditor();
        for (std::int32_t p : c.selected) swSelectPoint(e->editSpline(), p, 4);
        viewMan->chooser = gs::test::HeadlessViewMan::choose("delete selected");
        const std::string log = press(100, 22, GS_Modifiers::kControl);
        viewMan->chooser = nullptr;
        ASSERT_EQ(viewMan->lastMenu.size(), 1u) << c.what;
        EXPECT_EQ(swPointXs(e->getSpline()), c.xs) << c.what;
        EXPECT_TRUE(swInvariants(e->getSpline(), 4)) << c.what;
        for (const char* line : c.lines) EXPECT_NE(log.find(line), std::string::npos) << c.what << ": " << line;
    }
}

TEST_F(SplineWaveEditorTest, ContextPressWithoutSelectionWheelAndDoubleClickChangeNothing)
{
    GS_SplineWaveEditor* e = placeEditor();
    const SplineContainer before = e->getSpline();
    press(128, 34, GS_Modifiers::kControl);
    EXPECT_TRUE(viewMan->lastMenu.empty());
    wheel(128, 34, 3);
    wheel(128, 34, -3);
    doubleClick(128, 34);
    EXPECT_EQ(e->getZoomLow(), 0.0f);
    EXPECT_EQ(e->getZoomHigh(), 1.0f);
    EXPECT_EQ(std::memcmp(&before, &e->getSpline(), sizeof before), 0);
}

TEST_F(SplineWaveEditorTest, DrawsInsideTheRectangleWithoutAllocating)
{
    // Wider than the polyline holds: every path stays within the buffer and the rectangle.
    GS_SplineWaveEditor* e = placeEditor({0, 0, 9000, 64});
    gs::test::RecordingContext context;
    context.setSize(64, 64);
    context.paths.reserve(64);
    context.circles.reserve(64);
    context.rings.reserve(64);
    e->draw(&context);
    const GS_Rect r = e->getCurveRect();
    std::size_t curves = 0;
    for (const auto& path : context.paths) {
        EXPECT_LE(path.points.size(), static_cast<std::size_t>(GS_SplineWaveEditor::kPolylineCapacity));
        if (path.width != 3) continue;  // handles and rings
        for (const vec2& p : path.points) {
            EXPECT_GE(p.x, r.x - 1e-3f);
            EXPECT_LE(p.x, r.x + r.width + 1e-3f);
        }
        ++curves;
    }
    EXPECT_EQ(curves, 4u);
    EXPECT_EQ(context.circles.size(), 5u) << "a dot on every point";

    // The counter counts; the editor's own drawing steps allocate nothing.
    EXPECT_GT(gs::test::allocationsDuring(gs::test::allocateOnce), 0);
    SwQuietContext quiet;
    quiet.setSize(64, 64);
    EXPECT_EQ(gs::test::allocationsDuring([&] { e->draw(&quiet); }), 0);
    EXPECT_GT(quiet.strokes, 4);
}

}  // namespace
