#pragma once
// The music device's share of the Audio Unit test host: its component description, the note
// and instrument calls a host makes of a music device (through the plug-in record's method
// lookup or through the Component Manager entry, as the unit was opened), the render of any
// output bus, and the session the auhost tool plays with a plug-in library's music device.
//
// THREADS: one test thread drives a host and its unit.

#include "tools/auhost/AUTestHost.h"

#include <string>
#include <vector>

namespace gs::auhost {

// The description of the product's music device: {'aumu', 'nlQV', 'NOfX'}.
AudioComponentDescription musicDeviceDescription();

// Starts a note of `pitch` and `velocity` on `group`; `noteID` receives the unit's note id
// when given.
OSStatus startNote(HostUnit& host, HostUnit::Path path, MusicDeviceGroupID group, float pitch, float velocity,
                   UInt32 offset = 0, NoteInstanceID* noteID = nullptr);
OSStatus stopNote(HostUnit& host, HostUnit::Path path, MusicDeviceGroupID group, NoteInstanceID noteID,
                  UInt32 offset = 0);
OSStatus prepareInstrument(HostUnit& host, HostUnit::Path path, MusicDeviceInstrumentID instrument);
OSStatus releaseInstrument(HostUnit& host, HostUnit::Path path, MusicDeviceInstrumentID instrument);

// Renders `frames` frames of output bus `bus` at `sampleTime` into `out`, one row per channel
// of the bus; with `ownBuffers` the unit's own buffers are asked for and copied.
OSStatus renderBus(HostUnit& host, UInt32 bus, double sampleTime, UInt32 frames, std::vector<std::vector<float>>& out,
                   bool ownBuffers = false);

// Opens the music device of the library at `libraryPath` through its factory and through its
// entry and plays, on each, the host's call sequences: channel configurations, notes started
// and stopped, held notes released by Reset, the render of every bus, and a state restored
// with and without "GS_IMPORT_ID". Prints one line per step; false at the first step that
// fails.
bool playMusicDeviceSession(const std::string& libraryPath);

}  // namespace gs::auhost
