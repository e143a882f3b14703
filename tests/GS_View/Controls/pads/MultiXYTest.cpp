// The multi-handle pad: handle states and their drawing order, the hit test among overlapping
// handles, plain and fine drags with the display text, presses beside the handles and on a
// disabled one, the wheel, the focus value, the double click; its context menu: the "Enable
// XY" switches, the engine's command lists (well formed or not) and the command port's checks.
#include "GS_View/Controls/pads/GS_View_MultiXY.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::contains;
using HandleState = GS_View_MultiXY::HandleState;

// A fake interface that can withhold the value block of one parameter.
class BlocklessView : public gs::test::FakeView {
public:
    // Returns no value block for the withheld parameter, so a test can take the list's
    // missing-block path.
    void* getParameterValuePointer(std::int32_t index) override
    {
        return index == withheld ? nullptr : FakeView::getParameterValuePointer(index);
    }
    // -1 matches no parameter index, so by default every parameter keeps its block.
    std::int32_t withheld = -1;
};

// One entry of a command list.
struct CommandEntry {
    // id fills the low byte of the entry's first word, flags the next byte and argument the upper
    // 16 bits.
    std::uint8_t id;
    std::uint8_t flags;
    std::uint16_t argument;
    // Up to 28 bytes of the name follow the word; a name of 28 or more bytes has no terminating
    // zero inside its slot.
    std::string name;
};

// Lays entries out in 32-byte slots of a zero-filled buffer of `size` bytes: a 4-byte word in host
// byte order, then the name. For example, id 7, flags 0x02 and argument 300 give the word
// 0x012C0207.
std::vector<char> commandListBytes(const std::vector<CommandEntry>& entries, std::size_t size)
{
    std::vector<char> bytes(size, '\0');
    // Only entries whose whole slot fits are written, so a 128-byte buffer holds at most four.
    for (std::size_t k = 0; k < entries.size() && (k + 1) * 32 <= size; ++k) {
        const std::uint32_t word = entries[k].id | (static_cast<std::uint32_t>(entries[k].flags) << 8) |
                                   (static_cast<std::uint32_t>(entries[k].argument) << 16);
        std::memcpy(bytes.data() + k * 32, &word, 4);
        // Bytes after a shorter name stay zero from the fill and end its string.
        std::memcpy(bytes.data() + k * 32 + 4, entries[k].name.data(),
                    std::min<std::size_t>(entries[k].name.size(), 28));
    }
    return bytes;
}

// The menu table as "title,sub[inner],-" from menu `menu` down.
std::string renderMenu(const std::vector<gs::test::MenuEntry>& entries, std::int32_t menu = 0)
{
    // Joins the titles at level `menu` with commas. A sub-menu entry's id names the menu of its
    // children, which are rendered inside brackets, giving for example "Sub[A,B],C".
    std::string out;
    for (const auto& e : entries) {
        if (e.menu != menu) continue;
        if (!out.empty()) out += ',';
        out += e.title;
        if ((e.flags & GS_Menu::kSubMenuFlag) != 0) out += "[" + renderMenu(entries, e.id) + "]";
    }
    return out;
}

// Built on BlocklessView so tests can withhold the list's value block.
class MultiXYTest : public gs::test::ControlFixture<BlocklessView> {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        // The focus is an int from 0 to 3 starting at 0, naming handles by index.
        focusParameter = view->addParameter(module, "Focus", "Focus", k_int, 0, 3, 0);
        for (std::int32_t h = 0; h < 4; ++h) {
            const std::string n = std::to_string(h + 1);
            // Each switch is an int from 0 to 1 starting at 1, so every handle starts switched on.
            state[h] = view->addParameter(module, ("S" + n).c_str(), ("State" + n).c_str(), k_int, 0, 1, 1);
            x[h] = view->addParameter(module, ("X" + n).c_str(), ("X" + n).c_str(), k_float, -100, 100, 0);
            y[h] = view->addParameter(module, ("Y" + n).c_str(), ("Y" + n).c_str(), k_float, -100, 100, 0);
        }
        // A complex parameter's maximum is its size in bytes: 128 holds four 32-byte list entries,
        // and the command takes one 4-byte word, as the size error below shows.
        list = view->addParameter(module, "Menu", "Menu", k_complex, 0, 128, 0);
        command = view->addParameter(module, "Cmd", "Cmd", k_complex, 0, 4, 0);
    }
    // A 128 × 128 pad at (0, 0) (radius 10, so 108 pixels of travel from 10 to 118) with
    // every port bound but the X ports of the handles in `without`.
    GS_View_MultiXY* pad(std::vector<std::int32_t> without = {}, bool allowDisable = false)
    {
        // Port layout: 0 is the focus, 1 to 4 are the switches, 5 + 2h and 6 + 2h are handle h's X
        // and Y, 13 is the list and 14 is the command.
        GS_View_MultiXY* p = place<GS_View_MultiXY>("MultiXY", {0, 0, 128, 128});
        captureLog([&] {
            p->setProperty("Allow Disable", 0, allowDisable ? "YES" : "NO");
            p->connectParameterPort(0, &view->record(focusParameter));
            for (std::int32_t h = 0; h < 4; ++h) {
                p->connectParameterPort(1 + h, &view->record(state[h]));
                // A handle whose X port stays unbound is unavailable.
                if (std::find(without.begin(), without.end(), h) == without.end())
                    p->connectParameterPort(5 + 2 * h, &view->record(x[h]));
                p->connectParameterPort(6 + 2 * h, &view->record(y[h]));
            }
            p->connectParameterPort(13, &view->record(list));
            p->connectParameterPort(14, &view->record(command));
        });
        // Clearing the writes hides those made while binding.
        view->writes.clear();
        return p;
    }
    // Places handle h at the values (vx, vy).
    void put(std::int32_t h, float vx, float vy)
    {
        view->setValue(x[h], vx);
        view->setValue(y[h], vy);
    }
    // Maps a value in -100..100 onto the 108 pixels from 10 to 118, so 0 gives 64 and 50 gives 91.
    // py runs the other way: 100 sits at the top (10) and 50 at 37.
    static float px(float v) { return 10 + 108 * (v + 100) / 200; }
    static float py(float v) { return 10 + 108 * (1 - (v + 100) / 200); }
    std::vector<std::int32_t> order(GS_View_MultiXY* p)
    {
        const GS_View_MultiXY::DrawOrder o = p->getDrawOrder();
        // The draw order comes as a pointer and a count, copied into a vector.
        return {o.handle, o.handle + o.count};
    }
    // Opens the context menu with `choose` picking the entry of that title (none: nothing);
    // answers the menu as renderMenu() shows it and keeps the log in `menuLog`.
    std::string openMenu(GS_View_MultiXY* p, const std::string& choose = "")
    {
        std::string shown;
        viewMan->chooser = [&](gs::test::HeadlessViewMan& vm) {
            shown = renderMenu(vm.lastMenu);
            return choose.empty() ? 0 : vm.findMenuEntry(choose);
        };
        // A Control press at (5, 5), in the pad's corner, opens the context menu; pressOn returns
        // the log it caught.
        menuLog = pressOn(p, 5, 5, GS_Modifiers::kControl);
        return shown;
    }
    // The list's entries, its maximum by default just holding them.
    void setList(const std::vector<CommandEntry>& entries, float maximum = -1)
    {
        // The maximum bounds how much of the list is read; by default it is 32 per entry, so every
        // entry fits.
        view->record(list).maxValue = maximum < 0 ? 32.0f * static_cast<float>(entries.size()) : maximum;
        // The bytes are always 128 long, so a lower maximum hides entries that are still stored.
        const std::vector<char> bytes = commandListBytes(entries, 128);
        view->setBytes(list, bytes.data(), bytes.size());
    }

    std::string menuLog;
    std::int32_t focusParameter = -1, list = -1, command = -1;
    std::int32_t state[4] = {}, x[4] = {}, y[4] = {};
};

// States from the switch, the focus and "Allow Disable"; drawn lowest key first, equal keys
// with the higher index first, so handle 1 lies on top of its peers.
TEST_F(MultiXYTest, HandleStatesAndTheirDrawingOrder)
{
    constexpr HandleState D = HandleState::kDisabled, N = HandleState::kNormal, H = HandleState::kHighlighted,
                          U = HandleState::kUnavailable;
    // Disabled handles sort first, then normal, then highlighted. "one off and disabled" gives {1,
    // 3, 2, 0}: disabled 1, normal 3 and 2 with the higher index first, and highlighted 0 last.
    // Unavailable handle 3 is left out of the order.
    struct Case {
        const char* why;
        float focus;
        std::int32_t off;  // the handle switched off, or -1
        bool allowDisable;
        std::vector<std::int32_t> without;
        std::vector<HandleState> states;
        std::vector<std::int32_t> order;
    } cases[] = {
        {"all on, the first focused", 0, -1, false, {}, {H, N, N, N}, {3, 2, 1, 0}},
        {"one off and disabled", 0, 1, true, {}, {H, D, N, N}, {1, 3, 2, 0}},
        {"one off, not disabling", 0, 1, false, {}, {H, H, N, N}, {3, 2, 1, 0}},
        {"one without X", 2, -1, false, {3}, {N, N, H, U}, {1, 0, 2}},
        {"a focus of 1.5 focuses none", 1.5f, -1, false, {}, {N, N, N, N}, {3, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        view->setValue(focusParameter, c.focus);
        // Handle `off` gets a switch of 0 and the others get 1.
        for (std::int32_t h = 0; h < 4; ++h) view->setValue(state[h], h == c.off ? 0.0f : 1.0f);
        GS_View_MultiXY* p = pad(c.without, c.allowDisable);
        for (std::int32_t h = 0; h < 4; ++h)
            EXPECT_EQ(p->getHandleState(h), c.states[static_cast<std::size_t>(h)]) << h;
        EXPECT_EQ(order(p), c.order);
    }
}

// On overlapping handles the one drawn later wins the click.
TEST_F(MultiXYTest, TheTopmostOfOverlappingHandlesTakesTheClick)
{
    // All four handles sit at the centre (64, 64), so a press there hits every one.
    for (std::int32_t h = 0; h < 4; ++h) put(h, 0, 0);
    // A focus of 7 lies outside 0..3 and focuses none, so the normal handles are drawn 3, 2, 1, 0
    // and 0 ends on top. With 0 disabled, it sinks to the bottom and 1 tops the rest.
    struct Case {
        float focus;
        std::int32_t off;
        bool allowDisable;
        std::int32_t hit;
        const char* why;
    } cases[] = {
        {3, -1, false, 3, "the focused handle above the normal ones"},
        {7, -1, false, 0, "among normal handles the lowest number"},
        {7, 0, true, 1, "a disabled handle below the normal ones"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        view->setValue(focusParameter, c.focus);
        for (std::int32_t h = 0; h < 4; ++h) view->setValue(state[h], h == c.off ? 0.0f : 1.0f);
        GS_View_MultiXY* p = pad({}, c.allowDisable);
        EXPECT_EQ(p->findHandleAt({64, 64}), c.hit);
        // 9.9 pixels off centre is inside the radius of 10; exactly 10 is not.
        EXPECT_EQ(p->findHandleAt({64 + 9.9f, 64}), c.hit);
        EXPECT_EQ(p->findHandleAt({64 + 10, 64}), -1) << "strictly inside the radius";
    }
}

TEST_F(MultiXYTest, PlainDragsSetWholeUnitsAndFineDragsHundredths)
{
    // Handle 0's X is narrowed to 0..1 so the rounding to whole units shows: 0.4 of the travel
    // gives 0 and 0.6 gives 1.
    view->record(x[0]).minValue = 0;
    view->record(x[0]).maxValue = 1;
    put(0, 0, 0);
    // Only handle 0 is available; an X of 0 in 0..1 and a Y of 0 put it at (10, 64).
    GS_View_MultiXY* p = pad({1, 2, 3});
    pressOn(p, 10, 64);
    EXPECT_TRUE(p->isDragging());
    dragOn(p, 10 + 0.4f * 108, 64);
    EXPECT_FLOAT_EQ(value(x[0]), 0);
    dragOn(p, 10 + 0.6f * 108, 64);
    EXPECT_FLOAT_EQ(value(x[0]), 1);
    // Far past the corner, X clamps to 1 and Y to 100.
    dragOn(p, 400, -400);
    EXPECT_FLOAT_EQ(value(x[0]), 1) << "held to the range";
    EXPECT_FLOAT_EQ(value(y[0]), 100);
    releaseOn(p, 400, -400);
    EXPECT_FALSE(p->isDragging());

    put(1, -3, 47);
    // Handles 0 and 1 are available; handle 0 now sits at the top right, away from handle 1.
    GS_View_MultiXY* fine = pad({2, 3});
    const vec2 centre = fine->getHandlePosition(1);
    // With Shift at the press, 26 pixels up move Y by 0.26, a hundredth per pixel without
    // rounding, while X stays at -3.
    pressOn(fine, centre.x, centre.y, GS_Modifiers::kShift);
    dragOn(fine, centre.x, centre.y - 26);
    EXPECT_FLOAT_EQ(value(x[1]), -3);
    EXPECT_FLOAT_EQ(value(y[1]), 47.26f);
    GS_displayInfo* info = viewMan->getDisplayInfo(0);
    EXPECT_STREQ(info->name, "X/Y2");
    // Each value shows with a sign, at least two integer digits and one decimal, so 47.26 shows as
    // +47.3.
    EXPECT_STREQ(info->text, "-03.0/+47.3");
    captureLog([&] { fine->setHandleValues(1, 100, -0.0f); });
    // 100 keeps its three digits and -0.0 shows as +00.0.
    EXPECT_STREQ(info->text, "+100.0/+00.0");
}

TEST_F(MultiXYTest, PressesBesideTheHandlesAndOnADisabledOne)
{
    // Handle 0 sits at (37, 64) and handle 1 at (91, 64), both far from the press at (120, 120).
    put(0, -50, 0);
    put(1, 50, 0);
    view->setValue(focusParameter, 3);
    GS_View_MultiXY* one = pad({1, 2, 3});
    pressOn(one, 120, 120);
    EXPECT_FLOAT_EQ(value(focusParameter), 0) << "the only available handle is focused";

    view->setValue(focusParameter, 3);
    GS_View_MultiXY* two = pad({2, 3});
    pressOn(two, 120, 120);
    EXPECT_FLOAT_EQ(value(focusParameter), 3) << "two available: nothing changes";

    // Switching handle 1 off with Allow Disable makes it disabled.
    view->setValue(state[1], 0);
    GS_View_MultiXY* disabled = pad({2, 3}, true);
    // The centre of handle 1.
    vec2 on{px(50), py(0)};
    bool taken = false;
    captureLog([&] { taken = disabled->mouseDown(&on, 0); });
    EXPECT_TRUE(taken) << "the control still takes the drags";
    EXPECT_FALSE(disabled->isDragging());
    EXPECT_FLOAT_EQ(value(focusParameter), 3);
    captureLog([&] { disabled->mouseDoubleClick(&on, 0); });
    EXPECT_FLOAT_EQ(value(focusParameter), 3) << "nor does a double click reach it";
}

TEST_F(MultiXYTest, ADoubleClickResetsAHandleToItsDefaultsInWholeUnits)
{
    // Fractional defaults, which the reset rounds to 13 and -7.
    view->record(x[2]).defaultValue = 12.6f;
    view->record(y[2]).defaultValue = -7.4f;
    put(2, 50, 50);
    // Only handle 2 is available, at (91, 37).
    GS_View_MultiXY* p = pad({0, 1, 3});
    vec2 on{px(50), py(50)};
    captureLog([&] { p->mouseDoubleClick(&on, 0); });
    EXPECT_FLOAT_EQ(value(x[2]), 13);
    EXPECT_FLOAT_EQ(value(y[2]), -7);
    EXPECT_FLOAT_EQ(value(focusParameter), 2);
}

// The wheel visits the other handles from the rounded focus, taking the first normal one.
TEST_F(MultiXYTest, TheWheelFocusesTheNextNormalHandle)
{
    // Steps wrap around the four handles and skip unavailable and disabled ones; a focus of 1.5
    // rounds to 2 before stepping.
    struct Case {
        float focus;
        std::int32_t steps, off;
        std::vector<std::int32_t> without;
        float focused;
        const char* why;
    } cases[] = {
        {0, -1, -1, {}, 3, "down from handle 1 wraps to handle 4"},
        {0, 1, -1, {}, 1, "up goes to handle 2"},
        {1.5f, 1, -1, {}, 3, "1.5 rounds to index 2"},
        {0, 1, 2, {1, 3}, 0, "the others unavailable or disabled: the focus stays"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        view->setValue(focusParameter, c.focus);
        for (std::int32_t h = 0; h < 4; ++h) view->setValue(state[h], h == c.off ? 0.0f : 1.0f);
        // Allow Disable is on, so the switched-off handle counts as disabled.
        GS_View_MultiXY* p = pad(c.without, true);
        captureLog([&] { p->mouseWheel(c.steps, 0); });
        EXPECT_FLOAT_EQ(value(focusParameter), c.focused);
    }
}

TEST_F(MultiXYTest, DrawingUsesHandleGraphicsByStateOrCirclesInOrder)
{
    view->setValue(focusParameter, 1.5f);
    // Handles at X of -60, -20, 20 and 60; handle 3 has no X port and is not drawn.
    for (std::int32_t h = 0; h < 4; ++h) put(h, -60 + 40.0f * static_cast<float>(h), 0);
    GS_View_MultiXY* p = pad({3});
    auto* handle = new gs::test::RecordingGraphic(viewMan.get(), 20, 20);
    viewMan->addGraphic(handle);
    // Only the first handle graphic slot is filled, so one frame is drawn and the two other drawn
    // handles fall back to circles.
    p->setGraphic(handle, GS_View_MultiXY::kFirstHandleGraphic);
    gs::test::RecordingContext context;
    p->draw(&context);
    EXPECT_EQ(p->getFocusedHandle(), 2) << "drawing stores the rounded focus";
    ASSERT_EQ(handle->frames.size(), 1u);
    EXPECT_FLOAT_EQ(handle->frames[0], 0.5f) << "normal: the middle frame";
    ASSERT_EQ(context.circles.size(), 2u);
    EXPECT_FLOAT_EQ(context.circles[0][0], px(20)) << "handle 3 below handle 2";
    EXPECT_FLOAT_EQ(context.circles[1][0], px(-20));
    // Each circle holds x first and radius third; the radius is 10.
    EXPECT_FLOAT_EQ(context.circles[0][2], 10);
}

// --- the context menu -----------------------------------------------------------------------------

TEST_F(MultiXYTest, EnableSwitchesForAvailableHandlesWithAStatePort)
{
    // Handle 0 is on and handle 2 is off; with X unbound on handles 1 and 3, only 0 and 2 get
    // switches.
    view->setValue(state[0], 1);
    view->setValue(state[2], 0);
    GS_View_MultiXY* p = pad({1, 3}, true);
    // An empty list adds no command entries, leaving just the two switches.
    setList({});
    std::vector<gs::test::MenuEntry> entries;
    viewMan->chooser = [&](gs::test::HeadlessViewMan& vm) {
        entries = vm.lastMenu;
        return vm.findMenuEntry("Enable XY3");
    };
    pressOn(p, 5, 5, GS_Modifiers::kControl);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].title, "Enable XY1");
    EXPECT_EQ(entries[0].flags & GS_Menu::checkableFlags(true), GS_Menu::checkableFlags(true));
    EXPECT_EQ(entries[1].title, "Enable XY3");
    EXPECT_EQ(entries[1].flags & GS_Menu::checkableFlags(true), GS_Menu::checkableFlags(false));
    // Choosing the unchecked switch writes 1 to handle 2's state, once.
    EXPECT_EQ(view->writtenValues(state[2]), std::vector<float>{1});

    GS_View_MultiXY* off = pad({1, 3}, false);
    EXPECT_EQ(openMenu(off), "") << "no switches without Allow Disable, no commands in an empty list";
}

// Separators, sub-menus and their closing come from each entry's flag byte.
TEST_F(MultiXYTest, CommandListsBecomeMenus)
{
    GS_View_MultiXY* p = pad();
    const std::string longName(28, 'n');
    // The end flag stops reading, so "Never" is not shown. A maximum of 31 holds no full 32-byte
    // entry, while 40 holds one.
    struct Case {
        const char* why;
        std::vector<CommandEntry> entries;
        float maximum;
        std::string menu;
    } cases[] = {
        {"an action, a separator, the end",
         {{1, 0, 0, "Reset"}, {0, 0x20, 0, "x"}, {0, 0x80, 0, "End"}, {2, 0, 0, "Never"}},
         128,
         "Reset,-"},
        {"a sub-menu closed at once", {{0, 0x09, 0, "Sub"}, {1, 0, 0, "After"}}, -1, "Sub[],After"},
        {"the second action closes the sub-menu",
         {{0, 0x08, 0, "Sub"}, {1, 0, 0, "A"}, {2, 0x01, 0, "B"}, {3, 0, 0, "C"}},
         -1,
         "Sub[A,B],C"},
        {"a maximum of 31 holds no entry", {{1, 0, 0, "One"}, {2, 0, 0, "Two"}}, 31, ""},
        {"a maximum of 40 holds one", {{1, 0, 0, "One"}, {2, 0, 0, "Two"}}, 40, "One"},
        {"closing more than is open stops at the top", {{1, 0x03, 0, "A"}, {2, 0, 0, "B"}}, -1, "A,B"},
        {"a name without its end is read to 27 bytes", {{1, 0, 0, longName}}, -1, std::string(27, 'n')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        setList(c.entries, c.maximum);
        EXPECT_EQ(openMenu(p), c.menu);
    }
    // Withholding the list's value block leaves the menu empty and logs why.
    view->withheld = list;
    EXPECT_EQ(openMenu(p), "");
    EXPECT_TRUE(contains(menuLog, "has no value block")) << menuLog;
}

TEST_F(MultiXYTest, AChosenCommandWritesItsWholeWordOrSaysWhyNot)
{
    GS_View_MultiXY* p = pad();
    // One entry with id 7, flags 0x02 and argument 300; choosing it writes its whole word to the
    // command parameter.
    setList({{7, 0x02, 300, "Go"}});
    openMenu(p, "Go");
    ASSERT_EQ(view->writes.size(), 1u);
    std::uint32_t word = 0;
    std::memcpy(&word, view->writes[0].second.data(), 4);
    EXPECT_EQ(word, 7u | (0x02u << 8) | (300u << 16)) << "the flag byte goes along";
    EXPECT_EQ(GS_Commands::commandFlags(static_cast<GS_Commands::Command>(word)) & GS_Commands::kListCloseCount, 2u);

    view->writes.clear();
    // A command maximum of 8 does not match the 4-byte word, so the call is refused with an error
    // and nothing is written.
    view->record(command).maxValue = 8;
    openMenu(p, "Go");
    EXPECT_TRUE(contains(menuLog, "ERROR:[callCommand] Control '" + std::string(p->getName()) +
                                      "' called for Command 7:300:'Go', size of complex parameter is 8, expected 4."))
        << menuLog;
    EXPECT_TRUE(view->writes.empty());

    // With the command port unbound, the chosen command logs "port not set" instead of writing.
    captureLog([&] { p->connectParameterPort(GS_View_MultiXY::kCommandPort, nullptr); });
    openMenu(p, "Go");
    EXPECT_TRUE(contains(menuLog, "called for Command 7:300:'Go', but port not set.")) << menuLog;
    EXPECT_TRUE(view->writes.empty());
}

TEST_F(MultiXYTest, PaintingAllocatesNothing)
{
    // Handle 1 is moved off centre. The same plain graphic serves as the background and in the
    // slot two past kFirstHandleGraphic.
    put(1, 50, 50);
    GS_View_MultiXY* p = pad();
    auto* handle = new gs::test::PlainGraphic(viewMan.get(), 0);
    viewMan->addGraphic(handle);
    p->setGraphic(handle, GS_View_MultiXY::kBackground);
    p->setGraphic(handle, GS_View_MultiXY::kFirstHandleGraphic + 2);
    auto context = gs::test::makeContext(128, 128);
    p->draw(context.get());  // the context's scratch is made by the first paint
    // allocationsDuring counts heap allocations during the second paint, which must be none.
    EXPECT_EQ(gs::test::allocationsDuring([&] { p->draw(context.get()); }), 0);
}

}  // namespace
