// Operations of GS_AudioMan whose behaviour is not built yet: MIDI and
// programs, state. Until each arrives it answers
// a neutral value (0, null, false, or the field it reports) and changes nothing. Move an
// operation out of this file when its behaviour is written.

#include "GlimmersetFrame/GS_AudioManager.h"

#include "GlimmersetFrame/GS_STD.h"

// --- presets and state ------------------------------------------------------------------------

