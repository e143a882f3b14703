// How the plainest controls draw: panes their colours, labels their text.
#include "GS_View/Controls/text/GS_View_Label.h"
#include "GS_View/Controls/panes/GS_Containers.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ViewTestRig.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using gs::test::fillAll;

// A software context that also records the texts drawn into it.
class TextRecordingContext : public gs::test::SoftwareContext {
public:
    void drawText(const char* text, const GS_Rect& r, std::int32_t h, std::int32_t v) override
    {
        texts.push_back({text, r.x, r.y, r.width, r.height, static_cast<float>(h), static_cast<float>(v)});
        clips.push_back(getClipRect());
    }
    struct Text {
        std::string text;
        float x, y, w, h, hAlign, vAlign;
        bool operator==(const Text&) const = default;
    };
    std::vector<Text> texts;
    std::vector<GS_Rect> clips;  // the clip of each text
};

class PlainControlDrawTest : public gs::test::ViewFixture {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        context.setSize(40, 40);
        fillAll(context, {0, 0, 0, 255});
    }
    GS_ViewControl* make(const char* type, GS_Rect rect)
    {
        GS_ViewControl* c = viewMan->createControl(type, &rect);
        viewMan->addControl(c, nullptr);
        return c;
    }
    TextRecordingContext context;
};

// The border is 0.8 wide inside the bounds: mostly border, a little background through it.
TEST_F(PlainControlDrawTest, PanesFillTheirBackgroundAndFrameTheirBorderWhenSet)
{
    GS_ViewControl* pane = make("Pane", {4, 4, 20, 20});
    pane->draw(&context);
    EXPECT_PIXEL(context, 10, 10, 0, 0, 0, 255);  // no colours, nothing drawn
    EXPECT_TRUE(context.texts.empty());

    pane->setColour(viewMan->findColour("red"), 0);
    pane->draw(&context);
    EXPECT_PIXEL(context, 4, 4, 255, 0, 0, 255);
    EXPECT_PIXEL(context, 23, 23, 255, 0, 0, 255);
    EXPECT_PIXEL(context, 24, 24, 0, 0, 0, 255);

    pane->setColour(viewMan->findColour("blue"), 1);
    pane->draw(&context);
    for (const auto& [x, y] : {std::pair{12, 4}, std::pair{23, 12}, std::pair{12, 23}}) {
        const gs::test::Pixel edge = gs::test::probe(context, x, y);
        EXPECT_GT(edge[2], 180) << x << "," << y;
        EXPECT_LT(edge[0], 80) << x << "," << y;
    }
    EXPECT_PIXEL(context, 5, 5, 255, 0, 0, 255);
}

TEST_F(PlainControlDrawTest, LabelsDrawTheirTextOverTheirBackground)
{
    auto* label = static_cast<GS_View_Label*>(make("Label", {2, 2, 30, 12}));
    label->setText("");
    label->draw(&context);
    EXPECT_TRUE(context.texts.empty());  // an empty caption draws no text
    label->setText("Feedback");
    label->setColour(viewMan->findColour("grey40"), 0);
    label->draw(&context);
    EXPECT_PIXEL(context, 2, 2, 64, 64, 64, 255);
    EXPECT_PIXEL(context, 31, 13, 64, 64, 64, 255);
    ASSERT_EQ(context.texts.size(), 1u);
    // In the font control's alignments, "center" for both unless the "Font" preferences say else,
    // and moved by its vertical offset (-2 unless they say else).
    EXPECT_EQ(context.texts[0], (TextRecordingContext::Text{"Feedback", 2, 0, 30, 12, 1, 1}));
}

// The vertical offset moves the text rectangle; the clip is the bounds made half as high again,
// within the clip the label is painted with, which it leaves as it found it.
TEST_F(PlainControlDrawTest, LabelsMoveTheirTextByTheVerticalOffsetWithinTheirClip)
{
    auto* label = static_cast<GS_View_Label*>(make("Label", {2, 4, 30, 12}));
    label->setText("Wet");
    const struct {
        float offset;
        GS_Rect paintClip;
        float textY;
        GS_Rect clip;
    } cases[] = {
        {-2, {0, 0, 40, 40}, 2, {2, 4, 30, 18}},
        {5, {0, 0, 40, 40}, 9, {2, 4, 30, 18}},
        {0, {0, 0, 40, 10}, 4, {2, 4, 30, 6}},
    };
    for (const auto& c : cases) {
        context.texts.clear();
        context.clips.clear();
        context.setClip(c.paintClip);
        label->setFontVOffset(c.offset);
        label->draw(&context);
        ASSERT_EQ(context.texts.size(), 1u) << c.offset;
        EXPECT_EQ(context.texts[0], (TextRecordingContext::Text{"Wet", 2, c.textY, 30, 12, 1, 1})) << c.offset;
        const GS_Rect& clip = context.clips[0];
        EXPECT_TRUE(clip.x == c.clip.x && clip.y == c.clip.y && clip.width == c.clip.width &&
                    clip.height == c.clip.height)
            << c.offset << ": " << clip.x << " " << clip.y << " " << clip.width << " " << clip.height;
        const GS_Rect after = context.getClipRect();
        EXPECT_TRUE(after.x == c.paintClip.x && after.y == c.paintClip.y && after.width == c.paintClip.width &&
                    after.height == c.paintClip.height)
            << c.offset;
    }
}

}  // namespace
