#pragma once
// GS_EditGrid: the GUI editor's grid and editor values, which the view manager and the editor's
// commands reach through the setup root: the grid is asked while controls are dragged in edit
// mode; the values are the whole numbers the editor's panels edit and its commands read.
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
    // null for an unknown name. "cloneCount": the array count of the clone-array command;
    // "inspectorX", "inspectorY": the transform offsets; "inspectorW", "inspectorH": the
    // transform scales in percent; "gridSpacing": the grid's spacing; "showGrid": 1 while the
    // grid is on.
    virtual std::int32_t* getEditorValue(const char* name) = 0;
};

// The correction that snaps `point` to a grid of `gridSize` units: for each coordinate the
// remainder r = coordinate - gridSize * trunc(coordinate / gridSize); when |r| is below 8 that
// coordinate's correction becomes -r. True when either got one. A grid size below 1 or a
// coordinate that is not finite (or beyond the integer range) gives no correction.
bool snapPointToGrid(const vec2& point, std::int32_t gridSize, vec2* correction);

// The GUI editor's clone modes (the view manager's editor value), rows 0 to 17: 0 leaves a
// copy's ports unconnected, 1 to 16 shift them by that many parameters, 17 takes the parameter
// of the same name in the next module. The setup root's tool bar offers kCloneModeNames and the
// transform tools' clone-mode field shows them.
constexpr std::int32_t kCloneModeCount = 18;
extern const char kCloneModeNames[kCloneModeCount][32];
