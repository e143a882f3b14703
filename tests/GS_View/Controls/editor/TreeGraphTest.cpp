// The GUI editor's tree graph: one row per visible child of its root, texts from the bound
// parameter or the label, descending and climbing, the eye's edit-state bit, selecting for the
// editor, reordering siblings by a drop, the clamping of the offset, and roots that go away.

#include "GS_View/Controls/editor/GS_View_TreeGraph.h"
#include "GS_View/GS_ViewMan.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/PaneFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::contains;

// The tree graph stands at (600, 20), 300 wide: its rows begin at y = 44, 40 high.
const std::string kTreeScript =
    "CONTROL type='Pane' name='Group' bounds='100.00 100.00 400.00 300.00' parent='root' layerMask='ffffffff'\n"
    "CONTROL type='TestProbe' name='P1' bounds='110.00 110.00 50.00 20.00' parent='Group' layerMask='ffffffff'\n"
    "PARAMETER control='P1' port='Value' module='Test' parameter='Cut'\n"
    "CONTROL type='TestProbe' name='P2' bounds='110.00 140.00 50.00 20.00' parent='Group' layerMask='ffffffff'\n"
    "CONTROL type='Pane' name='Inner' bounds='200.00 200.00 100.00 100.00' parent='Group' layerMask='ffffffff'\n"
    "CONTROL type='TestProbe' name='P3' bounds='210.00 210.00 50.00 20.00' parent='Inner' layerMask='ffffffff'\n"
    "CONTROL type='TreeGraph' name='*i*TreeView' bounds='600.00 20.00 300.00 400.00' parent='root' layerMask='ffffffff'\n";

class TreeGraphTest : public gs::test::PaneFixture<gs::test::MenuPickingViewMan> {
protected:
    void SetUp() override
    {
        const std::int32_t module = view.addModule("Test");
        view.addParameter(module, "Cut", "Cutoff Frequency", k_float, 0, 1, 0);
        start();
        load(kTreeScript);
        tree = find<GS_View_TreeGraph>("*i*TreeView");
        group = find("Group");
    }
    static float rowY(std::int32_t row, float within = 20) { return 44 + 40.0f * static_cast<float>(row) + within; }
    bool press(float x, float y, std::uint32_t modifiers = 0)
    {
        vec2 at{600 + x, y};
        bool taken = false;
        captureLog([&] { taken = tree->mouseDown(&at, modifiers); });
        return taken;
    }
    void drag(float x, float y)
    {
        vec2 at{600 + x, y};
        captureLog([&] { tree->mouseDrag(&at, 0); });
    }
    std::string release(float x, float y)
    {
        vec2 at{600 + x, y};
        return captureLog([&] { tree->mouseUp(&at, 0); });
    }
    std::vector<std::string> rowTexts()
    {
        auto context = std::make_unique<gs::test::RecordingContext>();
        context->setSize(1200, 600);
        captureLog([&] { tree->draw(context.get()); });
        std::vector<std::string> texts;
        for (const auto& t : context->texts) texts.push_back(t.text);
        return texts;
    }
    std::string childOrder(GS_ViewControl* parent)
    {
        std::string out;
        for (GS_Tree* t = parent->firstChild; t != nullptr; t = t->nextSibling) out += std::string(out.empty() ? "" : ",") + t->getName();
        return out;
    }
    GS_View_TreeGraph* tree = nullptr;
    GS_ViewControl* group = nullptr;
};

// One row per visible child: the bound parameter's long name above the name, or the name
// alone; "> n" for a control with children. The descend square enters it, the header climbs.
TEST_F(TreeGraphTest, RowsListOneLevelAndMoveBetweenLevels)
{
    captureLog([&] { tree->setRootControl(group); });
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"Cutoff Frequency", "P1", "P2", "Inner", "> 1"}));

    EXPECT_FALSE(press(280, rowY(2))) << "the descend square is not taken";
    EXPECT_EQ(tree->getRootControl(), find("Inner"));
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"P3"}));
    EXPECT_FALSE(press(150, 30)) << "the header climbs";
    EXPECT_EQ(tree->getRootControl(), group);

    captureLog([&] { find("P2")->setVisible(false, 0xFFFFFFFFu, false); });
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"Cutoff Frequency", "P1", "Inner", "> 1"})) << "invisible: no row";
}

// The thumbnail of a row: the parent's frame in black, the control's place in it in white,
// scaled to the row's content height less 4.
TEST_F(TreeGraphTest, TheThumbnailShowsThePlaceInTheParent)
{
    captureLog([&] { tree->setRootControl(group); });
    const GS_Rect P = *group->getBounds();
    const GS_Rect C = *find("P1")->getBounds();
    ASSERT_TRUE(C.x >= P.x && C.y >= P.y && C.x + C.width <= P.x + P.width) << "inside its parent";
    auto context = gs::test::makeContext(1200, 600);
    gs::test::fillAll(*context, {128, 128, 128, 255});
    captureLog([&] { tree->draw(context.get()); });
    // Row 0's content: (602, 45, 296, 38); no eye or icon graphics, so the thumbnail starts 12 in.
    const float s = 34 / P.height;
    const int frameLeft = 614 - 1;  // floor(614) - 0.5 covers pixel 613
    const int frameTop = static_cast<int>(std::floor(45 + (38 - P.height * s) / 2)) - 1;
    EXPECT_PIXEL(*context, frameLeft, frameTop + 10, 0, 0, 0, 255);
    const int innerLeft = frameLeft + static_cast<int>(std::floor((C.x - P.x) * s));
    const int innerTop = frameTop + static_cast<int>(std::floor((C.y - P.y) * s));
    EXPECT_PIXEL(*context, innerLeft, innerTop + 1, 255, 255, 255, 255);
}

// Without a root the first lookup picks the parent of the editor's selection.
TEST_F(TreeGraphTest, TheFirstLookupPicksTheRoot)
{
    captureLog([&] { viewMan->selectControl(find("P3"), true); });
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"P3"}));
    EXPECT_EQ(tree->getRootControl(), find("Inner"));
}

// The eye sets and clears the hidden bit, which visibility with layers honours, and a drag
// paints it over further rows; a press on a body selects the control for the editor.
TEST_F(TreeGraphTest, TheEyeMarksControlsHiddenAndPressesSelect)
{
    captureLog([&] { tree->setRootControl(group); });
    GS_ViewControl* p1 = find("P1");
    GS_ViewControl* p2 = find("P2");
    EXPECT_TRUE(press(20, rowY(0)));
    drag(20, rowY(1));
    release(20, rowY(1));
    EXPECT_NE(p1->getEditState() & GS_ViewControl::kHiddenBit, 0u);
    EXPECT_NE(p2->getEditState() & GS_ViewControl::kHiddenBit, 0u);
    EXPECT_FALSE(p1->isVisible(true));
    EXPECT_TRUE(p1->isVisible(false)) << "still listed";
    EXPECT_TRUE(press(20, rowY(0)));
    EXPECT_EQ(p1->getEditState() & GS_ViewControl::kHiddenBit, 0u);

    EXPECT_TRUE(press(150, rowY(1)));
    release(150, rowY(1));
    EXPECT_NE(p2->getEditState() & GS_ViewControl::kSelectedBit, 0u);
    EXPECT_EQ(viewMan->getSelection(), p2);
    EXPECT_TRUE(press(150, rowY(0), 1));
    release(150, rowY(0));
    EXPECT_NE(p1->getEditState() & GS_ViewControl::kSelectedBit, 0u) << "Shift adds";
    EXPECT_NE(p2->getEditState() & GS_ViewControl::kSelectedBit, 0u);
}

// A drop before or after a sibling changes the drawing order; a drop on itself is refused.
TEST_F(TreeGraphTest, DropsReorderSiblings)
{
    struct Case {
        const char* why;
        std::int32_t from, to;
        bool lowerHalf;
        const char* order;
        const char* line;
    };
    const Case cases[] = {
        {"P1 after Inner: the last child", 0, 2, true, "P2,Inner,P1", "inserting after Inner"},
        {"P1 (now last) before P2: the first child again", 2, 0, false, "P1,P2,Inner", "inserting before P2"},
        {"P2 onto itself", 1, 1, false, "P1,P2,Inner", "on same!"},
    };
    captureLog([&] { tree->setRootControl(group); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(press(150, rowY(c.from)));
        const float y = rowY(c.to, c.lowerHalf ? 30 : 10);
        drag(150, y);
        const std::string logged = release(150, y);
        EXPECT_EQ(childOrder(group), c.order);
        EXPECT_TRUE(contains(logged, c.line)) << logged;
    }
}

// With 6 items, an offset of 5 and 4 visible rows, the first lookup pulls the offset to 2.
TEST_F(TreeGraphTest, LookupsClampTheOffset)
{
    captureLog([&] {
        for (int k = 0; k < 3; ++k) {
            GS_Rect r{120 + 60.0f * static_cast<float>(k), 300, 20, 20};
            GS_ViewControl* extra = viewMan->createControl("TestProbe", &r);
            extra->setName(("X" + std::to_string(k)).c_str());
            group->addChildControl(extra, 0xFFFFFFFFu, false);
            extra->setVisible(true, 0xFFFFFFFFu, false);
        }
        tree->setRootControl(group);
    });
    tree->placementBounds() = GS_Rect{600, 20, 300, 200};
    tree->setScrollOffset(5);
    GS_ViewControl* first = nullptr;
    captureLog([&] { first = tree->controlAtRow(nullptr, 0); });
    EXPECT_EQ(tree->getScrollOffset(), 2);
    EXPECT_EQ(first, find("Inner"));
}

// A root announced gone gives way to its parent; a root destroyed without a word is dropped
// and picked again; the dragged control is forgotten.
TEST_F(TreeGraphTest, RootsThatGoAwayAreLetGo)
{
    GS_ViewControl* inner = find("Inner");
    captureLog([&] { tree->setRootControl(inner); });
    captureLog([&] { tree->receiveMessage(inner, GS_Message::kControlGone, 0, nullptr); });
    EXPECT_EQ(tree->getRootControl(), group);

    captureLog([&] { tree->setRootControl(inner); });
    ASSERT_TRUE(press(150, rowY(0)));
    EXPECT_EQ(tree->getDragControl(), find("P3"));
    captureLog([&] {
        viewMan->selectControl(nullptr, false);
        inner->detach();
        delete inner;
    });
    EXPECT_EQ(tree->getRootControl(), nullptr);
    EXPECT_EQ(tree->getDragControl(), nullptr);
    EXPECT_FALSE(rowTexts().empty()) << "a new root is picked";
    release(150, rowY(0));
}

}  // namespace
