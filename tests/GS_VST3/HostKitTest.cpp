// What the test hosts rely on when they judge an editor in a window: where a skin puts a control
// (the hosts press on it), how two pictures are compared, and a frame that carries out or
// refuses the size a view asks for. A wrong answer here would let a broken editor pass.

#include "tools/vst3host/HostObjects.h"
#include "tools/vst3host/HostRunLoop.h"
#include "tools/vst3host/HostWindow.h"

#include <gtest/gtest.h>

#include <cstdint>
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
