// The on-screen keyboards: which note and velocity a point plays, latching and releasing keys,
// the engine's meters and note map polled while visible, outlines and pressed images, the edit
// menu, and geometry that places no key.
#include "GS_View/Controls/knobs_buttons/GS_View_Keyboard.h"
#include "GS_View/Controls/knobs_buttons/GS_View_KeyboardV2.h"
#include "GS_View/GS_CG_Graphic.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "platform/graphics/ImageIO.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/GS_View/PropertyRows.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using gs::test::captureLog;

// Passed as the menu argument of handleMenuCommand in the edit-menu test, so the command counts as
// one of the keyboard's own edit commands.
constexpr std::int32_t kEditMenu = 0x7FFFFFFF;

// A graphic of a fixed size that records where it is drawn, with which frame value and opacity.
struct KeyGraphic : gs::test::PlainGraphic {
    // Sets the base graphic's size fields directly. The keyboard sizes the rectangles it draws by
    // them: a 21-wide graphic in the top-key slot is drawn 21 wide, a 13 × 70 one at 13 × 70.
    KeyGraphic(GS_ViewMan* viewMan, float w, float h) : PlainGraphic(viewMan, 0)
    {
        width = w;
        height = h;
    }
    // One record per draw call, so tests can check each placement, frame value and opacity
    // separately.
    struct Call {
        GS_Rect rect;
        float value;
        float alpha;
    };
    // Records the call and, when a shared order list is linked, appends itself. Several graphics
    // pushing into one list show the layer order across slots.
    void draw(GS_Context*, const GS_Rect& r, std::int32_t, std::int32_t, float value, float, float alpha) override
    {
        calls.push_back({r, value, alpha});
        if (order != nullptr) order->push_back(this);
    }
    std::vector<Call> calls;
    // Null unless a test links a list; then every draw of this graphic also lands in that shared
    // sequence.
    std::vector<const GS_Graphic*>* order = nullptr;
};

// A context that records the lines drawn into it.
class LineContext : public gs::test::SoftwareContext {
public:
    // Big enough for a 720 × 108 keyboard placed at (10, 20), which reaches x = 730 and y = 128.
    LineContext() { setSize(800, 200); }
    struct Line {
        vec2 a, b;
        float width;
    };
    // Only the width is kept besides the ends; the tests tell the width-4 mark of the reported
    // note from the width-1 key outlines by it.
    void drawLine(const vec2& a, const vec2& b, float width) override { lines.push_back({a, b, width}); }
    std::vector<Line> lines;
};

// An image graphic of a PNG file that records where it is drawn and with which opacity (it
// draws nothing itself: the software context has no native images).
struct RecordingPng : GS_CG_Graphic {
    using GS_CG_Graphic::GS_CG_Graphic;
    // One record per draw: where the image went and its opacity, the two things the skin keyboard
    // varies per key.
    struct Call {
        GS_Rect rect;
        float alpha;
    };
    // Records instead of drawing, so no image is ever rendered into the software context.
    void draw(GS_Context*, const GS_Rect& r, std::int32_t, std::int32_t, float, float, float alpha) override
    {
        calls.push_back({r, alpha});
    }
    // Routes the simple path through draw with opacity 1, so both ways of drawing end up in the
    // same record list.
    void drawSimple(GS_Context* c, const GS_Rect& r, float value) override { draw(c, r, 0, 0, value, 0, 1); }
    std::vector<Call> calls;
};

// A context that records the circles drawn into it with the colour of each.
class CircleContext : public gs::test::SoftwareContext {
public:
    CircleContext() { setSize(800, 200); }
    struct Circle {
        vec2 centre;
        float radius;
        bool filled;
        std::array<float, 4> rgba;
    };
    // Keeps the current colour for the next circle, then forwards it so the base context's own
    // state stays as it would be.
    void setColourRGBA(float r, float g, float b, float a) override
    {
        rgba = {r, g, b, a};
        SoftwareContext::setColourRGBA(r, g, b, a);
    }
    // Each circle captures the colour set most recently; filled dots and stroked rings are told
    // apart by the flag.
    void fillCircle(const vec2& c, float radius) override { circles.push_back({c, radius, true, rgba}); }
    void strokeCircle(const vec2& c, float radius, float) override { circles.push_back({c, radius, false, rgba}); }
    std::vector<Circle> circles;
    // Starts all zero until the keyboard sets a colour.
    std::array<float, 4> rgba{};
};

// Engine parameters of a keyboard: the two meters, the note and velocity it sends, and the
// note map, each bound to its port.
struct KeyboardParameters {
    // -1 marks a port left unbound; keyboard(..., false) leaves all five so.
    std::int32_t keyMeter = -1, velMeter = -1, key = -1, velocity = -1, notes = -1;
};

class KeyboardTest : public gs::test::ControlFixture<gs::test::FakeView> {
protected:
    // A keyboard at `rect`; with `bound` its five ports are bound to fresh parameters (the note
    // map `mapBytes` long).
    GS_View_Keyboard* keyboard(GS_Rect rect = {10, 20, 720, 108}, bool bound = true, float mapBytes = 16)
    {
        // The velocity parameter goes to 128 because the plain keyboard sends 128 at a key's top
        // edge. The note map's upper bound is its length in bytes; sixteen bytes hold one bit for
        // each of the 128 notes.
        if (bound) {
            p.keyMeter = view->addParameter(module, "KeyM", "KeyMeter", k_meter, 0, 127, 60);
            p.velMeter = view->addParameter(module, "VelM", "VelMeter", k_meter, 0, 127, 64);
            p.key = view->addParameter(module, "Key", "Key", k_int, 0, 127, 0);
            p.velocity = view->addParameter(module, "Vel", "Velocity", k_int, 0, 128, 0);
            p.notes = view->addParameter(module, "Notes", "Notes", k_complexDisplay, 0, mapBytes, 0);
        }
        // An unbound keyboard returns before any connection, so its meters keep their starting
        // values of 60 and 64.
        auto* k = place<GS_View_Keyboard>("Keyboard", rect);
        if (k == nullptr || !bound) return k;
        captureLog([&] {
            k->connectParameterPort(GS_View_Keyboard::kKeyMeter, &view->record(p.keyMeter));
            k->connectParameterPort(GS_View_Keyboard::kVelMeter, &view->record(p.velMeter));
            k->connectParameterPort(GS_View_Keyboard::kInternalKey, &view->record(p.key));
            k->connectParameterPort(GS_View_Keyboard::kInternalVel, &view->record(p.velocity));
            k->connectParameterPort(GS_View_Keyboard::kKeyPressed, &view->record(p.notes));
        });
        // Dropped so that sent() shows only writes caused by the test's own presses, not those
        // made while binding.
        view->writes.clear();
        return k;
    }
    // The engine's note map: exactly `notes` sound.
    void sound(std::initializer_list<std::int32_t> notes)
    {
        // Clears all sixteen bytes, then sets bit n % 8 of byte n / 8 for each note, low bit
        // first: note 40 is bit 0 of byte 5, note 61 bit 5 of byte 7.
        auto* bytes = static_cast<std::uint8_t*>(view->getParameterValuePointer(p.notes));
        std::memset(bytes, 0, 16);
        for (std::int32_t n : notes) bytes[n / 8] = static_cast<std::uint8_t>(bytes[n / 8] | (1u << (n % 8)));
    }
    // Writes the float straight into the parameter's storage, not through the view's write record.
    // The timer then reads it as the engine's value, and sent() stays unchanged.
    void meter(std::int32_t index, float v) { std::memcpy(view->getParameterValuePointer(index), &v, sizeof v); }
    // Every value written to the engine: (parameter, value).
    std::vector<std::pair<std::int32_t, float>> sent() const { return view->writtenPairs(); }
    bool down(GS_ViewControl* k, float x, float y, std::uint32_t mods = 0)
    {
        vec2 at{x, y};
        bool answer = false;
        captureLog([&] { answer = k->mouseDown(&at, mods); });
        return answer;
    }
    // The default size is one white key at full height.
    KeyGraphic* graphic(float w = 20, float h = 108)
    {
        auto* g = new KeyGraphic(viewMan.get(), w, h);
        viewMan->addGraphic(g);
        return g;
    }

    // Shared by the helpers. Each call of keyboard() or keyboardV2() overwrites it with fresh
    // parameter indices.
    KeyboardParameters p;
};

// --- registry and geometry ----------------------------------------------------------------------

TEST_F(KeyboardTest, TheRegistryMakesAKeyboardWithItsPortsAndSlots)
{
    // Unbound, so the ports and slots are inspected before anything is connected.
    GS_View_Keyboard* k = keyboard({0, 0, 720, 108}, false);
    ASSERT_NE(k, nullptr);
    EXPECT_STREQ(k->getTypeName(), "Keyboard");
    // Only the prefix is fixed; what follows the space varies per instance.
    EXPECT_EQ(std::string(k->getName()).rfind("Keyboard ", 0), 0u) << k->getName();
    // The timer is what polls the engine's meters and note map, as a later test shows.
    EXPECT_TRUE(k->wantsTimer());
    const char* const ports[] = {"KeyMeter", "VelMeter", "InternalKey", "InternalVel", "KeyPressed"};
    const std::int32_t kinds[] = {k_meter, k_meter, k_int, k_int, k_complexDisplay};
    ASSERT_EQ(k->getNumPorts(), 5);
    for (std::int32_t i = 0; i < 5; ++i) {
        EXPECT_STREQ(k->getPortDescriptor(i)->name, ports[i]);
        ASSERT_EQ(k->getPortDescriptor(i)->numTypes, 1);
        EXPECT_EQ(k->getPortDescriptor(i)->types[0], kinds[i]) << ports[i];
    }
    // Only a few slot names are checked: the background at 0 and some key-image slots later filled
    // by the drawing tests.
    ASSERT_EQ(k->getNumGraphics(), 16);
    EXPECT_STREQ(k->getGraphicSlotName(0), "KeyboardBackground");
    EXPECT_STREQ(k->getGraphicSlotName(3), "key_wp");
    EXPECT_STREQ(k->getGraphicSlotName(5), "key_csp");
    EXPECT_STREQ(k->getGraphicSlotName(15), "key_hp");
    // Colour slot 1 is the "Border" that the outline test clears and sets.
    ASSERT_EQ(k->getNumColours(), 3);
    EXPECT_STREQ(k->getColourSlotName(1), "Border");
    // Values held before any parameter is bound.
    EXPECT_FLOAT_EQ(k->getKeyMeter(), 60);
    EXPECT_FLOAT_EQ(k->getVelMeter(), 64);
    EXPECT_EQ(gs::test::ownPropertyRecords(k), "") << "the keyboard has no settings of its own";
}

TEST_F(KeyboardTest, KeyCountsOfFullAndPartialOctaves)
{
    // White and black counts follow the piano pattern from C. Five keys (C C# D D# E) are 3 white
    // and 2 black. Sixty-one are five octaves (35 and 25) plus one C.
    const struct {
        std::int32_t keys, white, black;
    } cases[] = {
        {0, 0, 0},   {1, 1, 0},   {2, 1, 1},   {5, 3, 2},     {11, 6, 5},
        {12, 7, 5},  {13, 8, 5},  {61, 36, 25}, {156, 91, 65},
        // Beyond twelve octaves the partial octave is cut to its twelve keys.
        {400, 91, 65}, {-5, 0, 0},
    };
    for (const auto& c : cases) {
        const GS_View_Keyboard::KeyCounts counts = GS_View_Keyboard::countKeys(c.keys);
        EXPECT_EQ(counts.white, c.white) << c.keys;
        EXPECT_EQ(counts.black, c.black) << c.keys;
    }
}

TEST_F(KeyboardTest, SixtyOneKeysOver720PixelsAre20WideAndTheBlackOnes13)
{
    // Unbound, because only the geometry is read.
    GS_View_Keyboard* k = keyboard({10, 20, 720, 108}, false);
    ASSERT_NE(k, nullptr);
    // 720 pixels over 36 white keys give 20 each; an octave of seven white keys is 140.
    EXPECT_FLOAT_EQ(k->getWhiteKeyWidth(), 20);
    EXPECT_NEAR(k->getBlackKeyWidth(), 13, 1e-4);
    EXPECT_FLOAT_EQ(k->getOctaveWidth(), 140);
    EXPECT_FLOAT_EQ(k->getBlackKeyHeight(), 70);
    // The last two arguments shrink the bounds by half, to 360 × 54. The white keys become 360 /
    // 36 = 10 and the black height halves with the height.
    captureLog([&] { k->changeBounds(false, 0, 0, -360, -54); });
    EXPECT_FLOAT_EQ(k->getWhiteKeyWidth(), 10) << "a new size recomputes the geometry";
    EXPECT_FLOAT_EQ(k->getBlackKeyHeight(), 35);
}

// --- playing --------------------------------------------------------------------------------------

// Points relative to a 720 × 108 keyboard: white keys 20 wide, black keys 13 wide and 70 high,
// C# from 13 to 26 and D# from 35 to 48 within each 140-pixel octave.
TEST_F(KeyboardTest, APointPlaysTheNoteAndVelocityOfItsKey)
{
    // The velocities fit 128 − 127 · y / h raised to the next whole number, h being 108 for white
    // keys and 70 for black. y = 10 on a white key gives 116.2, hence 117; y = 35 on a black key
    // gives 64.5, hence 65; y = 108 gives 1.
    const struct {
        const char* why;
        float x, y;
        std::int32_t note;
        float velocity;
    } cases[] = {
        {"the top edge of C", 1, 0, 36, 128},
        {"the bottom edge of C", 1, 108, 36, 1},
        {"C# at its top", 15, 0, 37, 128},
        {"C# reaches 1 at the black key's lower end", 15, 70, 37, 1},
        {"D# in the middle of its height", 40, 35, 39, 65},
        {"E between D# and F", 50, 10, 40, 117},
        {"F from three white widths on", 60, 10, 41, 117},
        {"B after A#", 130, 10, 47, 117},
        {"a lower white key by its width: D", 30, 100, 38, 11},
        {"x on the octave boundary belongs to the lower octave (upper area)", 140, 10, 47, 117},
        {"x on the octave boundary belongs to the lower octave (lower area)", 140, 100, 47, 11},
        {"just past the boundary: the next C", 140.5f, 10, 48, 117},
        {"the top C", 719, 100, 96, 11},
    };
    // Unbound: keyAt is a pure lookup and needs no parameters.
    GS_View_Keyboard* k = keyboard({10, 20, 720, 108}, false);
    ASSERT_NE(k, nullptr);
    for (const auto& c : cases) {
        // Points are offset by the keyboard's origin (10, 20). Note 36 is the lowest C and 36 + 60
        // = 96 the top one.
        const GS_View_Keyboard::Key key = k->keyAt({10 + c.x, 20 + c.y});
        EXPECT_EQ(key.note, c.note) << c.why;
        EXPECT_FLOAT_EQ(key.velocity, c.velocity) << c.why;
    }
}

TEST_F(KeyboardTest, AClickSendsTheKeyThenItsVelocityAndNoDragFollows)
{
    GS_View_Keyboard* k = keyboard();
    ASSERT_NE(k, nullptr);
    // False: the plain keyboard never asks for the drag that follows a press.
    EXPECT_FALSE(down(k, 10 + 1, 20 + 0));
    const std::vector<std::pair<std::int32_t, float>> expected = {{p.key, 36}, {p.velocity, 128}};
    EXPECT_EQ(sent(), expected);
    EXPECT_FLOAT_EQ(k->getInternalKey(), 36);
    EXPECT_FLOAT_EQ(k->getInternalVel(), 128);

    // Through the view manager: no drag or release reaches the keyboard.
    view->writes.clear();
    // Through the view manager. Note 36 is still ours from the direct press, so the press first
    // releases it with velocity 0, then plays D at 11.
    press(10 + 30, 20 + 100);
    dragTo(10 + 70, 20 + 100);
    release(10 + 70, 20 + 100);
    const std::vector<std::pair<std::int32_t, float>> pressed = {
        {p.key, 36}, {p.velocity, 0}, {p.key, 38}, {p.velocity, 11}};
    EXPECT_EQ(sent(), pressed) << "the previous note is released first; the drag plays nothing";
}

TEST_F(KeyboardTest, KeysLatchAndReleaseAsTheEngineReports)
{
    GS_View_Keyboard* k = keyboard();
    ASSERT_NE(k, nullptr);
    // A then B without the engine's map changing: A off, then B.
    down(k, 10 + 1, 20 + 100);   // C 36
    down(k, 10 + 50, 20 + 10);   // E 40
    // The second press releases our previous note 36 before playing E at y = 10, velocity 117.
    std::vector<std::pair<std::int32_t, float>> expected = {
        {p.key, 36}, {p.velocity, 11}, {p.key, 36}, {p.velocity, 0}, {p.key, 40}, {p.velocity, 117}};
    EXPECT_EQ(sent(), expected);

    // The engine reports E sounding: a click on it releases it alone, even though a note of
    // ours is still on.
    sound({40});
    captureLog([&] { k->timer(); });
    view->writes.clear();
    down(k, 10 + 50, 20 + 10);
    expected = {{p.key, 40}, {p.velocity, 0}};
    EXPECT_EQ(sent(), expected);

    // A double click is a press too.
    sound({});
    captureLog([&] { k->timer(); });
    view->writes.clear();
    // C# at its top edge: note 37 at velocity 128, with no release first because E was already let
    // go.
    doubleClick(10 + 15, 20 + 0);
    expected = {{p.key, 37}, {p.velocity, 128}};
    EXPECT_EQ(sent(), expected) << "our last note went off already: nothing to release";
}

TEST_F(KeyboardTest, WithoutParametersAClickChangesOnlyTheKeyboard)
{
    GS_View_Keyboard* k = keyboard({10, 20, 720, 108}, false);
    ASSERT_NE(k, nullptr);
    // With every port unbound nothing reaches the view, yet the keyboard still keeps the note and
    // velocity it would have sent.
    down(k, 10 + 1, 20 + 0);
    EXPECT_TRUE(view->writes.empty());
    EXPECT_FLOAT_EQ(k->getInternalKey(), 36);
    EXPECT_FLOAT_EQ(k->getInternalVel(), 128);
}

// Bounds that place no key (the octave walk would never end) and points beyond note 127 send
// nothing.
TEST_F(KeyboardTest, GeometryWithoutKeysAndNotesBeyond127PlayNothing)
{
    // Each case gets its own fixture via fresh(), so parameters and controls from earlier cases do
    // not pile up.
    const struct {
        const char* why;
        GS_Rect rect;
        float x, y;
    } cases[] = {
        {"no width", {10, 20, 0, 108}, 10, 30},
        {"no height", {10, 20, 720, 0}, 50, 20},
        {"a point far to the right", {10, 20, 720, 108}, 10 + 2000, 30},
        {"a point that is not a number", {10, 20, 720, 108}, std::nanf(""), 30},
    };
    for (const auto& c : cases) {
        fresh();
        GS_View_Keyboard* k = keyboard(c.rect);
        ASSERT_NE(k, nullptr);
        EXPECT_FALSE(down(k, c.x, c.y)) << c.why;
        EXPECT_TRUE(view->writes.empty()) << c.why;
        // -1 is keyAt's answer for "no key".
        EXPECT_EQ(k->keyAt({c.x, c.y}).note, -1) << c.why;
    }
}

// --- the engine's answers ---------------------------------------------------------------------------

TEST_F(KeyboardTest, TheTimerPollsTheMetersAndTheNoteMapOnlyWhileVisible)
{
    GS_View_Keyboard* k = keyboard();
    ASSERT_NE(k, nullptr);
    meter(p.keyMeter, 64);
    meter(p.velMeter, 100);
    // 36 lands in byte 4, 61 in byte 7 (bit 5) and 127 in byte 15 (bit 7), as the expected map
    // spells out.
    sound({36, 61, 127});
    std::int32_t before = k->getInvalidateCount();
    captureLog([&] { k->timer(); });
    EXPECT_FLOAT_EQ(k->getKeyMeter(), 64);
    EXPECT_FLOAT_EQ(k->getVelMeter(), 100);
    GS_View_Keyboard::NoteMap expected{};
    expected[36 / 8] = 1u << (36 % 8);
    expected[61 / 8] = 1u << (61 % 8);
    expected[127 / 8] = 1u << (127 % 8);
    EXPECT_EQ(k->getPressedNotes(), expected);
    // A changed meter or map asks for a redraw, so the invalidate count rises.
    EXPECT_GT(k->getInvalidateCount(), before);

    before = k->getInvalidateCount();
    captureLog([&] { k->timer(); });
    EXPECT_EQ(k->getInvalidateCount(), before) << "nothing changed: no redraw";

    // Hidden, the keyboard skips polling: the new meter value and empty map stay unread, and
    // nothing is invalidated.
    captureLog([&] { k->setVisible(false, 0xFFFFFFFFu, false); });
    meter(p.keyMeter, 70);
    sound({});
    before = k->getInvalidateCount();
    captureLog([&] { k->timer(); });
    EXPECT_FLOAT_EQ(k->getKeyMeter(), 64) << "hidden: nothing is read";
    EXPECT_EQ(k->getPressedNotes(), expected);
    EXPECT_EQ(k->getInvalidateCount(), before);
}

TEST_F(KeyboardTest, ANoteMapParameterShorterThanSixteenBytesIsReadOnlyAsFarAsItReaches)
{
    // The note map parameter is four bytes long, covering notes 0 to 31.
    GS_View_Keyboard* k = keyboard({10, 20, 720, 108}, true, 4);
    ASSERT_NE(k, nullptr);
    // Note 3 sits in byte 0 and is read. Notes 40 (byte 5) and 100 (byte 12) lie past the fourth
    // byte and are dropped.
    sound({3, 40, 100});
    captureLog([&] { k->timer(); });
    GS_View_Keyboard::NoteMap expected{};
    expected[0] = 1u << 3;
    EXPECT_EQ(k->getPressedNotes(), expected);
}

// --- drawing -------------------------------------------------------------------------------------------

TEST_F(KeyboardTest, OutlinesNeedABorderColourAndMarkTheReportedNote)
{
    GS_View_Keyboard* k = keyboard({10, 20, 720, 108}, false);
    ASSERT_NE(k, nullptr);
    // Clearing the Border colour slot turns the outlines off entirely.
    k->setColour(nullptr, 1);
    LineContext none;
    k->draw(&none);
    EXPECT_TRUE(none.lines.empty()) << "no \"Border\" colour: no outlines";

    // The reported note comes straight from the key meter. 49.7 selects C# 49, so the value is cut
    // towards zero rather than rounded.
    const struct {
        float reported;
        vec2 from;         // where the width-4 bottom line starts
        float length;
    } cases[] = {
        // D of the second octave: white key 8.
        {50, {10 + 160.5f, 20 + 108 - 1.5f}, 18},
        // C# of the second octave: its left edge at 140 + 13.
        {49.7f, {10 + 152.5f, 20 + 69.5f}, 140 * 0.0785714f - 2},
        // The lowest C, whose left outline starts at the top.
        {36, {10 + 0.5f, 20 + 106.5f}, 18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reported);
        k->setColour(colour("edge", 0x000000FFu), 1);
        k->setParameterValue(GS_View_Keyboard::kKeyMeter, &c.reported);
        LineContext lines;
        k->draw(&lines);
        // Two lines per key: 61 keys (36 white, 25 black) give 122 lines.
        ASSERT_EQ(lines.lines.size(), 2u * (36 + 25));
        std::vector<LineContext::Line> wide;
        for (const auto& l : lines.lines)
            if (l.width == 4) wide.push_back(l);
        ASSERT_EQ(wide.size(), 1u);
        EXPECT_FLOAT_EQ(wide[0].a.x, c.from.x);
        EXPECT_FLOAT_EQ(wide[0].a.y, c.from.y);
        EXPECT_NEAR(wide[0].b.x - wide[0].a.x, c.length, 1e-3);
        EXPECT_FLOAT_EQ(wide[0].b.y, c.from.y);
    }
    // A reported note that names no key marks none.
    const float nothing = std::nanf("");
    k->setParameterValue(GS_View_Keyboard::kKeyMeter, &nothing);
    LineContext lines;
    k->draw(&lines);
    // NaN names no key, so every line keeps width 1.
    for (const auto& l : lines.lines) EXPECT_EQ(l.width, 1);
    // The left outline of D starts below the black key, that of F at the top.
    EXPECT_FLOAT_EQ(lines.lines[2].a.y, 20 + 70.5f) << "D";
    EXPECT_FLOAT_EQ(lines.lines[6].a.y, 20 + 0.5f) << "F";
}

TEST_F(KeyboardTest, SoundingKeysShowTheirPressedImagesBetweenBackgroundAndTopLayer)
{
    GS_View_Keyboard* k = keyboard();
    ASSERT_NE(k, nullptr);
    std::vector<const GS_Graphic*> order;
    KeyGraphic* background = graphic(720, 108);
    KeyGraphic* top = graphic(720, 108);
    KeyGraphic* cSharp = graphic(13, 70);
    KeyGraphic* e = graphic(20, 108);
    KeyGraphic* topC = graphic(21, 108);
    // All five graphics share one list, so the drawing order across slots can be compared.
    for (KeyGraphic* g : {background, top, cSharp, e, topC}) g->order = &order;
    k->setGraphic(background, GS_View_Keyboard::kBackgroundGraphic);
    k->setGraphic(top, GS_View_Keyboard::kValueGraphic);
    k->setGraphic(cSharp, GS_View_Keyboard::kFirstKeyGraphic + 1);
    k->setGraphic(e, GS_View_Keyboard::kFirstKeyGraphic + 4);
    k->setGraphic(topC, GS_View_Keyboard::kTopKeyGraphic);
    // Colour slots 0 and 1 are cleared so that only the graphics are drawn.
    k->setColour(nullptr, 0);
    k->setColour(nullptr, 1);

    // 49 is C# of the second octave, 64 is E of the third (64 − 36 = 28 = 24 + 4), 96 is the top
    // C. D 38 has no image and draws nothing.
    sound({49, 64, 96, 38});  // C#, E, the top C, and D, which has no image
    captureLog([&] { k->timer(); });
    gs::test::SoftwareContext context;
    context.setSize(800, 200);
    k->draw(&context);

    ASSERT_EQ(cSharp->calls.size(), 1u);
    // The black key's left edge is 140 + 13 within the keyboard; the image lands one pixel left of
    // it.
    EXPECT_FLOAT_EQ(cSharp->calls[0].rect.x, 10 + 140 + 13 - 1);
    EXPECT_FLOAT_EQ(cSharp->calls[0].rect.y, 20);
    EXPECT_FLOAT_EQ(cSharp->calls[0].rect.width, 13);
    EXPECT_FLOAT_EQ(cSharp->calls[0].rect.height, 70);
    ASSERT_EQ(e->calls.size(), 1u);
    EXPECT_FLOAT_EQ(e->calls[0].rect.x, 10 + 280 + 40);
    ASSERT_EQ(topC->calls.size(), 1u);
    // The top C takes its own slot's image, placed at 700 and drawn at that graphic's width of 21.
    EXPECT_FLOAT_EQ(topC->calls[0].rect.x, 10 + 700);
    EXPECT_FLOAT_EQ(topC->calls[0].rect.width, 21);
    for (const auto* g : {cSharp, e, topC}) {
        EXPECT_FLOAT_EQ(g->calls[0].value, 1);
        EXPECT_FLOAT_EQ(g->calls[0].alpha, 1);
    }
    // Background first, then the pressed keys in note order, then the value graphic on top.
    const std::vector<const GS_Graphic*> expected = {background, cSharp, e, topC, top};
    EXPECT_EQ(order, expected);
}

// --- menus ------------------------------------------------------------------------------------------------

TEST_F(KeyboardTest, TheEditMenuOffersVerticalWhichChangesNothing)
{
    GS_View_Keyboard* k = keyboard();
    ASSERT_NE(k, nullptr);
    vec2 at{20, 30};
    // The headless view manager answers the menu with the entry titled "vertical".
    viewMan->chooser = gs::test::HeadlessViewMan::choose("vertical");
    captureLog([&] { k->buildEditMenu(&at, true); });
    ASSERT_FALSE(viewMan->lastMenu.empty());
    EXPECT_EQ(viewMan->lastMenu.front().title, k->getName());
    const gs::test::MenuEntry& last = viewMan->lastMenu.back();
    EXPECT_EQ(last.title, "vertical");
    // The last entry comes after a separator and carries menu flag 0x20000.
    EXPECT_EQ(last.id, GS_MenuItemId::of(1, 5).value);
    EXPECT_EQ(last.flags & 0x20000u, 0x20000u);
    EXPECT_EQ(viewMan->lastMenu[viewMan->lastMenu.size() - 2].title, "-");
    EXPECT_TRUE(viewMan->lastDispatchHandled);
    // Choosing it leaves the geometry and the engine untouched.
    EXPECT_FLOAT_EQ(k->getWhiteKeyWidth(), 20);
    EXPECT_TRUE(view->writes.empty());

    GS_MenuItem item{"vertical", 0x20000, GS_MenuItemId::of(3, 5), nullptr, nullptr};
    EXPECT_TRUE(k->handleMenuCommand(&at, kEditMenu, 1, &item)) << "any own edit command is taken, without effect";
}

}  // namespace

// --- the skin-driven keyboard ------------------------------------------------------------------------------

namespace {

// The pitch classes of a note set, from C.
std::vector<std::int32_t> pitchClasses(std::int32_t bits)
{
    // Bit k is the pitch class k semitones above C; the classes come out ascending.
    std::vector<std::int32_t> classes;
    for (std::int32_t k = 0; k < 12; ++k)
        if ((bits >> k) & 1) classes.push_back(k);
    return classes;
}

std::int32_t bitsOf(std::initializer_list<std::int32_t> classes)
{
    // The inverse of pitchClasses: {0, 4, 7} gives 1 + 16 + 128 = 0x91.
    std::int32_t bits = 0;
    for (std::int32_t k : classes) bits |= 1 << k;
    return bits;
}

// A skin of PNG key images written at test time: a background 36 white keys of 20 × 108 wide,
// white pressed images of 20 × 108 and black ones of 12 × 70.
class KeyboardV2Test : public KeyboardTest {
protected:
    void SetUp() override
    {
        // Each test gets its own temporary directory for the PNG files it writes.
        KeyboardTest::SetUp();
        dir = gs::test::makeTempDir("keys");
    }
    std::string png(const std::string& name, int w, int h)
    {
        // w × h RGBA pixels, every byte 200. Only the file's size matters to the keyboard.
        std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 200);
        const std::string path = (dir / (name + ".png")).string();
        EXPECT_TRUE(gs::plat::imageio::encodePNG(path, w, h, px.data(), false));
        return path;
    }
    RecordingPng* image(const std::string& name, int w, int h)
    {
        // Ids count up from 101, so each image graphic gets a distinct id.
        auto* g = new RecordingPng(viewMan.get(), ++ids, png(name, w, h));
        viewMan->addGraphic(g);
        return g;
    }
    // A skin-driven keyboard at `rect` with the skin's images (unless `withImages` is false),
    // its five note ports bound as the plain keyboard's and, with `strip`, "QuantizeBits" bound.
    GS_View_KeyboardV2* keyboardV2(GS_Rect rect = {10, 20, 720, 108}, bool withImages = true, bool strip = true)
    {
        p.keyMeter = view->addParameter(module, "KeyM", "KeyMeter", k_meter, 0, 127, 60);
        p.velMeter = view->addParameter(module, "VelM", "VelMeter", k_meter, 0, 127, 64);
        p.key = view->addParameter(module, "Key", "Key", k_int, 0, 127, 0);
        p.velocity = view->addParameter(module, "Vel", "Velocity", k_int, 0, 128, 0);
        p.notes = view->addParameter(module, "Notes", "Notes", k_complexDisplay, 0, 16, 0);
        // The scale starts at 0xFF5: pitch classes 0, 2 and 4 to 11, with 1 and 3 clear.
        quantize = view->addParameter(module, "Scale", "Scale", k_int, 0, 4095, 0xFF5);
        auto* k = place<GS_View_KeyboardV2>("KeyboardV2", rect);
        if (k == nullptr) return nullptr;
        captureLog([&] {
            if (withImages) {
                static const char* const kWhite[] = {"key_cp", "key_dp", "key_ep", "key_fp",
                                                     "key_gp", "key_ap", "key_hp"};
                static const char* const kBlack[] = {"key_csp", "key_dsp", "key_fsp", "key_gsp", "key_asp"};
                k->setGraphic(image("KeyboardBackground", 720, 108), GS_View_Keyboard::kBackgroundGraphic);
                k->setGraphic(top = image("key_wp", 20, 108), GS_View_Keyboard::kTopKeyGraphic);
                // keys[] is indexed by pitch class, so keys[4] is E's image and keys[1] C#'s,
                // matching the slot offset from the first key slot.
                const std::int32_t whites[] = {0, 2, 4, 5, 7, 9, 11};
                const std::int32_t blacks[] = {1, 3, 6, 8, 10};
                for (std::int32_t i = 0; i < 7; ++i)
                    k->setGraphic(keys[whites[i]] = image(kWhite[i], 20, 108),
                                  GS_View_Keyboard::kFirstKeyGraphic + whites[i]);
                for (std::int32_t i = 0; i < 5; ++i)
                    k->setGraphic(keys[blacks[i]] = image(kBlack[i], 12, 70),
                                  GS_View_Keyboard::kFirstKeyGraphic + blacks[i]);
            }
            // Recomputes the geometry after the images are set, since the V2 keyboard takes its
            // key sizes from them.
            k->boundsChanged();
            k->connectParameterPort(GS_View_Keyboard::kKeyMeter, &view->record(p.keyMeter));
            k->connectParameterPort(GS_View_Keyboard::kVelMeter, &view->record(p.velMeter));
            k->connectParameterPort(GS_View_Keyboard::kInternalKey, &view->record(p.key));
            k->connectParameterPort(GS_View_Keyboard::kInternalVel, &view->record(p.velocity));
            k->connectParameterPort(GS_View_Keyboard::kKeyPressed, &view->record(p.notes));
            if (strip) k->connectParameterPort(GS_View_KeyboardV2::kQuantizeBits, &view->record(quantize));
        });
        // The first drawing places the scale buttons.
        drawn(k);
        // Cleared after the first drawing too, so tests start with no writes.
        view->writes.clear();
        return k;
    }
    void drawn(GS_View_KeyboardV2* k)
    {
        // Clears earlier records before drawing, so each check sees the calls of one drawing only.
        for (RecordingPng* g : keys)
            if (g != nullptr) g->calls.clear();
        if (top != nullptr) top->calls.clear();
        circles.circles.clear();
        captureLog([&] { k->draw(&circles); });
    }
    void up(GS_ViewControl* k, float x, float y)
    {
        vec2 at{x, y};
        // Direct calls, like down(): they bypass the view manager's routing.
        captureLog([&] { k->mouseUp(&at, 0); });
    }
    void drag(GS_ViewControl* k, float x, float y)
    {
        vec2 at{x, y};
        captureLog([&] { k->mouseDrag(&at, 0); });
    }

    std::filesystem::path dir;
    std::int32_t ids = 100;
    std::int32_t quantize = -1;
    RecordingPng* keys[12] = {};
    RecordingPng* top = nullptr;
    CircleContext circles;
};

TEST_F(KeyboardV2Test, TheKeyImagesSetTheKeyWidthsAndTheNumberOfKeys)
{
    GS_View_KeyboardV2* k = keyboardV2();
    ASSERT_NE(k, nullptr);
    EXPECT_STREQ(k->getTypeName(), "KeyboardV2");
    EXPECT_EQ(std::string(k->getName()).rfind("KeyboardV2 ", 0), 0u) << k->getName();
    EXPECT_STREQ(k->getPortDescriptor(5)->name, "QuantizeBits");
    EXPECT_STREQ(k->getColourSlotName(3), "Quantize");
    // The background is 108 high, as are the bounds, so the images are used at scale 1.
    EXPECT_FLOAT_EQ(k->getImageScale(), 1);
    EXPECT_FLOAT_EQ(k->getWhiteKeyWidth(), 20);
    EXPECT_FLOAT_EQ(k->getBlackKeyWidth(), 12);
    EXPECT_FLOAT_EQ(k->getOctaveWidth(), 140);
    // The 720-wide background holds 36 white keys of 20, which is five octaves and a C: 61 keys.
    EXPECT_EQ(k->getSkinKeyCount(), 61);
    EXPECT_FLOAT_EQ(k->getBlackKeyHeight(), 70);
    // Black keys centred on their shares of the octave.
    const float lefts[12] = {0, 0.13f * 140 - 6, 20, 0.30f * 140 - 6, 40, 60, 0.55f * 140 - 6, 80, 0.71f * 140 - 6,
                             100, 0.87f * 140 - 6, 120};
    for (std::int32_t s = 0; s < 12; ++s) EXPECT_NEAR(k->getKeyLeft(s), lefts[s], 1e-3) << s;

    // Half the height: every key image at half its size.
    captureLog([&] {
        // Halving the height halves the scale. RelHeightSeparation then sets the black height as a
        // share of the bounds height, 0.5 × 54 = 27, and C# moves to 0.2 of the 70-pixel octave.
        k->changeBounds(false, 0, 0, 0, -54);
        k->setProperty("RelHeightSeparation", 0, "0.5");
        k->setProperty("cs_pos_norm", 0, "0.2");
    });
    EXPECT_FLOAT_EQ(k->getImageScale(), 0.5f);
    EXPECT_FLOAT_EQ(k->getWhiteKeyWidth(), 10);
    EXPECT_FLOAT_EQ(k->getBlackKeyWidth(), 6);
    EXPECT_FLOAT_EQ(k->getBlackKeyHeight(), 27);
    EXPECT_NEAR(k->getKeyLeft(1), 0.2f * 70 - 3, 1e-3);
}

// Points relative to the keyboard: C# from 12.2 to 24.2, D# from 36 to 48, F# from 71, black
// keys 70 high, the top C at 700.
TEST_F(KeyboardV2Test, APointNamesTheKeyUnderItAndAVelocityGrowingDownwards)
{
    // The V2 velocities fit 127 · y / h cut down to a whole number. y = 35 on a black key gives
    // 63.5, hence 63; y = 10 on a white key gives 11.76, hence 11; y = 108 gives 127.
    const struct {
        const char* why;
        float x, y;
        std::int32_t note;
        float velocity;
    } cases[] = {
        {"C left of C#", 5, 10, 36, 11},
        {"C#", 15, 0, 37, 0},
        {"C# half way down its height", 15, 35, 37, 63},
        {"D between C# and D#", 30, 10, 38, 11},
        {"D#", 40, 69, 39, 125},
        {"E before F", 50, 10, 40, 11},
        {"F before F#", 65, 10, 41, 11},
        {"below the black keys the white key by its width", 75, 100, 41, 117},
        {"the bottom edge", 75, 108, 41, 127},
        {"x on an octave boundary belongs to the next octave", 140, 10, 48, 11},
        {"the top C in its upper area", 705, 10, 96, 11},
    };
    GS_View_KeyboardV2* k = keyboardV2();
    ASSERT_NE(k, nullptr);
    for (const auto& c : cases) {
        const std::int32_t note = k->noteAtPoint({10 + c.x, 20 + c.y});
        EXPECT_EQ(note, c.note) << c.why;
        if (note >= 0) {
            EXPECT_FLOAT_EQ(k->velocityAt({10 + c.x, 20 + c.y}, note), c.velocity) << c.why;
        }
    }
}

TEST_F(KeyboardV2Test, WithoutKeyImagesClicksAndDragsSendNothing)
{
    GS_View_KeyboardV2* k = keyboardV2({10, 20, 720, 108}, false, false);
    ASSERT_NE(k, nullptr);
    // Without images no key width is known, so the octave is 0 wide and no point names a note.
    EXPECT_FLOAT_EQ(k->getOctaveWidth(), 0);
    for (float x : {10.0f, 11.0f, 300.0f, 729.0f}) {
        EXPECT_EQ(k->noteAtPoint({x, 30}), -1) << x;
        down(k, x, 30);
        drag(k, x + 5, 30);
        up(k, x + 5, 30);
    }
    EXPECT_TRUE(view->writes.empty());
}

TEST_F(KeyboardV2Test, ABackgroundWiderThanTheNoteRangeNeitherPlaysNorDrawsBeyondNote127)
{
    GS_View_KeyboardV2* k = keyboardV2({10, 20, 2000, 108});
    ASSERT_NE(k, nullptr);
    captureLog([&] {
        // A 4000-wide background at scale 1 holds 200 white keys, far more than the notes up to
        // 127.
        k->setGraphic(image("wide", 20 * 200, 108), GS_View_Keyboard::kBackgroundGraphic);
        k->boundsChanged();
    });
    EXPECT_GT(k->getSkinKeyCount() + 35, 127);
    // Thirteen octaves of 140 past note 36 give note 36 + 156 = 192.
    EXPECT_EQ(k->noteAtPoint({10 + 140 * 13 + 5, 30}), -1) << "octave 16 would be note 192";
    down(k, 10 + 140 * 13 + 5, 30);
    EXPECT_TRUE(view->writes.empty());
    captureLog([&] { k->setEditMode(true); });
    drawn(k);  // every key counts as sounding in edit mode; none past 127 is read or drawn
    ASSERT_NE(keys[7], nullptr);
    // G's image, for G 43, 55, 67, 79, 91, 103, 115 and 127: eight notes.
    EXPECT_EQ(keys[7]->calls.size(), 8u) << "G from 43 to 127";
}

TEST_F(KeyboardV2Test, ScalesFromTheirStepPatterns)
{
    const struct {
        std::int32_t row, root;
        std::vector<std::int32_t> classes;
    } cases[] = {
        {6, 4, {1, 3, 4, 6, 8, 9, 11}},      // E major: E F# G# A B C# D#
        {0, 7, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {3, 9, {0, 2, 4, 5, 8, 9, 11}},      // A harmonic minor
        {4, 0, {0, 3, 5, 7, 10}},
        {5, 0, {0, 3, 5, 6, 7, 10}},
        {9, 0, {0, 1, 3, 4, 6, 7, 9, 10}},
        {13, 0, {0, 2, 4, 6, 8, 9, 11}},
    };
    for (const auto& c : cases) {
        std::int32_t bits = 0;
        const std::string log = captureLog([&] { bits = GS_View_KeyboardV2::scaleBits(c.row, c.root); });
        // Row names come from the keyboard's scale table and only label failures.
        EXPECT_EQ(pitchClasses(bits), c.classes) << GS_View_KeyboardV2::keyboardScales[c.row].name;
        EXPECT_EQ(log.find("ALERT"), std::string::npos) << log;
    }
    const std::string log = captureLog([&] { GS_View_KeyboardV2::scaleBits(6, 4); });
    // Building a scale logs its root, name and step pattern.
    EXPECT_TRUE(gs::test::contains(log, "Setting key 4 to Major - W-W-H-W-W-W-H"));
}

TEST_F(KeyboardV2Test, TheScaleMenuOfAButtonSetsTheScaleFromItsPitchClass)
{
    GS_View_KeyboardV2* k = keyboardV2();
    ASSERT_NE(k, nullptr);
    ASSERT_TRUE(k->isQuantizeStripShown());
    const GS_Rect e = k->getQuantizeButton(4);
    // E's button lies under E, which starts at white key 2 (x = 40), and sits 20 above the
    // keyboard's bottom (108 − 20 = 88).
    EXPECT_FLOAT_EQ(e.x, 10 + 40);
    EXPECT_FLOAT_EQ(e.y, 20 + 88);
    EXPECT_FLOAT_EQ(e.width, 20);
    const float x = e.x + 10, y = e.y + 10;

    const struct {
        const char* choice;
        std::int32_t bits;
    } cases[] = {
        {"Major", bitsOf({4, 6, 8, 9, 11, 1, 3})},
        {"Chromatic", 0xFFF},
        {"Clear", 0},
    };
    for (const auto& c : cases) {
        view->writes.clear();
        viewMan->chooser = gs::test::HeadlessViewMan::choose(c.choice);
        // Mods 2 on a button opens the scale menu. The choice replaces the whole set and sends it
        // once.
        EXPECT_TRUE(down(k, x, y, 2)) << c.choice;
        EXPECT_EQ(k->getQuantizeBits(), c.bits) << c.choice;
        const std::vector<std::pair<std::int32_t, float>> expected = {{quantize, static_cast<float>(c.bits)}};
        EXPECT_EQ(sent(), expected) << c.choice;
    }
    std::vector<std::string> titles;
    for (const auto& entry : viewMan->lastMenu) titles.push_back(entry.title);
    // Scale rows come first. After a separator, "Clear" carries id 100, and each row's id is its
    // row number.
    ASSERT_GE(titles.size(), 18u);
    EXPECT_EQ(titles[0], "Chromatic");
    EXPECT_EQ(titles[14], "Mixolydian");
    EXPECT_EQ(titles[15], "-");
    EXPECT_EQ(titles[16], "Clear");
    EXPECT_EQ(viewMan->lastMenu[6].id, GS_MenuItemId::of(6, 5).value);
    EXPECT_EQ(viewMan->lastMenu[16].id, GS_MenuItemId::of(100, 5).value);
}

TEST_F(KeyboardV2Test, PlainButtonClicksFlipTheirPitchClassAndSendTheSet)
{
    GS_View_KeyboardV2* k = keyboardV2();
    ASSERT_NE(k, nullptr);
    // 0xFF5 has bit 0 set and bit 1 clear.
    EXPECT_EQ(k->getQuantizeBits(), 0xFF5);
    const GS_Rect c = k->getQuantizeButton(0);
    const GS_Rect cSharp = k->getQuantizeButton(1);
    // A corner press on C's button clears bit 0 (0xFF4). C#'s button then sets bit 1 (0xFF6), and
    // C's centre sets bit 0 again (0xFF7). Each flip sends the whole set.
    EXPECT_FALSE(down(k, c.x, c.y)) << "edges belong to the button";
    EXPECT_FALSE(down(k, cSharp.x + 6, cSharp.y + 6));
    EXPECT_FALSE(down(k, c.x + 10, c.y + 10));
    const std::vector<std::pair<std::int32_t, float>> expected = {
        {quantize, 0xFF4}, {quantize, 0xFF6}, {quantize, 0xFF7}};
    EXPECT_EQ(sent(), expected);

    // Set bits show filled dots in the quantize colour, clear ones thinner rings at half alpha.
    view->setValue(quantize, 0x001);
    captureLog([&] {
        k->setParameterValue(GS_View_KeyboardV2::kQuantizeBits, view->getParameterValuePointer(quantize));
    });
    drawn(k);
    ASSERT_EQ(circles.circles.size(), 12u);
    EXPECT_TRUE(circles.circles[0].filled);
    EXPECT_FLOAT_EQ(circles.circles[0].radius, 5);
    // C's dot is centred 3 + 7 into its button on both axes.
    EXPECT_FLOAT_EQ(circles.circles[0].centre.x, 10 + 3 + 7);
    EXPECT_FLOAT_EQ(circles.circles[0].centre.y, 20 + 88 + 3 + 7);
    // With no Quantize colour, set bits draw in opaque red.
    EXPECT_EQ(circles.circles[0].rgba, (std::array<float, 4>{1, 0, 0, 1})) << "opaque red without a colour";
    EXPECT_FALSE(circles.circles[1].filled);
    EXPECT_FLOAT_EQ(circles.circles[1].radius, 4);
    EXPECT_FLOAT_EQ(circles.circles[1].rgba[3], 0.5f);
}

TEST_F(KeyboardV2Test, DraggingGlidesFromKeyToKeyAndTheReleaseEndsTheNote)
{
    GS_View_KeyboardV2* k = keyboardV2();
    ASSERT_NE(k, nullptr);
    // Below the black keys and above the scale buttons: velocity 94.
    EXPECT_TRUE(down(k, 10 + 5, 20 + 80));   // C
    // Moving within C changes nothing. Reaching D releases C and plays D; off the keyboard nothing
    // is sent; the release ends D.
    drag(k, 10 + 7, 20 + 80);                // still C: nothing
    drag(k, 10 + 30, 20 + 80);               // D
    drag(k, 5, 20 + 80);                     // left of the keyboard: nothing
    up(k, 10 + 30, 20 + 80);
    const std::vector<std::pair<std::int32_t, float>> expected = {
        {p.key, 36}, {p.velocity, 94}, {p.key, 36}, {p.velocity, 0},
        {p.key, 38}, {p.velocity, 94}, {p.key, 38}, {p.velocity, 0}};
    EXPECT_EQ(sent(), expected);

    // "NoteOffOnMouseUp" unchecked: the note stays after the release.
    vec2 at{20, 30};
    // Choosing this entry flips the setting, here from 1 to 0, so a release no longer sends a note
    // off.
    viewMan->chooser = gs::test::HeadlessViewMan::choose("NoteOffOnMouseUp");
    const std::string log = captureLog([&] { k->buildEditMenu(&at, true); });
    EXPECT_TRUE(gs::test::contains(log, "controlMode = 0"));
    EXPECT_EQ(k->getControlMode(), 0);
    view->writes.clear();
    down(k, 10 + 50, 20 + 80);
    up(k, 10 + 50, 20 + 80);
    const std::vector<std::pair<std::int32_t, float>> stays = {{p.key, 40}, {p.velocity, 94}};
    EXPECT_EQ(sent(), stays);
    EXPECT_FLOAT_EQ(k->getInternalVel(), 94);
}

TEST_F(KeyboardV2Test, AContextClickOffTheStripPlaysANote)
{
    GS_View_KeyboardV2* k = keyboardV2();
    ASSERT_NE(k, nullptr);
    viewMan->chooser = gs::test::HeadlessViewMan::choose("Clear");
    // Mods 2 off the button strip plays a note instead of opening the menu. x = 320 is D of the
    // third octave, note 62, at velocity 11 for y = 10.
    EXPECT_TRUE(down(k, 10 + 280 + 30, 20 + 10, 2));  // D of the third octave
    const std::vector<std::pair<std::int32_t, float>> expected = {{p.key, 36 + 24 + 2}, {p.velocity, 11}};
    EXPECT_EQ(sent(), expected);
    EXPECT_EQ(k->getQuantizeBits(), 0xFF5) << "no scale menu off the strip";
}

TEST_F(KeyboardV2Test, SoundingKeysAreDimmedByTheirVelocityAndEditModeShowsEveryKey)
{
    GS_View_KeyboardV2* k = keyboardV2();
    ASSERT_NE(k, nullptr);
    captureLog([&] { k->setProperty("velocityEffectOnAlpha", 0, "1"); });
    // E played at 64: the velocity of the note is kept for its image.
    down(k, 10 + 50, 20 + 54.5f);
    ASSERT_EQ(sent().back(), (std::pair<std::int32_t, float>{p.velocity, 64}));
    sound({40, 64});
    captureLog([&] { k->timer(); });
    drawn(k);
    ASSERT_EQ(keys[4]->calls.size(), 2u);
    // With velocityEffectOnAlpha at 1 the opacity is the kept velocity over 127. Note 64 was never
    // played here, so its velocity is 0 and so is its opacity.
    EXPECT_FLOAT_EQ(keys[4]->calls[0].alpha, 64.0f / 127);
    EXPECT_FLOAT_EQ(keys[4]->calls[0].rect.x, 10 + 40);
    EXPECT_FLOAT_EQ(keys[4]->calls[1].alpha, 0) << "a note never played here has velocity 0";
    EXPECT_FLOAT_EQ(keys[4]->calls[1].rect.x, 10 + 280 + 40);
    for (std::int32_t s = 0; s < 12; ++s)
        if (s != 4) {
            EXPECT_TRUE(keys[s]->calls.empty()) << s;
        }

    captureLog([&] { k->setEditMode(true); });
    drawn(k);
    // In edit mode every key counts as sounding. Each pitch class appears five times among the
    // notes 36 to 95, and the top C 96 takes the top-key image once.
    for (std::int32_t s = 0; s < 12; ++s) EXPECT_EQ(keys[s]->calls.size(), 5u) << s;
    ASSERT_EQ(top->calls.size(), 1u);
    EXPECT_FLOAT_EQ(top->calls[0].rect.x, 10 + 700);
}

TEST_F(KeyboardV2Test, SettingsGoThroughGuiScripts)
{
    GS_View_KeyboardV2* first = keyboardV2();
    ASSERT_NE(first, nullptr);
    GS_PropertyDescriptor table[8];
    // Six rows: the five black-key shares and the alpha effect; controlMode and
    // RelHeightSeparation are not among them.
    ASSERT_EQ(first->getProperties(table), 6);
    using enum GS_PropertyKind;
    gs::test::expectPropertyRows(table, {{"cs_pos_norm", kFloat, 0, 1, 0.13f},
                                         {"ds_pos_norm", kFloat, 0, 1, 0.30f},
                                         {"fs_pos_norm", kFloat, 0, 1, 0.55f},
                                         {"gs_pos_norm", kFloat, 0, 1, 0.71f},
                                         {"as_pos_norm", kFloat, 0, 1, 0.87f},
                                         {"velocityEffectOnAlpha", kFloat, 0, 1, 0}});
    std::string written = gs::test::ownPropertyRecords(first);
    const std::string name = first->getName();
    EXPECT_TRUE(gs::test::contains(written,
                                   "\nPROPERTY control='" + name + "' name='cs_pos_norm' id='0' value='0.130000'"));
    // controlMode is written at its starting value 1.
    EXPECT_TRUE(gs::test::contains(written, "name='controlMode' id='0' value='1'"));
    EXPECT_EQ(written.find("RelHeightSeparation"), std::string::npos) << "written only when in use";
    EXPECT_EQ(written.find("velocityEffectOnAlpha"), std::string::npos) << "written only when not 0";

    captureLog([&] {
        first->setProperty("as_pos_norm", 0, "0.9");
        first->setProperty("RelHeightSeparation", 0, "0.6");
        first->setProperty("velocityEffectOnAlpha", 0, "0.25");
        first->setProperty("controlMode", 0, "0");
    });
    EXPECT_NEAR(first->getKeyLeft(10), 0.9f * 140 - 6, 1e-3);
    // 0.6 of the 108-pixel height is 64.8; the black keys come out 64 high.
    EXPECT_FLOAT_EQ(first->getBlackKeyHeight(), 64);
    written = gs::test::ownPropertyRecords(first);
    EXPECT_TRUE(gs::test::contains(written, "name='RelHeightSeparation' id='0' value='0.600000'"));
    EXPECT_TRUE(gs::test::contains(written, "name='velocityEffectOnAlpha'"));

    auto* second = place<GS_View_KeyboardV2>("KeyboardV2", {10, 150, 720, 108});
    ASSERT_NE(second, nullptr);
    // Feeding the first keyboard's records into the second must restore its mode and black height.
    captureLog([&] { gs::test::applyPropertyRecords(second, written); });
    EXPECT_EQ(second->getControlMode(), 0);
    EXPECT_FLOAT_EQ(second->getBlackKeyHeight(), 64);
    std::string again = gs::test::ownPropertyRecords(second);
    // The same records under the other control's name.
    std::string renamed = written;
    // Each search starts one past the last match, so every occurrence of the first name is
    // replaced.
    for (std::size_t at = renamed.find(name); at != std::string::npos; at = renamed.find(name, at + 1))
        renamed.replace(at, name.size(), second->getName());
    EXPECT_EQ(again, renamed);
}

TEST_F(KeyboardV2Test, TheLockMarkCoversTheScaleStripOnly)
{
    for (const bool strip : {true, false}) {
        SCOPED_TRACE(strip);
        fresh();
        GS_View_KeyboardV2* k = keyboardV2({10, 20, 720, 108}, true, strip);
        ASSERT_NE(k, nullptr);
        // The key parameter is flagged as locked, which is what makes the overlay draw.
        view->record(p.key).flags |= 0x800u;  // a locked parameter
        // The overlay looks the graphic up by its name "Lock".
        KeyGraphic* lock = graphic(10, 10);
        lock->setName("Lock");
        gs::test::SoftwareContext context;
        context.setSize(800, 200);
        k->drawLockOverlay(&context, *k->getBounds());
        if (!strip) {
            EXPECT_TRUE(lock->calls.empty());
            continue;
        }
        // From C's button to B's, between the bottom of C#'s button and the top of B's.
        ASSERT_EQ(lock->calls.size(), 1u);
        // The strip runs from C's button at 0 to B's end at 140. The 10-wide mark is centred at 70
        // (hence 65) and sits its own height above the buttons.
        EXPECT_FLOAT_EQ(lock->calls[0].rect.x, 10 + 65);
        EXPECT_FLOAT_EQ(lock->calls[0].rect.y, 20 + 88 - 10);
        EXPECT_FLOAT_EQ(lock->calls[0].rect.width, 10);
    }
}

TEST_F(KeyboardV2Test, AClickOnASoundingKeyReleasesIt)
{
    GS_View_KeyboardV2* k = keyboardV2();
    ASSERT_NE(k, nullptr);
    down(k, 10 + 30, 20 + 80);  // D 38
    up(k, 10 + 30, 20 + 80);
    sound({40});
    captureLog([&] { k->timer(); });
    view->writes.clear();
    // The engine reports E sounding, so the press releases it instead of playing it.
    down(k, 10 + 50, 20 + 80);  // E, which the engine reports sounding
    const std::vector<std::pair<std::int32_t, float>> expected = {{p.key, 40}, {p.velocity, 0}};
    EXPECT_EQ(sent(), expected);
}

// The engine's meters give the velocity of the note they report; a reported note outside
// 0..128 keeps no velocity.
TEST_F(KeyboardV2Test, TheMetersGiveTheVelocityOfTheReportedNote)
{
    GS_View_KeyboardV2* k = keyboardV2();
    ASSERT_NE(k, nullptr);
    captureLog([&] { k->setProperty("velocityEffectOnAlpha", 0, "0.5"); });
    const struct {
        float note, velocity;
    } reports[] = {{52, 127}, {200, 127}, {-3, 127}, {std::nanf(""), 127}, {64, 0}};
    for (const auto& r : reports) {
        k->setParameterValue(GS_View_Keyboard::kKeyMeter, &r.note);
        k->setParameterValue(GS_View_Keyboard::kVelMeter, &r.velocity);
    }
    sound({40, 52, 64});
    captureLog([&] { k->timer(); });
    drawn(k);
    ASSERT_EQ(keys[4]->calls.size(), 3u);
    // The expected opacities fit 1 − e + e · v / 127 with e = 0.5: velocity 0 gives 0.5 and 127
    // gives 1.
    EXPECT_FLOAT_EQ(keys[4]->calls[0].alpha, 0.5f) << "40: never reported";
    EXPECT_FLOAT_EQ(keys[4]->calls[1].alpha, 1) << "52: reported at 127";
    EXPECT_FLOAT_EQ(keys[4]->calls[2].alpha, 0.5f) << "64: reported at 0";
}

}  // namespace
