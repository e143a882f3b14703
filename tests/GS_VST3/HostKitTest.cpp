// What the test hosts rely on when they judge an editor in a window: where a skin puts a control
// (the hosts press on it), how two pictures are compared, and a frame that carries out or
// refuses the size a view asks for. A wrong answer here would let a broken editor pass.

#include "tools/vst3host/HostObjects.h"
#include "tools/vst3host/HostRunLoop.h"
#include "tools/vst3host/hostwindow/HostWindow.h"
#include "tests/support/GS_TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using gs::hostkit::PixelBox;

// The knob's box adds up its parents' origins; a control nobody binds, a missing parent or a
// parent loop give no box instead of a wrong one (or no answer at all).
TEST(HostKit, ControlBoxFollowsTheParentChain)
{
    struct Case {
        const char* name;
        std::string script;
        std::optional<PixelBox> box;
    };
    const std::string knob = "PARAMETER control='K' port='Knob Value' module='FDN' parameter='FB'\n";
    const Case cases[] = {
        {"directly in the root pane",
         "CONTROL type='Pane' name='P' bounds='0.00 0.00 1200.00 600.00' parent='root'\n"
         "CONTROL type='Knob' name='K' bounds='24.00 64.00 120.00 120.00' parent='P'\n" + knob,
         PixelBox{24, 64, 120, 120}},
        {"inside a nested pane",
         "CONTROL type='Pane' name='P' bounds='0.00 0.00 1200.00 600.00' parent='root'\n"
         "CONTROL type='Pane' name='Q' bounds='100.00 50.00 400.00 400.00' parent='P'\n"
         "CONTROL type='Knob' name='K' bounds='10.00 20.00 30.00 40.00' parent='Q'\n" + knob,
         PixelBox{110, 70, 30, 40}},
        {"bound to another parameter",
         "CONTROL type='Knob' name='K' bounds='10.00 20.00 30.00 40.00' parent='root'\n"
         "PARAMETER control='K' port='Knob Value' module='FDN' parameter='Dry'\n",
         std::nullopt},
        {"a parent that is not there",
         "CONTROL type='Knob' name='K' bounds='10.00 20.00 30.00 40.00' parent='Gone'\n" + knob, std::nullopt},
        {"parents in a loop",
         "CONTROL type='Pane' name='A' bounds='1 1 9 9' parent='B'\n"
         "CONTROL type='Pane' name='B' bounds='1 1 9 9' parent='A'\n"
         "CONTROL type='Knob' name='K' bounds='1 1 5 5' parent='A'\n" + knob,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<PixelBox> box = gs::hostkit::controlBoxInScript(c.script, "FDN", "FB");
        ASSERT_EQ(box.has_value(), c.box.has_value());
        if (!box) continue;
        EXPECT_EQ(box->x, c.box->x);
        EXPECT_EQ(box->y, c.box->y);
        EXPECT_EQ(box->width, c.box->width);
        EXPECT_EQ(box->height, c.box->height);
    }
    // At 150 % the knob of a 1200-point skin sits half as far again from the corner.
    const PixelBox scaled = gs::hostkit::scaledBox(PixelBox{24, 64, 120, 120}, 1200, 1800);
    EXPECT_EQ(scaled.x, 36);
    EXPECT_EQ(scaled.y, 96);
    EXPECT_EQ(scaled.width, 180);
}

// A control found by its name (the skin switch binds no parameter in the script) adds up its
// parents' origins the same way; a name the script does not hold gives no box.
TEST(HostKit, ControlBoxByName)
{
    const std::string script = "CONTROL type='Pane' name='MainPane' bounds='0.00 0.00 1200.00 600.00' parent='root'\n"
                               "CONTROL type='Pane' name='Top' bounds='100.00 10.00 900.00 50.00' parent='MainPane'\n"
                               "CONTROL type='GSwitch' name='Skin Switch' bounds='852.00 6.00 24.00 24.00' parent='Top'\n";
    const std::optional<PixelBox> box = gs::hostkit::namedControlBoxInScript(script, "Skin Switch");
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->x, 952);
    EXPECT_EQ(box->y, 16);
    EXPECT_EQ(box->width, 24);
    EXPECT_FALSE(gs::hostkit::namedControlBoxInScript(script, "Skin").has_value());
    EXPECT_FALSE(gs::hostkit::namedControlBoxInScript("", "Skin Switch").has_value());
}

// The editor sizes as the editor works them out (single-precision factor, cut), which size a
// window shows, the largest other size that fits on a screen, and where a size's row lies in
// the skin switch's menu counted from its lowest item.
TEST(HostKit, EditorSizes)
{
    struct Size {
        int percent, skinWidth, skinHeight, width, height;
    };
    for (const Size& c : {Size{70, 1200, 600, 840, 420}, Size{130, 1200, 600, 1560, 780}, Size{200, 1200, 600, 2400, 1200},
                          Size{70, 600, 400, 420, 280}, Size{200, 600, 400, 1200, 800}, Size{110, 480, 480, 528, 528}}) {
        EXPECT_EQ(gs::hostkit::editorSizeAt(c.percent, c.skinWidth, c.skinHeight), std::make_pair(c.width, c.height))
            << c.percent << "% of " << c.skinWidth;
    }
    EXPECT_EQ(gs::hostkit::editorPercentOf(1560, 1200), 130);
    EXPECT_EQ(gs::hostkit::editorPercentOf(1200, 1200), 100);
    EXPECT_EQ(gs::hostkit::editorPercentOf(1000, 1200), 0);

    struct Fit {
        int current;
        std::pair<int, int> screen;
        int other;
    };
    for (const Fit& c : {Fit{100, {1584, 984}, 130}, Fit{150, {1984, 1184}, 160}, Fit{200, {2600, 1400}, 190},
                         Fit{130, {1560, 780}, 120}, Fit{100, {800, 400}, 0}}) {
        EXPECT_EQ(gs::hostkit::largestOtherEditorSize(c.current, 1200, 600, c.screen), c.other)
            << c.current << "% on " << c.screen.first << " x " << c.screen.second;
    }

    // Below the sizes: a separator, "Text Antialiasing" (row 1) and "Gamma" (row 0), and with the
    // skin's preferences script a separator and "Preferences..." (row 0, the others one higher).
    EXPECT_EQ(gs::hostkit::sizeRowFromBottom(200), 2);
    EXPECT_EQ(gs::hostkit::sizeRowFromBottom(100), 12);
    EXPECT_EQ(gs::hostkit::sizeRowFromBottom(70), 15);
    EXPECT_EQ(gs::hostkit::sizeRowFromBottom(200, true), 3);
    EXPECT_EQ(gs::hostkit::sizeRowFromBottom(70, true), 16);
    EXPECT_TRUE(gs::hostkit::skinOffersPreferences(std::filesystem::path(GS_SOURCE_DIR) / "resources"));
    EXPECT_FALSE(gs::hostkit::skinOffersPreferences(gs::test::makeTempDir("skin-without-preferences")));
}

// A step of 2 per channel is the same picture; 3 is a difference, in any channel; pictures of
// another size are not compared at all (they must not pass as equal).
TEST(HostKit, PicturesDifferBeyondTheTolerance)
{
    const std::vector<std::uint32_t> base(2000, 0x405060);
    std::vector<std::uint32_t> shifted = base;
    shifted[0] = 0x425260;                             // 2 more in red and green
    EXPECT_EQ(gs::hostkit::comparePictures(shifted, base, 50, 40, gs::hostkit::kChannelTolerance).differing, 0u);
    shifted[7] = 0x405063;                             // 3 more in blue
    const auto difference = gs::hostkit::comparePictures(shifted, base, 50, 40, gs::hostkit::kChannelTolerance);
    EXPECT_EQ(difference.differing, 1u);
    EXPECT_EQ(difference.firstX, 7);
    EXPECT_EQ(difference.firstY, 0);
    EXPECT_TRUE(gs::hostkit::withinTolerance(difference)) << "1 of 2000 pixels";
    shifted[1999] = 0x000000;
    shifted[1000] = 0xFFFFFF;
    EXPECT_FALSE(gs::hostkit::withinTolerance(
        gs::hostkit::comparePictures(shifted, base, 50, 40, gs::hostkit::kChannelTolerance)))
        << "3 of 2000 pixels";
    const auto unlike = gs::hostkit::comparePictures(base, std::vector<std::uint32_t>(1999, 0x405060), 50, 40, 2);
    EXPECT_EQ(unlike.compared, 0u);
    EXPECT_FALSE(gs::hostkit::withinTolerance(unlike));
}

// The frame records every size asked for, carries it out through the host's answer and tells
// the view when the host refuses it.
TEST(HostKit, FrameCarriesOutOrRefusesTheSize)
{
    const gs::vst3host::Owned<gs::vst3host::HostRunLoop> loop(new gs::vst3host::HostRunLoop());
    const gs::vst3host::Owned<gs::vst3host::HostPlugFrame> frame(new gs::vst3host::HostPlugFrame(loop.get()));
    gs::vst3::ViewRect wanted{0, 0, 1800, 900};
    EXPECT_EQ(frame->resizeView(nullptr, &wanted), gs::vst3::kResultOk) << "no answer set: only recorded";
    std::vector<std::int32_t> widths;
    bool accept = true;
    frame->answerResizes([&](gs::vst3::IPlugView*, gs::vst3::ViewRect& size) {
        widths.push_back(size.getWidth());
        return accept;
    });
    EXPECT_EQ(frame->resizeView(nullptr, &wanted), gs::vst3::kResultOk);
    accept = false;
    EXPECT_EQ(frame->resizeView(nullptr, &wanted), gs::vst3::kResultFalse);
    EXPECT_EQ(frame->resizeView(nullptr, nullptr), gs::vst3::kInvalidArgument);
    EXPECT_EQ(widths, (std::vector<std::int32_t>{1800, 1800}));
    EXPECT_EQ(frame->resizes.size(), 3u);
}

}  // namespace
