#include "GS_View/GS_ValueMenus.h"

const GS_ValueMenu* findValueMenu(const char* /*menuName*/, const char* /*productName*/) noexcept
{
    // The registry is empty: no product of this system defines value menus.
    return nullptr;
}
