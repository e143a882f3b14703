#pragma once
// A whole-number interaction that changes the value by vertical travel: one step per
// 1 / sensitivity points, clamped to minimum..maximum; up raises. Travel below one step adds up
// (the table measures from the last change).
//
// THREADS: the editor's thread only, called by the table.

#include "GS_View/Controls/tables/GS_IntValueInteraction.h"

#include <cstdint>

class DragIntValueInteraction : public IntValueInteraction {
public:
    DragIntValueInteraction(float dragSensitivity, std::int32_t lo, std::int32_t hi)
        : sensitivity(dragSensitivity), minimum(lo), maximum(hi)
    {
    }
    bool onMouseDown(const vec2*, std::uint32_t, std::int32_t) override { return true; }
    bool onMouseDrag(const vec2* point, const vec2* delta) override;
    void onMouseUp(const vec2*) override {}

    const float sensitivity;
    const std::int32_t minimum;
    const std::int32_t maximum;
};
