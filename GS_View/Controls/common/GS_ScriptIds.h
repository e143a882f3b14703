#pragma once
// The one rule for GUI Script ids that index a fixed table of a control (client-pane places,
// rack units): an id outside 0 to count - 1 is refused with one log line and changes nothing.
// The ids are read with a signed "%d", so anything may arrive.
//
// THREADS: the editor's thread.

#include "GlimmersetFrame/GS_STD.h"

#include <cstdint>

inline bool acceptScriptId(const char* controlName, const char* key, std::int32_t id, std::int32_t count)
{
    if (id >= 0 && id < count) return true;
    GS_STD::printf("%s: %s id %d refused, ids are 0 to %d", controlName, key, id, count - 1);
    return false;
}
