// X events of the editor's window as the window system's events: synthetic events off the wire
// through the translator, and real ones from a virtual X server through the presenter.

#include "platform/x11/X11Events.h"
#include "platform/x11/X11Presenter.h"
#include "tests/support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace ak = gs::plat::appkit;
using ak::EventType;
using ak::X11Translated;

using Wire = std::array<std::uint8_t, 32>;

// Copies an xcb event struct into the fixed 32-byte buffer the translator reads and zero-fills
// whatever the struct does not cover; the static_assert stops a struct larger than the buffer from
// compiling instead of letting the copy overrun it.
template <typename Event>
Wire wire(const Event& event)
{
    static_assert(sizeof(Event) <= sizeof(Wire));
    Wire bytes{};
    std::memcpy(bytes.data(), &event, sizeof event);
    return bytes;
}

// Builds presses, releases and motion events on the button-press struct, setting only type,
// detail, time, position and state; the default time matters only to the click-counting test,
// where it decides the count.
Wire pointer(std::uint8_t type, std::uint8_t button, std::int16_t x, std::int16_t y, std::uint16_t state = 0,
             std::uint32_t time = 1000)
{
    xcb_button_press_event_t event{};
    event.response_type = type;
    event.detail = button;
    event.time = time;
    event.event_x = x;
    event.event_y = y;
    event.state = state;
    return wire(event);
}

// The detail decides what becomes of a crossing: ancestor crossings turn into moves and inferior
// ones are dropped, as the table's rows expect.
Wire crossing(std::uint8_t type, std::uint8_t detail, std::int16_t x, std::int16_t y)
{
    xcb_enter_notify_event_t event{};
    event.response_type = type;
    event.detail = detail;
    event.event_x = x;
    event.event_y = y;
    return wire(event);
}

// Every key event is placed at pixel (10, 20) so that the key rows can share one expected
// position.
Wire key(std::uint8_t type, std::uint8_t keycode, std::uint16_t state = 0)
{
    xcb_key_press_event_t event{};
    event.response_type = type;
    event.detail = keycode;
    event.event_x = 10;
    event.event_y = 20;
    event.state = state;
    return wire(event);
}

// A small keyboard: keycodes 8 to 17, two keysyms each.
ak::X11KeyboardMapping smallKeyboard()
{
    // First keycode 8 with two keysyms per keycode, so keycode k's plain and shifted keysyms sit
    // at indexes (k − 8) × 2 and (k − 8) × 2 + 1; keycode 10 is at 4 and 5, and keycodes 7 and 200
    // fall outside the ten keys.
    return {8, 2, {
        0x0071, 0x0051,              // 8: q Q
        0xFFE1, 0,                   // 9: Shift_L
        0x0061, 0x0041,              // 10: a A
        0x0031, 0x0021,              // 11: 1 !
        0xFF0D, 0,                   // 12: Return
        0xFF08, 0,                   // 13: BackSpace
        0xFF52, 0,                   // 14: Up
        0x010020AC, 0,               // 15: the euro sign, as a Unicode keysym
        0xFF09, 0xFE20,              // 16: Tab, ISO_Left_Tab
        0x00E9, 0x00C9,              // 17: é É
    }};
}

// Every field is compared for every row, so a default here is itself a check: a key row also
// asserts zero deltas, and a mouse row asserts empty characters and key code 0.
struct Expected {
    EventType type;
    double x = 0;
    double y = 0;
    std::uint32_t flags = 0;
    std::int32_t clicks = 0;
    std::string characters;
    std::uint16_t keyCode = 0;
    double deltaX = 0;
    double deltaY = 0;
};

// clicks defaults to 0, so moves, drags and crossings assert that the translator gives them no
// click count.
Expected mouse(EventType type, double x, double y, std::uint32_t flags = 0, std::int32_t clicks = 0)
{
    Expected e{};
    e.type = type;
    e.x = x;
    e.y = y;
    e.flags = flags;
    e.clicks = clicks;
    return e;
}

// Wheel rows carry no flags and click count 0; the signs set here are what the table expects for
// buttons 4 to 7.
Expected wheel(double x, double y, double deltaX, double deltaY)
{
    Expected e = mouse(EventType::scrollWheel, x, y);
    e.deltaX = deltaX;
    e.deltaY = deltaY;
    return e;
}

// Keys here are all at pixel (10, 20): point (5, 290).
Expected keyed(EventType type, std::uint32_t flags, std::string characters, std::uint16_t keyCode = 0)
{
    // keyCode defaults to 0, so letters and digits are checked to carry characters and no key
    // code, while Return, Backspace, Tab and the arrow name theirs.
    Expected e = mouse(type, 5, 290, flags);
    e.characters = std::move(characters);
    e.keyCode = keyCode;
    return e;
}

// Raw bytes are a vector rather than a Wire, so that one row can hand the translator a buffer
// shorter than 32 bytes.
struct Case {
    const char* why;
    std::vector<std::uint8_t> raw;
    std::optional<Expected> expected;  // none: the editor gets nothing
};

// Copies the fixed array into a vector, so that rows built from whole events and the short-buffer
// row share one type.
std::vector<std::uint8_t> bytes(const Wire& w) { return {w.begin(), w.end()}; }

// Each row: an X event of a window 600 pixels high at backing scale 2 (300 points), and the
// event the window gets.
TEST(X11EventTranslator, TranslatesEachKindOfEvent)
{
    // Shift and Lock combine below to check case: Lock alone upper-cases a letter, Shift with Lock
    // lowers it again, and Lock leaves a digit alone.
    constexpr std::uint16_t kShift = XCB_MOD_MASK_SHIFT;
    constexpr std::uint16_t kLock = XCB_MOD_MASK_LOCK;
    // Worked example of the first row: pixel (40, 100) at scale 2 in a window 300 points high is x
    // 40 / 2 = 20 and y 300 − 100 / 2 = 250. The 0x80 bit of a response type marks an event sent
    // by another client, and the translator must still read it as a press. Control maps to
    // Command, mask 4 to Control and mask 1 to Option.
    const std::vector<Case> cases = {
        {"left press, points from the bottom left", bytes(pointer(XCB_BUTTON_PRESS, 1, 40, 100, kShift)),
         mouse(EventType::leftMouseDown, 20, 250, ak::kShiftKey, 1)},
        {"left release", bytes(pointer(XCB_BUTTON_RELEASE, 1, 40, 100)), mouse(EventType::leftMouseUp, 20, 250, 0, 1)},
        {"right press", bytes(pointer(XCB_BUTTON_PRESS, 3, 0, 0)), mouse(EventType::rightMouseDown, 0, 300, 0, 1)},
        {"middle press", bytes(pointer(XCB_BUTTON_PRESS, 2, 2, 2)), mouse(EventType::otherMouseDown, 1, 299, 0, 1)},
        {"middle release", bytes(pointer(XCB_BUTTON_RELEASE, 2, 2, 2)), mouse(EventType::otherMouseUp, 1, 299, 0, 1)},
        {"a synthetic press counts as a press", bytes(pointer(0x80 | XCB_BUTTON_PRESS, 1, 4, 4)),
         mouse(EventType::leftMouseDown, 2, 298, 0, 1)},
        {"wheel up", bytes(pointer(XCB_BUTTON_PRESS, 4, 10, 10)), wheel(5, 295, 0, 1)},
        {"wheel down", bytes(pointer(XCB_BUTTON_PRESS, 5, 10, 10)), wheel(5, 295, 0, -1)},
        {"wheel left", bytes(pointer(XCB_BUTTON_PRESS, 6, 10, 10)), wheel(5, 295, 1, 0)},
        {"wheel right", bytes(pointer(XCB_BUTTON_PRESS, 7, 10, 10)), wheel(5, 295, -1, 0)},
        {"a wheel button's release is no event", bytes(pointer(XCB_BUTTON_RELEASE, 4, 10, 10)), std::nullopt},
        {"the back button means nothing", bytes(pointer(XCB_BUTTON_PRESS, 8, 10, 10)), std::nullopt},
        {"move", bytes(pointer(XCB_MOTION_NOTIFY, 0, 100, 200)), mouse(EventType::mouseMoved, 50, 200)},
        {"drag with the left button", bytes(pointer(XCB_MOTION_NOTIFY, 0, 100, 200, XCB_BUTTON_MASK_1)),
         mouse(EventType::leftMouseDragged, 50, 200)},
        {"drag with the right button", bytes(pointer(XCB_MOTION_NOTIFY, 0, 100, 200, XCB_BUTTON_MASK_3)),
         mouse(EventType::rightMouseDragged, 50, 200)},
        {"drag with the middle button", bytes(pointer(XCB_MOTION_NOTIFY, 0, 100, 200, XCB_BUTTON_MASK_2)),
         mouse(EventType::otherMouseDragged, 50, 200)},
        {"Control is Command", bytes(pointer(XCB_BUTTON_PRESS, 1, 0, 600, XCB_MOD_MASK_CONTROL)),
         mouse(EventType::leftMouseDown, 0, 0, ak::kCommandKey, 1)},
        {"Super is Control", bytes(pointer(XCB_MOTION_NOTIFY, 0, 0, 600, XCB_MOD_MASK_4)),
         mouse(EventType::mouseMoved, 0, 0, ak::kControlKey)},
        {"Alt is Option", bytes(pointer(XCB_MOTION_NOTIFY, 0, 0, 600, XCB_MOD_MASK_1)),
         mouse(EventType::mouseMoved, 0, 0, ak::kOptionKey)},
        {"a letter with Control is a Command key", bytes(key(XCB_KEY_PRESS, 10, XCB_MOD_MASK_CONTROL)),
         keyed(EventType::keyDown, ak::kCommandKey, "a")},
        {"entering is a move to where the pointer came in", bytes(crossing(XCB_ENTER_NOTIFY, XCB_NOTIFY_DETAIL_ANCESTOR, 0, 20)),
         mouse(EventType::mouseMoved, 0, 290)},
        {"leaving is a move to where the pointer went", bytes(crossing(XCB_LEAVE_NOTIFY, XCB_NOTIFY_DETAIL_ANCESTOR, -4, 20)),
         mouse(EventType::mouseMoved, -2, 290)},
        {"leaving into a window inside ours is none", bytes(crossing(XCB_LEAVE_NOTIFY, XCB_NOTIFY_DETAIL_INFERIOR, 5, 5)),
         std::nullopt},
        {"a letter", bytes(key(XCB_KEY_PRESS, 10)), keyed(EventType::keyDown, 0, "a")},
        {"a letter with Shift", bytes(key(XCB_KEY_PRESS, 10, kShift)), keyed(EventType::keyDown, ak::kShiftKey, "A")},
        {"a letter with Caps Lock", bytes(key(XCB_KEY_PRESS, 10, kLock)), keyed(EventType::keyDown, 0, "A")},
        {"a letter with Shift and Caps Lock", bytes(key(XCB_KEY_PRESS, 10, kShift | kLock)),
         keyed(EventType::keyDown, ak::kShiftKey, "a")},
        {"Caps Lock leaves digits alone", bytes(key(XCB_KEY_PRESS, 11, kLock)), keyed(EventType::keyDown, 0, "1")},
        {"a Latin-1 letter in UTF-8", bytes(key(XCB_KEY_PRESS, 17, kShift)),
         keyed(EventType::keyDown, ak::kShiftKey, "\xC3\x89")},
        {"a Unicode keysym", bytes(key(XCB_KEY_PRESS, 15)), keyed(EventType::keyDown, 0, "\xE2\x82\xAC")},
        {"Return", bytes(key(XCB_KEY_PRESS, 12)), keyed(EventType::keyDown, 0, "\r", 36)},
        {"Backspace is the desktop's Delete", bytes(key(XCB_KEY_PRESS, 13)), keyed(EventType::keyDown, 0, "\x7F", 51)},
        {"Tab with Shift", bytes(key(XCB_KEY_PRESS, 16, kShift)), keyed(EventType::keyDown, ak::kShiftKey, "\t", 48)},
        {"an arrow has a key code and no characters", bytes(key(XCB_KEY_PRESS, 14)), keyed(EventType::keyDown, 0, "", 126)},
        {"a key's release", bytes(key(XCB_KEY_RELEASE, 8)), keyed(EventType::keyUp, 0, "q")},
        {"a modifier key alone is none", bytes(key(XCB_KEY_PRESS, 9)), std::nullopt},
        {"a keycode below the map", bytes(key(XCB_KEY_PRESS, 7)), std::nullopt},
        {"a keycode beyond the map", bytes(key(XCB_KEY_PRESS, 200)), std::nullopt},
        {"fewer than 32 bytes", std::vector<std::uint8_t>(31, XCB_BUTTON_PRESS), std::nullopt},
        {"an event the editor has no use for", bytes(crossing(XCB_KEYMAP_NOTIFY, 0, 0, 0)), std::nullopt},
    };
    // Each row gets a fresh translator, so presses in earlier rows cannot raise the count; that is
    // why every press and release here expects one click.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ak::X11EventTranslator translator(smallKeyboard());
        // Scale 2 and a height of 300 points give point y = 300 − pixel y / 2, the basis of every
        // expected position in the table.
        const X11Translated got = translator.translate(c.raw, 2, 300);
        // A row with no expected event checks only that it is ignored; the fields of the returned
        // event are not looked at.
        if (!c.expected) {
            EXPECT_EQ(got.kind, X11Translated::Kind::ignored);
            continue;
        }
        // ASSERT ends the row before any field of an event the translator did not produce is
        // compared.
        ASSERT_EQ(got.kind, X11Translated::Kind::event);
        const Expected& want = *c.expected;
        EXPECT_EQ(got.event.type, want.type);
        EXPECT_DOUBLE_EQ(got.event.locationInWindow.x, want.x);
        EXPECT_DOUBLE_EQ(got.event.locationInWindow.y, want.y);
        EXPECT_EQ(got.event.modifierFlags, want.flags);
        EXPECT_EQ(got.event.clickCount, want.clicks);
        EXPECT_EQ(got.event.characters, want.characters);
        EXPECT_EQ(got.event.keyCode, want.keyCode);
        EXPECT_DOUBLE_EQ(got.event.deltaX, want.deltaX);
        EXPECT_DOUBLE_EQ(got.event.deltaY, want.deltaY);
    }
}

// Expose and configure events come back as an area to send again and a new size.
TEST(X11EventTranslator, ExposedAreasAndNewSizes)
{
    // A translator without a keyboard mapping is enough here, since neither event is looked up by
    // keycode.
    ak::X11EventTranslator translator;
    xcb_expose_event_t expose{};
    expose.response_type = XCB_EXPOSE;
    expose.x = 10;
    expose.y = 20;
    expose.width = 30;
    expose.height = 40;
    // The area keeps the event's own pixel numbers: y 20 comes back as 20, not flipped against the
    // height of 100 that is passed in.
    X11Translated got = translator.translate(wire(expose), 1, 100);
    EXPECT_EQ(got.kind, X11Translated::Kind::exposed);
    EXPECT_EQ((std::array<int, 4>{got.area.x, got.area.y, got.area.width, got.area.height}), (std::array<int, 4>{10, 20, 30, 40}));

    xcb_configure_notify_event_t configure{};
    configure.response_type = XCB_CONFIGURE_NOTIFY;
    configure.width = 800;
    configure.height = 600;
    // The new size arrives in the area's width and height; its x and y are not checked.
    got = translator.translate(wire(configure), 1, 100);
    EXPECT_EQ(got.kind, X11Translated::Kind::resized);
    EXPECT_EQ((std::array<int, 2>{got.area.width, got.area.height}), (std::array<int, 2>{800, 600}));
}

// The keyboard's focus coming to the editor's window makes it key and going lets it resign;
// focus moving inside it, to where the pointer is, or for a keyboard grab and back, changes
// nothing.
TEST(X11EventTranslator, FocusMakesTheWindowKey)
{
    // The mode defaults to normal, so only the grab rows give another mode.
    const auto focus = [](std::uint8_t type, std::uint8_t detail, std::uint8_t mode = XCB_NOTIFY_MODE_NORMAL) {
        xcb_focus_in_event_t event{};
        event.response_type = type;
        event.detail = detail;
        event.mode = mode;
        return wire(event);
    };
    struct Step {
        const char* why;
        Wire raw;
        X11Translated::Kind kind;
        bool keyAfter;
    };
    // The steps run in order on one window and one translator, so each expected key state follows
    // from the steps before it: the grab's focus-out is ignored and leaves the window key, while
    // an ancestor focus-out during a grab still resigns it.
    const Step steps[] = {
        {"focus comes", focus(XCB_FOCUS_IN, XCB_NOTIFY_DETAIL_NONLINEAR), X11Translated::Kind::focusIn, true},
        {"focus moves to a window inside", focus(XCB_FOCUS_OUT, XCB_NOTIFY_DETAIL_INFERIOR), X11Translated::Kind::ignored, true},
        {"focus follows the pointer", focus(XCB_FOCUS_OUT, XCB_NOTIFY_DETAIL_POINTER), X11Translated::Kind::ignored, true},
        {"focus goes to the host", focus(XCB_FOCUS_OUT, XCB_NOTIFY_DETAIL_ANCESTOR), X11Translated::Kind::focusOut, false},
        {"focus comes back", focus(XCB_FOCUS_IN, XCB_NOTIFY_DETAIL_ANCESTOR), X11Translated::Kind::focusIn, true},
        {"a grab takes the keyboard away",
         focus(XCB_FOCUS_OUT, XCB_NOTIFY_DETAIL_NONLINEAR, XCB_NOTIFY_MODE_GRAB), X11Translated::Kind::ignored, true},
        {"the grab ends", focus(XCB_FOCUS_IN, XCB_NOTIFY_DETAIL_NONLINEAR, XCB_NOTIFY_MODE_UNGRAB),
         X11Translated::Kind::ignored, true},
        {"focus goes while grabbed", focus(XCB_FOCUS_OUT, XCB_NOTIFY_DETAIL_ANCESTOR, XCB_NOTIFY_MODE_WHILE_GRABBED),
         X11Translated::Kind::focusOut, false},
    };
    ak::Window window({0, 0, 100, 100}, nullptr);
    ak::X11EventTranslator translator;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.why);
        // deliver, unlike the bare translate of the other tests, is given the window, and the key
        // state checked next is how its effect shows.
        EXPECT_EQ(translator.deliver(step.raw, window).kind, step.kind);
        EXPECT_EQ(window.isKeyWindow(), step.keyAfter);
    }
}

// Presses of one button close in time and place count up; anything else starts again at one.
TEST(X11EventTranslator, CountsClicks)
{
    struct Press {
        const char* why;
        std::uint8_t button;
        std::int16_t x;
        std::uint32_t time;
        std::int32_t clicks;
    };
    // Worked timing: 1000 to 1300 is 300 ms and 2 pixels, so two clicks; 1700 is 400 ms and 4
    // pixels after, so three; 2300 is 600 ms after, so one again; 2400 is 12 pixels from 98, so
    // one. Across the wrap, 0xFFFFFF00 to 0x50 is 256 + 80 = 336 ms modulo 2^32, so two.
    const Press presses[] = {
        {"first", 1, 100, 1000, 1},
        {"again soon, nearby", 1, 102, 1300, 2},
        {"a third time", 1, 98, 1700, 3},
        {"too late", 1, 98, 2300, 1},
        {"soon but too far", 1, 110, 2400, 1},
        {"another button", 3, 110, 2500, 1},
        {"the first button again after the other", 1, 110, 2600, 1},
        {"just before the clock wraps", 1, 110, 0xFFFFFF00u, 1},
        {"just after it wraps", 1, 110, 0x00000050u, 2},
    };
    // One translator for the whole sequence, since each count depends on the press before it.
    ak::X11EventTranslator translator;
    for (const Press& p : presses) {
        SCOPED_TRACE(p.why);
        // Each release comes 50 ms after its press at the same spot and must report the press's
        // count.
        const X11Translated down = translator.translate(pointer(XCB_BUTTON_PRESS, p.button, p.x, 50, 0, p.time), 1, 100);
        EXPECT_EQ(down.event.clickCount, p.clicks);
        const X11Translated up = translator.translate(pointer(XCB_BUTTON_RELEASE, p.button, p.x, 50, 0, p.time + 50), 1, 100);
        EXPECT_EQ(up.event.clickCount, p.clicks);
    }
}

// What the window sees: events posted to it, recorded by a local monitor.
class Recorder {
public:
    // Matches every event type with all mask bits set; the callback keeps a copy and returns the
    // event it was given. The lambda holds this, which is why copying is deleted and the
    // destructor removes the monitor before the vector goes.
    Recorder()
    {
        token_ = ak::addLocalMonitorForEventsMatchingMask(~std::uint64_t{0}, [this](const ak::Event& event) {
            events_.push_back(event);
            return &event;
        });
    }
    ~Recorder() { ak::removeMonitor(token_); }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    const std::vector<ak::Event>& events() const { return events_; }

private:
    // Handle returned on registration and handed back to removeMonitor.
    void* token_ = nullptr;
    std::vector<ak::Event> events_;
};

// Events off a real display reach the window: the presenter hands what the server sends to the
// translator, with the display's own keyboard mapping, also what it read while showing a frame.
TEST(X11EventTranslator, EventsFromTheDisplayReachTheWindow)
{
    gs::test::XvfbDisplay display;
    // Skips the test when no virtual X server can be started.
    GS_SKIP_WITHOUT_XVFB(display);
    gs::test::X11TestHost host(display.name());
    const std::uint32_t parent = host.makeParent(400, 300);
    auto presenter = ak::X11Presenter::open(display.name().c_str(), parent, 320, 200);
    ASSERT_NE(presenter, nullptr);
    // The server's own mapping is used because the test cannot know which keycode carries the
    // keysym 'a' there.
    const ak::X11KeyboardMapping keyboard = presenter->keyboardMapping();
    ASSERT_GT(keyboard.keysymsPerKeycode, 0);
    std::uint8_t keycodeOfA = 0;
    // keycode = firstKeycode + index / keysymsPerKeycode: with 8 and 2, index 4 gives keycode 10,
    // as in the small keyboard; the loop stops at the first match, and 0 means none was found.
    for (std::size_t i = 0; i < keyboard.keysyms.size() && keycodeOfA == 0; ++i) {
        if (keyboard.keysyms[i] == 'a') keycodeOfA = static_cast<std::uint8_t>(keyboard.firstKeycode + i / keyboard.keysymsPerKeycode);
    }
    ASSERT_NE(keycodeOfA, 0);

    // The host (as a stand-in for the user) sends a press and a key to the editor's window.
    const Wire press = pointer(XCB_BUTTON_PRESS, 1, 30, 50);
    // Shift on the keycode of 'a' is expected to arrive as the character "A" with the Shift flag.
    const Wire typed = key(XCB_KEY_PRESS, keycodeOfA, XCB_MOD_MASK_SHIFT);
    host.sendEvent(presenter->window(), XCB_EVENT_MASK_BUTTON_PRESS, press.data());
    host.sendEvent(presenter->window(), XCB_EVENT_MASK_KEY_PRESS, typed.data());
    // A frame shown before the next pump reads the events too: they wait for the pump.
    const std::vector<std::uint8_t> frame(320 * 200 * 4, 0xFF);
    const ak::PixelRect whole{0, 0, 320, 200};
    ASSERT_TRUE(presenter->waitUntilShown());
    ASSERT_TRUE(presenter->show(frame, 320, 200, {&whole, 1}));

    // The expected point (30, 150) is pixel (30, 50) flipped against this window's 200-point
    // height with no scaling.
    ak::Window window({0, 0, 320, 200}, nullptr);
    ak::X11EventTranslator translator(keyboard);
    Recorder recorder;
    // Both events were sent before the round trip of waitUntilShown: the first pump finds them.
    // The deadline only guards against a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Pumps until both events are recorded, sleeping 5 ms between pumps so the loop does not spin
    // while waiting.
    while (recorder.events().size() < 2 && std::chrono::steady_clock::now() < deadline) {
        // Each raw event goes through deliver to the window, where the recorder's monitor sees
        // what is posted; a failed pump ends the test.
        ASSERT_TRUE(presenter->pumpEvents([&](std::span<const std::uint8_t> raw) { translator.deliver(raw, window); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(recorder.events().size(), 2u);
    // The press is expected first and the key second, the order in which the host sent them.
    EXPECT_EQ(recorder.events()[0].type, EventType::leftMouseDown);
    EXPECT_DOUBLE_EQ(recorder.events()[0].locationInWindow.x, 30);
    EXPECT_DOUBLE_EQ(recorder.events()[0].locationInWindow.y, 150);
    EXPECT_EQ(recorder.events()[1].type, EventType::keyDown);
    EXPECT_EQ(recorder.events()[1].characters, "A");
    EXPECT_EQ(recorder.events()[1].modifierFlags, ak::kShiftKey);
    presenter->close();
}

}  // namespace
