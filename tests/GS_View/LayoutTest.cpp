// Layout containers: line flows, stacks, spacers and weighted columns, laid out lazily in
// their paint on the headless view manager.
#include "GS_View/GS_Layout.h"
#include "GS_View/GS_ViewMan.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/HeadlessViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using GS_Layout::LineFlow;
using GS_Layout::Stack;
using GS_Layout::Spacer;

using gs::test::kAllLayers;
// Tests the layout containers on a 400 × 300 headless view manager. The fixture's add() attaches a
// control under a parent or as a top control, shows it and leaves editor mode. item() adds
// fixed-size Item children at (kKept, kKept), so a child that a pass skips is recognisable. Layout
// runs only inside paint: runFlowCase and runStackCase build a container from one table row, paint
// it once and compare every child's bounds with the row. Other tests cover when containers are
// marked, hit-testing through empty layout areas, weighted distribution, moving content to the
// origin, property tables, registration and drawing.
constexpr float kKept = -1;  // children start at (-1, -1): a child the pass leaves alone stays there

// A child that may stretch: fixed on both axes until told otherwise.
class Item : public GS_ViewControl, public GS_Layout::ResizeSetable {
public:
    // initialize gets zero counts and null tables; inheriting ResizeSetable gives stacks the
    // resize modes and weights the tests set per axis.
    Item(GS_ViewMan* viewMan, const GS_Rect& rect) : GS_ViewControl(viewMan, rect)
    {
        initialize(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
    }
    const char* getTypeName() override { return "Item"; }
};

// A line flow that writes its name into a log at each of its own passes.
class CountingFlow : public LineFlow {
public:
    CountingFlow(GS_ViewMan* viewMan, const GS_Rect& rect, const char* label, std::vector<std::string>* passLog)
        : LineFlow(viewMan, rect), log(passLog)
    {
        setName(label);
    }
    // The name is logged before the base pass runs, so the log shows the order in which passes
    // begin, nested flows before their container.
    void layoutChildren() override
    {
        log->push_back(getName());
        LineFlow::layoutChildren();
    }
    std::vector<std::string>* log;
};

// Records the lines drawn instead of drawing them.
class LineRecorder : public gs::test::SoftwareContext {
public:
    struct Line {
        vec2 a, b;
        float width;
    };
    void drawLine(const vec2& a, const vec2& b, float width) override { lines.push_back({a, b, width}); }
    std::vector<Line> lines;
};

class LayoutTest : public testing::Test {
protected:
    void SetUp() override { viewMan = gs::test::makeHeadlessViewMan(&view, 400, 300); }
    void TearDown() override
    {
        // Destroying the view manager may log; it is done inside captureLog so teardown output
        // stays out of the test log.
        captureLog([&] { viewMan.reset(); });
    }

    // Adds `control` under `parent` (or as a top control), visible and outside the editor mode.
    template <class C>
    C* add(C* control, GS_ViewControl* parent = nullptr)
    {
        // Both paths end visible on every layer and outside editor mode, the state in which layout
        // waits for a paint.
        if (parent != nullptr) parent->addChildControl(control, kAllLayers, false);
        else viewMan->addControl(control, nullptr);
        control->setVisible(true, kAllLayers, false);
        control->setEditMode(false);
        return control;
    }
    Item* item(GS_ViewControl* parent, float w, float h, bool visible = true)
    {
        Item* i = add(new Item(viewMan.get(), {kKept, kKept, w, h}), parent);
        if (!visible) i->setVisible(false, kAllLayers, false);
        return i;
    }
    // Paints the whole 400 × 300 surface; containers marked for layout run their pass inside this
    // call.
    void paint(GS_ViewControl* control) { control->paint(&viewMan->surface(), {0, 0, 400, 300}, true, false, false); }
    GS_ViewControl* hit(float x, float y)
    {
        vec2 p{x, y};
        // Hit-tests from the root, the way a click would be routed.
        return viewMan->getRootControl()->getControlInPoint(&p, false, nullptr);
    }

    // --- line flows -------------------------------------------------------------------------
    struct FlowChild {
        float width;
        float height;
        bool visible;
        float x;  // expected place
        float y;
    };
    struct FlowCase {
        const char* why;
        std::int32_t mode;
        std::int32_t alignLine;
        std::int32_t alignItem;
        float spacing;
        float width;
        std::vector<FlowChild> children;
        float height;  // expected height of the flow
    };
    // A flow at (10, 20) with line height 16, laid out by a paint.
    void runFlowCase(const FlowCase& c)
    {
        auto* flow = add(new LineFlow(viewMan.get(), {10, 20, c.width, 100}));
        flow->lineFlowMode = c.mode;
        flow->alignLine = c.alignLine;
        flow->alignItem = c.alignItem;
        flow->itemSpacing = c.spacing;
        std::vector<Item*> items;
        for (const FlowChild& child : c.children) items.push_back(item(flow, child.width, child.height, child.visible));
        paint(flow);
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i]->getBounds()->x, c.children[i].x) << c.why << ", child " << i;
            EXPECT_EQ(items[i]->getBounds()->y, c.children[i].y) << c.why << ", child " << i;
        }
        EXPECT_EQ(flow->getBounds()->height, c.height) << c.why;
        // After the paint the flow must no longer be marked, or the next paint would lay it out
        // again.
        EXPECT_FALSE(flow->needsLayout()) << c.why;
    }

    // --- stacks -------------------------------------------------------------------------------
    struct StackChild {
        float width;
        float height;
        std::int32_t modeH;
        std::int32_t modeV;
        float weightH;
        float weightV;
        bool visible;
        GS_Rect expected;
    };
    struct StackCase {
        const char* why;
        std::int32_t orientation;
        GS_Rect bounds;
        float marginH, marginV, spacing;
        std::int32_t align;
        std::vector<StackChild> children;
    };
    void runStackCase(const StackCase& c)
    {
        auto* stack = add(new Stack(viewMan.get(), c.bounds));
        stack->orientation = c.orientation;
        stack->marginH = c.marginH;
        stack->marginV = c.marginV;
        stack->spacing = c.spacing;
        stack->align = c.align;
        std::vector<Item*> items;
        for (const StackChild& child : c.children) {
            Item* i = item(stack, child.width, child.height, child.visible);
            i->setResizeModeX(child.modeH);
            i->setResizeModeY(child.modeV);
            i->setResizeValueX(child.weightH);
            i->setResizeValueY(child.weightV);
            items.push_back(i);
        }
        paint(stack);
        for (std::size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(*items[i]->getBounds(), c.children[i].expected) << c.why << ", child " << i;
        EXPECT_EQ(*stack->getBounds(), c.bounds) << c.why << ": the stack keeps its own rectangle";
    }

    gs::test::FakeView view;
    std::unique_ptr<gs::test::HeadlessViewMan> viewMan;
};

constexpr std::int32_t kNone = LineFlow::kModeNone;
constexpr std::int32_t kPairs = LineFlow::kModePairs;
constexpr std::int32_t kMin = GS_Layout::kAlignMin;
constexpr std::int32_t kCenter = GS_Layout::kAlignCenter;
constexpr std::int32_t kMax = GS_Layout::kAlignMax;
constexpr std::int32_t kFix = GS_Layout::ResizePolicy::kFixed;
constexpr std::int32_t kFlex = GS_Layout::ResizePolicy::kFlexible;

TEST_F(LayoutTest, LineFlowFillsLinesLeftToRightAndBecomesAsHighAsItsLines)
{
    // Worked numbers: centring puts a 170 line at 10 + (200 − 170)/2 = 25, and a lone 80 at 10 +
    // 60 = 70. kMax adds the whole gap: 10 + 30 = 40 and 10 + 120 = 130. Items at the bottom sit
    // 16 − 10 = 6 and 16 − 6 = 10 down. A 9-high item centres at 3.5, which rounds to 4. Pairs sit
    // with no spacing inside them (30 at 10, 50 at 40), and spacing goes only between pairs.
    const FlowCase cases[] = {
        {"80 + 10 + 80 fits in 200, a third 80 starts the second line", kNone, kMin, kCenter, 10, 200,
         {{80, 10, true, 10, 23}, {80, 10, true, 100, 23}, {80, 10, true, 10, 39}}, 32},
        {"centred lines: a line of 170 in 200 starts at x + 15", kNone, kCenter, kCenter, 10, 200,
         {{80, 10, true, 25, 23}, {80, 10, true, 115, 23}, {80, 10, true, 70, 39}}, 32},
        {"lines at the right edge", kNone, kMax, kCenter, 10, 200,
         {{80, 10, true, 40, 23}, {80, 10, true, 130, 23}, {80, 10, true, 130, 39}}, 32},
        {"items at the top of their line", kNone, kMin, kMin, 0, 200, {{50, 10, true, 10, 20}, {50, 6, true, 60, 20}}, 16},
        {"items at the bottom of their line", kNone, kMin, kMax, 0, 200, {{50, 10, true, 10, 26}, {50, 6, true, 60, 30}}, 16},
        {"centring across the line rounds halves away from zero", kNone, kMin, kCenter, 0, 200, {{50, 9, true, 10, 24}}, 16},
        {"an invisible child takes no space and keeps its place", kNone, kMin, kCenter, 10, 200,
         {{80, 10, false, kKept, kKept}, {80, 10, true, 10, 23}, {80, 10, true, 100, 23}}, 16},
        {"pairs: five children make two pairs, the fifth keeps its place", kPairs, kMin, kCenter, 10, 200,
         {{30, 10, true, 10, 23}, {50, 10, true, 40, 23}, {30, 10, true, 100, 23}, {50, 10, true, 130, 23},
          {99, 10, true, kKept, kKept}},
         16},
        {"pairs wrap whole: 100 + 10 + 100 does not fit in 200", kPairs, kMin, kCenter, 10, 200,
         {{60, 10, true, 10, 23}, {40, 10, true, 70, 23}, {60, 10, true, 10, 39}, {40, 10, true, 70, 39},
          {60, 10, true, 10, 55}, {40, 10, true, 70, 55}},
         48},
        {"pairs: an invisible first item skips its pair whole", kPairs, kMin, kCenter, 10, 200,
         {{30, 10, false, kKept, kKept}, {50, 10, true, kKept, kKept}, {30, 10, true, 10, 23}, {50, 10, true, 40, 23}},
         16},
    };
    for (const FlowCase& c : cases) runFlowCase(c);
}

TEST_F(LayoutTest, AChildWiderThanTheFlowTakesALineOfItsOwnAndThePassGoesOn)
{
    // Such a child ended its own line without being placed, so the pass never moved past it.
    const FlowCase cases[] = {
        {"wide child between two others", kNone, kMin, kCenter, 10, 200,
         {{50, 10, true, 10, 23}, {250, 10, true, 10, 39}, {30, 10, true, 10, 55}}, 48},
        {"wide child centred overhangs both sides", kNone, kCenter, kCenter, 10, 200,
         {{50, 10, true, 85, 23}, {250, 10, true, -15, 39}, {30, 10, true, 95, 55}}, 48},
        {"wide first child, hidden children before it", kNone, kMin, kCenter, 10, 200,
         {{20, 10, false, kKept, kKept}, {250, 10, true, 10, 23}, {30, 10, true, 10, 39}}, 32},
        {"pairs: a pair wider than the flow", kPairs, kMin, kCenter, 10, 200,
         {{150, 10, true, 10, 23}, {80, 10, true, 160, 23}, {20, 10, true, 10, 39}, {20, 10, true, 30, 39}}, 32},
        {"pairs: a wide pair after a narrow one", kPairs, kMin, kCenter, 10, 200,
         {{20, 10, true, 10, 23}, {20, 10, true, 30, 23}, {300, 10, true, 10, 39}, {1, 10, true, 310, 39}}, 32},
    };
    for (const FlowCase& c : cases) runFlowCase(c);
}

TEST_F(LayoutTest, ALineFlowWithoutVisibleChildrenOrNarrowerThanOneHasNoHeight)
{
    // Empty, all-hidden and sub-pixel-wide flows all end 0 high; the narrow flow's child is not
    // moved from kKept.
    auto* empty = add(new LineFlow(viewMan.get(), {0, 0, 200, 100}));
    auto* hidden = add(new LineFlow(viewMan.get(), {0, 0, 200, 100}));
    item(hidden, 20, 10, false);
    auto* narrow = add(new LineFlow(viewMan.get(), {0, 0, 0.5f, 100}));
    Item* child = item(narrow, 20, 10);
    for (LineFlow* flow : {empty, hidden, narrow}) {
        paint(flow);
        EXPECT_EQ(flow->getBounds()->height, 0) << flow->getName();
    }
    EXPECT_EQ(child->getBounds()->x, kKept);
}

TEST_F(LayoutTest, StackSharesTheFreeLengthByWeightAndPlacesItsChildren)
{
    // Margins apply on both ends of the stacking axis. Across it, a fixed child is aligned within
    // the stack less its cross margins, and a flexible one fills it. With margin V 4 in 100:
    // centred 20 at (100 − 20)/2 = 40, kMax at 100 − 4 − 20 = 76, stretched to 100 − 2·4 = 92.
    const StackCase cases[] = {
        {"free 300 - (2 x 5 + 20) = 270, remaining 220: 73 and 146, the heavier takes the remainder 1", Stack::kHorizontal,
         {0, 0, 300, 40}, 10, 0, 5, kMin,
         {{50, 20, kFix, kFix, 100, 100, true, {10, 0, 50, 20}},
          {10, 20, kFlex, kFix, 100, 100, true, {65, 0, 73, 20}},
          {10, 20, kFlex, kFix, 200, 100, true, {143, 0, 147, 20}}}},
        {"equal weights: the later child counts as the heaviest", Stack::kHorizontal, {0, 0, 301, 20}, 0, 0, 0, kMin,
         {{1, 20, kFlex, kFix, 100, 100, true, {0, 0, 150, 20}}, {1, 20, kFlex, kFix, 100, 100, true, {150, 0, 151, 20}}}},
        {"vertical: heights, margin V and the vertical weights", Stack::kVertical, {0, 0, 40, 300}, 0, 10, 5, kMin,
         {{20, 50, kFix, kFix, 100, 100, true, {0, 10, 20, 50}},
          {20, 10, kFix, kFlex, 100, 100, true, {0, 65, 20, 73}},
          {20, 10, kFix, kFlex, 100, 200, true, {0, 143, 20, 147}}}},
        {"across a horizontal stack: centred, and stretched by the vertical mode", Stack::kHorizontal, {0, 0, 200, 100},
         0, 4, 0, kCenter,
         {{20, 20, kFix, kFix, 100, 100, true, {0, 40, 20, 20}}, {20, 20, kFix, kFlex, 100, 100, true, {20, 4, 20, 92}}}},
        {"across a horizontal stack: at the far side", Stack::kHorizontal, {0, 0, 200, 100}, 0, 4, 0, kMax,
         {{20, 20, kFix, kFix, 100, 100, true, {0, 76, 20, 20}}}},
        {"across a vertical stack: centred, and stretched by the horizontal mode", Stack::kVertical, {0, 0, 100, 200}, 4,
         0, 0, kCenter,
         {{20, 20, kFix, kFix, 100, 100, true, {40, 0, 20, 20}}, {20, 20, kFlex, kFix, 100, 100, true, {4, 20, 92, 20}}}},
        {"an invisible child takes no part and keeps its rectangle", Stack::kHorizontal, {0, 0, 300, 20}, 0, 0, 5, kMin,
         {{50, 20, kFix, kFix, 100, 100, false, {kKept, kKept, 50, 20}},
          {10, 20, kFlex, kFix, 100, 100, true, {0, 0, 300, 20}}}},
    };
    for (const StackCase& c : cases) runStackCase(c);
}

// A label is a text control that takes part in layouts: made flexible by its script property,
// it takes its share of a stack's free length.
TEST_F(LayoutTest, ALabelTakesItsShareOfAStack)
{
    // No margins or spacing: the flexible label takes 300 − 50 = 250 after the fixed item.
    auto* stack = add(new Stack(viewMan.get(), {0, 0, 300, 40}));
    stack->orientation = Stack::kHorizontal;
    stack->align = kMin;
    Item* fixed = item(stack, 50, 20);
    GS_Rect labelRect{kKept, kKept, 10, 20};
    GS_ViewControl* label = viewMan->createControl("Label", &labelRect);
    ASSERT_NE(label, nullptr);
    add(label, stack);
    // The label becomes flexible only through its script property; without it, it would keep its
    // 10 width.
    captureLog([&] { label->setProperty("Resize Type H", 0, "Flexible"); });
    paint(stack);
    EXPECT_EQ(*fixed->getBounds(), (GS_Rect{0, 0, 50, 20}));
    EXPECT_EQ(*label->getBounds(), (GS_Rect{50, 0, 250, 20}));
}

TEST_F(LayoutTest, FlexibleChildrenWhoseWeightsSumToZeroKeepTheirLengths)
{
    // The unit of such a stack was a division by zero.
    const StackCase cases[] = {
        {"two flexible children of weight 0", Stack::kHorizontal, {0, 0, 300, 20}, 0, 0, 5, kMin,
         {{30, 20, kFlex, kFix, 0, 100, true, {0, 0, 30, 20}}, {40, 20, kFlex, kFix, 0, 100, true, {35, 0, 40, 20}}}},
        {"weights cancelling out, beside a fixed child", Stack::kVertical, {0, 0, 20, 300}, 0, 0, 0, kMin,
         {{20, 30, kFix, kFlex, 100, 50, true, {0, 0, 20, 30}},
          {20, 40, kFix, kFlex, 100, -50, true, {0, 30, 20, 40}},
          {20, 50, kFix, kFix, 100, 100, true, {0, 70, 20, 50}}}},
    };
    for (const StackCase& c : cases) runStackCase(c);
}

TEST_F(LayoutTest, AStackThatFitsItsContentTakesItsLengthFromIt)
{
    auto* row = add(new Stack(viewMan.get(), {10, 10, 300, 20}));
    row->orientation = Stack::kHorizontal;
    row->marginH = 10;
    row->spacing = 5;
    row->setFitToContent(true);
    item(row, 30, 20);
    item(row, 40, 20);
    // Fitting sets the length from the content: 10 + 30 + 5 + 40 + 10 = 95; the other axis keeps
    // 20.
    paint(row);
    EXPECT_EQ(*row->getBounds(), (GS_Rect{10, 10, 95, 20}));

    auto* column = add(new Stack(viewMan.get(), {0, 0, 20, 300}));
    column->marginV = 3;
    column->setFitToContent(true);
    item(column, 20, 30);
    // The column keeps the default orientation, which fits its height: 3 + 30 + 3 = 36.
    paint(column);
    EXPECT_EQ(column->getBounds()->height, 36);
}

TEST_F(LayoutTest, AContainerIsLaidOutOnceInItsNextPaintHoweverOftenItWasMarked)
{
    std::vector<std::string> passes;
    auto* outer = add(new CountingFlow(viewMan.get(), {0, 0, 200, 100}, "outer", &passes));
    auto* inner = add(new CountingFlow(viewMan.get(), {0, 0, 100, 50}, "inner", &passes), outer);
    item(inner, 20, 10);
    EXPECT_TRUE(outer->needsLayout());
    EXPECT_TRUE(inner->needsLayout());

    // Nested content is laid out before its container.
    paint(outer);
    EXPECT_EQ(passes, (std::vector<std::string>{"inner", "outer"}));
    passes.clear();
    paint(outer);
    EXPECT_TRUE(passes.empty());

    // Repeated marks collapse into one pass per container, and the second paint finds nothing to
    // do.
    outer->setNeedsLayout();
    outer->setNeedsLayout();
    outer->setNeedsLayout();
    EXPECT_TRUE(inner->needsLayout()) << "marking reaches nested containers";
    paint(outer);
    paint(outer);
    EXPECT_EQ(passes, (std::vector<std::string>{"inner", "outer"}));
    passes.clear();

    // Marking only the inner flow re-lays it alone; the outer one is not marked by its child.
    inner->setNeedsLayout();
    paint(outer);
    EXPECT_EQ(passes, (std::vector<std::string>{"inner"}));
    passes.clear();

    item(outer, 20, 10);  // adding a child marks
    paint(outer);
    EXPECT_EQ(passes, (std::vector<std::string>{"inner", "outer"}));
    passes.clear();

    outer->setEditMode(true);
    paint(outer);
    paint(outer);
    // Each editor-mode paint runs inner, outer, inner, so the inner flow runs again after the
    // outer one placed it.
    EXPECT_EQ(passes, (std::vector<std::string>{"inner", "outer", "inner", "inner", "outer", "inner"}))
        << "in the editor mode every paint lays out";
    passes.clear();

    outer->setEditMode(false);
    outer->setNeedsLayout();
    outer->setVisible(false, kAllLayers, false);
    paint(outer);
    EXPECT_TRUE(passes.empty()) << "an invisible container waits";
    EXPECT_TRUE(outer->needsLayout());
}

TEST_F(LayoutTest, CreatingAControlFromTheEditMenuMarksTheContainer)
{
    auto* flow = add(new LineFlow(viewMan.get(), {0, 0, 200, 100}));
    struct Command {
        const char* why;
        std::int32_t menuValue;
        std::int32_t index;
        std::int32_t id;
        bool marks;
    };
    // Only the first row marks the flow: it uses the edit-menu value, a chosen index and the
    // create-control id. Each other row departs from it in id, menu value or index.
    const Command commands[] = {
        {"create control, with an argument above the command", kEditMenuValue, 3, GS_MenuItemId::of(7, 1).value, true},
        {"another edit-menu command", kEditMenuValue, 3, 2, false},
        {"the same id in a parameter menu", 0, 3, 1, false},
        {"nothing chosen", kEditMenuValue, 0, 1, false},
    };
    for (const Command& c : commands) {
        paint(flow);
        ASSERT_FALSE(flow->needsLayout());
        GS_MenuItem chosen;
        chosen.id = GS_MenuItemId::fromWord(c.id);
        vec2 where{5, 5};
        captureLog([&] { flow->handleMenuCommand(&where, c.menuValue, c.index, &chosen); });
        EXPECT_EQ(flow->needsLayout(), c.marks) << c.why;
    }
}

TEST_F(LayoutTest, ResizingOrMovingAContainerMarksIt)
{
    auto* flow = add(new LineFlow(viewMan.get(), {0, 0, 200, 100}));
    // createUndo kinds 0 and 1 mark the flow; kinds 2 and 3 leave it unmarked.
    const std::pair<std::int32_t, bool> kinds[] = {{0, true}, {1, true}, {2, false}, {3, false}};
    for (const auto& [kind, marks] : kinds) {
        paint(flow);
        ASSERT_FALSE(flow->needsLayout());
        captureLog([&, kind = kind] { flow->createUndo("change", kind, false, false); });
        EXPECT_EQ(flow->needsLayout(), marks) << "kind " << kind;
    }
    captureLog([&] { viewMan->checkUndoObjects(); });
}

TEST_F(LayoutTest, AStackMarksTheContainersItPlaces)
{
    std::vector<std::string> passes;
    auto* stack = add(new Stack(viewMan.get(), {0, 0, 200, 100}));
    auto* flow = add(new CountingFlow(viewMan.get(), {0, 0, 100, 50}, "flow", &passes), stack);
    item(flow, 20, 10);
    paint(stack);
    // Once before the stack's own pass, once more in its paint after the stack moved it.
    EXPECT_EQ(passes, (std::vector<std::string>{"flow", "flow"}));
    // The stack's defaults centre the 100-wide flow across its 200 width at x 50. The flow's one
    // line gives it height 16.
    EXPECT_EQ(flow->getBounds()->x, 50);
    EXPECT_EQ(flow->getBounds()->height, 16);
}

TEST_F(LayoutTest, OutsideTheEditorModeClicksGoThroughTheEmptyAreaOfLayoutControls)
{
    Item* below = add(new Item(viewMan.get(), {0, 0, 200, 200}));
    auto* stack = add(new Stack(viewMan.get(), {0, 0, 200, 100}));
    Item* child = item(stack, 20, 20);
    auto* spacer = add(new Spacer(viewMan.get(), {0, 150, 200, 10}));
    paint(stack);
    ASSERT_EQ(*child->getBounds(), (GS_Rect{90, 0, 20, 20}));

    // Outside editor mode, both the stack's empty area and the spacer pass clicks down to the item
    // below; the stack's child still takes its own.
    EXPECT_EQ(hit(50, 50), below);
    EXPECT_EQ(hit(100, 10), child);
    EXPECT_EQ(hit(50, 155), below);

    stack->setEditMode(true);  // and its later sibling, the spacer
    EXPECT_EQ(hit(50, 50), stack);
    EXPECT_EQ(hit(50, 155), spacer);
    EXPECT_EQ(hit(100, 10), child);
}

TEST_F(LayoutTest, DistributeWeightedSharesTheWidthByWeightAndHidesWeightZero)
{
    auto* a = add(new Stack(viewMan.get(), {0, 0, 10, 10}));
    auto* b = add(new Stack(viewMan.get(), {0, 0, 10, 10}));
    auto* c = add(new Stack(viewMan.get(), {0, 0, 10, 10}));
    paint(a);
    EXPECT_FALSE(a->needsLayout());

    // Total weight 3 has 3 − 1 spacings: the unit is (400 − 2·10 − 2·5)/3 ≈ 123.33. a starts at
    // the margin (5, 3) and is 100 − 2·3 = 94 high. c starts at 5 + 123.33 + 10 = 138.33 and is
    // 2·123.33 + 10 ≈ 256.67 wide, both cut to whole pixels.
    const GS_Layout::Parameters parameters{0, 10, 5, 3};
    const GS_Rect area{0, 0, 400, 100};
    // Unit (400 - (2 x 10 + 2 x 5)) / 3 = 123.33; weight 2 is two units and one spacing.
    GS_Layout::distributeWeighted(parameters, {{1, a}, {0, b}, {2, c}}, area);
    EXPECT_EQ(*a->getBounds(), (GS_Rect{5, 3, 123, 94}));
    // Weight 0 hides b and leaves its rectangle as it was.
    EXPECT_EQ(*b->getBounds(), (GS_Rect{0, 0, 10, 10}));
    EXPECT_EQ(*c->getBounds(), (GS_Rect{138, 3, 256, 94}));
    EXPECT_TRUE(a->isShown());
    EXPECT_TRUE(a->needsLayout());
    EXPECT_FALSE(b->isShown());
    EXPECT_FALSE(b->isVisible(false)) << "a container that is not shown counts as invisible";
    b->setEditMode(true);
    // Even in editor mode, a container that is not shown takes no clicks.
    EXPECT_NE(hit(5, 5), b);

    GS_Layout::distributeWeighted(parameters, {{0, a}, {0, b}}, area);
    GS_Layout::distributeWeighted(parameters, {}, area);
    EXPECT_TRUE(a->isShown()) << "weights summing to 0 change nothing";
    EXPECT_FALSE(b->isShown());
    EXPECT_EQ(*a->getBounds(), (GS_Rect{5, 3, 123, 94}));

    // Alone with weight 1, b takes everything inside the margins: 400 − 2·5 = 390.
    GS_Layout::distributeWeighted(parameters, {{1, b}}, area);
    EXPECT_TRUE(b->isShown());
    EXPECT_EQ(*b->getBounds(), (GS_Rect{5, 3, 390, 94}));
}

TEST_F(LayoutTest, MovingContentToTheOriginKeepsItsArrangement)
{
    auto* flow = add(new LineFlow(viewMan.get(), {100, 100, 200, 50}));
    flow->marginH = 5;
    flow->marginV = 7;
    Item* a = item(flow, 20, 10);
    Item* b = item(flow, 20, 10);
    // placementBounds hold positions relative to the content origin, which is the container's
    // corner plus its margins.
    a->placementBounds() = {0, 0, 20, 10};
    b->placementBounds() = {40, 3, 20, 10};
    auto* nested = add(new LineFlow(viewMan.get(), {60, 0, 50, 20}), flow);
    nested->marginH = 2;
    nested->marginV = 1;
    Item* n = item(nested, 10, 10);
    n->placementBounds() = {0, 0, 10, 10};
    flow->moveContentToOrigin();
    // a goes from (0, 0) to (100 + 5, 100 + 7), and b from (40, 3) to (145, 110). The nested flow
    // lands at 60 + 105, and its child adds the nested margins (2, 1) to reach (167, 108).
    EXPECT_EQ(*a->getBounds(), (GS_Rect{105, 107, 20, 10}));
    EXPECT_EQ(*b->getBounds(), (GS_Rect{145, 110, 20, 10}));
    EXPECT_EQ(*nested->getBounds(), (GS_Rect{165, 107, 50, 20}));
    EXPECT_EQ(*n->getBounds(), (GS_Rect{167, 108, 10, 10})) << "nested content follows";

    // A stack places its children again, lengths as they are.
    auto* stack = add(new Stack(viewMan.get(), {50, 50, 100, 40}));
    stack->orientation = Stack::kHorizontal;
    stack->align = kMin;
    Item* fixed = item(stack, 20, 10);
    Item* flexible = item(stack, 7, 10);
    flexible->setResizeModeX(kFlex);
    stack->moveContentToOrigin();
    // The stack packs from its corner without margins or spacing: the fixed item at 50, and the
    // flexible one right after at 70, still 7 wide.
    EXPECT_EQ(*fixed->getBounds(), (GS_Rect{50, 50, 20, 10}));
    EXPECT_EQ(*flexible->getBounds(), (GS_Rect{70, 50, 7, 10}));
}

TEST_F(LayoutTest, PropertyTablesDescribeTheFieldsWithTheirStartingValues)
{
    struct Table {
        const char* type;
        std::vector<std::string> names;
    };
    const std::vector<std::string> resizeRows = {"Resize Type H", "Resize Type V", "Weight H", "Weight V"};
    const Table tables[] = {
        {"Layout-LineFlow",
         {"line height", "align line", "align item (V)", "item spacing", "margin H", "margin V", "line flow mode"}},
        {"Layout-Stack", {"orientation", "align (non orientation)", "spacing", "margin H", "margin V"}},
        {"Layout-Spacer", {"Line Size", "Line Align"}},
        {"Label",
         {"FontSize", "FontVOffset", "FontAlignment", "FontVAlignment", "clickThrough", "text truncation",
          "user edit"}},
    };
    for (const Table& t : tables) {
        GS_ViewControl* control = viewMan->createControl(t.type, nullptr);
        ASSERT_NE(control, nullptr) << t.type;
        std::vector<std::string> expected = t.names;
        expected.insert(expected.end(), resizeRows.begin(), resizeRows.end());
        // Sized for the largest property count any control reports.
        GS_PropertyDescriptor rows[iView_PropertyInterface::kMaxProperties];
        const std::int32_t count = control->getProperties(rows);
        ASSERT_EQ(count, static_cast<std::int32_t>(expected.size())) << t.type;
        for (std::int32_t i = 0; i < count; ++i) {
            const GS_PropertyDescriptor& row = rows[i];
            EXPECT_EQ(row.name, expected[static_cast<std::size_t>(i)]) << t.type;
            EXPECT_EQ(row.step, 1) << t.type << " " << row.name;
            ASSERT_NE(row.member, nullptr);
            // Each row's member must already hold the row's default. A bool default counts as true
            // when non-zero. An integer row is an enumeration whose name list holds maximum + 1
            // entries.
            if (row.kind == GS_PropertyKind::kFloat) {
                EXPECT_EQ(*static_cast<float*>(row.member), row.defaultValue) << t.type << " " << row.name;
            } else if (row.kind == GS_PropertyKind::kBool) {
                EXPECT_EQ(*static_cast<bool*>(row.member), row.defaultValue != 0) << t.type << " " << row.name;
            } else {
                ASSERT_EQ(row.kind, GS_PropertyKind::kInteger) << t.type << " " << row.name;
                EXPECT_EQ(*static_cast<std::int32_t*>(row.member), static_cast<std::int32_t>(row.defaultValue))
                    << t.type << " " << row.name;
                std::int32_t names = 0;
                while (!row.enumerationNames[names].empty()) ++names;
                EXPECT_EQ(names, static_cast<std::int32_t>(row.maximum) + 1) << t.type << " " << row.name;
            }
        }
        delete control;
    }

    // Only values that differ from their row's default reach the GUI Script.
    LineFlow flow(viewMan.get(), {0, 0, 100, 100});
    // Three values differ from their defaults; lineHeight and the rest stay at theirs and are not
    // written.
    flow.itemSpacing = 4;
    flow.alignLine = kMax;
    flow.setResizeModeX(kFlex);
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    flow.setName("flow");
    captureLog([&] { flow.outputProperties(file); });
    std::rewind(file);
    std::string written;
    for (int ch; (ch = std::fgetc(file)) != EOF;) written.push_back(static_cast<char>(ch));
    std::fclose(file);
    // Enumerations are written by name ('max', 'Flexible') and floats with two decimals ('4.00'),
    // in the order of the property table.
    EXPECT_EQ(written,
              "\nPROPERTY control='flow' name='align line' id='0' value='max'"
              "\nPROPERTY control='flow' name='item spacing' id='0' value='4.00'"
              "\nPROPERTY control='flow' name='Resize Type H' id='0' value='Flexible'");

    // And they read back by name.
    LineFlow copy(viewMan.get(), {0, 0, 100, 100});
    captureLog([&] {
        // setProperty looks rows up by name and parses the same text forms that outputProperties
        // wrote.
        copy.setProperty("align line", 0, "max");
        copy.setProperty("item spacing", 0, "4.00");
        copy.setProperty("Resize Type H", 0, "Flexible");
    });
    EXPECT_EQ(copy.alignLine, kMax);
    EXPECT_EQ(copy.itemSpacing, 4);
    EXPECT_EQ(copy.getResizeModeX(), kFlex);
}

TEST_F(LayoutTest, TheThreeTypesAreRegisteredWithTheirSizesAndNames)
{
    struct Made {
        const char* type;
        float width, height;
        bool isContainer;
        GS_ViewControl::Factory factory;
        std::int32_t size;
    };
    const Made made[] = {
        {"Layout-LineFlow", 100, 100, true, &LineFlow::create, sizeof(LineFlow)},
        {"Layout-Stack", 100, 100, true, &Stack::create, sizeof(Stack)},
        {"Layout-Spacer", 10, 10, false, &Spacer::create, sizeof(Spacer)},
    };
    for (const Made& m : made) {
        GS_ViewControl* c = viewMan->createControl(m.type, nullptr);
        ASSERT_NE(c, nullptr) << m.type;
        EXPECT_STREQ(c->getTypeName(), m.type);
        EXPECT_EQ(c->getBounds()->width, m.width) << m.type;
        EXPECT_EQ(c->getBounds()->height, m.height) << m.type;
        // A created control is named after its type, a space and its unique id.
        EXPECT_EQ(std::string(c->getName()), std::string(m.type) + " " + std::to_string(c->getUniqueId()));
        EXPECT_EQ(c->isContainer(), m.isContainer) << m.type;
        EXPECT_EQ(c->getFactory(), m.factory) << m.type;
        // The view manager's type tag for each factory is the size of the class it builds.
        EXPECT_EQ(viewMan->getControlTypeTag(m.factory), m.size) << m.type;
        EXPECT_EQ(c->getNumColours(), 2) << m.type;
        delete c;
    }
}

TEST_F(LayoutTest, ContainersDrawTheirBackgroundAndBorderOnlyWhenSet)
{
    gs::test::SoftwareContext& surface = viewMan->surface();
    gs::test::fillAll(surface, {0, 0, 0, 0});
    auto* plain = add(new LineFlow(viewMan.get(), {100, 20, 60, 40}));
    // Colour slot 0 starts empty, so the plain flow fills nothing and the cleared pixel stays
    // transparent.
    EXPECT_EQ(plain->getColour(0), nullptr);
    plain->draw(&surface);
    EXPECT_PIXEL(surface, 130, 40, 0, 0, 0, 0);

    auto* stack = add(new Stack(viewMan.get(), {20, 20, 60, 40}));
    // Slot 0 fills the inside and slot 1 draws the border: (50, 40) is inside, while (20, 40) on
    // the left edge and (50, 59) on the bottom row are border.
    stack->setColour(viewMan->findColour("red"), 0);
    stack->setColour(viewMan->findColour("blue"), 1);
    stack->draw(&surface);
    EXPECT_PIXEL(surface, 50, 40, 255, 0, 0, 255);
    EXPECT_PIXEL(surface, 20, 40, 0, 0, 255, 255);
    EXPECT_PIXEL(surface, 50, 59, 0, 0, 255, 255);
}

TEST_F(LayoutTest, ASpacerDrawsOneLineAlongItsLongerSide)
{
    struct LineCase {
        GS_Rect bounds;
        std::int32_t align;
        vec2 a, b;
    };
    // A wide spacer draws a horizontal line, and an upright or square one a vertical line. With
    // line size 2, kMin lies half the size in from the edge (20 + 1 = 21), kCenter at the middle
    // (25), and kMax one pixel in from the far edge (29). The same holds across x for upright
    // spacers: 11, 13, 15, and 14 for the 8 × 8 square.
    const LineCase cases[] = {
        {{10, 20, 40, 10}, kMin, {10, 21}, {50, 21}},   {{10, 20, 40, 10}, kCenter, {10, 25}, {50, 25}},
        {{10, 20, 40, 10}, kMax, {10, 29}, {50, 29}},   {{10, 20, 6, 40}, kMin, {11, 20}, {11, 60}},
        {{10, 20, 6, 40}, kCenter, {13, 20}, {13, 60}}, {{10, 20, 6, 40}, kMax, {15, 20}, {15, 60}},
        {{10, 20, 8, 8}, kCenter, {14, 20}, {14, 28}},  // a square counts as upright
    };
    for (const LineCase& c : cases) {
        Spacer spacer(viewMan.get(), c.bounds);
        spacer.lineSize = 2;
        spacer.lineAlign = c.align;
        EXPECT_EQ(spacer.getColour(0), nullptr) << "a spacer starts transparent";
        spacer.setColour(viewMan->findColour("red"), 1);
        LineRecorder recorder;
        spacer.draw(&recorder);
        ASSERT_EQ(recorder.lines.size(), 1u);
        const LineRecorder::Line& line = recorder.lines[0];
        EXPECT_TRUE(line.a == c.a && line.b == c.b && line.width == 2)
            << c.bounds << " align " << c.align << ": (" << line.a.x << ", " << line.a.y << ") to ("
            << line.b.x << ", " << line.b.y << ")";
        // The line colour lives in slot 1; clearing it leaves the spacer drawing nothing.
        spacer.setColour(nullptr, 1);
        recorder.lines.clear();
        spacer.draw(&recorder);
        EXPECT_TRUE(recorder.lines.empty()) << "no line colour, no line";
    }
}

}  // namespace
