#pragma once
// GlimmersetAU: the Audio Unit face of the product for hosts that load it as a MIDI-controlled
// effect ('aumf'). One instance wraps exactly one engine. It declares busses and channel
// configurations, initialises and resets the engine at the host's sample rate, answers its
// own and the private properties, turns each host render into one engine render with the
// host's transport, queues incoming MIDI as engine events, presents the engine's parameters
// as Audio Unit parameters and frames the engine's state under the class-info key
// "GS_STATE".
//
// The host reaches it through GlimmersetAUFactory (a plug-in record) or GlimmersetAUEntry
// (the Component Manager entry).
//
// THREADS: construction, destruction, initialisation, properties, presets and state on the
// host's main thread; Render, ProcessBufferLists and the MIDI handlers on its render thread
// (they allocate nothing, except that a MIDI program change that finds its program names the
// new preset); parameter values on any host thread; engine notifications on the engine's
// thread.

#include "GS_AudioUnit/GS_AU_Face.h"
#include "platform/au/AUMIDIBase.h"

class GlimmersetAU : public GS_AU_Face<GlimmersetAU, gs::auk::AUMIDIEffectBase> {
public:
    // The construction sequence up to the engaged engine with its parameters mirrored.
    // Throws what the kit or the engine throws. [main thread]
    explicit GlimmersetAU(gs::auk::AudioComponentInstance instance, const GS_AU_Construction& construction = {});
    // Logs "deleting AU MIDIEffect", stores the MIDI settings when this is the last instance,
    // deletes the engine, logs "deleted AU MIDIEffect". [main thread]
    ~GlimmersetAU() override;

    // --- the kit's operations, in their order [main thread unless marked] --------------------
    OSStatus Initialize() override;
    OSStatus Reset(AudioUnitScope scope, AudioUnitElement element) override;
    OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             UInt32& outDataSize, bool& outWritable) override;
    OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         void* outData) override;
    OSStatus SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const void* inData,
                         UInt32 inDataSize) override;
    // [render thread]
    OSStatus ProcessBufferLists(AudioUnitRenderActionFlags& ioActionFlags, const gs::auk::AudioBufferList& inBuffer,
                                gs::auk::AudioBufferList& outBuffer, UInt32 frames) override;
    // -10876 without a connected input; pulls the side chain, then the kit's effect render.
    // [render thread]
    OSStatus Render(AudioUnitRenderActionFlags& ioActionFlags, const gs::auk::AudioTimeStamp& timeStamp,
                    UInt32 frames) override;
    OSStatus GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id,
                              gs::auk::AudioUnitParameterInfo& outInfo) override;
    OSStatus RestoreState(gs::auk::CFPropertyListRef plist, bool fromDocument) override;
    double GetLatency() override;
    UInt32 SupportedNumChannels(const gs::auk::AUChannelInfo** outInfo) override;
    OSStatus ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                const gs::auk::AudioStreamBasicDescription& previousFormat,
                                const gs::auk::AudioStreamBasicDescription& newFormat) override;
    // [MIDI thread]
    OSStatus StartNote(gs::auk::MusicDeviceInstrumentID instrument, gs::auk::MusicDeviceGroupID group,
                       gs::auk::NoteInstanceID* outNoteInstanceID, UInt32 offsetSampleFrame,
                       const gs::auk::MusicDeviceNoteParams& params) override;
    // [MIDI thread]
    OSStatus StopNote(gs::auk::MusicDeviceGroupID group, gs::auk::NoteInstanceID noteInstanceID,
                      UInt32 offsetSampleFrame) override;
    // One note-off for each of the 128 keys. [MIDI thread]
    OSStatus HandleAllNotesOff(UInt8 channel) override;
    // The sustain pedal becomes a sustain event at the host's offset; every other controller
    // goes to the engine's controller handling at offset 0. [MIDI thread]
    OSStatus HandleControlChange(UInt8 channel, UInt8 controller, UInt8 value, UInt32 offsetSampleFrame) override;

    // One render of the engine from the host's lists: channel pointers, denormal mode,
    // transport. Always noErr; a missing input element raises -10877 and an invalid side-chain
    // list -1. Allocates nothing. [render thread]
    OSStatus ProcessBufferLists12001(AudioUnitRenderActionFlags& ioActionFlags, const gs::auk::AudioBufferList& inBuffer,
                                     gs::auk::AudioBufferList& outBuffer, UInt32 frames);

    // How the entry and the factory make this class.
    static const gs::auk::UnitClass kUnitClass;
};

extern template class GS_AU_Face<GlimmersetAU, gs::auk::AUMIDIEffectBase>;

// The exported entries. [the host's main thread]
extern "C" __attribute__((visibility("default"))) gs::auk::OSStatus GlimmersetAUEntry(gs::auk::ComponentParameters* params,
                                                                                    void* storage);
extern "C" __attribute__((visibility("default"))) gs::auk::AudioComponentPlugInInterface* GlimmersetAUFactory(
    const gs::auk::AudioComponentDescription* description);
