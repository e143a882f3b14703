#pragma once
// GS_Quorivane_Coco2View: the one view the whole editor lives in, under every host interface.
// It owns nothing of the editor's drawing or controls. It binds a GS_Cocoa_ViewMan and a
// GS_View_Interface, turns the window system's events into calls on the view manager,
// collects the dirty rectangles the view manager reports and paints them through the view
// manager into the window's current graphics context.
//
// Coordinates: view points have their origin at the bottom left (the view is not flipped);
// editor coordinates have it at the top left with y growing downwards: a view point (x, y)
// becomes (x, windowHeight - y). Control coordinates further subtract the view manager's view
// origin and divide by the GUI scale (globalToLocal).
//
// Update mode (GS_Cocoa_ViewMan::updateViewUpdateMode, asked again at every use): 0, the
// window system schedules the dirty rectangles and the view only forwards them; 1, the view
// collects and merges up to 32 of them itself and paints them one by one.
//
// Embedding: whoever keeps the view manager binds it (setViewMan) before embed, because
// initFrame asks it for the update mode, and fills the rectangle through
// GS_Cocoa_ViewMan::setUpGUI first, because the view takes its size from it. Before deleting
// the view manager or releasing the view it unbinds both (setViewMan(nullptr, false),
// setViewInterface(nullptr, false)) and removes the view from its superview.
//
// THREADS: the host's main thread only (events, notifications, the local event monitor, the
// view manager's timer, drawing). Nothing here locks.

#include "GS_View/Host/GS_Cocoa_ViewMan.h"
#include "GS_View/GS_DragDrop.h"
#include "GS_View/GS_Geometry.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "platform/appkit/Dragging.h"
#include "platform/appkit/Window.h"
#include "platform/au/AUHosting.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class GS_View_Interface;

// The view's side of the one drag it takes part in: the shared session state plus what the
// view keeps of the press that may start an outgoing drag and of the files it offered.
class SessionCoreCocoa : public GS_DragDrop::SessionCore {
public:
    gs::plat::appkit::Point mMouseDownLocation;  // view points of the last left press
    double mMouseDownEventTime = 0;              // its time stamp, seconds
    // The paths of the last path item (not a promise) of the outgoing drag.
    std::vector<std::filesystem::path> mLocalPathsInClipboard;
    // A drop was performed on this view during the current drag.
    bool mPathsDroppedOnTarget = false;
    // The source that armed the outgoing drag (not owned); kept past reset for the drag's end.
    GS_Clipboard::Initiator* mInitiatorCache = nullptr;
};

// Drag operations between the editor's flags (GS_DragDrop::Operation) and the window
// system's: only Generic, Move, Copy and Link are translated; every set the view reports to
// the window system also holds Private.
namespace GS_DragOperations {
std::uint32_t toPlatform(std::int32_t flags);
std::int32_t fromPlatform(std::uint32_t operations);
}  // namespace GS_DragOperations

class GS_Quorivane_Coco2View : public gs::plat::appkit::View,
                               public GS_CocoaHostView,
                               public gs::plat::appkit::DraggingDestination,
                               public gs::plat::appkit::DraggingSource,
                               public gs::plat::appkit::PasteboardItemDataProvider {
public:
    // Tags of the native widgets' actions (parseTextInput).
    static constexpr std::int32_t kCancelTextInputTag = 1;
    static constexpr std::int32_t kCommitTextInputTag = 2;
    static constexpr std::int32_t kApplySavePresetTag = 4;
    // Dirty rectangles kept in update mode 1; the count kOverflowed marks an overflowed
    // collection, which is redrawn as a whole.
    static constexpr std::int32_t kMaxUpdateRects = 32;
    static constexpr std::int32_t kOverflowed = 33;
    // The mouse-down types the local monitor watches: left, right and other.
    static constexpr std::uint64_t kOutsideClickMask = 0x200000A;
    // A press arms an outgoing drag that starts once the pointer has moved this far (points,
    // horizontal plus vertical) and this long (seconds) after the press.
    static constexpr double kDragStartDistance = 10;
    static constexpr double kDragStartDelay = 0.25;

    // initWithFrame: no autoresizing, nothing bound, no open windows.
    explicit GS_Quorivane_Coco2View(gs::plat::appkit::Rect frame);

    // --- life and embedding ---------------------------------------------------------------
    // Sizes the view to the rectangle's width and height at (0, 0) (the origin is not used),
    // sets up layer drawing and registers the drag types.
    void initFrame(const GS_Rect* rect);
    // Adds the view to `hostView`, which then resizes its subviews, and sizes it (initFrame).
    void embed(gs::plat::appkit::View* hostView, const GS_Rect* rect);
    // A bound view manager that the view is responsible for is deleted when another replaces
    // it (without beforeDelete).
    void setViewMan(GS_Cocoa_ViewMan* viewMan, bool responsibleForFree);
    // Never deletes the interface bound before.
    void setViewInterface(GS_View_Interface* viewInterface, bool responsibleForFree);
    // The view's new height, after its frame changed.
    void setResized(float height);
    void setFrame(gs::plat::appkit::Rect frame) override;
    void setBounds(gs::plat::appkit::Rect bounds) override;
    void viewWillMoveToWindow(gs::plat::appkit::Window* newWindow) override;
    void viewDidMoveToWindow() override;
    // Closes the open windows and unregisters the drag types first; may delete the view.
    void removeFromSuperview() override;
    // Closes and forgets every window in openWindows().
    void closeAllChildren();
    // Windows an embedder opened for the view (not owned); closeAllChildren closes them.
    std::vector<gs::plat::appkit::Window*>& openWindows() { return mOpenWindows; }

    // --- answers to the window system ------------------------------------------------------
    bool acceptsFirstResponder() override { return true; }
    bool isOpaque() const override { return true; }
    // Modifier changes alone are swallowed.
    void flagsChanged(const gs::plat::appkit::Event&) override {}

    // --- events (nothing happens while no view manager is bound, except entered/exited) ----
    void mouseDown(const gs::plat::appkit::Event& event) override;
    void mouseDragged(const gs::plat::appkit::Event& event) override;
    void mouseUp(const gs::plat::appkit::Event& event) override;
    void rightMouseDown(const gs::plat::appkit::Event& event) override;
    void rightMouseDragged(const gs::plat::appkit::Event& event) override;
    void rightMouseUp(const gs::plat::appkit::Event& event) override;
    void mouseMoved(const gs::plat::appkit::Event& event) override;
    void mouseEntered(const gs::plat::appkit::Event& event) override;
    void mouseExited(const gs::plat::appkit::Event& event) override;
    void scrollWheel(const gs::plat::appkit::Event& event) override;
    // A key the view manager does not take goes up the responder chain to the host.
    void keyDown(const gs::plat::appkit::Event& event) override;
    // A press in the view's window outside the view (from the local monitor), and the
    // resignation of any key window: the window is no longer key, and an open in-place text
    // input commits what was typed.
    void mouseDownInWindowOutsideView(const gs::plat::appkit::Event& event);
    // Any window became key: the editor's window is key, and the "Presets" list looks at the
    // disk again.
    void windowDidBecomeKey(const gs::plat::appkit::Notification& notification);
    void windowDidResignKey(const gs::plat::appkit::Notification& notification);

    // --- drawing and coordinates -----------------------------------------------------------
    void drawRect(gs::plat::appkit::Rect dirty) override;
    gs::plat::appkit::Window* hostWindow() const override { return window(); }
    gs::plat::appkit::View* hostNativeView() override { return this; }
    void flippedUpdateRegion(GS_Rect* rect) override;
    void doTimerBasedUpdate() override;
    gs::plat::appkit::Size viewSafeSize() override;
    void setlayerDrawingProperties();
    // A window point in control coordinates (rounded to whole numbers).
    vec2 globalToLocal(gs::plat::appkit::Point windowPoint) const;
    // An editor point in view points; no origin or scale is applied.
    gs::plat::appkit::Point localToNSView(const vec2& point) const;

    // --- native text field, menus and pasteboard text ----------------------------------------
    // The action of the native text field and of dialog buttons, by the sender's tag: 1
    // cancels the open text input, 2 commits it, 4 applies the save-preset dialog.
    void parseTextInput(std::int32_t senderTag) override;
    // The native field ended editing by `textMovement` (0 other, such as loss of focus; 17
    // Tab): its tag becomes 2 when it is still 0, and the field's action follows.
    void controlTextDidEndEditing(std::int32_t textMovement, std::int32_t& fieldTag) override;
    // The field's editor asks about a command: Return and Tab commit, Escape cancels; Tab and
    // Escape also end the window's first responder. Always false: the window system's own
    // handling follows.
    bool doCommandBySelector(std::string_view selector, std::int32_t& controlTag,
                             gs::plat::appkit::Window* controlWindow) override;
    // The action of every native menu entry.
    void parseMenu(std::int32_t entryTag) override { menuResult = entryTag; }
    // The tag chosen last (0: none), reset to 0.
    std::int32_t getMenuResult() override;
    // The mouse event being passed to the view manager; null at other times.
    const gs::plat::appkit::Event* getCurrentEvent() const override { return currentEvent; }
    const std::string& clipboardText() const { return mClipboardText; }
    void setClipboardText(std::string text) { mClipboardText = std::move(text); }

    // --- the Audio Unit's parameter listener -------------------------------------------------
    // Binds the Audio Unit `unit`, once per view: the view's own listener, the unit's
    // description, a GS_CocoaViewInterface and a GS_Cocoa_ViewMan that the view owns, the
    // editor built and the view sized to it, then the unit's present preset. Defined with the
    // Audio Unit wrappers (GS_CocoaViewAU.cpp). A view that already has an editor (bound by
    // setAU or an embedder) refuses another unit with a log line. [main thread]
    void setAU(gs::auk::AudioUnit unit);
    // A listener on the calling thread's run loop (every 0.1 s) with the view as reference; no
    // parameter is added to it, since the bridge keeps its own.
    void _addListeners();
    // Logs "ParamID %d Value %f".
    void _parameterListener(const gs::auk::AudioUnitParameter& parameter, float value);
    // Nothing: the bridge's listeners keep the controls in step.
    void _synchronizeUIWithParameterValues() {}
    // Disposes of the listener, when there is one.
    void _removeListeners();

    // --- state, for the embedders and tests ---------------------------------------------------
    GS_Cocoa_ViewMan* getViewMan() const { return Cocoa_ViewMan; }
    GS_View_Interface* getViewInterface() const { return Cocoa_ViewInterface; }
    std::int32_t getCurrentMouseButton() const { return currentMouseButton; }
    std::uint32_t getMouseDragType() const { return mouseDragType; }
    float getWindowHeight() const { return windowHeight; }
    std::int32_t getNumUpdateRects() const { return numUpdateRects; }
    const GS_Rect& getUpdateRect(std::int32_t i) const { return updateRects[i]; }
    std::int32_t getRedrawDebugCounter() const { return redrawDebugCounter; }
    bool isLayerRendered() const { return useLayeredRendering; }
    bool hasLocalMouseMonitor() const { return localMouseEventMonitor != nullptr; }
    SessionCoreCocoa& getSessionCore() { return mSessionCore; }

    // --- drag and drop (GS_CocoaViewDrag.cpp) ----------------------------------------------------
    // Every one of these is a window-system callback: an exception raised by an item or a
    // control is caught here, logged as "Exception:<what>", and the neutral answer given (no
    // drag begins, no operation, no drop, no promised names).
    //
    // A control arms an outgoing drag (GS_Cocoa_ViewMan::startDragSession): the clipboard is
    // cleared and takes the initiator, the point is kept, the state becomes 1. Answers the
    // view's core.
    GS_DragDrop::SessionCore* setInitiator(GS_Clipboard::Initiator* initiator, const vec2* point) override;
    // The dragging item of a promise item, and those of a path item (one per URL, in order).
    // Each is named by the source's drag image text, else by the promise's "DropName" or the
    // URL's file name.
    gs::plat::appkit::DraggingItem draggingItemForPromise(const GS_Clipboard::Item& item,
                                                          std::shared_ptr<gs::plat::appkit::PasteboardItem> pasteboardItem,
                                                          const gs::plat::appkit::Event& event);
    std::vector<gs::plat::appkit::DraggingItem> draggingItemsForURLs(const GS_Clipboard::Item& item,
                                                                     const std::vector<std::string>& urls,
                                                                     const gs::plat::appkit::Event& event);
    // One dragging item over `writer` at the view point `point`: the icon (when there is one)
    // and the name on a grey rounded plate beside it.
    gs::plat::appkit::DraggingItem draggingItemForPasteboardItem(std::shared_ptr<gs::plat::appkit::PasteboardItem> writer,
                                                                 const std::string& name,
                                                                 std::shared_ptr<gs::plat::appkit::Image> icon,
                                                                 gs::plat::appkit::Point point);
    // The frame of such an item: the icon and the label plate (label width + 4) side by side.
    static gs::plat::appkit::Rect dragImageFrame(gs::plat::appkit::Point point, gs::plat::appkit::Size icon,
                                                 gs::plat::appkit::Size label);
    // Writes the files of the last promise item of the current session into `destination`
    // and answers their names; none without a promise item.
    std::vector<std::string> namesOfPromisedFilesDroppedAtDestination(const std::filesystem::path& destination);
    // Shows the not-allowed cursor for an empty operation set and takes it away for any other.
    void updateCursorImageFor(std::uint32_t operations);

    std::uint32_t sourceOperationMaskForDraggingContext(gs::plat::appkit::DraggingSession& session,
                                                        gs::plat::appkit::DraggingContext context) override;
    void draggingSessionEndedAt(gs::plat::appkit::DraggingSession& session, gs::plat::appkit::Point screenPoint,
                                std::uint32_t operation) override;
    void provideDataForType(gs::plat::appkit::Pasteboard& pasteboard, gs::plat::appkit::PasteboardItem& item,
                            const std::string& type) override;
    void pasteboardFinishedWithDataProvider(gs::plat::appkit::Pasteboard& pasteboard) override;
    std::uint32_t draggingEntered(gs::plat::appkit::DraggingInfo& info) override;
    std::uint32_t draggingUpdated(gs::plat::appkit::DraggingInfo& info) override;
    void draggingExited(gs::plat::appkit::DraggingInfo& info) override;
    bool wantsPeriodicDraggingUpdates() override { return true; }
    bool prepareForDragOperation(gs::plat::appkit::DraggingInfo& info) override;
    bool performDragOperation(gs::plat::appkit::DraggingInfo& info) override;
    void concludeDragOperation(gs::plat::appkit::DraggingInfo&) override {}
    void draggingEnded(gs::plat::appkit::DraggingInfo& info) override;

protected:
    // dealloc: the listener goes; a view manager and a view interface the view is
    // responsible for are deleted (the editor's preset lists and beforeDelete first).
    ~GS_Quorivane_Coco2View() override;

    // Begins the outgoing dragging session of the armed drag; called by mouseDragged once the
    // pointer has moved far enough for long enough. The initiator fills the clipboard; path
    // items become file URLs, promise items pasteboard items this view answers; bytes and
    // text stay behind. Nothing begins when an item fails or nothing can be dragged.
    virtual void createDragSession(const gs::plat::appkit::Event& event, const vec2& mousePoint);

private:
    // The event's window location in view points, and in editor coordinates.
    gs::plat::appkit::Point viewPoint(const gs::plat::appkit::Event& event) const;
    vec2 editorPoint(gs::plat::appkit::Point viewPoint) const;
    static std::uint32_t modifierBits(const gs::plat::appkit::Event& event);
    // A dirty rectangle in editor coordinates as view points (by the frame's height), and a
    // view rectangle in editor coordinates (by windowHeight, as every point the view manager
    // gets).
    gs::plat::appkit::Rect toViewRect(const GS_Rect& rect) const;
    GS_Rect toEditorRect(gs::plat::appkit::Rect rect) const;
    // One region in editor coordinates, with the graphics state saved around it.
    void paintEditorRegion(const GS_Rect& rect);
    void paintViewRegion(gs::plat::appkit::Rect rect);
    gs::plat::appkit::Rect wholeFrame() const;
    void replaceTrackingRect();
    void removeWindowHooks();
    // The editor's window is no longer key; an open in-place text input commits.
    void windowLostKey();
    // Drags: the position and modifiers of a drag over the view; the message-61 broadcast of
    // a changed drop text; the view manager's current session (null without one).
    void takeDragPosition(const gs::plat::appkit::DraggingInfo& info);
    void broadcastDropText();
    GS_DragDrop::Session* currentDragSession() const;
    // Where the drag image of path `index` of `item` starts: its "PathItemPositions" entry,
    // else the event's location, in view points.
    gs::plat::appkit::Point dragImagePosition(const GS_Clipboard::Item& item, std::size_t index,
                                              const gs::plat::appkit::Event& event) const;
    std::shared_ptr<gs::plat::appkit::Image> iconImage(const GS_Clipboard::DragImageInfo& info) const;
    // The outgoing drag is over; the promise items stay for a receiver that asks later.
    void endOutgoingDrag();
    // Drops the drag pasteboard's items this view answers for and the dragging session it
    // began (the view is going).
    void forgetPromises();

    void* mAU = nullptr;                // the Audio Unit bound by setAU; none under VST
    void* mParameterListener = nullptr;  // the Audio Unit's parameter listener
    void (*mListenerDispose)(void* listener) = nullptr;  // how that listener goes, set with it
    bool isResponsibleToFreeViewMan = false;
    bool isResponsibleToFreeViewInterface = false;
    GS_Cocoa_ViewMan* Cocoa_ViewMan = nullptr;
    GS_View_Interface* Cocoa_ViewInterface = nullptr;
    GS_ProcessDescription ProcessDescription{};
    std::uint32_t mouseDragType = 0;  // 1 while the view manager took the current press
    float windowHeight = 0;
    const gs::plat::appkit::Event* currentEvent = nullptr;
    std::int32_t menuResult = 0;
    std::int32_t currentMouseButton = 0;  // 0 none, 1 left-button gesture, 2 right-button gesture
    std::string mClipboardText;
    void* localMouseEventMonitor = nullptr;
    gs::plat::appkit::Point mouseLocDifference;  // screen location minus view point of the last press or move
    bool mWasAcceptingMouseEvents = false;
    std::int32_t mTrackingRect = 0;
    SessionCoreCocoa mSessionCore;
    bool mDraggingSessionBegun = false;  // the current press began a dragging session
    std::vector<gs::plat::appkit::Window*> mOpenWindows;
    GS_Rect updateRects[kMaxUpdateRects] = {};
    std::int32_t numUpdateRects = 0;
    std::int32_t redrawDebugCounter = 0;
    bool useLayeredRendering = false;
};

// The Audio Unit host's factory of the view, found by the class name property 31 reports.
class GS_Quorivane_Coco2ViewFactory : public gs::auk::AUCocoaUIBase {
public:
    gs::auk::UInt32 interfaceVersion() override;  // 0
    gs::plat::CFStringRef description() override;  // "nolt Cocoa View"
    // A view of 480 x 480 bound to `unit` (setAU), whatever size is asked for; the caller takes
    // its one reference. Null, with a log line, without a unit.
    gs::plat::appkit::View* uiViewForAudioUnit(gs::auk::AudioUnit unit,
                                               const gs::plat::appkit::Size& preferredSize) override;
    // Registers the process's one factory under that class name (again: nothing changes).
    static void registerFactory();
};
