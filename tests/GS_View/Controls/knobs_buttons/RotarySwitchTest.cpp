// The rotary switch: stepping by drags, the wheel and its value menu, the step it reports in
// the display record, the frame its graphics are drawn at, the label that shows the step's
// name, and its records in GUI Scripts.
#include "GS_View/Controls/knobs_buttons/GS_View_KnobInt.h"
#include "GS_View/Controls/text/GS_View_Label.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_UndoObject.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/GS_View/HeadlessViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::contains;
using gs::test::kAllLayers;
using GS_Modifiers::kControl;
using GS_Modifiers::kOption;
using GS_Menu::kCheckedFlag;
// The command number that value-choosing menu entries carry. `valueItems` keeps only the last
// menu's entries whose decoded id has this command. The hidden-values test builds the expected ids
// from it together with each value's offset.
constexpr std::int32_t kChooseValue = 23;

using SwitchView = gs::test::FakeView;

// A view manager with the editor's roots that also notes the item each menu preselects.
class RotaryViewMan : public gs::test::EditorRootsViewMan {
public:
    using EditorRootsViewMan::EditorRootsViewMan;
    // Notes `positionIndex` before handing the menu to the headless run, so a test can compare the
    // entry a menu opened on with `lastMenuIndexOf`. Both count entries from 1, and a test expects
    // 0 when nothing is preselected.
    std::int32_t runMenu(std::int32_t positionIndex, std::int32_t extra) override
    {
        preselected = positionIndex;
        return HeadlessViewMan::runMenu(positionIndex, extra);
    }
    // Stays -1 until this view manager runs a menu; each later `runMenu` call overwrites it.
    std::int32_t preselected = -1;
};

// A graphic that records the rectangle, frame value and blend mode it is drawn with.
struct BlendRecordingGraphic : gs::test::PlainGraphic {
    using PlainGraphic::PlainGraphic;
    // Keeps every call in order, so a test can count draws per slot and read each call's frame
    // value and blend mode. A null context is recorded as blend -1, a value no test expects from a
    // real surface.
    void drawSimple(GS_Context* context, const GS_Rect& rect, float value) override
    {
        drawn.push_back({rect, value, context != nullptr ? context->getBlendMode() : -1});
    }
    struct Call {
        GS_Rect rect;
        float value;
        std::int32_t blend;
    };
    std::vector<Call> drawn;
};

// Builds `count` names "v0", "v1", … in order; for example, 3 gives v0, v1, v2. A count of 0 gives
// an empty vector, which `parameter()` treats as having no value names.
std::vector<std::string> numberedNames(int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        std::string name = "v";
        name += std::to_string(i);
        names.push_back(name);
    }
    return names;
}

// Each test builds its parameters first, then lets `rotary()` or `start()` create the editor.
// Looping tests call `fresh()` before each case so that this order holds again.
class RotarySwitchTest : public gs::test::ControlFixture<SwitchView, RotaryViewMan> {
protected:
    // An integer parameter of that range at `value`, with value names when given.
    std::int32_t parameter(float lo, float hi, float value, float defaultValue, std::vector<std::string> names = {},
                           std::uint32_t flags = 0, std::int32_t kind = 0)
    {
        // The check fails the test if the editor already exists. Looping cases therefore call
        // `fresh()` before asking for a parameter.
        EXPECT_FALSE(viewMan) << "parameters come before the editor";
        // The second string is the name the display record shows: the display tests expect "Reverb
        // Mode" in `info->name`.
        const std::int32_t p = view->addParameter(module, "Mode", "Reverb Mode", kind, lo, hi, value, flags);
        view->record(p).defaultValue = defaultValue;
        view->setValue(p, value);
        // Names are stored only when some were given. Otherwise the parameter has no name list,
        // and the switch ends up with no value text table.
        if (!names.empty()) view->names[p] = std::move(names);
        return p;
    }

    // The default rectangle is centred on (120, 120), the point every press, drag and wheel helper
    // uses. A `bound` of -1 leaves the switch without a parameter.
    GS_View_KnobInt* rotary(std::int32_t bound = -1, GS_Rect rect = {100, 100, 40, 40})
    {
        return place<GS_View_KnobInt>("Rotary Switch", rect, bound);
    }

    std::string wheel(float delta)
    {
        // Scrolls at the switch's centre and returns the captured log, so callers can look for the
        // "Wheel: n" line the switch writes.
        vec2 p{120, 120};
        return captureLog([&] { viewMan->handleMouseWheel(p, 0, delta); });
    }
    // The entries of the last menu that choose a value.
    std::vector<gs::test::MenuEntry> valueItems() const
    {
        // Menu entries keep their order, so `items[k]` is the k-th value entry, not the k-th menu
        // entry.
        std::vector<gs::test::MenuEntry> items;
        for (const gs::test::MenuEntry& e : viewMan->lastMenu)
            if (GS_MenuItemId::fromWord(e.id).command() == kChooseValue) items.push_back(e);
        return items;
    }
    // The menu index of the last menu's first entry titled `title` (0: none).
    std::int32_t lastMenuIndexOf(const std::string& title) const
    {
        // Returns `i + 1`, so the first entry counts as 1 and 0 is left free to mean "no such
        // title". This matches the way `preselected` is compared.
        for (std::size_t i = 0; i < viewMan->lastMenu.size(); ++i)
            if (viewMan->lastMenu[i].title == title) return static_cast<std::int32_t>(i + 1);
        return 0;
    }
    std::int32_t undoSteps() const
    {
        std::int32_t n = 0;
        // Counts the whole sibling chain from the head of the undo history; an empty history gives
        // 0.
        for (GS_Tree* u = viewMan->getUndoHistory(); u != nullptr; u = u->nextSibling) ++n;
        return n;
    }
};

// --- the registry row -------------------------------------------------------------------------------

TEST_F(RotarySwitchTest, TheRegistryMakesASwitchWithItsPortsAndSlots)
{
    // No parameter is needed here, so the editor starts at once. The control comes straight from
    // the registry rather than being placed by `rotary()`.
    start();
    GS_ViewControl* made = nullptr;
    captureLog([&] { made = viewMan->createControl("Rotary Switch", nullptr); });
    auto* s = dynamic_cast<GS_View_KnobInt*>(made);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->getTypeName(), "Rotary Switch");
    // `rfind(prefix, 0) == 0` only checks that the name starts with "Rotary Switch " (with the
    // space); what follows is not checked.
    EXPECT_EQ(std::string(s->getName()).rfind("Rotary Switch ", 0), 0u) << s->getName();
    EXPECT_FLOAT_EQ(s->getBounds()->width, 28);
    EXPECT_FLOAT_EQ(s->getBounds()->height, 28);
    ASSERT_EQ(s->getNumPorts(), 2);
    EXPECT_STREQ(s->getPortDescriptor(0)->name, "Knob Value");
    EXPECT_STREQ(s->getPortDescriptor(1)->name, "Mod Target");
    ASSERT_EQ(s->getNumGraphics(), 3);
    EXPECT_STREQ(s->getGraphicSlotName(0), "KnobBackground");
    EXPECT_STREQ(s->getGraphicSlotName(1), "KnobForeGround");
    EXPECT_STREQ(s->getGraphicSlotName(2), "KnobForePointer");
    EXPECT_EQ(s->getNumColours(), 0);
    EXPECT_TRUE(s->isRound());
    EXPECT_TRUE(s->isMidiLearnable());
    EXPECT_EQ(s->getFactory(), &GS_View_KnobInt::create);
    // A control made by `createControl` has no parent here, so the test deletes it itself.
    captureLog([&] { delete made; });
}

TEST_F(RotarySwitchTest, PortsTakeTheirRangeOnlyFromAnIntegerParameter)
{
    // The range is -3 to 7.9 with value 2, default 4.6 and two names. The switch truncates the
    // maximum to 7 and builds a text table because names exist.
    const std::int32_t integer = parameter(-3, 7.9f, 2, 4.6f, {"a", "b"});
    const std::int32_t real = view->addParameter(module, "Size", "Size", 2, 0, 5, 1);
    const std::int32_t target = view->addParameter(module, "Depth", "Depth", 1, 0, 1, 0);
    GS_View_KnobInt* s = rotary(integer);
    EXPECT_EQ(s->getMinimum(), -3);
    EXPECT_EQ(s->getMaximum(), 7) << "truncated";
    EXPECT_EQ(s->getCurrentStep(), 2);
    EXPECT_NE(s->getValueTextTable(), nullptr);

    // A second switch bound to a parameter of another kind. It must fall back to the range 0 to
    // 100 with no table, yet still show that parameter's value 1 as its step.
    GS_View_KnobInt* other = rotary(real);
    EXPECT_EQ(other->getMinimum(), 0);
    EXPECT_EQ(other->getMaximum(), 100) << "a float parameter leaves the range 0 to 100";
    EXPECT_EQ(other->getValueTextTable(), nullptr);
    EXPECT_EQ(other->getCurrentStep(), 1);

    // Port 1 offers a modulation target; its values do not move the switch.
    captureLog([&] { s->connectParameterPort(1, &view->record(target)); });
    // Port 1 reports the connected record as its modulation target.
    EXPECT_EQ(s->getModTargetParameter(1, nullptr, nullptr), &view->record(target));
    float one = 1;
    // A value arriving on port 1 leaves the step at 2; only port 0 drives the switch.
    s->setParameterValue(1, &one);
    EXPECT_EQ(s->getCurrentStep(), 2);
}

// --- drags -----------------------------------------------------------------------------------------

TEST_F(RotarySwitchTest, DragsStepByPixelsPerStepOrByTheWholeTravel)
{
    // `pixelsUp` lists the drag points measured from the press, not from the previous drag. In the
    // "back" case, 200 then 100 ends 100 pixels up: 100 / 20 = 5.
    const struct {
        const char* name;
        float lo, hi, start;
        std::vector<std::pair<const char*, const char*>> properties;
        std::vector<float> pixelsUp;  // drag events, pixels above the press
        float expected;
    } cases[] = {
        {"120 pixels at 40 a step", 0, 10, 3, {}, {120}, 6},
        {"not yet a whole step", 0, 10, 3, {}, {19}, 3},
        {"half a step is taken by the engine's rounding", 0, 10, 3, {}, {20}, 4},
        {"downwards", -5, 5, 0, {}, {-80}, -2},
        {"stops at the maximum", 0, 10, 3, {}, {1000}, 10},
        {"stops at the minimum", 0, 10, 3, {}, {-1000}, 0},
        {"the range over 200 pixels: 20 a step", 0, 10, 0, {{"constSteps", "0"}, {"stepSize", "200"}}, {20}, 1},
        {"the range over 200 pixels: all of it", 0, 10, 0, {{"constSteps", "0"}, {"stepSize", "200"}}, {200}, 10},
        {"the range over 200 pixels: back", 0, 10, 0, {{"constSteps", "0"}, {"stepSize", "200"}}, {200, 100}, 5},
        {"a range of one value counts as one", 4, 4, 4, {{"constSteps", "0"}, {"stepSize", "10"}}, {50}, 4},
    };
    // The rounding cases, traced at 40 pixels a step from 3: 19 px is 0.475 of a step and stays at
    // 3, while 20 px is exactly 0.5 and rounds up to 4.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new editor, because `parameter()` refuses to run once one exists.
        fresh();
        const std::int32_t p = parameter(c.lo, c.hi, c.start, c.lo);
        GS_View_KnobInt* s = rotary(p);
        captureLog([&] {
            // Properties are set through their script names (`constSteps`, `stepSize`). With
            // `constSteps` 0, `stepSize` is the pixel length of the whole range. For example,
            // range 10 over 200 px is 20 px a step.
            for (const auto& [key, text] : c.properties) s->setProperty(key, 0, text);
        });
        press(120, 120);
        // Screen y grows downward, so "up" subtracts from 120. A negative entry drags below the
        // press, as in the -80 case, which moves two steps down from 0 to -2.
        for (float up : c.pixelsUp) dragTo(120, 120 - up);
        // Releases where the last drag ended, so the release itself adds no movement.
        release(120, 120 - c.pixelsUp.back());
        EXPECT_FLOAT_EQ(value(p), c.expected);
        // The reported step is the parameter value truncated to an integer; the cases only use
        // whole values, so this equals the value.
        EXPECT_EQ(s->getCurrentStep(), static_cast<std::int32_t>(c.expected));
    }
}

TEST_F(RotarySwitchTest, APressSendsTheCurrentStepAndOptionResetsWithoutTakingIt)
{
    // The parameter has value 7, default 2, and the automatable flag. The test expects a press to
    // send 7 and an Option-press to reset to 2.
    const std::int32_t p = parameter(0, 10, 7, 2, {}, GS_ParamFlags::automatable);
    rotary(p);
    // Cleared so that `writes.back()` can only come from the press.
    view->writes.clear();
    press(120, 120);
    EXPECT_TRUE(viewMan->isMouseTracking());
    ASSERT_FALSE(view->writes.empty());
    float sent;
    // Each write carries raw bytes; `memcpy` reads the float out of them without assuming the
    // buffer's alignment.
    std::memcpy(&sent, view->writes.back().second.data(), sizeof sent);
    EXPECT_FLOAT_EQ(sent, 7);
    release(120, 120);
    EXPECT_FLOAT_EQ(value(p), 7);

    // With Option held, the press resets to the default and refuses tracking. The last gesture
    // record for `p` is expected to be `{p, false}`.
    press(120, 120, kOption);
    EXPECT_FLOAT_EQ(value(p), 2);
    EXPECT_FALSE(viewMan->isMouseTracking()) << "a refused press gets no drags";
    EXPECT_EQ(view->gestures.back(), (std::pair<std::int32_t, bool>{p, false}));
}

// The undo step appears only after `checkUndoObjects` runs. Undo must then restore 7 from the
// reset value 2.
TEST_F(RotarySwitchTest, DoubleClickResetsToTheDefaultWithAnUndoStep)
{
    const std::int32_t p = parameter(0, 10, 7, 2);
    GS_View_KnobInt* s = rotary(p);
    vec2 at{120, 120};
    captureLog([&] { s->mouseDoubleClick(&at, 0); });
    EXPECT_FLOAT_EQ(value(p), 2);
    captureLog([&] { viewMan->checkUndoObjects(); });
    ASSERT_NE(viewMan->getUndoHistory(), nullptr);
    EXPECT_STREQ(viewMan->getUndoHistory()->getName(), "Change Parameter");
    captureLog([&] { viewMan->undo(); });
    EXPECT_FLOAT_EQ(value(p), 7);

    // Without a parameter nothing is recorded.
    GS_View_KnobInt* loose = rotary();
    // Counted before the double-click, so any step the loose switch added would show as a
    // difference.
    const std::int32_t before = undoSteps();
    captureLog([&] { loose->mouseDoubleClick(&at, 0); });
    EXPECT_EQ(undoSteps(), before);
}

// --- the wheel ---------------------------------------------------------------------------------------

TEST_F(RotarySwitchTest, EveryWheelEventStepsOnceAndIsLogged)
{
    // Each wheel event moves exactly one step, whatever its size. Positive amounts step up (5 by 3
    // gives 6); zero and negative amounts step down (5 by 0 gives 4). The last two cases show the
    // step stops at 10 and at 0.
    const struct {
        float start, amount, expected;
    } cases[] = {{5, 1, 6}, {5, 3, 6}, {5, 0, 4}, {5, -2, 4}, {10, 1, 10}, {0, -1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " by " << c.amount);
        fresh();
        const std::int32_t p = parameter(0, 10, c.start, 0);
        rotary(p);
        const std::string logged = wheel(c.amount);
        std::string line = "Wheel: ";
        // The log prints the amount as a whole number, so 3 is expected as "Wheel: 3".
        line += std::to_string(static_cast<int>(c.amount));
        EXPECT_TRUE(contains(logged, line));
        EXPECT_FLOAT_EQ(value(p), c.expected);
    }
}

// Three wheel events take 5 to 8. The mouse move that follows is needed: the test expects one undo
// step after it, and undoing that step goes straight back to 5.
TEST_F(RotarySwitchTest, AWheelRunIsOneUndoStep)
{
    const std::int32_t p = parameter(0, 10, 5, 0, {}, GS_ParamFlags::automatable);
    rotary(p);
    for (int i = 0; i < 3; ++i) wheel(1);
    EXPECT_FLOAT_EQ(value(p), 8);
    captureLog([&] { viewMan->handleMouseMove({0, 0}); });  // the wheel gesture ends
    EXPECT_EQ(undoSteps(), 1);
    captureLog([&] { viewMan->undo(); });
    EXPECT_FLOAT_EQ(value(p), 5);
}

// Drags are measured from the press, and the wheel moves the drag's starting step. Traced: 40 px
// from 3 gives 4; the wheel makes the start 4, so it shows 5; 80 px from the press then gives 4 +
// 2 = 6.
TEST_F(RotarySwitchTest, TheWheelDuringADragMovesItsStartStep)
{
    const std::int32_t p = parameter(0, 10, 3, 0);
    rotary(p);
    press(120, 120);
    dragTo(120, 80);
    EXPECT_FLOAT_EQ(value(p), 4);
    wheel(1);
    EXPECT_FLOAT_EQ(value(p), 5) << "the same drag, from one step higher";
    dragTo(120, 40);
    EXPECT_FLOAT_EQ(value(p), 6);
    release(120, 40);
}

// --- the value menu --------------------------------------------------------------------------------

TEST_F(RotarySwitchTest, ValueMenusAreOfferedUpToFortyValues)
{
    // `hi` 39 gives 40 values and a full value menu, while `hi` 40 gives 41 values and no value
    // entries. So 40 is the largest count offered; `hi` 3 gives 4 entries.
    const struct {
        float hi;
        std::size_t items;
    } cases[] = {{39, 40}, {40, 0}, {3, 4}};
    for (const auto& c : cases) {
        // Traces the number of values, `hi + 1`.
        SCOPED_TRACE(c.hi + 1);
        fresh();
        const std::int32_t p = parameter(0, c.hi, 2, 0, numberedNames(static_cast<int>(c.hi) + 1));
        rotary(p);
        // A Control-press opens the menu. `menusRun` counts menus since `fresh()`, so exactly one
        // is expected.
        press(120, 120, kControl);
        release(120, 120);
        ASSERT_EQ(viewMan->menusRun, 1);
        const auto items = valueItems();
        EXPECT_EQ(items.size(), c.items);
        if (!items.empty()) {
            // The value is 2, so the third value entry, "v2", must be the checked one. It must
            // also be the entry the menu preselects.
            EXPECT_EQ(items[2].title, "v2");
            EXPECT_NE(items[2].flags & kCheckedFlag, 0u) << "the current value";
            EXPECT_EQ(viewMan->preselected, lastMenuIndexOf("v2"));
        }
    }
}

TEST_F(RotarySwitchTest, HiddenValuesAreLeftOutAndTheOthersKeepTheirNumbers)
{
    // The range is 5 to 9 at value 8, which is offset 3, "Plate". "#hidden" is left out, while
    // "#hidden " with a trailing space stays. The remaining entries keep their offsets in their
    // ids, so Plate is 3, not 2.
    const std::int32_t p = parameter(5, 9, 8, 5, {"Hall", "Room", "#hidden", "Plate", "#hidden "});
    rotary(p);
    viewMan->chooser = gs::test::HeadlessViewMan::choose("Plate");
    std::string logged = press(120, 120, kControl);
    release(120, 120);
    const auto items = valueItems();
    ASSERT_EQ(items.size(), 4u);
    const std::vector<std::pair<std::string, std::int32_t>> expected = {
        {"Hall", 0}, {"Room", 1}, {"Plate", 3}, {"#hidden ", 4}};
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].title, expected[i].first);
        EXPECT_EQ(items[i].id, GS_MenuItemId::of(expected[i].second, kChooseValue).value);
    }
    EXPECT_NE(items[2].flags & kCheckedFlag, 0u);
    // "Plate" is the current value: choosing it changes and logs nothing.
    EXPECT_FALSE(contains(logged, "ParameterValueSet"));
    view->writes.clear();
    viewMan->chooser = gs::test::HeadlessViewMan::choose("Room");
    // Choosing "Room" (offset 1) sets 5 + 1 = 6. The display record then shows its name.
    logged = press(120, 120, kControl);
    release(120, 120);
    EXPECT_TRUE(contains(logged, "ParameterValueSet ( 0, &inValue ); 6.00"));
    EXPECT_FLOAT_EQ(value(p), 6);
    ASSERT_NE(viewMan->getDisplayInfo(0), nullptr);
    EXPECT_STREQ(viewMan->getDisplayInfo(0)->text, "Room");
}

TEST_F(RotarySwitchTest, ChoosingTheCurrentValueDoesNothingUnlessTheParameterAsks)
{
    // With the top flag bit, choosing the current value is sent anyway. No entry is checked, and
    // the menu preselects nothing (index 0). The value stays 1 in both cases.
    const struct {
        const char* name;
        std::uint32_t flags;
        bool taken;
    } cases[] = {{"plain", 0, false}, {"top flag bit", 0x80000000u, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        const std::int32_t p = parameter(0, 3, 1, 0, {"a", "b", "c", "d"}, c.flags);
        rotary(p);
        view->writes.clear();
        viewMan->chooser = gs::test::HeadlessViewMan::choose("b");
        const std::string logged = press(120, 120, kControl);
        release(120, 120);
        EXPECT_EQ(contains(logged, "ParameterValueSet ( 0, &inValue ); 1.00"), c.taken);
        EXPECT_EQ(!view->writes.empty(), c.taken);
        bool anyChecked = false;
        for (const auto& e : valueItems()) anyChecked = anyChecked || (e.flags & kCheckedFlag) != 0;
        EXPECT_EQ(anyChecked, !c.taken) << "the top bit checks nothing";
        EXPECT_EQ(viewMan->preselected, c.taken ? 0 : lastMenuIndexOf("b"));
        EXPECT_FLOAT_EQ(value(p), 1);
    }
}

TEST_F(RotarySwitchTest, WithoutAParameterTheMenuHasOnlyTheStandardItems)
{
    // Placed without a parameter, the switch still runs a menu for a Control-press, but offers no
    // value entries and leaves the display record off.
    GS_View_KnobInt* s = rotary();
    vec2 at{120, 120};
    captureLog([&] { s->mouseDown(&at, kControl); });
    EXPECT_EQ(viewMan->menusRun, 1);
    EXPECT_TRUE(valueItems().empty());
    EXPECT_FALSE(viewMan->getDisplayInfo(0)->state) << "the display is not touched";
}

// --- the display record and the label ------------------------------------------------------------

TEST_F(RotarySwitchTest, TheDisplayRecordShowsTheStepsNameOrNumber)
{
    // `wheelBy` is one wheel event from `start`. Traced: 1 to 2 is "Plate"; -2 to -3 shows "-3"; 2
    // to 3 is past the three names, so the number is shown.
    const struct {
        const char* name;
        float lo, hi, start;
        std::vector<std::string> names;
        float wheelBy;
        const char* text;
    } cases[] = {
        {"the value name", 0, 3, 1, {"Hall", "Room", "Plate", "Spring"}, 1, "Plate"},
        // More values than the interface makes names for: no table.
        {"no names: the number", -4, 5000, -2, {}, -1, "-3"},
        // The range 0.5 to 3.5 has rows of names for 0.5, 1.5 and 2.5: step 3 lies beyond the
        // table and shows its number, never a row past the end.
        {"a step outside the names", 0.5f, 3.5f, 2, {"x", "y", "z"}, 1, "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        const std::int32_t p = parameter(c.lo, c.hi, c.start, c.lo, c.names);
        rotary(p);
        wheel(c.wheelBy);
        const GS_displayInfo* info = viewMan->getDisplayInfo(0);
        ASSERT_NE(info, nullptr);
        EXPECT_TRUE(info->state);
        EXPECT_STREQ(info->name, "Reverb Mode");
        EXPECT_STREQ(info->text, c.text);
        // The record points at the module info of the parameter's module.
        EXPECT_EQ(info->object, view->getModuleInfo(view->record(p).moduleID));
    }
}

TEST_F(RotarySwitchTest, EnteringShowsTheStepUnlessTheParameterIsHidden)
{
    // Both parameters use the same names; the second carries flag 0x100, which this test treats as
    // hidden.
    const std::int32_t shown = parameter(0, 2, 2, 0, {"a", "b", "c"});
    const std::int32_t hidden = parameter(0, 2, 1, 0, {"a", "b", "c"}, 0x100);
    GS_View_KnobInt* s = rotary(shown);
    GS_View_KnobInt* h = rotary(hidden);
    GS_View_KnobInt* loose = rotary();
    vec2 at{120, 120};
    // The loose switch still reports the enter as handled but leaves the display off. The hidden
    // one reports false and also leaves it off.
    EXPECT_TRUE(loose->mouseEnter(&at));
    EXPECT_FALSE(viewMan->getDisplayInfo(0)->state);
    EXPECT_FALSE(h->mouseEnter(&at));
    EXPECT_FALSE(viewMan->getDisplayInfo(0)->state);
    // The shown switch is at value 2, so the display gets the third name, "c".
    captureLog([&] { EXPECT_TRUE(s->mouseEnter(&at)); });
    EXPECT_TRUE(viewMan->getDisplayInfo(0)->state);
    EXPECT_STREQ(viewMan->getDisplayInfo(0)->text, "c");
}

TEST_F(RotarySwitchTest, AChildLabelShowsTheStepsNameAndFollowsIt)
{
    const std::int32_t p = parameter(0, 2, 1, 0, {"Hall", "Room", "Plate"});
    GS_View_KnobInt* s = rotary(p);
    // The label is placed under the switch. Although "Caption" is set as its text, the switch
    // fixes the label's text to the current step's name.
    auto* label = new GS_View_Label(viewMan.get(), {100, 142, 40, 12});
    captureLog([&] {
        s->addChildControl(label, kAllLayers, false);
        label->setProperty("labeltext", 0, "Caption");
    });
    EXPECT_TRUE(label->isTextFixed());
    EXPECT_STREQ(label->getText(), "Room");
    wheel(1);
    EXPECT_STREQ(label->getText(), "Plate");
    // Bound again (a bank change), the label keeps showing the step, not the parameter.
    captureLog([&] { s->connectParameterPort(0, &view->record(p)); });
    EXPECT_STREQ(label->getText(), "Plate");

    // A switch without names leaves its label alone.
    GS_View_KnobInt* plain = rotary();
    auto* caption = new GS_View_Label(viewMan.get(), {0, 0, 40, 12});
    captureLog([&] {
        plain->addChildControl(caption, kAllLayers, false);
        caption->setProperty("labeltext", 0, "Caption");
    });
    EXPECT_FALSE(caption->isTextFixed());
    EXPECT_STREQ(caption->getText(), "Caption");
}

// --- drawing ----------------------------------------------------------------------------------------

TEST_F(RotarySwitchTest, TheStepIsDrawnAsAFrameBetweenTheTwoAngleValues)
{
    // The frame for slots 1 and 2 is (first + (step - lo) / (hi - lo) × (last - first)) / 100. For
    // example, 0..4 at step 2 with 10..90 gives (10 + 0.5 × 80) / 100 = 0.5. Unset angles act as 0
    // and 100, giving 0.25 at step 1. A reversed 100..0 at the top step gives 0, and the one-value
    // range 3..3 gives the first angle, 0.2.
    const struct {
        float lo, hi, step;
        const char* first;
        const char* last;
        float frame;
    } cases[] = {
        {0, 4, 2, "10", "90", 0.5f},  {0, 4, 0, "10", "90", 0.1f},    {0, 4, 4, "10", "90", 0.9f},
        {0, 4, 1, nullptr, nullptr, 0.25f}, {-2, 2, 2, "100", "0", 0}, {3, 3, 3, "20", "80", 0.2f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi << " step " << c.step);
        fresh();
        const std::int32_t p = parameter(c.lo, c.hi, c.step, c.lo);
        GS_View_KnobInt* s = rotary(p);
        captureLog([&] {
            if (c.first != nullptr) s->setProperty("angleValue1", 0, c.first);
            if (c.last != nullptr) s->setProperty("angleValueN", 0, c.last);
        });
        // A separate recording graphic goes into each slot, so each one's calls can be checked
        // alone.
        BlendRecordingGraphic* slots[3];
        for (std::int32_t k = 0; k < 3; ++k) {
            slots[k] = new BlendRecordingGraphic(viewMan.get(), 0);
            viewMan->addGraphic(slots[k]);
            s->setGraphic(slots[k], k);
        }
        s->draw(&viewMan->surface());
        for (std::int32_t k = 0; k < 3; ++k) {
            ASSERT_EQ(slots[k]->drawn.size(), 1u);
            // Every slot is drawn over the switch's own 40-pixel rectangle.
            EXPECT_FLOAT_EQ(slots[k]->drawn[0].rect.width, 40);
        }
        EXPECT_FLOAT_EQ(slots[0]->drawn[0].value, 1) << "the background never follows the step";
        EXPECT_NEAR(slots[1]->drawn[0].value, c.frame, 1e-6f);
        EXPECT_NEAR(slots[2]->drawn[0].value, c.frame, 1e-6f);
    }
}

TEST_F(RotarySwitchTest, ForegroundAndPointerAreDrawnUnderTheirBlendModes)
{
    GS_View_KnobInt* s = rotary();
    captureLog([&] {
        s->setProperty("foreGroundBlend", 0, "multiply");
        s->setProperty("pointerBlend", 0, "screen");
    });
    BlendRecordingGraphic* slots[3];
    for (std::int32_t k = 0; k < 3; ++k) {
        slots[k] = new BlendRecordingGraphic(viewMan.get(), 0);
        viewMan->addGraphic(slots[k]);
        s->setGraphic(slots[k], k);
    }
    GS_Context& context = viewMan->surface();
    const std::int32_t before = context.getBlendMode();
    s->draw(&context);
    EXPECT_EQ(slots[0]->drawn[0].blend, before);
    // The expected numbers are those the context reports after each blend property is set.
    EXPECT_EQ(slots[1]->drawn[0].blend, 2) << "multiply";
    EXPECT_EQ(slots[2]->drawn[0].blend, 3) << "screen";
    // After drawing, the context must be back in the mode it had before.
    EXPECT_EQ(context.getBlendMode(), before) << "the context's own mode comes back";
    // Empty slots are left out.
    s->setGraphic(nullptr, 1);
    s->draw(&context);
    EXPECT_EQ(slots[1]->drawn.size(), 1u);
    EXPECT_EQ(slots[2]->drawn.size(), 2u);
}

// --- messages --------------------------------------------------------------------------------------

TEST_F(RotarySwitchTest, Message190OffersTheSwitchInTheAskersSubmenu)
{
    GS_View_KnobInt* s = rotary();
    GS_View_KnobInt* other = rotary();
    // The fixture helper runs the shared check for this control type.
    expectOfferedInAskersSubmenu(s, other);
}

TEST_F(RotarySwitchTest, TheEditMenuIsTitledWithTheSwitchsName)
{
    GS_View_KnobInt* s = rotary();
    s->setName("Mode Switch");
    vec2 at{120, 120};
    // The first entry of the edit menu is its title, taken from the control's current name.
    captureLog([&] { s->buildEditMenu(&at, true); });
    ASSERT_EQ(viewMan->menusRun, 1);
    ASSERT_FALSE(viewMan->lastMenu.empty());
    EXPECT_EQ(viewMan->lastMenu[0].title, "Mode Switch");
}

// --- GUI Script --------------------------------------------------------------------------------------

std::string ownRecordsOf(GS_ViewControl* c)
{
    // Writes the control record and then its properties to a temporary file, reading it back in
    // 4096-byte pieces until `fread` returns 0.
    std::FILE* f = std::tmpfile();
    c->outputControl(f);
    c->outputProperties(f);
    std::rewind(f);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
    // The PROPERTY records of the switch's own settings, in order.
    std::string own;
    // Each kept piece runs from the newline before a PROPERTY record up to, but not including, the
    // next newline. The pieces therefore concatenate in the same "\nPROPERTY…" form the expected
    // strings use. Graphics records are dropped.
    for (std::size_t at = text.find("\nPROPERTY"); at != std::string::npos; at = text.find("\nPROPERTY", at + 1)) {
        const std::size_t end = text.find('\n', at + 1);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.find("name='graphics'") == std::string::npos) own += line;
    }
    return own;
}

TEST_F(RotarySwitchTest, GuiScriptRoundTrip)
{
    // Every expected record starts with this text, so each case lists only the name and value that
    // follow.
    const std::string head = "\nPROPERTY control='S' name=";
    const struct {
        const char* name;
        std::vector<std::pair<const char*, const char*>> set;
        std::string written;
    } cases[] = {
        {"a new switch",
         {},
         head + "'constSteps' id='0' value='1'" + head + "'stepSize' id='0' value='40'" + head +
             "'angleValue1' id='0' value='0.00'" + head + "'angleValueN' id='0' value='100.00'" + head +
             "'stepSize' id='0' value='40'"},
        {"the table's step size is written once",
         {{"stepSize", "20"}},
         head + "'constSteps' id='0' value='1'" + head + "'stepSize' id='0' value='20'" + head +
             "'angleValue1' id='0' value='0.00'" + head + "'angleValueN' id='0' value='100.00'"},
        {"every setting",
         {{"constSteps", "0"},
          {"stepSize", "200"},
          {"angleValue1", "10"},
          {"angleValueN", "90.5"},
          {"foreGroundBlend", "multiply"},
          {"pointerBlend", "screen"}},
         head + "'constSteps' id='0' value='0'" + head + "'stepSize' id='0' value='200'" + head +
             "'angleValue1' id='0' value='10.00'" + head + "'angleValueN' id='0' value='90.50'" + head +
             "'foreGroundBlend' id='0' value='multiply'" + head + "'pointerBlend' id='0' value='screen'" + head +
             "'constSteps' id='0' value='0'" + head + "'stepSize' id='0' value='200'" + head +
             "'angleValue1' id='0' value='10.00'" + head + "'angleValueN' id='0' value='90.50'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Switches from earlier cases stay in the editor. Renaming both to "done" at the end keeps
        // this case's switches the only ones called "S".
        GS_View_KnobInt* first = rotary();
        first->setName("S");
        captureLog([&] {
            for (const auto& [key, text] : c.set) first->setProperty(key, 0, text);
        });
        const std::string written = ownRecordsOf(first);
        EXPECT_EQ(written, c.written);

        // Read back: every record applied to a fresh switch writes the same records.
        GS_View_KnobInt* second = rotary();
        second->setName("S");
        // Applying the written records to a default switch must reproduce exactly the same
        // records.
        captureLog([&] { gs::test::applyPropertyRecords(second, written); });
        EXPECT_EQ(ownRecordsOf(second), written);
        first->setName("done");
        second->setName("done");
    }
}

// A switch read from a script: bound, set up and labelled as the records say; what it writes
// reads back into a new editor as the same records.
TEST_F(RotarySwitchTest, AScriptSwitchIsBoundLabelledAndWrittenBackAsRead)
{
    // The parameter is made before `start()`. The script binds the switch to it through module
    // 'FDN' and parameter 'Mode'.
    const std::int32_t p = parameter(0, 3, 2, 0, {"Hall", "Room", "Plate", "Spring"});
    start();
    const char* script =
        "CONTROL type='Rotary Switch' name='Mode' bounds='10 10 28 28' parent='root'\n"
        "PARAMETER control='Mode' port='Knob Value' module='FDN' parameter='Mode'\n"
        "PROPERTY control='Mode' name='stepSize' id='0' value='25'\n"
        "PROPERTY control='Mode' name='angleValueN' id='0' value='75.5'\n"
        "CONTROL type='Label' name='ModeLabel' bounds='0 30 28 10' parent='Mode'\n"
        "PROPERTY control='ModeLabel' name='labeltext' id='0' value='Caption'\n";
    captureLog([&] { viewMan->injectScriptText(script, 1, nullptr); });
    auto* s = dynamic_cast<GS_View_KnobInt*>(findChildByName(viewMan->getRootControl(), "Mode"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getParamInfo(0), &view->record(p));
    EXPECT_EQ(s->getCurrentStep(), 2);
    // Step 2 of 0..3 with angles 0 and 75.5 gives 2/3 × 0.755 ≈ 0.503.
    EXPECT_FLOAT_EQ(s->getFrameValue(), 2.0f / 3.0f * 0.755f);
    auto* label = dynamic_cast<GS_View_Label*>(s->firstChildControl());
    ASSERT_NE(label, nullptr);
    // The child label shows the step's name, although the script gave it "Caption".
    EXPECT_STREQ(label->getText(), "Plate");

    const std::string written = ownRecordsOf(s);
    std::FILE* f = std::tmpfile();
    s->outputControl(f);
    std::rewind(f);
    char buffer[4096] = {};
    // Reads at most 4095 bytes, and the string takes exactly the count `fread` returned.
    const std::string controlRecords(buffer, std::fread(buffer, 1, sizeof buffer - 1, f));
    std::fclose(f);
    EXPECT_TRUE(contains(controlRecords, "PARAMETER control='Mode' port='Knob Value' module='FDN' parameter='Mode'"));

    // Into a new editor over the same interface.
    stop();
    start();
    std::string again = controlRecords;
    for (std::size_t at = written.find("\nPROPERTY"); at != std::string::npos; at = written.find("\nPROPERTY", at + 1)) {
        const std::size_t end = written.find('\n', at + 1);
        const std::string line = written.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // The control's own records already hold the step and angle settings. Only the other
        // property lines, such as the blend modes, are appended.
        if (line.find("'stepSize'") != std::string::npos || line.find("'angle") != std::string::npos ||
            line.find("'constSteps'") != std::string::npos)
            continue;  // already among the control's own records
        again += line;
    }
    captureLog([&] { viewMan->injectScriptText((again + "\n").c_str(), 1, nullptr); });
    auto* read = dynamic_cast<GS_View_KnobInt*>(findChildByName(viewMan->getRootControl(), "Mode"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getParamInfo(0), &view->record(p));
    EXPECT_EQ(ownRecordsOf(read), written);
}

TEST_F(RotarySwitchTest, ScriptValuesThatWouldBreakTheDragOrTheFrameAreRefused)
{
    // A digit run too long for a float reads as infinity.
    const std::string huge(50, '9');
    // `stepSize` 0, -40 and "many" are refused with a log line, while 7 is taken. Over-long digit
    // runs for either angle are refused too.
    const struct {
        const char* key;
        const char* text;
        bool logged;
    } cases[] = {
        {"stepSize", "0", true},  {"stepSize", "-40", true},         {"stepSize", "many", true},
        {"stepSize", "7", false}, {"angleValue1", huge.c_str(), true}, {"angleValueN", huge.c_str(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " " << c.text);
        GS_View_KnobInt* s = rotary();
        s->setName("S");
        const std::string logged = captureLog([&] { s->setProperty(c.key, 0, c.text); });
        const std::string refusal = std::string("Rotary Switch S: ") + c.key + " '" + c.text + "' refused";
        EXPECT_EQ(logged.find(refusal) != std::string::npos, c.logged) << logged;
        // After any refusal the frame value must stay finite.
        EXPECT_TRUE(std::isfinite(s->getFrameValue()));
        const std::string records = ownRecordsOf(s);
        if (std::strcmp(c.key, "stepSize") == 0) {
            // A refused `stepSize` leaves the default 40 in the written records; an accepted 7
            // replaces it.
            EXPECT_TRUE(contains(records, c.logged ? "'stepSize' id='0' value='40'" : "'stepSize' id='0' value='7'"));
        }
        s->setName("done");
    }
}

}  // namespace
