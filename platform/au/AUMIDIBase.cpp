/*
 * Routes MIDI input for a unit that mixes AUMIDIBase in beside its AUBase. MIDIEvent splits the
 * raw status into message and channel and hands them to HandleMidiEvent, which chooses one virtual
 * handler per message; a subclass overrides only the handlers it needs, and the defaults here
 * accept everything with noErr. AUMIDIEffectBase joins the mixin to AUEffectBase by sending the
 * MIDI name document property to the Delegate calls and everything else to the effect base, and it
 * adds the MIDI event selector to fast dispatch.
 */
#include "platform/au/AUMIDIBase.h"

namespace gs::auk {

namespace {

// Status values with the channel bits zero; HandleMidiEvent compares them against status & 0xF0.
constexpr UInt8 kNoteOff = 0x80;
constexpr UInt8 kNoteOn = 0x90;
constexpr UInt8 kPolyPressure = 0xA0;
constexpr UInt8 kControlChange = 0xB0;
constexpr UInt8 kProgramChange = 0xC0;
constexpr UInt8 kChannelPressure = 0xD0;
constexpr UInt8 kPitchWheel = 0xE0;

// Controller numbers that get their own handler instead of HandleControlChange.
constexpr UInt8 kAllSoundOff = 120;
constexpr UInt8 kResetAllControllers = 121;
constexpr UInt8 kAllNotesOff = 123;

}  // namespace

AUMIDIBase::~AUMIDIBase() = default;

OSStatus AUMIDIBase::MIDIEvent(UInt32 status, UInt32 data1, UInt32 data2, UInt32 offsetSampleFrame)
{
    // Example: status 0x93, data1 60, data2 100 becomes message 0x90 on channel 3, so
    // HandleNoteOn(3, 60, 100, offset). The data bytes are masked to 8 bits, not 7.
    return HandleMidiEvent(static_cast<UInt8>(status & 0xF0), static_cast<UInt8>(status & 0x0F),
                           static_cast<UInt8>(data1 & 0xFF), static_cast<UInt8>(data2 & 0xFF), offsetSampleFrame);
}

OSStatus AUMIDIBase::SysEx(const UInt8* data, UInt32 length)
{
    return HandleSysEx(data, length);
}

OSStatus AUMIDIBase::StartNote(MusicDeviceInstrumentID, MusicDeviceGroupID, NoteInstanceID*, UInt32,
                               const MusicDeviceNoteParams&)
{
    return kAudio_UnimplementedError;
}

OSStatus AUMIDIBase::StopNote(MusicDeviceGroupID, NoteInstanceID, UInt32)
{
    return kAudio_UnimplementedError;
}

OSStatus AUMIDIBase::PrepareInstrument(MusicDeviceInstrumentID) { return noErr; }
OSStatus AUMIDIBase::ReleaseInstrument(MusicDeviceInstrumentID) { return noErr; }

OSStatus AUMIDIBase::HandleMidiEvent(UInt8 status, UInt8 channel, UInt8 data1, UInt8 data2, UInt32 offsetSampleFrame)
{
    // Messages outside this switch, such as those whose status is 0xF0 after masking, return noErr
    // without a handler.
    switch (status) {
    case kNoteOff: return HandleNoteOff(channel, data1, data2, offsetSampleFrame);
    case kNoteOn: return HandleNoteOn(channel, data1, data2, offsetSampleFrame);
    case kPolyPressure: return HandlePolyPressure(channel, data1, data2, offsetSampleFrame);
    case kControlChange:
        // For the three dedicated controllers data2 and the sample offset are not passed on.
        switch (data1) {
        case kAllSoundOff: return HandleAllSoundOff(channel);
        case kResetAllControllers: return HandleResetAllControllers(channel);
        case kAllNotesOff: return HandleAllNotesOff(channel);
        default: return HandleControlChange(channel, data1, data2, offsetSampleFrame);
        }
    case kProgramChange: return HandleProgramChange(channel, data1);
    case kChannelPressure: return HandleChannelPressure(channel, data1, offsetSampleFrame);
    case kPitchWheel: return HandlePitchWheel(channel, data1, data2, offsetSampleFrame);
    default: return noErr;
    }
}

OSStatus AUMIDIBase::HandleNoteOn(UInt8, UInt8, UInt8, UInt32) { return noErr; }
OSStatus AUMIDIBase::HandleNoteOff(UInt8, UInt8, UInt8, UInt32) { return noErr; }
OSStatus AUMIDIBase::HandleControlChange(UInt8, UInt8, UInt8, UInt32) { return noErr; }
OSStatus AUMIDIBase::HandlePitchWheel(UInt8, UInt8, UInt8, UInt32) { return noErr; }
OSStatus AUMIDIBase::HandleChannelPressure(UInt8, UInt8, UInt32) { return noErr; }
OSStatus AUMIDIBase::HandleProgramChange(UInt8, UInt8) { return noErr; }
OSStatus AUMIDIBase::HandlePolyPressure(UInt8, UInt8, UInt8, UInt32) { return noErr; }
OSStatus AUMIDIBase::HandleResetAllControllers(UInt8) { return noErr; }
OSStatus AUMIDIBase::HandleAllNotesOff(UInt8) { return noErr; }
OSStatus AUMIDIBase::HandleAllSoundOff(UInt8) { return noErr; }
OSStatus AUMIDIBase::HandleSysEx(const UInt8*, UInt32) { return noErr; }

OSStatus AUMIDIBase::GetXMLNames(CFURLRef*)
{
    return kAudioUnitErr_InvalidProperty;
}

OSStatus AUMIDIBase::DelegateGetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement,
                                             UInt32& outDataSize, bool& outWritable)
{
    // The property id is checked before the scope, so another property in any scope answers
    // kAudioUnitErr_InvalidProperty.
    if (id != kMusicDeviceProperty_MIDIXMLNames) return kAudioUnitErr_InvalidProperty;
    if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
    // An override is called with nullptr here, so its status alone decides whether the property is
    // reported.
    const OSStatus result = GetXMLNames(nullptr);
    if (result != noErr) return result;
    // The value is one CFURLRef, and hosts may not write it.
    outDataSize = sizeof(CFURLRef);
    outWritable = false;
    return noErr;
}

OSStatus AUMIDIBase::DelegateGetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement,
                                         void* outData)
{
    if (id != kMusicDeviceProperty_MIDIXMLNames) return kAudioUnitErr_InvalidProperty;
    if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
    // outData is handed over as the CFURLRef slot that GetXMLNames fills.
    return GetXMLNames(static_cast<CFURLRef*>(outData));
}

// --- AUMIDIEffectBase -------------------------------------------------------------------------

AUMIDIEffectBase::AUMIDIEffectBase(AudioComponentInstance instance, bool processesInPlace)
    : AUEffectBase(instance, processesInPlace), AUMIDIBase(static_cast<AUBase&>(*this))
{
}

OSStatus AUMIDIEffectBase::GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                           UInt32& outDataSize, bool& outWritable)
{
    // Only the name document goes to the mixin; every other property falls through to the effect
    // base.
    if (id == kMusicDeviceProperty_MIDIXMLNames) {
        return DelegateGetPropertyInfo(id, scope, element, outDataSize, outWritable);
    }
    return AUEffectBase::GetPropertyInfo(id, scope, element, outDataSize, outWritable);
}

OSStatus AUMIDIEffectBase::GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                       void* outData)
{
    if (id == kMusicDeviceProperty_MIDIXMLNames) return DelegateGetProperty(id, scope, element, outData);
    return AUEffectBase::GetProperty(id, scope, element, outData);
}

AudioComponentMethod AUMIDIEffectBase::FastDispatchMethod(SInt16 selector)
{
    // Only the MIDI event selector is added; every other selector is resolved by AUEffectBase.
    if (selector == kMusicDeviceMIDIEventSelect) return ComponentFastDispatchFunction(selector);
    return AUEffectBase::FastDispatchMethod(selector);
}

}  // namespace gs::auk
