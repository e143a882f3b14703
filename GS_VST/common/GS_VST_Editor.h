#pragma once
// The VST 2 editor of an effect. While open it owns the editor's bridge (GS_VST_View_Interface),
// the view manager and the host view, which it embeds in the host's parent view; closing takes
// the view out first, then the view manager, then the bridge. Engine notifications reach the
// editor through its bridge, which exists only while the editor is open; the effect reaches the
// bridge only through the forward calls below, on any thread.
//
// Parent views: one of our own live views (View::fromHandle), or an X11 window id from a Linux
// host (any other value that fits in 32 bits). In a host's X11 window the editor lives in a
// headless window of its own, shown through an X11 embedding on $DISPLAY that idle pumps; a
// window id the display does not know, or no display, is refused with a log line and nothing
// is built, and the plug-in works on without its editor. Other values are refused alike.
// Without a parent the editor runs headless, in no window.
//
// THREADS: the host's main thread.

#include "GS_View/GS_HostCallDoor.h"
#include "platform/vst2/AudioEffect.h"

#include <atomic>
#include <cstdint>
#include <memory>

class GS_View_Interface;
class GS_VST_View_Interface;
class GS_VST_base;
class GS_Cocoa_ViewMan;
class GS_Quorivane_Coco2View;
namespace gs::plat::appkit {
class Screen;
class Window;
class X11Embedding;
}  // namespace gs::plat::appkit

class GS_VST_Editor : public gs::vst2::AEffEditor {
public:
    // Closed, rectangle top 0, left 0, `height` × `width`. [main thread]
    GS_VST_Editor(gs::vst2::AudioEffect* effect, std::int16_t width, std::int16_t height);
    // Closes an open editor. [main thread]
    ~GS_VST_Editor() override;

    // The editor's rectangle; true. [main thread]
    bool getRect(gs::vst2::ERect** rect) override;
    // Builds the bridge, the host view and the view manager for `parent` (one of our own live
    // views, an X11 window id, or none: headless), sets the editor up, embeds it and tells the
    // host its size. An editor that is open is closed first. False, with nothing built, for a
    // parent that is neither a live view of ours nor a window of the display, or an effect
    // without engine. [main thread]
    bool open(void* parent) override;
    // View, view manager, bridge, in that order, then the X11 window; nothing when closed.
    // [main thread]
    void close() override;
    // [any thread: the effect asks it on the host's parameter and audio threads]
    bool isOpen() override { return hostCalls.isOpen(); }
    // Runs what is due on the thread's run loop (the editor's frame timer among it), then, in
    // an X11 window, takes the display's events and shows what was drawn. [main thread]
    void idle() override;
    // The host's key: its virtual code picks the editor's key code (the character for codes of
    // 58 and up); keys without code are not passed on. True when the editor took the key.
    // [main thread]
    bool onKeyDown(gs::vst2::VstKeyCode& key) override;

    // The effect, as the bridge needs it; null for an effect of another kind. [main thread]
    GS_VST_base* getVSTEffect() const { return vstEffect; }
    // The rectangle's width and height become `width` × `height` (whole points), the view's
    // frame follows, and the host is asked to size its window; the host's answer. While the
    // editor opens the host is not asked (true): open asks once at its end, for the size the
    // editor keeps, so that a host does not resize its window for every step of the start. A
    // size that is not finite, negative or beyond the rectangle's range is refused. [main thread]
    bool setEditorBounds(float width, float height);
    // What the effect hands to the open editor's bridge, from any thread (a host's parameter
    // change, a MIDI program change and the engine's preset name on the audio thread): each goes
    // in only while the editor is open, never while open is still building the bridge or close
    // takes it down, and close waits for it to leave. Off the editor's thread the bridge only
    // raises flags for its next tick: there nothing here allocates, locks or logs. [any thread]
    void forwardHostParameter(std::int32_t id, const void* value);
    void forwardPresetChanged();
    void forwardPresetName(const char* name);
    // The open editor's bridge; null while closed. [main thread]
    virtual GS_View_Interface* getViewInterface();
    // After open: the host is told the rectangle's size once more and the view manager ticks.
    // [main thread]
    void resizeIfNeeded();
    // Key `key` with the Carbon modifier word `modifiers` to the view manager; false without
    // one or when it does not take the key. [main thread]
    bool handleKeyEvent(std::int32_t key, std::uint32_t modifiers);
    // Asks the view manager to redraw the editor's rectangle. [main thread]
    void redrawEditor();

    // For tests and the test host: the host view and the view manager while open. [main thread]
    GS_Quorivane_Coco2View* getView() const { return view; }
    GS_Cocoa_ViewMan* getViewMan() const { return viewMan.get(); }
    // The X11 embedding and the window it shows, while open in a host's X11 window. [main thread]
    gs::plat::appkit::X11Embedding* getX11Embedding() const { return x11Embedding.get(); }
    gs::plat::appkit::Window* getX11Window() const { return x11Window.get(); }

    // Whether `width` × `height` is a size the rectangle can hold.
    static bool isEditorSize(float width, float height);
    // The framework key code of a host key (0: not passed on).
    static std::int32_t keyCodeOf(const gs::vst2::VstKeyCode& key);
    // The editor's modifier bits (GS_Modifiers) of a Carbon modifier word.
    static std::uint32_t modifierBitsOf(std::uint32_t carbonModifiers);

private:
    // `reach` with the open editor's bridge, inside the door; nothing while closed.
    template <typename Reach>
    void throughDoor(Reach&& reach);
    // audioMasterSizeWindow with the rectangle's size; the host's answer.
    bool askHostForSize();
    // The headless window shown in the host's X11 window `parent`, at the editor's rectangle;
    // false, with nothing kept, when the display or the window will not have it.
    bool openX11(std::uint32_t parent);
    void closeX11();

    GS_VST_base* vstEffect = nullptr;  // the effect, when it is ours
    void* systemWindow = nullptr;      // the parent the host gave to open
    std::unique_ptr<GS_VST_View_Interface> viewInterface;
    // Open while the editor is whole: the host's parameter thread goes in only then, and close
    // waits for a call inside before it takes anything down.
    GS_HostCallDoor hostCalls;
    std::unique_ptr<GS_Cocoa_ViewMan> viewMan;
    GS_Quorivane_Coco2View* view = nullptr;  // retained while open
    bool resizePending = false;
    // In a host's X11 window: the screen and window the host view lives in, and what shows them.
    std::unique_ptr<gs::plat::appkit::Screen> x11Screen;
    std::unique_ptr<gs::plat::appkit::Window> x11Window;
    std::unique_ptr<gs::plat::appkit::X11Embedding> x11Embedding;
};
