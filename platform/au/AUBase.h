#pragma once
// AUBase: the unit object of the kit. It keeps the scopes and their elements, the parameter
// stores, the current preset, the host's callbacks, the property listeners and the
// initialised flag, and turns every host call into a call of its virtual operations.
//
// Property calls: the Dispatch functions call the virtual GetPropertyInfo, GetProperty and
// SetProperty first, so a unit answers what it knows and hands the rest to its base; the
// chain ends here, in the kit's own answers for the standard properties (below). A get
// always reaches GetProperty with a buffer of the size GetPropertyInfo reported (a
// temporary one, when the host's is smaller: the host then receives as many bytes as it has
// room for), and the host's bytes are copied in first, so in/out properties see their input.
//
// Standard properties the kit answers: 0 and 50 class info (SaveState / RestoreState), 2
// sample rate, 3 parameter list, 4 parameter info, 5 fast dispatch, 8 stream format
// (ChangeStreamFormat after StreamFormatWritable), 11 element count, 12 latency, 13
// supported channels, 14 maximum frames per slice (default 1156), 16 value strings, 20 tail
// time, 22 last render error, 23 render callback, 24 factory presets, 27 host callbacks, 28
// and 36 presets, 30 element name, 37 offline render. Everything else: -10879.
//
// The class-info dictionary SaveState makes: "version" (0), "type", "subtype",
// "manufacturer" (SInt32), "data" (the global element's parameters: per parameter the id and
// the value's bit pattern, 4 bytes each, big-endian), "name" (the current preset's name) and,
// when an element has a name, "element-name" (per scope "0" ... "3" the scope's names).
//
// THREADS: construction, initialisation, properties, state and presets on the host's main
// thread; DoRender and the MIDI calls on its render thread (they allocate nothing);
// parameters on either.

#include "platform/au/AUElements.h"
#include "platform/au/ComponentBase.h"

#include <vector>

namespace gs::auk {

class AUCocoaUIBase;

inline constexpr UInt32 kAUDefaultMaxFramesPerSlice = 1156;
inline constexpr Float64 kAUDefaultSampleRate = 44100.0;

class AUBase : public ComponentBase {
public:
    // Elements are created by CreateElements (the unit calls it in its constructor).
    // [main thread]
    AUBase(AudioComponentInstance instance, UInt32 numInputElements, UInt32 numOutputElements,
           UInt32 numGroupElements = 0);
    ~AUBase() override;

    // Creates the elements given to the constructor, once. [main thread]
    void CreateElements();

    // --- the dispatch of host calls ---------------------------------------------------------
    OSStatus DoInitialize();  // [main thread]
    void DoCleanup();         // [main thread]
    OSStatus DoReset(AudioUnitScope scope, AudioUnitElement element);  // [main thread]
    OSStatus DispatchGetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                     UInt32* outDataSize, Boolean* outWritable);
    OSStatus DispatchGetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                 void* outData, UInt32* ioDataSize);
    OSStatus DispatchSetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                 const void* inData, UInt32 inDataSize);
    // [main or render thread]
    OSStatus DispatchGetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                  AudioUnitParameterValue* outValue);
    OSStatus DispatchSetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                  AudioUnitParameterValue value, UInt32 bufferOffsetInFrames);
    // One render call for output bus `bus`: uses the host's buffers of `ioData`, or hands it
    // the output element's own when its data pointers are null, then calls RenderBus.
    // Uninitialised: -10867; more frames than the maximum: -10874. [render thread]
    OSStatus DoRender(AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* timeStamp, UInt32 bus,
                      UInt32 frames, AudioBufferList* ioData);
    // [main thread]
    OSStatus AddPropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* refCon);
    // Removes every registration of `proc` for `id` (any refCon, or only `refCon`).
    OSStatus RemovePropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, bool anyRefCon,
                                    void* refCon);
    // The editor view factory registered under `className` in this unit's library;
    // kAudioUnitErr_InvalidProperty when there is none. [main thread]
    OSStatus FindViewFactory(const char* className, AUCocoaUIBase** outFactory);
    OSStatus ComponentEntryDispatch(ComponentParameters* params) override;

    // --- the unit's virtual operations ------------------------------------------------------
    virtual OSStatus Initialize();                   // [main thread] noErr
    virtual void Cleanup();                          // [main thread]
    virtual OSStatus Reset(AudioUnitScope scope, AudioUnitElement element);  // [main thread] noErr
    virtual OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                     UInt32& outDataSize, bool& outWritable);
    virtual OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                 void* outData);
    virtual OSStatus SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                 const void* inData, UInt32 inDataSize);
    // The stored value of the element; -10877 for a missing element, -10878 for an id never
    // set. [any thread]
    virtual OSStatus GetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                  AudioUnitParameterValue& outValue);
    // Stores the value in the element (-10877 for a missing one). [any thread]
    virtual OSStatus SetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                  AudioUnitParameterValue value, UInt32 bufferOffsetInFrames);
    // The ids of element 0 of the scope; with a null list only the count. [main thread]
    virtual OSStatus GetParameterList(AudioUnitScope scope, AudioUnitParameterID* outParameterList,
                                      UInt32& outNumParameters);
    // -10878 in the kit. [main thread]
    virtual OSStatus GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id, AudioUnitParameterInfo& outInfo);
    // -10879 in the kit; a new array of strings otherwise. [main thread]
    virtual OSStatus GetParameterValueStrings(AudioUnitScope scope, AudioUnitParameterID id, CFArrayRef* outStrings);
    // A new class-info dictionary (see above). [main thread]
    virtual OSStatus SaveState(CFPropertyListRef* outData);
    // Checks type, subtype and manufacturer (-10851 when any is missing or different) and
    // restores "data", "name" and "element-name". [main thread]
    virtual OSStatus RestoreState(CFPropertyListRef plist, bool fromDocument);
    virtual OSStatus GetPresets(CFArrayRef* outData);             // -10879 in the kit
    virtual OSStatus NewFactoryPresetSet(const AUPreset& preset);  // -10879 in the kit
    // Makes `preset` the current preset (its name retained). [main thread]
    virtual OSStatus NewCustomPresetSet(const AUPreset& preset);
    virtual UInt32 GetNumCustomUIComponents();                     // 0 in the kit
    virtual void GetUIComponentDescs(AudioComponentDescription* outDescriptions);
    virtual Float64 GetLatency();                                  // 0 in the kit
    virtual Float64 GetTailTime();                                 // 0 in the kit
    virtual bool SupportsTail();                                   // false in the kit
    // Whether a stream format may change now; true in the kit. [main thread]
    virtual bool StreamFormatWritable(AudioUnitScope scope, AudioUnitElement element);
    // The table of supported (input, output) channel pairs and its length; 0 and no table in
    // the kit. [main thread]
    virtual UInt32 SupportedNumChannels(const AUChannelInfo** outInfo);
    // Stores the new format in the element and announces property 8. [main thread]
    virtual OSStatus ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                        const AudioStreamBasicDescription& previousFormat,
                                        const AudioStreamBasicDescription& newFormat);
    // Render for bus 0 (others: -10877 unless the unit renders them). [render thread]
    virtual OSStatus RenderBus(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& timeStamp, UInt32 bus,
                               UInt32 frames);
    virtual OSStatus Render(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& timeStamp,
                            UInt32 frames);  // kAudio_UnimplementedError in the kit
    // The function property 5 hands out for `selector`, or null. [main thread]
    virtual AudioComponentMethod FastDispatchMethod(SInt16 selector);

    // --- services for units -----------------------------------------------------------------
    bool IsInitialized() const noexcept { return mInitialized; }
    // Throws kAudioUnitErr_InvalidScope for a scope above group.
    AUScope& GetScope(AudioUnitScope scope);
    AUScope& Globals() noexcept { return mGlobal; }
    AUScope& Inputs() noexcept { return mInputs; }
    AUScope& Outputs() noexcept { return mOutputs; }
    AUScope& Groups() noexcept { return mGroups; }
    // Null when missing (or for an unknown scope).
    AUElement* GetElement(AudioUnitScope scope, AudioUnitElement element) noexcept;
    // Throw kAudioUnitErr_InvalidElement when missing.
    AUInputElement* GetInput(AudioUnitElement element);
    AUOutputElement* GetOutput(AudioUnitElement element);
    AUElement* GlobalElement();
    // Input or output bus count; noErr, or kAudioUnitErr_Initialized while initialised,
    // kAudioUnitErr_InvalidScope for another scope. [main thread]
    OSStatus SetBusCount(AudioUnitScope scope, UInt32 count);
    // Calls every property listener of `id`. [the calling thread]
    void PropertyChanged(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element);
    UInt32 GetMaxFramesPerSlice() const noexcept { return mMaxFramesPerSlice; }
    // The current preset; its name is lent. [main thread]
    const AUPreset& GetCurrentPreset() const noexcept { return mCurrentPreset; }
    // Sets the current preset without announcing it (name retained). [main thread]
    void SetAFactoryPresetAsCurrent(const AUPreset& preset);
    const HostCallbackInfo& GetHostCallbackInfo() const noexcept { return mHostCallbackInfo; }
    // The host's musical time; kAudioUnitErr_CannotDoInCurrentContext without the callback.
    // Null out-pointers are passed on as null. [render thread]
    OSStatus CallHostBeatAndTempo(Float64* outCurrentBeat, Float64* outCurrentTempo) const;
    OSStatus CallHostMusicalTimeLocation(UInt32* outDeltaSampleOffsetToNextBeat, Float32* outTimeSigNumerator,
                                         UInt32* outTimeSigDenominator, Float64* outCurrentMeasureDownBeat) const;
    OSStatus CallHostTransportState(Boolean* outIsPlaying, Boolean* outTransportStateChanged,
                                    Float64* outCurrentSampleInTimeLine, Boolean* outIsCycling,
                                    Float64* outCycleStartBeat, Float64* outCycleEndBeat) const;

private:
    struct PropertyListener {
        AudioUnitPropertyID id;
        AudioUnitPropertyListenerProc proc;
        void* refCon;
    };

    void ReallocateBuffers();

    UInt32 mInitialInputs;
    UInt32 mInitialOutputs;
    UInt32 mInitialGroups;
    bool mElementsCreated = false;
    bool mInitialized = false;
    AUScope mGlobal;
    AUScope mInputs;
    AUScope mOutputs;
    AUScope mGroups;
    UInt32 mMaxFramesPerSlice = kAUDefaultMaxFramesPerSlice;
    AUPreset mCurrentPreset{-1, nullptr};
    HostCallbackInfo mHostCallbackInfo{};
    std::vector<PropertyListener> mPropertyListeners;  // a null proc: removed during a notification
    int mNotifyingListeners = 0;                        // PropertyChanged calls running
    OSStatus mLastRenderError = noErr;
    UInt32 mOfflineRender = 0;
};

}  // namespace gs::auk
