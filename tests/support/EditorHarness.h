#pragma once
// The editor test harness: the editor as a host shows it, headless. It sets up the sandbox's
// product folders, a 1280 × 800 screen with an unnamed colour space (so the image loader
// never starts unless a test names a space), the run loop on the manual clock, and embeds the
// editor the way the VST paths do: a host view of 480 × 480, a view manager over the test's
// editor interface bound "not responsible", the process description, setUpGUI, then a
// window of the editor's size whose content view takes the host view at (0, 0).
//
// Points given to the event verbs and probes are editor points: origin at the top left of
// the host view, y down, before the GUI scale (what the view manager calls editor
// coordinates). The harness flips them into window points and posts real window events, so
// everything between the window and the controls takes part. Timestamps come from the
// manual clock; advance() runs the run loop's timers (the frame timer among them).
//
// Closing follows the VST 2 editor, an embedder that keeps ownership: the view leaves its
// window (with the view manager still bound, so the last editor stores the preferences), is
// unbound and released; then the module preset lists go, beforeDelete, the view manager.
//
// THREADS: the test's thread, which owns the run loop. One harness at a time per process.

#include "GS_View/Host/GS_Cocoa_ViewMan.h"
#include "platform/appkit/Window.h"
#include "tests/support/EditorSandbox.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class GS_Quorivane_Coco2View;
class GS_ViewControl;
class GS_View_Interface;
struct GS_ProcessDescription;

namespace gs::plat {
class RunLoop;
}
namespace gs::vst3 {
class IPlugView;
}
namespace gs::vst2 {
struct AEffect;
}

namespace gs::test {

// The platform view manager as the embedders make it, with the "TestProbe" type registered.
class HarnessViewMan : public GS_Cocoa_ViewMan {
public:
    using GS_Cocoa_ViewMan::GS_Cocoa_ViewMan;
    void registerControlTypes() override;
    // Counts the frame timer's ticks (the engine's timers share the run loop).
    void timerTick() override;
    std::int32_t ticks = 0;
};

class EditorHarness {
public:
    static constexpr double kScreenWidth = 1280;
    static constexpr double kScreenHeight = 800;
    static constexpr double kMenuBarHeight = 25;  // the screen's visible frame leaves it out

    // `backingScale` is the screen's: 1, or 2 for a high-resolution screen.
    explicit EditorHarness(double backingScale = 1);
    ~EditorHarness();
    EditorHarness(const EditorHarness&) = delete;
    EditorHarness& operator=(const EditorHarness&) = delete;

    const EditorSandbox& sandbox() const { return sandbox_; }
    // The product's preferences file, which the last editor writes when it closes; the
    // harness starts without one.
    static std::filesystem::path preferencesFile();
    struct Preference {
        const char* group;
        const char* key;
        const char* value;
    };
    // Writes the preferences file with these (module id 0), for the next editor to read.
    static void writePreferences(const std::vector<Preference>& preferences);
    plat::appkit::Screen& screen() { return *screen_; }

    // --- the editor ----------------------------------------------------------------------------
    // Embeds an editor over `editorInterface` (owned by the test, alive until close) for the
    // instance `description`; answers the log of the whole embedding. `beforeEmbed` sees the
    // set-up view manager before the view enters the window.
    std::string open(GS_View_Interface* editorInterface, const GS_ProcessDescription& description,
                     const std::function<void(HarnessViewMan&)>& beforeEmbed = {});
    // Tears the editor down as the embedder does; answers the log.
    std::string close();
    bool isOpen() const { return view_ != nullptr; }

    // --- the VST 2 way in (EditorHarnessVST2.cpp, library gs_editor_harness_vst2) -------------
    // Opens the editor of the VST 2 effect behind `effect` as a host does: a window of the
    // editor's rectangle (effEditGetRect), then effEditOpen with the window's content view as
    // parent. The event verbs and probes then reach the effect's editor. Answers the log;
    // `answer` gets the dispatcher's answer.
    std::string openVST2(gs::vst2::AEffect* effect, std::int64_t* answer = nullptr);
    // effEditClose through the dispatcher; answers the log.
    std::string closeVST2();
    // The view manager of the editor the VST 2 way opened; null while none is open.
    GS_ViewMan* vst2ViewMan() const;

    // A window of that content size at the screen's origin, replacing the one there is; open
    // makes one of the editor's size.
    plat::appkit::Window& openWindow(double width, double height);
    plat::appkit::Window* window() { return window_.get(); }
    GS_Quorivane_Coco2View* view() { return view_; }
    plat::appkit::View* hostView() const { return hostView_; }
    HarnessViewMan* viewMan() { return viewMan_.get(); }
    // The rectangle setUpGUI filled.
    const GS_Rect& editorRect() const { return editorRect_; }

    // --- virtual time --------------------------------------------------------------------------
    // Runs the run loop for `seconds` of manual-clock time; answers the timer ticks fired.
    std::int32_t advance(double seconds);
    // The manual clock in seconds.
    double now() const;
    // Lets the editor's preset database reach its ready state: each scan under way is waited
    // for, the run loop advances in small steps in between, and the views it dirtied are drawn.
    // False when it is not ready within kSettleRounds steps; true at once for an editor
    // without one. The editor is the harness's own, or `editor` for one a plug-in view made.
    // The seconds are ignored (the wait is on the scan itself); kept for the callers that pass them.
    static constexpr int kSettleRounds = 2000;
    bool settlePresetDatabase(GS_View_Interface* editor = nullptr, double ignoredSeconds = 0);

    // --- events (editor points; modifiers are window modifier flags) ----------------------------
    void move(vec2 p, std::uint32_t mods = 0);
    void press(vec2 p, std::uint32_t mods = 0, std::int32_t clickCount = 1);
    void rightPress(vec2 p, std::uint32_t mods = 0);
    // A drag of the button pressed last; the global mouse location moves there first.
    void drag(vec2 p, std::uint32_t mods = 0);
    // Releases the button pressed last.
    void release(vec2 p, std::uint32_t mods = 0);
    // Releases the right button, whichever was pressed last.
    void rightRelease(vec2 p, std::uint32_t mods = 0);
    void click(vec2 p, std::uint32_t mods = 0);
    // Two clicks, the second with click count 2.
    void doubleClick(vec2 p, std::uint32_t mods = 0);
    void rightClick(vec2 p, std::uint32_t mods = 0);
    // A press at `from`, `steps` drags evenly to `to` over `seconds` of clock time, a release.
    void dragPath(vec2 from, vec2 to, std::int32_t steps, double seconds, std::uint32_t mods = 0);
    void wheel(vec2 p, double dy, double dx = 0, std::uint32_t mods = 0);
    void key(const std::string& utf8, std::uint16_t keyCode, std::uint32_t mods = 0);
    // A window point (origin bottom left) for an editor point.
    plat::appkit::Point toWindow(vec2 p) const;

    // --- controls -------------------------------------------------------------------------------
    // The view manager of the editor shown, whichever way it was opened; null when none is.
    GS_ViewMan* shownViewMan() const { return boundViewMan(); }
    // The control of that name under the root; null when there is none.
    GS_ViewControl* control(const char* name);
    // Its centre in editor points, and its rectangle in the window's device pixels (rows top
    // to bottom): view origin and GUI scale applied.
    vec2 controlCentre(const char* name);
    GS_Rect controlRectInSurface(const char* name);

    // --- frames ---------------------------------------------------------------------------------
    // The window draws what needs display; answers the views drawn.
    std::int32_t displayIfNeeded();
    // The window's surface as a PNG; false when it could not be written.
    bool savePNG(const std::filesystem::path& path) const;
    // The colour (0xRRGGBB) of the device pixel under editor point (x, y).
    std::uint32_t probe(double x, double y) const;

    // --- the VST 3 way in (EditorHarnessVST3.cpp) ----------------------------------------------
    // As a VST 3 host shows a plug view: a window of the size the view reports (getSize), and
    // attached (its content view, "NSView"); the view builds the editor itself. `result` gets
    // attached's answer. The controls, events and frames then reach that editor. Answers the
    // log of the attach.
    std::string attachVST3(gs::vst3::IPlugView* view, std::int32_t* result = nullptr);
    // removed on the view attached last (it stays the caller's); answers the log.
    std::string removeVST3();
    bool isAttachedVST3() const { return vst3View_ != nullptr; }

private:
    // The view manager of the editor shown: the harness's own, the one an attached plug view
    // built, or the VST 2 editor's.
    GS_ViewMan* boundViewMan() const;
    gs::vst3::IPlugView* vst3View_ = nullptr;  // attached by attachVST3, not counted
    GS_ViewMan* vst3ViewMan_ = nullptr;
    plat::appkit::Event mouseEvent(plat::appkit::EventType type, vec2 p, std::uint32_t mods, std::int32_t clicks) const;

    EditorSandbox sandbox_;
    std::shared_ptr<plat::RunLoop> loop_;
    std::unique_ptr<plat::appkit::Screen> screen_;
    std::unique_ptr<plat::appkit::Window> window_;
    GS_Quorivane_Coco2View* view_ = nullptr;  // the embedder's reference
    plat::appkit::View* hostView_ = nullptr;   // the same view, as the window system sees it
    std::unique_ptr<HarnessViewMan> viewMan_;
    GS_View_Interface* editorInterface_ = nullptr;
    GS_Rect editorRect_{};
    gs::vst2::AEffect* vst2Effect_ = nullptr;  // the effect whose editor openVST2 opened
    GS_ViewMan* vst2ViewMan_ = nullptr;        // its view manager, while that editor is open
    bool rightButton_ = false;  // the last press was the right button's
    std::int32_t clicks_ = 1;    // the click count of the last press, which its release repeats
};

}  // namespace gs::test
