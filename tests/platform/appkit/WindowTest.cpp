// The headless window system: where events go, what monitors and notifications see, view
// lifetimes, and pulled drawing into the window's surface.
#include "platform/appkit/Window.h"

#include "platform/graphics/Raster.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace ak = gs::plat::appkit;

namespace {

// Records what reaches it; handles mouse events and keys unless told to pass keys on.
class Probe : public ak::View {
public:
    // The log is borrowed, not owned: it must outlive the probe, and each entry starts with the
    // probe's name so tests can tell views apart.
    Probe(ak::Rect frame, std::string n, std::vector<std::string>* log) : View(frame), name(std::move(n)), log(log) {}

    void mouseDown(const ak::Event& e) override { note("down", e); }
    void mouseUp(const ak::Event& e) override { note("up", e); }
    void mouseDragged(const ak::Event& e) override { note("drag", e); }
    void rightMouseDown(const ak::Event& e) override { note("rdown", e); }
    void rightMouseUp(const ak::Event& e) override { note("rup", e); }
    void mouseMoved(const ak::Event& e) override { note("move", e); }
    void scrollWheel(const ak::Event& e) override { note("wheel", e); }
    void mouseEntered(const ak::Event& e) override { note("enter", e); }
    void mouseExited(const ak::Event& e) override { note("exit", e); }
    // With passKeys set, the key goes to the base View handler instead of being logged;
    // KeysNobodyTakesReachTheHost relies on that to let a key travel on until the window hands it
    // to the host.
    void keyDown(const ak::Event& e) override
    {
        if (passKeys) View::keyDown(e);
        else log->push_back(name + " key " + e.characters);
    }
    // Read by the window when a press lands here; setting responder to false makes the press leave
    // the current first responder alone.
    bool acceptsFirstResponder() override { return responder; }
    void viewWillMoveToWindow(ak::Window* w) override { log->push_back(name + (w ? " will enter" : " will leave")); }
    void viewDidMoveToWindow() override { log->push_back(name + " did move"); }
    // Keeps both the single dirty rectangle the window passes and the list of separate rectangles
    // asked for, so a test can see two requests drawn in one call; then fills the whole bounds
    // red, which is what the pixel checks look for.
    void drawRect(ak::Rect dirty) override
    {
        drawn.push_back(dirty);
        rectsBeingDrawn = getRectsBeingDrawn();
        gs::plat::graphics::Context* c = currentContext();
        ASSERT_NE(c, nullptr);
        c->setFillColor(1, 0, 0, 1);
        c->fillRect({bounds().x, bounds().y, bounds().width, bounds().height});
    }

    std::string name;
    std::vector<std::string>* log;
    bool passKeys = false;
    bool responder = true;
    std::vector<ak::Rect> drawn;
    std::vector<ak::Rect> rectsBeingDrawn;

private:
    // Logs the location in this view's own points, truncated to whole numbers: window point (65,
    // 35) becomes (55, 25) in outer and then (5, 5) in inner, each frame origin subtracted in
    // turn.
    void note(const std::string& what, const ak::Event& e)
    {
        const ak::Point p = convertPointFromWindow(e.locationInWindow);
        log->push_back(name + " " + what + " " + std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y)));
    }
};

// Only the type and window location are set; every other field keeps the Event's default.
ak::Event mouse(ak::EventType type, double x, double y)
{
    ak::Event e;
    e.type = type;
    e.locationInWindow = {x, y};
    return e;
}

// Each test gets a content view holding outer, which holds inner, in a 400 by 300 window whose
// content starts at (100, 50) on the screen.
struct WindowSystem : testing::Test {
    void SetUp() override
    {
        window.contentView()->addSubview(outer);
        outer->addSubview(inner);
        // After new, a probe holds one reference and addSubview adds one, so releasing here leaves
        // the superview as sole owner.
        outer->release();  // the superviews hold them now
        inner->release();
        // Adding views logs will-enter and did-move lines; clearing them makes each test start
        // from its own events only.
        log.clear();
    }

    std::vector<std::string> log;
    ak::Screen screen{{0, 0, 1280, 800}, {0, 0, 1280, 775}, 1, nullptr};
    ak::Window window{{100, 50, 400, 300}, &screen};
    Probe* outer = new Probe({10, 10, 200, 100}, "outer", &log);
    Probe* inner = new Probe({50, 20, 40, 30}, "inner", &log);
};

TEST_F(WindowSystem, RoutesEachEventToItsView)
{
    using T = ak::EventType;
    struct Case {
        const char* what;
        ak::Event event;
        std::vector<std::string> expected;
    };
    ak::Event key;
    key.type = T::keyDown;
    key.characters = "a";
    // Cases run in order and share window state: which view holds each button and which view is
    // first responder carry from one case to the next, so reordering them changes the expected
    // logs.
    const Case cases[] = {
        // The deepest view under the pointer gets the press, in its own points.
        {"press on the inner view", mouse(T::leftMouseDown, 65, 35), {"inner down 5,5"}},
        // Drags and the release follow the view that got the press, wherever the pointer is.
        {"drag outside", mouse(T::leftMouseDragged, 300, 250), {"inner drag 240,220"}},
        {"release outside", mouse(T::leftMouseUp, 300, 250), {"inner up 240,220"}},
        {"press on the outer view", mouse(T::leftMouseDown, 20, 20), {"outer down 10,10"}},
        {"release", mouse(T::leftMouseUp, 20, 20), {"outer up 10,10"}},
        // Each button's release goes to the view that got that button's press.
        {"right press on the inner view", mouse(T::rightMouseDown, 65, 35), {"inner rdown 5,5"}},
        {"left press on the outer view meanwhile", mouse(T::leftMouseDown, 20, 20), {"outer down 10,10"}},
        {"left release", mouse(T::leftMouseUp, 20, 20), {"outer up 10,10"}},
        {"right release", mouse(T::rightMouseUp, 20, 20), {"inner rup -40,-10"}},
        // The wheel goes to the view under the pointer.
        {"wheel", mouse(T::scrollWheel, 65, 35), {"inner wheel 5,5"}},
        // Moves reach views only while the window asks for them.
        {"move unasked", mouse(T::mouseMoved, 65, 35), {}},
        // Keys go to the first responder: the last view pressed that accepts it.
        {"key", key, {"outer key a"}},
        {"press off every view", mouse(T::leftMouseDown, 390, 290), {}},
    };
    // SCOPED_TRACE tags any failure with the case name, and clearing the log each turn makes
    // expected hold only what that one event caused.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        window.post(c.event);
        EXPECT_EQ(log, c.expected);
    }
    // Once moves are asked for, the same move that reached nobody above goes to the view under the
    // pointer.
    window.setAcceptsMouseMovedEvents(true);
    log.clear();
    window.post(mouse(T::mouseMoved, 65, 35));
    EXPECT_EQ(log, (std::vector<std::string>{"inner move 5,5"}));
}

TEST_F(WindowSystem, KeysNobodyTakesReachTheHost)
{
    inner->passKeys = true;
    outer->passKeys = true;
    // The press makes inner first responder; with both probes passing keys on, the key climbs past
    // inner and outer and ends in the window's list for the host, keeping its keyCode.
    window.post(mouse(ak::EventType::leftMouseDown, 65, 35));
    EXPECT_EQ(window.firstResponder(), inner);
    ak::Event key;
    key.type = ak::EventType::keyDown;
    key.characters = "x";
    key.keyCode = 7;
    window.post(key);
    ASSERT_EQ(window.keysPassedToHost().size(), 1u);
    EXPECT_EQ(window.keysPassedToHost()[0].keyCode, 7);

    // A view that refuses to be first responder leaves the previous one in place.
    outer->responder = false;
    // outer still logs this press; only the change of first responder is refused.
    window.post(mouse(ak::EventType::leftMouseDown, 20, 20));
    EXPECT_EQ(window.firstResponder(), inner);
}

TEST_F(WindowSystem, PostingAMouseEventMovesThePointer)
{
    window.post(mouse(ak::EventType::leftMouseDown, 65, 35));
    // The pointer goes to the screen point: window point (65, 35) plus content origin (100, 50)
    // gives (165, 85).
    EXPECT_DOUBLE_EQ(ak::mouseLocation().x, 165);
    EXPECT_DOUBLE_EQ(ak::mouseLocation().y, 85);
    // Moving the content origin shifts later conversions, so (1, 2) becomes x 201; the frame
    // height counts the title bar above the 300-point content.
    window.setContentOrigin({200, 100});
    EXPECT_DOUBLE_EQ(window.convertPointToScreen({1, 2}).x, 201);
    EXPECT_DOUBLE_EQ(window.frame().height, 300 + ak::Window::kTitleBarHeight);
}

TEST_F(WindowSystem, MonitorsSeeMatchingEventsFirstAndMaySwallowThem)
{
    std::vector<ak::EventType> seen;
    bool swallow = false;
    // The test expects this mask to take rightMouseDown and leftMouseDown but not rightMouseUp.
    // Returning the event lets it go on to the view; returning nullptr swallows it, so the left
    // press never reaches inner.
    void* monitor = ak::addLocalMonitorForEventsMatchingMask(0x200000A, [&](const ak::Event& e) -> const ak::Event* {
        seen.push_back(e.type);
        return swallow ? nullptr : &e;
    });
    window.post(mouse(ak::EventType::rightMouseDown, 65, 35));
    window.post(mouse(ak::EventType::rightMouseUp, 65, 35));  // not in the mask
    swallow = true;
    window.post(mouse(ak::EventType::leftMouseDown, 65, 35));
    EXPECT_EQ(seen, (std::vector<ak::EventType>{ak::EventType::rightMouseDown, ak::EventType::leftMouseDown}));
    EXPECT_EQ(log, (std::vector<std::string>{"inner rdown 5,5", "inner rup 5,5"}));

    // Monitors are global rather than per window, so the count must be back at zero for later
    // tests; the next press is no longer seen.
    ak::removeMonitor(monitor);
    EXPECT_EQ(ak::monitorCount(), 0);
    window.post(mouse(ak::EventType::leftMouseDown, 65, 35));
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(WindowSystem, TrackingRectanglesReportCrossings)
{
    // The tag must be positive. Two moves inside give one enter, not two, and the move to (5, 5)
    // gives the exit in inner's points (-55, -25), all without the window asking for mouse moves.
    const std::int32_t tag = inner->addTrackingRect(inner->bounds(), false);
    EXPECT_GT(tag, 0);
    window.post(mouse(ak::EventType::mouseMoved, 65, 35));
    window.post(mouse(ak::EventType::mouseMoved, 66, 35));
    window.post(mouse(ak::EventType::mouseMoved, 5, 5));
    EXPECT_EQ(log, (std::vector<std::string>{"inner enter 5,5", "inner exit -55,-25"}));
    inner->removeTrackingRect(tag);
    EXPECT_EQ(inner->trackingRectCount(), 0);
}

TEST(KeyWindowNotifications, ObserversOfAnyWindowOrOneWindow)
{
    ak::Window a{{0, 0, 100, 100}, nullptr};
    ak::Window b{{200, 0, 100, 100}, nullptr};
    auto& centre = ak::NotificationCenter::defaultCenter();
    std::vector<std::string> heard;
    int anyObserver = 0, oneObserver = 0;
    // A null object hears the notification for every window; the registration naming b hears only
    // b. When b becomes key, a resigns first, then b's key notifications arrive in registration
    // order.
    centre.addObserver(&anyObserver, ak::kWindowDidBecomeKeyNotification, nullptr,
                       [&](const ak::Notification& n) { heard.push_back(n.object == &a ? "any: a key" : "any: b key"); });
    centre.addObserver(&anyObserver, ak::kWindowDidResignKeyNotification, nullptr,
                       [&](const ak::Notification& n) { heard.push_back(n.object == &a ? "any: a resigned" : "any: b resigned"); });
    centre.addObserver(&oneObserver, ak::kWindowDidBecomeKeyNotification, &b,
                       [&](const ak::Notification&) { heard.push_back("one: b key"); });
    a.makeKeyWindow();
    b.makeKeyWindow();
    b.makeKeyWindow();  // already key: nothing
    EXPECT_EQ(heard, (std::vector<std::string>{"any: a key", "any: a resigned", "any: b key", "one: b key"}));
    EXPECT_TRUE(b.isKeyWindow());
    EXPECT_FALSE(a.isKeyWindow());

    // An observer that removes itself while told is not told again.
    heard.clear();
    centre.removeObserver(&oneObserver);
    // This observer removes anyObserver during the same dispatch; the expected list puts "once"
    // last, after anyObserver, registered earlier, has heard about a.
    centre.addObserver(&oneObserver, ak::kWindowDidBecomeKeyNotification, nullptr, [&](const ak::Notification&) {
        heard.push_back("once");
        centre.removeObserver(&anyObserver);
    });
    a.makeKeyWindow();
    EXPECT_EQ(heard, (std::vector<std::string>{"any: b resigned", "any: a key", "once"}));
    centre.removeObserver(&oneObserver);
    EXPECT_EQ(centre.observerCount(&anyObserver), 0);
}

TEST(ViewLifetime, ReferencesWindowMovesAndHandles)
{
    std::vector<std::string> log;
    ak::Window window{{0, 0, 100, 100}, nullptr};
    auto* view = new Probe({0, 0, 10, 10}, "v", &log);
    // fromHandle maps a raw pointer back to a live view and yields nullptr for anything else: a
    // plain int, an arbitrary address, or a view already deleted.
    EXPECT_EQ(ak::View::fromHandle(view), view);
    int notAView = 0;
    EXPECT_EQ(ak::View::fromHandle(&notAView), nullptr);
    EXPECT_EQ(ak::View::fromHandle(reinterpret_cast<void*>(std::uintptr_t{0x3a00007})), nullptr);

    view->retain();  // the embedder's own reference
    window.contentView()->addSubview(view);
    // One reference from new, one from retain, one from the content view.
    EXPECT_EQ(view->retainCount(), 3);
    EXPECT_EQ(view->window(), &window);
    view->removeFromSuperview();
    EXPECT_EQ(view->retainCount(), 2);
    // A null window on the way out is what logs "will leave".
    EXPECT_EQ(log, (std::vector<std::string>{"v will enter", "v did move", "v will leave", "v did move"}));
    view->release();
    view->release();  // deleted here
    EXPECT_EQ(ak::View::fromHandle(view), nullptr);
}

TEST(ViewLifetime, ClosingTheWindowTakesTheViewsOut)
{
    std::vector<std::string> log;
    ak::Window window{{0, 0, 100, 100}, nullptr};
    auto* view = new Probe({0, 0, 10, 10}, "v", &log);
    window.contentView()->addSubview(view);
    // The press makes the view first responder, so close must clear that pointer as well as detach
    // the view.
    window.post(mouse(ak::EventType::leftMouseDown, 5, 5));
    EXPECT_EQ(window.firstResponder(), view);
    window.close();  // drops the window's reference; ours is left
    EXPECT_EQ(view->window(), nullptr);
    EXPECT_EQ(window.firstResponder(), nullptr);
    // Drops the last reference, the one from new.
    view->release();
}

// Reads one device pixel as four bytes in rows of surfaceWidth pixels; the first byte is red, as
// the comparison with {255, 0, 0, 255} shows.
std::array<int, 4> pixel(const ak::Window& w, int x, int y)
{
    const std::uint8_t* p = w.surface().data() + (static_cast<std::size_t>(y) * w.surfaceWidth() + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

TEST(PulledDrawing, DirtyRectanglesAreDrawnOnceIntoTheSurfaceAtTheBackingScale)
{
    std::vector<std::string> log;
    // Backing scale 2 doubles the surface: a 100 by 50 window gives 200 by 100 pixels.
    ak::Screen retina{{0, 0, 1280, 800}, {0, 0, 1280, 775}, 2, nullptr};
    ak::Window window{{0, 0, 100, 50}, &retina};
    ASSERT_EQ(window.surfaceWidth(), 200);
    ASSERT_EQ(window.surfaceHeight(), 100);
    auto* view = new Probe({10, 10, 40, 20}, "v", &log);
    window.contentView()->addSubview(view);
    view->release();

    // Nothing is due yet, so the pass draws no view and returns 0.
    EXPECT_EQ(window.displayIfNeeded(), 0);
    view->setNeedsDisplayInRect({0, 0, 5, 5});
    view->setNeedsDisplayInRect({30, 10, 100, 100});  // cut to the view's bounds
    // Both requests fold into one draw: the dirty rectangle is their union {0, 0, 40, 20}, while
    // getRectsBeingDrawn keeps them apart, the second cut from {30, 10, 100, 100} to {30, 10, 10,
    // 10}.
    EXPECT_EQ(window.displayIfNeeded(), 1);
    ASSERT_EQ(view->drawn.size(), 1u);
    EXPECT_EQ(view->drawn[0], (ak::Rect{0, 0, 40, 20}));
    EXPECT_EQ(view->rectsBeingDrawn, (std::vector<ak::Rect>{{0, 0, 5, 5}, {30, 10, 10, 10}}));
    // Surface rows run top to bottom: view point (1, 1) is window point (11, 11), device
    // pixel (22, 100 - 22 - 1).
    const std::array<int, 4> red{255, 0, 0, 255}, white{255, 255, 255, 255};
    EXPECT_EQ(pixel(window, 22, 77), red);
    EXPECT_EQ(pixel(window, 40, 77), white);   // view point (10, 1): between the two rectangles
    // Device (90, 40): x 90 / 2 = 45, minus 10 gives 35; row 40 is window y (100 - 40 - 1) / 2 =
    // 29 after truncation, minus 10 gives 19.
    EXPECT_EQ(pixel(window, 90, 40), red);     // view point (35, 19)
    EXPECT_EQ(window.displayIfNeeded(), 0);    // nothing left

    // Drawn at once, without waiting for the window's pass.
    view->setNeedsDisplay(true);
    // Only this 10 by 10 part is drawn now, raising drawCount from 1 to 2, while the rest stays
    // marked.
    view->displayIfNeededInRectIgnoringOpacity({0, 0, 10, 10});
    EXPECT_EQ(view->drawCount(), 2);
    EXPECT_TRUE(view->needsDisplay());  // the rest of the view is still due
    // With display turned off, the pass draws nothing even though the view still needs it.
    window.setDisplays(false);
    EXPECT_EQ(window.displayIfNeeded(), 0);
}

}  // namespace
