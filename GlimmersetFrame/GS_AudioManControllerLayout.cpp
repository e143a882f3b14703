// The engine's hardware controller layout for NKS hosts. The framework defines none; a
// product that wants controller pages overrides getControllerLayout.

#include "GlimmersetFrame/GS_AudioManager.h"

#include "GlimmersetFrame/GS_ControllerLayout.h"

void GS_AudioMan::getControllerLayout(std::int32_t, std::int32_t, std::vector<GS_ControllerLayoutPage>&) {}
