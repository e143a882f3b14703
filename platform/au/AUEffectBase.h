#pragma once
// AUEffectBase: an effect unit with one input and one output element. It answers the bypass
// (21) and in-place processing (29) properties, refuses stream-format changes while
// initialised, checks the channel pair at initialisation against SupportedNumChannels, and
// renders by pulling input element 0, then either copying it (bypass) or calling
// ProcessBufferLists. With in-place processing on and equal channel counts, the input is
// pulled straight into the output's buffers.
//
// THREADS: as AUBase; Render and ProcessBufferLists on the render thread.

#include "platform/au/AUBase.h"

namespace gs::auk {

// Whether a unit with the table `table` of `count` entries accepts `inputs` input and
// `outputs` output channels: an entry (-1, -2) or (-2, -1) accepts anything; (-1, -1) equal
// counts; otherwise an entry matches when its input count is `inputs` or -1 and its output
// count is `outputs` or -1. Without a table the counts must be equal and not 0. [any thread]
bool ChannelPairSupported(const AUChannelInfo* table, UInt32 count, SInt16 inputs, SInt16 outputs) noexcept;

class AUEffectBase : public AUBase {
public:
    // [main thread]
    explicit AUEffectBase(AudioComponentInstance instance, bool processesInPlace = true);

    // The channel check; kAudioUnitErr_FormatNotSupported when the pair is not supported.
    OSStatus Initialize() override;
    OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             UInt32& outDataSize, bool& outWritable) override;
    OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         void* outData) override;
    // Bypass and in-place take 4 bytes (fewer: -10851); turning bypass off resets an
    // initialised unit first.
    OSStatus SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const void* inData,
                         UInt32 inDataSize) override;
    bool StreamFormatWritable(AudioUnitScope scope, AudioUnitElement element) override;
    OSStatus Render(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& timeStamp,
                    UInt32 frames) override;

    // Processes the pulled input into the output; in the kit (and in bypass) each output
    // copies its input, a single input feeds every output, an output without one is silence.
    // [render thread]
    virtual OSStatus ProcessBufferLists(AudioUnitRenderActionFlags& ioActionFlags, const AudioBufferList& inBuffer,
                                        AudioBufferList& outBuffer, UInt32 frames);

    bool ProcessesInPlace() const noexcept { return mProcessesInPlace; }
    void SetProcessesInPlace(bool inPlace) noexcept { mProcessesInPlace = inPlace; }
    bool IsBypassEffect() const noexcept { return mBypassEffect; }
    void SetBypassEffect(bool bypass) noexcept { mBypassEffect = bypass; }

private:
    bool mProcessesInPlace;
    bool mBypassEffect = false;
};

}  // namespace gs::auk
