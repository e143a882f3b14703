// The scroll-bar record: its thumb from the share of the content in view, drags and track
// presses snapped to the step and kept in range, bars that cannot move, and its drawing.
#include "GS_View/Controls/common/GS_ScrollBar.h"
#include "GS_View/GS_Colour.h"
#include "tests/GS_View/ContextTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using gs::test::probe;

// A vertical bar: view 100 high at (0, 0), track 10 wide on its right, content 300.
GS_ScrollBar verticalBar(float content = 300, float step = 1)
{
    GS_ScrollBar bar;
    bar.horizontal = 0;
    bar.step = step;
    bar.contentLength = content;
    bar.viewRect = {0, 0, 110, 100};
    bar.trackRect = {100, 0, 10, 100};
    bar.thumbDirty = true;
    return bar;
}

TEST(ScrollBar, TheThumbShowsTheVisibleShareOfTheContent)
{
    GS_ScrollBar bar = verticalBar();
    bar.position = 60;
    bar.layoutThumb();
    EXPECT_FALSE(bar.thumbDirty);
    EXPECT_FLOAT_EQ(bar.thumbRect.x, 100.5f);
    EXPECT_FLOAT_EQ(bar.thumbRect.width, 9);
    EXPECT_FLOAT_EQ(bar.thumbRect.y, 0.5f + 60.0f / 3);
    EXPECT_FLOAT_EQ(bar.thumbRect.height, 100.0f / 3);

    GS_ScrollBar wide = verticalBar();
    wide.horizontal = 1;
    wide.viewRect = {0, 0, 200, 50};
    wide.trackRect = {0, 50, 200, 8};
    wide.contentLength = 800;
    wide.position = 100;
    wide.layoutThumb();
    EXPECT_FLOAT_EQ(wide.thumbRect.x, 0.5f + 25);
    EXPECT_FLOAT_EQ(wide.thumbRect.width, 50);
    EXPECT_FLOAT_EQ(wide.thumbRect.height, 7);
}

// Thumb drags of a bar with content 300 in a view of 100: C/V content units per pixel,
// rounded to the step, kept within 0 .. C - V.
TEST(ScrollBar, ThumbDragsMoveByTheContentPerPixel)
{
    struct Case {
        const char* why;
        float step, startPosition, dy;
        bool changed;
        float position;
    };
    const Case cases[] = {
        {"ten pixels are thirty units", 1, 0, 10, true, 30},
        {"back up from the middle", 1, 100, -20, true, 40},
        {"rounded to the step", 25, 0, 10, true, 25},
        {"past the end stops at content minus view", 1, 150, 500, true, 200},
        {"past the start stops at 0", 1, 30, -500, true, 0},
        {"no distance, no change", 1, 50, 0, false, 50},
        {"a step too coarse to reach leaves it", 100, 0, 10, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        GS_ScrollBar bar = verticalBar(300, c.step);
        bar.position = c.startPosition;
        bar.layoutThumb();
        const vec2 press{105, bar.thumbRect.y + 1};
        bool onThumb = false;
        EXPECT_FALSE(bar.mouseDown(press, onThumb));
        EXPECT_TRUE(onThumb);
        EXPECT_TRUE(bar.dragging);
        const GS_ScrollBar::DragResult r = bar.dragTo({press.x, press.y + c.dy});
        EXPECT_EQ(r.changed, c.changed);
        EXPECT_FLOAT_EQ(bar.position, c.position);
        if (r.changed) {
            EXPECT_FLOAT_EQ(r.thumbOffset, c.position / 3);
        }
    }
}

// A press on the track off the thumb jumps as if the thumb went from the track's centre to
// the press; presses outside the track do nothing.
TEST(ScrollBar, TrackPressesJumpFromTheTrackCentre)
{
    struct Case {
        const char* why;
        float content;
        vec2 press;
        bool moved, onThumb;
        float position;
    };
    const Case cases[] = {
        {"below the centre", 300, {105, 60}, true, false, 30},
        {"above the centre clamps at 0", 300, {105, 40}, true, false, 0},
        {"content shorter than the view stays at 0", 80, {105, 90}, true, false, 0},
        {"on the thumb of a short content: the track's press", 80, {105, 10}, true, false, 0},
        {"outside the track", 300, {50, 50}, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        GS_ScrollBar bar = verticalBar(c.content);
        bool onThumb = true;
        EXPECT_EQ(bar.mouseDown(c.press, onThumb), c.moved);
        EXPECT_EQ(onThumb, c.onThumb);
        EXPECT_FALSE(bar.dragging);
        EXPECT_FALSE(bar.pressed);
        EXPECT_FLOAT_EQ(bar.position, c.position);
    }
}

// Bars that cannot be measured never move and never divide by zero.
TEST(ScrollBar, UnmeasurableBarsStayPut)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* why;
        float step, content, viewHeight;
    };
    const Case cases[] = {
        {"zero step", 0, 300, 100},          {"negative step", -1, 300, 100}, {"NaN step", nan, 300, 100},
        {"empty view", 1, 300, 0},           {"infinite content", 1, inf, 100}, {"no content", 1, 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        GS_ScrollBar bar = verticalBar(c.content, c.step);
        bar.viewRect.height = c.viewHeight;
        bar.pressPoint = {105, 50};
        bar.positionAtPress = 0;
        const GS_ScrollBar::DragResult r = bar.dragTo({105, 70});
        EXPECT_FALSE(r.changed);
        EXPECT_EQ(bar.position, 0.0f);
        bar.layoutThumb();
        EXPECT_TRUE(std::isfinite(bar.thumbRect.y));
        EXPECT_TRUE(std::isfinite(bar.thumbRect.height));
    }
}

TEST(ScrollBar, DrawsTrackFrameAndThumbInsideTheView)
{
    GS_Colour track(nullptr, "track", 0x0000ffffu);
    GS_Colour thumb(nullptr, "thumb", 0xff0000ffu);
    auto context = gs::test::makeContext(120, 120);
    GS_ScrollBar bar = verticalBar();
    bar.viewRect = {0, 0, 110, 60};  // the lower part of the track lies outside the view
    bar.trackRect = {100, 0, 10, 100};
    bar.contentLength = 300;
    bar.draw(context.get(), &track, nullptr, &thumb);
    EXPECT_PIXEL(*context, 105, 5, 255, 0, 0, 255);   // thumb: 0.5 .. 12.5 (view 60 of 300)
    EXPECT_PIXEL(*context, 105, 40, 0, 0, 255, 255);  // track
    EXPECT_PIXEL(*context, 105, 80, 0, 0, 0, 0);      // clipped to the view
    EXPECT_EQ(context->getStateDepth(), 0);

    auto untouched = gs::test::makeContext(120, 120);
    GS_ScrollBar fits = verticalBar(50);
    fits.draw(untouched.get(), &track, nullptr, &thumb);
    GS_ScrollBar noThumbColour = verticalBar();
    noThumbColour.draw(untouched.get(), &track, nullptr, nullptr);
    EXPECT_PIXEL(*untouched, 105, 40, 0, 0, 0, 0);
}

}  // namespace
