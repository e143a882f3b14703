// Painting the control tree, redraw requests, visible areas and hit testing.
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/HeadlessViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;

using gs::test::kOnePort;

// A control that records the order in which the tree draws it.
class Node : public GS_ViewControl {
public:
    // Every Node is set up with one port and logs its name into drawLog when drawn, so tests can
    // read the painting order.
    Node(GS_ViewMan* viewMan, const GS_Rect& rect, const char* label, bool isContainer,
         std::vector<std::string>* drawLog)
        : GS_ViewControl(viewMan, rect), log(drawLog)
    {
        setName(label);
        // The container flag decides whether painting and hit testing treat the node as a parent
        // that clips its children.
        container = isContainer;
        initialize(0, 1, kOnePort, 0, nullptr, 0, nullptr, 0, nullptr, false);
    }
    const char* getTypeName() override { return "Node"; }
    void draw(GS_Context*) override
    {
        // A null log turns the node into a plain control that records nothing.
        if (log != nullptr) log->push_back(getName());
    }
    std::vector<std::string>* log;
};

class HitTestAndPaintTest : public testing::Test {
protected:
    // Each test gets a fresh 200 × 200 headless view manager over its own fake view.
    void SetUp() override { viewMan = gs::test::makeHeadlessViewMan(&view, 200, 200); }
    void TearDown() override
    {
        // The teardown log is swallowed, and the view manager is destroyed before the view it
        // points to.
        captureLog([&] { viewMan.reset(); });
    }
    // A visible control outside edit mode, added under `parent` (or as a top control).
    Node* add(const char* label, GS_Rect rect, GS_ViewControl* parent = nullptr, bool isContainer = false)
    {
        auto* n = new Node(viewMan.get(), rect, label, isContainer, &drawn);
        // The 0xFFFFFFFF mask puts the control on every layer.
        if (parent != nullptr) parent->addChildControl(n, 0xFFFFFFFFu, false);
        else viewMan->addControl(n, nullptr);
        n->setVisible(true, 0xFFFFFFFFu, false);
        // Edit mode is turned off, so each test starts from the runtime rules for hit testing and
        // painting.
        n->setEditMode(false);
        return n;
    }
    GS_ViewControl* hit(float x, float y)
    {
        vec2 p{x, y};
        // Hit tests always start at the root control, so they go through the whole tree.
        return viewMan->getRootControl()->getControlInPoint(&p, false, nullptr);
    }

    gs::test::FakeView view;
    std::unique_ptr<gs::test::HeadlessViewMan> viewMan;
    std::vector<std::string> drawn;
};

TEST_F(HitTestAndPaintTest, EdgesCountAndLaterSiblingsWinUnlessLiftedByTheirZLayer)
{
    GS_ViewControl* pane = add("pane", {0, 0, 200, 200}, nullptr, true);
    GS_ViewControl* a = add("a", {10, 10, 20, 20}, pane);
    // Both edges count: a spans 10 to 30 on each axis, so (30, 30) and (10, 10) hit a, and (31,
    // 30) falls through to the pane.
    EXPECT_EQ(hit(30, 30), a);
    EXPECT_EQ(hit(10, 10), a);
    EXPECT_EQ(hit(31, 30), pane);

    GS_ViewControl* b = add("b", {20, 20, 20, 20}, pane);
    // b is added after a and overlaps it, so b wins at (25, 25).
    EXPECT_EQ(hit(25, 25), b);
    a->setZLayer(2);
    // A higher z layer lifts a above the later sibling b.
    EXPECT_EQ(hit(25, 25), a);
    b->setZLayer(2);
    viewMan->setTopLevelControl(b, true, false);
    viewMan->setTopLevelControl(a, true, false);  // later in the list: above b
    EXPECT_EQ(hit(25, 25), a);
}

TEST_F(HitTestAndPaintTest, HiddenControlsAndTheirChildrenAreNeverHit)
{
    GS_ViewControl* pane = add("pane", {0, 0, 200, 200}, nullptr, true);
    GS_ViewControl* box = add("box", {10, 10, 50, 50}, pane, true);
    add("inner", {20, 20, 10, 10}, box);
    box->setVisible(false, 0xFFFFFFFFu, false);
    EXPECT_EQ(hit(25, 25), pane);
    box->setEditState(box->getEditState() | GS_ViewControl::kHiddenBit);
    box->setVisible(true, 0xFFFFFFFFu, false);
    // The hidden bit in the edit state hides the box even though it is set visible, and its
    // children with it.
    EXPECT_EQ(hit(25, 25), pane);  // hidden by its edit state
}

TEST_F(HitTestAndPaintTest, InEditModeChildrenOutsideTheirParentAreFound)
{
    GS_ViewControl* pane = add("pane", {0, 0, 200, 200}, nullptr, true);
    GS_ViewControl* box = add("box", {10, 10, 50, 50}, pane, true);
    GS_ViewControl* outside = add("outside", {100, 100, 20, 20}, box);
    // Outside edit mode, a child beyond its container's bounds (box spans 10 to 60) cannot be hit.
    EXPECT_EQ(hit(110, 110), pane);
    box->setEditMode(true);
    EXPECT_EQ(hit(110, 110), outside);

    vec2 p{35, 35};
    // Until "later" exists, "outside" has no sibling at (35, 35).
    EXPECT_EQ(outside->findSiblingAtPoint(&p), nullptr);
    GS_ViewControl* later = add("later", {30, 30, 10, 10}, box);
    // "later" covers (35, 35) itself, and the search skips the caller, so nothing is found.
    EXPECT_EQ(later->findSiblingAtPoint(&p), nullptr);
    vec2 q{110, 110};
    EXPECT_EQ(later->findSiblingAtPoint(&q), outside);
    // The rectangle test finds "later", whose area 30 to 40 contains the 32 to 34 square.
    EXPECT_EQ(pane->getControlInRect({32, 32, 2, 2}, false), later);
}

TEST_F(HitTestAndPaintTest, PaintingSkipsContainersOutsideTheClipButNotLooseChildren)
{
    GS_ViewControl* pane = add("pane", {0, 0, 200, 200}, nullptr, true);
    GS_ViewControl* box = add("box", {0, 0, 50, 50}, pane, true);
    add("boxChild", {150, 150, 10, 10}, box);
    GS_ViewControl* knob = add("knob", {0, 60, 20, 20}, pane);
    add("knobLabel", {150, 150, 10, 10}, knob);
    // The clip covers 140 to 170. The box at 0 to 50 is a container outside it, so the box and its
    // child are skipped. The knob is not a container, so its label at 150 is painted even though
    // the knob itself is not.
    pane->paint(&viewMan->surface(), {140, 140, 30, 30}, true, true, true);
    EXPECT_EQ(drawn, (std::vector<std::string>{"pane", "knobLabel"}));
    drawn.clear();
    box->setEditMode(true);
    pane->paint(&viewMan->surface(), {140, 140, 30, 30}, true, true, true);
    // In edit mode the box's children are painted even where the box itself is not.
    EXPECT_EQ(drawn, (std::vector<std::string>{"pane", "boxChild", "knobLabel"}));
}

TEST_F(HitTestAndPaintTest, VisibleRectsAreCutByTheContainerParent)
{
    GS_ViewControl* pane = add("pane", {50, 50, 100, 100}, nullptr, true);
    GS_ViewControl* left = add("left", {40, 60, 20, 20}, pane);
    GS_ViewControl* away = add("away", {300, 300, 20, 20}, pane);
    auto same = [](GS_Rect a, GS_Rect b) { return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height; };
    // left spans 40 to 60, and the pane starts at 50, so what remains is x 50 with width 10.
    EXPECT_TRUE(same(left->getVisibleRect(), {50, 60, 10, 20}));
    // A control wholly outside its container keeps its position and gets a zero size.
    EXPECT_TRUE(same(away->getVisibleRect(), {300, 300, 0, 0}));
    // In edit mode the request covers the descendants too, even outside the control.
    away->setEditMode(true);
    GS_ViewControl* child = add("child", {0, 0, 10, 10}, away);
    child->setEditMode(true);
    // The request grows to take in the child at (0, 0): from 0 to 320 on each axis, away's far
    // corner.
    EXPECT_TRUE(same(away->getVisibleRect(), {0, 0, 320, 320}));
}

TEST_F(HitTestAndPaintTest, RedrawRequestsCountOnlyForVisibleControlsOutsideEditMode)
{
    GS_ViewControl* pane = add("pane", {0, 0, 200, 200}, nullptr, true);
    GS_ViewControl* a = add("a", {10, 10, 20, 20}, pane);
    const std::int32_t before = a->getInvalidateCount();
    a->invalidate();
    EXPECT_EQ(a->getInvalidateCount(), before + 1);
    a->setVisible(false, 0xFFFFFFFFu, false);
    const std::int32_t hidden = a->getInvalidateCount();
    a->invalidate();
    // Once hidden, invalidate leaves the count unchanged.
    EXPECT_EQ(a->getInvalidateCount(), hidden);
}

TEST_F(HitTestAndPaintTest, EditFramesAndLockMarks)
{
    auto& surface = viewMan->surface();
    // The whole surface is black first, so every pixel the overlay does not touch reads black.
    gs::test::fillAll(surface, {0, 0, 0, 255});
    GS_ViewControl* pane = add("pane", {0, 0, 200, 200}, nullptr, true);
    GS_ViewControl* a = add("a", {10, 10, 20, 20}, pane);
    a->setEditMode(true);
    a->setEditState(a->getEditState() | GS_ViewControl::kSelectedBit);
    a->drawOverlay(&surface);
    EXPECT_PIXEL(surface, 10, 10, 255, 0, 0, 255);  // selected: red frame and a handle
    EXPECT_PIXEL(surface, 14, 14, 255, 0, 0, 255);  // inside the 5 × 5 handle
    // (17, 17) lies outside the handle, which covers 10 to 14, and inside the frame, so it stays
    // black.
    EXPECT_PIXEL(surface, 17, 17, 0, 0, 0, 255);

    // A locked parameter shows "locked" on a control; a container shows nothing.
    gs::test::RecordingContext recorder;
    recorder.setSize(200, 200);
    GS_parameter locked{};
    locked.type = 1;
    locked.maxValue = 1;
    locked.flags = 0x800;
    std::strcpy(locked.longName, "Locked");
    GS_ViewControl* b = add("b", {40, 40, 30, 20}, pane);
    // Connection logs, and the log is swallowed.
    captureLog([&] { b->connectParameterPort(0, &locked); });
    b->postDraw(&recorder);
    ASSERT_EQ(recorder.texts.size(), 1u);
    EXPECT_EQ(recorder.texts[0].text, "locked");
    captureLog([&] { pane->connectParameterPort(0, &locked); });
    recorder.texts.clear();
    pane->postDraw(&recorder);
    EXPECT_TRUE(recorder.texts.empty());
    // The parameter lives on the stack, so both ports are cleared before it goes out of scope.
    captureLog([&] {
        b->connectParameterPort(0, nullptr);
        pane->connectParameterPort(0, nullptr);
    });
}

bool same(const GS_Rect* a, GS_Rect b)
{
    // Exact comparison; the expected values are whole numbers.
    return a->x == b.x && a->y == b.y && a->width == b.width && a->height == b.height;
}

TEST_F(HitTestAndPaintTest, BoundsChangeMoveScaleAndAlign)
{
    GS_ViewControl* pane = add("pane", {0, 0, 200, 200}, nullptr, true);
    GS_ViewControl* a = add("a", {10, 10, 20, 20}, pane);
    // The width cannot drop below 6: 20 − 30 stops at 6.
    a->changeBounds(false, 0, 0, -30, 0);
    EXPECT_TRUE(same(a->getBounds(), {10, 10, 6, 20}));
    // The first pair moves the left and top edges out and the second pair the right and bottom: x
    // 10 − 2 = 8, y 10 − 3 = 7, width 6 + 2 + 4 = 12, height 20 + 3 + 5 = 28.
    a->changeBounds(false, 2, 3, 4, 5);
    EXPECT_TRUE(same(a->getBounds(), {8, 7, 12, 28}));

    const GS_Rect r{100, 100, 40, 40};
    GS_ViewControl* b = add("b", {0, 0, 20, 10}, pane);
    // With r at 100 to 140 and b at 20 × 10, the three placements are 110,115 (centred on r's
    // middle, 120,120), 140,115 (just past r's right edge) and 80,90 (b's own size before r's
    // top-left corner).
    b->alignTo(r, 6 * 3 + 3, false);
    EXPECT_TRUE(same(b->getBounds(), {110, 115, 20, 10}));
    b->alignTo(r, 6 * 5 + 0, false);
    EXPECT_TRUE(same(b->getBounds(), {140, 115, 20, 10}));
    b->alignTo(r, 6 * 1 + 1, false);
    EXPECT_TRUE(same(b->getBounds(), {80, 90, 20, 10}));

    GS_ViewControl* box = add("box", {100, 0, 50, 50}, pane, true);
    GS_ViewControl* inner = add("inner", {110, 5, 10, 10}, box);
    // Scaling by 2 doubles the box's size and the child's offset from it: (10, 5) becomes (20,
    // 10), and the child's size goes from 10 to 20.
    box->scaleBy(false, false, 2, 2);
    EXPECT_TRUE(same(box->getBounds(), {100, 0, 100, 100}));
    EXPECT_TRUE(same(inner->getBounds(), {120, 10, 20, 20}));

    // Moving a container moves its child by the same −50, 10.
    box->moveBy(false, false, -50, 10);
    EXPECT_TRUE(same(box->getBounds(), {50, 10, 100, 100}));
    EXPECT_TRUE(same(inner->getBounds(), {70, 20, 20, 20}));

    // Along the selection the next selected control follows.
    a->setEditState(a->getEditState() | GS_ViewControl::kSelectedBit);
    a->setNextSelected(b);
    const GS_Rect before = *b->getBounds();
    // The second flag makes the move carry along the selection chain, so b moves by the same 1, 2.
    a->moveBy(false, true, 1, 2);
    EXPECT_TRUE(same(b->getBounds(), {before.x + 1, before.y + 2, before.width, before.height}));
    // The chain is cleared so that later moves do not carry b along.
    a->setNextSelected(nullptr);
}

TEST_F(HitTestAndPaintTest, OffsetsTreatEveryLevelAsRelativeToItsParent)
{
    auto* outer = new Node(viewMan.get(), {10, 20, 50, 50}, "outer", true, &drawn);
    auto* middle = new Node(viewMan.get(), {5, 5, 20, 20}, "middle", true, &drawn);
    auto* leaf = new Node(viewMan.get(), {1, 2, 5, 5}, "leaf", false, &drawn);
    // A subtree built with every rectangle relative to its parent, then placed at once.
    middle->addChildControl(leaf, 0xFFFFFFFFu, false);
    outer->addChildControl(middle, 0xFFFFFFFFu, false);
    GS_ViewControl* pane = add("pane", {100, 200, 300, 300}, nullptr, true);
    // The true flag treats every rectangle of the subtree as relative to its parent: outer 10 +
    // 100, 20 + 200; middle 5 further; leaf 1, 2 further.
    pane->addChildControl(outer, 0xFFFFFFFFu, true);
    EXPECT_TRUE(same(outer->getBounds(), {110, 220, 50, 50}));
    EXPECT_TRUE(same(middle->getBounds(), {115, 225, 20, 20}));
    EXPECT_TRUE(same(leaf->getBounds(), {116, 227, 5, 5}));
}

TEST_F(HitTestAndPaintTest, AHiddenControlAsksItsParentsToRevealIt)
{
    class Revealing : public Node {
    public:
        using Node::Node;
        void revealChild(GS_ViewControl* child) override { asked.push_back(child); }
        void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override
        {
            if (message == GS_Message::kRevealChild) messages.push_back(sender);
            // The base still handles the message after it is recorded.
            Node::receiveMessage(sender, message, argument, data);
        }
        std::vector<GS_Object*> messages;
        std::vector<GS_ViewControl*> asked;
    };
    auto* pane = new Revealing(viewMan.get(), {0, 0, 100, 100}, "pane", true, &drawn);
    viewMan->addControl(pane, nullptr);
    pane->setVisible(true, 0xFFFFFFFFu, false);
    GS_ViewControl* a = add("a", {10, 10, 10, 10}, pane);
    // A visible control is already revealed and asks nothing.
    EXPECT_TRUE(a->reveal());
    a->setVisible(false, 0xFFFFFFFFu, false);
    EXPECT_FALSE(a->reveal());
    // A hidden control sends a kRevealChild message to its parent, which it answers false.
    EXPECT_EQ(pane->messages, (std::vector<GS_Object*>{a}));
    a->revealInParent();
    // revealInParent calls the parent's revealChild directly rather than sending a message.
    EXPECT_EQ(pane->asked, (std::vector<GS_ViewControl*>{a}));
    pane->setVisible(false, 0xFFFFFFFFu, false);
    EXPECT_FALSE(pane->reveal());  // the root has no parent to ask: nothing happens
}

}  // namespace
