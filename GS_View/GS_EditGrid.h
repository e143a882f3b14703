#pragma once
// GS_EditGrid: the GUI editor's grid, which the view manager asks through the setup root while
// controls are dragged in edit mode.
//
// THREADS: the editor's thread.

#include "GS_View/GS_Geometry.h"

#include <cstdint>

class GS_EditGrid {
public:
    virtual ~GS_EditGrid() = default;
    // Writes into `correction` the shift that puts each coordinate of `point` that lies near
    // the grid onto it, leaving the other coordinate as it is; true when either got one.
    virtual bool snapToGrid(const vec2& point, vec2* correction) = 0;
    // The editor value of that name, which the editor's panels bind to and its commands read;
    // null for an unknown name. "CloneArray": the array count of the clone-array command;
    // "TF_x", "TF_y": the transform offsets; "TF_w", "TF_h": the transform scales in percent.
    virtual std::int32_t* getEditorValue(const char*) { return nullptr; }
};
