/*
 * Implements the instrument unit's property and fast-dispatch answers: the instrument count
 * property is answered here, the MIDI name document property goes to DelegateGetPropertyInfo and
 * DelegateGetProperty, and everything else falls through to AUBase. FastDispatchMethod adds the
 * MIDI event and note selectors to AUBase's list.
 */
#include "platform/au/MusicDeviceBase.h"

namespace gs::auk {

// AUBase is listed first among the bases, so it is fully constructed before AUMIDIBase receives
// it; the static_cast picks that base subobject of this object.
MusicDeviceBase::MusicDeviceBase(AudioComponentInstance instance, UInt32 numInputs, UInt32 numOutputs,
                                 UInt32 numGroups)
    : AUBase(instance, numInputs, numOutputs, numGroups), AUMIDIBase(static_cast<AUBase&>(*this))
{
}

OSStatus MusicDeviceBase::GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                          UInt32& outDataSize, bool& outWritable)
{
    // Reported as a read-only UInt32, so a host reading it supplies at least four bytes.
    if (id == kMusicDeviceProperty_InstrumentCount) {
        if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
        outDataSize = sizeof(UInt32);
        outWritable = false;
        return noErr;
    }
    if (id == kMusicDeviceProperty_MIDIXMLNames) {
        return DelegateGetPropertyInfo(id, scope, element, outDataSize, outWritable);
    }
    return AUBase::GetPropertyInfo(id, scope, element, outDataSize, outWritable);
}

OSStatus MusicDeviceBase::GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                      void* outData)
{
    // The value is always 0; it is read only at global scope, as GetPropertyInfo reports.
    if (id == kMusicDeviceProperty_InstrumentCount) {
        if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
        *static_cast<UInt32*>(outData) = 0;
        return noErr;
    }
    if (id == kMusicDeviceProperty_MIDIXMLNames) return DelegateGetProperty(id, scope, element, outData);
    return AUBase::GetProperty(id, scope, element, outData);
}

AudioComponentMethod MusicDeviceBase::FastDispatchMethod(SInt16 selector)
{
    // 257, 261 and 262 get the shared fast-dispatch functions; any other selector keeps AUBase's
    // answer.
    switch (selector) {
    case kMusicDeviceMIDIEventSelect:
    case kMusicDeviceStartNoteSelect:
    case kMusicDeviceStopNoteSelect: return ComponentFastDispatchFunction(selector);
    default: return AUBase::FastDispatchMethod(selector);
    }
}

}  // namespace gs::auk
