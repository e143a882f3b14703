// The host view in a headless window: the gestures, drags, wheel and keys it hands the view
// manager, the dirty rectangles it collects and paints, its coordinates, the window hooks and
// its teardown.
#include "GS_View/Host/GS_CocoaView.h"

#include "GS_Files/GS_EditorFiles.h"
#include "GS_Files/GS_ModulePresetList.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_View_Interface.h"
#include "platform/graphics/Raster.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestViewInterface.h"
#include "tests/support/PresetListRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace ui = gs::plat::appkit;
using gs::test::captureLog;

namespace {

std::string describe(const GS_Rect& r)
{
    std::ostringstream out;
    out << "{" << r.x << "," << r.y << "," << r.width << "," << r.height << "}";
    return out.str();
}

std::string describe(const std::vector<GS_Rect>& rects)
{
    std::string text;
    for (const GS_Rect& r : rects) text += describe(r);
    return text;
}

// A view manager that records what the host view asks of it, in one line per call, and lets
// the test choose the update mode and the answers.
class RecordingViewMan : public GS_Cocoa_ViewMan {
public:
    RecordingViewMan(GS_CocoaHostView* view, GS_View_Interface* editor, std::vector<std::string>* journal)
        : GS_Cocoa_ViewMan(editor, nullptr, nullptr, view), journal(journal)
    {
    }
    ~RecordingViewMan() override { note("delete view manager"); }

    bool wantsDoubleClick(const vec2& p, std::uint32_t m) override { return takeDoubleClick && (note("wants", p, m), true); }
    void handleDoubleClick(vec2& p, std::uint32_t m) override
    {
        note("double", p, m);
        eventDuringCall = currentEventOf();
    }
    bool handleMouseDown(vec2& p, std::uint32_t m) override
    {
        note("down", p, m);
        eventDuringCall = currentEventOf();
        return takePress;
    }
    void handleMouseDrag(vec2& p) override { note("drag", p); }
    void handleMouseUp(vec2& p) override { note("up", p); }
    void handleMouseMove(const vec2& p) override
    {
        note("move", p);
        eventDuringCall = currentEventOf();
    }
    void handleMouseWheel(vec2& p, std::uint32_t m, float delta) override
    {
        note("wheel", p, m);
        wheelDeltas.push_back(delta);
    }
    bool handleKeyEvent(std::int32_t key, std::uint32_t m) override
    {
        keys.push_back({key, m});
        return takeKeys;
    }
    void paintRegion(const GS_Rect* rect) override
    {
        painted.push_back(*rect);
        if (onPaint) onPaint();
    }
    std::int32_t updateViewUpdateMode() override { return mode; }
    const char* getPreference(const char* group, const char* key, std::int32_t) override
    {
        return std::string_view(group) == "All" && std::string_view(key) == "MouseWheel Raster" ? wheelRaster : nullptr;
    }
    void commitTextInput() override { note("commit"); }
    void abortTextInput(bool cancelled) override { note(cancelled ? "abort cancelled" : "abort"); }
    void endTextInput() override { note("end"); }
    void beforeDelete() override
    {
        note("beforeDelete");
        GS_Cocoa_ViewMan::beforeDelete();
    }
    void openTextInputFor(GS_Object* target) { textInputTarget = target; }

    struct Key {
        std::int32_t code;
        std::uint32_t modifiers;
    };

    std::vector<std::string>* journal;
    GS_Quorivane_Coco2View* hostView = nullptr;
    bool takePress = true;
    bool takeDoubleClick = true;
    bool takeKeys = true;
    std::int32_t mode = 0;
    const char* wheelRaster = nullptr;
    std::vector<float> wheelDeltas;
    std::vector<Key> keys;
    std::vector<GS_Rect> painted;
    std::function<void()> onPaint;
    const ui::Event* eventDuringCall = nullptr;

private:
    const ui::Event* currentEventOf() const { return hostView != nullptr ? hostView->getCurrentEvent() : nullptr; }
    void note(const std::string& what) { journal->push_back(what); }
    void note(const std::string& what, const vec2& p)
    {
        journal->push_back(what + " " + std::to_string(std::lround(p.x)) + "," + std::to_string(std::lround(p.y)));
    }
    void note(const std::string& what, const vec2& p, std::uint32_t m)
    {
        note(what, p);
        journal->back() += " m" + std::to_string(m);
    }
};

// The view with its outgoing-drag start recorded.
class TestCocoaView : public GS_Quorivane_Coco2View {
public:
    using GS_Quorivane_Coco2View::GS_Quorivane_Coco2View;
    std::int32_t dragSessionsCreated = 0;

protected:
    void createDragSession(const ui::Event&, const vec2&) override { ++dragSessionsCreated; }
};

// An editor interface that notes its native connections, preset lists and deletion.
class JournalInterface : public gs::test::TestViewInterface {
public:
    explicit JournalInterface(std::vector<std::string>* journal) : TestViewInterface(nullptr), journal(journal) {}
    ~JournalInterface() override { journal->push_back("delete view interface"); }
    void buildNativeConnections() override { journal->push_back("build native connections"); }
    void removeNativeConnections() override { journal->push_back("remove native connections"); }
    void deleteModulePresetLists() override
    {
        journal->push_back("delete preset lists");
        GS_View_Interface::deleteModulePresetLists();
    }
    std::vector<std::string>* journal;
};

class NoInitiator : public GS_Clipboard::Initiator {
public:
    void fillClipboardItems(GS_Clipboard::Clipboard&) override {}
    std::int32_t getAllowedOperations() override { return 0; }
    void dragEnded(const std::vector<std::filesystem::path>&, bool) override {}
    std::string getTitle() override { return {}; }
    GS_Clipboard::DragImageInfo getDragImageInfo(const std::string&, std::int32_t) override { return {}; }
};

ui::Event mouse(ui::EventType type, double x, double y, std::uint32_t flags = 0, std::int32_t clicks = 1,
                double time = 1)
{
    ui::Event e;
    e.type = type;
    e.locationInWindow = {x, y};
    e.modifierFlags = flags;
    e.clickCount = clicks;
    e.timestamp = time;
    return e;
}

constexpr float kWidth = 400;
constexpr float kHeight = 300;

// The VST way in: the view manager is bound (not owned) before the view is embedded in the
// window's content view; the first display gives the view its height.
struct CocoaView : testing::Test {
    void SetUp() override
    {
        captureLog([&] {
            view = new TestCocoaView({0, 0, 480, 480});
            viewMan = std::make_unique<RecordingViewMan>(view, nullptr, &journal);
            viewMan->hostView = view;
            view->setViewMan(viewMan.get(), false);
            GS_Rect rect{0, 0, kWidth, kHeight};
            view->embed(window.contentView(), &rect);
            window.makeFirstResponder(view);
            window.displayIfNeeded();
        });
        firstFrame = viewMan->painted;
        journal.clear();
        viewMan->painted.clear();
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
    // A window point for an editor point.
    static ui::Point at(float x, float y) { return {x, kHeight - y}; }
    void post(ui::Event e) { window.post(std::move(e)); }
    // A view rectangle for an editor rectangle.
    static ui::Rect viewRect(const GS_Rect& r) { return {r.x, kHeight - r.y - r.height, r.width, r.height}; }
    // Collects `rects` in update mode 1 while the view is out of the window (where nothing
    // draws at once), then puts the view back with nothing marked for display.
    void collectOffWindow(const std::vector<GS_Rect>& rects)
    {
        captureLog([&] {
            view->retain();
            view->removeFromSuperview();
            viewMan->mode = 0;
            view->doTimerBasedUpdate();
            viewMan->mode = 1;
            for (GS_Rect r : rects) view->flippedUpdateRegion(&r);
            window.contentView()->addSubview(view);
            view->release();
            // Nothing pending but the collection: neither the view nor the area it left.
            view->setNeedsDisplay(false);
            window.contentView()->setNeedsDisplay(false);
        });
    }
    std::vector<GS_Rect> collected() const
    {
        std::vector<GS_Rect> all;
        for (std::int32_t i = 0; i < view->getNumUpdateRects(); ++i) all.push_back(view->getUpdateRect(i));
        return all;
    }

    std::vector<std::string> journal;
    ui::Screen screen{{0, 0, 1280, 800}, {0, 0, 1280, 775}, 1, nullptr};
    ui::Window window{{0, 0, kWidth, kHeight}, &screen};
    TestCocoaView* view = nullptr;
    std::unique_ptr<RecordingViewMan> viewMan;
    std::vector<GS_Rect> firstFrame;
};

// Presses, drags and releases of both buttons, and double clicks: what reaches the view
// manager, in editor coordinates with the editor's modifier bits, and the gesture state after.
TEST_F(CocoaView, GestureStates)
{
    using T = ui::EventType;
    constexpr std::uint32_t ctrl = ui::kControlKey;
    struct Step {
        T type;
        float x, y;  // editor coordinates
        std::uint32_t flags = 0;
        std::int32_t clicks = 1;
    };
    struct Case {
        const char* what;
        bool takePress;
        bool takeDoubleClick;
        std::vector<Step> steps;
        std::vector<std::string> expected;
        std::int32_t button;  // currentMouseButton afterwards
        std::uint32_t dragType;
    };
    const Case cases[] = {
        {"left press taken, dragged, released", true, true,
         {{T::leftMouseDown, 10, 20}, {T::leftMouseDragged, 15, 25}, {T::leftMouseUp, 15, 25}},
         {"down 10,20 m0", "drag 15,25", "up 15,25"}, 0, 0},
        {"the press alone leaves a left gesture", true, true, {{T::leftMouseDown, 10, 20}}, {"down 10,20 m0"}, 1, 1},
        {"left press refused: no drags, no release", false, true,
         {{T::leftMouseDown, 10, 20}, {T::leftMouseDragged, 15, 25}, {T::leftMouseUp, 15, 25}}, {"down 10,20 m0"}, 0, 0},
        {"modifiers as the editor's bits", true, true, {{T::leftMouseDown, 1, 2, ui::kShiftKey | ui::kCommandKey}},
         {"down 1,2 m9"}, 1, 1},
        {"right click carries Control", true, true,
         {{T::rightMouseDown, 30, 40}, {T::rightMouseDragged, 31, 41}, {T::rightMouseUp, 31, 41}},
         {"down 30,40 m2", "drag 31,41", "up 31,41"}, 0, 0},
        {"right click with Option", true, true, {{T::rightMouseDown, 30, 40, ui::kOptionKey}}, {"down 30,40 m6"}, 2, 1},
        {"right press refused", false, true,
         {{T::rightMouseDown, 30, 40}, {T::rightMouseDragged, 31, 41}, {T::rightMouseUp, 31, 41}}, {"down 30,40 m2"}, 0, 0},
        // (The window sends both releases to the view pressed last; the second is lost.)
        {"right press during a left gesture", true, true,
         {{T::leftMouseDown, 10, 20}, {T::rightMouseDown, 30, 40}, {T::leftMouseUp, 11, 21}, {T::rightMouseUp, 30, 40}},
         {"down 10,20 m0", "up 11,21"}, 0, 0},
        {"left press during a right gesture", true, true,
         {{T::rightMouseDown, 30, 40}, {T::leftMouseDown, 10, 20}, {T::rightMouseUp, 31, 41}, {T::leftMouseUp, 10, 20}},
         {"down 30,40 m2", "up 31,41"}, 0, 0},
        {"double click taken: its drags and release never arrive", true, true,
         {{T::leftMouseDown, 10, 20}, {T::leftMouseUp, 10, 20}, {T::leftMouseDown, 10, 20, 0, 2},
          {T::leftMouseDragged, 12, 22}, {T::leftMouseUp, 12, 22}},
         {"down 10,20 m0", "up 10,20", "wants 10,20 m0", "double 10,20 m0"}, 0, 0},
        {"double click not wanted is a press", true, false,
         {{T::leftMouseDown, 10, 20, 0, 2}, {T::leftMouseUp, 10, 20}}, {"down 10,20 m0", "up 10,20"}, 0, 0},
        {"second click with Control is a press", true, true,
         {{T::leftMouseDown, 10, 20, ctrl, 2}, {T::leftMouseUp, 10, 20, ctrl}}, {"down 10,20 m2", "up 10,20"}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with no gesture: a release of both buttons ends any left over.
        post(mouse(T::leftMouseUp, 0, 0));
        post(mouse(T::rightMouseUp, 0, 0));
        journal.clear();
        viewMan->takePress = c.takePress;
        viewMan->takeDoubleClick = c.takeDoubleClick;
        for (const Step& s : c.steps) {
            const ui::Point p = at(s.x, s.y);
            post(mouse(s.type, p.x, p.y, s.flags, s.clicks));
        }
        EXPECT_EQ(journal, c.expected);
        EXPECT_EQ(view->getCurrentMouseButton(), c.button);
        EXPECT_EQ(view->getMouseDragType(), c.dragType);
        EXPECT_EQ(view->getCurrentEvent(), nullptr);
    }
}

// The view manager sees the event being dispatched during a press, a right press and a
// double click, and never afterwards.
TEST_F(CocoaView, CurrentEventOnlyDuringThePress)
{
    using T = ui::EventType;
    for (const T type : {T::leftMouseDown, T::rightMouseDown}) {
        viewMan->eventDuringCall = nullptr;
        post(mouse(type, 10, 10));
        EXPECT_NE(viewMan->eventDuringCall, nullptr);
        EXPECT_EQ(view->getCurrentEvent(), nullptr);
        post(mouse(type == T::leftMouseDown ? T::leftMouseUp : T::rightMouseUp, 10, 10));
    }
    viewMan->eventDuringCall = nullptr;
    post(mouse(T::leftMouseDown, 10, 10, 0, 2));
    EXPECT_NE(viewMan->eventDuringCall, nullptr);
    EXPECT_EQ(view->getCurrentEvent(), nullptr);
}

// Drags arrive where the pointer is on the screen, taken relative to where the view was at the
// press: with the window at (200, 100) on the screen, and when the window moves under a drag.
TEST_F(CocoaView, DragsFollowThePointerOnTheScreen)
{
    using T = ui::EventType;
    window.setContentOrigin({200, 100});
    const ui::Point press = at(50, 60);
    post(mouse(T::leftMouseDown, press.x, press.y));
    const ui::Point to = at(70, 65);
    post(mouse(T::leftMouseDragged, to.x, to.y));
    // The window moves 30 points right; the pointer stays. The event's own location would
    // say 20 points further left in the moved window, but the drag follows the pointer.
    window.setContentOrigin({230, 100});
    ui::setMouseLocation({200 + 80, 100 + (kHeight - 70)});
    ui::Event drag = mouse(T::leftMouseDragged, 50, kHeight - 70);
    drag.window = &window;
    view->mouseDragged(drag);
    EXPECT_EQ(journal, (std::vector<std::string>{"down 50,60 m0", "drag 70,65", "drag 80,70"}));
}

// An armed outgoing drag starts once the pointer has moved 10 points (across plus up) and
// 0.25 s have passed since the press; only a drag a control armed, with a source.
TEST_F(CocoaView, DragStartNeedsDistanceAndTime)
{
    using T = ui::EventType;
    NoInitiator source;
    struct Case {
        const char* what;
        double dx, dy;  // view points from the press
        double seconds;
        std::int32_t state;
        bool withSource;
        std::int32_t started;
    };
    const Case cases[] = {
        {"6 right, 5 up, after 0.3 s", 6, 5, 0.3, 1, true, 1},
        {"exactly 10 points after exactly 0.25 s", 10, 0, 0.25, 1, true, 1},
        {"9 points after 1 s", 9, 0, 1.0, 1, true, 0},
        {"30 points after 0.2 s", 30, 0, 0.2, 1, true, 0},
        {"nothing armed", 30, 30, 1.0, 0, true, 0},
        {"an adopted drag from outside", 30, 30, 1.0, 2, true, 0},
        {"no source", 30, 30, 1.0, 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view->dragSessionsCreated = 0;
        SessionCoreCocoa& core = view->getSessionCore();
        core.mState = c.state;
        core.mClipboard.mInitiator = c.withSource ? &source : nullptr;
        post(mouse(T::leftMouseDown, 100, 100, 0, 1, 10.0));
        EXPECT_EQ(core.mMouseDownEventTime, 10.0);
        journal.clear();
        post(mouse(T::leftMouseDragged, 100 + c.dx, 100 + c.dy, 0, 1, 10.0 + c.seconds));
        EXPECT_EQ(view->dragSessionsCreated, c.started);
        // The drag reaches the view manager either way.
        EXPECT_EQ(journal.size(), 1u);
        // The release without a drag resets the core.
        post(mouse(T::leftMouseUp, 100, 100));
        EXPECT_EQ(core.mState, 0);
        EXPECT_EQ(core.mClipboard.mInitiator, nullptr);
        EXPECT_EQ(core.mInfo.mMessage, "Not Allowed");
    }
}

// Wheel turns: small steps become whole ones with "MouseWheel Raster" = "YES"; without it the
// smallest are dropped; Shift adds the horizontal delta first.
TEST_F(CocoaView, WheelSteps)
{
    const float nan = std::nanf("");
    struct Case {
        const char* what;
        const char* raster;
        double dy, dx;
        std::uint32_t flags;
        std::vector<float> expected;  // empty: dropped
    };
    const Case cases[] = {
        {"raster: small up becomes a step", "YES", 0.05, 0, 0, {1.0f}},
        {"raster: small down becomes a step", "YES", -0.3, 0, 0, {-1.0f}},
        {"raster: large stays", "YES", 2.5, 0, 0, {2.5f}},
        {"raster: zero dropped", "YES", 0, 0, 0, {}},
        {"off: smallest dropped", nullptr, 0.05, 0, 0, {}},
        {"off: small down is a step", nullptr, -0.3, 0, 0, {-1.0f}},
        {"off: large stays", nullptr, 2.5, 0, 0, {2.5f}},
        {"off: zero dropped", nullptr, 0, 0, 0, {}},
        {"any other text is off", "yes", 0.05, 0, 0, {}},
        {"deltaX ignored without Shift", nullptr, 0.1, 0.15, 0, {}},
        {"Shift adds deltaX", nullptr, 0.1, 0.15, ui::kShiftKey, {1.0f}},
        {"not a number dropped", "YES", nan, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        viewMan->wheelRaster = c.raster;
        viewMan->wheelDeltas.clear();
        journal.clear();
        ui::Event e = mouse(ui::EventType::scrollWheel, 40, kHeight - 30, c.flags);
        e.deltaY = c.dy;
        e.deltaX = c.dx;
        captureLog([&] { post(e); });
        EXPECT_EQ(viewMan->wheelDeltas, c.expected);
        if (!c.expected.empty()) {
            EXPECT_EQ(journal.back(), "wheel 40,30 m" + std::to_string((c.flags >> 17) & 0xF));
        }
    }
}

// Keys as the editor's codes: the first Mac OS Roman byte of the characters, else the arrow
// and delete key codes; a key the editor refuses goes on to the host.
TEST_F(CocoaView, KeyCodes)
{
    const std::string privateUse = "\xEF\x9C\x82";  // no Mac OS Roman byte
    struct Case {
        const char* what;
        std::string characters;
        std::uint16_t keyCode;
        std::uint32_t flags;
        std::int32_t expected;
        std::uint32_t modifiers;
    };
    const Case cases[] = {
        {"plain letter", "a", 0, 0, 'a', 0},
        {"letter with Command", "c", 8, ui::kCommandKey, 'c', 8},
        {"é as its Mac OS Roman byte", "\xC3\xA9", 14, 0, static_cast<signed char>(0x8E), 0},
        {"only the first of several characters", "\xC3\xA9" "abcdefgh", 0, 0, static_cast<signed char>(0x8E), 0},
        {"left arrow", privateUse, 123, 0, 28, 0},
        {"right arrow", privateUse, 124, 0, 29, 0},
        {"down arrow", privateUse, 125, 0, 31, 0},
        {"up arrow", privateUse, 126, 0, 30, 0},
        {"key code 127", "", 127, 0, 8, 0},
        {"the delete character", "\x7F", 51, 0, 8, 0},
        {"unconvertible with another key code", privateUse, 50, 0, 0, 0},
        {"not UTF-8 falls back to the key code", "\xFF", 123, 0, 28, 0},
        {"a letter wins over the key code", "x", 123, ui::kShiftKey, 'x', 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        viewMan->keys.clear();
        ui::Event e;
        e.type = ui::EventType::keyDown;
        e.characters = c.characters;
        e.keyCode = c.keyCode;
        e.modifierFlags = c.flags;
        post(e);
        ASSERT_EQ(viewMan->keys.size(), 1u);
        EXPECT_EQ(viewMan->keys[0].code, c.expected);
        EXPECT_EQ(viewMan->keys[0].modifiers, c.modifiers);
    }
    EXPECT_TRUE(window.keysPassedToHost().empty());
    viewMan->takeKeys = false;
    ui::Event refused;
    refused.type = ui::EventType::keyDown;
    refused.characters = " ";
    post(refused);
    ASSERT_EQ(window.keysPassedToHost().size(), 1u);
    EXPECT_EQ(window.keysPassedToHost()[0].characters, " ");
}

// The pointer entering the view makes the window send moves; leaving gives the window its
// own setting back. Moves reach the view manager in editor coordinates.
TEST_F(CocoaView, EnteringAndLeavingTheView)
{
    using T = ui::EventType;
    view->setFrame({0, 0, 200, 300});  // the right half of the window lies outside the view
    window.setAcceptsMouseMovedEvents(false);
    post(mouse(T::mouseMoved, 300, 100));
    EXPECT_FALSE(window.acceptsMouseMovedEvents());
    post(mouse(T::mouseMoved, 100, 100));
    EXPECT_TRUE(window.acceptsMouseMovedEvents());
    viewMan->eventDuringCall = nullptr;
    post(mouse(T::mouseMoved, 110, 100));
    EXPECT_EQ(journal.back(), "move 110,200");
    EXPECT_NE(viewMan->eventDuringCall, nullptr);
    EXPECT_EQ(view->getCurrentEvent(), nullptr);
    post(mouse(T::mouseMoved, 300, 100));
    EXPECT_FALSE(window.acceptsMouseMovedEvents());
}

// Dirty rectangles reported in update mode 1 are merged when their bounding rectangle is at
// most 10 % larger than the two together; up to 32 are kept, the 33rd marks an overflow.
TEST(CocoaViewCollection, MergesDirtyRectangles)
{
    std::vector<std::string> journal;
    TestCocoaView* view = nullptr;
    std::unique_ptr<RecordingViewMan> viewMan;
    captureLog([&] {
        view = new TestCocoaView({0, 0, kWidth, kHeight});
        viewMan = std::make_unique<RecordingViewMan>(view, nullptr, &journal);
        view->setViewMan(viewMan.get(), false);
    });
    viewMan->mode = 1;
    struct Case {
        const char* what;
        std::vector<GS_Rect> reported;
        std::vector<GS_Rect> collected;
    };
    const Case cases[] = {
        {"neighbours merge", {{0, 0, 10, 10}, {10, 0, 10, 10}}, {{0, 0, 20, 10}}},
        {"far apart stay apart", {{0, 0, 10, 10}, {100, 100, 10, 10}}, {{0, 0, 10, 10}, {100, 100, 10, 10}}},
        {"a gap of a third stays apart", {{0, 0, 10, 10}, {15, 0, 10, 10}}, {{0, 0, 10, 10}, {15, 0, 10, 10}}},
        {"a small gap merges", {{0, 0, 10, 10}, {12, 0, 10, 10}}, {{0, 0, 22, 10}}},
        {"a merged one merges again", {{0, 0, 10, 10}, {30, 0, 10, 10}, {10, 0, 20, 10}}, {{0, 0, 40, 10}}},
        {"the last takes a merged slot", {{0, 0, 10, 10}, {100, 100, 10, 10}, {200, 200, 10, 10}, {10, 0, 10, 10}},
         {{200, 200, 10, 10}, {100, 100, 10, 10}, {0, 0, 20, 10}}},
        {"clamped to the frame", {{50, 50, 1000, 1000}}, {{50, 50, kWidth, kHeight}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        viewMan->mode = 0;
        view->doTimerBasedUpdate();  // mode 0 forgets the collection
        viewMan->mode = 1;
        ASSERT_EQ(view->getNumUpdateRects(), 0);
        for (GS_Rect r : c.reported) view->flippedUpdateRegion(&r);
        std::vector<GS_Rect> collected;
        for (std::int32_t i = 0; i < view->getNumUpdateRects(); ++i) collected.push_back(view->getUpdateRect(i));
        EXPECT_EQ(describe(collected), describe(c.collected));
    }

    // 32 separate rectangles are kept; the 33rd asks for the whole frame.
    viewMan->mode = 0;
    view->doTimerBasedUpdate();
    viewMan->mode = 1;
    view->setNeedsDisplay(false);
    for (int i = 0; i < 32; ++i) {
        GS_Rect r{static_cast<float>(i % 8) * 50, static_cast<float>(i / 8) * 50, 5, 5};
        view->flippedUpdateRegion(&r);
    }
    EXPECT_EQ(view->getNumUpdateRects(), 32);
    GS_Rect more{390, 290, 5, 5};
    view->flippedUpdateRegion(&more);
    EXPECT_EQ(view->getNumUpdateRects(), GS_Quorivane_Coco2View::kOverflowed);
    EXPECT_EQ(view->dirtyRects().back(), (ui::Rect{0, 0, kWidth, kHeight}));
    view->flippedUpdateRegion(&more);
    EXPECT_EQ(view->getNumUpdateRects(), GS_Quorivane_Coco2View::kOverflowed);

    // A view without layer drawing asks for display at each tick while rectangles wait.
    ASSERT_FALSE(view->isLayerRendered());
    view->setNeedsDisplay(false);
    view->doTimerBasedUpdate();
    EXPECT_EQ(view->dirtyRects(), std::vector<ui::Rect>{view->bounds()});

    captureLog([&] {
        view->setViewMan(nullptr, false);
        view->release();
        viewMan->beforeDelete();
        viewMan.reset();
    });
}

// Update mode 0: each reported rectangle becomes a dirty rectangle of the view (clamped to the
// frame's size), and the next display paints exactly what the window draws.
TEST_F(CocoaView, ModeZeroForwardsAndPaintsWhatIsDrawn)
{
    // The view embedded before its first paint is drawn whole at the first display.
    EXPECT_EQ(describe(firstFrame), describe(GS_Rect{0, 0, kWidth, kHeight}));
    EXPECT_EQ(view->getWindowHeight(), kHeight);
    struct Case {
        const char* what;
        GS_Rect reported;
        GS_Rect painted;
    };
    const Case cases[] = {
        {"a region", {10, 20, 30, 40}, {10, 20, 30, 40}},
        {"at the bottom edge", {0, 280, 50, 20}, {0, 280, 50, 20}},
        {"larger than the frame", {0, 0, 1000, 1000}, {0, 0, kWidth, kHeight}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        viewMan->painted.clear();
        GS_Rect r = c.reported;
        view->flippedUpdateRegion(&r);
        ASSERT_EQ(view->dirtyRects().size(), 1u);
        EXPECT_EQ(view->dirtyRects()[0], viewRect(c.painted));
        EXPECT_EQ(window.displayIfNeeded(), 1);
        EXPECT_EQ(describe(viewMan->painted), describe(c.painted));
    }
    // A dirty rectangle of width 0 paints the whole frame.
    viewMan->painted.clear();
    captureLog([&] { view->drawRect({0, 0, 0, 0}); });
    EXPECT_EQ(describe(viewMan->painted), describe(GS_Rect{0, 0, kWidth, kHeight}));
    // Nothing is painted without a view manager.
    viewMan->painted.clear();
    view->setViewMan(nullptr, false);
    view->drawRect({0, 0, kWidth, kHeight});
    view->setViewMan(viewMan.get(), false);
    EXPECT_TRUE(viewMan->painted.empty());
}

// Before each paint the view manager's layout clients are laid out again, in the order they
// were added, with the layout-pass flag set meanwhile.
TEST_F(CocoaView, LayoutPassBeforePainting)
{
    struct Client : GS_LayoutClient {
        Client(std::string n, CocoaView* f) : name(std::move(n)), fixture(f) {}
        void updateLayout() override
        {
            fixture->journal.push_back(name + (fixture->viewMan->isLayoutPass() ? " in pass" : " outside"));
        }
        std::string name;
        CocoaView* fixture;
    };
    Client first("first", this);
    Client second("second", this);
    viewMan->addLayoutClient(&first);
    viewMan->addLayoutClient(&second);
    viewMan->onPaint = [&] { journal.push_back("paint"); };
    view->setNeedsDisplay(true);
    window.displayIfNeeded();
    EXPECT_EQ(journal, (std::vector<std::string>{"first in pass", "second in pass", "paint"}));
    EXPECT_FALSE(viewMan->isLayoutPass());
}

// Update mode 1: when the window draws the collection's outline, the collected rectangles are
// painted one by one, the first and then always the last remaining, each with the graphics
// state the view handed over, and the collection ends empty.
TEST_F(CocoaView, ModeOnePaintsTheCollectionInItsOrder)
{
    const std::vector<GS_Rect> rects = {{0, 0, 10, 10}, {100, 0, 10, 10}, {0, 100, 10, 10}, {100, 100, 10, 10}};
    collectOffWindow(rects);
    ASSERT_EQ(view->getNumUpdateRects(), 4);
    std::vector<gs::plat::graphics::Affine> seen;
    viewMan->onPaint = [&] {
        gs::plat::graphics::Context* native = view->currentContext();
        ASSERT_NE(native, nullptr);
        seen.push_back(native->getCTM());
        native->translateCTM(7, 7);  // the view manager may transform freely
    };
    view->setNeedsDisplayInRect(viewRect({0, 0, 110, 110}));
    EXPECT_EQ(window.displayIfNeeded(), 1);
    EXPECT_EQ(describe(viewMan->painted), describe({rects[0], rects[3], rects[2], rects[1]}));
    ASSERT_EQ(seen.size(), 4u);
    for (const auto& ctm : seen) {
        EXPECT_EQ(ctm.tx, seen[0].tx);
        EXPECT_EQ(ctm.ty, seen[0].ty);
    }
    EXPECT_EQ(view->getNumUpdateRects(), 0);
}

// The other paths of a paint in update mode 1.
TEST_F(CocoaView, ModeOneOtherPaints)
{
    const GS_Rect a{0, 0, 10, 10};
    const GS_Rect b{100, 100, 10, 10};
    // A drawn rectangle whose edges are not the collection's is painted as one, and the
    // collection is kept.
    collectOffWindow({a, b});
    view->setNeedsDisplayInRect(viewRect({0, 0, 50, 50}));
    window.displayIfNeeded();
    EXPECT_EQ(describe(viewMan->painted), describe(GS_Rect{0, 0, 50, 50}));
    EXPECT_EQ(view->getNumUpdateRects(), 2);

    // Several rectangles being drawn are painted each, and the collection is emptied.
    viewMan->painted.clear();
    view->setNeedsDisplayInRect(viewRect({0, 0, 20, 20}));
    view->setNeedsDisplayInRect(viewRect({200, 200, 20, 20}));
    window.displayIfNeeded();
    EXPECT_EQ(describe(viewMan->painted), describe({GS_Rect{0, 0, 20, 20}, GS_Rect{200, 200, 20, 20}}));
    EXPECT_EQ(view->getNumUpdateRects(), 0);

    // Nothing collected: the whole dirty rectangle is painted once.
    viewMan->painted.clear();
    view->setNeedsDisplayInRect(viewRect({0, 0, 20, 20}));
    view->setNeedsDisplayInRect(viewRect({200, 200, 20, 20}));
    EXPECT_EQ(captureLog([&] { window.displayIfNeeded(); }), "taking the big one. count = 2\n");
    EXPECT_EQ(describe(viewMan->painted), describe(GS_Rect{0, 0, 220, 220}));

    // After an overflow the next paint covers the whole frame and the collection ends empty.
    std::vector<GS_Rect> many;
    for (int i = 0; i < 33; ++i) many.push_back({static_cast<float>(i % 8) * 50, static_cast<float>(i / 8) * 50, 5, 5});
    collectOffWindow(many);
    ASSERT_EQ(view->getNumUpdateRects(), GS_Quorivane_Coco2View::kOverflowed);
    viewMan->painted.clear();
    view->setNeedsDisplayInRect({0, 0, kWidth, kHeight});
    window.displayIfNeeded();
    ASSERT_FALSE(viewMan->painted.empty());
    for (const GS_Rect& r : viewMan->painted) EXPECT_EQ(describe(r), describe(GS_Rect{0, 0, kWidth, kHeight}));
    EXPECT_EQ(view->getNumUpdateRects(), 0);
}

// The timer: update mode 0 forgets the collection; in update mode 1 ticks with collected
// rectangles and no paint are counted, the 100th logs once, and a view without layer drawing
// asks for display each time.
TEST_F(CocoaView, TimerWatchesTheCollection)
{
    collectOffWindow({{0, 0, 10, 10}});
    ASSERT_TRUE(view->isLayerRendered());
    std::string log = captureLog([&] {
        for (int i = 0; i < 99; ++i) view->doTimerBasedUpdate();
    });
    EXPECT_EQ(log, "");
    EXPECT_TRUE(view->dirtyRects().empty());  // layer-rendered: no display asked for
    log = captureLog([&] {
        for (int i = 0; i < 50; ++i) view->doTimerBasedUpdate();
    });
    EXPECT_EQ(log, "Looks like the rectangle collection aka optimized drawing does not work... switch to classic "
                   "rectangles?\n");
    EXPECT_EQ(view->getRedrawDebugCounter(), 149);
    captureLog([&] { view->drawRect({0, 0, 10, 10}); });
    EXPECT_EQ(view->getRedrawDebugCounter(), 0);
    viewMan->mode = 0;
    view->doTimerBasedUpdate();
    EXPECT_EQ(view->getNumUpdateRects(), 0);
}

// Sizing: the rectangle's origin is ignored, the layer settings follow the update mode, the
// drag types are registered in their order and the host view resizes its subviews.
TEST_F(CocoaView, InitFrameSizesAndRegisters)
{
    const std::vector<std::string> types = {"public.file-url",
                                            "com.nolt.preset",
                                            "com.nolt.presetDir",
                                            "public.midi-audio",
                                            "com.microsoft.waveform-audio",
                                            "public.folder",
                                            "com.apple.pasteboard.promised-file-url"};
    for (const std::int32_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        viewMan->mode = mode;
        TestCocoaView* other = nullptr;
        std::string log = captureLog([&] {
            other = new TestCocoaView({5, 5, 10, 10});
            other->setViewMan(viewMan.get(), false);
            GS_Rect rect{50, 60, 320, 200};
            other->embed(window.contentView(), &rect);
        });
        EXPECT_EQ(log, "");
        EXPECT_EQ(other->frame(), (ui::Rect{0, 0, 320, 200}));
        EXPECT_EQ(other->autoresizingMask(), 0u);
        EXPECT_TRUE(other->postsFrameChangedNotifications());
        EXPECT_TRUE(window.contentView()->autoresizesSubviews());
        EXPECT_EQ(other->registeredDraggedTypes(), types);
        const auto& layer = other->layerSettings();
        EXPECT_TRUE(layer.wantsLayer && layer.drawsAsynchronously && layer.opaque);
        EXPECT_EQ(layer.contentsRedrawPolicy, mode == 0 ? 1 : 0);
        EXPECT_TRUE(other->isLayerRendered());
        EXPECT_EQ(other->trackingRectCount(), 1);
        captureLog([&] {
            other->setViewMan(nullptr, false);
            other->removeFromSuperview();
        });
        EXPECT_EQ(other->registeredDraggedTypes(), std::vector<std::string>{});
        captureLog([&] { other->release(); });
    }
}

// Control coordinates of a window point: flipped, less the view origin, divided by the GUI
// scale and rounded (halves away from zero); and back to view points.
TEST_F(CocoaView, Coordinates)
{
    struct Case {
        float scale;
        ui::Point window;
        vec2 local;
    };
    const Case cases[] = {
        {1.0f, {101, kHeight - 51}, {101, 51}},
        {2.0f, {101, kHeight - 51}, {51, 26}},
        {2.0f, {0.4, kHeight - 0.4}, {0, 0}},
        {0.5f, {10.25, kHeight - 10.25}, {21, 21}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        captureLog([&] { viewMan->setGUIScale(c.scale); });
        const vec2 local = view->globalToLocal(c.window);
        EXPECT_EQ(local.x, c.local.x);
        EXPECT_EQ(local.y, c.local.y);
    }
    const ui::Point back = view->localToNSView({101, 51});
    EXPECT_EQ(back.x, 101);
    EXPECT_EQ(back.y, kHeight - 51);
}

// A new GUI scale reaches the drawing context, so that an open editor made larger draws its
// controls larger instead of its old frame in a corner of the larger view.
TEST_F(CocoaView, TheGuiScaleReachesTheDrawingContext)
{
    ASSERT_NE(viewMan->getContext(), nullptr);
    for (float scale : {1.3f, 2.0f, 0.7f, 1.0f}) {
        captureLog([&] { viewMan->setGUIScale(scale); });
        EXPECT_EQ(viewMan->getContext()->getScale(), scale);
    }
}

// The largest editor that fits on the screen: the visible frame less the window's chrome.
TEST_F(CocoaView, SafeSize)
{
    const ui::Size inWindow = view->viewSafeSize();
    EXPECT_EQ(inWindow.width, 1280);
    EXPECT_EQ(inWindow.height, 775 - ui::Window::kTitleBarHeight);
    view->setFrame({0, 0, 200, 100});  // a smaller view: the rest of the content area is chrome too
    const ui::Size smaller = view->viewSafeSize();
    EXPECT_EQ(smaller.width, 1280 - 200);
    EXPECT_EQ(smaller.height, 775 - ui::Window::kTitleBarHeight - 200);

    TestCocoaView* loose = new TestCocoaView({0, 0, 100, 100});
    const ui::Size none = loose->viewSafeSize();
    EXPECT_EQ(none.width, -1);
    EXPECT_EQ(none.height, -1);
    captureLog([&] { loose->release(); });
}

// The native widgets' actions by tag, the end of editing by movement, the field editor's
// commands, and the menu result.
TEST_F(CocoaView, TextAndMenuEntries)
{
    for (const std::int32_t tag : {1, 2, 4, 3, 0}) view->parseTextInput(tag);
    EXPECT_EQ(journal, (std::vector<std::string>{"abort cancelled", "commit", "end"}));

    struct End {
        std::int32_t movement;
        std::int32_t tagBefore;
        std::int32_t tagAfter;
        const char* call;  // null: none
    };
    const End ends[] = {{0, 0, 2, "commit"}, {17, 0, 2, "commit"}, {17, 1, 1, "abort cancelled"}, {16, 0, 0, nullptr}};
    for (const End& e : ends) {
        SCOPED_TRACE(e.movement);
        journal.clear();
        std::int32_t tag = e.tagBefore;
        view->controlTextDidEndEditing(e.movement, tag);
        EXPECT_EQ(tag, e.tagAfter);
        EXPECT_EQ(journal, e.call ? std::vector<std::string>{e.call} : std::vector<std::string>{});
    }

    struct Command {
        const char* selector;
        std::int32_t tag;
        bool endsEditing;
    };
    const Command commands[] = {
        {"insertNewline:", 2, false}, {"insertTab:", 2, true}, {"cancelOperation:", 1, true}, {"moveLeft:", 0, false}};
    for (const Command& c : commands) {
        SCOPED_TRACE(c.selector);
        window.makeFirstResponder(view);
        std::int32_t tag = 0;
        EXPECT_FALSE(view->doCommandBySelector(c.selector, tag, &window));
        EXPECT_EQ(tag, c.tag);
        EXPECT_EQ(window.firstResponder() == nullptr, c.endsEditing);
    }

    EXPECT_EQ(view->getMenuResult(), 0);
    view->parseMenu(0x50005);
    EXPECT_EQ(view->getMenuResult(), 0x50005);
    EXPECT_EQ(view->getMenuResult(), 0);
}

// Key windows: any window becoming key marks the editor's window key; any resigning, or a
// press in the editor's window beside the view, clears it and commits an open in-place text
// input.
TEST_F(CocoaView, KeyWindowAndClicksBesideTheView)
{
    view->setFrame({0, 0, 200, 300});
    ui::Window other{{500, 0, 100, 100}, &screen};
    GS_Object target;
    struct Case {
        const char* what;
        std::function<void()> action;
        bool textOpen;
        bool key;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"another window becomes key", [&] { other.makeKeyWindow(); }, false, true, {}},
        {"the editor's window takes over", [&] { window.makeKeyWindow(); }, true, true, {"commit"}},
        {"the key window resigns", [&] { window.resignKeyWindow(); }, true, false, {"commit"}},
        {"the editor's window becomes key", [&] { window.makeKeyWindow(); }, false, true, {}},
        {"press beside the view", [&] { post(mouse(ui::EventType::leftMouseDown, 300, 100)); }, true, false, {"commit"}},
        {"right press beside the view, no text", [&] { post(mouse(ui::EventType::rightMouseDown, 300, 100)); }, false,
         false, {}},
        {"press in another window", [&] {
             viewMan->setWindowIsKey(true);
             other.post(mouse(ui::EventType::leftMouseDown, 10, 10));
         }, true, true, {}},
        {"press in the view", [&] {
             post(mouse(ui::EventType::leftMouseDown, 100, 100));
             post(mouse(ui::EventType::leftMouseUp, 100, 100));
         }, true, true, {"down 100,200 m0", "up 100,200"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        viewMan->openTextInputFor(c.textOpen ? &target : nullptr);
        journal.clear();
        c.action();
        EXPECT_EQ(viewMan->isWindowKey(), c.key);
        EXPECT_EQ(journal, c.calls);
    }
    viewMan->openTextInputFor(nullptr);
}

// Any window becoming key, the editor's or another, has the "Presets" list look for presets
// added or removed meanwhile; resigning does not.
TEST(CocoaViewPresets, AnyKeyWindowRescansThePresets)
{
    std::vector<std::string> journal;
    JournalInterface editor(&journal);
    installEditorFiles();
    GS_PresetManager::ListFactory earlier = GS_PresetManager::instance().setListFactory(
        [](GS_ViewMan* viewMan, const char* name, const char*, std::int32_t kind, std::uint64_t) {
            return new gs::test::RescanCountingList(viewMan, name, kind);
        });
    ui::Screen screen{{0, 0, 1280, 800}, {0, 0, 1280, 775}, 1, nullptr};
    ui::Window window{{0, 0, 200, 200}, &screen};
    ui::Window other{{300, 0, 100, 100}, &screen};
    TestCocoaView* view = nullptr;
    std::unique_ptr<RecordingViewMan> viewMan;
    ModulePresetList* list = nullptr;
    captureLog([&] {
        view = new TestCocoaView({0, 0, 480, 480});
        viewMan = std::make_unique<RecordingViewMan>(view, &editor, &journal);
        editor.openPresetManager("Presets", "Presets", 2, 0);
        list = editor.findModulePresetList("Presets");
        view->setViewMan(viewMan.get(), false);
        GS_Rect rect{0, 0, 200, 200};
        view->embed(window.contentView(), &rect);
    });
    GS_PresetManager::instance().setListFactory(std::move(earlier));
    ASSERT_NE(list, nullptr);
    other.makeKeyWindow();
    EXPECT_EQ(gs::test::RescanCountingList::requestsOf(list), 1);
    window.makeKeyWindow();  // the other window resigns first
    EXPECT_EQ(gs::test::RescanCountingList::requestsOf(list), 2);
    window.resignKeyWindow();
    EXPECT_EQ(gs::test::RescanCountingList::requestsOf(list), 2);
    captureLog([&] {
        view->setViewMan(nullptr, false);
        view->removeFromSuperview();
        view->release();
        editor.deleteModulePresetLists();
        viewMan->beforeDelete();
        viewMan.reset();
    });
}

// Entering and leaving a window: the key-window observers and the local monitor come and go
// with it; a view that owns its interface builds and removes its native connections.
TEST_F(CocoaView, WindowHooksComeAndGo)
{
    const std::int32_t monitors = ui::monitorCount();
    EXPECT_EQ(ui::NotificationCenter::defaultCenter().observerCount(view), 2);
    JournalInterface editor(&journal);
    view->setViewInterface(&editor, true);
    // A window an embedder opened for the view is closed when the view leaves.
    ui::Window child{{500, 0, 100, 100}, &screen};
    ui::View* inChild = new ui::View({0, 0, 10, 10});
    child.contentView()->addSubview(inChild);
    inChild->release();
    view->openWindows().push_back(&child);
    captureLog([&] {
        view->retain();
        view->removeFromSuperview();
    });
    EXPECT_TRUE(child.contentView()->subviews().empty());
    EXPECT_TRUE(view->openWindows().empty());
    EXPECT_EQ(ui::monitorCount(), monitors - 1);
    EXPECT_EQ(ui::NotificationCenter::defaultCenter().observerCount(view), 0);
    EXPECT_FALSE(view->hasLocalMouseMonitor());
    captureLog([&] { window.contentView()->addSubview(view); });
    view->release();
    EXPECT_EQ(ui::monitorCount(), monitors);
    EXPECT_EQ(ui::NotificationCenter::defaultCenter().observerCount(view), 2);
    EXPECT_EQ(view->trackingRectCount(), 1);
    EXPECT_EQ(journal, (std::vector<std::string>{"remove native connections", "build native connections"}));
    // Back in the window, the pointer passing through gives the window its setting back.
    window.setAcceptsMouseMovedEvents(false);
    view->setFrame({0, 0, 200, 300});
    for (const double x : {300.0, 100.0, 300.0}) post(mouse(ui::EventType::mouseMoved, x, 100));
    EXPECT_FALSE(window.acceptsMouseMovedEvents());
    view->setViewInterface(nullptr, false);
}

// Teardown of a view that owns its view manager and interface: the preset lists,
// beforeDelete, the view manager and the interface, in this order. A view that owns nothing
// deletes nothing.
TEST(CocoaViewTeardown, DeletesWhatItOwnsInOrder)
{
    std::vector<std::string> journal;
    captureLog([&] {
        auto* view = new TestCocoaView({0, 0, 480, 480});
        auto* editor = new JournalInterface(&journal);
        auto* viewMan = new RecordingViewMan(view, editor, &journal);
        view->setViewInterface(editor, true);
        view->setViewMan(viewMan, true);
        view->release();
    });
    EXPECT_EQ(journal, (std::vector<std::string>{"delete preset lists", "beforeDelete", "delete view manager",
                                                 "delete view interface"}));

    journal.clear();
    JournalInterface editor(&journal);
    std::unique_ptr<RecordingViewMan> viewMan;
    TestCocoaView* view = nullptr;
    captureLog([&] {
        view = new TestCocoaView({0, 0, 480, 480});
        viewMan = std::make_unique<RecordingViewMan>(view, &editor, &journal);
        view->setViewInterface(&editor, false);
        view->setViewMan(viewMan.get(), false);
    });
    EXPECT_EQ(captureLog([&] { view->release(); }), "");
    EXPECT_TRUE(journal.empty());
    captureLog([&] {
        viewMan->beforeDelete();
        viewMan.reset();
    });
}

// Replacing an owned view manager deletes it (without beforeDelete); binding the same one
// again, or one not owned, does not.
TEST(CocoaViewTeardown, ReplacingTheViewManager)
{
    std::vector<std::string> journal;
    captureLog([&] {
        auto* view = new TestCocoaView({0, 0, 480, 480});
        auto* first = new RecordingViewMan(view, nullptr, &journal);
        RecordingViewMan second(view, nullptr, &journal);
        view->setViewMan(first, true);
        view->setViewMan(first, true);
        EXPECT_TRUE(journal.empty());
        view->setViewMan(&second, false);
        EXPECT_EQ(journal, std::vector<std::string>{"delete view manager"});
        journal.clear();
        view->setViewMan(nullptr, false);
        view->release();
        EXPECT_TRUE(journal.empty());
        second.beforeDelete();
    });
}

// Only live views of this window system are views: a foreign handle, such as another window
// system's window id, is none, and neither is a view already gone.
TEST(CocoaViewTeardown, ForeignHandleIsNotAView)
{
    auto* view = new TestCocoaView({0, 0, 480, 480});
    EXPECT_EQ(ui::View::fromHandle(view), view);
    std::uint64_t foreignWindowId = 0x3a00007;
    EXPECT_EQ(ui::View::fromHandle(&foreignWindowId), nullptr);
    void* gone = view;
    captureLog([&] { view->release(); });
    EXPECT_EQ(ui::View::fromHandle(gone), nullptr);
}

}  // namespace
