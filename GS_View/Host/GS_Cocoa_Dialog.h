#pragma once
// The delegate-driven dialog of the platform view manager: controls that report their values
// by tag, and action controls whose press ends the dialog and hands the action's name with
// every reported value to a result handler. The view manager owns the delegate from
// GS_ViewMan::openDialog until an action control is pressed or GS_ViewMan::closeDialog is
// called otherwise; the handler runs after the delegate is gone.
//
// THREADS: main thread only.

#include "GS_View/GS_EditorDialogs.h"
#include "GS_View/GS_Geometry.h"
#include "platform/appkit/Control.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class GS_Cocoa_ViewMan;
class Quorivane_DialogController;

namespace gs::plat::appkit {
class View;
}

namespace GS_Dialog::Impl {

// Spacing of a dialog's layout.
struct Paddings {
    float leading = 0;
    float trailing = 0;
    float top = 0;
    float bottom = 0;
};
struct LayoutConstrains {
    Paddings outer;
    std::int32_t horizontalAlignment = 0;
    std::int32_t verticalAlignment = 0;
    float spacing = 0;
    Paddings inner;
};

class CocoaDelegate : public GS_Dialog::Delegate {
public:
    // The values of the value-reporting controls by tag.
    using Values = std::map<std::string, std::string>;
    using ResultHandler = std::function<void(const std::string& action, const Values& values)>;

    // One control of the dialog.
    struct Info {
        gs::plat::appkit::View* view = nullptr;  // held while the delegate lives
        std::string tag;                         // the key of its value
        bool reportsValue = false;
        std::string action;    // handed to the result handler
        bool isAction = false;  // pressing it ends the dialog
        std::function<std::string()> valueReader;
    };

    // A delegate of `viewMan` (its closeDialog deletes it) with `handler` for the result and
    // `rootView` (held; may be null) as the dialog's root.
    CocoaDelegate(GS_Cocoa_ViewMan* viewMan, ResultHandler handler, gs::plat::appkit::View* rootView, GS_Rect bounds);
    // Takes the root view out of its superview and lets go of every control.
    ~CocoaDelegate() override;
    CocoaDelegate(const CocoaDelegate&) = delete;
    CocoaDelegate& operator=(const CocoaDelegate&) = delete;

    // Adds a control after the others. A control view's action becomes the controller's
    // handleAction. A value-reporting control needs a value reader: refused with a log line
    // (false) without one, as is a control without a view.
    bool addControl(Info info);

    Quorivane_DialogController& getController() { return *controller; }
    const std::vector<Info>& getControls() const { return controls; }
    GS_Cocoa_ViewMan* getViewMan() const { return viewMan; }
    const GS_Rect& getBounds() const { return bounds; }
    LayoutConstrains layout;

private:
    friend class ::Quorivane_DialogController;

    ResultHandler handler;
    std::unique_ptr<Quorivane_DialogController> controller;
    GS_Cocoa_ViewMan* viewMan;
    gs::plat::appkit::View* rootView;
    GS_Rect bounds;
    std::vector<Info> controls;
};

}  // namespace GS_Dialog::Impl

// The action target of every control of a delegate dialog.
class Quorivane_DialogController {
public:
    explicit Quorivane_DialogController(GS_Dialog::Impl::CocoaDelegate* handler);

    // A press of `sender` (null: an object that is no view, described by `description`): for
    // an action control, collects the values by tag (duplicate and empty tags logged, a later
    // control's value winning), closes the dialog (which deletes the delegate and this
    // controller) and then runs the result handler. Other senders change nothing.
    void handleAction(gs::plat::appkit::View* sender, const char* description = "nil");

    gs::plat::appkit::View* rootView() const { return rootView_; }
    void setRootView(gs::plat::appkit::View* view) { rootView_ = view; }
    const gs::plat::appkit::Font& font() const { return font_; }
    std::int64_t textFieldHeight = 0;

private:
    GS_Dialog::Impl::CocoaDelegate* handler_;
    gs::plat::appkit::View* rootView_ = nullptr;
    gs::plat::appkit::Font font_{"system", 13};
};
