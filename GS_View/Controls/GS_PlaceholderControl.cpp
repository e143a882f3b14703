#include "GS_View/Controls/GS_PlaceholderControl.h"

GS_PlaceholderControl::GS_PlaceholderControl(GS_ViewMan* owner, const GS_Rect& rect, const char* type,
                                             bool isContainer)
    : GS_ViewControl(owner, rect), typeName(type)
{
    setLabelName(typeName);
    container = isContainer;
    initialize(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
}

const char* GS_PlaceholderControl::getTypeName() { return typeName; }
