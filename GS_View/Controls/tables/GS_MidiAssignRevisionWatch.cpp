/*
 * Tracks which assignment-file revision a view has loaded. revisionOf parses the engine's change
 * message, reload reads the file and records the revision, and tick polls the file's write counter
 * as a fallback.
 */
#include "GS_View/Controls/tables/GS_MidiAssignRevisionWatch.h"

#include "GS_View/Controls/tables/GS_MidiAssignNumbers.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_MIDIAssign.h"
#include "GlimmersetFrame/GS_STD.h"

#include <cstring>

std::optional<std::int32_t> MidiAssignRevisionWatch::revisionOf(const char* who, const char* subject, const char* text)
{
    GS_STD::printf("%s::receiveCom: %s %s", who, subject != nullptr ? subject : "", text != nullptr ? text : "");
    if (subject == nullptr || std::strcmp(subject, "MIDI_ASSIGN_MAP_CHANGED") != 0) return std::nullopt;
    std::int32_t revision = 0;
    if (!readMidiAssignRevision(text, revision)) {
        GS_STD::printf("format error.. will not do anything");
        return std::nullopt;
    }
    return revision;
}

void MidiAssignRevisionWatch::reload(GS_ViewMan* viewMan, std::int32_t revision)
{
    if (viewMan != nullptr) viewMan->loadMidiAssignFile();
    // lastSeen is set even without a view manager, so the same revision is not tried again by
    // tick.
    lastSeen = revision;
}

bool MidiAssignRevisionWatch::tick(GS_ViewMan* viewMan, GS_ViewControl& view)
{
    // The counter restarts at each multiple; with kPollInterval 25 the check runs on every 25th
    // tick.
    if (++pollCounter % kPollInterval != 0) return false;
    pollCounter = 0;
    // A hidden view never reloads here; the write counter is read again for the reload.
    if (!view.isVisible(true) || MidiAssignMap::writeCounter() == lastSeen) return false;
    reload(viewMan, MidiAssignMap::writeCounter());
    return true;
}
