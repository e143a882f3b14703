// How panes paint: the background and its frames, blend modes, the offscreen cache and when
// children are painted again, surfaces and their groups, lights, the Z layer's top-level pass,
// and the buffers' sizes.
#include "GS_View/Controls/panes/GS_View_Pane.h"
#include "GS_View/Controls/panes/GS_View_Surface.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_ViewMan.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/PaneFixture.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestProbe.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::kAllLayers;
using gs::test::Pixel;
using gs::test::probe;
using gs::test::TestProbe;


class PaneDrawTest : public gs::test::PaneFixture<> {
protected:
    void SetUp() override { start(); }
    // One frame of `p` into `target`, clipped to the whole view.
    std::string frame(GS_ViewControl* p, GS_Context& target)
    {
        return captureLog([&] { p->paint(&target, {0, 0, 1200, 600}, true, true, false); });
    }
    void command(GS_View_Pane* p, std::int32_t entry)
    {
        GS_MenuItem item;
        item.id = GS_ViewControl::ownCommand(entry);
        captureLog([&] { p->handleMenuCommand(nullptr, kEditMenuValue, 1, &item); });
    }
    // The pixel `source` over `destination` in blend mode `mode`, as the kernel gives it.
    static Pixel blended(std::uint32_t destination, std::uint32_t source, std::int32_t mode)
    {
        const auto bytes = [](std::uint32_t rgba) {
            return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(rgba >> 24), static_cast<std::uint8_t>(rgba >> 16),
                                               static_cast<std::uint8_t>(rgba >> 8), static_cast<std::uint8_t>(rgba)};
        };
        auto d = bytes(destination);
        const auto s = bytes(source);
        GS_Context::blendPixel(d.data(), s.data(), mode);
        return {d[0], d[1], d[2], d[3]};
    }
};

// 60 probes in a cached offscreen pane: painted in the first frame only, the same pixels
// after; un-caching repaints them once; without keeping the cache every frame repaints; in
// edit mode every frame takes the plain painter and the cache is invalid.
TEST_F(PaneDrawTest, TheOffscreenCacheSparesTheChildren)
{
    std::string script = "CONTROL type='Pane' name='Cache' bounds='0 0 600 400' parent='root'\n"
                         "PROPERTY control='Cache' name='useOffscreen' id='0' value='YES'\n";
    for (int i = 0; i < 60; ++i)
        script += "CONTROL type='TestProbe' name='C" + std::to_string(i) + "' bounds='" + std::to_string(10 + (i % 10) * 55) +
                  " " + std::to_string(10 + (i / 10) * 60) + " 40 40' parent='Cache'\n";
    load(script);
    GS_View_Pane* cache = pane("Cache");
    const auto paints = [&] {
        std::vector<std::int32_t> counts;
        for (int i = 0; i < 60; ++i) counts.push_back(testProbe(("C" + std::to_string(i)).c_str())->paintCount);
        return counts;
    };
    const auto all = [](std::int32_t n) { return std::vector<std::int32_t>(60, n); };
    auto first = gs::test::makeContext(600, 400);
    frame(cache, *first);
    EXPECT_NE(cache->getOffscreenContext(), nullptr);
    EXPECT_EQ(paints(), all(1));
    EXPECT_TRUE(cache->isCacheValid());
    EXPECT_PIXEL(*first, 30, 30, 0x33, 0x66, 0xCC, 0xFF);
    for (int f = 0; f < 3; ++f) {
        auto next = gs::test::makeContext(600, 400);
        frame(cache, *next);
        EXPECT_EQ(paints(), all(1));
        EXPECT_EQ(std::memcmp(next->getBuffer(), first->getBuffer(), 600 * 400 * 4), 0) << "frame " << f;
    }
    command(cache, 14);
    EXPECT_FALSE(cache->isCacheValid());
    frame(cache, *first);
    EXPECT_EQ(paints(), all(2));
    frame(cache, *first);
    EXPECT_EQ(paints(), all(2));

    command(cache, 10);  // keepOffscreenCached off
    frame(cache, *first);
    frame(cache, *first);
    EXPECT_EQ(paints(), all(4));

    command(cache, 10);
    frame(cache, *first);
    cache->setEditMode(true);
    frame(cache, *first);
    EXPECT_FALSE(cache->isCacheValid());
    frame(cache, *first);
    EXPECT_EQ(paints(), all(7));
}

// A kept picture composites as a freshly painted one does: a pane keeping its buffer and a
// twin painting it every frame give the same bytes over the same patterned view, frame after
// frame, after a child changes and the cache is dropped, after the pane grows and after its
// buffer is replaced; the kept pane paints its children again only for those.
TEST_F(PaneDrawTest, KeptPicturesCompositeAsFreshOnes)
{
    std::string script;
    for (const char* name : {"Kept", "Fresh"}) {
        const std::string n = name;
        script += "CONTROL type='Pane' name='" + n + "' bounds='10 10 200 100' parent='root'\n"
                  "PROPERTY control='" + n + "' name='useOffscreen' id='0' value='YES'\n"
                  "CONTROL type='TestProbe' name='" + n + "1' bounds='20.5 20.25 40 30' parent='" + n + "'\n"
                  "CONTROL type='TestProbe' name='" + n + "2' bounds='70 15 50.5 60' parent='" + n + "'\n"
                  "CONTROL type='TestProbe' name='" + n + "3' bounds='100 40 90 50' parent='" + n + "'\n";
    }
    script += "PROPERTY control='Fresh' name='keepOffscreenCached' id='0' value='NO'\n";
    load(script);
    GS_View_Pane* kept = pane("Kept");
    GS_View_Pane* fresh = pane("Fresh");
    const auto setFill = [&](const char* probe, std::uint32_t rgba) {
        testProbe((std::string("Kept") + probe).c_str())->fill = rgba;
        testProbe((std::string("Fresh") + probe).c_str())->fill = rgba;
    };
    setFill("1", 0x3366CCFFu);
    setFill("2", 0xCC663380u);
    setFill("3", 0x20A0200Cu);
    // One frame of each pane over the same pattern: the kept pane's bytes, the fresh twin's.
    const auto frames = [&] {
        auto a = gs::test::makeContext(240, 140);
        auto b = gs::test::makeContext(240, 140);
        for (int i = 0; i < 240 * 140 * 4; ++i) a->getBuffer()[i] = b->getBuffer()[i] = static_cast<std::uint8_t>(i * 13 % 253);
        frame(kept, *a);
        frame(fresh, *b);
        return std::pair{std::vector<std::uint8_t>(a->getBuffer(), a->getBuffer() + 240 * 140 * 4),
                         std::vector<std::uint8_t>(b->getBuffer(), b->getBuffer() + 240 * 140 * 4)};
    };
    const auto keptPaints = [&] { return testProbe("Kept1")->paintCount; };
    const auto nothing = [] {};
    struct Step {
        const char* why;
        std::function<void()> change;
        std::int32_t paintsAfter;  // of the kept pane's children, counted from the start
    };
    const Step steps[] = {
        {"the first frame", nothing, 1},
        {"a kept frame", nothing, 1},
        {"another kept frame", nothing, 1},
        {"an opaque child turned translucent, the cache dropped",
         [&] {
             setFill("1", 0x3366CC40u);
             command(kept, 14);
         },
         2},
        {"kept after the change", nothing, 2},
        {"the pane grown",
         [&] {
             for (GS_View_Pane* p : {kept, fresh}) {
                 p->changeBounds(false, 0, 0, 24, 12);
                 p->boundsChanged();
             }
         },
         3},
        {"kept after growing", nothing, 3},
        {"the buffer replaced", [&] { captureLog([&] { kept->addOffScreenContext(); }); }, 4},
        {"kept after the replacement", nothing, 4},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.why);
        step.change();
        const auto [keptBytes, freshBytes] = frames();
        EXPECT_TRUE(keptBytes == freshBytes);
        EXPECT_EQ(keptPaints(), step.paintsAfter);
        EXPECT_TRUE(kept->isCacheValid());
    }
}

// The pane's blend mode over the destination: "selected" keeps the destination's, another
// mode replaces it while the pane paints; both with and without a buffer.
TEST_F(PaneDrawTest, ThePaneBlendModeAppliesToItsPainting)
{
    constexpr std::uint32_t kUnder = 0x80C040FFu;
    constexpr std::uint32_t kOver = 0x4080FFFFu;
    struct Case {
        const char* why;
        const char* offscreen;
        const char* mode;
        std::int32_t expectedMode;  // the mode the probe's pixel is blended in
    };
    const Case cases[] = {
        {"selected keeps the destination's multiply", "NO", "selected", 2},
        {"normal replaces it", "NO", "normal", 1},
        {"screen replaces it", "NO", "screen", 3},
        {"through a buffer: composited in the pane's mode", "YES", "screen", 3},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string name = "B" + std::to_string(n++);
        load("CONTROL type='Pane' name='" + name + "' bounds='0 0 100 100' parent='root'\n"
             "PROPERTY control='" + name + "' name='useOffscreen' id='0' value='" + c.offscreen + "'\n"
             "PROPERTY control='" + name + "' name='BlendMode' id='0' value='" + c.mode + "'\n"
             "CONTROL type='TestProbe' name='" + name + "p' bounds='10 10 50 50' parent='" + name + "'\n");
        testProbe((name + "p").c_str())->fill = kOver;
        auto target = gs::test::makeContext(100, 100);
        gs::test::fillAll(*target, {0x80, 0xC0, 0x40, 0xFF});
        target->setBlendMode(2);
        frame(pane(name.c_str()), *target);
        EXPECT_EQ(target->getBlendMode(), 2) << "restored";
        EXPECT_EQ(probe(*target, 30, 30), blended(kUnder, kOver, c.expectedMode));
        // A buffer's empty pixels are composited too, in the pane's mode.
        const Pixel untouched = c.offscreen[0] == 'Y' ? blended(kUnder, 0, c.expectedMode) : Pixel{0x80, 0xC0, 0x40, 0xFF};
        EXPECT_EQ(probe(*target, 80, 80), untouched);
    }
}

// Surfaces split the children: an offscreen surface's group is composited onto the pane's
// buffer in its mode; a live surface makes the children after it paint every frame while
// those before it come from the cache.
TEST_F(PaneDrawTest, SurfacesCompositeTheirGroups)
{
    constexpr std::uint32_t kRed = 0xFF0000FFu;
    constexpr std::uint32_t kLilac = 0x8080FFFFu;
    load("CONTROL type='Pane' name='S' bounds='0 0 200 200' parent='root'\n"
         "PROPERTY control='S' name='useOffscreen' id='0' value='YES'\n"
         "CONTROL type='TestProbe' name='A' bounds='10 10 100 100' parent='S'\n"
         "CONTROL type='Surface' name='Mul' bounds='0 0 10 10' parent='S'\n"
         "PROPERTY control='Mul' name='compositing' id='0' value='offscreen buffer'\n"
         "PROPERTY control='Mul' name='BlendMode' id='0' value='multiply'\n"
         "CONTROL type='TestProbe' name='B' bounds='50 50 100 100' parent='S'\n");
    testProbe("A")->fill = kRed;
    testProbe("B")->fill = kLilac;
    auto target = gs::test::makeContext(200, 200);
    frame(pane("S"), *target);
    EXPECT_EQ(probe(*target, 75, 75), blended(kRed, kLilac, 2)) << "the product of the two fills";
    EXPECT_EQ(probe(*target, 30, 30), blended(kRed, 0, 2)) << "the group's empty pixels multiplied over A";
    EXPECT_EQ(probe(*target, 130, 130), blended(0, kLilac, 2)) << "multiplied onto nothing";
    ASSERT_NE(find<GS_View_Surface>("Mul")->getOffscreenContext(), nullptr);
    EXPECT_TRUE(find<GS_View_Surface>("Mul")->isRendered());
    frame(pane("S"), *target);
    EXPECT_EQ(testProbe("B")->paintCount, 1) << "the group comes from the surface's cache";

    load("CONTROL type='Pane' name='L' bounds='0 0 200 200' parent='root'\n"
         "PROPERTY control='L' name='useOffscreen' id='0' value='YES'\n"
         "CONTROL type='TestProbe' name='Before' bounds='10 10 40 40' parent='L'\n"
         "CONTROL type='Surface' name='Live' bounds='0 0 10 10' parent='L'\n"
         "PROPERTY control='Live' name='compositing' id='0' value='live drawing'\n"
         "CONTROL type='TestProbe' name='After' bounds='60 60 40 40' parent='L'\n");
    for (int f = 0; f < 3; ++f) {
        auto each = gs::test::makeContext(200, 200);
        frame(pane("L"), *each);
        EXPECT_EQ(probe(*each, 20, 20), blended(0, gs::test::TestProbe::kFill << 8 | 0xFF, 1)) << f;
        EXPECT_EQ(probe(*each, 70, 70), blended(0, gs::test::TestProbe::kFill << 8 | 0xFF, 1)) << f;
    }
    EXPECT_EQ(testProbe("Before")->paintCount, 1);
    EXPECT_EQ(testProbe("After")->paintCount, 3);
}

// Behind a live surface only the children the painted region meets are painted: a knob's
// region costs its own controls, not every live one.
TEST_F(PaneDrawTest, LiveChildrenPaintOnlyWhereTheViewIsPainted)
{
    load("CONTROL type='Pane' name='R' bounds='0 0 200 200' parent='root'\n"
         "PROPERTY control='R' name='useOffscreen' id='0' value='YES'\n"
         "CONTROL type='Surface' name='RLive' bounds='0 0 0 0' parent='R'\n"
         "PROPERTY control='RLive' name='compositing' id='0' value='live drawing'\n"
         "CONTROL type='TestProbe' name='Near' bounds='10 10 40 40' parent='R'\n"
         "CONTROL type='TestProbe' name='Far' bounds='150 150 40 40' parent='R'\n");
    auto target = gs::test::makeContext(200, 200);
    frame(pane("R"), *target);
    const GS_Rect region{20, 20, 10, 10};
    target->setClipRect(region);
    captureLog([&] { pane("R")->paint(target.get(), region, true, true, false); });
    EXPECT_EQ(testProbe("Near")->paintCount, 2);
    EXPECT_EQ(testProbe("Far")->paintCount, 1);
}

// A kept picture is only as good as the view it was painted for: at another scale or with the
// other text antialiasing the children are painted again, into a buffer of the view's own
// scale that lands where a direct paint would.
TEST_F(PaneDrawTest, TheCacheFollowsTheViewsScaleAndTextAntialiasing)
{
    load("CONTROL type='Pane' name='Sc' bounds='10 10 100 100' parent='root'\n"
         "PROPERTY control='Sc' name='useOffscreen' id='0' value='YES'\n"
         "CONTROL type='TestProbe' name='Sp' bounds='20 20 50 50' parent='Sc'\n");
    GS_View_Pane* sc = pane("Sc");
    struct Step {
        const char* why;
        float scale;
        bool antialiased;
        std::int32_t paints;  // of the probe, so far
    };
    const Step steps[] = {
        {"the first paint at 2x", 2, false, 1},
        {"kept at 2x", 2, false, 1},
        {"back at 1x", 1, false, 2},
        {"text antialiasing on", 1, true, 3},
        {"kept with it", 1, true, 3},
        {"2x again", 2, true, 4},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.why);
        const int side = static_cast<int>(120 * step.scale);
        auto target = gs::test::makeContext(side, side);
        target->setScale(step.scale);
        target->setTextAntialiasing(step.antialiased);
        frame(sc, *target);
        EXPECT_EQ(testProbe("Sp")->paintCount, step.paints);
        ASSERT_NE(sc->getOffscreenContext(), nullptr);
        EXPECT_EQ(sc->getOffscreenContext()->getWidth(), static_cast<int>(100 * step.scale));
        // The probe's corners, just inside and just outside, in device pixels.
        const GS_Rect b = *testProbe("Sp")->getBounds();
        const auto at = [&](float x) { return static_cast<int>(x * step.scale); };
        const Pixel fill = blended(0, gs::test::TestProbe::kFill << 8 | 0xFF, 1);
        EXPECT_EQ(probe(*target, at(b.x + 1), at(b.y + 1)), fill);
        EXPECT_EQ(probe(*target, at(b.x + b.width - 1), at(b.y + b.height - 1)), fill);
        EXPECT_EQ(probe(*target, at(b.x + b.width + 1), at(b.y + b.height + 1))[3], 0);
        EXPECT_EQ(probe(*target, at(b.x - 1), at(b.y - 1))[3], 0);
    }
}

// Lights are registered with the buffer's painting (logged once per pane), and the pane's
// buffer goes down after the last of them: the controls after it paint straight into the view
// on every frame.
TEST_F(PaneDrawTest, ControlsAfterTheLastLightPaintDirectly)
{
    std::string script = "CONTROL type='Pane' name='Lit' bounds='0 0 300 100' parent='root'\n"
                         "PROPERTY control='Lit' name='useOffscreen' id='0' value='YES'\n"
                         "CONTROL type='TestProbe' name='L0' bounds='0 0 10 10' parent='Lit'\n"
                         "CONTROL type='TestProbe' name='L1' bounds='20 0 10 10' parent='Lit'\n";
    for (int i = 0; i < 5; ++i)
        script += "CONTROL type='TestProbe' name='D" + std::to_string(i) + "' bounds='" + std::to_string(50 + 40 * i) +
                  " 50 30 30' parent='Lit'\n";
    load(script);
    testProbe("L0")->addKinds(GS_ViewControl::kLightBit);
    testProbe("L1")->addKinds(GS_ViewControl::kLightBit);
    auto target = gs::test::makeContext(300, 100);
    std::string log = frame(pane("Lit"), *target);
    EXPECT_NE(log.find("Lit adds Light L0"), std::string::npos) << log;
    log += frame(pane("Lit"), *target);
    log += frame(pane("Lit"), *target);
    EXPECT_EQ(testProbe("L0")->paintCount, 1);
    EXPECT_EQ(testProbe("L1")->paintCount, 1);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(testProbe(("D" + std::to_string(i)).c_str())->paintCount, 3) << i;
}

// A pane with a Z layer is painted in the top-level pass only; back at 0 it leaves the list
// and its area is redrawn.
TEST_F(PaneDrawTest, AZLayerMovesThePaneToTheTopLevelPass)
{
    load("CONTROL type='Pane' name='Z' bounds='0 0 100 100' parent='root'\n"
         "PROPERTY control='Z' name='Z Layer' id='0' value='3'\n"
         "CONTROL type='TestProbe' name='Zp' bounds='10 10 20 20' parent='Z'\n");
    GS_View_Pane* z = pane("Z");
    auto target = gs::test::makeContext(100, 100);
    frame(z, *target);
    EXPECT_EQ(testProbe("Zp")->paintCount, 0);
    EXPECT_GE(viewMan->indexOfTopLevelControl(z), 0);
    captureLog([&] { z->drawOnTop(target.get(), {0, 0, 100, 100}); });
    EXPECT_EQ(testProbe("Zp")->paintCount, 1);
    EXPECT_TRUE(z->isOpaqueOver({10, 10, 5, 5}) == false) << "no background: not opaque";
    z->setZLayer(0);
    frame(z, *target);
    EXPECT_EQ(viewMan->indexOfTopLevelControl(z), -1);
    EXPECT_EQ(testProbe("Zp")->paintCount, 2);
}

// The background: fill, the border 0.8 wide inside the bounds, the page highlight as a fill
// (radius 0) or a 2-pixel rounded frame, nothing while collapsed.
TEST_F(PaneDrawTest, TheBackgroundAndItsFrames)
{
    GS_Colour back(nullptr, "back", 0x204060FFu);
    GS_Colour border(nullptr, "border", 0xFFFFFFFFu);
    GS_Colour highlight(nullptr, "hl", 0xFF0000FFu);
    load("CONTROL type='Pane' name='Bg' bounds='10 10 80 60' parent='root'\n");
    GS_View_Pane* bg = pane("Bg");
    bg->setColour(&back, GS_View_Pane::kBackground);
    auto plain = gs::test::makeContext(100, 100);
    bg->draw(plain.get());
    EXPECT_PIXEL(*plain, 50, 40, 0x20, 0x40, 0x60, 0xFF);
    EXPECT_PIXEL(*plain, 5, 5, 0, 0, 0, 0);

    bg->setColour(&border, GS_View_Pane::kBorder);
    auto framed = gs::test::makeContext(100, 100);
    bg->draw(framed.get());
    EXPECT_GT(probe(*framed, 50, 10)[0], 0xA0) << "most of the top row is border";
    EXPECT_PIXEL(*framed, 50, 40, 0x20, 0x40, 0x60, 0xFF);

    bg->setColour(&highlight, GS_View_Pane::kBackHighlight);
    captureLog([&] { viewMan->selectPage("Layer 1"); });
    ASSERT_TRUE(bg->isPageHighlighted());
    auto rounded = gs::test::makeContext(100, 100);
    bg->draw(rounded.get());
    EXPECT_GT(probe(*rounded, 50, 11)[0], 0x80) << "the frame's top edge";
    EXPECT_PIXEL(*rounded, 50, 40, 0x20, 0x40, 0x60, 0xFF);
    EXPECT_EQ(probe(*rounded, 11, 11)[0], 0x20) << "the corner is rounded away";

    bg->setProperty("Radius", 0, "0.000000");
    auto filled = gs::test::makeContext(100, 100);
    bg->draw(filled.get());
    EXPECT_EQ(probe(*filled, 50, 40)[0], 0xFF);
}

// Offscreen buffers follow the pane's whole pixels; a pane without area gets none and paints
// through the plain painter; a second buffer replaces the first at once.
TEST_F(PaneDrawTest, BuffersFollowThePaneSize)
{
    load("CONTROL type='Pane' name='Sz' bounds='5 5 120.7 80.2' parent='root'\n"
         "PROPERTY control='Sz' name='useOffscreen' id='0' value='YES'\n"
         "CONTROL type='Pane' name='Flat' bounds='5 5 0 80' parent='root'\n"
         "PROPERTY control='Flat' name='useOffscreen' id='0' value='YES'\n"
         "CONTROL type='TestProbe' name='F' bounds='5 5 10 10' parent='Flat'\n");
    auto target = gs::test::makeContext(200, 200);
    GS_View_Pane* sz = pane("Sz");
    frame(sz, *target);
    ASSERT_NE(sz->getOffscreenContext(), nullptr);
    EXPECT_EQ(sz->getOffscreenContext()->getWidth(), 120);
    EXPECT_EQ(sz->getOffscreenContext()->getHeight(), 80);
    EXPECT_EQ(sz->getOffscreenContext()->getOrigin(), (vec2{-5, -5}));
    sz->changeBounds(false, 0, 0, 30, 0);
    sz->boundsChanged();
    EXPECT_EQ(sz->getOffscreenContext()->getWidth(), 150);
    const std::string log = captureLog([&] { sz->addOffScreenContext(); });
    EXPECT_NE(log.find("ALERT! - There's a context already"), std::string::npos) << log;
    EXPECT_EQ(sz->getOffscreenContext()->getWidth(), 150);

    GS_View_Pane* flat = pane("Flat");
    frame(flat, *target);
    EXPECT_EQ(flat->getOffscreenContext(), nullptr);
    EXPECT_FALSE(flat->isCacheValid());
}

}  // namespace
