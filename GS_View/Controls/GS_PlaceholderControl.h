#pragma once
// A plain control that stands in for a control type whose class is not built yet: no ports, no
// slots, named "<type> <unique number>". It draws a 1-pixel frame with its name, so that a
// skin shows its layout before the real classes exist.
//
// THREADS: the editor's thread.

#include "GS_View/GS_ViewControl.h"

class GS_PlaceholderControl : public GS_ViewControl {
public:
    // `madeBy` is the factory of its type, so that the editor can copy it.
    GS_PlaceholderControl(GS_ViewMan* viewMan, const GS_Rect& bounds, const char* typeName, bool isContainer,
                          Factory madeBy = nullptr);
    const char* getTypeName() override;
    void draw(GS_Context* context) override;

private:
    const char* typeName;  // a static text of the type table
};

// The look of a control that has no colour or graphic to draw with: a 1-pixel frame just
// inside `bounds` and `name` centred in it, both light grey (0xA0A0A0).
void drawStandInFrame(GS_Context* context, const GS_Rect& bounds, const char* name);
