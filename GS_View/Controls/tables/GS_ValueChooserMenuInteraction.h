#pragma once
// A whole-number interaction that opens a menu on the press, whose choice the table applies;
// never active, so it gets no drags.
//
// THREADS: the editor's thread only, called by the table.

#include "GS_View/Controls/tables/GS_IntValueInteraction.h"

class ValueChooserMenuInteraction : public IntValueInteraction {
public:
    bool onMouseDrag(const vec2*, const vec2*) override { return false; }
    void onMouseUp(const vec2*) override {}
    bool isActive() override { return false; }
};
