#include "platform/appkit/Control.h"

namespace gs::plat::appkit {

Control::Control(Rect frame) : View(frame), font_{"system", 13} {}

bool Control::sendAction()
{
    if (!action_ || !enabled_) return false;
    // A copy: the action may replace itself or release the control.
    const Action action = action_;
    retain();
    action(*this);
    release();
    return true;
}

}  // namespace gs::plat::appkit
