#pragma once
// The Audio Unit way into the editor harness: the harness plays an Audio Unit host. It
// registers the effect's component with the kit, finds it by its description, makes and
// initialises an instance, reads property 31 for the view factory's class, asks the kit for
// that factory and has it make the view (at a requested 100 × 100, which the editor ignores),
// and puts the view into a window of the view's size at (0, 0). The view owns its view
// manager and its bridge; the host only holds its reference.
//
// Closing is the Audio Unit host's: the view leaves the window (the bridge's listeners go),
// the host lets go of its reference (the view deletes the view manager, then the bridge), and
// the instance is uninitialised and disposed of.
//
// The harness's event verbs and probes work on the editor as for its other ways in: the view
// sits at the window's origin and fills it.
//
// THREADS: the test's thread, which owns the run loop. One editor at a time.

#include "platform/au/AUHosting.h"

#include <string>

class GS_Cocoa_ViewMan;
class GS_Quorivane_Coco2View;
class GS_ViewControl;
class GS_View_Interface;
struct vec2;

namespace gs::test {

class EditorHarness;

class AUEditorHost {
public:
    // What the host learnt on the way to the view.
    struct Factory {
        std::string className;    // property 31's class name
        auk::UInt32 interfaceVersion = 0;
        std::string description;
    };

    explicit AUEditorHost(EditorHarness& harness) : harness_(harness) {}
    ~AUEditorHost();
    AUEditorHost(const AUEditorHost&) = delete;
    AUEditorHost& operator=(const AUEditorHost&) = delete;

    // Opens the editor of the component `description` made by `factory`; answers the log of the
    // whole way in. On a refusal (no component, no instance, no factory, no view) the log line
    // says which step refused and nothing stays open.
    std::string open(const auk::AudioComponentDescription& description, auk::AudioComponentFactoryFunction factory);
    // Takes the editor down as the host does; answers the log.
    std::string close();
    bool isOpen() const { return view_ != nullptr; }

    auk::AudioUnit unit() const { return unit_; }
    const Factory& factory() const { return factory_; }
    GS_Quorivane_Coco2View* view() const { return view_; }
    // The view's own view manager and bridge; null while closed.
    GS_Cocoa_ViewMan* viewMan() const;
    GS_View_Interface* bridge() const;

    // The control of that name under the root; null when there is none.
    GS_ViewControl* control(const char* name) const;
    // A control's centre in editor points (view origin and GUI scale applied); (-1, -1)
    // without it.
    vec2 controlCentre(const char* name) const;

private:
    // Whatever of the instance is open goes.
    void disposeUnit();

    EditorHarness& harness_;
    auk::AudioUnit unit_ = nullptr;
    bool initialized_ = false;
    GS_Quorivane_Coco2View* view_ = nullptr;  // the host's reference
    Factory factory_;
};

}  // namespace gs::test
