// The RGB encoder: its 24 detents turned by the wheel and set from port 0, the push button's
// pulse and latch (also as the host view delivers a double click), the light polled from three
// meters, the ring and the pad it draws (also on controls too small for them), and its
// records in GUI Scripts.
#include "GS_View/Controls/knobs_buttons/GS_View_EncoderRGB.h"
#include "GS_View/Host/GS_CocoaView.h"
#include "GS_View/Host/GS_Cocoa_ViewMan.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "platform/appkit/Window.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/GS_View/PropertyRows.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::RecordingGraphic;
using gs::test::written;
using GS_Modifiers::kControl;
using gs::test::kAllLayers;

// How many lines of `log` read exactly `line`.
int linesReading(const std::string& log, const std::string& line)
{
    int n = 0;
    std::size_t start = 0;
    for (std::size_t end = log.find('\n'); end != std::string::npos; start = end + 1, end = log.find('\n', start))
        if (log.compare(start, end - start, line) == 0) ++n;
    return n;
}

// A context that records the shapes drawn instead of drawing them.
class ShapeContext : public gs::test::SoftwareContext {
public:
    struct Shape {
        char kind;  // 'F' filled rectangle, 'S' stroked rectangle, 'D' disc, 'R' ring
        GS_Rect rect;  // rectangles; discs and rings: centre x, centre y, radius, line width
    };
    void fillRect(const GS_Rect& r) override { shapes.push_back({'F', r}); }
    void strokeRect(const GS_Rect& r, float) override { shapes.push_back({'S', r}); }
    void fillCircle(const vec2& c, float radius) override { shapes.push_back({'D', {c.x, c.y, radius, 0}}); }
    void strokeCircle(const vec2& c, float radius, float width) override
    {
        shapes.push_back({'R', {c.x, c.y, radius, width}});
    }
    std::vector<Shape> shapes;
};

class EncoderTest : public gs::test::ControlFixture<gs::test::FakeView> {
protected:
    // The encoder at `rect` with a position parameter (0..23) on port 0, a button (0..1) on port
    // 4 and, with `meters`, the three colour meters on ports 1 to 3.
    GS_View_EncoderRGB* encoder(GS_Rect rect = {20, 20, 64, 64}, bool meters = true)
    {
        position = view->addParameter(module, "Pos", "Position", k_int, 0, 23, 0);
        button = view->addParameter(module, "Btn", "Button", k_int, 0, 1, 0);
        if (meters) {
            red = view->addParameter(module, "R", "Red", k_meter, 0, 1, 0);
            green = view->addParameter(module, "G", "Green", k_meter, 0, 1, 0);
            blue = view->addParameter(module, "B", "Blue", k_meter, 0, 1, 0);
        }
        auto* e = place<GS_View_EncoderRGB>("EncoderRGB", rect, position);
        if (e == nullptr) return nullptr;
        captureLog([&] {
            // As a loaded script does, so that the tick reaches the new control.
            viewMan->updateTimerChain();
            e->connectParameterPort(GS_View_EncoderRGB::kButtonPort, &view->record(button));
            if (meters) {
                e->connectParameterPort(GS_View_EncoderRGB::kRedPort, &view->record(red));
                e->connectParameterPort(GS_View_EncoderRGB::kGreenPort, &view->record(green));
                e->connectParameterPort(GS_View_EncoderRGB::kBluePort, &view->record(blue));
            }
        });
        return e;
    }
    std::string tick()
    {
        return captureLog([&] { viewMan->timerTick(); });
    }
    static void setPort(GS_View_EncoderRGB* e, std::int32_t port, float v)
    {
        captureLog([&] { e->setParameterValue(port, &v); });
    }

    std::int32_t position = -1, button = -1, red = -1, green = -1, blue = -1;
};

// --- the encoder ----------------------------------------------------------------------------------

// The wheel turns one detent per step, wrapping round at 24 both ways, and sends each new
// position to port 0's parameter with a log line.
TEST_F(EncoderTest, TheWheelTurnsThroughTwentyFourDetents)
{
    const struct {
        const char* why;
        float from;
        float steps;
        std::uint32_t mods;
        std::int32_t to;
    } cases[] = {
        {"one up", 0, 1, 0, 1},
        {"below 0 comes round to 23", 0, -1, 0, 23},
        {"past 23 comes round from 0", 23, 2, 0, 1},
        {"two whole turns change nothing", 5, 48, 0, 5},
        {"more than a turn down", 3, -29, 0, 22},
        {"Shift changes nothing", 10, 3, 1, 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        GS_View_EncoderRGB* e = encoder();
        ASSERT_NE(e, nullptr);
        setPort(e, GS_View_EncoderRGB::kPositionPort, c.from);
        ASSERT_EQ(e->getPosition(), static_cast<std::int32_t>(c.from));
        const std::string log = captureLog([&] {
            vec2 p{50, 50};
            viewMan->handleMouseWheel(p, c.mods, c.steps);
        });
        EXPECT_EQ(e->getPosition(), c.to);
        EXPECT_EQ(view->writtenValues(position), std::vector<float>{static_cast<float>(c.to)});
        EXPECT_FLOAT_EQ(value(position), static_cast<float>(c.to));
        std::string line = "GS_View_EncoderRGB::mouseWheel ";
        line += std::to_string(c.to);
        line += ".00\n";
        EXPECT_TRUE(gs::test::contains(log, line));
    }
}

// Steps near the ends of the integers wrap like any other, without overflowing the sum.
TEST_F(EncoderTest, ExtremeWheelStepsStillWrap)
{
    GS_View_EncoderRGB* e = encoder();
    ASSERT_NE(e, nullptr);
    setPort(e, GS_View_EncoderRGB::kPositionPort, 23);
    captureLog([&] { e->mouseWheel(INT_MAX, 0); });
    EXPECT_EQ(e->getPosition(), (23 + INT_MAX % 24) % 24);
    captureLog([&] { e->mouseWheel(INT_MIN, 0); });
    EXPECT_EQ(e->getPosition(), ((23 + INT_MAX % 24) % 24 + INT_MIN % 24 + 24) % 24);
}

// A value on port 0 sets the nearest detent (halves upwards); values outside 0..23 wrap into
// it, and a value that is no number leaves the position where it was.
TEST_F(EncoderTest, PortZeroSetsTheNearestDetent)
{
    const struct {
        float value;
        std::int32_t position;
    } cases[] = {
        {7.5f, 8},
        {7.49f, 7},
        {0, 0},
        {-0.5f, 0},
        {-0.51f, 23},
        {23.49f, 23},
        {23.5f, 0},
        {100, 4},
        {-25, 23},
        {std::numeric_limits<float>::quiet_NaN(), 5},
        {std::numeric_limits<float>::infinity(), 5},
        {-std::numeric_limits<float>::infinity(), 5},
    };
    GS_View_EncoderRGB* e = encoder();
    ASSERT_NE(e, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        setPort(e, GS_View_EncoderRGB::kPositionPort, 5);
        setPort(e, GS_View_EncoderRGB::kPositionPort, c.value);
        EXPECT_EQ(e->getPosition(), c.position);
    }
    setPort(e, GS_View_EncoderRGB::kPositionPort, 3e38f);
    EXPECT_GE(e->getPosition(), 0);
    EXPECT_LT(e->getPosition(), 24);

    // The engine's own changes arrive the same way.
    const float v = 7.5f;
    captureLog([&] { view->extern_setParameter(position, &v, 0); });
    EXPECT_EQ(e->getPosition(), 8);
}

// --- the button -----------------------------------------------------------------------------------

// Each scenario is a row of steps: c a plain click, C a click with Control, p a plain press,
// P a press with Control, r a release, t an editor tick. The trace shows after each step what
// reached the button parameter.
TEST_F(EncoderTest, TheButtonPulsesAndLatches)
{
    const struct {
        const char* why;
        const char* steps;
        const char* trace;
        bool pressedAfter;
        bool latchedAfter;
    } cases[] = {
        {"a plain click: 1 at once, 0 on the third tick", "c t t t t", "c1 t t t0 t", false, false},
        {"holding the mouse does not hold the button", "p t t t r t", "p1 t t t0 r t", false, false},
        {"a Control click latches until the next click's release", "C t t t t p r", "C1 t t t t p r0", false, false},
        {"a Control click lets a latched button go too", "C P t r", "C1 P t r0", false, false},
        {"a latched button held down stays down", "C P t t t t", "C1 P t t t t", true, false},
        {"a click during the pulse restarts the countdown", "c t t c t t t", "c1 t t c1 t t t0", false, false},
        {"a Control click during the pulse latches; the count ends in silence", "c t C t t t t",
         "c1 t C1 t t t t", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        GS_View_EncoderRGB* e = encoder();
        ASSERT_NE(e, nullptr);
        std::string trace;
        std::size_t seen = 0;
        for (const char* s = c.steps; *s != '\0'; ++s) {
            if (*s == ' ') continue;
            switch (*s) {
            case 'c': click(50, 50); break;
            case 'C': click(50, 50, kControl); break;
            case 'p': press(50, 50); break;
            case 'P': press(50, 50, kControl); break;
            case 'r': release(50, 50); break;
            default: tick(); break;
            }
            if (!trace.empty()) trace += ' ';
            trace += *s;
            const std::vector<float> sent = view->writtenValues(button);
            for (; seen < sent.size(); ++seen) trace += std::to_string(static_cast<int>(sent[seen]));
        }
        EXPECT_EQ(trace, c.trace);
        EXPECT_EQ(e->isPressed(), c.pressedAfter);
        EXPECT_EQ(e->isLatched(), c.latchedAfter);
    }
}

// Without a parameter on port 4 the button still goes down and up (the drawing shows it).
TEST_F(EncoderTest, TheButtonWorksWithoutAParameter)
{
    start();
    auto* e = place<GS_View_EncoderRGB>("EncoderRGB", {20, 20, 64, 64});
    ASSERT_NE(e, nullptr);
    captureLog([&] { viewMan->updateTimerChain(); });
    click(50, 50);
    EXPECT_TRUE(e->isPressed());
    for (int k = 0; k < 3; ++k) tick();
    EXPECT_FALSE(e->isPressed());
    EXPECT_TRUE(view->writes.empty());
}

// --- the light ------------------------------------------------------------------------------------

// The tick reads the three meters and redraws only when a component changed; a value that is no
// number counts as a change every time. Without meters the light stays black and the tick never
// redraws.
TEST_F(EncoderTest, TheTickPollsTheColourMeters)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* why;
        float r, g, b;
        bool redraws;
    } steps[] = {
        {"the first values", 0.2f, 0.4f, 0.6f, true},
        {"the same values", 0.2f, 0.4f, 0.6f, false},
        {"green alone", 0.2f, 0.5f, 0.6f, true},
        {"no number", nan, 0.5f, 0.6f, true},
        {"still no number", nan, 0.5f, 0.6f, true},
        {"a number again", 1, 0.5f, 0.6f, true},
        {"unchanged", 1, 0.5f, 0.6f, false},
    };
    GS_View_EncoderRGB* e = encoder();
    ASSERT_NE(e, nullptr);
    for (const auto& s : steps) {
        SCOPED_TRACE(s.why);
        view->setValue(red, s.r);
        view->setValue(green, s.g);
        view->setValue(blue, s.b);
        const std::int32_t before = e->getInvalidateCount();
        tick();
        EXPECT_EQ(e->getInvalidateCount() > before, s.redraws);
        if (std::isnan(s.r)) EXPECT_TRUE(std::isnan(e->getRed()));
        else EXPECT_FLOAT_EQ(e->getRed(), s.r);
        EXPECT_FLOAT_EQ(e->getGreen(), s.g);
        EXPECT_FLOAT_EQ(e->getBlue(), s.b);
    }

    fresh();
    GS_View_EncoderRGB* plain = encoder({20, 20, 64, 64}, false);
    ASSERT_NE(plain, nullptr);
    const std::int32_t before = plain->getInvalidateCount();
    for (int k = 0; k < 3; ++k) tick();
    EXPECT_EQ(plain->getInvalidateCount(), before);
    EXPECT_EQ(plain->getRed() + plain->getGreen() + plain->getBlue(), 0.0f);
}

// Meters bind to ports 1 to 3, integers to 0 and 4; nothing else binds.
TEST_F(EncoderTest, PortsTakeTheirOwnKinds)
{
    // Declared before the editor starts, which sizes its connections by them.
    const std::int32_t meter = view->addParameter(module, "M", "Meter", k_meter, 0, 1, 0);
    const std::int32_t real = view->addParameter(module, "F", "Float", k_float, 0, 1, 0);
    GS_View_EncoderRGB* e = encoder({20, 20, 64, 64}, false);
    ASSERT_NE(e, nullptr);
    const struct {
        std::int32_t port;
        std::int32_t parameter;
        bool binds;
    } cases[] = {
        {GS_View_EncoderRGB::kRedPort, meter, true},      {GS_View_EncoderRGB::kRedPort, real, false},
        {GS_View_EncoderRGB::kRedPort, button, false},    {GS_View_EncoderRGB::kPositionPort, meter, false},
        {GS_View_EncoderRGB::kButtonPort, real, false},   {GS_View_EncoderRGB::kButtonPort, position, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.port << " " << c.parameter);
        captureLog([&] {
            e->connectParameterPort(c.port, nullptr);
            e->connectParameterPort(c.port, &view->record(c.parameter));
        });
        EXPECT_EQ(e->getParamInfo(c.port) == &view->record(c.parameter), c.binds);
    }
}

// --- drawing --------------------------------------------------------------------------------------

// In the light's colour: a ring of width 6 just inside 0.45 w, or a full disc of that radius
// while pressed; the pad is an outline of width 4 two pixels in with a wash that the centre
// shows twice, or the whole bounds while pressed. The background graphic lies under it.
TEST_F(EncoderTest, TheRingAndThePad)
{
    GS_View_EncoderRGB* e = encoder({20, 20, 100, 100}, false);
    ASSERT_NE(e, nullptr);
    setPort(e, GS_View_EncoderRGB::kRedPort, 1);
    auto* background = new RecordingGraphic(viewMan.get(), 0);
    viewMan->addGraphic(background);
    e->setGraphic(background, 0);

    auto drawn = [&](bool pad, bool down) {
        captureLog([&] { e->setProperty("Pad Mode", 0, pad ? "YES" : "NO"); });
        if (down != e->isPressed()) {
            click(70, 70);
            if (!down)
                for (int k = 0; k < 3; ++k) tick();
        }
        auto context = gs::test::makeContext(160, 160);
        gs::test::fillAll(*context, {0, 0, 0, 255});
        e->draw(context.get());
        return context;
    };

    {
        SCOPED_TRACE("ring");
        auto c = drawn(false, false);
        EXPECT_PIXEL(*c, 70, 70, 0, 0, 0, 255);
        EXPECT_PIXEL(*c, 70 + 42, 70, 255, 0, 0, 255);
        EXPECT_PIXEL(*c, 70, 70 - 42, 255, 0, 0, 255);
        EXPECT_PIXEL(*c, 70 + 36, 70, 0, 0, 0, 255);
        EXPECT_PIXEL(*c, 70 + 47, 70, 0, 0, 0, 255);
    }
    {
        SCOPED_TRACE("disc");
        auto c = drawn(false, true);
        EXPECT_PIXEL(*c, 70, 70, 255, 0, 0, 255);
        EXPECT_PIXEL(*c, 70 + 43, 70, 255, 0, 0, 255);
        EXPECT_PIXEL(*c, 70 + 47, 70, 0, 0, 0, 255);
    }
    {
        SCOPED_TRACE("pad");
        auto c = drawn(true, false);
        // The outline covers 20..24 and 116..120; the washes lie inside it (and may round
        // its inner pixels by one).
        for (int x : {20, 23, 116, 119}) {
            const gs::test::Pixel p = gs::test::probe(*c, x, 70);
            EXPECT_GE(p[0], 253) << x;
            EXPECT_EQ(p[1], 0) << x;
        }
        for (int x : {24, 70, 115}) {
            const gs::test::Pixel twice = gs::test::probe(*c, x, 70);
            EXPECT_NEAR(twice[0], (1 - 0.7 * 0.7) * 255, 2) << x << ": two washes";
            EXPECT_EQ(twice[1], 0);
        }
        EXPECT_PIXEL(*c, 19, 70, 0, 0, 0, 255);
    }
    {
        SCOPED_TRACE("pressed pad");
        auto c = drawn(true, true);
        for (int x : {20, 70, 119}) EXPECT_PIXEL(*c, x, 70, 255, 0, 0, 255);
        EXPECT_PIXEL(*c, 19, 70, 0, 0, 0, 255);
    }
    // Drawn under each shape (and by the ticks' repaints), always with frame value 1.
    EXPECT_GE(background->frames.size(), 4u);
    EXPECT_EQ(background->frames, std::vector<float>(background->frames.size(), 1.0f));
}

// Meter values outside 0..1, or no number, paint as the nearest colour there is.
TEST_F(EncoderTest, ComponentsOutsideTheColourRangeAreLimited)
{
    GS_View_EncoderRGB* e = encoder({20, 20, 100, 100}, false);
    ASSERT_NE(e, nullptr);
    setPort(e, GS_View_EncoderRGB::kRedPort, 7);
    setPort(e, GS_View_EncoderRGB::kGreenPort, -3);
    setPort(e, GS_View_EncoderRGB::kBluePort, std::numeric_limits<float>::quiet_NaN());
    click(70, 70);
    auto c = gs::test::makeContext(160, 160);
    gs::test::fillAll(*c, {0, 0, 0, 255});
    e->draw(c.get());
    EXPECT_PIXEL(*c, 70, 70, 255, 0, 0, 255);
}

// Small controls leave out the shapes that would be empty or turned inside out: the pad's
// rectangles when less than nothing is left of them, the ring when its radius is not positive.
TEST_F(EncoderTest, SmallControlsDrawOnlyWhatFits)
{
    const struct {
        const char* why;
        float w, h;
        bool pad, down;
        const char* kinds;  // the shapes drawn, in order
    } cases[] = {
        {"a pad of 100 x 100: outline, wash and wash", 100, 100, true, false, "SFF"},
        {"8 x 8: the inner wash has nothing left", 8, 8, true, false, "SF"},
        {"6 x 20: outline and one wash", 6, 20, true, false, "SF"},
        {"4 x 20: no room for the outline", 4, 20, true, false, ""},
        {"3 x 3", 3, 3, true, false, ""},
        {"a pressed pad fills its bounds", 3, 3, true, true, "F"},
        {"a pressed pad of nothing", 0, 0, true, true, ""},
        {"a ring on 10 x 10", 10, 10, false, false, "R"},
        {"6 x 6: the ring's radius is 0.3 less than nothing", 6, 6, false, false, ""},
        {"a disc on 2 x 2", 2, 2, false, true, "D"},
        {"a disc on nothing", 0, 0, false, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        GS_View_EncoderRGB* e = encoder({20, 20, c.w, c.h}, false);
        ASSERT_NE(e, nullptr);
        captureLog([&] { e->setProperty("Pad Mode", 0, c.pad ? "YES" : "NO"); });
        if (c.down) {
            vec2 p{20, 20};
            captureLog([&] { e->mouseDown(&p, 0); });
        }
        ShapeContext context;
        context.setSize(160, 160);
        e->draw(&context);
        std::string kinds;
        for (const ShapeContext::Shape& s : context.shapes) {
            kinds += s.kind;
            // Rectangles keep some area, discs and rings some radius (its third number).
            EXPECT_GT(s.rect.width, 0);
            if (s.kind == 'F' || s.kind == 'S') {
                EXPECT_GT(s.rect.height, 0);
            }
        }
        EXPECT_EQ(kinds, c.kinds);
    }
}

// --- properties and the GUI Script ----------------------------------------------------------------

// One property, "Pad Mode", written only when set and read as set only from yes (in any case).
TEST_F(EncoderTest, PadModeRoundTrip)
{
    start();
    auto* e = place<GS_View_EncoderRGB>("EncoderRGB", {20, 20, 64, 64});
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->getTypeName(), "EncoderRGB");
    EXPECT_EQ(std::string(e->getName()).rfind("EncoderRGB ", 0), 0u) << e->getName();
    EXPECT_EQ(e->getNumPorts(), 5);
    EXPECT_EQ(e->getNumColours(), 0);
    ASSERT_EQ(e->getNumGraphics(), 1);
    EXPECT_STREQ(e->getGraphicSlotName(0), "EncoderRGBBackground");
    EXPECT_TRUE(e->wantsTimer());
    GS_PropertyDescriptor table[4];
    ASSERT_EQ(e->getProperties(table), 1);
    using enum GS_PropertyKind;
    gs::test::expectPropertyRows(table, {{"Pad Mode", kBool, 0, 1, 0}});

    const struct {
        const char* value;
        bool set;
    } cases[] = {{"YES", true}, {"NO", false}, {"yes", true}, {"1", false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        captureLog([&] {
            e->setProperty("Pad Mode", 0, "YES");
            e->setProperty("Pad Mode", 0, c.value);
        });
        EXPECT_EQ(e->isPadMode(), c.set);
        EXPECT_EQ(gs::test::ownPropertyRecords(e),
                  c.set ? "\nPROPERTY control='" + std::string(e->getName()) + "' name='Pad Mode' id='0' value='YES'"
                        : "");
    }

    auto load = [&](const std::string& records) {
        stop();
        start();
        const std::string script = "CONTROL type='EncoderRGB' name='E' bounds='10 10 64 64' parent='root'\n" + records;
        captureLog([&] { viewMan->parseScript(script.c_str(), static_cast<std::int32_t>(script.size()), true); });
        return dynamic_cast<GS_View_EncoderRGB*>(findChildByName(viewMan->getRootControl(), "E"));
    };
    GS_View_EncoderRGB* first = load("PROPERTY control='E' name='Pad Mode' id='0' value='YES'\n");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isPadMode());
    const std::string text = written(first);
    const std::size_t afterControl = text.find('\n', text.find("CONTROL") + 1);
    ASSERT_NE(afterControl, std::string::npos);
    GS_View_EncoderRGB* second = load(text.substr(afterControl + 1) + "\n");
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->isPadMode());
    EXPECT_EQ(written(second), text);
}

// --- in the host view ------------------------------------------------------------------------------

namespace ui = gs::plat::appkit;

// The encoder under the platform's view manager in a headless window, clicked with real window
// events: the host view asks whether the control wants a double click before it delivers one.
class EncoderInHostView : public testing::Test {
protected:
    void SetUp() override
    {
        module = fake.addModule("FDN");
        button = fake.addParameter(module, "Btn", "Button", k_int, 0, 1, 0);
        installEditor();
        captureLog([&] {
            view = new GS_Quorivane_Coco2View({0, 0, 400, 300});
            viewMan = std::make_unique<GS_Cocoa_ViewMan>(&fake, nullptr, nullptr, view);
            view->setViewMan(viewMan.get(), false);
            GS_Rect rect{0, 0, 400, 300};
            view->embed(window.contentView(), &rect);
            window.makeFirstResponder(view);
            GS_Rect at{20, 30, 64, 64};
            encoder = static_cast<GS_View_EncoderRGB*>(GS_View_EncoderRGB::create(viewMan.get(), &at));
            viewMan->addControl(encoder, nullptr);
            encoder->setVisible(true, kAllLayers, false);
            encoder->setEditMode(false);
            encoder->connectParameterPort(GS_View_EncoderRGB::kButtonPort, &fake.record(button));
            // The first display gives the view its height, which turns window points into
            // editor points.
            window.displayIfNeeded();
        });
    }
    void TearDown() override
    {
        captureLog([&] {
            view->setViewMan(nullptr, false);
            view->removeFromSuperview();
            view->release();
            viewMan->beforeDelete();
            viewMan.reset();
        });
    }
    // A press and release of the left button at editor point (x, y), the press with this click
    // count.
    std::string click(double x, double y, std::int32_t clicks)
    {
        return captureLog([&] {
            ui::Event e;
            e.type = ui::EventType::leftMouseDown;
            e.locationInWindow = {x, 300 - y};
            e.clickCount = clicks;
            window.post(e);
            e.type = ui::EventType::leftMouseUp;
            window.post(e);
        });
    }

    gs::test::FakeView fake;
    std::int32_t module = 0;
    std::int32_t button = -1;
    ui::Screen screen{{0, 0, 1280, 800}, {0, 0, 1280, 775}, 1, nullptr};
    ui::Window window{{0, 0, 400, 300}, &screen};
    GS_Quorivane_Coco2View* view = nullptr;
    std::unique_ptr<GS_Cocoa_ViewMan> viewMan;
    GS_View_EncoderRGB* encoder = nullptr;
};

// Refused as a double click, the second click is a press of its own: 1 twice, then 0 once,
// three ticks after the second click. Every question is answered "NO" in the log.
TEST_F(EncoderInHostView, ADoubleClickPressesTwiceAndReleasesOnce)
{
    std::string log = click(50, 60, 1);
    log += click(50, 60, 2);
    EXPECT_EQ(fake.writtenValues(button), (std::vector<float>{1, 1}));
    EXPECT_EQ(linesReading(log, "NO"), 1) << log;

    for (int k = 0; k < 2; ++k) captureLog([&] { encoder->timer(); });
    EXPECT_EQ(fake.writtenValues(button), (std::vector<float>{1, 1}));
    captureLog([&] { encoder->timer(); });
    EXPECT_EQ(fake.writtenValues(button), (std::vector<float>{1, 1, 0}));

    log = click(50, 60, 2);
    log += click(50, 60, 3);
    EXPECT_EQ(linesReading(log, "NO"), 2) << log;
    EXPECT_EQ(fake.writtenValues(button), (std::vector<float>{1, 1, 0, 1, 1}));
}

}  // namespace
