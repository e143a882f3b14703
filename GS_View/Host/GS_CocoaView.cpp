/*
 * Hosts the editor inside an AppKit view. It turns mouse, key, wheel and window-focus events into
 * view manager calls in the editor's top-down coordinates, and paints dirty regions through the
 * view manager. Editor points are flipped by windowHeight, which drawRect refreshes from the
 * frame; rectangles sent to AppKit are flipped by the frame height. In update mode 1,
 * flippedUpdateRegion collects and merges dirty rectangles in updateRects and drawRect paints from
 * them; other modes invalidate directly. Window observers and the outside-click monitor exist only
 * while the view is in a window, and an owned view manager and interface are deleted with the
 * view.
 */
#include "GS_View/Host/GS_CocoaView.h"

#include "GS_Files/GS_ModulePresetList.h"
#include "GS_View/GS_CG_Context.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_TextUtils.h"
#include "platform/graphics/Raster.h"

#include <algorithm>
#include <cmath>

namespace ui = gs::plat::appkit;

namespace {

// The pasteboard types the view takes drops of, in the order they are registered: file URL,
// preset, preset folder, MIDI file, WAVE file, folder, promised file URL.
const std::vector<std::string>& draggedTypes()
{
    static const std::vector<std::string> types = {
        "public.file-url",    "com.nolt.preset", "com.nolt.presetDir", "public.midi-audio",
        "com.microsoft.waveform-audio", "public.folder", "com.apple.pasteboard.promised-file-url",
    };
    return types;
}

// Controls hear these when the view enters a window.
constexpr std::uint32_t kControlTypeMask = 0x800;

// The modifier word of the editor: bit 0 Shift, 1 Control, 2 Option, 3 Command.
constexpr std::uint32_t kControlBit = 2;
// Both are masks of the modifier word above: Control is bit 1 (value 2), Shift is bit 0 (value 1).
constexpr std::uint32_t kShiftBit = 1;

// Key codes of the window system and the codes the editor gets for them.
struct KeyCodeMapping {
    std::uint16_t keyCode;
    std::int32_t editorKey;
};
constexpr KeyCodeMapping kKeyCodes[] = {
    {123, 28},  // left arrow
    {124, 29},  // right arrow
    {125, 31},  // down arrow
    {126, 30},  // up arrow
    {127, 8},
};
constexpr unsigned char kDeleteCharacter = 127;
constexpr unsigned char kBackspace = 8;
// The characters of a key go into this many bytes of Mac OS Roman; the first one counts.
constexpr std::size_t kKeyCharacterBytes = 6;

// Wheel deltas below one step in size become one step, away from zero.
float wholeStep(float v)
{
    // Example: 0.3 becomes 1 and -0.3 becomes -1; 2.5, -2.5 and 0 pass unchanged.
    if (v > 0) return std::max(1.0f, v);
    if (v > -1 && v < 0) return -1;
    return v;
}

double area(const GS_Rect& r) { return static_cast<double>(r.width) * static_cast<double>(r.height); }

// The smallest rectangle that holds both: (0,0,10,10) and (10,0,10,10) give (0,0,20,10).
GS_Rect boundingRect(const GS_Rect& a, const GS_Rect& b)
{
    const float left = std::min(a.x, b.x);
    const float top = std::min(a.y, b.y);
    const float right = std::max(a.x + a.width, b.x + b.width);
    const float bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

}  // namespace

GS_Quorivane_Coco2View::GS_Quorivane_Coco2View(ui::Rect frame) : ui::View(frame)
{
    setAutoresizingMask(0);
}

GS_Quorivane_Coco2View::~GS_Quorivane_Coco2View()
{
    // The window hooks call into the view: they go with it, whatever path it leaves by; so do
    // the promises it answers on the drag pasteboard.
    removeWindowHooks();
    forgetPromises();
    _removeListeners();
    // The view manager is torn down only when this view owns it: the interface's preset lists are
    // deleted first, then beforeDelete runs, then the manager itself is deleted.
    if (Cocoa_ViewMan != nullptr && isResponsibleToFreeViewMan) {
        if (Cocoa_ViewInterface != nullptr) Cocoa_ViewInterface->deleteModulePresetLists();
        Cocoa_ViewMan->beforeDelete();
        delete Cocoa_ViewMan;
    }
    Cocoa_ViewMan = nullptr;
    // An owned interface is deleted after the view manager.
    if (Cocoa_ViewInterface != nullptr && isResponsibleToFreeViewInterface) delete Cocoa_ViewInterface;
    Cocoa_ViewInterface = nullptr;
}

// --- life and embedding ----------------------------------------------------------------------

void GS_Quorivane_Coco2View::initFrame(const GS_Rect* rect)
{
    // Without a rectangle nothing is set, not even the drag types.
    if (rect == nullptr) return;
    setAutoresizingMask(0);
    setPostsFrameChangedNotifications(true);
    if (Cocoa_ViewMan != nullptr && Cocoa_ViewMan->isCocoa()) setlayerDrawingProperties();
    // The origin is always 0,0; only the rectangle's size is used.
    setFrame({0, 0, rect->width, rect->height});
    registerForDraggedTypes(draggedTypes());
}

void GS_Quorivane_Coco2View::embed(ui::View* hostView, const GS_Rect* rect)
{
    if (hostView == nullptr) {
        GS_STD::printf("GS_Quorivane_Coco2View::embed: no host view");
        return;
    }
    // The view is added first and sized afterwards by initFrame; a null rectangle leaves it added
    // but unsized.
    hostView->addSubview(this);
    hostView->setAutoresizesSubviews(true);
    initFrame(rect);
}

void GS_Quorivane_Coco2View::setViewMan(GS_Cocoa_ViewMan* viewMan, bool responsibleForFree)
{
    // The clipboard's items point at the controls of the view manager they came from.
    if (Cocoa_ViewMan != viewMan) mSessionCore.reset();
    // A previous manager this view owned is deleted when it is replaced; passing the same manager
    // again deletes nothing and only updates the ownership flag.
    if (Cocoa_ViewMan != nullptr && Cocoa_ViewMan != viewMan && isResponsibleToFreeViewMan) delete Cocoa_ViewMan;
    isResponsibleToFreeViewMan = responsibleForFree;
    Cocoa_ViewMan = viewMan;
}

void GS_Quorivane_Coco2View::setViewInterface(GS_View_Interface* viewInterface, bool responsibleForFree)
{
    // Only the pointer and the ownership flag change; an interface owned before is not deleted
    // here.
    Cocoa_ViewInterface = viewInterface;
    isResponsibleToFreeViewInterface = responsibleForFree;
}

// Used as the flip height until drawRect sets it from the frame again.
void GS_Quorivane_Coco2View::setResized(float height) { windowHeight = height; }

void GS_Quorivane_Coco2View::replaceTrackingRect()
{
    // mTrackingRect 0 means none is installed; the old rectangle is removed before a new one
    // covers the current bounds.
    if (mTrackingRect != 0) removeTrackingRect(mTrackingRect);
    mTrackingRect = addTrackingRect(bounds(), false);
}

void GS_Quorivane_Coco2View::setFrame(ui::Rect frame)
{
    ui::View::setFrame(frame);
    replaceTrackingRect();
    // A new frame drops the collected rectangles and queues the whole frame, clamped to its new
    // size.
    numUpdateRects = 0;
    GS_Rect whole{0, 0, static_cast<float>(frame.width), static_cast<float>(frame.height)};
    flippedUpdateRegion(&whole);
}

void GS_Quorivane_Coco2View::setBounds(ui::Rect bounds)
{
    ui::View::setBounds(bounds);
    replaceTrackingRect();
}

// Replaced, not added: the one made when the view last left a window would otherwise stay, and
// its entered and exited events would make the window keep sending moves after the pointer left.
void GS_Quorivane_Coco2View::viewDidMoveToWindow() { replaceTrackingRect(); }

void GS_Quorivane_Coco2View::removeWindowHooks()
{
    ui::NotificationCenter::defaultCenter().removeObserver(this);
    if (localMouseEventMonitor != nullptr) ui::removeMonitor(localMouseEventMonitor);
    localMouseEventMonitor = nullptr;
}

void GS_Quorivane_Coco2View::viewWillMoveToWindow(ui::Window* newWindow)
{
    // The tracking rectangle belongs to the window being left, so it is removed before the move;
    // viewDidMoveToWindow installs a new one.
    if (window() != nullptr && mTrackingRect != 0) {
        removeTrackingRect(mTrackingRect);
        mTrackingRect = 0;
    }
    ui::NotificationCenter& centre = ui::NotificationCenter::defaultCenter();
    // Observers are removed before they are added, so repeated moves into windows register each
    // notification once.
    centre.removeObserver(this);
    if (newWindow != nullptr) {
        centre.addObserver(this, ui::kWindowDidBecomeKeyNotification, nullptr,
                           [this](const ui::Notification& n) { windowDidBecomeKey(n); });
        centre.addObserver(this, ui::kWindowDidResignKeyNotification, nullptr,
                           [this](const ui::Notification& n) { windowDidResignKey(n); });
        // The monitor is made once and kept across moves between windows; it is removed only on
        // leaving every window, or in removeWindowHooks.
        if (localMouseEventMonitor == nullptr) {
            localMouseEventMonitor =
                ui::addLocalMonitorForEventsMatchingMask(kOutsideClickMask, [this](const ui::Event& event) {
                    // Only presses in this view's own window that land outside its bounds count;
                    // the event is always passed on unchanged.
                    if (event.window != nullptr && event.window == window() &&
                        !convertRectToWindow(bounds()).contains(event.locationInWindow))
                        mouseDownInWindowOutsideView(event);
                    return &event;
                });
        }
        // window() is still the old one here: null means the view enters a window from none, and
        // only then does an owned interface build its native connections.
        if (window() == nullptr && isResponsibleToFreeViewInterface && Cocoa_ViewInterface != nullptr)
            Cocoa_ViewInterface->buildNativeConnections();
        if (Cocoa_ViewMan != nullptr) {
            // A view that left a window gave its use of the product's record back.
            Cocoa_ViewMan->acquireInstanceRecord();
            if (GS_ViewControl* root = Cocoa_ViewMan->getRootControl())
                root->sendToHost(kControlTypeMask, GS_Message::kViewEnteredWindow, 0, nullptr);
        }
        return;
    }
    // On leaving every window the monitor goes, preferences are stored and an owned interface
    // drops its native connections, mirroring the entering branch.
    if (localMouseEventMonitor != nullptr) ui::removeMonitor(localMouseEventMonitor);
    localMouseEventMonitor = nullptr;
    if (Cocoa_ViewMan != nullptr) Cocoa_ViewMan->storePreferencesOnDetach();
    if (isResponsibleToFreeViewInterface && Cocoa_ViewInterface != nullptr)
        Cocoa_ViewInterface->removeNativeConnections();
}

void GS_Quorivane_Coco2View::removeFromSuperview()
{
    // Child windows close and the drop types are unregistered before the view leaves its
    // superview.
    closeAllChildren();
    unregisterDraggedTypes();
    ui::View::removeFromSuperview();
}

void GS_Quorivane_Coco2View::closeAllChildren()
{
    for (ui::Window* child : mOpenWindows) child->close();
    mOpenWindows.clear();
}

// --- events ----------------------------------------------------------------------------------

ui::Point GS_Quorivane_Coco2View::viewPoint(const ui::Event& event) const
{
    return convertPointFromWindow(event.locationInWindow);
}

vec2 GS_Quorivane_Coco2View::editorPoint(ui::Point p) const
{
    // Flips AppKit's bottom-up y into the editor's top-down y: with windowHeight 400, y 100
    // becomes 300.
    return {static_cast<float>(p.x), windowHeight - static_cast<float>(p.y)};
}

// Moves four bits, starting at bit 17 of the event's modifier flags, into bits 0..3 of the
// editor's modifier word.
std::uint32_t GS_Quorivane_Coco2View::modifierBits(const ui::Event& event) { return (event.modifierFlags >> 17) & 0xF; }

void GS_Quorivane_Coco2View::mouseDown(const ui::Event& event)
{
    // A press is ignored while the right button holds the gesture (currentMouseButton 2).
    if (Cocoa_ViewMan == nullptr || currentMouseButton == 2) return;
    currentMouseButton = 1;
    mouseDragType = 0;
    mDraggingSessionBegun = false;
    currentEvent = &event;
    const ui::Point p = viewPoint(event);
    const ui::Point s = ui::mouseLocation();
    mSessionCore.mMouseDownLocation = p;
    // The offset from view to screen coordinates at the press; mouseDragged subtracts it from the
    // live screen location.
    mouseLocDifference = {s.x - p.x, s.y - p.y};
    vec2 point = editorPoint(p);
    const std::uint32_t modifiers = modifierBits(event);
    // A double click without Control goes to the double-click handler only if the view manager
    // asks for it; otherwise it is handled as an ordinary press.
    if (event.clickCount >= 2 && (modifiers & kControlBit) == 0 && Cocoa_ViewMan->wantsDoubleClick(point, modifiers)) {
        // The gesture stays a left-button one that the view manager did not take: neither
        // the drags nor the release of this press reach it.
        Cocoa_ViewMan->handleDoubleClick(point, modifiers);
        currentEvent = nullptr;
        return;
    }
    // Only a press the view manager takes keeps the left button as the gesture's owner and lets
    // drags through; otherwise currentMouseButton goes back to 0.
    if (Cocoa_ViewMan->handleMouseDown(point, modifiers))
        mouseDragType = 1;
    else
        currentMouseButton = 0;
    currentEvent = nullptr;
    // kDragStartDelay in mouseDragged is measured from this press time.
    mSessionCore.mMouseDownEventTime = event.timestamp;
}

void GS_Quorivane_Coco2View::mouseDragged(const ui::Event& event)
{
    if (Cocoa_ViewMan == nullptr || currentMouseButton == 2 || mouseDragType != 1) return;
    const ui::Point p = viewPoint(event);
    // The pointer's screen location, not the event's: a window moved since the press keeps
    // the drag where the pointer is.
    const ui::Point s = ui::mouseLocation();
    const ui::Point q{s.x - mouseLocDifference.x, s.y - mouseLocDifference.y};
    vec2 point = editorPoint(q);
    const ui::Point down = mSessionCore.mMouseDownLocation;
    // A dragging session starts at most once per press, and only when the session core holds a
    // clipboard initiator in state 1. The pointer must also have moved at least
    // kDragStartDistance, counting x and y distance together, and kDragStartDelay must have passed
    // since the press.
    if (mSessionCore.mState == 1 && mSessionCore.mClipboard.mInitiator != nullptr && !mDraggingSessionBegun &&
        std::abs(p.x - down.x) + std::abs(p.y - down.y) >= kDragStartDistance &&
        event.timestamp - mSessionCore.mMouseDownEventTime >= kDragStartDelay)
        createDragSession(event, point);
    // The drag still goes to the view manager after a session has started.
    Cocoa_ViewMan->handleMouseDrag(point);
}

void GS_Quorivane_Coco2View::mouseUp(const ui::Event& event)
{
    if (Cocoa_ViewMan == nullptr) return;
    // A press that began a dragging session leaves the core to the session's end (and its
    // promises to whoever asks for them later).
    if (!mDraggingSessionBegun) mSessionCore.reset();
    // Only the left-button gesture ends here; a release after a press the view manager did not
    // take stops at this point.
    if (currentMouseButton != 1) return;
    vec2 point = editorPoint(viewPoint(event));
    if (mouseDragType == 1) Cocoa_ViewMan->handleMouseUp(point);
    mouseDragType = 0;
    currentMouseButton = 0;
}

void GS_Quorivane_Coco2View::rightMouseDown(const ui::Event& event)
{
    // Ignored while a left-button gesture is in progress.
    if (Cocoa_ViewMan == nullptr || currentMouseButton == 1) return;
    currentMouseButton = 2;
    currentEvent = &event;
    mouseDragType = 0;
    vec2 point = editorPoint(viewPoint(event));
    // A right click is a context click whether Control is held or not.
    if (Cocoa_ViewMan->handleMouseDown(point, modifierBits(event) | kControlBit))
        mouseDragType = 1;
    else
        currentMouseButton = 0;
    currentEvent = nullptr;
}

void GS_Quorivane_Coco2View::rightMouseDragged(const ui::Event& event)
{
    if (Cocoa_ViewMan == nullptr || currentMouseButton != 2 || mouseDragType != 1) return;
    vec2 point = editorPoint(viewPoint(event));
    Cocoa_ViewMan->handleMouseDrag(point);
}

void GS_Quorivane_Coco2View::rightMouseUp(const ui::Event& event)
{
    if (Cocoa_ViewMan == nullptr || currentMouseButton != 2) return;
    vec2 point = editorPoint(viewPoint(event));
    if (mouseDragType == 1) Cocoa_ViewMan->handleMouseUp(point);
    currentMouseButton = 0;
    mouseDragType = 0;
}

void GS_Quorivane_Coco2View::mouseMoved(const ui::Event& event)
{
    if (Cocoa_ViewMan == nullptr) return;
    // currentEvent points at the event only for the length of this call and is cleared before
    // returning.
    currentEvent = &event;
    const ui::Point p = viewPoint(event);
    const ui::Point s = ui::mouseLocation();
    mouseLocDifference = {s.x - p.x, s.y - p.y};
    Cocoa_ViewMan->handleMouseMove(editorPoint(p));
    currentEvent = nullptr;
}

void GS_Quorivane_Coco2View::mouseEntered(const ui::Event&)
{
    if (window() == nullptr) return;
    // The window's earlier setting is saved on entering and restored by mouseExited, so moved
    // events are asked for only while the pointer is over the view.
    mWasAcceptingMouseEvents = window()->acceptsMouseMovedEvents();
    window()->setAcceptsMouseMovedEvents(true);
}

void GS_Quorivane_Coco2View::mouseExited(const ui::Event&)
{
    if (window() != nullptr) window()->setAcceptsMouseMovedEvents(mWasAcceptingMouseEvents);
}

void GS_Quorivane_Coco2View::scrollWheel(const ui::Event& event)
{
    if (Cocoa_ViewMan == nullptr) return;
    const std::uint32_t modifiers = modifierBits(event);
    float delta = static_cast<float>(event.deltaY);
    // With Shift held, the horizontal delta is added to the vertical one.
    if ((modifiers & kShiftBit) != 0) delta += static_cast<float>(event.deltaX);
    if (!std::isfinite(delta)) {
        GS_STD::printf("scrollWheel: dropped a delta that is not a number");
        return;
    }
    // Only the preference value "YES" turns on rastered wheel steps; a missing preference counts
    // as off.
    const char* raster = Cocoa_ViewMan->getPreference("All", "MouseWheel Raster", 0);
    const bool rastered = raster != nullptr && std::string_view(raster) == "YES";
    const float test = rastered ? wholeStep(delta) : delta;
    // Example: unrastered, a delta of 0.1 is dropped; rastered, it passes and is sent as 1. A
    // delta of 0 is dropped either way, and any delta that passes is sent through wholeStep.
    if (std::abs(test) < 0.2f) return;
    vec2 point = editorPoint(viewPoint(event));
    Cocoa_ViewMan->handleMouseWheel(point, modifiers, wholeStep(delta));
}

void GS_Quorivane_Coco2View::keyDown(const ui::Event& event)
{
    if (Cocoa_ViewMan == nullptr) return;
    // Only the first byte of the Mac OS Roman text is used; a key with no character there gives 0
    // and falls back to the key-code table.
    const std::string roman = GS_STD::utf8ToCodePage(event.characters, GS_STD::kCodePageMacRoman, kKeyCharacterBytes);
    unsigned char key = roman.empty() ? 0 : static_cast<unsigned char>(roman[0]);
    if (key == 0) {
        for (const KeyCodeMapping& mapping : kKeyCodes)
            if (mapping.keyCode == event.keyCode) key = static_cast<unsigned char>(mapping.editorKey);
    }
    // The delete character reaches the editor as backspace.
    if (key == kDeleteCharacter) key = kBackspace;
    // Bytes 128..255 reach the view manager as negative values through the signed char; keys it
    // does not handle go on to the base view.
    if (!Cocoa_ViewMan->handleKeyEvent(static_cast<signed char>(key), modifierBits(event))) ui::View::keyDown(event);
}

void GS_Quorivane_Coco2View::mouseDownInWindowOutsideView(const ui::Event&) { windowLostKey(); }

void GS_Quorivane_Coco2View::windowLostKey()
{
    if (Cocoa_ViewMan == nullptr) return;
    Cocoa_ViewMan->setWindowIsKey(false);
    // What the user typed is kept: the field commits, as it does when it loses the focus
    // inside the view.
    if (Cocoa_ViewMan->isInPlaceTextInputOpen()) Cocoa_ViewMan->commitTextInput();
}

void GS_Quorivane_Coco2View::windowDidBecomeKey(const ui::Notification&)
{
    if (Cocoa_ViewMan == nullptr) return;
    Cocoa_ViewMan->setWindowIsKey(true);
    // Coming back from another application or window, presets may have been added or removed.
    GS_View_Interface* editor = Cocoa_ViewMan->getEditorInterface();
    if (ModulePresetList* list = editor != nullptr ? editor->findModulePresetList("Presets") : nullptr)
        list->rescanIfNeeded();
}

void GS_Quorivane_Coco2View::windowDidResignKey(const ui::Notification&) { windowLostKey(); }

// --- drawing ---------------------------------------------------------------------------------

ui::Rect GS_Quorivane_Coco2View::toViewRect(const GS_Rect& r) const
{
    // By the frame's height, not windowHeight: that one is only set at the first paint (or
    // by setResized after a resize), and a rectangle flipped by a stale height would miss
    // the view, so the view sized before its first paint would never draw.
    const double height = frame().height;
    // Example: frame height 400, r.y 100 and r.height 50 give a view y of 250.
    return {r.x, height - (static_cast<double>(r.y) + r.height), r.width, r.height};
}

GS_Rect GS_Quorivane_Coco2View::toEditorRect(ui::Rect r) const
{
    const float x = static_cast<float>(r.x);
    const float y = static_cast<float>(r.y);
    const float w = static_cast<float>(r.width);
    const float h = static_cast<float>(r.height);
    // The reverse flip by windowHeight: view y 250 and height 50 with windowHeight 400 give editor
    // y 100.
    return {x, windowHeight - (y + h), w, h};
}

ui::Rect GS_Quorivane_Coco2View::wholeFrame() const { return {0, 0, frame().width, frame().height}; }

void GS_Quorivane_Coco2View::paintEditorRegion(const GS_Rect& rect)
{
    // The graphics state is saved around the view manager's paint, so state it changes ends with
    // the region; without a current context it paints unwrapped.
    gs::plat::graphics::Context* native = currentContext();
    if (native != nullptr) native->saveGState();
    Cocoa_ViewMan->paintRegion(&rect);
    if (native != nullptr) native->restoreGState();
}

void GS_Quorivane_Coco2View::paintViewRegion(ui::Rect rect) { paintEditorRegion(toEditorRect(rect)); }

void GS_Quorivane_Coco2View::drawRect(ui::Rect dirty)
{
    redrawDebugCounter = 0;
    if (Cocoa_ViewMan == nullptr) return;
    // windowHeight is refreshed here, before any coordinate is converted for painting.
    windowHeight = static_cast<float>(frame().height);
    auto* context = dynamic_cast<GS_CG_Context*>(Cocoa_ViewMan->getContext());
    // A view manager whose context is not a GS_CG_Context paints nothing.
    if (context == nullptr) return;
    context->setCGContextRef(currentContext(), windowHeight,
                             window() != nullptr ? static_cast<float>(window()->backingScaleFactor()) : 1.0f);
    // Layout runs before any region is painted.
    Cocoa_ViewMan->runLayoutPass();

    std::vector<ui::Rect> list = getRectsBeingDrawn();
    const GS_Rect f = toEditorRect(dirty);
    const std::int32_t mode = Cocoa_ViewMan->updateViewUpdateMode();
    // In mode 1 with nothing collected, AppKit's list is replaced by the single dirty rectangle.
    if (mode == 1 && !list.empty() && numUpdateRects == 0) {
        GS_STD::printf("taking the big one. count = %d", static_cast<std::int32_t>(list.size()));
        list = {dirty};
    }
    // Outside mode 1 the dirty rectangle is painted as given, or the whole frame when it has zero
    // width.
    if (mode != 1) {
        numUpdateRects = 0;
        paintViewRegion(dirty.width == 0 ? wholeFrame() : dirty);
        return;
    }
    // Several rectangles from AppKit are painted one by one, and the collection is emptied.
    if (list.size() > 1) {
        for (const ui::Rect& r : list) paintViewRegion(r);
        numUpdateRects = 0;
        return;
    }
    // The collection is used only when each of the dirty rectangle's four edges lines up with an
    // edge of some collected rectangle; otherwise the dirty rectangle is painted whole.
    if (numUpdateRects >= 1 && numUpdateRects <= kMaxUpdateRects) {
        bool left = false, top = false, right = false, bottom = false;
        for (std::int32_t i = 0; i < numUpdateRects; ++i) {
            const GS_Rect& c = updateRects[i];
            left = left || f.x == c.x;
            top = top || f.y == c.y;
            right = right || f.x + f.width == c.x + c.width;
            bottom = bottom || f.y + f.height == c.y + c.height;
        }
        if (left && top && right && bottom) {
            // The first, then always the last remaining one.
            paintEditorRegion(updateRects[0]);
            for (std::int32_t i = numUpdateRects - 1; i >= 1; --i) paintEditorRegion(updateRects[i]);
            numUpdateRects = 0;
        } else {
            paintEditorRegion(f);
        }
        return;
    }
    // Reached when the collection count is outside 1..kMaxUpdateRects: one rectangle is painted, a
    // zero-width one as the whole frame.
    if (list.size() == 1) paintViewRegion(list[0].width == 0 ? wholeFrame() : list[0]);
    numUpdateRects = 0;
}

void GS_Quorivane_Coco2View::flippedUpdateRegion(GS_Rect* rect)
{
    if (Cocoa_ViewMan == nullptr || rect == nullptr) return;
    // The rectangle's size is clamped to the frame; its origin is left as given.
    rect->width = std::min(rect->width, static_cast<float>(frame().width));
    rect->height = std::min(rect->height, static_cast<float>(frame().height));
    if (Cocoa_ViewMan->updateViewUpdateMode() != 1) {
        setNeedsDisplayInRect(toViewRect(*rect));
        return;
    }
    // A full collection stops collecting: the count becomes kOverflowed and the whole frame is
    // invalidated.
    if (numUpdateRects >= kMaxUpdateRects) {
        numUpdateRects = kOverflowed;
        setNeedsDisplayInRect(wholeFrame());
        return;
    }
    for (std::int32_t i = 0; i < numUpdateRects; ++i) {
        GS_Rect merged = boundingRect(*rect, updateRects[i]);
        // Merged when the bounding box is at most 1.1 times the two areas together. (0,0,10,10)
        // and (10,0,10,10) give 200 against 220 and merge; (0,0,10,10) and (50,50,10,10) give 3600
        // and stay apart.
        if (1.1 * (area(*rect) + area(updateRects[i])) >= area(merged)) {
            // The partner's slot takes the last rectangle, then the merged one is offered again so
            // it can absorb further neighbours; each pass removes one entry, so the recursion
            // ends.
            updateRects[i] = updateRects[numUpdateRects - 1];
            --numUpdateRects;
            flippedUpdateRegion(&merged);
            return;
        }
    }
    updateRects[numUpdateRects++] = *rect;
    displayIfNeededInRectIgnoringOpacity(toViewRect(*rect));
    setNeedsDisplay(true);
}

void GS_Quorivane_Coco2View::doTimerBasedUpdate()
{
    if (Cocoa_ViewMan == nullptr) return;
    if (Cocoa_ViewMan->updateViewUpdateMode() != 1) {
        numUpdateRects = 0;
        return;
    }
    if (numUpdateRects == 0) return;
    // Every drawRect resets the counter, so after 100 timer ticks with rectangles pending and no
    // paint between them the message is logged once.
    if (++redrawDebugCounter == 100)
        GS_STD::printf("Looks like the rectangle collection aka optimized drawing does not work... switch to classic "
                       "rectangles?");
    // With layered rendering the timer asks for no display.
    if (!useLayeredRendering) setNeedsDisplay(true);
}

void GS_Quorivane_Coco2View::setlayerDrawingProperties()
{
    setWantsLayer(true);
    setLayerDrawsAsynchronously(true);
    setLayerOpaque(true);
    // The redraw policy is set to 1 only in update mode 0.
    if (Cocoa_ViewMan != nullptr && Cocoa_ViewMan->updateViewUpdateMode() == 0) setLayerContentsRedrawPolicy(1);
    useLayeredRendering = true;
}

vec2 GS_Quorivane_Coco2View::globalToLocal(ui::Point windowPoint) const
{
    // Window point to view point to editor point, taken relative to the view manager's origin,
    // unscaled by the inverse GUI scale and rounded. With scale 2, an editor point 101 past the
    // origin becomes 50.5 and rounds to 51.
    vec2 p = editorPoint(convertPointFromWindow(windowPoint));
    if (Cocoa_ViewMan != nullptr) {
        p = p - Cocoa_ViewMan->getViewOrigin();
        if (Cocoa_ViewMan->getGUIScale() != 1.0f) {
            const float inverse = Cocoa_ViewMan->getInverseGUIScale();
            p = {p.x * inverse, p.y * inverse};
        }
    }
    return {std::round(p.x), std::round(p.y)};
}

ui::Point GS_Quorivane_Coco2View::localToNSView(const vec2& point) const
{
    // The reverse of editorPoint's flip, with no origin or scale applied.
    return {point.x, static_cast<double>(windowHeight - point.y)};
}

ui::Size GS_Quorivane_Coco2View::viewSafeSize()
{
    ui::Window* w = window();
    // -1,-1 marks that there is no window, screen or content view to measure.
    if (w == nullptr || w->screen() == nullptr || w->contentView() == nullptr) return {-1, -1};
    const ui::Rect visible = w->screen()->visibleFrame();
    const ui::Rect windowFrame = w->frame();
    const ui::Rect view = convertRectToView({0, 0, frame().width, frame().height}, w->contentView());
    // The screen's visible size less the window's chrome around the view: visible 1440x875, window
    // 800x622 and view 800x600 give 1440x853.
    const float width = static_cast<float>(visible.width - (windowFrame.width - view.width));
    const float height = static_cast<float>(visible.height - (windowFrame.height - view.height));
    return {width, height};
}

// --- native text field, menus ----------------------------------------------------------------

void GS_Quorivane_Coco2View::parseTextInput(std::int32_t senderTag)
{
    if (Cocoa_ViewMan == nullptr) return;
    // Any other tag does nothing.
    switch (senderTag) {
    case kCancelTextInputTag: Cocoa_ViewMan->abortTextInput(true); break;
    case kCommitTextInputTag: Cocoa_ViewMan->commitTextInput(); break;
    case kApplySavePresetTag: Cocoa_ViewMan->endTextInput(); break;
    default: break;
    }
}

void GS_Quorivane_Coco2View::controlTextDidEndEditing(std::int32_t textMovement, std::int32_t& fieldTag)
{
    constexpr std::int32_t kOtherMovement = 0;
    constexpr std::int32_t kTabMovement = 17;
    // Only the two accepted movements end the input; any other leaves the field as it is.
    if (Cocoa_ViewMan == nullptr || (textMovement != kOtherMovement && textMovement != kTabMovement)) return;
    // A field with tag 0 commits.
    if (fieldTag == 0) fieldTag = kCommitTextInputTag;
    parseTextInput(fieldTag);
}

bool GS_Quorivane_Coco2View::doCommandBySelector(std::string_view selector, std::int32_t& controlTag,
                                                 ui::Window* controlWindow)
{
    if (selector == "insertNewline:") {
        controlTag = kCommitTextInputTag;
    } else if (selector == "insertTab:") {
        controlTag = kCommitTextInputTag;
        if (controlWindow != nullptr) controlWindow->makeFirstResponder(nullptr);
    } else if (selector == "cancelOperation:") {
        controlTag = kCancelTextInputTag;
        if (controlWindow != nullptr) controlWindow->makeFirstResponder(nullptr);
    }
    // Always false, after setting the tag for the three handled selectors; any other selector
    // leaves controlTag unchanged.
    return false;
}

std::int32_t GS_Quorivane_Coco2View::getMenuResult()
{
    // Read and clear: a second call returns 0 until a new result is set.
    const std::int32_t result = menuResult;
    menuResult = 0;
    return result;
}

// --- the Audio Unit's parameter listener -----------------------------------------------------

void GS_Quorivane_Coco2View::_removeListeners()
{
    if (mParameterListener == nullptr) return;
    // The dispose function is called on the listener if one was set; both are then cleared, so a
    // second call returns at once.
    if (mListenerDispose != nullptr) mListenerDispose(mParameterListener);
    mParameterListener = nullptr;
    mListenerDispose = nullptr;
}
