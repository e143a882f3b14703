#pragma once
// The MIDI side of a unit. AUMIDIBase is a mixin beside the unit's AUBase: MIDIEvent splits
// the status byte into message and channel and calls the handler of the message (controller
// 120 all sound off, 121 reset all controllers and 123 all notes off have their own); the
// note and instrument calls of a music device are here too. Every handler of the kit does
// nothing and answers noErr; StartNote and StopNote answer kAudio_UnimplementedError.
//
// AUMIDIEffectBase is an effect with it; it also answers the MIDI name document property
// (1006: -10879 in global scope through GetXMLNames, -10866 in any other).
//
// THREADS: MIDI calls arrive on the host's render thread (or whichever thread the host
// delivers MIDI on); they allocate nothing.

#include "platform/au/AUEffectBase.h"

namespace gs::auk {

class AUMIDIBase {
public:
    explicit AUMIDIBase(AUBase& audioUnit) noexcept : mAUBaseInstance(audioUnit) {}
    virtual ~AUMIDIBase();
    AUMIDIBase(const AUMIDIBase&) = delete;
    AUMIDIBase& operator=(const AUMIDIBase&) = delete;

    // [render thread]
    virtual OSStatus MIDIEvent(UInt32 status, UInt32 data1, UInt32 data2, UInt32 offsetSampleFrame);
    virtual OSStatus SysEx(const UInt8* data, UInt32 length);
    virtual OSStatus StartNote(MusicDeviceInstrumentID instrument, MusicDeviceGroupID group,
                               NoteInstanceID* outNoteInstanceID, UInt32 offsetSampleFrame,
                               const MusicDeviceNoteParams& params);
    virtual OSStatus StopNote(MusicDeviceGroupID group, NoteInstanceID noteInstanceID, UInt32 offsetSampleFrame);
    // [main thread] noErr in the kit.
    virtual OSStatus PrepareInstrument(MusicDeviceInstrumentID instrument);
    virtual OSStatus ReleaseInstrument(MusicDeviceInstrumentID instrument);

    // The handlers, by message. [render thread]
    virtual OSStatus HandleMidiEvent(UInt8 status, UInt8 channel, UInt8 data1, UInt8 data2, UInt32 offsetSampleFrame);
    virtual OSStatus HandleNoteOn(UInt8 channel, UInt8 noteNumber, UInt8 velocity, UInt32 offsetSampleFrame);
    virtual OSStatus HandleNoteOff(UInt8 channel, UInt8 noteNumber, UInt8 velocity, UInt32 offsetSampleFrame);
    virtual OSStatus HandleControlChange(UInt8 channel, UInt8 controller, UInt8 value, UInt32 offsetSampleFrame);
    // `pitch1` is the low 7 bits, `pitch2` the high 7 bits.
    virtual OSStatus HandlePitchWheel(UInt8 channel, UInt8 pitch1, UInt8 pitch2, UInt32 offsetSampleFrame);
    virtual OSStatus HandleChannelPressure(UInt8 channel, UInt8 value, UInt32 offsetSampleFrame);
    virtual OSStatus HandleProgramChange(UInt8 channel, UInt8 program);
    virtual OSStatus HandlePolyPressure(UInt8 channel, UInt8 noteNumber, UInt8 value, UInt32 offsetSampleFrame);
    virtual OSStatus HandleResetAllControllers(UInt8 channel);
    virtual OSStatus HandleAllNotesOff(UInt8 channel);
    virtual OSStatus HandleAllSoundOff(UInt8 channel);
    virtual OSStatus HandleSysEx(const UInt8* data, UInt32 length);
    // The MIDI name document; -10879 (none) in the kit. [main thread]
    virtual OSStatus GetXMLNames(CFURLRef* outNameDocument);

    AUBase& GetAUBase() const noexcept { return mAUBaseInstance; }

protected:
    // Property 1006; everything else -10879, so the unit's other bases answer it. [main thread]
    OSStatus DelegateGetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                     UInt32& outDataSize, bool& outWritable);
    OSStatus DelegateGetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                 void* outData);

private:
    AUBase& mAUBaseInstance;
};

class AUMIDIEffectBase : public AUEffectBase, public AUMIDIBase {
public:
    // [main thread]
    explicit AUMIDIEffectBase(AudioComponentInstance instance, bool processesInPlace = true);

    OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             UInt32& outDataSize, bool& outWritable) override;
    OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         void* outData) override;
    // Property 5 adds MIDIEvent (257) for Component Manager instances.
    AudioComponentMethod FastDispatchMethod(SInt16 selector) override;
};

}  // namespace gs::auk
