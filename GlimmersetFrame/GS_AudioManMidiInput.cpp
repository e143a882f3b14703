// MIDI input of the engine: the decoder of raw MIDI messages and the entry that queues
// decoded events for the next render (GS_MidiQueue). Controllers and program changes go on
// to their own handlers at once.

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_EngineParts.h"
#include "GlimmersetFrame/GS_SharedValue.h"

#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_ParaMan.h"

#include <cstring>

std::int32_t GS_AudioMan::parseMidi(const std::uint8_t* bytes, std::int32_t sampleOffset,
                                     GS_MidiProgramName* program) noexcept
{
    if (bytes == nullptr) return 0;
    const std::int32_t status = bytes[0];
    // No running status and no system messages.
    if (status < 0x80 || status >= 0xF0) return 0;
    const std::int32_t channel = status & 0x0F;
    const std::int32_t first = bytes[1] & 0x7F;
    // A message of two bytes never reads its third.
    const bool twoBytes = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0;
    const std::int32_t second = twoBytes ? 0 : bytes[2] & 0x7F;
    switch (status & 0xF0) {
    case 0x80:
        addMidiEvent(kMidiKindNote, channel, static_cast<float>(first), 0.0f, sampleOffset);
        return 3;
    case 0x90:
        // Velocity 0 makes it a note off, which is the same event.
        addMidiEvent(kMidiKindNote, channel, static_cast<float>(first), static_cast<float>(second), sampleOffset);
        return 3;
    case 0xA0:
        addMidiEvent(kMidiKindPressure, channel, static_cast<float>(first), static_cast<float>(second) / 127.0f,
                     sampleOffset);
        return 3;
    case 0xB0:
        handleMidiController(channel, first, second, sampleOffset);
        return 3;
    case 0xC0:
        if (program != nullptr) {
            program->found = setMidiProgram(first, program->text);
            program->text[sizeof program->text - 1] = '\0';
        } else if (setMidiProgram(first, nullptr)) {
            notifyHost(2, 0);
        }
        return 2;
    case 0xD0:
        addMidiEvent(kMidiKindPressure, channel, -1.0f, static_cast<float>(first) / 127.0f, sampleOffset);
        return 2;
    default:  // 0xE0, pitch bend: 14 bits around 8192, scaled to -1 .. 8191/8192
        addMidiEvent(kMidiKindPitchBend, channel, 0.0f, static_cast<float>(second * 128 + first - 8192) / 8192.0f,
                     sampleOffset);
        return 3;
    }
}

void GS_AudioMan::addMidiEvent(std::int32_t type, std::int32_t id, float field1, float field2,
                               std::int32_t timestamp) noexcept
{
    // This host places all of its events at the start of the block.
    if (std::strcmp(hostName, "AULab") == 0) timestamp = 0;
    if (type > kMidiKindControlB) return;
    if (type == kMidiKindSetParameter) {
        if (stateHandler == nullptr) return;
        const float sampleRate = processRecord != nullptr ? processRecord->sampleRate : 44100.0f;
        stateHandler->setParameter(id, field1, false, sampleRate);
        return;
    }
    switch (type) {
    case kMidiKindNote:
    case kMidiKindController:
    case kMidiKindPitchBend:
    case kMidiKindModWheel:
    case kMidiKindPressure:
    case kMidiKindAllNotesOff:
    case kMidiKindSustain:
    case kMidiKindControlA:
    case kMidiKindControlB:
        break;
    default:
        return;
    }
    // Only worth queueing when some module takes MIDI; the activity shows the input anyway.
    if (nextMidiLink != nullptr) midiQueue.enqueue(type, id, field1, field2, timestamp);
    gs::writeShared(meters_.midiActivity, 1.0f);
}

void GS_AudioMan::receiveMidiEvent(std::int32_t type, std::int32_t id, float field1, float field2,
                                   std::int32_t timestamp) noexcept
{
    addMidiEvent(type, id, field1, field2, timestamp);
}
