#pragma once
// A plain control that stands in for a control type whose class is not built yet: no ports, no
// slots, named "<type> <unique number>".
//
// THREADS: the editor's thread.

#include "GS_View/GS_ViewControl.h"

class GS_PlaceholderControl : public GS_ViewControl {
public:
    GS_PlaceholderControl(GS_ViewMan* viewMan, const GS_Rect& bounds, const char* typeName, bool isContainer);
    const char* getTypeName() override;

private:
    const char* typeName;  // a static text of the type table
};
