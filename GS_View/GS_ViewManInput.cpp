// What the control events ask of the view manager: whether keyboard control is on, the GUI
// editor's grid, and the end of a wheel gesture.

#include "GS_View/GS_EditGrid.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"

#include <cstring>

namespace {

constexpr std::int32_t kWheelGestureTicks = 20;

}  // namespace

bool GS_ViewMan::isKeyControlEnabled()
{
    const char* value = getPreference("AllViews", "KeyControl", 0);
    return value != nullptr && std::strcmp(value, "YES") == 0;
}

void GS_ViewMan::setKeyControlEnabled(bool on) { setPreference("AllViews", "KeyControl", on ? "YES" : "NO", 0, 1, true); }

bool GS_ViewMan::forwardToEditRoot(const vec2& point, vec2* correction)
{
    auto* grid = dynamic_cast<GS_EditGrid*>(setupRoot);
    return grid != nullptr && correction != nullptr && grid->snapToGrid(point, correction);
}

void GS_ViewMan::scheduleGestureEnd(GS_ViewControl* control)
{
    wheelGestureControl = control;
    gestureCountdown = kWheelGestureTicks;
}
