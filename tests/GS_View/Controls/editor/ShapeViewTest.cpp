// The shape lab: its layout, the shapes it makes and lists, parameter drags on its strip, the
// colour exchange with the skin's colour views, letting go of a destroyed shape, and its
// previews drawn through its own buffer or straight into the view's context.

#include "GS_View/Controls/shapes/GS_LolliRect.h"
#include "GS_View/Controls/shapes/GS_RoundRect.h"
#include "GS_View/Controls/shapes/GS_ShapeHexaRect.h"
#include "GS_View/Controls/shapes/GS_ShapeTickRing.h"
#include "GS_View/Controls/editor/GS_View_ColourView.h"
#include "GS_View/Controls/editor/GS_View_ShapeView.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ShapeGraphics.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/PaneFixture.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::contains;

// Stands in for a colour view of the skin: keeps every slot colour it is handed.
class ColourRecorder : public GS_ViewControl {
public:
    ColourRecorder(GS_ViewMan* viewMan, const GS_Rect& bounds) : GS_ViewControl(viewMan, bounds) {}
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds) { return new ColourRecorder(viewMan, *bounds); }
    const char* getTypeName() override { return "ColourRecorder"; }
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override
    {
        if (message == GS_Message::kSelectColour) received.push_back({sender, argument, static_cast<GS_Colour*>(data)});
        GS_ViewControl::receiveMessage(sender, message, argument, data);
    }
    struct Selection {
        GS_Object* sender;
        std::int32_t slot;
        GS_Colour* colour;
    };
    std::vector<Selection> received;
};

// The lab at (10, 20), 300 × 100, two colour views of the skin (the third and later are
// missing), a stack graphic and two shapes read from the script.
const std::string kLabScript =
    "COLOUR name='red' rgba='ff0000ff'\n"
    "COLOUR name='sea' rgba='0000ffff'\n"
    "COLOUR name='white' rgba='ffffffff'\n"
    "GRAPHIC name='Ring' path='0' type='circ'\n"
    "GRAPHIC name='Box' path='0' type='rounded rect'\n"
    "GR_PROPERTY graphic='Box' name='colour' id='0' value='red'\n"
    "GRAPHIC name='Layers' path='0' type='stack'\n"
    "CONTROL type='ShapeEditView' name='lab' bounds='10.00 20.00 300.00 100.00' parent='root' layerMask='ffffffff'\n"
    "CONTROL type='Label' name='labName' bounds='10.00 122.00 300.00 12.00' parent='lab' layerMask='ffffffff'\n"
    "CONTROL type='ColourRecorder' name='*i*Col_Co1' bounds='400.00 20.00 20.00 20.00' parent='root' "
    "layerMask='ffffffff'\n"
    "CONTROL type='ColourRecorder' name='*i*Col_Co2' bounds='430.00 20.00 20.00 20.00' parent='root' "
    "layerMask='ffffffff'\n";

class ShapeViewTest : public gs::test::PaneFixture<gs::test::MenuPickingViewMan> {
protected:
    void SetUp() override
    {
        start();
        gs::test::registerTestControlType("ColourRecorder", &ColourRecorder::create, sizeof(ColourRecorder));
        load(kLabScript);
        lab = find<GS_View_ShapeView>("lab");
        first = find<ColourRecorder>("*i*Col_Co1");
        second = find<ColourRecorder>("*i*Col_Co2");
        ASSERT_NE(lab, nullptr);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
    }
    // Opens the lab's menu with a press outside the strip and chooses `title`; answers the log.
    std::string choose(const std::string& title)
    {
        viewMan->pick = title;
        vec2 at{60, 40};
        return captureLog([&] { lab->mouseDown(&at, 0); });
    }
    const gs::test::MenuEntry* entry(const std::string& title) const
    {
        for (const auto& e : viewMan->table)
            if (e.title == title) return &e;
        return nullptr;
    }
    GS_Shape* shape(const char* name) { return dynamic_cast<GS_Shape*>(viewMan->findGraphic(name)); }
    // A press on the strip at `x` and a drag `up` pixels upward.
    void dragParameter(float x, float up)
    {
        vec2 at{x, 112};
        captureLog([&] {
            lab->mouseDown(&at, 0);
            at.y -= up;
            lab->mouseDrag(&at, 0);
            lab->mouseUp(&at, 0);
        });
    }

    GS_View_ShapeView* lab = nullptr;
    ColourRecorder* first = nullptr;
    ColourRecorder* second = nullptr;
};

TEST_F(ShapeViewTest, PreviewsAndStripAreLaidOutFromTheBounds)
{
    EXPECT_STREQ(lab->getTypeName(), "ShapeEditView");
    EXPECT_FLOAT_EQ(lab->getPreviewSize(), 84);
    EXPECT_FLOAT_EQ(lab->getPreviewStep(), 108);
    const GS_Rect strip = lab->getStrip();
    EXPECT_FLOAT_EQ(strip.x, 10);
    EXPECT_FLOAT_EQ(strip.y, 104);
    EXPECT_FLOAT_EQ(strip.width, 300);
    EXPECT_FLOAT_EQ(strip.height, 16);
    ASSERT_NE(lab->getPreviewContext(), nullptr) << "the first layout makes the view's buffer";

    // Preview sizes 0 and 1 show the shape at 20 and 100 percent of g.
    GS_Rect centre = lab->centrePreview();
    EXPECT_FLOAT_EQ(centre.x, 10 + 108 + 34);
    EXPECT_FLOAT_EQ(centre.width, 16);
    const float one = 1;
    captureLog([&] {
        lab->listenerValueChanged(GS_View_ShapeView::kPreviewWidth, &one);
        lab->listenerValueChanged(GS_View_ShapeView::kPreviewHeight, &one);
    });
    centre = lab->centrePreview();
    EXPECT_FLOAT_EQ(centre.x, 118);
    EXPECT_FLOAT_EQ(centre.y, 20);
    EXPECT_FLOAT_EQ(centre.width, 84);
    EXPECT_FLOAT_EQ(centre.height, 84);

    lab->placementBounds() = GS_Rect{10, 20, 400, 66};
    captureLog([&] { lab->boundsChanged(); });
    EXPECT_FLOAT_EQ(lab->getPreviewSize(), 50);
    EXPECT_FLOAT_EQ(lab->getPreviewStep(), 175);
    EXPECT_FLOAT_EQ(lab->getStrip().y, 70);
}

// Each "create new" item makes its kind as an editable shape of the graphic list, with path
// index 1, and shows its name as the label.
TEST_F(ShapeViewTest, CreateNewMakesEveryKind)
{
    struct Case {
        const char* title;
        const char* type;
        std::int32_t parameters;
    };
    const Case cases[] = {
        {"Circ Shape", "circ", 8},           {"Ticks", "tick ring", 10},       {"Rot Triangle", "rotate tri", 5},
        {"Star Shape", "star shape", 6},     {"Rounded Rect", "rounded rect", 2}, {"Lolli Rect", "lolli rect", 4},
        {"Captioned Rect", "captioned rect", 3}, {"Hexrect", "hexarect", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        choose(c.title);
        GS_Shape* made = lab->getCurrentShape();
        ASSERT_NE(made, nullptr);
        EXPECT_STREQ(made->getTypeName(), c.type);
        EXPECT_EQ(made->getGraphicKind(), GS_Shape::kShapeKind);
        EXPECT_EQ(made->getPathIndex(), 1);
        EXPECT_TRUE(made->isEditable());
        EXPECT_TRUE(made->isWrittenToScript());
        EXPECT_EQ(viewMan->findGraphic(made->getName()), made) << "it joined the graphic list";
        EXPECT_EQ(lab->getParameterCount(), c.parameters);
        EXPECT_STREQ(lab->getLabelText(), made->getName());
    }
    ASSERT_NE(entry("create new"), nullptr);
    EXPECT_EQ(entry("Hexrect")->id, GS_MenuItemId::of(8, 5).value);
    EXPECT_EQ(entry("Circ Shape")->id, GS_MenuItemId::of(1, 5).value);
}

// "select shape" lists the graphics of kind 2 only (the stack is not one), and choosing one
// makes it current and hands its colours to the colour views; an item without a shape clears
// it and shows "shape lab".
TEST_F(ShapeViewTest, SelectShapeListsOnlyShapes)
{
    const std::string log = choose("Box");
    std::vector<std::string> listed;
    for (const auto& e : viewMan->table)
        if (GS_MenuItemId::fromWord(e.id).command() == GS_View_ShapeView::kSelectCommand) listed.push_back(e.title);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"Box", "Ring"}));
    EXPECT_EQ(lab->getCurrentShape(), shape("Box"));
    EXPECT_STREQ(lab->getLabelText(), "Box");

    ASSERT_FALSE(first->received.empty());
    EXPECT_EQ(first->received.back().sender, static_cast<GS_Object*>(lab));
    EXPECT_EQ(first->received.back().slot, 0);
    EXPECT_EQ(first->received.back().colour, viewMan->findColour("red"));
    ASSERT_FALSE(second->received.empty());
    EXPECT_EQ(second->received.back().slot, 1);
    EXPECT_EQ(second->received.back().colour, nullptr) << "the border slot is empty";
    EXPECT_TRUE(contains(log, "setting colour for shape c #0")) << log;
    EXPECT_TRUE(contains(log, "no colour view *i*Col_Co3")) << log;
    EXPECT_TRUE(contains(log, "no colour view *i*Col_Co16")) << log;

    GS_MenuItem none{"none", 0, GS_MenuItemId::of(0, GS_View_ShapeView::kSelectCommand), nullptr, nullptr};
    vec2 at{60, 40};
    captureLog([&] { lab->handleMenuCommand(&at, 0, 1, &none); });
    EXPECT_EQ(lab->getCurrentShape(), nullptr);
    EXPECT_STREQ(lab->getLabelText(), "shape lab");
    EXPECT_EQ(first->received.back().colour, nullptr) << "no shape: every colour view is handed none";
    EXPECT_EQ(second->received.back().colour, nullptr);
}

// The colour submenus hold "no colour" and every colour; a choice sets the slot, and so does a
// colour a colour view sends back (message kColourChosen) for a slot the shape has.
TEST_F(ShapeViewTest, ColoursComeFromTheMenuAndFromColourViews)
{
    choose("Box");
    GS_Shape* box = lab->getCurrentShape();
    ASSERT_NE(box, nullptr);
    const std::string log = choose("sea");
    EXPECT_TRUE(contains(log, "reply from sea")) << log;
    ASSERT_NE(entry("colour 1"), nullptr);
    ASSERT_NE(entry("colour 2"), nullptr);
    EXPECT_EQ(entry("colour 3"), nullptr) << "a rounded rectangle has two slots";
    EXPECT_EQ(entry("no colour")->id, 18);
    EXPECT_EQ(box->getShapeColour(0), viewMan->findColour("sea"));
    EXPECT_EQ(first->received.back().colour, viewMan->findColour("sea"));

    GS_Colour* white = viewMan->findColour("white");
    captureLog([&] { lab->receiveMessage(first, GS_Message::kColourChosen, 1, white); });
    EXPECT_EQ(box->getShapeColour(1), white);
    captureLog([&] { lab->receiveMessage(first, GS_Message::kColourChosen, 2, white); });
    captureLog([&] { lab->receiveMessage(first, GS_Message::kColourChosen, -1, white); });
    EXPECT_EQ(box->getShapeColour(2), nullptr) << "a slot the shape does not use is left alone";

    choose("no colour");
    EXPECT_EQ(box->getShapeColour(0), nullptr);
}

// A real colour view takes the slot colour and sends a picked one back to the lab.
TEST_F(ShapeViewTest, AColourViewSendsItsPickBack)
{
    retire();
    load("CONTROL type='ColourView' name='*i*Col_Co1' bounds='400.00 60.00 30.00 30.00' parent='root' "
         "layerMask='ffffffff'\n");
    auto* cell = find<GS_View_ColourView>("*i*Col_Co1");
    ASSERT_NE(cell, nullptr);
    choose("Box");
    EXPECT_EQ(cell->getSelectClient(), lab);
    EXPECT_EQ(cell->getEditColour(), viewMan->findColour("red"));
    viewMan->pick = "sea";
    vec2 at{410, 70};
    const std::string log = captureLog([&] { cell->mouseDown(&at, GS_Modifiers::kControl); });
    EXPECT_EQ(cell->getEditColour(), viewMan->findColour("sea")) << log;
    EXPECT_EQ(lab->getCurrentShape()->getShapeColour(0), viewMan->findColour("sea"));
}

// A press on the strip picks the cell under it (the right edge the last), and a drag upward
// raises that parameter by its own step per pixel.
TEST_F(ShapeViewTest, StripDragsChangeTheParameterUnderThePress)
{
    choose("Box");
    auto* box = dynamic_cast<GS_RoundRect*>(lab->getCurrentShape());
    ASSERT_NE(box, nullptr);
    dragParameter(310, 10);  // the strip's right edge: "radius"
    EXPECT_EQ(lab->getDragIndex(), 1);
    EXPECT_NEAR(box->radius, 0.2f, 1e-5);
    dragParameter(10, -4);  // the left edge, down: "border"
    EXPECT_EQ(lab->getDragIndex(), 0);
    EXPECT_NEAR(box->border, 0.06f, 1e-5);

    choose("Ticks");
    auto* ring = dynamic_cast<GS_ShapeTickRing*>(lab->getCurrentShape());
    ASSERT_NE(ring, nullptr);
    std::int32_t tickWidth = -1;
    for (std::int32_t i = 0; i < ring->getNumShapeParameters(); ++i)
        if (std::strcmp(ring->getShapeParameterName(i), "tickWidth") == 0) tickWidth = i;
    ASSERT_GE(tickWidth, 0);
    const float cell = 300.0f / static_cast<float>(lab->getParameterCount());
    const float before = ring->tickWidth;
    dragParameter(10 + cell * (static_cast<float>(tickWidth) + 0.5f), 10);
    EXPECT_NEAR(ring->tickWidth, before + 1.0f, 1e-4);

    // Without a shape a strip press opens the menu instead.
    GS_MenuItem none{"none", 0, GS_MenuItemId::of(0, GS_View_ShapeView::kSelectCommand), nullptr, nullptr};
    vec2 at{60, 40};
    captureLog([&] { lab->handleMenuCommand(&at, 0, 1, &none); });
    const std::int32_t runs = viewMan->runs;
    viewMan->pick.clear();
    vec2 onStrip{100, 112};
    captureLog([&] { EXPECT_FALSE(lab->mouseDown(&onStrip, 0)); });
    EXPECT_EQ(viewMan->runs, runs + 1);
    EXPECT_EQ(lab->getDragIndex(), -1);
}

// The current shape is let go of when the graphic is destroyed; the lab then draws and takes
// presses as without a shape.
TEST_F(ShapeViewTest, ADestroyedShapeIsLetGoOf)
{
    auto* loose = dynamic_cast<GS_Shape*>(createShapeGraphic("star shape", viewMan.get(), 0));
    ASSERT_NE(loose, nullptr);
    captureLog([&] { lab->selectShape(loose); });
    EXPECT_EQ(lab->getCurrentShape(), loose);
    delete loose;
    EXPECT_EQ(lab->getCurrentShape(), nullptr);
    EXPECT_EQ(lab->getParameterCount(), 0);
    auto context = gs::test::makeContext(400, 200);
    captureLog([&] { lab->draw(context.get()); });
    vec2 onStrip{100, 112};
    viewMan->pick.clear();
    captureLog([&] { lab->mouseDown(&onStrip, 0); });
    EXPECT_EQ(lab->getDragIndex(), -1);
}

// The previews: the left at frame value 0, the right at 1, the strip's cells framed; through
// the view's buffer by default, straight into the context with "prefer native drawing" (a
// checked item then), and without allocating once drawn.
TEST_F(ShapeViewTest, PreviewsAreDrawnThroughTheBufferOrNatively)
{
    choose("Box");
    auto* box = dynamic_cast<GS_RoundRect*>(lab->getCurrentShape());
    ASSERT_NE(box, nullptr);
    box->border = 0;
    box->radius = 0;
    auto context = gs::test::makeContext(400, 200);
    captureLog([&] { lab->draw(context.get()); });
    EXPECT_PIXEL(*context, 50, 60, 255, 0, 0, 255);    // left preview, filled red
    EXPECT_PIXEL(*context, 280, 60, 255, 0, 0, 255);   // right preview
    EXPECT_PIXEL(*context, 160, 60, 255, 0, 0, 255);   // centre, 16 wide at preview size 0
    EXPECT_PIXEL(*context, 140, 60, 0, 0, 0, 0);       // beside the centre preview
    EXPECT_PIXEL(*context, 5, 60, 0, 0, 0, 0);         // outside the view
    const gs::test::Pixel frame = gs::test::probe(*context, 10, 112);
    EXPECT_GT(frame[3], 0) << "the strip's cells are framed";

    gs::test::allocationCount.store(0);
    gs::test::countingAllocations.store(true);
    lab->draw(context.get());
    gs::test::countingAllocations.store(false);
    EXPECT_EQ(gs::test::allocationCount.load(), 0);

    choose("prefer native drawing");
    EXPECT_TRUE(lab->prefersNativeDrawing());
    viewMan->pick.clear();
    vec2 at{60, 40};
    captureLog([&] { lab->mouseDown(&at, 0); });
    ASSERT_NE(entry("prefer native drawing"), nullptr);
    EXPECT_EQ(entry("prefer native drawing")->flags & (GS_Menu::kCheckableFlag | GS_Menu::kCheckedFlag),
              GS_Menu::kCheckableFlag | GS_Menu::kCheckedFlag);
    auto direct = gs::test::makeContext(400, 200);
    lab->getPreviewContext()->clear();
    captureLog([&] { lab->draw(direct.get()); });
    EXPECT_PIXEL(*direct, 50, 60, 255, 0, 0, 255);
    EXPECT_EQ(gs::test::probe(*lab->getPreviewContext(), 40, 40)[3], 0) << "the buffer is left out";
    const std::string log = captureLog([&] { lab->draw(nullptr); });
    EXPECT_TRUE(contains(log, "Woops, inContext == NULL")) << log;
}

// Shapes made in the lab are written with the script and come back after reading it again,
// the two kinds only the lab makes included.
TEST_F(ShapeViewTest, ShapesMadeHereSurviveAScriptRoundTrip)
{
    choose("Hexrect");
    const std::string hexName = lab->getCurrentShape()->getName();
    choose("Lolli Rect");
    auto* lolli = dynamic_cast<GS_LolliRect*>(lab->getCurrentShape());
    ASSERT_NE(lolli, nullptr);
    lolli->shadowSize = 0.3f;
    const std::string lolliName = lolli->getName();

    std::string text;
    for (const std::string& name : {hexName, lolliName}) {
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        captureLog([&] { viewMan->findGraphic(name.c_str())->outputGraphic(file); });
        std::string part(static_cast<std::size_t>(std::ftell(file)), '\0');
        std::rewind(file);
        part.resize(std::fread(part.data(), 1, part.size(), file));
        std::fclose(file);
        text += part + "\n";
    }
    auto fresh = gs::test::makeViewManOf<gs::test::MenuPickingViewMan>(&view, nullptr, nullptr);
    captureLog([&] {
        fresh->buildRoots(1200, 600);
        fresh->parseScript(text.c_str(), static_cast<std::int32_t>(text.size()), true);
    });
    auto* hex = dynamic_cast<GS_ShapeHexaRect*>(fresh->findGraphic(hexName.c_str()));
    auto* back = dynamic_cast<GS_LolliRect*>(fresh->findGraphic(lolliName.c_str()));
    EXPECT_NE(hex, nullptr) << text;
    ASSERT_NE(back, nullptr) << text;
    EXPECT_NEAR(back->shadowSize, 0.3f, 1e-5);
    captureLog([&] { fresh.reset(); });
}

}  // namespace
