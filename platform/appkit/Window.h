#pragma once
// The headless window system the editor's host view lives in: screens, windows, views,
// events, local event monitors and key-window notifications, with the behaviour the editor
// relies on and nothing more.
//
// Coordinates follow the desktop convention the editor was designed for: points, origin at
// the bottom left, y up. A screen's frame is in global screen points; a window's frame lies on
// its screen; a view's frame is in its superview's coordinates (the content view's in the
// window's). A window's surface holds device pixels (points × backing scale), bytes R, G, B, A
// premultiplied, rows top to bottom.
//
// Dispatch (Window::post): local monitors whose mask matches see a mouse-down first and may
// swallow it; a mouse-down goes to the deepest view under the pointer, which becomes first
// responder when it accepts (ending whatever the previous one did); drags and the mouse-up go
// to the view that got that button's mouse-down; wheel and moves go to the view under the pointer
// (moves only while the window accepts mouse-moved events); keys go to the first responder.
// A view that does not handle an event passes it to its next responder: the superview, and
// after the content view the window, which records the keys nobody took.
//
// Drawing is pulled: setNeedsDisplayInRect records dirty rectangles; Window::displayIfNeeded
// draws each view that needs display once, into a bitmap context over the window's surface
// whose transform maps the view's points to device pixels, clipped to the dirty rectangles,
// with drawRect called on their union; getRectsBeingDrawn answers them meanwhile. As on the
// desktop, what a view draws is covered again by the views in front of it (its subviews and the
// views after it), and the place a removed view covered is drawn again by its superview.
//
// Everything runs on the thread that owns the main run loop; nothing here locks.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace gs::plat::graphics {
class ColourSpace;
class Context;
}  // namespace gs::plat::graphics

namespace gs::plat::appkit {

struct Point {
    double x = 0;
    double y = 0;
};

struct Size {
    double width = 0;
    double height = 0;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    bool isEmpty() const { return !(width > 0) || !(height > 0); }
    // A point on the left or bottom edge is inside, one on the right or top edge is not.
    bool contains(Point p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
    bool intersects(const Rect& r) const;
    // The smallest rectangle holding both; an empty rectangle adds nothing.
    Rect unionWith(const Rect& r) const;
    Rect intersection(const Rect& r) const;
    bool operator==(const Rect&) const = default;
};

// Modifier flags of an event (the bits the editor shifts down by 17).
enum ModifierFlag : std::uint32_t {
    kShiftKey = 1u << 17,
    kControlKey = 1u << 18,
    kOptionKey = 1u << 19,
    kCommandKey = 1u << 20,
};

// Event types, numbered as the desktop system numbers them: a monitor's mask has bit `type`
// set for each type it wants, so 0x200000A asks for left, right and other mouse-downs.
enum class EventType : std::uint32_t {
    leftMouseDown = 1,
    leftMouseUp = 2,
    rightMouseDown = 3,
    rightMouseUp = 4,
    mouseMoved = 5,
    leftMouseDragged = 6,
    rightMouseDragged = 7,
    mouseEntered = 8,
    mouseExited = 9,
    keyDown = 10,
    keyUp = 11,
    flagsChanged = 12,
    scrollWheel = 22,
    otherMouseDown = 25,
    otherMouseUp = 26,
    otherMouseDragged = 27,
};

constexpr std::uint64_t eventMask(EventType type) { return std::uint64_t{1} << static_cast<std::uint32_t>(type); }

class Window;
class View;
class TextView;

struct Event {
    EventType type = EventType::mouseMoved;
    Window* window = nullptr;    // set by Window::post
    Point locationInWindow;      // window points, origin bottom left
    std::uint32_t modifierFlags = 0;
    std::int32_t clickCount = 0;
    double timestamp = 0;        // seconds of the monotonic clock; Window::post fills a 0
    std::string characters;      // UTF-8, for keys
    std::uint16_t keyCode = 0;   // the virtual key code, for keys
    double deltaX = 0;
    double deltaY = 0;
    std::int32_t trackingTag = 0;  // mouseEntered/mouseExited: the tracking rectangle's tag
};

// The pointer's location in global screen points, and the modifier keys held now. Posting a
// mouse event moves the pointer to the event's location; a test moves it on its own (drags
// are computed from it).
Point mouseLocation();
void setMouseLocation(Point screenPoint);
std::uint32_t currentModifierFlags();
void setCurrentModifierFlags(std::uint32_t flags);

// Local event monitors: the handler sees each event of a type in `mask` that is posted to any
// window of the process, before dispatch, and answers the event to go on with (the one it got)
// or null to swallow it. The answer is a token for removeMonitor.
using MonitorHandler = std::function<const Event*(const Event& event)>;
void* addLocalMonitorForEventsMatchingMask(std::uint64_t mask, MonitorHandler handler);
void removeMonitor(void* monitor);
std::int32_t monitorCount();

// Notifications by name, for a given object or (null) any. Observers are told in the order
// they were added; an observer removed while a notification is delivered is not told again.
inline constexpr const char* kWindowDidBecomeKeyNotification = "NSWindowDidBecomeKeyNotification";
inline constexpr const char* kWindowDidResignKeyNotification = "NSWindowDidResignKeyNotification";

struct Notification {
    std::string name;
    const void* object = nullptr;  // the window, for the key-window notifications
    std::map<std::string, std::int64_t> userInfo{};  // e.g. "NSTextMovement" when editing ends
};

class NotificationCenter {
public:
    static NotificationCenter& defaultCenter();

    // `observer` identifies the registration for removal; `object` null observes any sender.
    void addObserver(const void* observer, std::string name, const void* object,
                     std::function<void(const Notification&)> handler);
    // Every registration of `observer`.
    void removeObserver(const void* observer);
    void post(const Notification& notification);
    std::int32_t observerCount(const void* observer) const;

private:
    struct Registration {
        const void* observer;
        std::string name;
        const void* object;
        std::function<void(const Notification&)> handler;
        std::uint64_t serial;
    };
    std::vector<Registration> registrations;
    std::uint64_t nextSerial = 1;
};

class Screen {
public:
    // A screen at `frame` (global points) whose usable area (without menu bar and dock) is
    // `visibleFrame`; `colourSpace` may be null (the screen reports none).
    Screen(Rect frame, Rect visibleFrame, double backingScaleFactor,
           std::shared_ptr<const graphics::ColourSpace> colourSpace);

    Rect frame() const { return frame_; }
    Rect visibleFrame() const { return visibleFrame_; }
    double backingScaleFactor() const { return scale_; }
    // By reference: the editor compares it with its own on every frame.
    const std::shared_ptr<const graphics::ColourSpace>& colourSpace() const { return colourSpace_; }
    void setColourSpace(std::shared_ptr<const graphics::ColourSpace> space) { colourSpace_ = std::move(space); }

private:
    Rect frame_;
    Rect visibleFrame_;
    double scale_;
    std::shared_ptr<const graphics::ColourSpace> colourSpace_;
};

// A view: a rectangle in its superview that draws and answers events. Reference counted:
// created with a count of 1; release at 0 deletes it (the destructor is the view's dealloc).
// A superview holds one reference on each subview.
class View {
public:
    explicit View(Rect frame);
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    void retain();
    void release();
    std::int32_t retainCount() const { return references; }

    // The live view whose handle (its address) this is; null for anything else, such as a
    // window id of another window system or a view already deleted.
    static View* fromHandle(void* handle);

    Rect frame() const { return frame_; }
    // Origin (0, 0) and the frame's size unless setBounds moved it.
    Rect bounds() const { return bounds_; }
    virtual void setFrame(Rect frame);
    void setFrameSize(Size size);
    virtual void setBounds(Rect bounds);
    void setAutoresizingMask(std::uint32_t mask) { autoresizingMask_ = mask; }
    std::uint32_t autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setPostsFrameChangedNotifications(bool on) { postsFrameChanged_ = on; }
    bool postsFrameChangedNotifications() const { return postsFrameChanged_; }

    // Retains `view` and appends it; a view in another superview leaves it first. The view is
    // told viewWillMoveToWindow/viewDidMoveToWindow when its window changes, and
    // viewDidMoveToSuperview.
    void addSubview(View* view);
    // Leaves the superview (told as above with no window) and drops the superview's
    // reference, which may delete the view.
    virtual void removeFromSuperview();
    View* superview() const { return superview_; }
    const std::vector<View*>& subviews() const { return subviews_; }
    Window* window() const { return window_; }

    // convertPoint:fromView: with no view: a point in window points into this view's points.
    Point convertPointFromWindow(Point windowPoint) const;
    Point convertPointToWindow(Point viewPoint) const;
    Rect convertRectToWindow(Rect viewRect) const;
    // A rectangle of this view in the coordinates of `other` (same window; null: the window).
    Rect convertRectToView(Rect viewRect, const View* other) const;

    // The key-view chain: the view that Tab moves the keyboard focus on to. Not held: whoever
    // links views clears the links before any of them goes away.
    View* nextKeyView() const { return nextKeyView_; }
    void setNextKeyView(View* view) { nextKeyView_ = view; }

    // Drawing.
    void setNeedsDisplayInRect(Rect rect);
    void setNeedsDisplay(bool needed);
    bool needsDisplay() const { return !dirty_.empty(); }
    // The rectangles recorded since the last draw.
    const std::vector<Rect>& dirtyRects() const { return dirty_; }
    // Draws the view now when it needs display in `rect` (at once, not at the next display
    // pass); needs a window.
    void displayIfNeededInRectIgnoringOpacity(Rect rect);
    // Inside drawRect: the rectangles being drawn (view points), and the context to draw into
    // (null outside drawRect).
    const std::vector<Rect>& getRectsBeingDrawn() const { return beingDrawn_; }
    graphics::Context* currentContext() const { return currentContext_; }
    std::int32_t drawCount() const { return drawCount_; }

    // Layer settings: recorded; drawing is the same with or without them.
    struct LayerSettings {
        bool wantsLayer = false;
        bool drawsAsynchronously = false;
        bool opaque = false;
        std::int32_t contentsRedrawPolicy = 0;
    };
    void setWantsLayer(bool on) { layer_.wantsLayer = on; }
    void setLayerDrawsAsynchronously(bool on) { layer_.drawsAsynchronously = on; }
    void setLayerOpaque(bool on) { layer_.opaque = on; }
    void setLayerContentsRedrawPolicy(std::int32_t policy) { layer_.contentsRedrawPolicy = policy; }
    const LayerSettings& layerSettings() const { return layer_; }

    // Tracking rectangles (view points): the owner hears mouseEntered/mouseExited as the
    // pointer crosses them. Tags start at 1; 0 is none.
    std::int32_t addTrackingRect(Rect rect, bool assumeInside);
    void removeTrackingRect(std::int32_t tag);
    std::int32_t trackingRectCount() const { return static_cast<std::int32_t>(tracking_.size()); }

    // Drag types: recorded for the drag simulator.
    void registerForDraggedTypes(std::vector<std::string> types) { draggedTypes_ = std::move(types); }
    void unregisterDraggedTypes() { draggedTypes_.clear(); }
    const std::vector<std::string>& registeredDraggedTypes() const { return draggedTypes_; }

    // What a subclass overrides.
    virtual void drawRect(Rect dirty);
    virtual void viewWillMoveToWindow(Window* newWindow);
    virtual void viewDidMoveToWindow();
    virtual void viewDidMoveToSuperview();
    virtual bool acceptsFirstResponder();
    // Asked by Window::makeFirstResponder: the view that is losing its turn may refuse
    // (false keeps it); a text field ends its editing here. Both default to true.
    virtual bool resignFirstResponder();
    virtual bool becomeFirstResponder();
    virtual bool isOpaque() const;
    // The responder chain: each default passes the event to the next responder.
    virtual void mouseDown(const Event& event);
    virtual void mouseUp(const Event& event);
    virtual void mouseDragged(const Event& event);
    virtual void rightMouseDown(const Event& event);
    virtual void rightMouseUp(const Event& event);
    virtual void rightMouseDragged(const Event& event);
    virtual void otherMouseDown(const Event& event);
    virtual void mouseMoved(const Event& event);
    virtual void mouseEntered(const Event& event);
    virtual void mouseExited(const Event& event);
    virtual void scrollWheel(const Event& event);
    virtual void keyDown(const Event& event);
    virtual void flagsChanged(const Event& event);

protected:
    // Only release deletes a view.
    virtual ~View();

private:
    friend class Window;
    void passOn(const Event& event);
    void moveToWindow(Window* window);
    void draw(const std::vector<Rect>& rects);

    std::int32_t references = 1;
    Rect frame_;
    Rect bounds_;
    std::uint32_t autoresizingMask_ = 0;
    bool autoresizesSubviews_ = false;
    bool postsFrameChanged_ = false;
    View* superview_ = nullptr;
    std::vector<View*> subviews_;
    Window* window_ = nullptr;
    std::vector<Rect> dirty_;
    std::vector<Rect> beingDrawn_;
    graphics::Context* currentContext_ = nullptr;
    std::int32_t drawCount_ = 0;
    LayerSettings layer_;
    struct Tracking {
        std::int32_t tag;
        Rect rect;
        bool inside;
    };
    std::vector<Tracking> tracking_;
    std::int32_t nextTrackingTag_ = 1;
    std::vector<std::string> draggedTypes_;
    View* nextKeyView_ = nullptr;
};

// A window on a screen with a content view that fills its content area. The frame includes
// the title bar (kTitleBarHeight points above the content).
class Window {
public:
    static constexpr double kTitleBarHeight = 28;

    // A window whose content area is `contentRect` (global screen points) on `screen` (may be
    // null: off screen, backing scale 1). Its content view is a plain View.
    Window(Rect contentRect, Screen* screen);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    View* contentView() const { return content_; }
    Screen* screen() const { return screen_; }
    void setScreen(Screen* screen);
    Rect frame() const;
    Rect contentRect() const { return contentRect_; }
    // Moves the window so that its content area's bottom left lies at `origin`.
    void setContentOrigin(Point origin);
    // Gives the content area a new size: the surface is made again (white), the content view
    // takes the size and every view needs display.
    void setContentSize(Size size);
    double backingScaleFactor() const;

    bool acceptsMouseMovedEvents() const { return acceptsMouseMoved_; }
    void setAcceptsMouseMovedEvents(bool on) { acceptsMouseMoved_ = on; }

    // Becoming key posts kWindowDidBecomeKeyNotification (and the previous key window of the
    // process posts kWindowDidResignKeyNotification first).
    void makeKeyWindow();
    void resignKeyWindow();
    bool isKeyWindow() const;
    // Null ends the current responder's turn; a view that refuses stays out (false). The
    // current responder is asked to resign first (an editing text field ends its editing
    // with movement 0) and may keep its turn (false).
    bool makeFirstResponder(View* view);
    // The text view that edits the window's text fields, made on first use when `create`;
    // null otherwise. `forObject` is the field it is asked for (any field shares it). Defined
    // with the text widgets (TextField.cpp).
    TextView* fieldEditor(bool create, const View* forObject);
    View* firstResponder() const { return firstResponder_; }

    // Window points from and to global screen points.
    Point convertPointToScreen(Point windowPoint) const;
    Point convertPointFromScreen(Point screenPoint) const;

    // Dispatches `event` as described at the top; the event's window becomes this window.
    void post(Event event);

    // Draws every view that needs display; answers the number of views drawn.
    std::int32_t displayIfNeeded();
    // `windowRects` (window points) were just drawn by `drawn`: the views in front of it there
    // (its subviews, and the views after it) need display in them, so that they stay on top.
    void coverViewsInFront(const View& drawn, const std::vector<Rect>& windowRects);
    // When false (a test's choice), displayIfNeeded and the views' immediate display draw
    // nothing, as a window that is not on screen would.
    void setDisplays(bool on) { displays_ = on; }

    // The window's pixels: content width × backing scale by content height × backing scale,
    // 4 bytes a pixel, rows top to bottom; white until drawn.
    const std::vector<std::uint8_t>& surface() const { return surface_; }
    std::int32_t surfaceWidth() const { return surfaceWidth_; }
    std::int32_t surfaceHeight() const { return surfaceHeight_; }

    // The surface's areas drawn since the last call, in device pixels with the origin at the
    // top left as the surface's rows run, widened to whole pixels and cut to the surface; a
    // presenter sends these and nothing else. Taking them starts the record afresh.
    std::vector<Rect> takeDrawnDeviceRects();

    // Keys that went up the whole responder chain unhandled.
    const std::vector<Event>& keysPassedToHost() const { return unhandledKeys_; }

    // Removes the content view's subviews from the window.
    void close();

    // The deepest view under `windowPoint`, as a press there would find it; null outside.
    View* viewAt(Point windowPoint) const;

private:
    friend class View;
    void updateTracking(Point windowPoint, const Event& event);
    void resizeSurface();
    void takeUnhandled(const Event& event);
    // Records an area a view drew (window points) as device pixels.
    void noteDrawn(Rect windowRect);

    Rect contentRect_;
    Screen* screen_;
    View* content_ = nullptr;
    View* firstResponder_ = nullptr;
    View* mouseDownView_[3] = {};  // per button: left, right, other
    View* fieldEditor_ = nullptr;  // a TextView, held; made by fieldEditor(true, …)
    bool acceptsMouseMoved_ = false;
    bool displays_ = true;
    std::vector<std::uint8_t> surface_;
    std::int32_t surfaceWidth_ = 0;
    std::int32_t surfaceHeight_ = 0;
    std::vector<Event> unhandledKeys_;
    std::vector<Rect> drawnDeviceRects_;
};

}  // namespace gs::plat::appkit
