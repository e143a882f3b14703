// The Display: which press opens a menu and which drags, the value menus (hidden names,
// upside-down order, masks), drags by pixels or by normed travel, click-stepping, painting
// into neighbours, the wheel, what it draws, the hover text, the meter, the client pane that
// follows the value, the edit menu, its records in GUI Scripts, and as a parameter-select
// Display its modulation menu and its beam.
#include "GS_View/Controls/text/GS_View_Display.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/GS_View/HeadlessViewMan.h"
#include "tests/GS_View/PropertyRows.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::RecordingGraphic;
using gs::test::contains;
using gs::test::MenuEntry;
using gs::test::kAllLayers;
using GS_Modifiers::kControl;
// Command number of the value menu's entries: each value entry's id is GS_MenuItemId::of(value
// index, kChoose), as the menu tests check.
constexpr std::int32_t kChoose = 23;

using DisplayView = gs::test::FakeView;

// A 400 by 400 headless view manager that also records the MIDI learn requests the Display sends.
class DisplayViewMan : public gs::test::HeadlessViewMan {
public:
    explicit DisplayViewMan(GS_View_Interface* view) : HeadlessViewMan(view, 400, 400) {}
    // setupRoot stays null until buildRoots runs; pane() and the beam tests add their controls to
    // it.
    void buildRoots() { setupRoot = buildEditorRoots(); }
    // MIDI learn as the Display asks for it: +index to learn, -index - 1 to unlearn.
    void startMidiLearn(std::int32_t parameterIndex) override { learnCalls.push_back(parameterIndex); }
    // Folding unlearn into negative numbers keeps the two calls apart in one list: index 0
    // unlearns as -1 and index 2 as -3, while learn calls stay at zero or above.
    void midiUnlearn(std::int32_t parameterIndex) override { learnCalls.push_back(-parameterIndex - 1); }
    GS_ViewControl* setupRoot = nullptr;
    std::vector<std::int32_t> learnCalls;
};

// A container with a number of layers that records the layers it is asked to show.
class LayeredPane : public GS_ViewControl {
public:
    // The layer count is narrowed to uint8_t, so it only works for small counts such as the 1 to 4
    // layers used here.
    LayeredPane(GS_ViewMan* viewMan, std::int32_t layers) : GS_ViewControl(viewMan, GS_Rect{0, 0, 20, 20})
    {
        container = true;
        initialize(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
        numLayers = static_cast<std::uint8_t>(layers);
    }
    const char* getTypeName() override { return "LayeredPane"; }
    // Every call is recorded, so the shown list proves the Display calls setLayer only when the
    // layer actually changes, not on each value write.
    void setLayer(std::int32_t layer) override
    {
        currentLayer = static_cast<std::uint8_t>(layer);
        shown.push_back(layer);
    }
    std::vector<std::int32_t> shown;
};

// A modulation target: one float port; it records the focus frames it draws.
class TargetProbe : public GS_ViewControl {
public:
    // The single port lets connectParameterPort attach a parameter, which is what the beam looks
    // at to decide whether this control is a target.
    TargetProbe(GS_ViewMan* viewMan, const GS_Rect& bounds) : GS_ViewControl(viewMan, bounds)
    {
        initialize(0, 1, kPorts, 0, nullptr, 0, nullptr, 0, nullptr, false);
    }
    const char* getTypeName() override { return "TargetProbe"; }
    // Counts calls only; the beam test expects exactly one focus frame after one drawOnTop over a
    // marked target.
    void drawFocusFrame(GS_Context*, bool, GS_Colour*, GS_Colour*) override { ++focusFrames; }
    std::int32_t focusFrames = 0;

private:
    // Static constexpr arrays are implicitly inline since C++17, so no out-of-class definition is
    // needed.
    static constexpr std::int32_t kFloat[] = {1};
    static constexpr GS_ViewControl_PortDescriptor kPorts[] = {{0, "Value", 1, kFloat}};
};

// Numbered message kPreferencesChanged as the host sees it.
struct PaneSwitchListener : GS_Object {
    // Any other message is ignored, so count tells how many pane switches were announced.
    void receiveMessage(GS_Object*, GS_Message message, std::int32_t, void*) override
    {
        if (message == GS_Message::kPreferencesChanged) ++count;
    }
    std::int32_t count = 0;
};

// A context that also records lines, circle outlines and the colour each is drawn in.
class BeamContext : public gs::test::RecordingContext {
public:
    // Lines use a and b as endpoints; rings reuse the struct with the centre in a and the radius
    // in b.x.
    struct Stroke {
        vec2 a, b;
        float width;
        std::uint32_t colour;
    };
    // Packs the colour before forwarding, so the base recorder still sees every call and later
    // strokes and texts are tagged with it.
    void setColour(GS_Colour* c) override
    {
        const auto rgba = c->getRGBA();
        colour = packed(rgba[0], rgba[1], rgba[2], rgba[3]);
        RecordingContext::setColour(c);
    }
    void setColourPacked(std::uint32_t rgba) override
    {
        colour = rgba;
        RecordingContext::setColourPacked(rgba);
    }
    // Not forwarded to the base class: lines are recorded only here.
    void drawLine(const vec2& a, const vec2& b, float width) override { lines.push_back({a, b, width, colour}); }
    // Tags each text with the colour current when it is drawn, which is how the inactive colour
    // test reads the text colour.
    void drawText(const char* text, const GS_Rect& r, std::int32_t h, std::int32_t v) override
    {
        textColours.push_back(colour);
        RecordingContext::drawText(text, r, h, v);
    }
    void strokeCircle(const vec2& c, float radius, float width) override
    {
        // b.y stays 0; the beam test reads the radius back from b.x.
        rings.push_back({c, {radius, 0}, width, colour});
    }
    static std::uint32_t packed(float r, float g, float b, float a)
    {
        // Each channel is rounded to 0 to 255, so (1, 0, 0, 1) packs to 0xFF0000FF, red in the top
        // byte and alpha in the lowest.
        auto byte = [](float f) { return static_cast<std::uint32_t>(std::lround(f * 255)); };
        return byte(r) << 24 | byte(g) << 16 | byte(b) << 8 | byte(a);
    }
    // Zero until the Display sets a colour; strokes drawn before that are tagged 0.
    std::uint32_t colour = 0;
    std::vector<Stroke> lines;
    std::vector<Stroke> rings;
    std::vector<std::uint32_t> textColours;
};

// Fixture for the Display tests: parameters are added to the fake view first, then the editor is
// started and Displays are placed on it.
class DisplayTest : public gs::test::ControlFixture<DisplayView, DisplayViewMan> {
protected:
    // An integer parameter of that range at `value`, with value names when given.
    std::int32_t integer(float lo, float hi, float value, std::vector<std::string> names = {}, std::uint32_t flags = 0,
                         const char* shortName = "I", float defaultValue = 0)
    {
        // Parameters must exist before start() builds the editor; this check reports the misuse
        // but does not stop the test.
        EXPECT_FALSE(viewMan) << "parameters come before the editor";
        const std::int32_t p = view->addParameter(module, shortName, shortName, 0, lo, hi, value, flags);
        // The default value is what a double click returns to after a drag and what
        // invisibleDefault and on-off feedback compare against.
        view->record(p).defaultValue = defaultValue;
        // Without names the parameter has no value table, and the menu and the text show plain
        // numbers.
        if (!names.empty()) view->names[p] = std::move(names);
        return p;
    }

    // Defaults to a 64 by 12 Display at (100, 100); a bound of -1 leaves it without any parameter,
    // as the loose Display test needs.
    GS_View_Display* display(GS_Rect rect = {100, 100, 64, 12}, std::int32_t bound = -1,
                             std::vector<std::pair<const char*, const char*>> properties = {})
    {
        return place<GS_View_Display>("Display", rect, bound, properties);
    }

    LayeredPane* pane(const char* name, std::int32_t layers)
    {
        // The pane needs the editor, so the editor is started here; parameters must therefore be
        // added before the first pane.
        start();
        auto* p = new LayeredPane(viewMan.get(), layers);
        p->setName(name);
        // Added on every layer so the pane stays reachable whatever layer the root shows.
        viewMan->setupRoot->addChildControl(p, kAllLayers, false);
        return p;
    }

    // The titles of the last menu's entries in menu `menu`, separators and submenus left out.
    std::vector<std::string> titles(std::int32_t menu = 0)
    {
        // Entries flagged 0x90000 are dropped; it includes 0x10000, the bit submenu() reads as "is
        // a submenu".
        std::vector<std::string> out;
        for (const MenuEntry& e : viewMan->lastMenu)
            if (e.menu == menu && (e.flags & 0x90000) == 0) out.push_back(e.title);
        return out;
    }
    // Returns the first entry with that title, or nullptr when none has it, so a title that
    // appears twice resolves to its first place.
    const MenuEntry* entry(const std::string& title)
    {
        for (const MenuEntry& e : viewMan->lastMenu)
            if (e.title == title) return &e;
        return nullptr;
    }
};

// --- the control and its table ---------------------------------------------------------------------

TEST_F(DisplayTest, TheRegistryMakesADisplayWithItsPortsSlotsAndDefaultSize)
{
    start();
    GS_ViewControl* made = nullptr;
    // Logging is captured so creation output does not reach the test log.
    captureLog([&] { made = viewMan->createControl("Display", nullptr); });
    auto* d = dynamic_cast<GS_View_Display*>(made);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->getTypeName(), "Display");
    // rfind at position 0 is a starts-with check: the generated name begins with "Display ".
    EXPECT_EQ(std::string(d->getName()).rfind("Display ", 0), 0u) << d->getName();
    EXPECT_FLOAT_EQ(d->getBounds()->width, 64);
    EXPECT_FLOAT_EQ(d->getBounds()->height, 12);
    ASSERT_EQ(d->getNumPorts(), 3);
    EXPECT_STREQ(d->getPortDescriptor(0)->name, "integer");
    EXPECT_STREQ(d->getPortDescriptor(1)->name, "meter");
    EXPECT_STREQ(d->getPortDescriptor(2)->name, "target");
    ASSERT_EQ(d->getNumColours(), 4);
    EXPECT_STREQ(d->getColourSlotName(3), "TextInactive");
    ASSERT_EQ(d->getNumGraphics(), 2);
    EXPECT_STREQ(d->getGraphicSlotName(1), "DisplayValue");
    // The Display takes wheel gestures and can be MIDI learned, which the wheel and MIDI learn
    // tests rely on.
    EXPECT_TRUE(d->wantsWheelGestures());
    EXPECT_TRUE(d->isMidiLearnable());
    EXPECT_FLOAT_EQ(d->getMinimum(), 0);
    EXPECT_FLOAT_EQ(d->getMaximum(), 16);
    captureLog([&] { delete made; });
}

TEST_F(DisplayTest, ThePropertyTable)
{
    GS_View_Display* d = display();
    // Must have room for every row: ten are filled, with space for sixteen.
    GS_PropertyDescriptor table[16];
    ASSERT_EQ(d->getProperties(table), 10);
    using enum GS_PropertyKind;
    gs::test::expectPropertyRows(table, {
        {"FontSize", kFloat, 7, 100, 9},           {"FontVOffset", kFloat, -20, 20, -2},
        {"FontAlignment", kInteger, 0, 2, 1},        {"FontVAlignment", kInteger, 0, 2, 1},
        {"Value Menu upside down", kBool, 0, 1, 0}, {"Sort Menu alphabetically", kBool, 0, 1, 0},
        {"normedMouseTravel", kInteger, 0, 100, 0},  {"inactiveValue", kInteger, -100, 100, 0},
        {"only On-Off Feedback", kBool, 0, 1, 0}, {"Drag Mode", kInteger, 0, 2, 0},
    });
    // Drag Mode covers the three modes 0 to 2; index 1 is "force drag" and the slot after the last
    // mode is empty.
    EXPECT_STREQ(table[9].enumerationNames[1].c_str(), "force drag");
    EXPECT_STREQ(table[9].enumerationNames[3].c_str(), "");
}

// --- presses ------------------------------------------------------------------------------------------

// A plain click opens the value menu or starts a drag, by span and drag mode.
TEST_F(DisplayTest, APlainClickOpensTheValueMenuOrStartsADrag)
{
    // Each case gives a span (minimum 0 to hi), parameter flags, further flags and properties, and
    // whether a plain press opens the menu.
    const struct {
        const char* why;
        float hi;
        std::uint32_t flags, moreFlags;
        std::vector<std::pair<const char*, const char*>> properties;
        bool menu;
    } cases[] = {
        {"span 49: the menu", 49, 0, 0, {}, true},
        {"span 50: a drag", 50, 0, 0, {}, false},
        {"forceDrag on a small range", 10, 0, 0, {{"forceDrag", "no matter"}}, false},
        {"Drag Mode force menu on a large range", 100, 0, 0, {{"Drag Mode", "force menu"}}, true},
        {"a source selector above 10 values forces the menu", 100, GS_ParamFlags::sourceSelector, 0, {}, true},
        {"a source selector of 10 values keeps auto", 10, GS_ParamFlags::sourceSelector, 0, {{"forceDrag", "x"}}, false},
        {"the value-menu flag forces the menu", 100, 0, 4, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case starts from a new view and editor so menus run and writes do not carry over.
        fresh();
        const std::int32_t p = integer(0, c.hi, 5, {}, c.flags);
        // Further flag 4 is the value-menu flag that forces the menu even on a range of 100.
        view->record(p).moreFlags = c.moreFlags;
        GS_View_Display* d = display({100, 100, 64, 12}, p, c.properties);
        // Press, drag 10 pixels up, release: a menu consumes the press, a drag raises the value.
        press(110, 105);
        dragTo(110, 95);
        release(110, 95);
        EXPECT_EQ(viewMan->menusRun, c.menu ? 1 : 0);
        EXPECT_EQ(d->isDragEngaged(), !c.menu);
        // A drag from 5 moves up by 10 to 15, capped at the maximum: the span 10 cases end at
        // min(15, 10) = 10; menu cases keep 5.
        EXPECT_FLOAT_EQ(value(p), c.menu ? 5 : std::min(15.0f, c.hi)) << "a drag of 10 pixels up";
    }
}

// The context menu lists the values below a span of 40, or with iterate on.
TEST_F(DisplayTest, TheContextMenuListsTheValuesOnlyForSmallRangesOrWithIterate)
{
    // Span 39 lists the values, span 40 does not, unless iterate is on.
    const struct {
        float hi;
        bool iterate, listed;
    } cases[] = {{39, false, true}, {40, false, false}, {40, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hi << (c.iterate ? " iterate" : ""));
        fresh();
        const std::int32_t p = integer(0, c.hi, 3);
        GS_View_Display* d = display({100, 100, 64, 12}, p);
        if (c.iterate) d->setProperty("iterate", 0, "yes");
        // A control-click opens the context menu instead of the value menu or a drag.
        press(110, 105, kControl);
        ASSERT_EQ(viewMan->menusRun, 1);
        const MenuEntry* three = entry("3");
        EXPECT_EQ(three != nullptr, c.listed);
        if (three != nullptr) {
            EXPECT_EQ(three->id, GS_MenuItemId::of(3, kChoose).value);
            // Flag 0x40000 is the check mark; the parameter stands at 3, so entry "3" carries it.
            EXPECT_NE(three->flags & 0x40000, 0u) << "the current value is checked";
        }
        // The parameter's own entries such as "Lock" follow the values whether or not they are
        // listed.
        EXPECT_NE(entry("Lock"), nullptr) << "the parameter's own entries follow";
        EXPECT_FALSE(d->isDragEngaged());
    }
}

// Choosing a value sets minimum + its place once; choosing the shown value again does nothing
// unless the parameter asks for repeats (flag bit 31, which also drops the check marks).
TEST_F(DisplayTest, ChoosingAValueSetsItOnceUnlessTheParameterAsksForRepeats)
{
    // Range 1 to 3 named x, y, z: choosing "z" (place 2) sets 1 + 2 = 3.
    const std::int32_t p = integer(1, 3, 1, {"x", "y", "z"});
    // Flag 0x80000000 is bit 31, the parameter's request to have repeated values sent.
    const std::int32_t repeats = integer(0, 2, 0, {"a", "b", "c"}, 0x80000000u, "R");
    display({100, 100, 64, 12}, p);
    display({100, 200, 64, 12}, repeats);

    // The headless chooser picks the entry titled "z" as soon as a menu runs.
    viewMan->chooser = gs::test::HeadlessViewMan::choose("z");
    std::string log = press(110, 105);
    EXPECT_FLOAT_EQ(value(p), 3);
    EXPECT_TRUE(contains(log, "ParameterValueSet ( 0, &inValue ); 3.00"));
    const std::size_t writes = view->writes.size();
    // Choosing "z" again while 3 is shown must send nothing, neither a write nor a log line.
    log = press(110, 105);
    EXPECT_EQ(view->writes.size(), writes) << "the value shown already";
    EXPECT_FALSE(contains(log, "ParameterValueSet"));

    viewMan->chooser = gs::test::HeadlessViewMan::choose("a");
    press(110, 205);
    // A repeating parameter gets no check marks, so no entry may carry 0x40000.
    for (const MenuEntry& e : viewMan->lastMenu) EXPECT_EQ(e.flags & 0x40000, 0u) << e;
    // "a" is the current value 0, yet it is written again: exactly one more write than before.
    EXPECT_EQ(view->writes.size(), writes + 1) << "repeats are sent";
}

// "#hidden" names are left out of the menu but drawn; upside down lists from the top with the
// same ids.
TEST_F(DisplayTest, HiddenNamesStayOutOfTheMenuAndUpsideDownKeepsTheIds)
{
    // Value 1 is the hidden name, so the menu skips it while draw still shows it.
    const std::int32_t p = integer(0, 2, 1, {"a", "#hidden", "c"});
    GS_View_Display* d = display({100, 100, 64, 12}, p);
    press(110, 105);
    EXPECT_EQ(titles(), (std::vector<std::string>{"a", "c"}));
    // Ids keep each value's place in the table: "c" keeps index 2 although it is the second entry
    // shown.
    EXPECT_EQ(viewMan->lastMenu[0].id, GS_MenuItemId::of(0, kChoose).value);
    EXPECT_EQ(viewMan->lastMenu[1].id, GS_MenuItemId::of(2, kChoose).value);

    // Upside down reverses the listing only; the ids below still carry 2 and 0.
    d->setProperty("Value Menu upside down", 0, "YES");
    press(110, 105);
    EXPECT_EQ(titles(), (std::vector<std::string>{"c", "a"}));
    EXPECT_EQ(viewMan->lastMenu[0].id, GS_MenuItemId::of(2, kChoose).value);
    EXPECT_EQ(viewMan->lastMenu[1].id, GS_MenuItemId::of(0, kChoose).value);

    gs::test::RecordingContext context;
    d->draw(&context);
    ASSERT_EQ(context.texts.size(), 1u);
    EXPECT_EQ(context.texts[0].text, "#hidden");
}

// The value mask in use: disabled values are not offered and the wheel passes over them.
TEST_F(DisplayTest, MaskedValuesAreNotOfferedAndTheWheelSkipsThem)
{
    // Bit i of the mask enables value i: 0b100101 enables 0, 2 and 5, so a step up from 2 passes 3
    // and 4 to reach 5.
    const struct {
        const char* why;
        std::uint32_t mask;
        float start, delta, expected;
    } cases[] = {
        {"up to the next enabled value", 0b100101, 0, 1, 2},
        {"over two disabled values", 0b100101, 2, 1, 5},
        {"down", 0b100101, 5, -1, 2},
        {"at the top", 0b100101, 5, 1, 5},
        {"nothing enabled before the end stays put", 0b000101, 2, 1, 2},
        {"nothing enabled before the start stays put", 0b100100, 2, -1, 2},
        {"a large turn is one step", 0b111111, 1, 7, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        const std::int32_t p = integer(0, 5, c.start);
        // The mask is given together with its set flag, in the parameter's first mask word.
        view->record(p).sourceMaskSet = true;
        view->record(p).sourceMask[0] = c.mask;
        display({100, 100, 64, 12}, p);
        wheel(110, 105, c.delta);
        EXPECT_FLOAT_EQ(value(p), c.expected);
    }
    // This press runs on the last case's editor, whose mask enables all six values, so all are
    // listed.
    press(110, 105);
    EXPECT_EQ(titles(), (std::vector<std::string>{"0", "1", "2", "3", "4", "5"}));
    fresh();
    const std::int32_t p = integer(0, 5, 0);
    view->record(p).sourceMaskSet = true;
    view->record(p).sourceMask[0] = 0b100101;
    display({100, 100, 64, 12}, p);
    press(110, 105);
    // With the mask 0b100101 only 0, 2 and 5 are offered.
    EXPECT_EQ(titles(), (std::vector<std::string>{"0", "2", "5"}));
}

TEST_F(DisplayTest, TheWheelMakesOneUndoRecordAndLeavesRepeatingParametersAlone)
{
    const std::int32_t p = integer(0, 5, 2);
    const std::int32_t repeats = integer(0, 5, 2, {}, 0x80000000u, "R");
    display({100, 100, 64, 12}, p);
    display({100, 200, 64, 12}, repeats);
    // Two turns of one each step 2 to 4 and, per the check below, form one wheel undo group.
    wheel(110, 105, 1);
    wheel(110, 105, 1);
    EXPECT_FLOAT_EQ(value(p), 4);
    EXPECT_TRUE(viewMan->isWheelUndoGroup());
    // A parameter with bit 31 set ignores the wheel and stays at 2.
    wheel(110, 205, 1);
    EXPECT_FLOAT_EQ(value(repeats), 2);
}

// Drags: one step per pixel, or the whole range over normedMouseTravel percent of the root's
// height; up raises, the value stops at the ends, small moves add up.
TEST_F(DisplayTest, DragsMoveByPixelsOrByTheNormedTravel)
{
    // Each case lists pointer positions in pixels above the press point; the value reflects only
    // where the last one ends.
    const struct {
        const char* why;
        const char* travel;
        float start;
        std::vector<float> pixelsUp;
        float expected;
    } cases[] = {
        {"a step per pixel, up raises", "0", 50, {10}, 60},
        {"down lowers", "0", 50, {-10}, 40},
        {"stops at the maximum", "0", 50, {80}, 100},
        {"stops at the minimum", "0", 50, {-80}, 0},
        {"200 pixels of a 400 root sweep the range at 50 %", "50", 0, {200}, 100},
        {"small moves add up", "50", 0, {1, 2, 3, 4}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        const std::int32_t p = integer(0, 100, c.start);
        GS_View_Display* d = display({100, 220, 64, 12}, p, {{"normedMouseTravel", c.travel}});
        // The normed travel reads the root's height while dragging, so it is set before the press;
        // 50 % of 400 is 200 pixels for the whole range.
        viewMan->getRootControl()->placementBounds().height = 400;
        // y 225 lies inside the Display, which spans 220 to 232.
        press(110, 225);
        for (float up : c.pixelsUp) dragTo(110, 225 - up);
        release(110, 225 - c.pixelsUp.back());
        EXPECT_FLOAT_EQ(value(p), c.expected);
        EXPECT_TRUE(d->isDragEngaged());
    }
}

// With iterate a click steps the value, past the maximum back to the minimum; a double click
// steps too. A Display that has been dragged goes back to its default on a double click.
TEST_F(DisplayTest, ClicksStepWithIterateAndDoubleClicksResetAfterADrag)
{
    // Three named values starting at 1, so two clicks reach the maximum and wrap: 1, 2, then 0.
    const std::int32_t stepped = integer(0, 2, 1, {"a", "b", "c"});
    // Starts at 50 with default 30, so a reset is visible as a change to 30.
    const std::int32_t dragged = integer(0, 100, 50, {}, 0, "D", 30);
    display({100, 100, 64, 12}, stepped, {{"iterate", "yes"}});
    display({100, 200, 64, 12}, dragged);
    click(110, 105);
    EXPECT_FLOAT_EQ(value(stepped), 2);
    click(110, 105);
    EXPECT_FLOAT_EQ(value(stepped), 0);
    // With iterate a double click steps like a click, 0 to 1, rather than resetting.
    doubleClick(110, 105);
    EXPECT_FLOAT_EQ(value(stepped), 1);

    // Before any drag a double click leaves the value where it is.
    doubleClick(110, 205);
    EXPECT_FLOAT_EQ(value(dragged), 50) << "no drag yet";
    press(110, 205);
    // Five pixels up at one step per pixel: 50 to 55.
    dragTo(110, 200);
    release(110, 200);
    EXPECT_FLOAT_EQ(value(dragged), 55);
    doubleClick(110, 205);
    EXPECT_FLOAT_EQ(value(dragged), 30);
}

// Dragging from an iterating Display paints its value into neighbours of the same parent, size,
// range and first letter of the short name.
TEST_F(DisplayTest, DraggingAnIteratingDisplayPaintsItsValueIntoEqualNeighbours)
{
    // Only b matches a in parent, size 20 by 12, range 0 to 3 and first letter "I"; each other one
    // breaks one of these.
    const std::int32_t a = integer(0, 3, 1, {}, 0, "Ia");
    const std::int32_t b = integer(0, 3, 0, {}, 0, "Ib");
    const std::int32_t otherLetter = integer(0, 3, 0, {}, 0, "Xc");
    const std::int32_t otherRange = integer(0, 4, 0, {}, 0, "Id");
    const std::int32_t otherSize = integer(0, 3, 0, {}, 0, "Ie");
    display({100, 100, 20, 12}, a, {{"iterate", "yes"}});
    display({120, 100, 20, 12}, b);
    display({140, 100, 20, 12}, otherLetter);
    display({160, 100, 20, 12}, otherRange);
    display({180, 100, 20, 14}, otherSize);
    // The press on the iterating Display first steps its own value from 1 to 2.
    press(105, 105);
    EXPECT_FLOAT_EQ(value(a), 2);
    // The drag crosses every neighbour in turn, and only the equal one takes the value 2.
    for (float x : {125.0f, 145.0f, 165.0f, 185.0f}) dragTo(x, 105);
    release(185, 105);
    EXPECT_FLOAT_EQ(value(b), 2);
    EXPECT_FLOAT_EQ(value(otherLetter), 0);
    EXPECT_FLOAT_EQ(value(otherRange), 0);
    EXPECT_FLOAT_EQ(value(otherSize), 0);
}

// Without a parameter nothing happens (hover answers yes); a range without span ignores presses.
TEST_F(DisplayTest, WithoutAParameterOrSpanInputIsIgnored)
{
    // Minimum equals maximum, a span of zero.
    const std::int32_t flat = integer(3, 3, 3);
    GS_View_Display* loose = display({100, 100, 64, 12});
    display({100, 200, 64, 12}, flat);
    vec2 at{110, 105};
    // Without a parameter mouseDown declines, with or without control.
    EXPECT_FALSE(loose->mouseDown(&at, 0));
    EXPECT_FALSE(loose->mouseDown(&at, kControl));
    // Hover still accepts, although nothing else reacts.
    EXPECT_TRUE(loose->mouseEnter(&at));
    wheel(110, 105, 1);
    doubleClick(110, 105);
    press(110, 205);
    press(110, 205, kControl);
    // No menu and no write came from any of the presses, the wheel or the double click above.
    EXPECT_EQ(viewMan->menusRun, 0);
    EXPECT_TRUE(view->writes.empty());
}

// --- what it shows -------------------------------------------------------------------------------------

TEST_F(DisplayTest, TheHoverAndEveryChangeNameTheValue)
{
    // The text is the name at value minus minimum: 2 - 1 = 1 gives "mid".
    const std::int32_t p = integer(1, 3, 2, {"low", "mid", "high"});
    // A parameter flagged hidden refuses the hover.
    const std::int32_t hidden = integer(0, 3, 2, {}, GS_ParamFlags::hidden, "H");
    // Range 0 to 5000 has too many values for a name table, so the text is a rounded number.
    const std::int32_t plain = integer(0, 5000, 120, {}, 0, "P");
    GS_View_Display* d = display({100, 100, 64, 12}, p);
    GS_View_Display* h = display({100, 200, 64, 12}, hidden);
    GS_View_Display* big = display({100, 300, 64, 12}, plain);
    // Info slot 0 is shared: the hover fills it and later value changes of any Display rewrite its
    // text.
    GS_displayInfo* info = viewMan->getDisplayInfo(0);
    vec2 at{110, 105};
    EXPECT_TRUE(d->mouseEnter(&at));
    EXPECT_EQ(info->object, view->getModuleInfo(module));
    EXPECT_STREQ(info->name, "I");
    EXPECT_STREQ(info->text, "mid");
    EXPECT_FALSE(h->mouseEnter(&at));

    float v = 3;
    // changeParameterValue updates the hover text: 3 - 1 = 2 names "high".
    captureLog([&] { d->changeParameterValue(0, &v); });
    EXPECT_STREQ(info->text, "high");
    v = 9;
    // 9 lies outside the three names, so the text is empty.
    captureLog([&] { d->changeParameterValue(0, &v); });
    EXPECT_STREQ(info->text, "") << "no name outside the table";
    v = 250.6f;
    // 250.6 rounds to 251.
    captureLog([&] { big->changeParameterValue(0, &v); });
    EXPECT_STREQ(info->text, "251") << "too many values for a table: the rounded number";
}

// What draw shows for each state.
TEST_F(DisplayTest, DrawingFollowsTheFlagsTheGraphicsAndTheTable)
{
    // Each case gives the value, the properties, whether a value graphic is set, and the texts and
    // frames expected from both graphics.
    const struct {
        const char* why;
        float value;
        std::vector<std::pair<const char*, const char*>> properties;
        bool valueGraphic;
        std::vector<std::string> texts;
        std::vector<float> backgroundFrames, valueFrames;
    } cases[] = {
        {"the value's name", 2, {}, false, {"c"}, {1}, {}},
        {"invisibleDefault at the default: nothing", 1, {{"invisibleDefault", "yes"}}, false, {}, {}, {}},
        {"invisibleDefault elsewhere", 2, {{"invisibleDefault", "yes"}}, false, {"c"}, {1}, {}},
        {"the value graphic instead of text", 3, {}, true, {}, {1}, {0.75f}},
        {"on-off feedback at the default", 1, {{"only On-Off Feedback", "YES"}}, true, {}, {1}, {0}},
        {"on-off feedback elsewhere", 3, {{"only On-Off Feedback", "YES"}}, true, {}, {1}, {1}},
        {"on-off feedback without graphic draws no text", 3, {{"only On-Off Feedback", "YES"}}, false, {}, {1}, {}},
        {"outside the table: no text", 7, {}, false, {}, {1}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        // Five names for 0 to 4 and default 1.
        const std::int32_t p = integer(0, 4, c.value, {"a", "b", "c", "d", "e"}, 0, "I", 1);
        GS_View_Display* d = display({100, 100, 64, 12}, p, c.properties);
        // Slot 0 takes the background graphic, slot 1 the value graphic ("DisplayValue").
        auto* background = new RecordingGraphic(viewMan.get(), 0);
        viewMan->addGraphic(background);
        d->setGraphic(background, 0);
        RecordingGraphic* shown = nullptr;
        if (c.valueGraphic) {
            shown = new RecordingGraphic(viewMan.get(), 0);
            viewMan->addGraphic(shown);
            d->setGraphic(shown, 1);
        }
        float v = c.value;
        // Set through the port so draw reflects the case's value.
        captureLog([&] { d->setParameterValue(0, &v); });
        gs::test::RecordingContext context;
        d->draw(&context);
        std::vector<std::string> texts;
        for (const auto& t : context.texts) texts.push_back(t.text);
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(background->frames, c.backgroundFrames);
        if (shown != nullptr) {
            EXPECT_EQ(shown->frames, c.valueFrames);
        }
        if (!context.texts.empty()) {
            // The Display's top is 100 and the default FontVOffset is -2, so the text rect starts
            // at 98.
            EXPECT_FLOAT_EQ(context.texts[0].rect.y, 98) << "moved by the vertical offset";
        }
    }
}

// The text is drawn in "Text" (opaque black without it), and in "TextInactive" while the value
// is the inactive value.
TEST_F(DisplayTest, TheInactiveValueHasItsOwnTextColour)
{
    // Range -2 to 2 with names, and inactiveValue -1 below.
    const std::int32_t p = integer(-2, 2, 0, {"a", "b", "c", "d", "e"});
    GS_View_Display* d = display({100, 100, 64, 12}, p, {{"inactiveValue", "-1"}});
    const struct {
        float value;
        bool textColour, inactiveColour;
        std::uint32_t expected;
    } cases[] = {
        {0, false, false, 0x000000FFu}, {-1, false, false, 0x000000FFu}, {0, true, true, 0x102030FFu},
        {-1, true, true, 0xA0B0C0FFu},  {-1, false, true, 0xA0B0C0FFu},
    };
    auto* text = new GS_Colour(viewMan.get(), "text", 0x102030FFu);
    auto* inactive = new GS_Colour(viewMan.get(), "inactive", 0xA0B0C0FFu);
    viewMan->addColour(text);
    viewMan->addColour(inactive);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " " << c.textColour << c.inactiveColour);
        captureLog([&] {
            // Slot 2 is "Text" and slot 3 "TextInactive"; nullptr clears a slot so each case
            // starts from exactly its own colours.
            d->setColour(c.textColour ? text : nullptr, 2);
            d->setColour(c.inactiveColour ? inactive : nullptr, 3);
            float v = c.value;
            d->setParameterValue(0, &v);
        });
        // BeamContext records the colour in force at each text.
        BeamContext context;
        d->draw(&context);
        ASSERT_EQ(context.textColours.size(), 1u);
        EXPECT_EQ(context.textColours[0], c.expected);
    }
}

// The run menu's own MIDI entries (command 5, arguments 200 and 201) reach the view manager.
TEST_F(DisplayTest, MidiLearnEntriesReachTheViewManager)
{
    const std::int32_t p = integer(0, 3, 0);
    GS_View_Display* d = display({100, 100, 64, 12}, p);
    vec2 at{110, 105};
    // Argument 200 asks to learn, 201 to unlearn, and 7 is neither, so it leaves no call.
    for (std::int32_t argument : {200, 201, 7}) {
        GS_MenuItem item;
        item.id = GS_MenuItemId::of(argument, 5);
        captureLog([&] { d->handleMenuCommand(&at, 0, 1, &item); });
    }
    // One learn of p and one unlearn recorded as -p - 1.
    EXPECT_EQ(viewMan->learnCalls, (std::vector<std::int32_t>{p, -p - 1}));
}

// A meter on port 1 is polled by the timer only while the Display is visible, and drawn as a
// frame of the value graphic.
TEST_F(DisplayTest, TheMeterIsPolledWhileVisibleAndShownAsAFrame)
{
    const std::int32_t p = integer(0, 4, 1);
    // The meter is a parameter of range -10 to 10 read by the Display, not written.
    const std::int32_t meter = view->addParameter(module, "M", "Meter", 3, -10, 10, 0);
    GS_View_Display* d = display({100, 100, 64, 12}, p);
    // Port 1 is "meter"; once connected the Display asks for the timer.
    captureLog([&] { d->connectParameterPort(1, &view->record(meter)); });
    EXPECT_TRUE(d->wantsTimer());
    auto* shown = new RecordingGraphic(viewMan.get(), 0);
    viewMan->addGraphic(shown);
    d->setGraphic(shown, 1);

    view->setValue(meter, 5);
    const std::int32_t before = d->getInvalidateCount();
    // A timer tick reads the meter's value and invalidates the Display so it is redrawn.
    d->timer();
    EXPECT_FLOAT_EQ(d->getMeterValue(), 5);
    EXPECT_GT(d->getInvalidateCount(), before);
    gs::test::RecordingContext context;
    d->draw(&context);
    ASSERT_EQ(shown->frames.size(), 1u);
    // The meter is normed over -10 to 10: (5 + 10) / 20 = 0.75 as the value graphic's frame.
    EXPECT_FLOAT_EQ(shown->frames[0], 0.75f);

    // Once hidden, the timer no longer reads the meter, so it stays at 5 while the value is -5.
    captureLog([&] { d->setVisible(false, kAllLayers, false); });
    view->setValue(meter, -5);
    d->timer();
    EXPECT_FLOAT_EQ(d->getMeterValue(), 5) << "a hidden Display polls nothing";
}

// --- the client pane ---------------------------------------------------------------------------------

// The pane attached by "clientpane" shows layer value - minimum when it has it; each switch is
// announced with message kPreferencesChanged. A missing pane is logged.
TEST_F(DisplayTest, TheClientPaneFollowsTheValue)
{
    // Range 2 to 6 at 3; with three layers the pane shows layer 3 - 2 = 1.
    const std::int32_t p = integer(2, 6, 3);
    start();
    LayeredPane* layers = pane("Layers", 3);
    PaneSwitchListener listener;
    // The listener joins the host to hear the switch messages and leaves it at the end, before it
    // goes out of scope.
    listener.setHost(viewMan->getObjectHost());
    GS_View_Display* d = display({100, 100, 64, 12}, p);
    // The pane is found by its name; attaching it sets the layer at once and sends one message.
    captureLog([&] { d->setProperty("clientpane", 1, "Layers"); });
    EXPECT_EQ(d->getClientPane(), layers);
    EXPECT_EQ(layers->shown, (std::vector<std::int32_t>{1})) << "synchronised at once";
    EXPECT_EQ(listener.count, 1);

    const struct {
        float value;
        std::int32_t layer;
    } steps[] = {{4, 2}, {4, 2}, {5, 2}, {2, 0}, {1, 0}};
    for (const auto& s : steps) {
        float v = s.value;
        captureLog([&] { view->extern_setParameter(p, &v, false); });
        EXPECT_EQ(layers->getCurrentLayer(), s.layer) << s.value;
    }
    EXPECT_EQ(layers->shown, (std::vector<std::int32_t>{1, 2, 0}));
    // Three messages: the one on attach and one for each of the two real switches.
    EXPECT_EQ(listener.count, 3);

    GS_View_Display* lost = display({100, 200, 64, 12}, p);
    const std::string out = captureLog([&] { lost->setProperty("clientpane", 1, "Nowhere"); });
    // A name that matches no pane is reported in the log and leaves the Display without a pane.
    EXPECT_TRUE(contains(out, "WOOOPS... " + std::string(lost->getName()) + " wants clientpane Nowhere, but it doesn't exist..."));
    EXPECT_EQ(lost->getClientPane(), nullptr);
    listener.setHost(nullptr);
}

// A pane or a beam target that is deleted is forgotten: nothing reaches it afterwards.
TEST_F(DisplayTest, ADeletedPaneIsForgotten)
{
    const std::int32_t p = integer(0, 3, 1);
    start();
    LayeredPane* layers = pane("Layers", 3);
    GS_View_Display* d = display({100, 100, 64, 12}, p, {{"clientpane", "Layers"}});
    ASSERT_EQ(d->getClientPane(), layers);
    captureLog([&] {
        // The pane is flagged for disposal and detached before it is deleted, so the Display can
        // drop it while it still exists.
        layers->setDisposeFlag(true, false);
        layers->detach();
        delete layers;
    });
    EXPECT_EQ(d->getClientPane(), nullptr);
    float v = 2;
    captureLog([&] { view->extern_setParameter(p, &v, false); });
    // The Display still takes the new value, although no pane is attached any more.
    EXPECT_FLOAT_EQ(d->getValue(), 2);
}

// The edit menu offers the containers with two or more layers under "Attach Pane", and the two
// flags; choosing a pane attaches it.
TEST_F(DisplayTest, TheEditMenuAttachesAPaneAndTogglesTheFlags)
{
    start();
    // Only panes with at least two layers are offered, so "One" is left out.
    LayeredPane* two = pane("Two", 2);
    pane("One", 1);
    GS_View_Display* d = display();
    viewMan->chooser = gs::test::HeadlessViewMan::choose("Two");
    vec2 at{110, 105};
    // Building the edit menu runs it, and the chooser picks "Two", which attaches that pane.
    captureLog([&] { d->buildEditMenu(&at, true); });
    const MenuEntry* attach = entry("Attach Pane");
    ASSERT_NE(attach, nullptr);
    EXPECT_EQ(titles(attach->id), (std::vector<std::string>{"Two"}));
    EXPECT_EQ(d->getClientPane(), two);
    ASSERT_NE(entry("iterate"), nullptr);
    // Both flags are command 5 entries, iterate with argument 1 and invisible Default with 2.
    EXPECT_EQ(entry("iterate")->id, GS_MenuItemId::of(1, 5).value);
    EXPECT_EQ(entry("invisible Default")->id, GS_MenuItemId::of(2, 5).value);

    viewMan->chooser = gs::test::HeadlessViewMan::choose("iterate");
    captureLog([&] { d->buildEditMenu(&at, true); });
    EXPECT_TRUE(d->isIterating());
    // The menu built for iterate already shows the attached pane checked.
    EXPECT_NE(entry("Two")->flags & 0x40000, 0u) << "the attached pane is checked";
    viewMan->chooser = gs::test::HeadlessViewMan::choose("invisible Default");
    captureLog([&] { d->buildEditMenu(&at, true); });
    EXPECT_TRUE(d->isInvisibleDefault());
    // The last menu was built while iterate was on, so its entry is checked.
    EXPECT_NE(entry("iterate")->flags & 0x40000, 0u);
}

// --- the GUI Script -----------------------------------------------------------------------------------

using gs::test::written;

// Each load starts a new editor over the same fake view, so parameters added before the first load
// stay in place.
class DisplayScriptTest : public DisplayTest {
protected:
    // A new editor over the same interface, with the pane "Layers" and the Display "D" read from
    // `records`.
    GS_View_Display* load(const std::string& records)
    {
        stop();
        start();
        // The pane "Layers" exists before the script is read, so a clientpane record can find it.
        pane("Layers", 4);
        const std::string script = "CONTROL type='Display' name='D' bounds='10 10 64 12' parent='root'\n"
                                   "PARAMETER control='D' port='integer' module='FDN' parameter='I'\n" +
                                   records;
        // The script is parsed with its explicit length.
        captureLog([&] { viewMan->parseScript(script.c_str(), static_cast<std::int32_t>(script.size()), true); });
        return dynamic_cast<GS_View_Display*>(findChildByName(viewMan->getRootControl(), "D"));
    }
};

// Each case read, written and read back gives the same records and the same Display.
TEST_F(DisplayScriptTest, RecordsRoundTrip)
{
    // The Display's parameter: range 0 to 3 with four names, added before any editor.
    integer(0, 3, 2, {"a", "b", "c", "d"});
    const struct {
        const char* why;
        std::string records;
        std::vector<std::string> expected;  // in this order in the written text
    } cases[] = {
        {"normedMouseTravel 30 is written twice", "PROPERTY control='D' name='normedMouseTravel' id='0' value='30'\n",
         {"name='normedMouseTravel' id='0' value='30'", "name='normedMouseTravel' id='0' value='30'"}},
        {"flags and the pane after the table",
         "PROPERTY control='D' name='invisibleDefault' id='1' value='yes'\n"
         "PROPERTY control='D' name='iterate' id='1' value='yes'\n"
         "PROPERTY control='D' name='Drag Mode' id='0' value='force menu'\n"
         "PROPERTY control='D' name='clientpane' id='1' value='Layers'\n",
         {"name='Drag Mode' id='0' value='force menu'", "name='clientpane' id='1' value='Layers'",
          "name='iterate' id='1' value='yes'", "name='invisibleDefault' id='1' value='yes'"}},
        {"the display's own font keys",
         "PROPERTY control='D' name='displayTextAlignment' id='0' value='0'\n"
         "PROPERTY control='D' name='displayTextSize' id='0' value='12'\n"
         "PROPERTY control='D' name='inactiveValue' id='0' value='-3'\n"
         "PROPERTY control='D' name='only On-Off Feedback' id='0' value='YES'\n",
         {"name='FontSize' id='0' value='12.00'", "name='FontAlignment' id='0' value='left'",
          "name='inactiveValue' id='0' value='-3'", "name='only On-Off Feedback' id='0' value='YES'"}},
        {"forceDrag becomes the drag mode", "PROPERTY control='D' name='forceDrag' id='1' value='yes'\n",
         {"name='Drag Mode' id='0' value='force drag'"}},
        {"the port and the slots", "PROPERTY control='D' name='colours' id='2' value='red'\n",
         {"name='colours' id='2' value='red'", "PARAMETER control='D' port='integer' module='FDN' parameter='I'"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        GS_View_Display* first = load(c.records);
        ASSERT_NE(first, nullptr);
        EXPECT_NE(first->getParamInfo(0), nullptr);
        const std::string text = written(first);
        std::size_t at = 0;
        for (const std::string& part : c.expected) {
            const std::size_t found = text.find(part, at);
            EXPECT_NE(found, std::string::npos) << part << " in\n" << text;
            // The search restarts just past the last match, so parts must appear in order, and one
            // part may match twice.
            if (found != std::string::npos) at = found + 1;
        }
        // Kept to compare with the Display read back from the written text.
        const std::int32_t travel = first->getNormedMouseTravel();
        const std::int32_t mode = first->getDragMode();

        // load() supplies its own CONTROL record, so only the text after the written CONTROL line
        // is fed back.
        const std::size_t control = text.find("CONTROL");
        ASSERT_NE(control, std::string::npos);
        const std::size_t afterControl = text.find('\n', control + 1);
        GS_View_Display* second = load(afterControl == std::string::npos ? "" : text.substr(afterControl + 1) + "\n");
        ASSERT_NE(second, nullptr);
        // Reading back and writing again must give exactly the same text.
        EXPECT_EQ(written(second), text);
        EXPECT_EQ(second->getNormedMouseTravel(), travel);
        EXPECT_EQ(second->getDragMode(), mode);
    }
}

// A copy takes the Display's own settings, never its pane; the travel and the inactive value are
// table rows, which the clone copies with every other row.
TEST_F(DisplayTest, ACopyTakesTheSettingsButNotThePane)
{
    start();
    pane("Layers", 2);
    GS_View_Display* d = display({100, 100, 64, 12}, -1,
                                 {{"iterate", "yes"},
                                  {"invisibleDefault", "yes"},
                                  {"forceDrag", "yes"},
                                  {"Sort Menu alphabetically", "YES"},
                                  {"normedMouseTravel", "40"},
                                  {"clientpane", "Layers"}});
    GS_View_Display* other = display({100, 200, 64, 12});
    // The settings copy takes the flags, the drag mode and the sort row, but not the travel, which
    // stays 0, and not the pane.
    d->copySettingsTo(other);
    EXPECT_TRUE(other->isIterating());
    EXPECT_TRUE(other->isInvisibleDefault());
    EXPECT_EQ(other->getDragMode(), GS_View_Display::kForceDrag);
    EXPECT_EQ(other->getNormedMouseTravel(), 0);
    EXPECT_EQ(other->getClientPane(), nullptr);
    EXPECT_TRUE(contains(written(other), "name='Sort Menu alphabetically' id='0' value='YES'"));

    GS_View_Display* copy = nullptr;
    // The clone also takes iterate and leaves the pane behind.
    captureLog([&] { copy = dynamic_cast<GS_View_Display*>(d->clone(false, nullptr, 0, 20)); });
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isIterating());
    EXPECT_EQ(copy->getClientPane(), nullptr);
}

// --- a parameter-select Display -------------------------------------------------------------------------

class DisplayModulationTest : public DisplayTest {
protected:
    // Modules: 0 "PCore" (group word offered, group 0), 1 "Mod" (offered, group 0), 2 "Amp"
    // (offered, group 1), 3 "Hid" (not offered), 4 "Emp" (offered, group 1, empty), 5 "MM1"
    // (the matrix). Targets are float parameters with flag 8.
    void SetUp() override
    {
        DisplayTest::SetUp();
        // A new fake view replaces the fixture's, so the module numbers here begin at 0.
        view = std::make_unique<DisplayView>();
        const char* names[] = {"PCore", "Mod", "Amp", "Hid", "Emp", "MM1"};
        const char* display[] = {"Core", "Modulation", "Amplifier", "Hidden", "Empty", "Matrix"};
        // Group words in module order; "Hid" has group 0, which the layout above lists as not
        // offered.
        const std::int32_t groups[] = {0x100, 0x100, 0x101, 0x000, static_cast<std::int32_t>(0x80000101u), 0};
        for (int m = 0; m < 6; ++m) {
            view->addModule(names[m]);
            std::strcpy(view->getModuleInfo(m)->displayName, display[m]);
            view->getModuleInfo(m)->group = groups[m];
        }
        // "Core Target" belongs to module 0 and is added before any other module's parameter, so
        // the menu leaves it out.
        coreTarget = target(0, "CoT", "Core Target");
        cutoff = target(1, "Cut", "Cutoff");
        target(1, "Res", "Resonance", GS_ParamFlags::presetOnly);
        // A parameter without the meta flag, never offered as a target.
        view->addParameter(1, "Plain", "Not a target", 1, 0, 1, 0);
        gain = target(2, "Gain", "Gain");
        target(3, "Hide", "Hidden Target");
        target(4, "Void", "Empty Target");
        // "Core Late" comes after other modules' targets and is the only module 0 target offered.
        coreLate = target(0, "CoL", "Core Late");
        // The matrix slot: its target selector, then its further parameters.
        slot = view->addParameter(5, "Dest1", "Dest 1", 5, -1, 100, -1, GS_ParamFlags::sourceKindLowBit);
        // The menu names this submenu after "#1 ", so it appears as "Curve".
        curve = view->addParameter(5, "Crv1", "Slot 1 #1 Curve", 0, 0, 2, 1);
        view->names[curve] = {"lin", "exp", "log"};
        view->record(curve).defaultValue = 0;
        // Range -2 to 2 at 2 with default 0, so unassigning visibly resets it.
        amount = view->addParameter(5, "Amt1", "Amount", 0, -2, 2, 2);
        view->record(amount).defaultValue = 0;
        // The next slot's selector ends slot 1, so its parameters are not offered.
        view->addParameter(5, "Src2", "Dest 2", 5, -1, 100, -1);
        view->addParameter(5, "Crv2", "Slot 2 Curve", 0, 0, 2, 1);
    }
    std::int32_t target(std::int32_t m, const char* shortName, const char* longName, std::uint32_t more = 0)
    {
        // Targets are parameters of range 0 to 1 with the meta flag, plus any extra flags.
        return view->addParameter(m, shortName, longName, 1, 0, 1, 0, GS_ParamFlags::meta | more);
    }
    GS_View_Display* slotDisplay(float selected)
    {
        // The value is set before the Display is placed, so the Display starts with that
        // selection.
        view->setValue(slot, selected);
        return display({100, 100, 64, 12}, slot);
    }
    std::vector<std::string> submenu(const std::string& title)
    {
        const MenuEntry* e = entry(title);
        return e != nullptr && (e->flags & 0x10000) != 0 ? titles(e->id) : std::vector<std::string>{"<none>"};
    }

    std::int32_t coreTarget = 0, cutoff = 0, gain = 0, coreLate = 0, slot = 0, curve = 0, amount = 0;
};

TEST_F(DisplayModulationTest, TheSelectedParameterIsShownByModuleAndName)
{
    GS_View_Display* d = slotDisplay(-1);
    gs::test::RecordingContext context;
    d->draw(&context);
    ASSERT_EQ(context.texts.size(), 1u);
    // At -1 the Display shows "none".
    EXPECT_EQ(context.texts[0].text, "none");
    float v = static_cast<float>(cutoff);
    captureLog([&] { d->setParameterValue(0, &v); });
    d->draw(&context);
    ASSERT_EQ(context.texts.size(), 2u);
    // A target is shown as its module's short name and its long name.
    EXPECT_EQ(context.texts[1].text, "Mod: Cutoff");
    v = 5000;
    captureLog([&] { d->setParameterValue(0, &v); });
    d->draw(&context);
    // 5000 is not a parameter, so nothing is drawn and the count stays at 2.
    EXPECT_EQ(context.texts.size(), 2u) << "no parameter, no text";
}

// The menu: the slot's submenus, recent targets, the assignment, then the groups in the order
// of the group words; module 0 before any other module is never offered.
TEST_F(DisplayModulationTest, TheModulationMenuOffersSlotsRecentTargetsAndGroups)
{
    GS_View_Display* d = slotDisplay(static_cast<float>(gain));
    viewMan->recordRecentParameter(&view->record(cutoff));
    // "Curve" is recorded as recent too, but only float targets are offered.
    viewMan->recordRecentParameter(&view->record(curve));  // not a float target: left out
    press(110, 105, kControl);
    ASSERT_EQ(viewMan->menusRun, 1);
    (void)d;

    EXPECT_EQ(submenu("Curve"), (std::vector<std::string>{"lin", "exp", "log"})) << "the name after '#1 '";
    // Values chosen in a slot submenu carry kChoose with the value's index; "exp" is the current 1
    // and is checked.
    EXPECT_EQ(entry("exp")->id, GS_MenuItemId::of(1, kChoose).value);
    EXPECT_NE(entry("exp")->flags & 0x40000, 0u);
    // Without names the five values of Amount are listed as numbers.
    EXPECT_EQ(submenu("Amount"), (std::vector<std::string>{"-2", "-1", "0", "1", "2"}));
    EXPECT_EQ(submenu("Slot 2 Curve"), std::vector<std::string>{"<none>"}) << "the next slot is not offered";

    EXPECT_EQ(submenu("Assign Recent"), (std::vector<std::string>{"Modulation: Cutoff"}));
    EXPECT_EQ(entry("Modulation: Cutoff")->id, GS_MenuItemId::of(cutoff, kChoose).value);
    // The assignment entry names the current target, "Amplifier: Gain".
    const MenuEntry* unassign = entry("unassign Amplifier: Gain");
    ASSERT_NE(unassign, nullptr);
    EXPECT_EQ(unassign->id, static_cast<std::int32_t>(0xFFFF0017u));

    EXPECT_EQ(submenu("Modulation"), (std::vector<std::string>{"Cutoff"})) << "preset-only targets left out";
    // Module 0's targets are offered only from after another module's parameter.
    EXPECT_EQ(submenu("Core"), (std::vector<std::string>{"Core Late"})) << "only after another module";
    EXPECT_EQ(submenu("Amplifier"), (std::vector<std::string>{"Gain"}));
    EXPECT_NE(entry("Gain")->flags & 0x40000, 0u);
    // A group with no targets still gets its submenu, empty.
    EXPECT_EQ(submenu("Empty"), std::vector<std::string>{});
    EXPECT_EQ(entry("Hidden"), nullptr);
    EXPECT_EQ(entry("Core Target"), nullptr);
    // Group 0 (Modulation, Core) before group 1 (Amplifier, Empty).
    std::vector<std::string> order;
    // Submenus of the top menu in order: slot parameters, recent targets, then the groups in group
    // order.
    for (const MenuEntry& e : viewMan->lastMenu)
        if (e.menu == 0 && (e.flags & 0x10000) != 0) order.push_back(e.title);
    EXPECT_EQ(order, (std::vector<std::string>{"Curve", "Amount", "Assign Recent", "Modulation", "Core", "Amplifier",
                                               "Empty"}));
}

TEST_F(DisplayModulationTest, ChoosingATargetUnassigningAndSettingASlotParameter)
{
    GS_View_Display* d = slotDisplay(-1);
    // The chooser picks "Cutoff" from the Modulation submenu.
    viewMan->chooser = gs::test::HeadlessViewMan::choose("Cutoff");
    press(110, 105, kControl);
    // At -1 the "not assigned" entry is checked.
    EXPECT_NE(entry("not assigned")->flags & 0x40000, 0u);
    EXPECT_FLOAT_EQ(value(slot), static_cast<float>(cutoff));
    EXPECT_FLOAT_EQ(d->getValue(), static_cast<float>(cutoff));

    viewMan->chooser = gs::test::HeadlessViewMan::choose("log");
    // Choosing "log" in the Curve submenu writes index 2 to the slot's curve parameter, which is
    // not the Display's own.
    std::string log = press(110, 105, kControl);
    EXPECT_FLOAT_EQ(value(curve), 2);
    EXPECT_TRUE(contains(log, "Display sets alien parameter!"));
    EXPECT_TRUE(contains(log, "InfoDisplay sets alien parameter value 2 for Slot 1 #1 Curve"));
    // Setting a slot parameter leaves the target itself as it was.
    EXPECT_FLOAT_EQ(value(slot), static_cast<float>(cutoff));

    // Unassigning returns the slot to -1 and each of its parameters to its default.
    viewMan->chooser = gs::test::HeadlessViewMan::choose("unassign Modulation: Cutoff");
    log = press(110, 105, kControl);
    EXPECT_FLOAT_EQ(value(slot), -1);
    EXPECT_FLOAT_EQ(value(curve), 0) << "the slot's parameters go back to their defaults";
    EXPECT_FLOAT_EQ(value(amount), 0);
    EXPECT_TRUE(contains(log, "InfoDisplay defaults alien parameter value 0 for Amount"));
}

TEST_F(DisplayModulationTest, ASlotOutsideAMatrixModuleIsNoMatrixTarget)
{
    // Same selector kind, but on module 2, which is not the matrix.
    const std::int32_t loose = view->addParameter(2, "Sel", "Selector", 5, -1, 100, -1, GS_ParamFlags::sourceKindLowBit);
    GS_View_Display* d = display({100, 100, 64, 12}, loose);
    // The check itself writes "Not a Modmatrix target" to the log.
    std::string log = captureLog([&] { EXPECT_FALSE(d->isModMatrixTarget()); });
    EXPECT_TRUE(contains(log, "Not a Modmatrix target Selector"));
}

// The beam: a press makes the Display a top-level control, a drag over a target marks it and
// hides the overlay panes, the release assigns it and brings them back.
TEST_F(DisplayModulationTest, TheBeamAssignsTheTargetItIsReleasedOver)
{
    GS_View_Display* d = slotDisplay(-1);
    // The knob is connected to Gain, a target; the plain probe to Q, which lacks the meta flag.
    auto* knob = new TargetProbe(viewMan.get(), {300, 200, 40, 40});
    auto* plain = new TargetProbe(viewMan.get(), {300, 300, 40, 40});
    captureLog([&] {
        for (TargetProbe* t : {knob, plain}) {
            viewMan->setupRoot->addChildControl(t, kAllLayers, false);
            t->setVisible(true, kAllLayers, false);
            // Out of edit mode so the probes act as in play mode.
            t->setEditMode(false);
        }
        knob->connectParameterPort(0, &view->record(gain));
        plain->connectParameterPort(0, &view->record(view->addParameter(1, "Q", "Q", 1, 0, 1, 0)));
    });
    GS_Rect r{0, 0, 10, 10};
    // An overlay pane that the beam hides while it is drawn.
    GS_ViewControl* overlay = viewMan->createControl("Pane", &r);
    overlay->setName("TagPane");
    captureLog([&] {
        viewMan->setupRoot->addChildControl(overlay, kAllLayers, false);
        overlay->setVisible(true, kAllLayers, false);
    });
    // The first beam line is drawn in "ModMatrixBeamOut".
    viewMan->addColour(new GS_Colour(viewMan.get(), "ModMatrixBeamOut", 0x112233FFu));

    // A plain press on a slot Display starts the beam instead of a drag or a menu.
    press(110, 105);
    EXPECT_TRUE(d->isBeamActive());
    EXPECT_GE(viewMan->indexOfTopLevelControl(d), 0);
    // (320, 220) lies inside the knob, which spans 300 to 340 and 200 to 240.
    dragTo(320, 220);
    EXPECT_EQ(GS_View_Display::getBeamTarget(), knob);
    EXPECT_FALSE(overlay->isVisible(true));
    const GS_Rect area = GS_View_Display::getBeamRect();
    EXPECT_LE(area.x, 100);
    // The beam rect spans from the Display to the target's bounds grown by 3: 340 + 3 = 343.
    EXPECT_GE(area.x + area.width, 343) << "the target's bounds grown by 3";
    GS_Rect asked{};
    d->getRect(&asked);
    // While the beam is active the Display reports the beam rect as its own.
    EXPECT_FLOAT_EQ(asked.width, area.width);

    BeamContext context;
    d->drawOnTop(&context, area);
    EXPECT_EQ(knob->focusFrames, 1);
    ASSERT_GE(context.lines.size(), 2u);
    EXPECT_EQ(context.lines[0].colour, 0x112233FFu);
    EXPECT_FLOAT_EQ(context.lines[0].width, 3);
    EXPECT_EQ(context.lines[1].colour, 0xFFFFFFBBu);
    EXPECT_FLOAT_EQ(context.lines[1].a.x, 320);
    // The second line runs from the pointer at x 320 to the Display's centre x 100 + 64 / 2 = 132.
    EXPECT_FLOAT_EQ(context.lines[1].b.x, 132) << "from the pointer to the Display's centre";
    ASSERT_EQ(context.rings.size(), 2u);
    // Two rings are drawn, the first of radius 10.
    EXPECT_FLOAT_EQ(context.rings[0].b.x, 10);

    // Over the plain probe there is no target: its parameter lacks the meta flag.
    dragTo(320, 320);
    EXPECT_EQ(GS_View_Display::getBeamTarget(), nullptr) << "no modulation target";
    dragTo(320, 220);
    // Released over the knob, the slot takes Gain's index, and the beam ends without a target.
    release(320, 220);
    EXPECT_FALSE(d->isBeamActive());
    EXPECT_LT(viewMan->indexOfTopLevelControl(d), 0);
    EXPECT_TRUE(overlay->isVisible(true));
    EXPECT_FLOAT_EQ(value(slot), static_cast<float>(gain));
    EXPECT_EQ(GS_View_Display::getBeamTarget(), nullptr);
}

TEST_F(DisplayModulationTest, ATargetDeletedDuringTheBeamIsForgotten)
{
    GS_View_Display* d = slotDisplay(-1);
    auto* knob = new TargetProbe(viewMan.get(), {300, 200, 40, 40});
    captureLog([&] {
        viewMan->setupRoot->addChildControl(knob, kAllLayers, false);
        knob->setVisible(true, kAllLayers, false);
        knob->setEditMode(false);
        knob->connectParameterPort(0, &view->record(gain));
    });
    press(110, 105);
    dragTo(320, 220);
    ASSERT_EQ(GS_View_Display::getBeamTarget(), knob);
    // The target is flagged, detached and deleted while the beam is held.
    captureLog([&] {
        knob->setDisposeFlag(true, false);
        knob->detach();
        delete knob;
    });
    EXPECT_EQ(GS_View_Display::getBeamTarget(), nullptr);
    BeamContext context;
    // Drawing with no target left must work, and the release below assigns nothing.
    d->drawOnTop(&context, GS_View_Display::getBeamRect());
    release(320, 220);
    EXPECT_FLOAT_EQ(value(slot), -1);
}

TEST_F(DisplayModulationTest, ABeamReleasedOverNothingOrItselfChangesNothing)
{
    GS_View_Display* d = slotDisplay(static_cast<float>(cutoff));
    // Once over an empty spot, once over the Display itself.
    for (const vec2& end : {vec2{380, 380}, vec2{110, 105}}) {
        press(110, 105);
        dragTo(end.x, end.y);
        EXPECT_EQ(GS_View_Display::getBeamTarget(), nullptr);
        release(end.x, end.y);
        EXPECT_FALSE(d->isBeamActive());
        EXPECT_FLOAT_EQ(value(slot), static_cast<float>(cutoff));
    }
    // Neither release wrote anything.
    EXPECT_TRUE(view->writes.empty());
}

// A Display whose value names include "<module>:<parameter>" of the beaming slot takes that
// value: it is a modulation source selector by name.
TEST_F(DisplayModulationTest, ABeamOntoASourceDisplayChoosesTheSlotByName)
{
    const std::int32_t source = view->addParameter(1, "Src", "Source", 0, 0, 2, 0);
    view->names[source] = {"off", "MM1:Dest1", "MM1:Dest2"};
    GS_View_Display* d = slotDisplay(-1);
    GS_View_Display* chooser = display({300, 200, 64, 12}, source);
    // Found by the slot's record: "MM1:Dest1" sits at index 1.
    EXPECT_EQ(chooser->findValueIndex(4, nullptr, &view->record(slot)), 1);
    EXPECT_EQ(chooser->findValueIndex(0, "MM1:Dest2", nullptr), 2);
    // A name that is not in the table gives kNoValue.
    EXPECT_EQ(chooser->findValueIndex(0, "nothing", nullptr), GS_View_Display::kNoValue);
    // With 1 as first argument "off" is not found, although it is at index 0.
    EXPECT_EQ(chooser->findValueIndex(1, "off", nullptr), GS_View_Display::kNoValue);
    press(110, 105);
    // (310, 205) lies inside the chooser, which spans 300 to 364 and 200 to 212.
    dragTo(310, 205);
    EXPECT_EQ(GS_View_Display::getBeamTarget(), chooser);
    release(310, 205);
    // The release sets the chooser to the slot's place in its names, 1.
    EXPECT_FLOAT_EQ(value(source), 1);
    EXPECT_FLOAT_EQ(value(slot), -1) << "the slot itself keeps its value";
    (void)d;
}

}  // namespace
