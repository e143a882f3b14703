#pragma once
// Delegates through which the preset browser's views take over parts of the controls they
// build: a button's press as a menu, the mouse of a state button, the progress a view shows.
// The controls hold a delegate as a plain pointer; whoever sets one keeps it alive while the
// control lives or clears it first.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_Geometry.h"

#include <cstdint>

class GS_ViewControl;

class GS_View_MenuDelegate {
public:
    struct Answer {
        bool handled = false;  // the delegate took the press; the control does nothing more
        bool result = false;   // what the control's mouse-down then answers
    };
    virtual ~GS_View_MenuDelegate() = default;
    // Asked first on every press of `control` at `point` (control coordinates) with the
    // press's modifier bits.
    virtual Answer performMenu(GS_ViewControl* control, const vec2& point, std::uint32_t modifiers) = 0;
};

class GS_View_MouseDelegate {
public:
    virtual ~GS_View_MouseDelegate() = default;
    virtual void mouseDoubleClick(GS_ViewControl* control, const vec2& point, std::uint32_t modifiers) = 0;
    // True when the press starts a gesture whose drags and release the delegate wants.
    virtual bool mouseDown(GS_ViewControl* control, const vec2& point, std::uint32_t modifiers) = 0;
    virtual void mouseDrag(GS_ViewControl* control, const vec2& point) = 0;
    virtual void mouseUp(GS_ViewControl* control, const vec2& point) = 0;
};

class GS_View_ProgressDelegate {
public:
    virtual ~GS_View_ProgressDelegate() = default;
    // The fraction done, 0 to 1 (1 while nothing runs).
    virtual float getProgress(GS_ViewControl* control) = 0;
};
