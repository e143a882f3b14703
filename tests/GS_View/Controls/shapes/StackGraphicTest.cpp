// Layered graphics: the elements' own rules (selection, moves, sizes, names), painting folders
// through their buffers with opacity, hiding and order, the adjustment layers over what lies
// beneath them, where new elements go, and the element records written and read back.

#include "GS_View/Controls/shapes/GS_RoundRect.h"
#include "GS_View/Controls/shapes/GS_View_StackBlur.h"
#include "GS_View/Controls/shapes/GS_View_StackFolder.h"
#include "GS_View/Controls/shapes/GS_View_StackGraphic.h"
#include "GS_View/Controls/shapes/GS_View_StackHSV.h"
#include "GS_View/Controls/shapes/GS_View_StackImage.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_ShapeGraphics.h"
#include "GS_View/GS_ViewMan.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ScriptViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::contains;
using gs::test::probe;

// Tests for stack graphics, driven through a script view manager that each test gets fresh. SetUp
// builds the manager's roots and then parses two colours, which box() looks up by name: "red" is
// opaque pure red and "sea" is opaque pure blue, as the pixel checks show. The helpers work as a
// chain. newStack(), box() and layer() create graphics and register each one with the manager
// through addGraphic. image() and folder() then hang elements off a stack's tree. Finally drawn()
// sizes and paints the stack into a 200 x 100 software context, and elementRecords() captures the
// records the stack writes. Manager output is wrapped in captureLog throughout, so the tests can
// search it for refusals.
constexpr char kStackColours[] = "COLOUR name='red' rgba='ff0000ff'\nCOLOUR name='sea' rgba='0000ffff'\n";

// The fixture shares two fields, view and viewMan, and every helper that creates a graphic goes
// through viewMan.
class StackGraphicTest : public testing::Test {
protected:
    void SetUp() override
    {
        viewMan = gs::test::makeViewManOf<gs::test::ScriptViewMan>(&view, nullptr, nullptr);
        // buildRoots runs before anything is parsed or added, the same order the round-trip tests
        // use for their own fresh managers.
        captureLog([&] { viewMan->buildRoots(); });
        // Parsing the colours here is what lets box() find "red" and "sea" with findColour.
        parse(kStackColours);
    }
    void TearDown() override
    {
        captureLog([&] {
            // beforeDelete is called while the manager is still alive, and only then is it
            // destroyed.
            viewMan->beforeDelete();
            viewMan.reset();
        });
    }
    std::string parse(const std::string& text)
    {
        // Returns the captured log, so a test can check which lines a script was refused with. The
        // length is passed explicitly as a 32-bit count.
        return captureLog([&] { viewMan->parseScript(text.c_str(), static_cast<std::int32_t>(text.size()), false); });
    }
    // A stack of the view manager's graphics with a top folder.
    GS_View_StackGraphic* newStack()
    {
        // The stack is built without a top folder; assigning rootElement on the next line gives it
        // one. A stack left without it logs an empty paintWorkbench when drawn, as the naming test
        // shows.
        auto* stack = new GS_View_StackGraphic(viewMan.get(), 0);
        stack->rootElement = new GS_View_StackFolder;
        captureLog([&] { viewMan->addGraphic(stack); });
        return stack;
    }
    // A plain rectangle filled with `colour`, kept by the view manager.
    GS_Graphic* box(const char* colour)
    {
        // The dynamic_cast relies on the "rounded rect" kind producing a GS_RoundRect.
        auto* shape = dynamic_cast<GS_RoundRect*>(createShapeGraphic("rounded rect", viewMan.get(), 0));
        // With no border and no radius, the fill covers the whole bounds, so probes just inside an
        // edge see the full colour.
        shape->border = 0;
        shape->radius = 0;
        shape->setShapeColour(0, viewMan->findColour(colour));
        captureLog([&] { viewMan->addGraphic(shape); });
        return shape;
    }
    // Works for any graphic constructible from the view manager alone, such as the blur and HSV
    // adjustment layers.
    template <class Graphic>
    Graphic* layer()
    {
        auto* made = new Graphic(viewMan.get());
        captureLog([&] { viewMan->addGraphic(made); });
        return made;
    }
    // Appends the element as the parent's last child. Because the first child ends on top, each
    // call places the new picture beneath the earlier ones. graphic may be null, as the insertion
    // test uses it.
    static GS_View_StackImage* image(GS_Tree* parent, GS_Graphic* graphic, const GS_Rect& at)
    {
        auto* element = new GS_View_StackImage;
        element->setGraphic(graphic, nullptr);
        element->setBoundsRect(at);
        parent->addChild(element);
        return element;
    }
    static GS_View_StackFolder* folder(GS_Tree* parent)
    {
        auto* element = new GS_View_StackFolder;
        parent->addChild(element);
        return element;
    }
    // The stack sized 200 x 100 and drawn into a fresh context of that size.
    std::unique_ptr<gs::test::SoftwareContext> drawn(GS_View_StackGraphic* stack)
    {
        // A fresh context per call means each test sees only pixels from this one draw.
        auto context = gs::test::makeContext(200, 100);
        captureLog([&] {
            // Sizing before drawing makes the stack's buffer match the 200 x 100 context.
            stack->setBounds({0, 0, 200, 100});
            stack->drawSimple(context.get(), {0, 0, 200, 100}, 0);
        });
        return context;
    }
    // Collects the element records the stack writes, as text, so a test can compare them exactly
    // or feed them back to a reader.
    static std::string elementRecords(GS_View_StackGraphic* stack)
    {
        std::FILE* file = std::tmpfile();
        // If no temporary file can be opened, the result is empty and any exact comparison fails.
        if (file == nullptr) return {};
        captureLog([&] { stack->propertiesRead(file); });
        // Writing leaves the position at the end, so ftell gives the number of bytes written.
        std::string text(static_cast<std::size_t>(std::ftell(file)), '\0');
        std::rewind(file);
        // Shrinks the text to the bytes fread actually returned.
        text.resize(std::fread(text.data(), 1, text.size(), file));
        std::fclose(file);
        return text;
    }

    // Declared before viewMan, so it is destroyed after the manager that was given its address.
    gs::test::FakeView view;
    std::unique_ptr<gs::test::ScriptViewMan> viewMan;
};

TEST(StackElement, NewElementsAndTheirOwnRules)
{
    GS_View_StackFolder root;
    // A new element starts at 100 x 100, fully opaque, with blend mode 1.
    EXPECT_EQ(root.getBounds().width, 100);
    EXPECT_EQ(root.getBounds().height, 100);
    EXPECT_EQ(root.getOpacity(), 100);
    EXPECT_EQ(root.getBlendMode(), 1);
    // rfind from position 0 equals 0 only when the name begins with "Element ".
    EXPECT_EQ(std::string(root.getName()).rfind("Element ", 0), 0u);

    auto* a = new GS_View_StackImage;
    auto* f = new GS_View_StackFolder;
    auto* b = new GS_View_StackImage;
    root.addChild(a);
    root.addChild(f);
    f->addChild(b);

    // Selecting clears the ancestors and everything below, not the siblings.
    root.setSelected(true);
    b->setSelected(true);
    a->setSelected(true);
    f->setSelected(true);
    EXPECT_FALSE(root.isSelected());
    EXPECT_FALSE(b->isSelected());
    EXPECT_TRUE(a->isSelected());
    EXPECT_TRUE(f->isSelected());
    // a's following sibling f is cleared along with a.
    a->deselectAll();  // a and its following siblings
    EXPECT_FALSE(a->isSelected());
    EXPECT_FALSE(f->isSelected());

    // A folder moves and resizes its children and keeps its own bounds.
    f->moveBy(5, 7);
    EXPECT_EQ(f->getBounds().x, 0);
    EXPECT_EQ(b->getBounds().x, 5);
    EXPECT_EQ(b->getBounds().y, 7);
    // Shrinking 100 by 500 would go negative; the size stops at 1 in each direction.
    b->resizeBy(-500, -500);
    EXPECT_EQ(b->getBounds().width, 1);
    EXPECT_EQ(b->getBounds().height, 1);

    const std::string forty(40, 'n');
    a->setName(forty.c_str());
    // A 40-character name is cut to its first 37 characters.
    EXPECT_EQ(std::string(a->getName()), forty.substr(0, 37));
}

TEST_F(StackGraphicTest, MadeWithItsKindPathAndFirstFreeName)
{
    GS_View_StackGraphic* first = newStack();
    GS_View_StackGraphic* second = newStack();
    // Names take the first free number, so the second stack gets 2.
    EXPECT_STREQ(first->getName(), "Stack 1");
    EXPECT_STREQ(second->getName(), "Stack 2");
    EXPECT_EQ(first->getGraphicKind(), GS_View_StackGraphic::kStackKind);
    EXPECT_EQ(first->getPathIndex(), 8);
    const std::string log = captureLog([&] {
        // These two calls are checked only by the lines they log.
        first->setNumFrames(3);
        first->bake();
    });
    EXPECT_TRUE(contains(log, "GS_View_StackGraphic::setNumFrames()")) << log;
    EXPECT_TRUE(contains(log, "GS_View_StackGraphic::bake()")) << log;

    // Unlike newStack(), this stack never gets a rootElement.
    auto* empty = new GS_View_StackGraphic(viewMan.get(), 0);
    captureLog([&] { viewMan->addGraphic(empty); });
    auto context = gs::test::makeContext(20, 20);
    const std::string drawLog = captureLog([&] { empty->drawSimple(context.get(), {0, 0, 20, 20}, 0); });
    EXPECT_TRUE(contains(drawLog, "trying to paint an empty paintWorkbench")) << drawLog;
}

// The first of a chain ends on top; a hidden folder leaves out its whole subtree while its
// following siblings still paint; a folder's opacity fades everything inside it, nested
// folders included; the picture lands at the drawn rectangle's place.
TEST_F(StackGraphicTest, FoldersComposeTheirChildren)
{
    GS_View_StackGraphic* stack = newStack();
    GS_Tree* root = stack->rootElement;
    image(root, box("red"), {10, 10, 40, 40});
    image(root, box("sea"), {30, 10, 40, 40});
    GS_View_StackFolder* hidden = folder(root);
    image(hidden, box("red"), {120, 10, 40, 40});
    hidden->setHidden(true);
    GS_View_StackFolder* faded = folder(root);
    GS_View_StackFolder* inner = folder(faded);
    image(inner, box("red"), {100, 60, 30, 30});
    GS_PropertyDescriptor rows[iView_PropertyInterface::kMaxProperties];
    // The faded folder exposes three property rows, and rows[0].member points at its opacity as a
    // float, so writing through it sets the opacity directly.
    ASSERT_EQ(faded->getProperties(rows), 3);
    *static_cast<float*>(rows[0].member) = 50;

    auto context = drawn(stack);
    // At x 40 the red box (x 10 to 50) overlaps the blue one (x 30 to 70); red was added first, so
    // it shows. At x 60 only blue covers.
    EXPECT_PIXEL(*context, 40, 30, 255, 0, 0, 255);  // red is first: on top of the blue
    EXPECT_PIXEL(*context, 60, 30, 0, 0, 255, 255);
    // x 130 falls in the hidden folder's red box (x 120 to 160), which must leave nothing.
    EXPECT_PIXEL(*context, 130, 30, 0, 0, 0, 0);     // hidden
    // (110, 70) lies inside the inner red box (x 100 to 130, y 60 to 90), which inherits the outer
    // folder's 50 percent fade.
    const gs::test::Pixel half = probe(*context, 110, 70);
    // Half of 255 rounded twice on the way out (the folder's fade, then each composition).
    EXPECT_NEAR(half[0], 127, 2);
    EXPECT_NEAR(half[3], 127, 2);
    // The red channel matches alpha, so the colour is scaled by the same fade as its coverage.
    EXPECT_EQ(half[0], half[3]);

    auto placed = gs::test::makeContext(200, 100);
    // The first draw at this place builds whatever buffers the stack needs, so the counted draw
    // that follows measures only a repeat.
    captureLog([&] { stack->drawSimple(placed.get(), {20, 5, 200, 100}, 0); });
    gs::test::allocationCount.store(0);
    gs::test::countingAllocations.store(true);
    stack->drawSimple(placed.get(), {20, 5, 200, 100}, 0);
    gs::test::countingAllocations.store(false);
    EXPECT_EQ(gs::test::allocationCount.load(), 0) << "a stack drawn again allocates nothing";
    // Drawn at (20, 5), pixel (25, 20) maps to stack point (5, 15), left of the red box at x 10.
    // Pixel (35, 20) maps to (15, 15), inside it.
    EXPECT_PIXEL(*placed, 25, 20, 0, 0, 0, 0);
    EXPECT_PIXEL(*placed, 35, 20, 255, 0, 0, 255);  // the picture starts at the rectangle's place
}

// A stack drawn before anything sized it takes the size it is drawn at; a stack whose first
// element is an image has no buffer to compose and draws nothing, with one line.
TEST_F(StackGraphicTest, UnsizedStacksAndStacksWithoutTopFolder)
{
    GS_View_StackGraphic* stack = newStack();
    image(stack->rootElement, box("red"), {0, 0, 10, 10});
    auto context = gs::test::makeContext(50, 50);
    // No setBounds has been called, so the stack takes the 50 x 50 it is drawn at, and the red box
    // at 0 to 10 reaches (5, 5).
    captureLog([&] { stack->drawSimple(context.get(), {0, 0, 50, 50}, 0); });
    EXPECT_PIXEL(*context, 5, 5, 255, 0, 0, 255);

    // The Image record with id 1 makes the first element an image, and its value names no graphic
    // the manager knows, so the reader logs that.
    std::string script = "GRAPHIC name='Odd' path='8' type='stack'\n"
                         "GR_PROPERTY graphic='Odd' name='Image' id='1' value='nothing known'\n";
    const std::string readLog = parse(script);
    EXPECT_TRUE(contains(readLog, "no graphic nothing known")) << readLog;
    auto* odd = dynamic_cast<GS_View_StackGraphic*>(viewMan->findGraphic("Odd"));
    ASSERT_NE(odd, nullptr);
    const std::string log = captureLog([&] {
        odd->drawSimple(context.get(), {0, 0, 50, 50}, 0);
        odd->drawSimple(context.get(), {0, 0, 50, 50}, 0);
    });
    EXPECT_TRUE(contains(log, "has no top folder")) << log;

    // An element showing its own stack is left out; one whose graphic is destroyed draws nothing.
    GS_View_StackGraphic* loop = newStack();
    // The stack is put inside its own tree, which the draw must detect and log rather than follow.
    image(loop->rootElement, loop, {0, 0, 10, 10});
    // This shape is never given to the manager; it is deleted directly two lines below.
    auto* gone = dynamic_cast<GS_Shape*>(createShapeGraphic("rounded rect", viewMan.get(), 0));
    GS_View_StackImage* orphan = image(loop->rootElement, gone, {0, 0, 10, 10});
    delete gone;
    // Deleting the graphic clears the element's reference to it, so the element has nothing to
    // draw.
    EXPECT_EQ(orphan->getGraphic(), nullptr);
    auto loopContext = gs::test::makeContext(50, 50);
    const std::string loopLog = captureLog([&] { loop->drawSimple(loopContext.get(), {0, 0, 50, 50}, 0); });
    EXPECT_TRUE(contains(loopLog, "is drawn inside itself")) << loopLog;
    // Neither element paints, so the pixel stays transparent.
    EXPECT_PIXEL(*loopContext, 5, 5, 0, 0, 0, 0);
}

// Adjustment layers rework what lies beneath them in their folder: the hue turned half way
// round makes red cyan; a blur spreads an edge, none leaves it; alone in a folder they meet
// an empty buffer.
TEST_F(StackGraphicTest, AdjustmentLayersReworkWhatLiesBeneath)
{
    GS_View_StackGraphic* stack = newStack();
    auto* hsv = layer<GS_View_StackHSV>();
    // Adjustment layers get a name beginning with "HSV " rather than "Element ".
    EXPECT_EQ(std::string(hsv->getName()).rfind("HSV ", 0), 0u);
    hsv->hue = 180;
    // The HSV element comes first, so it sits over the red box added after it.
    image(stack->rootElement, hsv, {0, 0, 10, 10});
    image(stack->rootElement, box("red"), {10, 10, 40, 40});
    auto context = drawn(stack);
    // (20, 20) is inside the red box but outside the HSV element's own 10 x 10 rectangle, so the
    // layer reworks everything beneath it, not only its rectangle. Pure red turned 180 degrees is
    // cyan: (0, 255, 255).
    const gs::test::Pixel turned = probe(*context, 20, 20);
    EXPECT_NEAR(turned[0], 0, 1);
    EXPECT_NEAR(turned[1], 255, 1);
    EXPECT_NEAR(turned[2], 255, 1);
    EXPECT_EQ(turned[3], 255);

    for (float blur : {0.0f, 50.0f, 100.0f}) {
        SCOPED_TRACE(blur);
        GS_View_StackGraphic* blurred = newStack();
        auto* layerGraphic = layer<GS_View_StackBlur>();
        layerGraphic->blur = blur;
        image(blurred->rootElement, layerGraphic, {0, 0, 10, 10});
        image(blurred->rootElement, box("red"), {50, 20, 40, 40});
        auto out = drawn(blurred);
        if (blur == 0) {
            // The box ends at x 90, so (92, 40) is two pixels outside it. It stays empty only with
            // no blur; 50 and 100 both reach it.
            EXPECT_PIXEL(*out, 92, 40, 0, 0, 0, 0);
        } else {
            EXPECT_GT(probe(*out, 92, 40)[3], 0) << "the edge spreads";
        }
    }

    GS_View_StackGraphic* alone = newStack();
    GS_View_StackFolder* f = folder(alone->rootElement);
    // With nothing below the layer in its folder, the hue turn has an empty buffer to work on.
    image(f, layer<GS_View_StackHSV>(), {0, 0, 10, 10});
    auto empty = drawn(alone);
    EXPECT_PIXEL(*empty, 5, 5, 0, 0, 0, 0);
}

TEST_F(StackGraphicTest, AdjustmentLayerTables)
{
    auto* blur = layer<GS_View_StackBlur>();
    auto* hsv = layer<GS_View_StackHSV>();
    GS_PropertyDescriptor rows[iView_PropertyInterface::kMaxProperties];
    EXPECT_STREQ(blur->getTypeName(), "blur");
    EXPECT_STREQ(hsv->getTypeName(), "hsv");
    // The blur layer has six rows, the last being its Blur amount.
    ASSERT_EQ(blur->getProperties(rows), 6);
    EXPECT_STREQ(rows[5].name, "Blur");
    ASSERT_EQ(hsv->getProperties(rows), 8);
    // "Hue" and "Saturation" each appear twice, at indices 3 and 5 and at 4 and 6.
    const char* names[] = {"Exposure", "Offset", "Gamma", "Hue", "Saturation", "Hue", "Saturation", "Value"};
    for (int i = 0; i < 8; ++i) EXPECT_STREQ(rows[i].name, names[i]) << i;
    // Row 5 allows turning down to -180, half way round in the other direction.
    EXPECT_EQ(rows[5].minimum, -180);
    EXPECT_EQ(rows[7].maximum, 100);
}

// A new element goes directly before the selected one (above it); without a single selected
// element before the top folder's first child; with the top folder selected, under it.
TEST_F(StackGraphicTest, NewElementsGoAboveTheSelectedOne)
{
    GS_View_StackGraphic* stack = newStack();
    GS_Tree* root = stack->rootElement;
    auto* first = new GS_View_StackImage;
    // In an empty top folder, the new element becomes the first child.
    stack->addElement(first);
    EXPECT_EQ(root->firstChild, first);
    // The children are now in the order first, a, b.
    auto* a = image(root, nullptr, {0, 0, 1, 1});
    auto* b = image(root, nullptr, {0, 0, 1, 1});

    b->setSelected(true);
    auto* overB = new GS_View_StackImage;
    stack->addElement(overB);
    // With only b selected, overB goes between a and b, directly above b.
    EXPECT_EQ(b->previousSibling, overB);
    EXPECT_EQ(overB->previousSibling, a);

    a->setSelected(true);  // two selected
    auto* top = new GS_View_StackImage;
    // With two elements selected, no single target exists, so top goes first under the top folder.
    stack->addElement(top);
    EXPECT_EQ(root->firstChild, top);

    a->setSelected(false);
    b->setSelected(false);
    stack->rootElement->setSelected(true);
    // The top folder is the only selected element, so getSelectedElement reports it.
    EXPECT_EQ(stack->getSelectedElement(), stack->rootElement);
    auto* under = new GS_View_StackImage;
    stack->addElement(under);
    EXPECT_EQ(under->parent, root) << "kept inside the stack's tree";
    EXPECT_EQ(root->firstChild, under);
}

// The records of a stack whose top folder holds a faded, multiplying folder, exactly; read
// back they rebuild the same tree.
TEST_F(StackGraphicTest, ElementRecordsAreWrittenAndReadBack)
{
    GS_View_StackGraphic* stack = newStack();
    // The root's default name only begins with "Element ", so fixing it makes the expected text
    // exact.
    stack->rootElement->setName("Element 1");
    GS_View_StackFolder* shadows = folder(stack->rootElement);
    shadows->setName("Shadows");
    // Setting the stack's bounds after the folder exists resizes both elements, as both 200 x 80
    // Bounds records show.
    captureLog([&] { stack->setBounds({0, 0, 200, 80}); });
    GS_PropertyDescriptor rows[iView_PropertyInterface::kMaxProperties];
    shadows->getProperties(rows);
    *static_cast<float*>(rows[0].member) = 50;
    *static_cast<std::int32_t*>(rows[1].member) = 2;

    // Only the second folder writes Parent, Opacity and Blendmode; the root, at opacity 100 and
    // mode 1, writes neither of the last two. Each record starts with a newline, and the text has
    // no final one, which the script below adds.
    const std::string expected = "\nGR_PROPERTY graphic='Stack 1' name='Folder' id='1' value='Element 1'"
                                 "\nGR_PROPERTY graphic='Stack 1' name='Bounds' id='1' value='0.00 0.00 200.00 80.00'"
                                 "\nGR_PROPERTY graphic='Stack 1' name='Name' id='1' value='Element 1'"
                                 "\nGR_PROPERTY graphic='Stack 1' name='Folder' id='2' value='Shadows'"
                                 "\nGR_PROPERTY graphic='Stack 1' name='Parent' id='2' value='Element 1'"
                                 "\nGR_PROPERTY graphic='Stack 1' name='Bounds' id='2' value='0.00 0.00 200.00 80.00'"
                                 "\nGR_PROPERTY graphic='Stack 1' name='Opacity' id='2' value='50.00'"
                                 "\nGR_PROPERTY graphic='Stack 1' name='Blendmode' id='2' value='multiply'"
                                 "\nGR_PROPERTY graphic='Stack 1' name='Name' id='2' value='Shadows'";
    const std::string records = elementRecords(stack);
    EXPECT_EQ(records, expected);

    auto fresh = gs::test::makeViewManOf<gs::test::ScriptViewMan>(&view, nullptr, nullptr);
    // The GRAPHIC line recreates the stack under the same name, so each record's graphic='Stack 1'
    // finds it.
    const std::string script = "GRAPHIC name='Stack 1' path='8' type='stack'" + records + "\n";
    captureLog([&] {
        fresh->buildRoots();
        fresh->parseScript(script.c_str(), static_cast<std::int32_t>(script.size()), false);
    });
    auto* back = dynamic_cast<GS_View_StackGraphic*>(fresh->findGraphic("Stack 1"));
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->rootElement, nullptr);
    EXPECT_STREQ(back->rootElement->getName(), "Element 1");
    auto* child = dynamic_cast<GS_View_StackFolder*>(back->rootElement->firstChild);
    ASSERT_NE(child, nullptr);
    EXPECT_STREQ(child->getName(), "Shadows");
    EXPECT_EQ(child->getOpacity(), 50);
    EXPECT_EQ(child->getBlendMode(), 2);
    EXPECT_EQ(child->getBounds().width, 200);
    captureLog([&] {
        // This second manager is taken down here, before the fixture's own.
        fresh->beforeDelete();
        fresh.reset();
    });
}

// Records out of order or naming what does not exist are refused with their lines and change
// nothing; blend modes read by name or number, out of range the default.
TEST_F(StackGraphicTest, TheReaderRefusesWhatDoesNotFit)
{
    const std::string head = "GRAPHIC name='S' path='8' type='stack'\n";
    auto record = [](const char* name, int id, const char* value) {
        return std::string("GR_PROPERTY graphic='S' name='") + name + "' id='" + std::to_string(id) + "' value='" + value +
               "'\n";
    };
    // Trace: Opacity arrives before any element exists, and Bounds with id 3 arrives while the
    // last created element is 2; both are refused. B gets its Parent only after C's record. Then
    // "nowhere" is not found, Top is accepted, and the later move to A is refused. Finally the nan
    // bounds are refused.
    std::string script = head + record("Opacity", 1, "10") + record("Folder", 1, "Top") + record("Folder", 2, "A") +
                         record("Parent", 2, "Top") + record("Bounds", 3, "1 2 3 4") + record("Folder", 3, "B") +
                         record("Folder", 4, "C") + record("Parent", 3, "nowhere") + record("Parent", 3, "Top") +
                         record("Parent", 3, "A") + record("Bounds", 3, "nan 0 1 1");
    const std::string log = parse(script);
    EXPECT_TRUE(contains(log, "ALERT, starting properties without object created")) << log;
    EXPECT_TRUE(contains(log, "creating->createID 2 != inID 3")) << log;
    EXPECT_TRUE(contains(log, "ALERT! Stack Element B has no Parent")) << log;
    EXPECT_TRUE(contains(log, "ALERT! Stack Element B Parent nowhere without Stack")) << log;
    EXPECT_TRUE(contains(log, "ALERT! Stack Element B Parent A refused")) << log;
    EXPECT_TRUE(contains(log, "refuses Bounds nan 0 1 1")) << log;
    auto* stack = dynamic_cast<GS_View_StackGraphic*>(viewMan->findGraphic("S"));
    ASSERT_NE(stack, nullptr);
    ASSERT_NE(stack->rootElement, nullptr);
    // Top ends with exactly A and B under it.
    EXPECT_EQ(stack->rootElement->countChildren(), 2) << "A and B, once each";
    EXPECT_EQ(stack->rootElement->getBounds().width, 100) << "Bounds of another element change nothing";

    struct Case {
        const char* value;
        std::int32_t mode;
    };
    // Names and numbers are both read; 17 is out of range and "5x" is not a whole number, so both
    // fall back to mode 1.
    const Case cases[] = {{"darken", 5}, {"17", 1}, {"5x", 1}, {"3", 3}, {"normal", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Each case gets its own stack name, so findGraphic returns that case's stack and not an
        // earlier one.
        const std::string name = std::string("M") + c.value;
        parse("GRAPHIC name='" + name + "' path='8' type='stack'\n" + "GR_PROPERTY graphic='" + name +
              "' name='Folder' id='1' value='Top'\n" + "GR_PROPERTY graphic='" + name +
              "' name='Blendmode' id='1' value='" + c.value + "'\n");
        auto* read = dynamic_cast<GS_View_StackGraphic*>(viewMan->findGraphic(name.c_str()));
        ASSERT_NE(read, nullptr);
        ASSERT_NE(read->rootElement, nullptr);
        EXPECT_EQ(read->rootElement->getBlendMode(), c.mode);
    }
}

// A stack with adjustment layers written as a script and read into a new editor keeps its
// layers; the hsv layer's "Hue" comes back in both entries of that name.
TEST_F(StackGraphicTest, AdjustmentLayersSurviveAScriptRoundTrip)
{
    GS_View_StackGraphic* stack = newStack();
    auto* hsv = layer<GS_View_StackHSV>();
    hsv->hue = 90;
    auto* blur = layer<GS_View_StackBlur>();
    blur->blur = 30;
    image(stack->rootElement, hsv, {0, 0, 10, 10});
    image(stack->rootElement, blur, {0, 0, 10, 10});

    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    captureLog([&] {
        // The layers are written before the stack, so their graphics exist by the time the stack's
        // Image records name them on reading back. A name the reader does not know is refused, as
        // the unsized test shows.
        for (GS_Graphic* g : {static_cast<GS_Graphic*>(hsv), static_cast<GS_Graphic*>(blur), static_cast<GS_Graphic*>(stack)})
            g->outputGraphic(file);
        // The element records follow the graphics in the same file.
        stack->propertiesRead(file);
    });
    std::string text(static_cast<std::size_t>(std::ftell(file)), '\0');
    std::rewind(file);
    text.resize(std::fread(text.data(), 1, text.size(), file));
    std::fclose(file);
    // The records end without a newline, so one is added before parsing.
    text += "\n";

    auto fresh = gs::test::makeViewManOf<gs::test::ScriptViewMan>(&view, nullptr, nullptr);
    captureLog([&] {
        fresh->buildRoots();
        fresh->parseScript(text.c_str(), static_cast<std::int32_t>(text.size()), false);
    });
    auto* back = dynamic_cast<GS_View_StackGraphic*>(fresh->findGraphic(stack->getName()));
    ASSERT_NE(back, nullptr) << text;
    // The HSV element was added first, so it comes back as the first child, with blur next.
    auto* first = dynamic_cast<GS_View_StackImage*>(back->rootElement->firstChild);
    ASSERT_NE(first, nullptr) << text;
    auto* hsvBack = dynamic_cast<GS_View_StackHSV*>(first->getGraphic());
    ASSERT_NE(hsvBack, nullptr) << text;
    EXPECT_EQ(hsvBack->hue, 90);
    // Setting "Hue" to 90 reached both the layer's hue field and its adjustments entry.
    EXPECT_EQ(hsvBack->adjustments[GS_Graphic::kHue], 90) << "every float entry of the name is set";
    auto* second = dynamic_cast<GS_View_StackImage*>(first->nextSibling);
    ASSERT_NE(second, nullptr);
    auto* blurBack = dynamic_cast<GS_View_StackBlur*>(second->getGraphic());
    ASSERT_NE(blurBack, nullptr);
    EXPECT_EQ(blurBack->blur, 30);
    captureLog([&] {
        fresh->beforeDelete();
        fresh.reset();
    });
}

}  // namespace
