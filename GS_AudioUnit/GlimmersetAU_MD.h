#pragma once
// GlimmersetMD: the Audio Unit face of the product for hosts that load it as a music device
// ('aumu'): an instrument-type unit that receives notes and renders audio. It wraps one
// engine exactly like the effect GlimmersetAU and shares its private properties, parameter
// ids and state format (GS_AU_EngineLink). It differs in its kit base (no effect base, so no
// bypass and no in-place processing), its busses and channel configurations, the count of
// sounding notes it keeps so that Reset can release them, parameter units, and a render that
// pulls its own input and may feed several output busses.
//
// The host reaches it through GlimmersetMDFactory (a plug-in record) or GlimmersetMDEntry
// (the Component Manager entry).
//
// THREADS: construction, destruction, initialisation, Reset, properties, presets and state
// on the host's main thread; Render, Render12001 and the note and MIDI calls on its render
// thread (they allocate nothing, except that a MIDI program change that finds its program
// names the new preset); parameter values on any host thread; engine notifications on the
// engine's thread. Note counts are changed by the note calls and read by Reset without a
// lock, as hosts do not reset a unit while they send it notes.

#include "GS_AudioUnit/GS_AU_Face.h"
#include "platform/au/MusicDeviceBase.h"

#include <cstdint>
#include <limits>

class GlimmersetMD : public GS_AU_Face<GlimmersetMD, gs::auk::MusicDeviceBase> {
public:
    static constexpr int kMidiChannels = 16;
    static constexpr int kKeys = 128;
    static constexpr int kScratchBufferCount = 16;

    // The construction sequence up to the engaged engine with its parameters mirrored, render
    // mode 0 (real time), the busses of the plug-in description and, for a mono product, mono
    // formats on every bus. Throws what the kit or the engine throws. [main thread]
    explicit GlimmersetMD(gs::auk::AudioComponentInstance instance, const GS_AU_Construction& construction = {});
    // Logs "deleting AU MusicDevice", stores the MIDI settings when this is the last instance,
    // deletes the engine, frees the scratch buffers, logs "deleted AU MusicDevice".
    // [main thread]
    ~GlimmersetMD() override;

    // --- the kit's operations, in their order -----------------------------------------------
    // Checks the channel configuration (-10868 when refused), allocates the scratch buffers
    // and resets the engine at output element 0's sample rate. [main thread]
    OSStatus Initialize() override;
    // Releases every sounding note (one note-off per counted note-on), then resets the
    // engine. [main thread]
    OSStatus Reset(AudioUnitScope scope, AudioUnitElement element) override;
    OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             UInt32& outDataSize, bool& outWritable) override;
    OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         void* outData) override;
    OSStatus SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const void* inData,
                         UInt32 inDataSize) override;
    // Render12001. [render thread]
    OSStatus Render(AudioUnitRenderActionFlags& ioActionFlags, const gs::auk::AudioTimeStamp& timeStamp,
                    UInt32 frames) override;
    // Bus 0 renders. A further bus hands out what the render of bus 0 at the same time stamp
    // left in its buffers, rendering first when bus 0 has not rendered that time stamp; a bus
    // beyond the description's output busses is -10877. [render thread]
    OSStatus RenderBus(AudioUnitRenderActionFlags& ioActionFlags, const gs::auk::AudioTimeStamp& timeStamp,
                       UInt32 bus, UInt32 frames) override;
    // As the effect, but types 0 and 5 are indexed, the unit comes from the record's unit text
    // (a text outside the table of units is a custom unit named by it) and every id has a
    // CFString name. With the CFNameRelease flag the host releases the name and the unit
    // name. [main thread]
    OSStatus GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id,
                              gs::auk::AudioUnitParameterInfo& outInfo) override;
    // As the effect, but "GS_IMPORT_ID" hands the state to the engine's deprecated import,
    // a missing "name" presents the engine's preset name, and the engine is sent message kStateRestored
    // with the whole seconds since construction. [main thread]
    OSStatus RestoreState(gs::auk::CFPropertyListRef plist, bool fromDocument) override;
    double GetLatency() override;
    UInt32 SupportedNumChannels(const gs::auk::AUChannelInfo** outInfo) override;
    // Allowed also while initialised. [main thread]
    OSStatus ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                const gs::auk::AudioStreamBasicDescription& previousFormat,
                                const gs::auk::AudioStreamBasicDescription& newFormat) override;
    // Queue the note events of the effect and count the note-ons of keys 0 ... 127 per
    // channel; other pitches are queued but not counted. [MIDI thread]
    OSStatus StartNote(gs::auk::MusicDeviceInstrumentID instrument, gs::auk::MusicDeviceGroupID group,
                       gs::auk::NoteInstanceID* outNoteInstanceID, UInt32 offsetSampleFrame,
                       const gs::auk::MusicDeviceNoteParams& params) override;
    OSStatus StopNote(gs::auk::MusicDeviceGroupID group, gs::auk::NoteInstanceID noteInstanceID,
                      UInt32 offsetSampleFrame) override;
    // Queues one all-notes-off event.
    OSStatus HandleAllNotesOff(UInt8 channel) override;
    // Logs "NOLT HandleAllSoundOff", releases the channel's keys, queues one all-notes-off
    // event and resets the engine.
    OSStatus HandleAllSoundOff(UInt8 channel) override;
    // Every controller, the sustain pedal included, goes to the engine's controller handling
    // with the host's offset.
    OSStatus HandleControlChange(UInt8 channel, UInt8 controller, UInt8 value, UInt32 offsetSampleFrame) override;

    // One render of the engine: its own input pulled, the output busses' channel pointers,
    // the sample rate, denormal mode and transport. noErr; a missing output element raises
    // -10877, an output bus without buffers of its own -10851, an invalid buffer list -1.
    // Allocates nothing. [render thread]
    OSStatus Render12001(AudioUnitRenderActionFlags& ioActionFlags, const gs::auk::AudioTimeStamp& timeStamp,
                         UInt32 frames);

    // How the entry and the factory make this class.
    static const gs::auk::UnitClass kUnitClass;

    // --- the fields --------------------------------------------------------------------------
    // Per channel and key, how many note-ons are sounding; per channel their sum.
    std::uint16_t noteCounts[kMidiChannels][kKeys] = {};
    std::int32_t channelNoteCounts[kMidiChannels] = {};
    // mMaxFramesPerSlice floats each, (re)allocated by Initialize (GS_MemoryRecord).
    float* scratchBuffers[kScratchBufferCount] = {};
    // The one-channel format of a mono product's busses.
    gs::auk::AudioStreamBasicDescription monoFormat{};

private:
    // Counts or uncounts one note of `key` on `channel` (0 ... 15); keys outside 0 ... 127 are
    // not counted, and a count never leaves 0 ... 65535.
    void countNoteOn(UInt32 channel, float pitch) noexcept;
    void countNoteOff(UInt32 channel, UInt32 key) noexcept;
    void freeScratchBuffers();
    // The sample time of the last render of bus 0; NaN before the first.
    double lastRenderedSampleTime = std::numeric_limits<double>::quiet_NaN();
};

extern template class GS_AU_Face<GlimmersetMD, gs::auk::MusicDeviceBase>;

// The exported entries. [the host's main thread]
extern "C" __attribute__((visibility("default"))) gs::auk::OSStatus GlimmersetMDEntry(gs::auk::ComponentParameters* params,
                                                                                    void* storage);
extern "C" __attribute__((visibility("default"))) gs::auk::AudioComponentPlugInInterface* GlimmersetMDFactory(
    const gs::auk::AudioComponentDescription* description);
