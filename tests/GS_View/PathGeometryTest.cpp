/*
 * Exercises the path geometry helpers with small hand-made inputs. They cover flattening of cubic
 * segments into point lists with break markers, in-place point reduction, outline and ribbon
 * shapes, the diagnostics of appendPathPoint, triangle containment, and crossings of a line with a
 * closed square. Each test checks the counts, positions or log text the helpers give back.
 */
#include "GS_View/GS_PathGeometry.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// In both cases each segment flattens to 32 points. Joined segments, where the first ends where
// the second starts, run on with only the closing marker (64 points plus one). Apart, a marker
// follows each segment, at indices 32 and 65.
TEST(PathGeometry, FlatteningPutsMarkersBetweenDisjointSegments)
{
    const GS_CurveSegment joined[2] = {{{{0, 0}, {1, 1}, {2, 1}, {3, 0}}}, {{{3, 0}, {4, 1}, {5, 1}, {6, 0}}}};
    std::vector<vec2> out;
    segmentPathWithBreaks(out, &joined[0], &joined[1]);
    ASSERT_EQ(out.size(), 65u);
    EXPECT_TRUE(isPathBreak(out[64]));
    EXPECT_EQ(out[0], (vec2{0, 0}));
    EXPECT_NEAR(out[31].x, 3, 1e-3);

    const GS_CurveSegment apart[2] = {{{{0, 0}, {1, 1}, {2, 1}, {3, 0}}}, {{{10, 0}, {11, 1}, {12, 1}, {13, 0}}}};
    out.clear();
    segmentPathWithBreaks(out, &apart[0], &apart[1]);
    ASSERT_EQ(out.size(), 66u);
    EXPECT_TRUE(isPathBreak(out[32]));
    EXPECT_TRUE(isPathBreak(out[65]));
}

TEST(PathGeometry, OptimizePathCases)
{
    struct Case {
        std::vector<vec2> in;
        std::vector<vec2> out;
    };
    // The cases in order: a point 0.1 from its neighbour is dropped, a collinear middle point is
    // dropped, a spike that comes back to its start is removed, a real corner stays, and a
    // repeated point collapses to one.
    const std::vector<Case> cases = {
        {{{0, 0}, {0.1f, 0}, {10, 0}}, {{0, 0}, {10, 0}}},
        {{{0, 0}, {5, 0}, {10, 0}}, {{0, 0}, {10, 0}}},
        {{{0, 0}, {5, 5}, {0, 0}, {10, 0}}, {{0, 0}, {10, 0}}},
        {{{0, 0}, {5, 5}, {10, 0}}, {{0, 0}, {5, 5}, {10, 0}}},
        {{{2, 2}, {2, 2}}, {{2, 2}}},
    };
    for (const Case& c : cases) {
        std::vector<vec2> p = c.in;
        p.push_back({-1, -1});  // the element after the list
        // The return is how many points were kept; they are compacted in place at the front of the
        // array, so only the first n entries are compared.
        const int n = optimizePath(p.data(), static_cast<int>(c.in.size()), 0.3f, 0.005f);
        ASSERT_EQ(n, static_cast<int>(c.out.size())) << c.in.size();
        for (int i = 0; i < n; ++i) EXPECT_EQ(p[i], c.out[i]) << i;
    }
}

TEST(PathGeometry, SimplifyStraightLineKeepsEnds)
{
    std::vector<vec2> pts;
    for (int i = 0; i <= 10; ++i) pts.push_back({static_cast<float>(i), static_cast<float>(2 * i)});
    int outCount = 0;
    // outCount ends as the number of points kept after the first, written in place. Every point
    // lies on y = 2x, so only (10, 20) follows (0, 0). In the bent case (5, 5) is far more than
    // 0.5 from the chord and stays, giving 2.
    simplifyPath(pts, 0, 10, outCount, 0.5f);
    EXPECT_EQ(outCount, 1);
    EXPECT_EQ(pts[0], (vec2{0, 0}));
    EXPECT_EQ(pts[1], (vec2{10, 20}));

    std::vector<vec2> bent = {{0, 0}, {5, 5}, {10, 0}};
    outCount = 0;
    simplifyPath(bent, 0, 2, outCount, 0.5f);
    EXPECT_EQ(outCount, 2);
    EXPECT_EQ(bent[1], (vec2{5, 5}));
}

TEST(PathGeometry, OutlineNeedsItsRoom)
{
    const vec2 line[3] = {{0, 0}, {10, 0}, {20, 0}};
    std::vector<vec2> out(12);
    int capacity = 11;  // 2n + 5
    // capacity is read and written: with too little room it is set to 0 and a line is logged, and
    // with enough it is left as given.
    const std::string log = gs::test::captureLog([&] { buildOutlinePath(line, 3, out.data(), capacity, 2); });
    EXPECT_EQ(capacity, 0);
    EXPECT_EQ(log, "too many points in outline path!\n");
    capacity = 12;
    buildOutlinePath(line, 3, out.data(), capacity, 2);
    EXPECT_EQ(capacity, 12);
    // With width 2 the start is pushed back to x = -2 and the tip out to x = 22; index 3 lies on
    // the +2 side and index 8 on the -2 side.
    EXPECT_EQ(out[0], (vec2{-2, 0}));
    EXPECT_EQ(out[6], (vec2{22, 0}));  // the end tip
    EXPECT_NEAR(out[3].y, 2, 1e-5);
    EXPECT_NEAR(out[8].y, -2, 1e-5);
}

TEST(PathGeometry, RibbonShapes)
{
    std::vector<vec2> out;
    EXPECT_EQ(buildRibbonPath(out, {0, 0, 100, 20}, 10), 6);
    EXPECT_EQ(out.size(), 6u);
    EXPECT_NEAR(out[0].x, 1 + 9.8f, 1e-4);
    out.clear();
    // This call and the next append to out without clearing it, so only the returned counts are
    // checked.
    EXPECT_EQ(buildRibbonPath(out, {0, 0, 100, 20}, 1), 8);
    EXPECT_EQ(buildRibbonPath(out, {0, 0, 100, 20}, 0), 0);
}

TEST(PathGeometry, AppendPathPointDiagnostics)
{
    std::vector<vec2> out;
    std::string log = gs::test::captureLog([&] { appendPathPoint({1000, 1000}, out); });
    EXPECT_EQ(log.find("Large Jump"), std::string::npos);
    // A jump of 1000 logs the new point, then the previous one.
    log = gs::test::captureLog([&] { appendPathPoint({0, 1000}, out); });
    EXPECT_EQ(log.rfind("Large Jump 0.00 1000.00 - 1000.00 1000.00\n", 0), 0u) << log;
    log = gs::test::captureLog([&] { appendPathPoint({0, 0}, out); });
    EXPECT_NE(log.find("Large Jump"), std::string::npos);
    out = {{1, 1}};
    log = gs::test::captureLog([&] { appendPathPoint({0, 0}, out); });
    // A zero-length step from (1, 1) is logged but still appended.
    EXPECT_EQ(log.rfind("ZeroVector\n", 0), 0u);
    EXPECT_EQ(out.size(), 2u);
}

TEST(PathGeometry, TriangleContainsWhateverTheCornerOrder)
{
    const vec2 a{0, 0}, b{10, 0}, c{0, 10};
    const triangle clockwise(&a, &b, &c);
    const triangle counter(&a, &c, &b);
    for (const triangle* t : {&clockwise, &counter}) {
        EXPECT_TRUE(t->contains({2, 2}));
        // (8, 8) lies past the edge x + y = 10.
        EXPECT_FALSE(t->contains({8, 8}));
        EXPECT_FALSE(t->contains({-1, 2}));
        EXPECT_EQ(t->getNumCorners(), 3);
    }
}

TEST(PathGeometry, CrossingsOfAClosedPath)
{
    const std::vector<vec2> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    vec2 at;
    int index = 0;
    EXPECT_TRUE(insertPathCrossing({5, 5}, {15, 5}, square, at, index));
    EXPECT_EQ(at, (vec2{10, 5}));
    // index is read and written by these calls, so it is reset before each one.
    index = 0;
    EXPECT_FALSE(insertPathCrossing({2, 2}, {3, 3}, square, at, index));
    index = 0;
    EXPECT_EQ(findPathCrossing({0, 5}, square, index, false), 0);
    index = 0;
    EXPECT_EQ(findPathCrossing({-3, 5}, square, index, false), -1);

    std::vector<vec2> out;
    std::vector<int> stack;
    int entry = -1, exit = -1;
    EXPECT_TRUE(resolveShootThrough({-5, 5}, {15, 5}, square, out, stack, entry, exit));
    EXPECT_EQ(out.back(), (vec2{10, 5}));
    EXPECT_EQ(entry, 0);
    EXPECT_EQ(exit, 2);
    EXPECT_FALSE(resolveShootThrough({2, 2}, {3, 3}, square, out, stack, entry, exit));

    std::vector<int> walk;
    // Pushing 3 after 1 fills in 2, and pushing an index already held trims the stack back to it.
    trimIndexStack(walk, 1, 8);
    trimIndexStack(walk, 3, 8);
    EXPECT_EQ(walk, (std::vector<int>{1, 2, 3}));
    trimIndexStack(walk, 2, 8);
    EXPECT_EQ(walk, (std::vector<int>{1, 2}));
}

}  // namespace
