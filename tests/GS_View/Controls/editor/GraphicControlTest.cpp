// The graphic control, the editor's workbench for layered graphics: its menu making stacks,
// folders, image and adjustment layers; the strips of property cells and where a press lands;
// dragging that moves and resizes the selected elements; the value rule of the cells; the
// attached node view; its script records; and its drawing.

#include "GS_View/Controls/shapes/GS_View_StackElement.h"
#include "GS_View/Controls/shapes/GS_View_StackFolder.h"
#include "GS_View/Controls/shapes/GS_View_StackGraphic.h"
#include "GS_View/Controls/shapes/GS_View_StackHSV.h"
#include "GS_View/Controls/shapes/GS_View_StackImage.h"
#include "GS_View/Controls/editor/GS_ViewGraphicControl.h"
#include "GS_View/Controls/editor/GS_View_NodeView.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_ViewMan.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/PaneFixture.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::contains;

// A named graphic of a given size, for image layers.
GS_Graphic* sizedGraphic(GS_ViewMan* viewMan, const char* name, float w, float h)
{
    auto* graphic = new gs::test::RecordingGraphic(viewMan, w, h);
    graphic->setName(name);
    return graphic;
}

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// Menus chosen by title, and a pointer the test places for the wheel.
class PointerViewMan : public gs::test::MenuPickingViewMan {
public:
    using MenuPickingViewMan::MenuPickingViewMan;
    vec2 getMousePosition() override { return pointer; }
    vec2 pointer{};
};

class GraphicControlTest : public gs::test::PaneFixture<PointerViewMan> {
protected:
    // The control at (10, 20), 400 × 300: the top strip covers y 20..60, the bottom one
    // 280..320; the picture lies between.
    void SetUp() override
    {
        start();
        GS_Rect r{10, 20, 400, 300};
        captureLog([&] {
            control = dynamic_cast<GS_ViewGraphicControl*>(viewMan->createControl("GraphicControl", &r));
            viewMan->getRootControl()->addChildControl(control, 0xFFFFFFFFu, false);
            control->setEditMode(false);
            viewMan->getRootControl()->setVisible(true, 0xFFFFFFFFu, false);
        });
        ASSERT_NE(control, nullptr);
    }
    // Opens the context menu and chooses `title`; answers the log.
    std::string choose(const std::string& title)
    {
        viewMan->pick = title;
        vec2 at{200, 150};
        return captureLog([&] { control->mouseDown(&at, GS_Modifiers::kControl); });
    }
    bool hasMenuEntry(const std::string& title) const
    {
        return std::any_of(viewMan->table.begin(), viewMan->table.end(),
                           [&](const gs::test::MenuEntry& e) { return e.title == title; });
    }
    const gs::test::MenuEntry* menuEntry(const std::string& title, std::int32_t id) const
    {
        for (const auto& e : viewMan->table)
            if (e.title == title && e.id == id) return &e;
        return nullptr;
    }
    // Chooses `stack` as the menu's stack item does (its name is also an "Add Graphic" item).
    void chooseStack(GS_Graphic* stack)
    {
        GS_MenuItem item{stack->getName(), 0, GS_MenuItemId::of(502, 5), stack, nullptr};
        captureLog([&] { control->handleMenuCommand(nullptr, 0, 1, &item); });
    }
    GS_Graphic* graphicNamed(const char* name)
    {
        for (GS_Tree* t = viewMan->getGraphicsRoot(); t != nullptr; t = t->nextSibling)
            if (std::strcmp(t->getName(), name) == 0) return dynamic_cast<GS_Graphic*>(t);
        return nullptr;
    }
    // A stack in the view manager's graphics with image elements of the given sizes, all
    // selected, edited by the control.
    std::vector<GS_View_StackElement*> editStackOf(const std::vector<std::pair<float, float>>& sizes)
    {
        auto* stack = new GS_View_StackGraphic(viewMan.get(), 0);
        stack->rootElement = new GS_View_StackFolder;
        std::vector<GS_View_StackElement*> made;
        captureLog([&] {
            viewMan->addGraphic(stack);
            for (const auto& [w, h] : sizes) {
                auto* image = new GS_View_StackImage;
                image->resizeBy(w - 100, h - 100);  // a new element is 100 x 100
                image->moveBy(20, 30);
                stack->rootElement->addChild(image);
                image->setSelected(true);
                made.push_back(image);
            }
        });
        chooseStack(stack);
        EXPECT_EQ(control->getStackGraphic(), stack);
        drawnTexts();  // the top strip's cells exist once drawn
        return made;
    }
    void press(float x, float y, std::uint32_t modifiers = 0)
    {
        vec2 at{x, y};
        captureLog([&] { control->mouseDown(&at, modifiers); });
    }
    void dragTo(float x, float y)
    {
        vec2 at{x, y};
        captureLog([&] { control->mouseDrag(&at, 0); });
    }
    std::vector<std::string> drawnTexts()
    {
        auto context = std::make_unique<gs::test::RecordingContext>();
        context->setSize(1200, 600);
        captureLog([&] { control->draw(context.get()); });
        std::vector<std::string> texts;
        for (const auto& t : context->texts) texts.push_back(t.text);
        return texts;
    }

    GS_ViewGraphicControl* control = nullptr;
};

// The menu without a stack offers only "New Stack" and the stacks; "New Stack" makes
// "Stack 1", edits it and checks it in the next menu, which then offers the layers too.
TEST_F(GraphicControlTest, NewStackIsMadeEditedAndOffered)
{
    std::string logged = choose("New Stack");
    EXPECT_FALSE(hasMenuEntry("New Folder"));
    EXPECT_FALSE(hasMenuEntry("Add New..."));
    EXPECT_TRUE(contains(logged, "creating new StackGraphic")) << logged;
    GS_Graphic* stack = graphicNamed("Stack 1");
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(static_cast<GS_Graphic*>(control->getStackGraphic()), stack);
    ASSERT_NE(control->getStackGraphic()->rootElement, nullptr);

    choose("nothing at all");
    EXPECT_TRUE(hasMenuEntry("New Folder"));
    EXPECT_TRUE(hasMenuEntry("Add New..."));
    EXPECT_TRUE(hasMenuEntry("Add Graphic"));
    for (const FixedString32* n = GS_ViewGraphicControl::kAdjustmentLayerNames; n->text[0] != '\0'; ++n)
        EXPECT_TRUE(hasMenuEntry(n->text)) << n->text;
    const gs::test::MenuEntry* offered = menuEntry("Stack 1", GS_MenuItemId::of(502, 5).value);
    ASSERT_NE(offered, nullptr);
    EXPECT_NE(menuEntry("Stack 1", GS_MenuItemId::of(1, 4).value), nullptr) << "also a graphic for an image layer";
    EXPECT_EQ(offered->flags & 0x60000u, 0x60000u) << "the edited stack is checked";

    choose("New Stack");
    EXPECT_NE(graphicNamed("Stack 2"), nullptr);
    chooseStack(stack);
    EXPECT_EQ(static_cast<GS_Graphic*>(control->getStackGraphic()), stack) << "an existing stack is chosen again";
}

// "hsv" adds a graphic "HSV <id>" and an element of that name, selected alone, whose
// properties fill the bottom strip; "blur" likewise; the eight other names make nothing;
// "New Folder" adds a folder; "Add Graphic" adds an image layer centred in the control.
TEST_F(GraphicControlTest, LayersAreAddedSelectedAndShown)
{
    choose("New Stack");
    GS_View_StackGraphic* stack = control->getStackGraphic();
    ASSERT_NE(stack, nullptr);

    choose("hsv");
    GS_View_StackElement* hsv = stack->getSelectedElement();
    ASSERT_NE(hsv, nullptr);
    EXPECT_EQ(std::string(hsv->getName()).rfind("HSV ", 0), 0u) << hsv->getName();
    EXPECT_NE(dynamic_cast<GS_View_StackHSV*>(graphicNamed(hsv->getName())), nullptr);
    EXPECT_EQ(hsv->getListener(), static_cast<iView_StackController*>(control));
    const std::vector<std::string> texts = drawnTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Opacity"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Blendmode"), texts.end());
    EXPECT_EQ(control->getElementPropertyCount(), 3 + 8) << "the element's rows, then its layer's";

    choose("blur");
    GS_View_StackElement* blur = stack->getSelectedElement();
    ASSERT_NE(blur, nullptr);
    EXPECT_FALSE(hsv->isSelected()) << "the new element is selected alone";
    EXPECT_EQ(std::string(blur->getName()).rfind("Blur ", 0), 0u) << blur->getName();
    EXPECT_EQ(hsv->previousSibling, blur) << "added directly above the selected element";

    const std::int32_t graphicsBefore = [&] {
        std::int32_t n = 0;
        for (GS_Tree* t = viewMan->getGraphicsRoot(); t != nullptr; t = t->nextSibling) ++n;
        return n;
    }();
    for (const char* name : {"gamma", "noise", "b+c", "turbulence", "gradient", "mask", "glow", "texture"}) {
        choose(name);
        EXPECT_EQ(stack->getSelectedElement(), blur) << name << " makes nothing";
    }
    std::int32_t graphicsAfter = 0;
    for (GS_Tree* t = viewMan->getGraphicsRoot(); t != nullptr; t = t->nextSibling) ++graphicsAfter;
    EXPECT_EQ(graphicsAfter, graphicsBefore);

    const std::string logged = choose("New Folder");
    EXPECT_TRUE(contains(logged, "creating new Folder")) << logged;
    GS_View_StackElement* folder = stack->getSelectedElement();
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->isFolder());

    auto* picture = sizedGraphic(viewMan.get(), "Picture", 100, 60);
    captureLog([&] { viewMan->addGraphic(picture); });
    choose("Picture");
    GS_View_StackElement* image = stack->getSelectedElement();
    ASSERT_NE(image, nullptr);
    EXPECT_STREQ(image->getName(), "Picture");
    const GS_Rect b = image->getBounds();
    EXPECT_EQ(b.x, 150);
    EXPECT_EQ(b.y, 120);
    EXPECT_EQ(b.width, 100);
    EXPECT_EQ(b.height, 60);
}

// Without a stack, a graphic chosen from "Add Graphic" would go into the control's own slot;
// folder and layer commands change nothing.
TEST_F(GraphicControlTest, WithoutAStackNothingIsAdded)
{
    GS_MenuItem folder{"New Folder", 0, GS_MenuItemId::of(501, 5), nullptr, nullptr};
    GS_MenuItem layer{"hsv", 0, GS_MenuItemId::of(503, 5), nullptr, nullptr};
    const std::int32_t before = GS_Graphic::createdCount();
    captureLog([&] {
        EXPECT_TRUE(control->handleMenuCommand(nullptr, 0, 1, &folder));
        EXPECT_TRUE(control->handleMenuCommand(nullptr, 0, 1, &layer));
    });
    EXPECT_EQ(GS_Graphic::createdCount(), before);
    EXPECT_EQ(control->getStackGraphic(), nullptr);

    auto* picture = sizedGraphic(viewMan.get(), "Picture", 10, 10);
    captureLog([&] { viewMan->addGraphic(picture); });
    GS_MenuItem chosen{"Picture", 0, GS_MenuItemId::of(1, 4), picture, nullptr};
    captureLog([&] { control->handleMenuCommand(nullptr, 0, 1, &chosen); });
    EXPECT_EQ(control->getGraphic(1), picture) << "the slot the item's argument names";
}

// Where a press lands: cells are tested from index 0 up with both ends included, so a
// border belongs to the lower index and y = b.y + 40 is still the top strip.
TEST_F(GraphicControlTest, CellsIncludeTheirBorders)
{
    struct Case {
        const char* why;
        vec2 at;
        bool top;
        std::int32_t count;
        std::int32_t cell;
    } cases[] = {
        {"first cell", {10, 20}, true, 5, 0},
        {"border of cells 0 and 1", {90, 30}, true, 5, 0},
        {"just past the border", {90.5f, 30}, true, 5, 1},
        {"the strip's lower edge", {300, 60}, true, 5, 3},
        {"below the strip", {300, 60.5f}, true, 5, -1},
        {"right edge", {410, 40}, true, 5, 4},
        {"left of the control", {9, 40}, true, 5, -1},
        {"bottom strip", {150, 280}, false, 3, 1},
        {"bottom strip's lower edge", {400, 320}, false, 3, 2},
        {"above the bottom strip", {150, 279}, false, 3, -1},
        {"no cells", {150, 300}, false, 0, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(control->cellAt(c.at, c.count, c.top), c.cell) << c.why;
}

// The value rule: booleans follow the sign, integers move by trunc(m x factor) within the
// truncated range, floats by m x factor within the range, texts stay.
TEST_F(GraphicControlTest, CellValuesMoveByTheirFactorWithinRange)
{
    float f = 0.5f;
    std::int32_t i = 3;
    bool b = false;
    char text[8] = "abc";
    struct Case {
        const char* why;
        GS_PropertyDescriptor row;
        float movement;
        float expected;
    } cases[] = {
        {"float up", propertyRow(GS_PropertyKind::kFloat, "f", nullptr, &f, 0, 1, 0, 0.01f), 10, 0.6f},
        {"float clamped high", propertyRow(GS_PropertyKind::kFloat, "f", nullptr, &f, 0, 1, 0, 0.01f), 100, 1.0f},
        {"float clamped low", propertyRow(GS_PropertyKind::kFloat, "f", nullptr, &f, 0, 1, 0, 0.01f), -200, 0.0f},
        {"integer moves by trunc(m x factor)", propertyRow(GS_PropertyKind::kInteger, "i", nullptr, &i, 0, 12, 0, 0.5f), 5, 5},
        {"integer limited to trunc(maximum)", propertyRow(GS_PropertyKind::kInteger, "i", nullptr, &i, 0, 12.7f, 0, 1), 30, 12},
        {"integer limited to trunc(minimum)", propertyRow(GS_PropertyKind::kInteger, "i", nullptr, &i, -2.5f, 12, 0, 1), -30, -2},
        {"boolean on when positive", propertyRow(GS_PropertyKind::kBool, "b", nullptr, &b, 0, 1, 0, 1), 1, 1},
        {"boolean off at zero", propertyRow(GS_PropertyKind::kBool, "b", nullptr, &b, 0, 1, 0, 1), 0, 0},
        {"not a number changes nothing", propertyRow(GS_PropertyKind::kFloat, "f", nullptr, &f, 0, 1, 0, 1), NAN, 0.25f},
    };
    for (Case& c : cases) {
        f = 0.5f;
        i = 3;
        b = false;
        if (std::isnan(c.movement)) f = 0.25f;
        GS_ViewGraphicControl::changeValue(c.row, c.movement);
        const float now = c.row.kind == GS_PropertyKind::kFloat ? f : c.row.kind == GS_PropertyKind::kInteger ? static_cast<float>(i) : (b ? 1.0f : 0.0f);
        EXPECT_NEAR(now, c.expected, 1e-5f) << c.why;
    }
    GS_ViewGraphicControl::changeValue(propertyRow(GS_PropertyKind::kString, "t", nullptr, text, 0, 0, 0, 1), 5);
    EXPECT_STREQ(text, "abc");

    char shown[64];
    struct Text {
        GS_PropertyDescriptor row;
        const char* expected;
    } texts[] = {
        {propertyRow(GS_PropertyKind::kFloat, "f", nullptr, &f, 0, 1, 0, 1), "0.250000"},
        {propertyRow(GS_PropertyKind::kInteger, "i", nullptr, &i, 0, 12, 0, 1), "3"},
        {propertyRow(GS_PropertyKind::kBool, "b", nullptr, &b, 0, 1, 0, 1), "Off"},
        {propertyRow(GS_PropertyKind::kString, "t", nullptr, text, 0, 0, 0, 1), "abc"},
        {propertyRow(static_cast<GS_PropertyKind>(7), "?", nullptr, &f, 0, 1, 0, 1), "n/a"},
    };
    f = 0.25f;
    i = 3;
    for (const Text& t : texts) {
        GS_ViewGraphicControl::valueText(t.row, shown, sizeof shown);
        EXPECT_STREQ(shown, t.expected);
    }
    // A names table is read only at an index inside it.
    const FixedString32 names[] = {"zero", "one", ""};
    i = 1;
    GS_ViewGraphicControl::valueText(propertyRow(GS_PropertyKind::kInteger, "n", names, &i, 0, 5, 0,
                                                 1), shown, sizeof shown);
    EXPECT_STREQ(shown, "one");
    i = 4;
    GS_ViewGraphicControl::valueText(propertyRow(GS_PropertyKind::kInteger, "n", names, &i, 0, 5, 0,
                                                 1), shown, sizeof shown);
    EXPECT_STREQ(shown, "4");
}

// Drags on the cells and on the picture, over two selected images of 30 × 40 and 12 × 50 at
// (20, 30): what each gesture does to their bounds.
TEST_F(GraphicControlTest, DragsMoveAndResizeTheSelection)
{
    struct Case {
        const char* why;
        vec2 from;
        std::uint32_t modifiers;
        vec2 to;
        GS_Rect first, second;  // the elements' bounds afterwards
    } cases[] = {
        {"the picture moves both", {200, 150}, 0, {207, 145}, {27, 25, 30, 40}, {27, 25, 12, 50}},
        {"'x' dragged up 3 moves right", {20, 30}, 0, {20, 27}, {23, 30, 30, 40}, {23, 30, 12, 50}},
        {"'y' dragged up 3 moves up", {100, 30}, 0, {100, 27}, {20, 27, 30, 40}, {20, 27, 12, 50}},
        {"'w' dragged up 5 widens in place", {200, 30}, 0, {200, 25}, {20, 30, 35, 40}, {20, 30, 17, 50}},
        {"'h' dragged down 4 lowers in place", {300, 30}, 0, {300, 34}, {20, 30, 30, 36}, {20, 30, 12, 46}},
        {"Option, right 4: wider by 4, 2 to the left", {200, 150}, GS_Modifiers::kOption, {204, 150},
         {18, 30, 34, 40}, {18, 30, 16, 50}},
        {"Option, left 5: the smallest (12) shrinks by 2 only", {200, 150}, GS_Modifiers::kOption, {195, 150},
         {21, 30, 28, 40}, {21, 30, 10, 50}},
        {"Option-Shift, up 6: uniform about the centres", {200, 150},
         GS_Modifiers::kOption | GS_Modifiers::kShift, {200, 144}, {17, 27, 36, 46}, {17, 27, 18, 56}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<GS_View_StackElement*> elements = editStackOf({{30, 40}, {12, 50}});
        press(c.from.x, c.from.y, c.modifiers);
        dragTo(c.to.x, c.to.y);
        const GS_Rect a = elements[0]->getBounds();
        const GS_Rect b = elements[1]->getBounds();
        EXPECT_EQ((std::vector<float>{a.x, a.y, a.width, a.height}),
                  (std::vector<float>{c.first.x, c.first.y, c.first.width, c.first.height}));
        EXPECT_EQ((std::vector<float>{b.x, b.y, b.width, b.height}),
                  (std::vector<float>{c.second.x, c.second.y, c.second.width, c.second.height}));
    }
}

// An element already narrower than 10 pixels is not grown by a shrinking drag; the top
// strip shows the union of the selected images, 0 without a selection; "value" is dragged
// within 0..100.
TEST_F(GraphicControlTest, ShrinkingStopsAndTheStripFollowsTheSelection)
{
    std::vector<GS_View_StackElement*> elements = editStackOf({{6, 40}, {30, 8}});
    press(200, 150, GS_Modifiers::kOption);
    dragTo(190, 160);
    EXPECT_EQ(elements[0]->getBounds().width, 6) << "not widened to 10 by a shrink";
    EXPECT_EQ(elements[1]->getBounds().height, 8);

    std::vector<std::string> texts = drawnTexts();
    ASSERT_GE(texts.size(), 10u);
    EXPECT_EQ((std::vector<std::string>(texts.begin(), texts.begin() + 10)),
              (std::vector<std::string>{"x", "20.000000", "y", "30.000000", "w", "30.000000", "h", "40.000000",
                                        "value", "0.000000"}));
    EXPECT_EQ(texts.size(), 10u) << "two selected: no element strip";

    captureLog([&] { control->getStackGraphic()->rootElement->deselectAll(); });
    texts = drawnTexts();
    EXPECT_EQ(texts[1], "0.000000");
    EXPECT_EQ(texts[5], "0.000000");

    press(380, 30);
    dragTo(380, -200);
    EXPECT_EQ(control->getPaintValue(), 100);
    dragTo(380, 10);
    EXPECT_EQ(control->getPaintValue(), 0);
}

// The wheel over a bottom cell steps that element property; over the "w" cell it changes
// only the shown copy, which the next drawing reads anew from the elements.
TEST_F(GraphicControlTest, TheWheelStepsTheCellUnderThePointer)
{
    std::vector<GS_View_StackElement*> elements = editStackOf({{30, 40}});
    drawnTexts();
    ASSERT_EQ(control->getElementPropertyCount(), 3);
    auto wheelAt = [&](float x, float y, std::int32_t steps) {
        captureLog([&] {
            viewMan->pointer = {x, y};
            control->mouseWheel(steps, 0);
        });
    };
    wheelAt(200, 300, 3);  // cell 1 of 3: "Blendmode", from "normal"
    EXPECT_EQ(elements[0]->getBlendMode(), 4);
    wheelAt(20, 300, -10);  // "Opacity", percent
    EXPECT_NEAR(elements[0]->getOpacity(), 90, 1e-5f);
    wheelAt(200, 30, 5);  // "w"
    EXPECT_EQ(control->getSelectionBounds().width, 35);
    EXPECT_EQ(elements[0]->getBounds().width, 30);
    drawnTexts();
    EXPECT_EQ(control->getSelectionBounds().width, 30);
}

// "Attach NodeView" offers the node views through message kControlTypeMenuOffer; the chosen one gets the root of
// a stack made or chosen afterwards; the link is written, read back, refused with a log line
// when missing, and let go of when the node view is destroyed.
TEST_F(GraphicControlTest, TheNodeViewIsAttachedHandedRootsAndForgotten)
{
    GS_Rect r{500, 20, 200, 300};
    GS_View_NodeView* nodes = nullptr;
    captureLog([&] {
        nodes = dynamic_cast<GS_View_NodeView*>(viewMan->createControl("NodeView", &r));
        viewMan->getRootControl()->addChildControl(nodes, 0xFFFFFFFFu, false);
        nodes->setName("Nodes");
    });
    viewMan->pick = "Nodes";
    vec2 at{200, 150};
    const std::string logged = captureLog([&] { control->buildEditMenu(&at, true); });
    EXPECT_TRUE(hasMenuEntry("Attach NodeView"));
    EXPECT_EQ(control->getClientNodeView(), nodes);
    EXPECT_TRUE(contains(logged, "Yay! clientNodeView")) << logged;
    EXPECT_EQ(nodes->getRootNode(), nullptr) << "attaching alone hands no root";

    choose("New Stack");
    EXPECT_EQ(nodes->getRootNode(), control->getStackGraphic()->rootElement);

    EXPECT_TRUE(contains(gs::test::writtenProperties(control),
                         "\nPROPERTY control='" + std::string(control->getName()) +
                             "' name='clientNodeView' id='1' value='Nodes'"));
    captureLog([&] { control->setProperty("clientNodeView", 1, "Nodes"); });
    EXPECT_EQ(control->getClientNodeView(), nodes);

    std::string out = captureLog([&] { control->setProperty("clientNodeView", 1, "Gone"); });
    EXPECT_EQ(out, "WOOOPS... " + std::string(control->getName()) + " wants clientNodeView Gone, but it doesn't exist...\n");
    EXPECT_EQ(control->getClientNodeView(), nullptr);

    captureLog([&] { control->setProperty("clientNodeView", 1, "Nodes"); });
    captureLog([&] {
        nodes->detach();
        delete nodes;
    });
    EXPECT_EQ(control->getClientNodeView(), nullptr);
    choose("New Stack");
}

// "blendMode": written right after the control's records, "normal" for a new control; names
// and whole numbers read back; anything else is -1, written as its number.
TEST_F(GraphicControlTest, BlendModeIsWrittenAndReadBack)
{
    const std::string record = "\nPROPERTY control='" + std::string(control->getName()) + "' name='blendMode' id='0' value='";
    EXPECT_EQ(occurrences(gs::test::written(control), record + "normal'"), 1u);
    struct Case {
        const char* text;
        std::int32_t mode;
        const char* written;  // null: no record
    } cases[] = {
        {"multiply", 2, "multiply"}, {"erase", 12, "erase"}, {"7", 7, "colourdodge"},
        {"selected", 0, nullptr},    {"42", 42, "42"},       {"-3", -3, "-3"},
        {"bogus", -1, "-1"},         {"3x", -1, "-1"},       {"", -1, "-1"},
        {" 7", -1, "-1"},            {"+7", -1, "-1"},       {"99999999999", -1, "-1"},
    };
    for (const Case& c : cases) {
        captureLog([&] { control->setProperty("blendMode", 0, c.text); });
        EXPECT_EQ(control->getBlendMode(), c.mode) << c.text;
        const std::string text = gs::test::written(control);
        if (c.written == nullptr) EXPECT_FALSE(contains(text, record)) << c.text;
        else EXPECT_TRUE(contains(text, record + c.written + "'")) << c.text << "\n" << text;
    }
}

// Drawing: the background fills the buffer and lands at the control's place; the draw time
// is logged once however often the control draws; the second drawing allocates nothing; a
// stack element's change and message kGraphicChanged ask for a redraw.
TEST_F(GraphicControlTest, DrawsThroughItsBufferAndLogsOnce)
{
    auto* red = new GS_Colour(viewMan.get(), "Red", 0xFF0000FFu);
    captureLog([&] { viewMan->addColour(red); });
    control->setColour(red, 0);
    auto context = gs::test::makeContext(600, 400);
    std::string logged = captureLog([&] {
        for (int i = 0; i < 3; ++i) control->draw(context.get());
    });
    EXPECT_EQ(occurrences(logged, "GraphicControl::draw took"), 1u) << logged;
    ASSERT_NE(control->getWorkbenchContext(), nullptr);
    EXPECT_PIXEL(*context, 200, 150, 255, 0, 0, 255);
    EXPECT_PIXEL(*context, 5, 150, 0, 0, 0, 0);
    EXPECT_PIXEL(*context, 415, 150, 0, 0, 0, 0);

    gs::test::allocationCount.store(0);
    gs::test::countingAllocations.store(true);
    control->draw(context.get());
    gs::test::countingAllocations.store(false);
    EXPECT_EQ(gs::test::allocationCount.load(), 0);

    editStackOf({{30, 40}});
    choose("New Folder");
    GS_View_StackElement* made = control->getStackGraphic()->getSelectedElement();
    ASSERT_NE(made, nullptr);
    std::int32_t before = control->getInvalidateCount();
    captureLog([&] { made->setHidden(true); });
    EXPECT_GT(control->getInvalidateCount(), before) << "an element the control made tells it";
    before = control->getInvalidateCount();
    captureLog([&] { control->receiveMessage(nullptr, GS_Message::kGraphicChanged, 0, nullptr); });
    EXPECT_GT(control->getInvalidateCount(), before);

    captureLog([&] {
        control->placementBounds() = GS_Rect{10, 20, 200, 100};
        control->boundsChanged();
    });
    EXPECT_EQ(control->getWorkbenchContext()->getWidth(), 200);
    EXPECT_EQ(control->getStackGraphic()->rootElement->getBounds().width, 200);
}

// A control of no width gets no buffer from the view manager: it draws its strips only, and a
// later size gives it one.
TEST_F(GraphicControlTest, WithoutABufferOnlyTheStripsAreDrawn)
{
    choose("New Stack");
    captureLog([&] {
        control->placementBounds() = GS_Rect{10, 20, 0, 300};
        control->boundsChanged();
    });
    std::vector<std::string> texts = drawnTexts();
    EXPECT_EQ(texts.size(), 10u) << "the five cells of the top strip";
    GS_Context* buffer = control->getWorkbenchContext();
    EXPECT_TRUE(buffer == nullptr || buffer->getBuffer() == nullptr);
    captureLog([&] {
        control->placementBounds() = GS_Rect{10, 20, 100, 80};
        control->boundsChanged();
    });
    drawnTexts();
    ASSERT_NE(control->getWorkbenchContext(), nullptr);
    EXPECT_EQ(control->getWorkbenchContext()->getWidth(), 100);
}

}  // namespace
