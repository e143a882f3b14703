/*
 * Converts MIDI messages into GS_AudioMan::addMidiEvent calls: note starts and stops share the
 * note kind and differ only by velocity 0, the pitch wheel is scaled to about -1 to 1 and pressure
 * to 0 to 1, and a program change asks the engine for a named program whose name becomes the
 * present preset.
 */
#include "GS_AudioUnit/GS_AU_MidiEvents.h"

#include "GS_AudioUnit/GS_AU_EngineLink.h"
#include "GlimmersetFrame/GS_AudioManager.h"

using namespace gs::auk;

namespace GS_AU_Midi {

NoteInstanceID noteIdOf(float pitch) noexcept
{
    // NaN and negative pitches give 0, values at or above the threshold saturate instead of
    // overflowing the cast, and the rest are truncated: 60.7 gives 60.
    if (!(pitch >= 0.0f)) return 0;
    return pitch >= 4294967040.0f ? 0xFFFFFFFFu : static_cast<NoteInstanceID>(pitch);
}

MusicDeviceNoteParams noteOnParams(UInt8 key, UInt8 velocity) noexcept
{
    MusicDeviceNoteParams params{};
    params.argCount = 2;
    params.mPitch = static_cast<float>(key);
    params.mVelocity = static_cast<float>(velocity & 127);
    return params;
}

void queueStartNote(GS_AudioMan& engine, MusicDeviceGroupID group, const MusicDeviceNoteParams& params, UInt32 offset,
                    NoteInstanceID* noteID) noexcept
{
    if (noteID != nullptr) *noteID = noteIdOf(params.mPitch);
    engine.addMidiEvent(kMidiKindNote, static_cast<std::int32_t>(group & 15), params.mPitch, params.mVelocity,
                        static_cast<std::int32_t>(offset));
}

void queueStopNote(GS_AudioMan& engine, MusicDeviceGroupID group, NoteInstanceID noteID, UInt32 offset) noexcept
{
    // The key is the note ID's low byte, so ID 60 stops pitch 60.0.
    engine.addMidiEvent(kMidiKindNote, static_cast<std::int32_t>(group & 15), static_cast<float>(noteID & 255), 0.0f,
                        static_cast<std::int32_t>(offset));
}

void queuePitchWheel(GS_AudioMan& engine, UInt8 channel, UInt8 lsb, UInt8 msb, UInt32 offset) noexcept
{
    // lsb 0 with msb 64 gives 0, both 0 give -1, and both 127 give 8191/8192.
    const float bend = static_cast<float>(msb * 128 + lsb - 8192) / 8192.0f;
    engine.addMidiEvent(kMidiKindPitchBend, channel, 0.0f, bend, static_cast<std::int32_t>(offset));
}

void queuePressure(GS_AudioMan& engine, UInt8 channel, float key, UInt8 value, UInt32 offset) noexcept
{
    engine.addMidiEvent(kMidiKindPressure, channel, key, static_cast<float>(value) / 127.0f, static_cast<std::int32_t>(offset));
}

void changeProgram(GS_AU_EngineLink& link, UInt8 program)
{
    if (link.engine == nullptr) return;
    char name[64] = {};
    if (!link.engine->setMidiProgram(program, name)) return;
    // Terminates the name even if the engine filled all 64 bytes.
    name[sizeof name - 1] = '\0';
    if (const gs::plat::CFStringRef preset = gs::plat::CFStringCreateWithCString(name, gs::plat::kCFStringEncodingUTF8)) {
        link.setPresentPreset(preset);
        guardedCFRelease(preset, __FILE__, __LINE__);
    }
}

}  // namespace GS_AU_Midi
