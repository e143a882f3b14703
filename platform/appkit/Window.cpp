#include "platform/appkit/Window.h"

#include "platform/graphics/Raster.h"
#include "platform/machine/MonotonicClock.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace gs::plat::appkit {

namespace {

// Drawn areas a window keeps apart before it merges them.
constexpr std::size_t kMaxDrawnDeviceRects = 64;

struct Monitor {
    std::uint64_t mask;
    MonitorHandler handler;
};

// Process-wide window-system state; the editor's thread only.
struct Desktop {
    Point mouse;
    std::uint32_t modifiers = 0;
    std::vector<std::unique_ptr<Monitor>> monitors;
    std::unordered_set<const View*> liveViews;
    Window* keyWindow = nullptr;
};

Desktop& desktop()
{
    static Desktop d;
    return d;
}

bool isMouseEvent(EventType t)
{
    switch (t) {
    case EventType::leftMouseDown:
    case EventType::leftMouseUp:
    case EventType::rightMouseDown:
    case EventType::rightMouseUp:
    case EventType::mouseMoved:
    case EventType::leftMouseDragged:
    case EventType::rightMouseDragged:
    case EventType::otherMouseDown:
    case EventType::otherMouseUp:
    case EventType::otherMouseDragged:
    case EventType::scrollWheel:
        return true;
    default:
        return false;
    }
}

// Keeps a view alive while an event handler runs: the handler may close the editor.
class Retained {
public:
    explicit Retained(View* v) : view(v)
    {
        if (view != nullptr) view->retain();
    }
    ~Retained()
    {
        if (view != nullptr) view->release();
    }
    Retained(const Retained&) = delete;
    Retained& operator=(const Retained&) = delete;

private:
    View* view;
};

void deliver(View& v, const Event& e)
{
    switch (e.type) {
    case EventType::leftMouseDown: v.mouseDown(e); break;
    case EventType::leftMouseUp: v.mouseUp(e); break;
    case EventType::leftMouseDragged: v.mouseDragged(e); break;
    case EventType::rightMouseDown: v.rightMouseDown(e); break;
    case EventType::rightMouseUp: v.rightMouseUp(e); break;
    case EventType::rightMouseDragged: v.rightMouseDragged(e); break;
    case EventType::otherMouseDown: v.otherMouseDown(e); break;
    case EventType::mouseMoved: v.mouseMoved(e); break;
    case EventType::mouseEntered: v.mouseEntered(e); break;
    case EventType::mouseExited: v.mouseExited(e); break;
    case EventType::scrollWheel: v.scrollWheel(e); break;
    case EventType::keyDown: v.keyDown(e); break;
    case EventType::flagsChanged: v.flagsChanged(e); break;
    default: break;
    }
}

template <typename F>
void forEachView(View* v, F&& f)
{
    if (v == nullptr) return;
    f(*v);
    // By copy: a visit may change the tree.
    const std::vector<View*> children = v->subviews();
    for (View* c : children) forEachView(c, f);
}

View* hitTest(View* v, Point inSuperview)
{
    if (!v->frame().contains(inSuperview)) return nullptr;
    const Point local{inSuperview.x - v->frame().x + v->bounds().x, inSuperview.y - v->frame().y + v->bounds().y};
    const std::vector<View*>& children = v->subviews();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (View* hit = hitTest(*it, local)) return hit;
    }
    return v;
}

}  // namespace

// --- geometry ------------------------------------------------------------------------------------

bool Rect::intersects(const Rect& r) const
{
    return !isEmpty() && !r.isEmpty() && x < r.maxX() && r.x < maxX() && y < r.maxY() && r.y < maxY();
}

Rect Rect::unionWith(const Rect& r) const
{
    if (r.isEmpty()) return *this;
    if (isEmpty()) return r;
    const double left = std::min(x, r.x), bottom = std::min(y, r.y);
    return {left, bottom, std::max(maxX(), r.maxX()) - left, std::max(maxY(), r.maxY()) - bottom};
}

Rect Rect::intersection(const Rect& r) const
{
    if (!intersects(r)) return {};
    const double left = std::max(x, r.x), bottom = std::max(y, r.y);
    return {left, bottom, std::min(maxX(), r.maxX()) - left, std::min(maxY(), r.maxY()) - bottom};
}

// --- pointer, modifiers, monitors ----------------------------------------------------------------

Point mouseLocation() { return desktop().mouse; }
void setMouseLocation(Point screenPoint) { desktop().mouse = screenPoint; }
std::uint32_t currentModifierFlags() { return desktop().modifiers; }
void setCurrentModifierFlags(std::uint32_t flags) { desktop().modifiers = flags; }

void* addLocalMonitorForEventsMatchingMask(std::uint64_t mask, MonitorHandler handler)
{
    auto monitor = std::make_unique<Monitor>(Monitor{mask, std::move(handler)});
    void* token = monitor.get();
    desktop().monitors.push_back(std::move(monitor));
    return token;
}

void removeMonitor(void* monitor)
{
    auto& all = desktop().monitors;
    std::erase_if(all, [monitor](const std::unique_ptr<Monitor>& m) { return m.get() == monitor; });
}

std::int32_t monitorCount() { return static_cast<std::int32_t>(desktop().monitors.size()); }

// --- notifications -------------------------------------------------------------------------------

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter centre;
    return centre;
}

void NotificationCenter::addObserver(const void* observer, std::string name, const void* object,
                                     std::function<void(const Notification&)> handler)
{
    registrations.push_back({observer, std::move(name), object, std::move(handler), nextSerial++});
}

void NotificationCenter::removeObserver(const void* observer)
{
    std::erase_if(registrations, [observer](const Registration& r) { return r.observer == observer; });
}

void NotificationCenter::post(const Notification& notification)
{
    // Each registration present when the post began is told once, unless removed meanwhile.
    const std::uint64_t last = nextSerial;
    std::uint64_t told = 0;
    for (;;) {
        auto next = std::find_if(registrations.begin(), registrations.end(), [&](const Registration& r) {
            return r.serial > told && r.serial < last && r.name == notification.name &&
                   (r.object == nullptr || r.object == notification.object);
        });
        if (next == registrations.end()) return;
        told = next->serial;
        const std::function<void(const Notification&)> handler = next->handler;
        handler(notification);
    }
}

std::int32_t NotificationCenter::observerCount(const void* observer) const
{
    return static_cast<std::int32_t>(
        std::count_if(registrations.begin(), registrations.end(), [observer](const Registration& r) { return r.observer == observer; }));
}

// --- screen --------------------------------------------------------------------------------------

Screen::Screen(Rect frame, Rect visibleFrame, double backingScaleFactor,
               std::shared_ptr<const graphics::ColourSpace> colourSpace)
    : frame_(frame), visibleFrame_(visibleFrame), scale_(backingScaleFactor > 0 ? backingScaleFactor : 1),
      colourSpace_(std::move(colourSpace))
{
}

// --- view ----------------------------------------------------------------------------------------

View::View(Rect frame) : frame_(frame), bounds_{0, 0, frame.width, frame.height}
{
    desktop().liveViews.insert(this);
}

View::~View()
{
    desktop().liveViews.erase(this);
    if (window_ != nullptr) {
        if (window_->firstResponder_ == this) window_->firstResponder_ = nullptr;
        for (View*& pressed : window_->mouseDownView_)
            if (pressed == this) pressed = nullptr;
    }
    const std::vector<View*> children = subviews_;
    subviews_.clear();
    for (View* c : children) {
        c->superview_ = nullptr;
        c->moveToWindow(nullptr);
        c->release();
    }
}

void View::retain() { ++references; }

void View::release()
{
    if (--references == 0) delete this;
}

View* View::fromHandle(void* handle)
{
    const auto& live = desktop().liveViews;
    return live.count(static_cast<const View*>(handle)) != 0 ? static_cast<View*>(handle) : nullptr;
}

void View::setFrame(Rect frame)
{
    frame_ = frame;
    bounds_.width = frame.width;
    bounds_.height = frame.height;
}

void View::setFrameSize(Size size) { View::setFrame({frame_.x, frame_.y, size.width, size.height}); }

void View::setBounds(Rect bounds) { bounds_ = bounds; }

void View::addSubview(View* view)
{
    if (view == nullptr || view == this) return;
    view->retain();
    if (view->superview_ != nullptr) view->removeFromSuperview();
    view->superview_ = this;
    subviews_.push_back(view);
    view->moveToWindow(window_);
    view->viewDidMoveToSuperview();
}

void View::removeFromSuperview()
{
    View* parent = superview_;
    if (parent == nullptr) return;
    // What the view covered shows what lies under it again at the next pass.
    if (window_ != nullptr) parent->setNeedsDisplayInRect(frame_);
    moveToWindow(nullptr);
    std::erase(parent->subviews_, this);
    superview_ = nullptr;
    viewDidMoveToSuperview();
    release();
}

void View::moveToWindow(Window* window)
{
    if (window_ == window) return;
    viewWillMoveToWindow(window);
    Window* old = window_;
    if (old != nullptr) {
        if (old->firstResponder_ == this) old->firstResponder_ = nullptr;
        for (View*& pressed : old->mouseDownView_)
            if (pressed == this) pressed = nullptr;
    }
    window_ = window;
    const std::vector<View*> children = subviews_;
    for (View* c : children) c->moveToWindow(window);
    viewDidMoveToWindow();
}

Point View::convertPointToWindow(Point p) const
{
    const View* v = this;
    while (v != nullptr) {
        p = {p.x - v->bounds_.x + v->frame_.x, p.y - v->bounds_.y + v->frame_.y};
        v = v->superview_;
    }
    return p;
}

Point View::convertPointFromWindow(Point p) const
{
    if (superview_ != nullptr) p = superview_->convertPointFromWindow(p);
    return {p.x - frame_.x + bounds_.x, p.y - frame_.y + bounds_.y};
}

Rect View::convertRectToWindow(Rect r) const
{
    const Point a = convertPointToWindow({r.x, r.y});
    return {a.x, a.y, r.width, r.height};
}

Rect View::convertRectToView(Rect r, const View* other) const
{
    const Rect w = convertRectToWindow(r);
    if (other == nullptr) return w;
    const Point a = other->convertPointFromWindow({w.x, w.y});
    return {a.x, a.y, w.width, w.height};
}

void View::setNeedsDisplayInRect(Rect rect)
{
    const Rect r = rect.intersection(bounds_);
    if (!r.isEmpty()) dirty_.push_back(r);
}

void View::setNeedsDisplay(bool needed)
{
    dirty_.clear();
    if (needed && !bounds_.isEmpty()) dirty_.push_back(bounds_);
}

void View::displayIfNeededInRectIgnoringOpacity(Rect rect)
{
    if (window_ == nullptr || !window_->displays_ || dirty_.empty()) return;
    std::vector<Rect> now, later;
    for (const Rect& d : dirty_) {
        const Rect part = d.intersection(rect);
        if (!part.isEmpty()) now.push_back(part);
        if (!(part == d)) later.push_back(d);
    }
    if (now.empty()) return;
    dirty_ = std::move(later);
    draw(now);
}

void View::draw(const std::vector<Rect>& rects)
{
    Window* w = window_;
    if (w == nullptr || w->surface_.empty()) return;
    auto context = graphics::Context::bitmap(w->surface_.data(), w->surfaceWidth_, w->surfaceHeight_, w->surfaceWidth_ * 4);
    if (context == nullptr) return;
    const double s = w->backingScaleFactor();
    const Point origin = convertPointToWindow({0, 0});
    context->translateCTM(origin.x * s, origin.y * s);
    context->scaleCTM(s, s);
    Rect all;
    for (const Rect& r : rects) all = all.unionWith(r);
    if (rects.size() == 1) {
        // One rectangle clips by its bounds alone, without a coverage mask over the surface,
        // so that whole-pixel fills inside it take the context's fast path.
        context->clipToRect({all.x, all.y, all.width, all.height});
    } else {
        context->beginPath();
        for (const Rect& r : rects) context->addRect({r.x, r.y, r.width, r.height});
        context->clipToPath();
    }
    for (const Rect& r : rects) w->noteDrawn(convertRectToWindow(r));
    beingDrawn_ = rects;
    currentContext_ = context.get();
    ++drawCount_;
    drawRect(all);
    currentContext_ = nullptr;
    beingDrawn_.clear();
    std::vector<Rect> inWindow;
    for (const Rect& r : rects) inWindow.push_back(convertRectToWindow(r));
    w->coverViewsInFront(*this, inWindow);
}

std::int32_t View::addTrackingRect(Rect rect, bool assumeInside)
{
    const std::int32_t tag = nextTrackingTag_++;
    tracking_.push_back({tag, rect, assumeInside});
    return tag;
}

void View::removeTrackingRect(std::int32_t tag)
{
    std::erase_if(tracking_, [tag](const Tracking& t) { return t.tag == tag; });
}

void View::drawRect(Rect) {}
void View::viewWillMoveToWindow(Window*) {}
void View::viewDidMoveToWindow() {}
void View::viewDidMoveToSuperview() {}
bool View::acceptsFirstResponder() { return false; }
bool View::resignFirstResponder() { return true; }
bool View::becomeFirstResponder() { return true; }
bool View::isOpaque() const { return false; }

void View::passOn(const Event& event)
{
    if (superview_ != nullptr) {
        Retained hold(superview_);
        deliver(*superview_, event);
    } else if (window_ != nullptr && event.type == EventType::keyDown) {
        window_->takeUnhandled(event);
    }
}

void View::mouseDown(const Event& e) { passOn(e); }
void View::mouseUp(const Event& e) { passOn(e); }
void View::mouseDragged(const Event& e) { passOn(e); }
void View::rightMouseDown(const Event& e) { passOn(e); }
void View::rightMouseUp(const Event& e) { passOn(e); }
void View::rightMouseDragged(const Event& e) { passOn(e); }
void View::otherMouseDown(const Event& e) { passOn(e); }
void View::mouseMoved(const Event& e) { passOn(e); }
void View::mouseEntered(const Event&) {}
void View::mouseExited(const Event&) {}
void View::scrollWheel(const Event& e) { passOn(e); }
void View::keyDown(const Event& e) { passOn(e); }
void View::flagsChanged(const Event& e) { passOn(e); }

// --- window --------------------------------------------------------------------------------------

Window::Window(Rect contentRect, Screen* screen) : contentRect_(contentRect), screen_(screen)
{
    content_ = new View({0, 0, contentRect.width, contentRect.height});
    content_->window_ = this;
    resizeSurface();
}

Window::~Window()
{
    if (desktop().keyWindow == this) desktop().keyWindow = nullptr;
    close();
    if (fieldEditor_ != nullptr) fieldEditor_->release();
    content_->window_ = nullptr;
    content_->release();
}

void Window::setScreen(Screen* screen)
{
    screen_ = screen;
    resizeSurface();
    forEachView(content_, [](View& v) { v.setNeedsDisplay(true); });
}

Rect Window::frame() const
{
    return {contentRect_.x, contentRect_.y, contentRect_.width, contentRect_.height + kTitleBarHeight};
}

void Window::setContentOrigin(Point origin)
{
    contentRect_.x = origin.x;
    contentRect_.y = origin.y;
}

double Window::backingScaleFactor() const { return screen_ != nullptr ? screen_->backingScaleFactor() : 1.0; }

void Window::makeKeyWindow()
{
    Window*& key = desktop().keyWindow;
    if (key == this) return;
    if (key != nullptr) key->resignKeyWindow();
    key = this;
    NotificationCenter::defaultCenter().post({kWindowDidBecomeKeyNotification, this});
}

void Window::resignKeyWindow()
{
    Window*& key = desktop().keyWindow;
    if (key != this) return;
    key = nullptr;
    NotificationCenter::defaultCenter().post({kWindowDidResignKeyNotification, this});
}

bool Window::isKeyWindow() const { return desktop().keyWindow == this; }

bool Window::makeFirstResponder(View* view)
{
    if (view == firstResponder_) return true;
    if (view != nullptr && (view->window_ != this || !view->acceptsFirstResponder())) return false;
    // Both stay alive while the old one resigns: ending an edit may close the editor.
    Retained holdNew(view);
    if (View* old = firstResponder_) {
        Retained holdOld(old);
        if (!old->resignFirstResponder()) return false;
        if (firstResponder_ == old) firstResponder_ = nullptr;
    }
    if (view != nullptr && (view->window_ != this || !view->becomeFirstResponder())) return false;
    firstResponder_ = view;
    return true;
}

Point Window::convertPointToScreen(Point p) const { return {p.x + contentRect_.x, p.y + contentRect_.y}; }

Point Window::convertPointFromScreen(Point p) const { return {p.x - contentRect_.x, p.y - contentRect_.y}; }

View* Window::viewAt(Point windowPoint) const { return hitTest(content_, windowPoint); }

void Window::updateTracking(Point windowPoint, const Event& event)
{
    forEachView(content_, [&](View& v) {
        if (View::fromHandle(&v) == nullptr) return;
        const Point local = v.convertPointFromWindow(windowPoint);
        for (std::size_t i = 0; i < v.tracking_.size(); ++i) {
            View::Tracking& t = v.tracking_[i];
            const bool inside = t.rect.contains(local);
            if (inside == t.inside) continue;
            t.inside = inside;
            Event crossing = event;
            crossing.type = inside ? EventType::mouseEntered : EventType::mouseExited;
            crossing.trackingTag = t.tag;
            Retained hold(&v);
            if (inside) v.mouseEntered(crossing);
            else v.mouseExited(crossing);
        }
    });
}

namespace {

// 0 left, 1 right, 2 other: the button a mouse event is about.
int buttonOf(EventType type)
{
    switch (type) {
    case EventType::rightMouseDown:
    case EventType::rightMouseDragged:
    case EventType::rightMouseUp:
        return 1;
    case EventType::otherMouseDown:
    case EventType::otherMouseDragged:
    case EventType::otherMouseUp:
        return 2;
    default:
        return 0;
    }
}

}  // namespace

void Window::post(Event event)
{
    event.window = this;
    if (event.timestamp == 0) event.timestamp = static_cast<double>(monotonicNanoseconds()) * 1e-9;
    if (isMouseEvent(event.type)) {
        setMouseLocation(convertPointToScreen(event.locationInWindow));
        setCurrentModifierFlags(event.modifierFlags);
    }
    // Monitors first; by token, since a handler may add or remove monitors.
    std::vector<void*> tokens;
    for (const auto& m : desktop().monitors) {
        if ((m->mask & eventMask(event.type)) != 0) tokens.push_back(m.get());
    }
    for (void* token : tokens) {
        auto& all = desktop().monitors;
        auto it = std::find_if(all.begin(), all.end(), [token](const std::unique_ptr<Monitor>& m) { return m.get() == token; });
        if (it == all.end()) continue;
        const MonitorHandler handler = (*it)->handler;
        if (handler(event) == nullptr) return;
    }

    View* target = nullptr;
    switch (event.type) {
    case EventType::leftMouseDown:
    case EventType::rightMouseDown:
    case EventType::otherMouseDown:
        updateTracking(event.locationInWindow, event);
        target = viewAt(event.locationInWindow);
        mouseDownView_[buttonOf(event.type)] = target;
        break;
    case EventType::leftMouseDragged:
    case EventType::rightMouseDragged:
    case EventType::otherMouseDragged:
        updateTracking(event.locationInWindow, event);
        target = mouseDownView_[buttonOf(event.type)];
        break;
    case EventType::leftMouseUp:
    case EventType::rightMouseUp:
    case EventType::otherMouseUp:
        // Each button's release goes to the view that got that button's press.
        target = mouseDownView_[buttonOf(event.type)];
        mouseDownView_[buttonOf(event.type)] = nullptr;
        break;
    case EventType::mouseMoved:
        updateTracking(event.locationInWindow, event);
        if (acceptsMouseMoved_) target = viewAt(event.locationInWindow);
        break;
    case EventType::scrollWheel:
        target = viewAt(event.locationInWindow);
        break;
    case EventType::keyDown:
    case EventType::flagsChanged:
        target = firstResponder_;
        if (target == nullptr && event.type == EventType::keyDown) takeUnhandled(event);
        break;
    default:
        break;
    }
    if (target == nullptr) return;
    Retained hold(target);
    const bool press = event.type == EventType::leftMouseDown || event.type == EventType::rightMouseDown ||
                       event.type == EventType::otherMouseDown;
    if (press && target != firstResponder_ && target->acceptsFirstResponder()) {
        // The previous responder's resigning may end an edit whose close removes views: the
        // press goes on only to a target still in this window.
        makeFirstResponder(target);
        if (target->window_ != this) return;
    }
    deliver(*target, event);
}

void Window::coverViewsInFront(const View& drawn, const std::vector<Rect>& windowRects)
{
    bool inFront = false;
    forEachView(content_, [&](View& v) {
        if (!inFront) {
            inFront = &v == &drawn;
            return;
        }
        const Rect frame = v.convertRectToWindow(v.bounds());
        for (const Rect& r : windowRects) {
            const Rect part = r.intersection(frame);
            if (part.isEmpty()) continue;
            const Point origin = v.convertPointFromWindow({part.x, part.y});
            v.setNeedsDisplayInRect({origin.x, origin.y, part.width, part.height});
        }
    });
}

std::int32_t Window::displayIfNeeded()
{
    if (!displays_) return 0;
    // In drawing order (each view before its subviews and the views after it), looked at as
    // the pass goes: a view drawn over covers what lies in front of it, which then draws too.
    std::vector<View*> due;
    forEachView(content_, [&](View& v) { due.push_back(&v); });
    std::int32_t drawn = 0;
    for (View* v : due) {
        if (View::fromHandle(v) == nullptr || v->window_ != this || !v->needsDisplay()) continue;
        Retained hold(v);
        const std::vector<Rect> rects = std::move(v->dirty_);
        v->dirty_.clear();
        v->draw(rects);
        ++drawn;
    }
    return drawn;
}

void Window::takeUnhandled(const Event& event) { unhandledKeys_.push_back(event); }

void Window::noteDrawn(Rect windowRect)
{
    const double s = backingScaleFactor();
    const double left = std::max(0.0, std::floor(windowRect.x * s));
    const double top = std::max(0.0, std::floor((contentRect_.height - windowRect.maxY()) * s));
    const double right = std::min(static_cast<double>(surfaceWidth_), std::ceil(windowRect.maxX() * s));
    const double bottom = std::min(static_cast<double>(surfaceHeight_), std::ceil((contentRect_.height - windowRect.y) * s));
    if (!(right > left && bottom > top)) return;
    const Rect drawn{left, top, right - left, bottom - top};
    // A window nobody shows never takes its record: past a few dozen areas they become the one
    // area around them all, which holds every pixel drawn.
    if (drawnDeviceRects_.size() >= kMaxDrawnDeviceRects) {
        Rect all = drawn;
        for (const Rect& r : drawnDeviceRects_) all = all.unionWith(r);
        drawnDeviceRects_.assign(1, all);
        return;
    }
    drawnDeviceRects_.push_back(drawn);
}

std::vector<Rect> Window::takeDrawnDeviceRects()
{
    std::vector<Rect> taken = std::move(drawnDeviceRects_);
    drawnDeviceRects_.clear();
    return taken;
}

void Window::setContentSize(Size size)
{
    contentRect_.width = size.width;
    contentRect_.height = size.height;
    resizeSurface();
    drawnDeviceRects_.clear();
    content_->setFrameSize(size);
    forEachView(content_, [](View& v) { v.setNeedsDisplay(true); });
}

void Window::close()
{
    const std::vector<View*> children = content_->subviews();
    for (View* c : children) c->removeFromSuperview();
}

void Window::resizeSurface()
{
    const double s = backingScaleFactor();
    surfaceWidth_ = static_cast<std::int32_t>(std::lround(std::max(0.0, contentRect_.width) * s));
    surfaceHeight_ = static_cast<std::int32_t>(std::lround(std::max(0.0, contentRect_.height) * s));
    surface_.assign(static_cast<std::size_t>(surfaceWidth_) * static_cast<std::size_t>(surfaceHeight_) * 4, 255);
}

}  // namespace gs::plat::appkit
