// Vector shape graphics: what each kind is made with, its GUI Script records read, written and
// read again, its parameter edits and their display, the rounded-rectangle outline, and probe
// pixels of each kind drawn into a software context at a few values.
#include "GS_View/Controls/shapes/GS_CaptionRect.h"
#include "GS_View/Controls/shapes/GS_LolliRect.h"
#include "GS_View/Controls/shapes/GS_RoundRect.h"
#include "GS_View/Controls/shapes/GS_ShapeCirc.h"
#include "GS_View/Controls/shapes/GS_ShapeHexaRect.h"
#include "GS_View/Controls/shapes/GS_ShapeRotateTri.h"
#include "GS_View/Controls/shapes/GS_ShapeStar.h"
#include "GS_View/Controls/shapes/GS_ShapeTickRing.h"
#include "GS_View/Controls/shapes/GS_View_StackGraphic.h"
#include "GS_View/Controls/knobs_buttons/GS_View_Knob.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_ShapeGraphics.h"
#include "GS_View/GS_ViewControl.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ScriptViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::Pixel;
using gs::test::probe;

constexpr char kPalette[] = R"(COLOUR name='red' rgba='ff0000ff'
COLOUR name='green' rgba='00ff00ff'
COLOUR name='blue' rgba='0000ffff'
COLOUR name='white' rgba='ffffffff'
COLOUR name='ramp' rgba='ff0000ff'
COL_ELEMENT name='ramp end' parent='ramp' rgba='0000ffff' location='1.000000'
)";

// A view manager over a fake interface whose colours come from kPalette.
class ShapesTest : public testing::Test {
protected:
    void SetUp() override
    {
        view = std::make_unique<gs::test::FakeView>();
        viewMan = gs::test::makeViewManOf<gs::test::ScriptViewMan>(view.get(), nullptr, nullptr);
        captureLog([&] { viewMan->buildRoots(); });
        parse(kPalette);
    }
    void TearDown() override
    {
        captureLog([&] {
            viewMan->beforeDelete();
            viewMan.reset();
        });
    }

    std::string parse(const std::string& text)
    {
        return captureLog([&] { viewMan->parseScript(text.c_str(), static_cast<std::int32_t>(text.size()), false); });
    }
    // The shape a GRAPHIC record of `type` named `name` makes, with `properties` applied:
    // lines "key id value" turned into GR_PROPERTY records.
    template <class Kind>
    Kind* make(const char* type, const std::vector<std::string>& properties = {}, const char* name = "s")
    {
        std::string text = std::string("GRAPHIC name='") + name + "' path='0' type='" + type + "'\n";
        for (const std::string& line : properties) {
            const std::size_t a = line.find(' '), b = line.find(' ', a + 1);
            text += std::string("GR_PROPERTY graphic='") + name + "' name='" + line.substr(0, a) + "' id='" +
                    line.substr(a + 1, b - a - 1) + "' value='" + line.substr(b + 1) + "'\n";
        }
        parse(text);
        return dynamic_cast<Kind*>(viewMan->findGraphic(name));
    }
    static std::string written(GS_Graphic* graphic)
    {
        std::FILE* file = std::tmpfile();
        if (file == nullptr) return {};
        captureLog([&] { graphic->outputGraphic(file); });
        std::string text(static_cast<std::size_t>(std::ftell(file)), '\0');
        std::rewind(file);
        text.resize(std::fread(text.data(), 1, text.size(), file));
        std::fclose(file);
        return text;
    }
    GS_Colour* colour(const char* name) { return viewMan->findColour(name); }

    std::unique_ptr<gs::test::FakeView> view;
    std::unique_ptr<gs::test::ScriptViewMan> viewMan;
};

// A 100 × 100 context, cleared, with `shape` drawn over all of it at `value` and `alpha`.
std::unique_ptr<gs::test::SoftwareContext> drawn(GS_Shape* shape, float value, float alpha = 1, int w = 100,
                                                 int h = 100)
{
    auto context = gs::test::makeContext(w, h);
    gs::test::fillAll(*context, {0, 0, 0, 0});
    if (shape != nullptr)
        captureLog([&] { shape->draw(context.get(), {0, 0, float(w), float(h)}, 0, 0, value, 0, alpha); });
    return context;
}

bool blank(GS_Context& c)
{
    for (int y = 0; y < c.getPixelHeight(); ++y)
        for (int x = 0; x < c.getPixelWidth(); ++x)
            if (probe(c, x, y) != Pixel{0, 0, 0, 0}) return false;
    return true;
}

// Every kind the GUI Script reader makes: type, name, colour slots, parameters, shape marks.
TEST_F(ShapesTest, EachKindIsMadeWithItsOwnDefaults)
{
    struct Row {
        const char* type;
        const char* namePrefix;  // "<display name> <unique number>", or the graphic's "Shape <n>"
        std::int32_t colours, parameters;
        const char* firstParameter;
        const char* pastTheEnd;
    };
    const Row rows[] = {
        {"rounded rect", "Rounded Rect ", 2, 2, "border", "huh?"},
        {"captioned rect", "Captioned Rect ", 4, 3, "border", "huh?"},
        {"circ", "Circ ", 9, 8, "AS0", "huh?"},
        {"star shape", "Star Shape ", 2, 6, "minAngle", "huh?"},
        {"lolli rect", "Lolli Rect ", 4, 4, "border", "huh?"},
        {"hexarect", "Shape ", 1, 1, "hexOut", "none"},
        {"rotate tri", "Shape ", 1, 5, "minAngle", "none"},
        {"tick ring", "Tick Ring ", 1, 10, "minAngle", "none"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        GS_Graphic* made = nullptr;
        captureLog([&] { made = createShapeGraphic(row.type, viewMan.get(), 0); });
        auto* shape = dynamic_cast<GS_Shape*>(made);
        ASSERT_NE(shape, nullptr);
        EXPECT_STREQ(shape->getTypeName(), row.type);
        EXPECT_EQ(std::string(shape->getName()).rfind(row.namePrefix, 0), 0u) << shape->getName();
        EXPECT_EQ(shape->getGraphicKind(), GS_Shape::kShapeKind);
        EXPECT_NE(shape->getObjectFlags() & GS_Shape::kShapeFlag, 0u);
        EXPECT_EQ(shape->getWidth(), 256.0f);
        EXPECT_EQ(shape->getNumColours(), row.colours);
        EXPECT_EQ(shape->getNumShapeParameters(), row.parameters);
        EXPECT_STREQ(shape->getShapeParameterName(0), row.firstParameter);
        EXPECT_STREQ(shape->getShapeParameterName(row.parameters), row.pastTheEnd);
        EXPECT_STREQ(shape->getShapeParameterName(-1), row.pastTheEnd);
        delete shape;
    }
    // Every type name of GRAPHIC records makes a graphic of that type.
    for (std::int32_t i = 0; i < kShapeGraphicTypeCount; ++i) {
        const char* type = shapeGraphicTypeNames()[i];
        GS_Graphic* any = nullptr;
        captureLog([&] { any = createShapeGraphic(type, viewMan.get(), 0); });
        ASSERT_NE(any, nullptr) << type;
        EXPECT_STREQ(any->getTypeName(), type);
        delete any;
    }
    // The layered graphic is made by the same table, though it is no vector shape.
    GS_Graphic* stack = nullptr;
    captureLog([&] { stack = createShapeGraphic("stack", viewMan.get(), 0); });
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(dynamic_cast<GS_Shape*>(stack), nullptr);
    EXPECT_NE(dynamic_cast<GS_View_StackGraphic*>(stack), nullptr);
    delete stack;
}

// The ring takes its nine colours from the view's "defaultCirc1".."defaultCirc9" when they exist.
TEST_F(ShapesTest, TheRingTakesTheDefaultCircColours)
{
    parse("COLOUR name='defaultCirc1' rgba='ff0000ff'\nCOLOUR name='defaultCirc4' rgba='00ff00ff'\n");
    auto* circ = make<GS_ShapeCirc>("circ");
    ASSERT_NE(circ, nullptr);
    EXPECT_EQ(circ->getShapeColour(0), colour("defaultCirc1"));
    EXPECT_EQ(circ->getShapeColour(1), nullptr);
    EXPECT_EQ(circ->getShapeColour(3), colour("defaultCirc4"));
}

// What each kind writes after its GRAPHIC record, and that reading the records back into a
// fresh view gives the same text again.
TEST_F(ShapesTest, RecordsRoundTripThroughTheScript)
{
    struct Row {
        const char* type;
        std::vector<std::string> properties;
        std::vector<const char*> expected;  // lines that must be written
        std::vector<const char*> absent;    // texts that must not be
    };
    const Row rows[] = {
        {"rounded rect",
         {"colour 0 red", "colour 1 blue", "border 0 0.3", "radius 0 0.25"},
         {"name='colour' id='0' value='red'", "name='colour' id='1' value='blue'", "name='border' id='0' value='0.30'",
          "name='radius' id='0' value='0.25'"},
         {"name='colour' id='2'"}},
        // Unchanged parameters are still written; a colour nobody knows leaves its slot empty.
        {"captioned rect",
         {"colour 2 green", "colour 3 nosuch", "caption 0 20"},
         {"name='colour' id='2' value='green'", "name='border' id='0' value='0.10'", "name='caption' id='0' value='20.00'"},
         {"id='3' value="}},
        {"circ",
         {"angles 0 -150", "angles 3 300", "radius 1 0.3", "radius 7 0.9", "colour 8 white"},
         {"name='angles' id='0' value='-150.00'", "name='angles' id='1' value='1.00'",
          "name='angles' id='3' value='300.00'", "name='radius' id='1' value='0.30'",
          "name='radius' id='3' value='0.45'", "name='colour' id='8' value='white'"},
         {"id='7'"}},
        // A star writes all six parameters and no image adjustments.
        {"star shape",
         {"numEdges 0 7", "outlineWidth 0 2", "colour 1 blue", "Exposure 0 50"},
         {"name='minAngle' id='0' value='0.00'", "name='numEdges' id='0' value='7.00'",
          "name='outlineWidth' id='0' value='2.00'", "name='colour' id='1' value='blue'"},
         {"Exposure", "Gamma"}},
        // The shadowed rectangle keeps slot 3, which it does not paint.
        {"lolli rect",
         {"shadowSize 0 0.5", "colour 3 white"},
         {"name='shadowSize' id='0' value='0.50'", "name='shadowAlpha' id='0' value='1.00'",
          "name='colour' id='3' value='white'"},
         {"name='colour' id='0'"}},
        {"hexarect", {"hexOut 0 12"}, {"name='hexOut' id='0' value='12.00'"}, {"Exposure"}},
        // Property-table kinds write only what differs from the table's defaults.
        {"rotate tri",
         {"arrowAngle 0 30", "colour 0 white", "Exposure 0 50"},
         {"name='maxAngle' id='0' value='150.00'", "name='arrowAngle' id='0' value='30.00'",
          "name='colour' id='0' value='white'"},
         {"minAngle", "innerRadius", "Exposure"}},
        {"tick ring",
         {"numTicks 0 11", "tickWidth 0 0.25", "colour 0 ramp"},
         {"name='numTicks' id='0' value='11.00'", "name='tickWidth' id='0' value='0.25'",
          "name='divWidth' id='0' value='1.00'", "name='colour' id='0' value='ramp'"},
         {"numDivs", "name='shape'"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        auto* shape = make<GS_Shape>(row.type, row.properties, row.type);
        ASSERT_NE(shape, nullptr);
        const std::string first = written(shape);
        EXPECT_EQ(first.rfind(std::string("\n\nGRAPHIC name='") + row.type + "' path='0' type='" + row.type + "'", 0), 0u)
            << first;
        for (const char* line : row.expected) EXPECT_NE(first.find(line), std::string::npos) << line << "\n" << first;
        for (const char* text : row.absent) EXPECT_EQ(first.find(text), std::string::npos) << text << "\n" << first;

        gs::test::FakeView otherView;
        auto other = gs::test::makeViewManOf<gs::test::ScriptViewMan>(&otherView, nullptr, nullptr);
        const std::string again = std::string(kPalette) + first;
        captureLog([&] { other->parseScript(again.c_str(), static_cast<std::int32_t>(again.size()), false); });
        GS_Graphic* read = other->findGraphic(row.type);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(written(read), first);
        captureLog([&] {
            other->beforeDelete();
            other.reset();
        });
    }
}

// Numbers that a script gives beyond what a float holds are refused; the shape keeps its value.
TEST_F(ShapesTest, NumbersThatAreNotFiniteAreRefused)
{
    const std::string huge = "1" + std::string(60, '0');
    auto* ring = make<GS_ShapeTickRing>("tick ring", {"numTicks 0 " + huge});
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->numTicks, 5.0f);
    auto* rect = make<GS_RoundRect>("rounded rect", {"radius 0 -" + huge}, "r");
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->radius, 0.1f);
    const std::string log =
        parse("GR_PROPERTY graphic='r' name='border' id='0' value='" + huge + "'\n");
    EXPECT_NE(log.find("r: GR_PROPERTY border refused, not a finite number"), std::string::npos) << log;
    EXPECT_EQ(rect->border, 0.1f);
}

// A colour slot id from a script outside 0..15 fills no slot and says so once per record.
TEST_F(ShapesTest, ColourIdsOutsideTheSlotsAreIgnoredWithALine)
{
    auto* rect = make<GS_RoundRect>("rounded rect", {}, "r");
    ASSERT_NE(rect, nullptr);
    const struct {
        const char* id;
        bool taken;
    } cases[] = {{"0", true}, {"15", true}, {"16", false}, {"-1", false}, {"99999", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const std::string log = parse(std::string("GR_PROPERTY graphic='r' name='colour' id='") + c.id + "' value='red'\n");
        const std::string line = std::string("r: GR_PROPERTY colour id ") + c.id + " ignored, the slots are 0..15";
        EXPECT_EQ(log.find(line) != std::string::npos, !c.taken) << log;
    }
    EXPECT_EQ(rect->getShapeColour(15), viewMan->findColour("red"));
}

// Editing gestures: each change is clamped to its range and shown in display record 1.
TEST_F(ShapesTest, ParameterEditsAreClampedAndShown)
{
    struct Row {
        const char* type;
        std::vector<std::string> properties;
        std::int32_t index;
        float delta;
        const char* record;  // display record name, null: the display is not touched
        const char* text;
    };
    const Row rows[] = {
        {"rounded rect", {"radius 0 0.8"}, 1, 50, "RRParam", "radius: 1.00"},
        {"rounded rect", {}, 0, -3, "RRParam", "border: 0.07"},
        {"captioned rect", {}, 2, -20, "RRParam", "caption: 5.00"},
        {"captioned rect", {}, 2, 500, "RRParam", "caption: 100.00"},
        {"circ", {"radius 1 0.45"}, 3, 10, "CircParam", "minRadiusOuter: 0.50"},
        {"circ", {}, 2, -100, "CircParam", "minRadiusInner: 0.00"},
        // An inner radius never passes the outer one of its pose, nor the outer the inner.
        {"circ", {"radius 2 0.3"}, 6, 100, "CircParam", "maxRadiusInner: 0.45"},
        {"circ", {"radius 2 0.3"}, 7, -100, "CircParam", "maxRadiusOuter: 0.30"},
        {"circ", {}, 5, 1000, "CircParam", "maxAngleArc: 359.00"},
        {"circ", {}, 0, -1000, "CircParam", "minAngleStart: -360.00"},
        {"star shape", {}, 2, 50, "RRParam", "numEdges: 23.00"},
        {"star shape", {}, 5, 7, "RRParam", "outline: 7.00"},
        {"star shape", {}, 3, -9, "RRParam", "cornerRadius: 0.00"},
        {"lolli rect", {}, 3, -150, "RRParam", "shadowAlpha: 0.00"},
        {"lolli rect", {}, 2, 30, "RRParam", "shadowSize: 0.30"},
        {"tick ring", {}, 2, 1000, nullptr, nullptr},
        {"rotate tri", {}, 4, -1000, nullptr, nullptr},
    };
    std::int32_t made = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.type) + " " + std::to_string(row.index));
        const std::string name = "edit " + std::to_string(made++);
        auto* shape = make<GS_Shape>(row.type, row.properties, name.c_str());
        ASSERT_NE(shape, nullptr);
        GS_displayInfo* info = viewMan->getDisplayInfo(1);
        *info = {};
        captureLog([&] { shape->setShapeParameter(row.index, row.delta); });
        if (row.record == nullptr) {
            EXPECT_EQ(info->object, nullptr);
        } else {
            EXPECT_EQ(info->object, shape);
            EXPECT_STREQ(info->name, row.record);
            EXPECT_STREQ(info->text, row.text);
        }
    }
    // Property-table kinds move by the row's step within its range.
    auto* ring = make<GS_ShapeTickRing>("tick ring", {}, "ring");
    ASSERT_NE(ring, nullptr);
    ring->setShapeParameter(2, 1000);
    ring->setShapeParameter(6, 3);
    ring->setShapeParameter(9, 0.5f);
    ring->setShapeParameter(10, 1);
    EXPECT_EQ(ring->numTicks, 100.0f);
    EXPECT_FLOAT_EQ(ring->tickWidth, 2.3f);
    EXPECT_EQ(ring->shape, 0.5f);
    // An index out of range changes nothing but still raises the display state.
    auto* rect = make<GS_RoundRect>("rounded rect", {}, "rr");
    GS_displayInfo* info = viewMan->getDisplayInfo(1);
    *info = {};
    info->state = true;
    rect->setShapeParameter(2, 1);
    EXPECT_FALSE(info->state);
    EXPECT_EQ(rect->border, 0.1f);
    EXPECT_EQ(rect->radius, 0.1f);
}

// A shape tells the controls to redraw when one of its used colours changes, and only then.
TEST_F(ShapesTest, AColourChangeInAUsedSlotRedrawsTheUsers)
{
    struct Listener : GS_Object {
        void receiveMessage(GS_Object*, GS_Message message, std::int32_t, void* data) override
        {
            if (message == GS_Message::kGraphicChanged) changed.push_back(data);
        }
        std::vector<void*> changed;
    } listener;
    listener.typeMask = GS_GuiObject::kControlBit;
    listener.setHost(viewMan->getObjectHost());
    auto* tri = make<GS_ShapeRotateTri>("rotate tri", {"colour 0 red", "colour 5 blue"});
    ASSERT_NE(tri, nullptr);
    listener.changed.clear();
    tri->receiveMessage(nullptr, GS_Message::kColourChanged, 0, colour("red"));
    tri->receiveMessage(nullptr, GS_Message::kColourChanged, 0, colour("blue"));
    tri->receiveMessage(nullptr, GS_Message::kColourChanged, 0, colour("green"));
    EXPECT_EQ(listener.changed, std::vector<void*>{tri});
    listener.setHost(nullptr);
}

// The outline: four corners below a radius of 2, else whole pixels of radius per corner up to
// 63, clockwise from the left edge, each corner beginning and ending on the straight edges.
TEST(RoundedRectPath, CornersFollowTheRadius)
{
    struct Row {
        float radius;
        std::int32_t count;
    };
    const Row rows[] = {{0, 4}, {1.9f, 4}, {NAN, 4}, {2, 8}, {10.7f, 40}, {63, 252}, {500, 252}};
    const GS_Rect rect{10, 20, 200, 150};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.radius);
        vec2 points[256];
        const std::int32_t n = makeRoundedRectPath(points, rect, row.radius);
        ASSERT_EQ(n, row.count);
        if (n == 4) {
            // Down the left side first.
            EXPECT_EQ(points[0], vec2(10, 20));
            EXPECT_EQ(points[1], vec2(10, 170));
            EXPECT_EQ(points[2], vec2(210, 170));
            EXPECT_EQ(points[3], vec2(210, 20));
            continue;
        }
        const std::int32_t k = n / 4;
        const float r = row.radius;
        const vec2 ends[8] = {{10, 20 + r},  {10 + r, 20},  {210 - r, 20},  {210, 20 + r},
                              {210, 170 - r}, {210 - r, 170}, {10 + r, 170}, {10, 170 - r}};
        for (int corner = 0; corner < 4; ++corner) {
            EXPECT_NEAR(points[corner * k].x, ends[corner * 2].x, 1e-3);
            EXPECT_NEAR(points[corner * k].y, ends[corner * 2].y, 1e-3);
            EXPECT_NEAR(points[corner * k + k - 1].x, ends[corner * 2 + 1].x, 1e-3);
            EXPECT_NEAR(points[corner * k + k - 1].y, ends[corner * 2 + 1].y, 1e-3);
        }
    }
}

// Rounded rectangle pixels: the fill, the border band inside the bounds, corners left clear,
// radius and border held to half the shorter side, and partial alpha.
TEST_F(ShapesTest, RoundedRectanglePixels)
{
    auto* rect = make<GS_RoundRect>("rounded rect", {"colour 0 red", "colour 1 blue", "border 0 0.2"});
    ASSERT_NE(rect, nullptr);
    auto c = drawn(rect, 0);
    EXPECT_PIXEL(*c, 50, 50, 255, 0, 0, 255);
    EXPECT_PIXEL(*c, 1, 50, 0, 0, 255, 255);   // border 5 pixels wide at the edge
    EXPECT_PIXEL(*c, 98, 50, 0, 0, 255, 255);
    EXPECT_PIXEL(*c, 0, 0, 0, 0, 0, 0);        // the corner is rounded off
    EXPECT_PIXEL(*c, 50, 7, 255, 0, 0, 255);

    // Square corners: the fill stops at the border's inner edge.
    rect->radius = 0;
    c = drawn(rect, 0);
    EXPECT_PIXEL(*c, 0, 0, 0, 0, 255, 255);
    EXPECT_PIXEL(*c, 5, 5, 255, 0, 0, 255);

    // A radius larger than the shape: the ends become half circles of half the height.
    rect->radius = 1;
    rect->border = 0;
    c = drawn(rect, 0, 1, 100, 20);
    EXPECT_PIXEL(*c, 50, 0, 255, 0, 0, 255);
    EXPECT_PIXEL(*c, 0, 0, 0, 0, 0, 0);
    EXPECT_PIXEL(*c, 10, 10, 255, 0, 0, 255);

    // Alpha 0 draws nothing; 0.5 draws both colours at half their alpha and leaves the paint
    // reset to opaque black.
    EXPECT_TRUE(blank(*drawn(rect, 0, 0)));
    auto context = gs::test::makeContext(100, 100);
    gs::test::fillAll(*context, {0, 0, 0, 0});
    rect->border = 0.2f;
    rect->radius = 0;
    const std::string log = captureLog([&] { rect->draw(context.get(), {0, 0, 100, 100}, 0, 0, 0, 0, 0.5f); });
    const Pixel centre = probe(*context, 50, 50), edge = probe(*context, 1, 50);
    EXPECT_NEAR(centre[3], 128, 1);
    EXPECT_NEAR(centre[0], 128, 1);
    EXPECT_NEAR(edge[2], 128, 1);
    ASSERT_NE(context->getPaint(), nullptr);
    EXPECT_EQ(context->getPaint()->getRGBA32(), 0x000000FFu);
    EXPECT_NE(log.find("making a copy of BG"), std::string::npos) << log;
    // Logged once per shape, not at every paint.
    EXPECT_EQ(captureLog([&] { rect->draw(context.get(), {0, 0, 100, 100}, 0, 0, 0, 0, 0.5f); }), "");
    // Colours passed by the caller stand in for the slots.
    gs::test::fillAll(*context, {0, 0, 0, 0});
    captureLog([&] { rect->drawShape(context.get(), {0, 0, 100, 100}, colour("green"), colour("white"), 0, 1); });
    EXPECT_PIXEL(*context, 50, 50, 0, 255, 0, 255);
    EXPECT_PIXEL(*context, 1, 50, 255, 255, 255, 255);
}

// Captioned rectangle pixels: band over body, square and rounded, and the two-tone frame.
TEST_F(ShapesTest, CaptionedRectanglePixels)
{
    auto* rect = make<GS_CaptionRect>(
        "captioned rect", {"colour 0 red", "colour 1 blue", "radius 0 0", "border 0 0", "caption 0 20"});
    ASSERT_NE(rect, nullptr);
    auto c = drawn(rect, 0);
    EXPECT_PIXEL(*c, 50, 5, 0, 0, 255, 255);
    EXPECT_PIXEL(*c, 50, 19, 0, 0, 255, 255);
    EXPECT_PIXEL(*c, 50, 20, 255, 0, 0, 255);
    EXPECT_PIXEL(*c, 50, 99, 255, 0, 0, 255);

    // Rounded: the corners stay clear, band and body meet at the caption's depth.
    rect->radius = 0.1f;
    c = drawn(rect, 0);
    EXPECT_PIXEL(*c, 0, 0, 0, 0, 0, 0);
    EXPECT_PIXEL(*c, 50, 2, 0, 0, 255, 255);
    EXPECT_PIXEL(*c, 50, 18, 0, 0, 255, 255);
    EXPECT_PIXEL(*c, 50, 22, 255, 0, 0, 255);
    EXPECT_PIXEL(*c, 99, 99, 0, 0, 0, 0);

    // A caption smaller than the corners still shows a band a pixel below the corners' ends.
    rect->caption = 5;
    c = drawn(rect, 0);
    EXPECT_PIXEL(*c, 50, 10, 0, 0, 255, 255);
    EXPECT_PIXEL(*c, 50, 12, 255, 0, 0, 255);

    // Two-tone frame: top and left in slot 2, bottom and right in slot 3, square and rounded.
    for (float radius : {0.0f, 0.1f}) {
        SCOPED_TRACE(radius);
        rect->setShapeColour(2, colour("green"));
        rect->setShapeColour(3, colour("white"));
        rect->border = 0.2f;
        rect->radius = radius;
        c = drawn(rect, 0);
        EXPECT_PIXEL(*c, 1, 50, 0, 255, 0, 255);
        EXPECT_PIXEL(*c, 50, 1, 0, 255, 0, 255);
        EXPECT_PIXEL(*c, 98, 50, 255, 255, 255, 255);
        EXPECT_PIXEL(*c, 50, 98, 255, 255, 255, 255);
    }

    // Radius 0, 10 high, border 12.5 pixels: the border takes half the height, no body is left.
    rect->setShapeColour(2, nullptr);
    rect->setShapeColour(3, nullptr);
    rect->radius = 0;
    rect->border = 0.5f;
    rect->caption = 12;
    EXPECT_TRUE(blank(*drawn(rect, 0, 1, 100, 10)));
}

// The value ring at several values: its arc, radii and the colour ramp through slots 0, 1, 2.
TEST_F(ShapesTest, ValueRingPixels)
{
    auto* circ = make<GS_ShapeCirc>(
        "circ", {"colour 0 red", "colour 1 blue", "colour 2 green", "radius 0 0.3", "radius 1 0.45", "radius 2 0.3",
                 "radius 3 0.45"});
    ASSERT_NE(circ, nullptr);
    struct Probe {
        float value;
        int x, y;
        Pixel expected;
        int tolerance;
    };
    const Probe probes[] = {
        {1, 49, 13, {0, 255, 0, 255}, 0},      // at the top, the arc covers 12 o'clock
        {1, 49, 85, {0, 0, 0, 0}, 0},          // and leaves the bottom open
        {0, 49, 13, {0, 0, 0, 0}, 0},          // at 0 the arc is one degree at -135
        {0.5f, 49, 13, {0, 0, 255, 255}, 0},   // exactly slot 1 at the middle
        {0.25f, 13, 56, {128, 0, 127, 255}, 1},  // halfway between slots 0 and 1
        {1, 50, 50, {0, 0, 0, 0}, 0},          // the middle stays clear
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.value);
        auto c = drawn(circ, p.value);
        const Pixel got = probe(*c, p.x, p.y);
        for (int ch = 0; ch < 4; ++ch) EXPECT_NEAR(got[ch], p.expected[ch], p.tolerance) << p.x << "," << p.y;
    }
    // No ramp colour: opaque black. Alpha 0: nothing.
    for (int slot = 0; slot < 3; ++slot) circ->setShapeColour(slot, nullptr);
    EXPECT_PIXEL(*drawn(circ, 1), 49, 13, 0, 0, 0, 255);
    EXPECT_TRUE(blank(*drawn(circ, 1, 0)));
    // A value that is no number shows the first pose; the pointer line follows the arc's end.
    circ->setShapeColour(3, colour("white"));
    auto c = drawn(circ, NAN);
    EXPECT_PIXEL(*c, 49, 13, 0, 0, 0, 0);
    const float a = -134 * 3.14159265f / 180;
    EXPECT_GT(probe(*c, int(50 + 37 * std::sin(a)), int(50 - 37 * std::cos(a)))[0], 100);
}

// The pointer triangle turns with the value: up at the middle of the sweep, 150 degrees
// anticlockwise from there at 0.
TEST_F(ShapesTest, PointerTrianglePixels)
{
    auto* tri = make<GS_ShapeRotateTri>("rotate tri", {"colour 0 white"});
    ASSERT_NE(tri, nullptr);
    struct Probe {
        float value;
        int x, y;
        bool covered;
    };
    const Probe probes[] = {
        {0.5f, 49, 21, true},  {0.5f, 49, 80, false}, {0, 35, 75, true},
        {0, 49, 21, false},    {1, 64, 75, true},     {0.5f, 49, 10, false},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(std::to_string(p.value) + " " + std::to_string(p.x) + "," + std::to_string(p.y));
        auto c = drawn(tri, p.value);
        const Pixel expected = p.covered ? Pixel{255, 255, 255, 255} : Pixel{0, 0, 0, 0};
        EXPECT_EQ(probe(*c, p.x, p.y), expected);
    }
    // A colour passed by the caller stands in for the slot; without either nothing is drawn.
    auto c = gs::test::makeContext(100, 100);
    gs::test::fillAll(*c, {0, 0, 0, 0});
    tri->drawShape(c.get(), {0, 0, 100, 100}, colour("red"), nullptr, 0.5f, 1);
    EXPECT_PIXEL(*c, 49, 21, 255, 0, 0, 255);
    tri->setShapeColour(0, nullptr);
    EXPECT_TRUE(blank(*drawn(tri, 0.5f)));
}

// Tick ring pixels: main and division ticks (their length a share of the outer radius), dots,
// a gradient along the ring, and counts below one tick.
TEST_F(ShapesTest, TickRingPixels)
{
    auto* ring = make<GS_ShapeTickRing>(
        "tick ring", {"colour 0 white", "numDivs 0 1", "tickWidth 0 10", "divWidth 0 90", "divLen 0 50"});
    ASSERT_NE(ring, nullptr);
    auto c = drawn(ring, 0);
    EXPECT_PIXEL(*c, 49, 19, 255, 255, 255, 255);  // main tick at 12 o'clock, radius 25..35
    EXPECT_PIXEL(*c, 49, 27, 0, 0, 0, 0);          // inside its inner end
    EXPECT_PIXEL(*c, 62, 33, 255, 255, 255, 255);  // division tick at 37.5 degrees, radius 17.5..25
    EXPECT_PIXEL(*c, 68, 26, 0, 0, 0, 0);          // no main tick there
    EXPECT_PIXEL(*c, 49, 80, 0, 0, 0, 0);          // the gap at the bottom

    // Dots of radius 5 on the 35-pixel circle.
    ring->shape = 1;
    ring->innerRadius = 70;
    ring->outerRadius = 10;
    ring->numDivs = 0;
    c = drawn(ring, 0);
    EXPECT_PIXEL(*c, 49, 14, 255, 255, 255, 255);
    EXPECT_PIXEL(*c, 50, 50, 0, 0, 0, 0);

    // A gradient gives the first tick its start and the last its end.
    ring->shape = 0;
    ring->innerRadius = 50;
    ring->outerRadius = 70;
    ring->minAngle = -90;
    ring->maxAngle = 90;
    ring->setShapeColour(0, colour("ramp"));
    c = drawn(ring, 0);
    EXPECT_PIXEL(*c, 20, 49, 255, 0, 0, 255);
    EXPECT_PIXEL(*c, 79, 49, 0, 0, 255, 255);
    // At half alpha every stop of the copy is halved, and the gradient itself is untouched.
    c = drawn(ring, 0, 0.5f);
    EXPECT_NEAR(probe(*c, 20, 49)[0], 128, 1);
    EXPECT_NEAR(probe(*c, 79, 49)[2], 128, 1);
    EXPECT_NEAR(probe(*c, 79, 49)[3], 128, 1);
    EXPECT_EQ(colour("ramp")->getStop(1)->getAlpha(), 1.0f);

    // One tick: at minAngle. Below one, or another shape value: nothing.
    ring->numTicks = 1;
    c = drawn(ring, 0);
    EXPECT_PIXEL(*c, 20, 49, 255, 0, 0, 255);
    EXPECT_PIXEL(*c, 79, 49, 0, 0, 0, 0);
    ring->numTicks = 0.5f;
    EXPECT_TRUE(blank(*drawn(ring, 0)));
    ring->numTicks = -3;
    EXPECT_TRUE(blank(*drawn(ring, 0)));
    ring->numTicks = 5;
    ring->shape = 2;
    EXPECT_TRUE(blank(*drawn(ring, 0)));
}

// The star's path: sharp corners, rounded corners, and rounded corners with bowed edges.
TEST(StarPath, PointsPerCornerAndEdge)
{
    struct Row {
        float cornerRadius, bow;
        std::int32_t count;
    };
    // A 100-pixel star (radius 50) of five points: cornerRadius 20 percent is 10 pixels.
    const Row rows[] = {{0, 1, 5}, {10, 1, 50}, {10, 1.1f, 100}, {1.5f, 1.1f, 5}, {-4, 1.1f, 5}, {1e30f, 1.1f, 100}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cornerRadius);
        vec2 points[600];
        EXPECT_EQ(makeStarPath(points, 5, 50, 50, 50, row.cornerRadius, row.bow, 0), row.count);
    }
    // Sharp corners lie on the radius, the first on the positive x axis.
    vec2 points[600];
    ASSERT_EQ(makeStarPath(points, 4, 0, 0, 10, 0, 1, 0), 4);
    EXPECT_NEAR(points[0].x, 10, 1e-4);
    EXPECT_NEAR(points[1].y, 10, 1e-4);  // clockwise on screen: the second below the centre
}

// Star pixels: the fill turns with the value; the outline in slot 1; counts from a script are
// held to what the path buffer holds.
TEST_F(ShapesTest, StarPixels)
{
    auto* star = make<GS_ShapeStar>("star shape", {"colour 0 white", "maxAngle 0 180"});
    ASSERT_NE(star, nullptr);
    auto c = drawn(star, 0);
    EXPECT_PIXEL(*c, 94, 49, 255, 255, 255, 255);  // a point on the right
    EXPECT_PIXEL(*c, 4, 49, 0, 0, 0, 0);           // a flat side on the left
    EXPECT_PIXEL(*c, 50, 50, 255, 255, 255, 255);
    c = drawn(star, 1);
    EXPECT_PIXEL(*c, 94, 49, 0, 0, 0, 0);
    EXPECT_PIXEL(*c, 5, 49, 255, 255, 255, 255);
    EXPECT_TRUE(blank(*drawn(star, 0, 0)));

    star->setShapeColour(0, nullptr);
    star->setShapeColour(1, colour("blue"));
    star->outlineWidth = 4;
    c = drawn(star, 0);
    EXPECT_PIXEL(*c, 50, 50, 0, 0, 0, 0);
    EXPECT_GT(probe(*c, 97, 49)[2], 200);

    vec2 outline[600];
    EXPECT_EQ(star->makeOutline(outline, {0, 0, 100, 100}, 600, 0), 5);
    EXPECT_EQ(star->makeOutline(outline, {0, 0, 100, 100}, 5, 0), 0);
    star->numEdges = 1e9f;
    EXPECT_EQ(star->makeOutline(outline, {0, 0, 100, 100}, 600, 0), 0);
    star->cornerRadius = 50;
    star->edgeBow = 100;
    EXPECT_FALSE(blank(*drawn(star, 0)));
    star->numEdges = -7;
    EXPECT_FALSE(blank(*drawn(star, 0)));
}

// The hexagonal bar's outline: pointed ends inside the bounds, or cut flat at the sides.
TEST(HexagonalBar, EndsFitOrAreCut)
{
    GS_ShapeHexaRect bar(nullptr, 0);
    bar.hexOut = 10;
    vec2 points[10] = {};
    ASSERT_EQ(bar.makeOutline(points, {0, 0, 100, 20}, 10, 0), 6);
    EXPECT_NEAR(points[5].x, 10 - 10 * 0.57735f, 1e-3);  // the left tip at mid-height
    EXPECT_NEAR(points[5].y, 10, 1e-3);
    EXPECT_NEAR(points[2].x, 100 - points[5].x, 1e-3);
    EXPECT_EQ(points[6], points[0]);
    ASSERT_EQ(bar.makeOutline(points, {0, 0, 100, 60}, 10, 0), 8);
    for (int i : {2, 3}) EXPECT_NEAR(points[i].x, 100, 1e-3) << i;
    for (int i : {6, 7}) EXPECT_NEAR(points[i].x, 0, 1e-3) << i;
    EXPECT_EQ(points[8], points[0]);
    EXPECT_EQ(bar.makeOutline(points, {0, 0, 100, 60}, 8, 0), 0);
    // Parallel rays: logged, the midpoint of a shared line, else the origin.
    std::string log = captureLog([&] { EXPECT_EQ(vec2RayIntersect({0, 0}, {2, 0}, {5, 0}, {1, 0}), vec2(1, 0)); });
    EXPECT_NE(log.find("GS_ShapeHexaRect !vec2RayIntersect"), std::string::npos);
    log = captureLog([&] { EXPECT_EQ(vec2RayIntersect({0, 0}, {2, 0}, {5, 3}, {1, 0}, " 4"), vec2(0, 0)); });
    EXPECT_NE(log.find("!vec2RayIntersect 4"), std::string::npos);
}

// Shadowed rectangle and hexagonal bar pixels.
TEST_F(ShapesTest, ShadowAndHexagonPixels)
{
    auto* lolli = make<GS_LolliRect>("lolli rect", {"colour 0 red", "colour 2 blue", "shadowSize 0 1", "radius 0 0"});
    ASSERT_NE(lolli, nullptr);
    // Shadow offset 15 pixels under a 90 × 90 body, with four rings fading outwards: the
    // shadow reaches the far edge only through the rings.
    auto c = drawn(lolli, 0);
    EXPECT_PIXEL(*c, 40, 40, 255, 0, 0, 255);
    // (the shadow's layers over one another round a little below opaque)
    EXPECT_GE(probe(*c, 92, 92)[3], 250);
    EXPECT_EQ(probe(*c, 92, 92)[0], 0);
    const int ring1 = probe(*c, 95, 50)[3], ring4 = probe(*c, 98, 50)[3];
    EXPECT_GT(ring4, 0);
    EXPECT_GT(ring1, ring4);
    EXPECT_LT(ring1, 255);
    EXPECT_PIXEL(*c, 5, 95, 0, 0, 0, 0);
    // Bounds below 16 pixels show no shadow.
    c = drawn(lolli, 0, 1, 15, 40);
    EXPECT_PIXEL(*c, 7, 20, 255, 0, 0, 255);
    EXPECT_TRUE(probe(*c, 14, 39)[3] == 0);
    // One pixel of offset: the shadow's layer alone, no ring beyond its half-pixel edge.
    lolli->shadowSize = 0.15f;
    c = drawn(lolli, 0);
    EXPECT_PIXEL(*c, 50, 50, 255, 0, 0, 255);
    EXPECT_NEAR(probe(*c, 99, 99)[3], 64, 2);
    // A huge script value keeps the paint bounded.
    lolli->shadowSize = 1e30f;
    EXPECT_FALSE(blank(*drawn(lolli, 0)));

    auto* bar = make<GS_ShapeHexaRect>("hexarect", {"colour 0 white", "hexOut 0 20"}, "bar");
    ASSERT_NE(bar, nullptr);
    std::string log;
    c = gs::test::makeContext(100, 20);
    gs::test::fillAll(*c, {0, 0, 0, 0});
    log = captureLog([&] { bar->draw(c.get(), {0, 0, 100, 20}, 0, 0, 0, 0, 1); });
    EXPECT_PIXEL(*c, 50, 10, 255, 255, 255, 255);
    EXPECT_PIXEL(*c, 1, 1, 0, 0, 0, 0);
    EXPECT_PIXEL(*c, 98, 18, 0, 0, 0, 0);
    EXPECT_NE(log.find("painting GS_ShapeHexaRect: 0.00 0.00 100.00 20.00"), std::string::npos) << log;
    EXPECT_EQ(captureLog([&] { bar->draw(c.get(), {0, 0, 100, 20}, 0, 0, 0, 0, 1); }), "");
}

// A knob drawing the skin's three shapes: the ticks behind, the value arc growing and the
// pointer triangle turning with its value.
TEST_F(ShapesTest, AKnobTurnsItsPointerAndGrowsItsArc)
{
    parse(R"(GRAPHIC name='ticks' path='0' type='tick ring'
GR_PROPERTY graphic='ticks' name='colour' id='0' value='green'
GR_PROPERTY graphic='ticks' name='tickWidth' id='0' value='10'
GRAPHIC name='arc' path='0' type='circ'
GR_PROPERTY graphic='arc' name='colour' id='0' value='red'
GR_PROPERTY graphic='arc' name='colour' id='2' value='red'
GR_PROPERTY graphic='arc' name='radius' id='0' value='0.3'
GR_PROPERTY graphic='arc' name='radius' id='1' value='0.45'
GR_PROPERTY graphic='arc' name='radius' id='2' value='0.3'
GR_PROPERTY graphic='arc' name='radius' id='3' value='0.45'
GRAPHIC name='pointer' path='0' type='rotate tri'
GR_PROPERTY graphic='pointer' name='colour' id='0' value='white'
CONTROL type='Knob' name='K' bounds='0 0 100 100' parent='root'
PROPERTY control='K' name='graphics' id='0' value='ticks'
PROPERTY control='K' name='graphics' id='1' value='arc'
PROPERTY control='K' name='graphics' id='2' value='pointer'
PROPERTY control='K' name='pointerNeedsRotation' id='0' value='NO'
)");
    auto* knob = dynamic_cast<GS_View_Knob*>(findChildByName(viewMan->getSetupRoot(), "K"));
    ASSERT_NE(knob, nullptr);
    struct Row {
        float value;  // of the knob's own range 0..100
        int x, y;
        Pixel expected;
    };
    const Row rows[] = {
        {0, 78, 41, {0, 255, 0, 255}},      // the tick at 75 degrees
        {0, 35, 75, {255, 255, 255, 255}},  // pointer 150 degrees anticlockwise from the top
        {0, 49, 13, {0, 0, 0, 0}},          // no arc at the top yet
        {50, 49, 21, {255, 255, 255, 255}}, // pointer straight up
        {100, 64, 75, {255, 255, 255, 255}},
        {100, 49, 13, {255, 0, 0, 255}},    // the arc has passed the top
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        captureLog([&] { knob->setParameterValue(0, &row.value); });
        auto c = gs::test::makeContext(100, 100);
        gs::test::fillAll(*c, {0, 0, 0, 0});
        captureLog([&] { knob->draw(c.get()); });
        const Pixel got = probe(*c, row.x, row.y);
        EXPECT_EQ(got, row.expected) << row.x << "," << row.y << " is " << got[0] << "," << got[1] << "," << got[2]
                                     << "," << got[3];
    }
}

// Counts a script may set far beyond the table keep one paint bounded (and negative division
// counts do not divide by zero).
TEST_F(ShapesTest, HugeOrNegativeCountsStayBounded)
{
    auto* ring = make<GS_ShapeTickRing>(
        "tick ring", {"colour 0 white", "tickWidth 0 10", "numTicks 0 100000000", "numDivs 0 -5"});
    ASSERT_NE(ring, nullptr);
    // The ticks either side of 12 o'clock overlap there (source-over of two opaque layers).
    EXPECT_GE(probe(*drawn(ring, 0), 49, 19)[3], 254);
    ring->numDivs = 1e9f;
    EXPECT_GE(probe(*drawn(ring, 0), 49, 19)[3], 254);
}

}  // namespace
