#pragma once
// What a view showing the MIDI assignments knows of the assignment file's revision. The
// engine's "MIDI_ASSIGN_MAP_CHANGED" message brings it up to date, and so does a poll of the
// file's write counter while the view shows, should a message go astray.
//
// THREADS: the editor's thread only, called by the view that holds the watch.

#include <cstdint>
#include <optional>

class GS_ViewControl;
class GS_ViewMan;

struct MidiAssignRevisionWatch {
    static constexpr std::int32_t kPollInterval = 25;  // ticks

    // The revision the message carries when `subject` is "MIDI_ASSIGN_MAP_CHANGED"; every
    // message is logged under `who`. None for another subject, and for a text without a number
    // (logged).
    static std::optional<std::int32_t> revisionOf(const char* who, const char* subject, const char* text);
    // Has the editor read the assignment file again and remembers `revision` as seen.
    void reload(GS_ViewMan* viewMan, std::int32_t revision);
    // One timer tick of `view`: every kPollInterval ticks, when the view is visible and its
    // revision is behind the file's, reads it again (the visibility is asked only then). True
    // when it did.
    bool tick(GS_ViewMan* viewMan, GS_ViewControl& view);

    std::int32_t lastSeen = -1;
    std::int32_t pollCounter = 0;
};
