#pragma once
// The VST 3 plug view of one controller, which is also its editor bridge. The host attaches
// it to a parent view; attaching builds the host view (GS_Quorivane_Coco2View) and its view
// manager, which binds this bridge and builds the editor from the product's GUI Script;
// removing tears both down again and keeps the bridge for the next attach. The object lives by
// reference counting; the controller keeps one reference, so every createView hands out the
// same object.
//
// Parent views: our own headless views ("NSView"), and a Linux host's X11 window
// ("X11EmbedWindowID"). Any other handle is refused before anything is built. In a host's X11
// window the editor runs only on the host's GUI thread: the view asks the host's frame for its
// run loop and registers a timer at the editor's frame rate that pumps this thread's RunLoop
// (the editor's own frame timer among its timers); a host without a run loop gets a refusal,
// never an editor that would freeze. The editor is built into a headless window of the view's
// own, which a presenter shows in the host's window. The view also offers IHeadlessSnapshot:
// it can attach itself to a headless window of its own and write what it shows as a PNG; and
// IEditorSettled: whether the attached editor shows what it will show until something changes.
//
// Controls move parameters through view_setParameter, which sets the engine and tells the host
// through the controller's component handler (performEdit between beginEdit and endEdit of the
// control's gesture). Host and engine changes come back through extern_setParameter while the
// view is attached.
//
// Every IPlugView, IHeadlessSnapshot and IEditorSettled call runs inside GS_guardEntry: what it
// throws is logged and answered kResultFalse (removed: kResultOk).
//
// THREADS: the IPlugView calls, attaching, removing and every editor operation run on the
// host's main thread. extern_setParameter and presentPresetChanged may also arrive on the
// audio thread (process): there they only raise the bridge's atomic flags, which the editor's
// next tick serves, and they allocate, lock and log nothing. Removing waits until such a call
// that is already inside has left, so the editor never goes while the audio thread reads its
// tables. Reference counts are atomic.

#include "GS_VST3/GS_Base_View_Interface.h"
#include "GS_View/GS_Geometry.h"
#include "GS_View/GS_HostCallDoor.h"
#include "platform/vst3/PlugView.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class GS_VST3_Processor;
class GS_Quorivane_Coco2View;
class GS_Cocoa_ViewMan;
namespace gs::vst3 {
class IComponentHandler;
class IRunLoop;
class ITimerHandler;
}
namespace gs::plat::appkit {
class X11Embedding;
class Screen;
class View;
class Window;
}

class GS_VST3_ViewInterface : public gs::vst3::IPlugView,
                              public GS_Base_View_Interface,
                              public gs::vst3::IHeadlessSnapshot,
                              public gs::vst3::IEditorSettled {
public:
    static constexpr std::int32_t kDefaultWidth = 1200;
    static constexpr std::int32_t kDefaultHeight = 600;
    // The host view's size before the editor sizes it.
    static constexpr double kInitialViewSize = 480;

    // A view of `controller` (and its engine), one reference, not attached, editor rectangle
    // (0, 0, 1200, 600); logs its construction. [main thread]
    explicit GS_VST3_ViewInterface(GS_VST3_Processor* controller);

    // --- FUnknown ---------------------------------------------------------------------------
    // FUnknown, IPlugView, IHeadlessSnapshot and IEditorSettled. [main thread]
    gs::vst3::tresult queryInterface(const gs::vst3::TUID iid, void** object) override;
    // Atomic counts; at zero the view is removed, the frame released and the object deleted.
    // [any thread]
    gs::vst3::uint32 addRef() override;
    gs::vst3::uint32 release() override;

    // --- IPlugView [main thread] ------------------------------------------------------------
    // kResultTrue for "NSView" and "X11EmbedWindowID".
    gs::vst3::tresult isPlatformTypeSupported(gs::vst3::FIDString type) override;
    // Builds host view, view manager and editor into `parent` and sizes the host's frame to
    // the editor. For "X11EmbedWindowID" `parent` is the host's window id; the editor goes into
    // a headless window of the view's own and the host's run loop (asked of the frame) gets
    // the frame-rate timer. kResultFalse, with a log line and nothing built, for another
    // platform type, a parent that is not one of our live views (or window id 0), while
    // attached already, without engine, or, for an X11 window, without a frame that offers a
    // run loop or when the loop refuses the timer.
    gs::vst3::tresult attached(void* parent, gs::vst3::FIDString type) override;
    // Tears down the editor: the host's timer is unregistered, the view manager is unbound from
    // the view, the preset lists, the view manager and then the view go (and the window of an
    // X11 attach). Without a view only logs. Always kResultOk.
    gs::vst3::tresult removed() override;
    gs::vst3::tresult onWheel(float distance) override;
    // The VST 3 virtual key or character code as the editor's key code, the VST 3 modifiers as
    // the editor's bits (editorKeyCode, editorModifiers); kResultTrue when the editor took it.
    gs::vst3::tresult onKeyDown(gs::vst3::char16 key, gs::vst3::int16 keyCode, gs::vst3::int16 modifiers) override;
    gs::vst3::tresult onKeyUp(gs::vst3::char16 key, gs::vst3::int16 keyCode, gs::vst3::int16 modifiers) override;
    // The editor rectangle, truncated to whole pixels.
    gs::vst3::tresult getSize(gs::vst3::ViewRect* size) override;
    // The host sized the view: the editor rectangle and the host view follow.
    gs::vst3::tresult onSize(gs::vst3::ViewRect* newSize) override;
    gs::vst3::tresult onFocus(gs::vst3::TBool state) override;
    // Keeps one reference to a new frame, releasing the one held before.
    gs::vst3::tresult setFrame(gs::vst3::IPlugFrame* frame) override;
    gs::vst3::tresult canResize() override;
    gs::vst3::tresult checkSizeConstraint(gs::vst3::ViewRect* rect) override;

    // --- IHeadlessSnapshot [main thread] -------------------------------------------------------
    // The picture is taken once the editor has settled (GS_ViewMan::isSettled), or after
    // kSnapshotPatienceSeconds when it does not (a database another process is scanning).
    gs::vst3::tresult writeSnapshot(double backingScale, gs::vst3::FIDString pngPath) override;
    static constexpr double kSnapshotPatienceSeconds = 30;

    // --- IEditorSettled [main thread] ----------------------------------------------------------
    // The view manager is settled, and an X11 embedding's window has shown every frame sent with
    // no event from the server waiting for the next pump.
    gs::vst3::tresult isSettled() override;

    // --- the editor bridge [main thread unless said otherwise] -------------------------------
    // Asks the host's frame for the size (not while the editor is being attached: that asks once
    // for the size it keeps), then sizes the host view.
    void resizeView(float width, float height) override;
    GS_AudioMan* getAudioMan() override;
    // Sets the engine (complex parameters: their bytes), tells the host of an automatable
    // parameter's normalised value through performEdit, then the controls follow.
    void view_setParameter(std::int32_t index, const void* value) override;
    // While attached, the controls follow (with `flag`: `id` is the host's VST 3 id, a
    // published index or kHiddenIdBase + parameter index). Otherwise dropped: the controls read
    // the current values at the next attach. [any thread; off the main thread only flags]
    void extern_setParameter(std::int32_t id, const void* value, std::int32_t flag) override;
    // Complex parameters: the engine's bytes; others: valueCell, whole-number kinds rounded.
    void* getParameterValuePointer(std::int32_t index) override;
    // Whole-number parameters: the engine's value name of the value rounded (its entry counted
    // from the minimum), "%d" of it when the parameter has no names or the value lies outside
    // them; "void" without a value. Other kinds: as every bridge shows them.
    void getParameterValueText(std::int32_t index, const void* value, char* out, std::size_t capacity) override;
    // beginEdit / endEdit of an automatable parameter on the component handler.
    void setParameterGesture(std::int32_t index, bool begin) override;
    // The host view while attached, else null.
    void* getNativeHandle() override;
    // Logs, then presentPresetChanged (the name is not used).
    void nativePresetChanged(const char* name) override;
    // The preset file named in "PCore" "PFile" is handed to the "Presets" list. Only while
    // attached; [any thread; off the main thread only a flag for the next tick]
    void presentPresetChanged() override;
    // Loads a preset's state into the engine (for a module's own list with that module
    // selected) and refreshes every control.
    void setStateInfo(const void* bytes, std::size_t size, const char* listName) override;
    // Sizes the host view, when there is one.
    void setFrameSize(std::int32_t width, std::int32_t height);

    // --- for the controller and tests ------------------------------------------------------------
    // Between a successful attached and removed. [any thread]
    bool isAttached() const noexcept { return hostCalls.isOpen(); }
    // The controller's engine is going (terminate, or the controller's end): the editor is
    // removed first, then the view keeps no engine. [main thread]
    void engineGone() noexcept;
    GS_Quorivane_Coco2View* getCocoaView() const noexcept { return cocoaView; }
    GS_Cocoa_ViewMan* getCocoaViewMan() const noexcept { return cocoaViewMan; }
    const GS_Rect& getViewRect() const noexcept { return viewRect; }
    gs::vst3::IPlugFrame* getPlugFrame() const noexcept { return plugFrame; }
    // The headless window of an X11 attach; null otherwise.
    gs::plat::appkit::Window* getEmbedWindow() const noexcept { return embedWindow.get(); }
    // The host's run loop while attached to an X11 window; null otherwise.
    gs::vst3::IRunLoop* getHostRunLoop() const noexcept { return hostRunLoop.get(); }
    // One pass of the X11 embedding: events, drawing, showing; the host's loop calls it
    // through the view's pump. [host's GUI thread]
    void pumpEmbedding();
    std::int32_t getRefCount() const noexcept { return refCount.load(); }

    // The editor's key code for VST 3 key code `keyCode` (0: none), and the editor's modifier
    // bits for VST 3 key modifiers.
    static std::int32_t editorKeyCode(std::int32_t keyCode);
    static std::uint32_t editorModifiers(std::int32_t modifiers);

private:
    ~GS_VST3_ViewInterface() override;
    gs::vst3::tresult attachTo(void* parent, gs::vst3::FIDString type);
    // The host's run loop for an X11 attach, asked of the frame; false (logged, nothing kept)
    // when the frame offers none.
    bool takeHostRunLoop();
    // The headless screen and window of an X11 attach, at the editor's size; answers the
    // window's content view.
    gs::plat::appkit::View* makeEmbedWindow();
    // Shows the headless window in the host's window `parent`; false (logged) when it cannot.
    bool openEmbedding(void* parent);
    // Registers the frame-rate timer with the host's loop, and the display connection's
    // descriptor with the same handler; false (logged) when the loop refuses either.
    bool startHostTimer();
    // Unregisters the host pump (timer and descriptor) and lets go of it.
    void stopHostPump();
    // The child window in the host's window takes the editor's new size (device pixels).
    void followInHostWindow(std::int32_t width, std::int32_t height);
    // Unregisters the timer and lets go of the loop and the headless window.
    void releaseHostWindow();
    void tearDown();
    // The host's id of a parameter change as the bridge's: a hidden id becomes its parameter
    // index with `flag` 0.
    static void hostIdToIndex(std::int32_t& id, std::int32_t& flag);
    gs::vst3::IComponentHandler* componentHandler() const;

    std::atomic<std::int32_t> refCount{1};
    GS_VST3_Processor* controller;
    gs::vst3::IPlugFrame* plugFrame = nullptr;  // one reference
    GS_Rect viewRect{0, 0, static_cast<float>(kDefaultWidth), static_cast<float>(kDefaultHeight)};
    // The size the host was last asked for or gave: a request for it again is not sent.
    std::int32_t hostWidth = 0, hostHeight = 0;
    bool attachedState = false;                   // between attached and removed
    GS_Quorivane_Coco2View* cocoaView = nullptr;  // one reference while attached
    GS_Cocoa_ViewMan* cocoaViewMan = nullptr;     // owned while attached
    // An X11 attach only: the host's loop (one reference), our timer registered with it (one
    // reference of ours; the loop holds its own), and the headless screen and window the
    // editor is built into.
    gs::vst3::Owned<gs::vst3::IRunLoop> hostRunLoop;
    gs::vst3::ITimerHandler* hostTimer = nullptr;
    std::unique_ptr<gs::plat::appkit::Screen> embedScreen;
    std::unique_ptr<gs::plat::appkit::Window> embedWindow;
    // Shows the headless window in the host's X11 window; its connection is watched by the
    // host's loop through `hostTimer`, which is also the loop's event handler.
    std::unique_ptr<gs::plat::appkit::X11Embedding> embedding;
    // Open while the editor is whole: calls from other threads go in only then, and removed
    // waits for those inside before it takes anything down.
    GS_HostCallDoor hostCalls;
};
