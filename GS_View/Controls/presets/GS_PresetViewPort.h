#pragma once
// The parameter port the preset views bind through: "MPreset", a module's text parameter,
// whose long name names the module. One description shared by the preset list, the folder
// tree and the preset saver.
//
// THREADS: any; the description is constant.

#include "GS_View/GS_ViewControl.h"

inline constexpr GS_ViewControl_PortDescriptor kPresetViewPorts[] = {{0, "MPreset", 1, GS_PortKinds::kComplexText}};
