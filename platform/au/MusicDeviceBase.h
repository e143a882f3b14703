#pragma once
// MusicDeviceBase: an instrument unit, AUBase with AUMIDIBase: any number of input and output
// busses, the note and instrument selectors (259 to 262), the instrument count property
// (1000: 0, read-only, global scope) and the MIDI name document property (1006).
//
// THREADS: as AUBase and AUMIDIBase.

#include "platform/au/AUMIDIBase.h"

namespace gs::auk {

class MusicDeviceBase : public AUBase, public AUMIDIBase {
public:
    // [main thread]
    MusicDeviceBase(AudioComponentInstance instance, UInt32 numInputs, UInt32 numOutputs, UInt32 numGroups = 0);

    OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             UInt32& outDataSize, bool& outWritable) override;
    OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         void* outData) override;
    // Property 5 adds MIDIEvent (257), StartNote (261) and StopNote (262).
    AudioComponentMethod FastDispatchMethod(SInt16 selector) override;
};

}  // namespace gs::auk
