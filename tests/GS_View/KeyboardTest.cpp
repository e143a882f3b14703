// The on-screen keyboards: which note and velocity a point plays, latching and releasing keys,
// the engine's meters and note map polled while visible, outlines and pressed images, the edit
// menu, and geometry that places no key.
#include "GS_View/Controls/GS_View_Keyboard.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using gs::test::captureLog;

// Tests the on-screen keyboard control through a fixture whose keyboard() helper creates five
// engine parameters, places the control, binds its ports and then clears the recorded writes.
// After that, each test sees only what its own actions send. Input reaches the control in two
// ways: direct calls to mouseDown, timer and draw, or the fixture's press, drag and release
// through the view manager. Results are read from the fake view's writes (decoded to floats by
// sent()), from the keyboard's getters, and from recording graphics and line contexts. sound() and
// meter() write straight into parameter memory, so the keyboard only sees them after a timer()
// call.
constexpr std::int32_t kEditMenu = 0x7FFFFFFF;

// A graphic of a fixed size that records where it is drawn, with which frame value and opacity.
struct RecordingGraphic : gs::test::PlainGraphic {
    // The base is built with 0, then width and height are set here. The drawn rectangle then shows
    // the image's own size: the top C image is 21 wide against a 20-wide key.
    RecordingGraphic(GS_ViewMan* viewMan, float w, float h) : PlainGraphic(viewMan, 0)
    {
        width = w;
        height = h;
    }
    struct Call {
        GS_Rect rect;
        float value;
        float alpha;
    };
    // Keeps each call's rectangle, frame value and opacity. When a shared order list is set, it
    // also appends itself there, so several graphics record their relative drawing order in one
    // list.
    void draw(GS_Context*, const GS_Rect& r, std::int32_t, std::int32_t, float value, float, float alpha) override
    {
        calls.push_back({r, value, alpha});
        if (order != nullptr) order->push_back(this);
    }
    std::vector<Call> calls;
    // Null unless a test points several graphics at one vector; stays unowned by the graphic.
    std::vector<const GS_Graphic*>* order = nullptr;
};

// A context that records the lines drawn into it.
class LineContext : public gs::test::SoftwareContext {
public:
    // 800 × 200 holds a keyboard placed at (10, 20) with size 720 × 108.
    LineContext() { setSize(800, 200); }
    struct Line {
        vec2 a, b;
        float width;
    };
    // Lines are only recorded, never rasterised, so tests can compare exact endpoints and the
    // width-4 marker line.
    void drawLine(const vec2& a, const vec2& b, float width) override { lines.push_back({a, b, width}); }
    std::vector<Line> lines;
};

// Engine parameters of a keyboard: the two meters, the note and velocity it sends, and the
// note map, each bound to its port.
struct KeyboardParameters {
    // Each index stays -1 when keyboard() is called unbound; tests that compare sent() always
    // bind.
    std::int32_t keyMeter = -1, velMeter = -1, key = -1, velocity = -1, notes = -1;
};

class KeyboardTest : public gs::test::ControlFixture<gs::test::FakeView> {
protected:
    // A keyboard at `rect`; with `bound` its five ports are bound to fresh parameters (the note
    // map `mapBytes` long).
    GS_View_Keyboard* keyboard(GS_Rect rect = {10, 20, 720, 108}, bool bound = true, float mapBytes = 16)
    {
        // Velocity runs 0 to 128 to match the top velocity a point can play. The note map's
        // maximum is its byte length, so keyboard(…, 4) gives a 32-note map.
        if (bound) {
            p.keyMeter = view->addParameter(module, "KeyM", "KeyMeter", k_meter, 0, 127, 60);
            p.velMeter = view->addParameter(module, "VelM", "VelMeter", k_meter, 0, 127, 64);
            p.key = view->addParameter(module, "Key", "Key", k_int, 0, 127, 0);
            p.velocity = view->addParameter(module, "Vel", "Velocity", k_int, 0, 128, 0);
            p.notes = view->addParameter(module, "Notes", "Notes", k_complexDisplay, 0, mapBytes, 0);
        }
        auto* k = place<GS_View_Keyboard>("Keyboard", rect);
        // An unbound keyboard is returned as placed, with no ports connected and writes left as
        // they are.
        if (k == nullptr || !bound) return k;
        captureLog([&] {
            k->connectParameterPort(GS_View_Keyboard::kKeyMeter, &view->record(p.keyMeter));
            k->connectParameterPort(GS_View_Keyboard::kVelMeter, &view->record(p.velMeter));
            k->connectParameterPort(GS_View_Keyboard::kInternalKey, &view->record(p.key));
            k->connectParameterPort(GS_View_Keyboard::kInternalVel, &view->record(p.velocity));
            k->connectParameterPort(GS_View_Keyboard::kKeyPressed, &view->record(p.notes));
        });
        // Connecting ports may itself write to the engine; clearing here keeps expectations to the
        // test's own clicks.
        view->writes.clear();
        return k;
    }
    // The engine's note map: exactly `notes` sound.
    void sound(std::initializer_list<std::int32_t> notes)
    {
        // Bit n % 8 of byte n / 8 marks note n: note 40 is byte 5 bit 0, note 61 is byte 7 bit 5.
        // The memset clears all 16 bytes first, so earlier notes are dropped.
        auto* bytes = static_cast<std::uint8_t*>(view->getParameterValuePointer(p.notes));
        std::memset(bytes, 0, 16);
        for (std::int32_t n : notes) bytes[n / 8] = static_cast<std::uint8_t>(bytes[n / 8] | (1u << (n % 8)));
    }
    // Copies the float's bytes straight into the parameter's value memory without any
    // notification; the keyboard reads it at its next timer().
    void meter(std::int32_t index, float v) { std::memcpy(view->getParameterValuePointer(index), &v, sizeof v); }
    // Every value written to the engine: (parameter, value).
    std::vector<std::pair<std::int32_t, float>> sent() const
    {
        std::vector<std::pair<std::int32_t, float>> values;
        // Each write is read back as the float in its first four bytes, in the order the writes
        // happened.
        for (const auto& [index, bytes] : view->writes) {
            float v;
            std::memcpy(&v, bytes.data(), sizeof v);
            values.emplace_back(index, v);
        }
        return values;
    }
    // Returns mouseDown's answer; the keyboard's false is what tells the caller that no drag
    // follows.
    bool down(GS_ViewControl* k, float x, float y, std::uint32_t mods = 0)
    {
        vec2 at{x, y};
        bool answer = false;
        captureLog([&] { answer = k->mouseDown(&at, mods); });
        return answer;
    }
    RecordingGraphic* graphic(float w = 20, float h = 108)
    {
        auto* g = new RecordingGraphic(viewMan.get(), w, h);
        viewMan->addGraphic(g);
        return g;
    }
    GS_Colour* colour(const char* name, std::uint32_t rgba)
    {
        auto* c = new GS_Colour(viewMan.get(), name, rgba);
        viewMan->addColour(c);
        return c;
    }

    KeyboardParameters p;
};

// --- registry and geometry ----------------------------------------------------------------------

TEST_F(KeyboardTest, TheRegistryMakesAKeyboardWithItsPortsAndSlots)
{
    GS_View_Keyboard* k = keyboard({0, 0, 720, 108}, false);
    ASSERT_NE(k, nullptr);
    EXPECT_STREQ(k->getTypeName(), "Keyboard");
    // rfind at position 0 is a prefix test: the name must begin with "Keyboard " followed by
    // whatever the registry appends.
    EXPECT_EQ(std::string(k->getName()).rfind("Keyboard ", 0), 0u) << k->getName();
    EXPECT_TRUE(k->wantsTimer());
    const char* const ports[] = {"KeyMeter", "VelMeter", "InternalKey", "InternalVel", "KeyPressed"};
    const std::int32_t kinds[] = {k_meter, k_meter, k_int, k_int, k_complexDisplay};
    ASSERT_EQ(k->getNumPorts(), 5);
    for (std::int32_t i = 0; i < 5; ++i) {
        EXPECT_STREQ(k->getPortDescriptor(i)->name, ports[i]);
        ASSERT_EQ(k->getPortDescriptor(i)->numTypes, 1);
        EXPECT_EQ(k->getPortDescriptor(i)->types[0], kinds[i]) << ports[i];
    }
    ASSERT_EQ(k->getNumGraphics(), 16);
    EXPECT_STREQ(k->getGraphicSlotName(0), "KeyboardBackground");
    EXPECT_STREQ(k->getGraphicSlotName(3), "key_wp");
    EXPECT_STREQ(k->getGraphicSlotName(5), "key_csp");
    EXPECT_STREQ(k->getGraphicSlotName(15), "key_hp");
    ASSERT_EQ(k->getNumColours(), 3);
    EXPECT_STREQ(k->getColourSlotName(1), "Border");
    EXPECT_FLOAT_EQ(k->getKeyMeter(), 60);
    EXPECT_FLOAT_EQ(k->getVelMeter(), 64);
    EXPECT_EQ(gs::test::ownPropertyRecords(k), "") << "the keyboard has no settings of its own";
}

TEST_F(KeyboardTest, KeyCountsOfFullAndPartialOctaves)
{
    // Each octave has 7 white and 5 black keys. For example, 61 keys are five octaves plus one C:
    // 5·7 + 1 = 36 white and 5·5 = 25 black. 5 keys (C to E) give 3 and 2. 400 gives the same as
    // 156, which is 13 full octaves.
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

// 61 keys have 36 white keys, so 720 / 36 = 20 and an octave is 7 · 20 = 140.
TEST_F(KeyboardTest, SixtyOneKeysOver720PixelsAre20WideAndTheBlackOnes13)
{
    GS_View_Keyboard* k = keyboard({10, 20, 720, 108}, false);
    ASSERT_NE(k, nullptr);
    EXPECT_FLOAT_EQ(k->getWhiteKeyWidth(), 20);
    EXPECT_NEAR(k->getBlackKeyWidth(), 13, 1e-4);
    EXPECT_FLOAT_EQ(k->getOctaveWidth(), 140);
    EXPECT_FLOAT_EQ(k->getBlackKeyHeight(), 70);
    // The negative deltas shrink the bounds to 360 × 54: white keys become 360 / 36 = 10 wide, and
    // the black height halves with the height to 35.
    captureLog([&] { k->changeBounds(false, 0, 0, -360, -54); });
    EXPECT_FLOAT_EQ(k->getWhiteKeyWidth(), 10) << "a new size recomputes the geometry";
    EXPECT_FLOAT_EQ(k->getBlackKeyHeight(), 35);
}

// --- playing --------------------------------------------------------------------------------------

// Points relative to a 720 × 108 keyboard: white keys 20 wide, black keys 13 wide and 70 high,
// C# from 13 to 26 and D# from 35 to 48 within each 140-pixel octave.
TEST_F(KeyboardTest, APointPlaysTheNoteAndVelocityOfItsKey)
{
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
    // Keyboard at (10, 20): keyAt takes view coordinates, so each table point is offset by (10,
    // 20). Notes run from 36 at the lowest C to 96 at the top C of 61 keys. The velocities fit a
    // linear fall from 128 at the top to 1 at the bottom of the key, rounded up. For a white key
    // at y 100: 128 − 127·100/108 ≈ 10.4, giving 11.
    GS_View_Keyboard* k = keyboard({10, 20, 720, 108}, false);
    ASSERT_NE(k, nullptr);
    for (const auto& c : cases) {
        const GS_View_Keyboard::Key key = k->keyAt({10 + c.x, 20 + c.y});
        EXPECT_EQ(key.note, c.note) << c.why;
        EXPECT_FLOAT_EQ(key.velocity, c.velocity) << c.why;
    }
}

TEST_F(KeyboardTest, AClickSendsTheKeyThenItsVelocityAndNoDragFollows)
{
    GS_View_Keyboard* k = keyboard();
    ASSERT_NE(k, nullptr);
    // The top edge of C plays note 36 at velocity 128; mouseDown answers false, so the view
    // manager starts no drag.
    EXPECT_FALSE(down(k, 10 + 1, 20 + 0));
    const std::vector<std::pair<std::int32_t, float>> expected = {{p.key, 36}, {p.velocity, 128}};
    EXPECT_EQ(sent(), expected);
    EXPECT_FLOAT_EQ(k->getInternalKey(), 36);
    EXPECT_FLOAT_EQ(k->getInternalVel(), 128);

    // Through the view manager: no drag or release reaches the keyboard.
    view->writes.clear();
    // The lower area of D: the note 36 from the direct click is still ours, so it is sent off at
    // velocity 0 before D (38) plays at 11.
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
    std::vector<std::pair<std::int32_t, float>> expected = {
        {p.key, 36}, {p.velocity, 11}, {p.key, 36}, {p.velocity, 0}, {p.key, 40}, {p.velocity, 117}};
    EXPECT_EQ(sent(), expected);

    // The engine reports E sounding: a click on it releases it alone, even though a note of
    // ours is still on.
    sound({40});
    // The timer copies the engine's map into the keyboard. A click on a sounding key then only
    // sends it off with velocity 0 and plays nothing new.
    captureLog([&] { k->timer(); });
    view->writes.clear();
    down(k, 10 + 50, 20 + 10);
    expected = {{p.key, 40}, {p.velocity, 0}};
    EXPECT_EQ(sent(), expected);

    // A double click is a press too.
    sound({});
    captureLog([&] { k->timer(); });
    view->writes.clear();
    // C# at its top edge (x 15, y 0) plays 37 at 128.
    doubleClick(10 + 15, 20 + 0);
    expected = {{p.key, 37}, {p.velocity, 128}};
    EXPECT_EQ(sent(), expected) << "our last note went off already: nothing to release";
}

TEST_F(KeyboardTest, WithoutParametersAClickChangesOnlyTheKeyboard)
{
    GS_View_Keyboard* k = keyboard({10, 20, 720, 108}, false);
    ASSERT_NE(k, nullptr);
    // Unbound ports: nothing reaches the view's writes, yet the keyboard's own key and velocity
    // still change.
    down(k, 10 + 1, 20 + 0);
    EXPECT_TRUE(view->writes.empty());
    EXPECT_FLOAT_EQ(k->getInternalKey(), 36);
    EXPECT_FLOAT_EQ(k->getInternalVel(), 128);
}

// Bounds that place no key (the octave walk would never end) and points beyond note 127 send
// nothing.
TEST_F(KeyboardTest, GeometryWithoutKeysAndNotesBeyond127PlayNothing)
{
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
        // keyAt reports note -1 when no key lies under the point, whether from empty geometry, a
        // point past the top key, or a NaN coordinate.
        EXPECT_EQ(k->keyAt({c.x, c.y}).note, -1) << c.why;
    }
}

// --- the engine's answers ---------------------------------------------------------------------------

TEST_F(KeyboardTest, TheTimerPollsTheMetersAndTheNoteMapOnlyWhileVisible)
{
    // One timer call reads the two meters and the whole map and asks for a redraw. A second call
    // with unchanged values asks for none. A hidden keyboard reads nothing and keeps its last
    // values.
    GS_View_Keyboard* k = keyboard();
    ASSERT_NE(k, nullptr);
    meter(p.keyMeter, 64);
    meter(p.velMeter, 100);
    sound({36, 61, 127});
    std::int32_t before = k->getInvalidateCount();
    captureLog([&] { k->timer(); });
    EXPECT_FLOAT_EQ(k->getKeyMeter(), 64);
    EXPECT_FLOAT_EQ(k->getVelMeter(), 100);
    GS_View_Keyboard::NoteMap expected{};
    // Built with sound()'s bit layout: 36 is byte 4 bit 4, 61 is byte 7 bit 5, 127 is byte 15 bit
    // 7.
    expected[36 / 8] = 1u << (36 % 8);
    expected[61 / 8] = 1u << (61 % 8);
    expected[127 / 8] = 1u << (127 % 8);
    EXPECT_EQ(k->getPressedNotes(), expected);
    EXPECT_GT(k->getInvalidateCount(), before);

    before = k->getInvalidateCount();
    captureLog([&] { k->timer(); });
    EXPECT_EQ(k->getInvalidateCount(), before) << "nothing changed: no redraw";

    // Hides the keyboard on every layer (all mask bits set) before the engine's values change.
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
    // A 4-byte map covers notes 0 to 31: note 3 (byte 0) is read, while 40 (byte 5) and 100 (byte
    // 12) lie beyond it.
    GS_View_Keyboard* k = keyboard({10, 20, 720, 108}, true, 4);
    ASSERT_NE(k, nullptr);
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
    // Slot 1 is the "Border" colour slot named in the registry test.
    k->setColour(nullptr, 1);
    LineContext none;
    k->draw(&none);
    EXPECT_TRUE(none.lines.empty()) << "no \"Border\" colour: no outlines";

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
        // The reported key comes from the key meter. 49.7 marks C# (49) and not D, so the fraction
        // is dropped rather than rounded.
        k->setParameterValue(GS_View_Keyboard::kKeyMeter, &c.reported);
        LineContext lines;
        k->draw(&lines);
        // Two lines per key for all 36 white and 25 black keys; exactly one of them has width 4.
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
    // The left outline of D starts below the black key, that of F at the top.
    LineContext lines;
    k->draw(&lines);
    // D's left edge borders C#, so it starts below the 70-high black key. F's left neighbour E has
    // no black key between them, so F's starts at 0.5.
    EXPECT_FLOAT_EQ(lines.lines[2].a.y, 20 + 70.5f) << "D";
    EXPECT_FLOAT_EQ(lines.lines[6].a.y, 20 + 0.5f) << "F";
}

TEST_F(KeyboardTest, SoundingKeysShowTheirPressedImagesBetweenBackgroundAndTopLayer)
{
    GS_View_Keyboard* k = keyboard();
    ASSERT_NE(k, nullptr);
    std::vector<const GS_Graphic*> order;
    RecordingGraphic* background = graphic(720, 108);
    RecordingGraphic* top = graphic(720, 108);
    RecordingGraphic* cSharp = graphic(13, 70);
    RecordingGraphic* e = graphic(20, 108);
    RecordingGraphic* topC = graphic(21, 108);
    for (RecordingGraphic* g : {background, top, cSharp, e, topC}) g->order = &order;
    k->setGraphic(background, GS_View_Keyboard::kBackgroundGraphic);
    k->setGraphic(top, GS_View_Keyboard::kValueGraphic);
    // Pressed images are indexed by semitone from kFirstKeyGraphic: +1 is C#, +4 is E. D's slot
    // (+2) stays empty, so note 38 draws nothing. The top C uses its own slot.
    k->setGraphic(cSharp, GS_View_Keyboard::kFirstKeyGraphic + 1);
    k->setGraphic(e, GS_View_Keyboard::kFirstKeyGraphic + 4);
    k->setGraphic(topC, GS_View_Keyboard::kTopKeyGraphic);
    k->setColour(nullptr, 0);
    k->setColour(nullptr, 1);

    // 49 is C# of the second octave, one pixel left of its 140 + 13 edge. 64 is E of the third (64
    // − 36 = 28 = 2·12 + 4), at 280 + 2·20. 96 is the top C at 35·20 = 700.
    sound({49, 64, 96, 38});  // C#, E, the top C, and D, which has no image
    captureLog([&] { k->timer(); });
    gs::test::SoftwareContext context;
    context.setSize(800, 200);
    k->draw(&context);

    ASSERT_EQ(cSharp->calls.size(), 1u);
    EXPECT_FLOAT_EQ(cSharp->calls[0].rect.x, 10 + 140 + 13 - 1);
    EXPECT_FLOAT_EQ(cSharp->calls[0].rect.y, 20);
    EXPECT_FLOAT_EQ(cSharp->calls[0].rect.width, 13);
    EXPECT_FLOAT_EQ(cSharp->calls[0].rect.height, 70);
    ASSERT_EQ(e->calls.size(), 1u);
    EXPECT_FLOAT_EQ(e->calls[0].rect.x, 10 + 280 + 40);
    ASSERT_EQ(topC->calls.size(), 1u);
    EXPECT_FLOAT_EQ(topC->calls[0].rect.x, 10 + 700);
    EXPECT_FLOAT_EQ(topC->calls[0].rect.width, 21);
    for (const auto* g : {cSharp, e, topC}) {
        EXPECT_FLOAT_EQ(g->calls[0].value, 1);
        EXPECT_FLOAT_EQ(g->calls[0].alpha, 1);
    }
    // Background first, then pressed images from low to high notes, then the value graphic on top.
    const std::vector<const GS_Graphic*> expected = {background, cSharp, e, topC, top};
    EXPECT_EQ(order, expected);
}

// --- menus ------------------------------------------------------------------------------------------------

TEST_F(KeyboardTest, TheEditMenuOffersVerticalWhichChangesNothing)
{
    GS_View_Keyboard* k = keyboard();
    ASSERT_NE(k, nullptr);
    vec2 at{20, 30};
    // The headless chooser picks the "vertical" entry when the menu is shown. The entry is listed
    // after a separator and after the title row, which carries the control's name.
    viewMan->chooser = gs::test::HeadlessViewMan::choose("vertical");
    captureLog([&] { k->buildEditMenu(&at, true); });
    ASSERT_FALSE(viewMan->lastMenu.empty());
    EXPECT_EQ(viewMan->lastMenu.front().title, k->getName());
    const gs::test::MenuEntry& last = viewMan->lastMenu.back();
    EXPECT_EQ(last.title, "vertical");
    EXPECT_EQ(last.id, 0x10005);
    EXPECT_EQ(last.flags & 0x20000u, 0x20000u);
    EXPECT_EQ(viewMan->lastMenu[viewMan->lastMenu.size() - 2].title, "-");
    EXPECT_TRUE(viewMan->lastDispatchHandled);
    // Choosing it leaves the geometry and the engine untouched.
    EXPECT_FLOAT_EQ(k->getWhiteKeyWidth(), 20);
    EXPECT_TRUE(view->writes.empty());

    GS_MenuItem item{"vertical", 0x20000, 0x30005, nullptr, nullptr};
    // A different command id under the edit-menu value is still reported as handled.
    EXPECT_TRUE(k->handleMenuCommand(&at, kEditMenu, 1, &item)) << "any own edit command is taken, without effect";
}

}  // namespace
