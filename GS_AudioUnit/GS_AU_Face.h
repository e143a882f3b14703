#pragma once
// GS_AU_Face: what the effect GlimmersetAU and the music device GlimmersetMD answer alike, over
// either kit base. `Face` is the face deriving from it (so that the engine's notifications
// reach the very object registered), `Kit` its kit base (AUMIDIEffectBase or
// MusicDeviceBase). The face keeps only what differs: busses, initialisation, render,
// parameter descriptions, state restore, the sustain pedal and all-notes-off, and the note
// counting of the music device.
//
// THREADS: as stated per operation; the kit's operations on the host's main thread unless
// marked.

#include "GS_AudioUnit/GS_AU_EngineLink.h"

#include <cstdint>
#include <new>
#include <utility>

template <class Face, class Kit>
class GS_AU_Face : public Kit, public GS_AU_EngineLink {
public:
    using AudioUnitPropertyID = gs::auk::AudioUnitPropertyID;
    using AudioUnitScope = gs::auk::AudioUnitScope;
    using AudioUnitElement = gs::auk::AudioUnitElement;
    using AudioUnitParameterID = gs::auk::AudioUnitParameterID;
    using AudioUnitParameterValue = gs::auk::AudioUnitParameterValue;
    using AudioUnitRenderActionFlags = gs::auk::AudioUnitRenderActionFlags;
    using OSStatus = gs::auk::OSStatus;
    using UInt8 = gs::auk::UInt8;
    using UInt32 = gs::auk::UInt32;

    // The kit base made from `kitArguments`, the link from the face's texts. [main thread]
    template <class... KitArguments>
    explicit GS_AU_Face(const GS_AU_FaceTexts& texts, KitArguments&&... kitArguments)
        : Kit(std::forward<KitArguments>(kitArguments)...), GS_AU_EngineLink(static_cast<gs::auk::AUBase&>(*this), texts)
    {
    }

    // --- small fixed answers -----------------------------------------------------------------
    OSStatus Version() override;
    OSStatus GetPresets(gs::auk::CFArrayRef* outData) override;  // -10879
    OSStatus NewFactoryPresetSet(const gs::auk::AUPreset& preset) override;  // -10879
    UInt32 GetNumCustomUIComponents() override;  // 1
    void GetUIComponentDescs(gs::auk::AudioComponentDescription* outDescriptions) override;
    double GetTailTime() override;
    bool SupportsTail() override;
    bool StreamFormatWritable(AudioUnitScope scope, AudioUnitElement element) override;
    OSStatus PrepareInstrument(gs::auk::MusicDeviceInstrumentID instrument) override;
    OSStatus ReleaseInstrument(gs::auk::MusicDeviceInstrumentID instrument) override;

    // --- parameters and state, through the engine link -------------------------------------
    OSStatus GetParameterList(AudioUnitScope scope, AudioUnitParameterID* outParameterList,
                              UInt32& outNumParameters) override;
    // [any host thread]
    OSStatus GetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue& outValue) override;
    // [any host thread]
    OSStatus SetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue value, UInt32 bufferOffsetInFrames) override;
    OSStatus GetParameterValueStrings(AudioUnitScope scope, AudioUnitParameterID id,
                                      gs::auk::CFArrayRef* outStrings) override;
    OSStatus SaveState(gs::auk::CFPropertyListRef* outData) override;

    // --- MIDI [MIDI thread] ------------------------------------------------------------------
    // Nothing once destruction began; else the kit's split into the handlers.
    OSStatus MIDIEvent(UInt32 status, UInt32 data1, UInt32 data2, UInt32 offsetSampleFrame) override;
    // -10867 before Initialize, else nothing.
    OSStatus SysEx(const UInt8* data, UInt32 length) override;
    // A note-on of velocity 0 is a note-off; both go through the face's StartNote/StopNote.
    OSStatus HandleNoteOn(UInt8 channel, UInt8 noteNumber, UInt8 velocity, UInt32 offsetSampleFrame) override;
    OSStatus HandleNoteOff(UInt8 channel, UInt8 noteNumber, UInt8 velocity, UInt32 offsetSampleFrame) override;
    OSStatus HandlePitchWheel(UInt8 channel, UInt8 pitch1, UInt8 pitch2, UInt32 offsetSampleFrame) override;
    OSStatus HandleProgramChange(UInt8 channel, UInt8 program) override;
    OSStatus HandleChannelPressure(UInt8 channel, UInt8 value, UInt32 offsetSampleFrame) override;
    OSStatus HandlePolyPressure(UInt8 channel, UInt8 noteNumber, UInt8 value, UInt32 offsetSampleFrame) override;

    // The function registered with the engine; `unit` is the Face. [the engine's thread]
    static void hostNotificationCallback(std::int32_t kind, std::int32_t value, void* unit);

    // The class record by which the entry and the factory make the face with the product's
    // engine. [main thread]
    static gs::auk::UnitClass unitClass(gs::auk::UnitKind kind) noexcept
    {
        return {kind, sizeof(Face), alignof(Face), [](void* memory, gs::auk::AudioComponentInstance instance) {
                    return static_cast<gs::auk::ComponentBase*>(new (memory) Face(instance));
                }};
    }

protected:
    // The kit's elements, the factory preset "initialize", createEngine with this face's
    // notification function and address, and the creation time. [main thread]
    void createFaceEngine(const GS_AU_Construction& construction, const char* pluginAPI);
    // Output element 0's sample rate into the process record, then the engine's reset; -10877
    // raised without the element. [main thread]
    void resetAtOutputRate(const char* operation);
};
