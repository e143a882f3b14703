#pragma once
// The MIDI that both Audio Unit faces turn into engine events alike: note events and their
// note ids, the pitch wheel, channel and key pressure, and a MIDI program change that names
// the present preset.
//
// THREADS: the host's MIDI thread (usually its render thread); nothing here allocates, except
// that a program change that finds its program names the new preset.

#include "platform/au/AudioUnitTypes.h"

class GS_AU_EngineLink;
class GS_AudioMan;

namespace GS_AU_Midi {

// The note id of a pitch: its integer part, 0 for what is not a note.
gs::auk::NoteInstanceID noteIdOf(float pitch) noexcept;

// The note parameters of a MIDI note-on: two arguments, the key as pitch, the velocity's
// low 7 bits.
gs::auk::MusicDeviceNoteParams noteOnParams(gs::auk::UInt8 key, gs::auk::UInt8 velocity) noexcept;
// A note event (type 0) on channel (group AND 15) with the pitch and velocity; `noteID`, when
// given, receives the pitch's note id.
void queueStartNote(GS_AudioMan& engine, gs::auk::MusicDeviceGroupID group, const gs::auk::MusicDeviceNoteParams& params,
                    gs::auk::UInt32 offset, gs::auk::NoteInstanceID* noteID) noexcept;
// A note event of key (note id AND 255) with velocity 0.
void queueStopNote(GS_AudioMan& engine, gs::auk::MusicDeviceGroupID group, gs::auk::NoteInstanceID noteID,
                   gs::auk::UInt32 offset) noexcept;
// A pitch-bend event (type 2) of ((msb * 128 + lsb) - 8192) / 8192.
void queuePitchWheel(GS_AudioMan& engine, gs::auk::UInt8 channel, gs::auk::UInt8 lsb, gs::auk::UInt8 msb,
                     gs::auk::UInt32 offset) noexcept;
// A pressure event (type 4) of value / 127 for `key`, or -1 for the whole channel.
void queuePressure(GS_AudioMan& engine, gs::auk::UInt8 channel, float key, gs::auk::UInt8 value,
                   gs::auk::UInt32 offset) noexcept;
// The engine's program of the current MIDI bank; when it has one, its name becomes the
// present preset.
void changeProgram(GS_AU_EngineLink& link, gs::auk::UInt8 program);

}  // namespace GS_AU_Midi
