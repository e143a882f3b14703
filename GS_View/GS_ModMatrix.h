#pragma once
// What the modulation views know of the engine's modulation matrix. A matrix module routes one
// source ("Source", with a second source "Via") to numbered destination slots: slot k is the
// group of parameters whose names end in k + 1 ("Dest1", "Depth1", "Qntze1", "Curve1", "Rect1",
// "SH1", "Slew1"). A Dest value of 0 or less marks an empty slot; the views write -1 to clear
// one. Every value is read through the editor interface and truncated toward zero where it
// serves as an index; values come from presets and states, so every index is checked before
// a record is looked up.
//
// Two recognisers of matrix modules live side by side: the modulation model
// (GS_View_Interface::getModulationInterface) takes a module whose whole short name is "MM"
// and digits, while claimMatrixSlot takes every module whose short name begins with "MM" and
// that has "Source" and "Via".
//
// THREADS: the editor's thread.

#include "GS_View/GS_View_Interface.h"

#include <cstdint>
#include <string>
#include <vector>

class GS_ViewControl;
class GS_ViewMan;
struct GS_parameter;
struct GS_parameterModuleInfo;

// One route found in the matrix: the matrix module's Source value, the module, the slot
// (counted from 0: slot 0 is "Dest1"), the target parameter and its module.
struct ModulationAssignment {
    std::int32_t source;
    GS_View_Modulation::ModMatrix matrix;
    std::int32_t slot;
    const GS_parameterModuleInfo* targetModule;
    GS_parameter* target;
};

// The parameter named `field` followed by slot + 1 in decimal in the matrix's module ("Dest"
// and slot 2 give "Dest3"), or null (also for a null editor, module or field).
GS_parameter* findModMatrixParameter(const GS_View_Modulation::ModMatrix& matrix, const char* field,
                                     std::int32_t slot);

// Every route of `source`, in model order and slot order: the slots with a Dest above 0 of
// the matrices whose Source is `source`.
std::vector<ModulationAssignment> collectSourceAssignments(const GS_View_Modulation::Interface& model,
                                                           std::int32_t source);
// Every route whose Dest is `target`, whatever its module's Source (0 included); none for a
// target of 0 or below, which marks an empty slot.
std::vector<ModulationAssignment> collectTargetAssignments(const GS_View_Modulation::Interface& model,
                                                           std::int32_t target);

// The name of source `source`: the text of the view manager's value menu "Modulation" for
// that value when the menu has one, else the modulator list's row. An index outside the
// modulator list answers "".
std::string modulationSourceName(const GS_View_Modulation::Interface& model, std::int32_t source);

// Clears slot `slot` of `matrix`: Dest, Depth, Qntze, Curve, Rect, SH and Slew, each one the
// module has, go back to their defaults, each with a "Change Parameter" undo record made
// before the write.
void resetMatrixSlot(const GS_View_Modulation::ModMatrix& matrix, std::int32_t slot);

// Routes source `sourceName` to `target` through a slot of a matrix module: a module that
// already carries the source (Via 0) with a free Dest1 or Dest2 is reused, else the first
// free module is prepared for it (Via 0, both slots cleared, Source set). The chosen Dest
// gets the target's index with one "Change Modulation Dest" undo record for `caller`; the
// preparation writes make none. `sourceIndex` below 1 is resolved from the modulator list
// (0 when the name is not there) and kept for the caller. Answers the Dest written, or null
// with the log line "MatrixTarget is nullptr :-(" when no module can take the route.
GS_parameter* claimMatrixSlot(GS_ViewMan* viewMan, const char* sourceName, std::int32_t& sourceIndex,
                              GS_parameter* target, GS_ViewControl* caller);
