#pragma once
// What the editor asks of the view it lives in about the window system: whether the view is
// in a window, whether that window is on a screen, and the screen's colour space. The
// headless host view answers what a test set; a window-system presenter answers from its
// window.
//
// THREADS: the editor's thread.

#include <memory>

namespace gs::plat::graphics {
class ColourSpace;
}

namespace gs::plat::appkit {

class HostView {
public:
    virtual ~HostView() = default;

    virtual bool hasWindow() const = 0;
    // The view's window is on a screen (false without a window).
    virtual bool hasScreen() const = 0;
    // The colour space of that screen; null when the screen reports none.
    virtual std::shared_ptr<const graphics::ColourSpace> screenColourSpace() const = 0;
};

}  // namespace gs::plat::appkit
