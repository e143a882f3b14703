// The state button: the progress bar its progress source makes of it, drawing only inside the
// clip, the label beside an icon or over the graphic, the states the building view switches,
// the presses its menu and mouse delegates take, its property table, its records in GUI
// Scripts and its share of a layout stack.
#include "GS_View/Controls/knobs_buttons/GS_StateButton.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Layout.h"
#include "GS_View/GS_ViewDelegates.h"
#include "GS_View/GS_ViewMan.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/GS_View/PropertyRows.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::written;
using GS_StateButton::State;
using StateButton = GS_StateButton::Control;
using GS_Modifiers::kControl;
using gs::test::kBlue;
using gs::test::kGreen;
using gs::test::kRed;
using gs::test::RecordingGraphic;

// A software context that records borders and texts (with their colour and clip) instead of
// drawing them; fills reach the pixels.
class ButtonContext : public gs::test::SoftwareContext {
public:
    ButtonContext(int w, int h) { setSize(w, h); }
    struct Text {
        std::string text;
        GS_Rect rect;
        GS_Rect clip;
        GS_Colour* colour;  // none: a packed colour
        std::uint32_t packed;
    };
    void setColour(GS_Colour* c) override
    {
        colour = c;
        SoftwareContext::setColour(c);
    }
    void setColourPacked(std::uint32_t rgba) override
    {
        colour = nullptr;
        packed = rgba;
        SoftwareContext::setColourPacked(rgba);
    }
    void strokeRect(const GS_Rect& r, float) override { borders.push_back(r); }
    void drawText(const char* text, const GS_Rect& r, std::int32_t, std::int32_t) override
    {
        texts.push_back({text, r, getClipRect(), colour, packed});
    }
    std::vector<GS_Rect> borders;
    std::vector<Text> texts;
    GS_Colour* colour = nullptr;
    std::uint32_t packed = 0;
};

class FixedProgress : public GS_View_ProgressDelegate {
public:
    explicit FixedProgress(float f) : fraction(f) {}
    float getProgress(GS_ViewControl*) override { return fraction; }
    float fraction;
};

class RecordingMenu : public GS_View_MenuDelegate {
public:
    Answer performMenu(GS_ViewControl*, const vec2&, std::uint32_t) override
    {
        ++asked;
        return answer;
    }
    Answer answer;
    int asked = 0;
};

class RecordingMouse : public GS_View_MouseDelegate {
public:
    void mouseDoubleClick(GS_ViewControl*, const vec2&, std::uint32_t) override { calls.push_back("double"); }
    bool mouseDown(GS_ViewControl*, const vec2&, std::uint32_t modifiers) override
    {
        calls.push_back(modifiers != 0 ? "down with modifiers" : "down");
        return takes;
    }
    void mouseDrag(GS_ViewControl*, const vec2&) override { calls.push_back("drag"); }
    void mouseUp(GS_ViewControl*, const vec2&) override { calls.push_back("up"); }
    bool takes = true;
    std::vector<std::string> calls;
};

class StateButtonTest : public gs::test::ControlFixture<gs::test::FakeView> {
protected:
    StateButton* button(GS_Rect rect = {10, 10, 100, 20}) { return place<StateButton>("StateButton", rect); }
};

// --- drawing -------------------------------------------------------------------------------------

// With a progress colour and a progress source the part done (floor of fraction x width) is
// filled with the progress colour and the rest with the fill colour; from 1 on all of it.
TEST_F(StateButtonTest, ProgressFillsThePartDone)
{
    const struct {
        const char* why;
        std::optional<float> progress;  // none: no progress source
        bool fill, progressColour;
        int firstFill;                  // first column in the fill colour; 110: none
        int lastProgress;               // last column in the progress colour; 9: none
    } cases[] = {
        {"a quarter of 100 pixels", 0.25f, true, true, 35, 34},
        {"the cut is the floor", 0.257f, true, true, 35, 34},
        {"done", 1, true, true, 110, 109},
        {"beyond done", 1.5f, true, true, 110, 109},
        {"nothing done", 0, true, true, 10, 9},
        {"below nothing", -0.5f, true, true, 10, 9},
        {"not a number counts as nothing done", std::numeric_limits<float>::quiet_NaN(), true, true, 10, 9},
        {"no progress source: the fill colour", std::nullopt, true, true, 10, 9},
        {"no progress colour: the fill colour", 0.5f, true, false, 10, 9},
        {"without a fill colour the rest stays clear", 0.25f, false, true, 110, 34},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        StateButton* b = button();
        ASSERT_NE(b, nullptr);
        State* state = b->getState(0);
        ASSERT_NE(state, nullptr);
        if (c.fill) state->colours[State::kFill] = colour("blue", kBlue);
        if (c.progressColour) state->colours[State::kProgress] = colour("green", kGreen);
        FixedProgress source(c.progress.value_or(0));
        if (c.progress) b->setProgressDelegate(&source);

        ButtonContext context(130, 40);
        b->draw(&context);
        for (int y : {10, 20, 29}) {
            for (int x : {10, 34, 35, 50, 109}) {
                SCOPED_TRACE(testing::Message() << x << ", " << y);
                if (x <= c.lastProgress) EXPECT_PIXEL(context, x, y, 0, 255, 0, 255);
                else if (x >= c.firstFill) EXPECT_PIXEL(context, x, y, 0, 0, 128, 255);
                else EXPECT_PIXEL(context, x, y, 0, 0, 0, 0);
            }
        }
        for (const auto& [x, y] : {std::pair{9, 20}, std::pair{110, 20}, std::pair{50, 9}, std::pair{50, 30}})
            EXPECT_PIXEL(context, x, y, 0, 0, 0, 0);
        b->setProgressDelegate(nullptr);
    }
}

// A button partly outside the clip draws its graphic, fill and border into the visible part
// only; one wholly outside draws nothing.
TEST_F(StateButtonTest, OnlyTheVisiblePartIsDrawn)
{
    StateButton* b = button({40, 10, 60, 20});
    ASSERT_NE(b, nullptr);
    State* state = b->getState(0);
    state->colours[State::kFill] = colour("blue", kBlue);
    state->colours[State::kBorder] = colour("red", kRed);
    RecordingGraphic* look = graphic();
    state->graphics[0] = look;

    ButtonContext context(130, 40);
    context.setClip({0, 0, 60, 40});
    b->draw(&context);
    EXPECT_PIXEL(context, 40, 20, 0, 0, 128, 255);
    EXPECT_PIXEL(context, 59, 20, 0, 0, 128, 255);
    EXPECT_PIXEL(context, 60, 20, 0, 0, 0, 0);
    ASSERT_EQ(look->drawn.size(), 1u);
    EXPECT_EQ(look->drawn[0].first, (GS_Rect{40, 10, 20, 20}));
    EXPECT_FLOAT_EQ(look->drawn[0].second, 1);
    ASSERT_EQ(context.borders.size(), 1u);
    EXPECT_EQ(context.borders[0], (GS_Rect{41, 11, 18, 18}));

    ButtonContext away(130, 40);
    away.setClip({0, 0, 30, 40});
    b->draw(&away);
    EXPECT_EQ(look->drawn.size(), 1u);
    EXPECT_TRUE(away.borders.empty());
    EXPECT_PIXEL(away, 20, 20, 0, 0, 0, 0);
}

// The label: in its area (after the icon in icon placement) inset by the margins and moved by
// the vertical offset, clipped to its rectangle made 1.5 times as high within the context's
// clip, in the state's text colour or opaque black. An empty label draws no text.
TEST_F(StateButtonTest, TheLabelIsDrawnInItsArea)
{
    const struct {
        const char* why;
        const char* label;
        std::int32_t placement;
        bool withGraphic, withTextColour;
        float marginX, marginY;
        GS_Rect clip;
        std::vector<GS_Rect> graphicRects;  // where the graphic was drawn
        std::optional<GS_Rect> textRect;
        GS_Rect textClip;
    } cases[] = {
        {"plain", "Tag", 0, false, true, 0, 0, {0, 0, 200, 100}, {}, GS_Rect{10, 8, 100, 20}, {10, 8, 100, 30}},
        {"margins", "Tag", 0, false, true, 4, 3, {0, 0, 200, 100}, {}, GS_Rect{14, 11, 92, 14}, {14, 11, 92, 21}},
        {"no text colour: opaque black", "Tag", 0, false, false, 0, 0, {0, 0, 200, 100}, {}, GS_Rect{10, 8, 100, 20},
         {10, 8, 100, 30}},
        {"the graphic behind the label", "Tag", 0, true, true, 0, 0, {0, 0, 200, 100}, {{10, 10, 100, 20}},
         GS_Rect{10, 8, 100, 20}, {10, 8, 100, 30}},
        {"an icon at the left", "Tag", 1, true, true, 2, 0, {0, 0, 200, 100}, {{12, 12, 16, 16}},
         GS_Rect{32, 8, 76, 20}, {32, 8, 76, 30}},
        {"icon placement without a graphic keeps the whole area", "Tag", 1, false, true, 0, 0, {0, 0, 200, 100}, {},
         GS_Rect{10, 8, 100, 20}, {10, 8, 100, 30}},
        {"the text clip is cut to the context's", "Tag", 0, false, true, 0, 0, {0, 0, 200, 25}, {},
         GS_Rect{10, 8, 100, 20}, {10, 8, 100, 17}},
        {"an empty label draws no text", "", 0, false, true, 0, 0, {0, 0, 200, 100}, {}, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        StateButton* b = button();
        ASSERT_NE(b, nullptr);
        State* state = b->getState(0);
        GS_Colour* text = colour("text", 0x203040FFu);
        if (c.withTextColour) state->colours[State::kText] = text;
        RecordingGraphic* look = graphic();
        if (c.withGraphic) state->graphics[0] = look;
        b->setLabel(c.label);
        b->setGraphicPlacement(c.placement);
        b->setMargins(c.marginX, c.marginY);

        ButtonContext context(200, 100);
        context.setClip(c.clip);
        b->draw(&context);
        ASSERT_EQ(look->drawn.size(), c.graphicRects.size());
        for (std::size_t i = 0; i < c.graphicRects.size(); ++i)
            EXPECT_EQ(look->drawn[i].first, c.graphicRects[i]);
        if (!c.textRect) {
            EXPECT_TRUE(context.texts.empty());
            continue;
        }
        ASSERT_EQ(context.texts.size(), 1u);
        const ButtonContext::Text& t = context.texts[0];
        EXPECT_EQ(t.text, c.label);
        EXPECT_EQ(t.rect, *c.textRect);
        EXPECT_EQ(t.clip, c.textClip);
        if (c.withTextColour) {
            EXPECT_EQ(t.colour, text);
        } else {
            EXPECT_EQ(t.colour, nullptr);
            EXPECT_EQ(t.packed, 0x000000FFu);
        }
        EXPECT_EQ(context.getClipRect(), c.clip) << "the clip is restored";
    }
}

// The building view switches the shown state; an index outside the list is refused, and a
// list that shrinks keeps the current state inside it.
TEST_F(StateButtonTest, TheCurrentStateChoosesTheLook)
{
    StateButton* b = button();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getStateCount(), 1);
    EXPECT_EQ(b->getCurrentState(), 0);
    b->setStateCount(3);
    ASSERT_EQ(b->getStateCount(), 3);
    const std::uint32_t looks[] = {kBlue, kGreen, kRed};
    const char* const names[] = {"blue", "green", "red"};
    for (std::int32_t i = 0; i < 3; ++i) b->getState(i)->colours[State::kFill] = colour(names[i], looks[i]);

    auto shown = [&] {
        ButtonContext context(130, 40);
        b->draw(&context);
        return gs::test::probe(context, 50, 20);
    };
    captureLog([&] { b->setCurrentState(1); });
    EXPECT_EQ(shown(), (gs::test::Pixel{0, 255, 0, 255}));

    const std::int32_t before = b->getInvalidateCount();
    for (std::int32_t wrong : {3, -1}) {
        const std::string log = captureLog([&] { b->setCurrentState(wrong); });
        EXPECT_NE(log.find("no state"), std::string::npos) << log;
        EXPECT_EQ(b->getCurrentState(), 1);
    }
    EXPECT_EQ(b->getInvalidateCount(), before) << "a refused state asks for no redraw";

    captureLog([&] { b->setCurrentState(2); });
    EXPECT_EQ(shown(), (gs::test::Pixel{255, 0, 0, 255}));
    captureLog([&] { b->setStateCount(2); });
    EXPECT_EQ(b->getCurrentState(), 1);
    EXPECT_EQ(shown(), (gs::test::Pixel{0, 255, 0, 255}));
    captureLog([&] { b->setStateCount(0); });
    EXPECT_EQ(b->getStateCount(), 1) << "one state always stays";
    EXPECT_EQ(b->getCurrentState(), 0);
    EXPECT_EQ(b->getState(1), nullptr);
    b->setStateCount(2);
    EXPECT_EQ(b->getState(1)->colours[State::kFill], nullptr) << "a new state starts empty";
}

// --- the mouse -----------------------------------------------------------------------------------

// A context click goes to the menu delegate first; what it does not handle reaches the mouse
// delegate, as every plain press does.
TEST_F(StateButtonTest, PressesGoToTheDelegates)
{
    const struct {
        const char* why;
        std::uint32_t modifiers;
        bool menu, handled, result, mouse;
        bool answer;
        int menuAsked;
        std::vector<std::string> mouseCalls;
    } cases[] = {
        {"no delegates", 0, false, false, false, false, false, 0, {}},
        {"a plain press goes to the mouse delegate only", 0, true, true, true, true, true, 0, {"down"}},
        {"a context click the menu handles", kControl, true, true, true, true, true, 1, {}},
        {"its answer is the menu's", kControl, true, true, false, true, false, 1, {}},
        {"a context click the menu leaves reaches the mouse", kControl, true, false, true, true, true, 1,
         {"down with modifiers"}},
        {"a context click without a menu delegate", kControl, false, false, false, true, true, 0,
         {"down with modifiers"}},
        {"the menu leaves it and there is no mouse delegate", kControl, true, false, true, false, false, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        StateButton* b = button();
        ASSERT_NE(b, nullptr);
        RecordingMenu menu;
        menu.answer = {c.handled, c.result};
        RecordingMouse mouse;
        if (c.menu) b->setMenuDelegate(&menu);
        if (c.mouse) b->setMouseDelegate(&mouse);
        vec2 at{20, 15};
        EXPECT_EQ(b->mouseDown(&at, c.modifiers), c.answer);
        EXPECT_EQ(menu.asked, c.menuAsked);
        EXPECT_EQ(mouse.calls, c.mouseCalls);
        b->setMenuDelegate(nullptr);
        b->setMouseDelegate(nullptr);
    }
}

// Routed by the view manager: drags and the release reach the mouse delegate after a press it
// took, none after a press it refused; a double click is its own call.
TEST_F(StateButtonTest, TheMouseDelegateFollowsTheGesture)
{
    StateButton* b = button();
    ASSERT_NE(b, nullptr);
    RecordingMouse mouse;
    b->setMouseDelegate(&mouse);
    press(20, 15);
    dragTo(25, 15);
    release(25, 15);
    EXPECT_EQ(mouse.calls, (std::vector<std::string>{"down", "drag", "up"}));

    mouse.calls.clear();
    mouse.takes = false;
    press(20, 15);
    dragTo(25, 15);
    release(25, 15);
    EXPECT_EQ(mouse.calls, std::vector<std::string>{"down"});

    mouse.calls.clear();
    doubleClick(20, 15);
    EXPECT_EQ(mouse.calls, std::vector<std::string>{"double"});
    b->setMouseDelegate(nullptr);
}

// --- properties, the GUI Script, layouts -----------------------------------------------------------

// The font control's four rows, then the four resize rows; no ports and no slots.
TEST_F(StateButtonTest, ThePropertyTableAndNoSlots)
{
    StateButton* b = button();
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->getTypeName(), "StateButton");
    EXPECT_EQ(std::string(b->getName()).rfind("StateButton ", 0), 0u) << b->getName();
    EXPECT_EQ(b->getNumPorts(), 0);
    EXPECT_EQ(b->getNumColours(), 0);
    EXPECT_EQ(b->getNumGraphics(), 0);

    GS_PropertyDescriptor table[16];
    ASSERT_EQ(b->getProperties(table), 8);
    using enum GS_PropertyKind;
    gs::test::expectPropertyRows(table, {
        {"FontSize", kFloat, 7, 100, 9},      {"FontVOffset", kFloat, -20, 20, -2},  {"FontAlignment", kInteger, 0, 2, 1},
        {"FontVAlignment", kInteger, 0, 2, 1},  {"Resize Type H", kInteger, 0, 1, 0},    {"Resize Type V", kInteger, 0, 1, 0},
        {"Weight H", kFloat, 1, 1000, 100},   {"Weight V", kFloat, 1, 1000, 100},
    });
    EXPECT_STREQ(table[4].enumerationNames[1].c_str(), "Flexible");
}

// Settings read from a script, written and read back give the same button and the same
// records; the button writes no slot or port records.
TEST_F(StateButtonTest, RecordsRoundTrip)
{
    auto load = [&](const std::string& records) {
        stop();
        start();
        const std::string script = "CONTROL type='StateButton' name='S' bounds='10 10 60 14' parent='root'\n" + records;
        captureLog([&] { viewMan->parseScript(script.c_str(), static_cast<std::int32_t>(script.size()), true); });
        return dynamic_cast<StateButton*>(findChildByName(viewMan->getRootControl(), "S"));
    };
    StateButton* first = load("PROPERTY control='S' name='Resize Type H' id='0' value='Flexible'\n"
                              "PROPERTY control='S' name='Weight H' id='0' value='250'\n"
                              "PROPERTY control='S' name='FontSize' id='0' value='12'\n"
                              "PROPERTY control='S' name='FontAlignment' id='0' value='left'\n");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getResizeModeX(), GS_Layout::ResizePolicy::kFlexible);
    EXPECT_FLOAT_EQ(first->getResizeValueX(), 250);
    EXPECT_FLOAT_EQ(first->getFontSize(), 12);
    EXPECT_EQ(first->getFontAlignment(), 0);
    const std::string text = written(first);
    for (const char* part : {"name='Resize Type H' id='0' value='Flexible'", "name='Weight H' id='0' value='250.00'",
                             "name='FontSize' id='0' value='12.00'", "name='FontAlignment' id='0' value='left'"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in\n" << text;
    for (const char* part : {"Resize Type V", "Weight V", "name='colours'", "name='graphics'", "PARAMETER"})
        EXPECT_EQ(text.find(part), std::string::npos) << part << " in\n" << text;

    const std::size_t afterControl = text.find('\n', text.find("CONTROL") + 1);
    ASSERT_NE(afterControl, std::string::npos);
    StateButton* second = load(text.substr(afterControl + 1) + "\n");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(written(second), text);
    EXPECT_EQ(second->getResizeModeX(), GS_Layout::ResizePolicy::kFlexible);
    EXPECT_FLOAT_EQ(second->getResizeValueX(), 250);
}

// Made flexible, a state button takes its share of a stack's free length.
TEST_F(StateButtonTest, AFlexibleButtonTakesItsShareOfAStack)
{
    start();
    GS_Rect stackRect{0, 100, 300, 20};
    auto* stack = dynamic_cast<GS_Layout::Stack*>(viewMan->createControl("Layout-Stack", &stackRect));
    ASSERT_NE(stack, nullptr);
    viewMan->setupRoot->addChildControl(stack, 0xFFFFFFFFu, false);
    stack->orientation = GS_Layout::Stack::kHorizontal;
    stack->align = GS_Layout::kAlignMin;
    GS_Rect fixedRect{0, 0, 50, 20};
    GS_Rect flexibleRect{0, 0, 10, 20};
    auto* fixed = dynamic_cast<StateButton*>(viewMan->createControl("StateButton", &fixedRect));
    auto* flexible = dynamic_cast<StateButton*>(viewMan->createControl("StateButton", &flexibleRect));
    ASSERT_NE(fixed, nullptr);
    ASSERT_NE(flexible, nullptr);
    for (StateButton* b : {fixed, flexible}) stack->addChildControl(b, 0xFFFFFFFFu, false);
    captureLog([&] {
        stack->setVisible(true, 0xFFFFFFFFu, false);
        flexible->setProperty("Resize Type H", 0, "Flexible");
        stack->layoutChildren();
    });
    EXPECT_EQ(*fixed->getBounds(), (GS_Rect{0, 100, 50, 20}));
    EXPECT_EQ(*flexible->getBounds(), (GS_Rect{50, 100, 250, 20}));
}

}  // namespace
