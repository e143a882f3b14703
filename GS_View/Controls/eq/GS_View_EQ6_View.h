#pragma once
// GS_View_EQ6_View ("EQ6_View" in GUI Scripts): the six-band EQ curve. It is the four-band view
// (GS_View_EQView.h, which describes both) with six bands, its own ports and graphics
// ("EQ6_ViewBackground", "EQ6_ViewHandle1" .. 6, "EQ6_ViewGainHandle") and its own clipboard.
//
// THREADS: the editor's thread only.

#include "GS_View/Controls/eq/GS_View_EQView.h"

class GS_View_EQ6_View : public GS_View_EQView {
public:
    GS_View_EQ6_View(GS_ViewMan* viewMan, const GS_Rect& bounds);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);
};
