#pragma once
// A left click the way the window system delivers it: press and release over the middle of a
// native view, posted to its window.

#include "platform/appkit/Window.h"

namespace gs::test {

inline void clickMiddleOf(gs::plat::appkit::Window& window, gs::plat::appkit::View& view)
{
    namespace ak = gs::plat::appkit;
    const ak::Rect b = view.bounds();
    ak::Event e;
    e.type = ak::EventType::leftMouseDown;
    e.locationInWindow = view.convertPointToWindow({b.width * 0.5, b.height * 0.5});
    e.clickCount = 1;
    window.post(e);
    e.type = ak::EventType::leftMouseUp;
    window.post(e);
}

}  // namespace gs::test
