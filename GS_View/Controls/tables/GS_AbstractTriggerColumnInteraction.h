#pragma once
// An interaction that acts on the press alone (delete a row, add one); never active, so it gets
// no drags.
//
// THREADS: the editor's thread only, called by the table.

#include "GS_View/Controls/tables/GS_AbstractTableColumnInteraction.h"

class AbstractTriggerColumnInteraction : public AbstractTableColumnInteraction {
public:
    bool onMouseDrag(const vec2* point, const vec2* delta) override;
    void onMouseUp(const vec2* point) override;
    void onReset() override {}
    void resetValue() override {}
    bool isActive() override;
};
