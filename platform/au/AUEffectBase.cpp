/*
 * Implements a one-input, one-output effect on top of AUBase. Initialize applies a free
 * channel-pair rule to the unit's SupportedNumChannels table and to the live channel counts of
 * element 0 on each side. The bypass and in-place flags are answered as 4-byte global properties,
 * and every other property falls back to AUBase. Render pulls the input, straight into the
 * output's buffers when processing in place. It then runs either the kit's own copy routine
 * (bypass) or the possibly overridden ProcessBufferLists.
 */
#include "platform/au/AUEffectBase.h"

#include <cstring>

namespace gs::auk {

bool ChannelPairSupported(const AUChannelInfo* table, UInt32 count, SInt16 inputs, SInt16 outputs) noexcept
{
    // With no table, the counts must match and not be 0. So (2, 2) passes, while (0, 0) and (1, 2)
    // fail.
    if (table == nullptr || count == 0) return inputs == outputs && inputs != 0;
    for (UInt32 i = 0; i < count; ++i) {
        const SInt16 in = table[i].inChannels;
        const SInt16 out = table[i].outChannels;
        // The mixed pair -1/-2 is a full wildcard and accepts any counts.
        if ((in == -1 && out == -2) || (in == -2 && out == -1)) return true;
        // (-1, -1) must be handled here: the general test below would accept any pair for it, but
        // it only means equal counts.
        if (in == -1 && out == -1) {
            if (inputs == outputs) return true;
            continue;
        }
        // -1 acts as a wildcard on its side. An entry (1, -1) accepts mono input with any output,
        // and (2, 2) accepts only stereo to stereo. The first matching entry wins, and no match
        // means refusal.
        if ((in == inputs || in == -1) && (out == outputs || out == -1)) return true;
    }
    return false;
}

AUEffectBase::AUEffectBase(AudioComponentInstance instance, bool processesInPlace)
    : AUBase(instance, 1, 1), mProcessesInPlace(processesInPlace)
{
}

OSStatus AUEffectBase::Initialize()
{
    const AUChannelInfo* table = nullptr;
    const UInt32 count = SupportedNumChannels(&table);
    const AUIOElement* input = Inputs().GetIOElement(0);
    const AUIOElement* output = Outputs().GetIOElement(0);
    // A missing element counts as 0 channels, which no table without wildcards and no empty table
    // accepts.
    const auto inputs = static_cast<SInt16>(input != nullptr ? input->NumberChannels() : 0);
    const auto outputs = static_cast<SInt16>(output != nullptr ? output->NumberChannels() : 0);
    if (!ChannelPairSupported(table, count, inputs, outputs)) return kAudioUnitErr_FormatNotSupported;
    return noErr;
}

OSStatus AUEffectBase::GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                       UInt32& outDataSize, bool& outWritable)
{
    if (id == kAudioUnitProperty_BypassEffect || id == kAudioUnitProperty_InPlaceProcessing) {
        if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
        outDataSize = sizeof(UInt32);
        outWritable = true;
        return noErr;
    }
    return AUBase::GetPropertyInfo(id, scope, element, outDataSize, outWritable);
}

OSStatus AUEffectBase::GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                   void* outData)
{
    if (id == kAudioUnitProperty_BypassEffect || id == kAudioUnitProperty_InPlaceProcessing) {
        if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
        // The property value is 1 when the flag is on and 0 when it is off.
        const bool on = id == kAudioUnitProperty_BypassEffect ? mBypassEffect : mProcessesInPlace;
        *static_cast<UInt32*>(outData) = on ? 1 : 0;
        return noErr;
    }
    return AUBase::GetProperty(id, scope, element, outData);
}

OSStatus AUEffectBase::SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                   const void* inData, UInt32 inDataSize)
{
    if (id == kAudioUnitProperty_BypassEffect || id == kAudioUnitProperty_InPlaceProcessing) {
        if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
        // Fewer than 4 bytes are refused, while more are accepted and only the first 4 are read.
        if (inData == nullptr || inDataSize < sizeof(UInt32)) return kAudioUnitErr_InvalidPropertyValue;
        UInt32 value = 0;
        // Copying the bytes out avoids assuming that the host's data is aligned for a UInt32.
        std::memcpy(&value, inData, sizeof value);
        if (id == kAudioUnitProperty_InPlaceProcessing) {
            mProcessesInPlace = value != 0;
            return noErr;
        }
        const bool bypass = value != 0;
        // Setting the value it already has does nothing, so it causes no reset.
        if (bypass != mBypassEffect) {
            // The effect's state is stale after a bypass: start it afresh.
            if (!bypass && IsInitialized()) Reset(kAudioUnitScope_Global, 0);
            mBypassEffect = bypass;
        }
        return noErr;
    }
    return AUBase::SetProperty(id, scope, element, inData, inDataSize);
}

bool AUEffectBase::StreamFormatWritable(AudioUnitScope, AudioUnitElement)
{
    // Formats are fixed once initialised, because Initialize's channel check is the only point
    // where the pair is validated.
    return !IsInitialized();
}

OSStatus AUEffectBase::Render(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& timeStamp,
                              UInt32 frames)
{
    AUInputElement* input = GetInput(0);
    AUOutputElement* output = GetOutput(0);
    // In place needs equal counts, because SetBufferList refuses a list whose buffer count differs
    // from the input's channels.
    const bool inPlace = mProcessesInPlace && input->NumberChannels() == output->NumberChannels();
    const OSStatus pulled = inPlace ? input->PullInputWithBufferList(ioActionFlags, timeStamp, 0, frames,
                                                                     output->GetBufferList())
                                    : input->PullInput(ioActionFlags, timeStamp, 0, frames);
    if (pulled != noErr) return pulled;
    if (mBypassEffect) {
        // The qualified call skips any subclass override, so bypass always passes audio through
        // unchanged; the copy cannot fail.
        AUEffectBase::ProcessBufferLists(ioActionFlags, input->GetBufferList(), output->GetBufferList(), frames);
        return noErr;
    }
    return ProcessBufferLists(ioActionFlags, input->GetBufferList(), output->GetBufferList(), frames);
}

OSStatus AUEffectBase::ProcessBufferLists(AudioUnitRenderActionFlags&, const AudioBufferList& inBuffer,
                                          AudioBufferList& outBuffer, UInt32 frames)
{
    // Every output is written: each takes the input of its number, a single input feeds them
    // all (mono into stereo), and one without an input is silence, not what it held before.
    const UInt32 inputs = inBuffer.mNumberBuffers;
    for (UInt32 b = 0; b < outBuffer.mNumberBuffers; ++b) {
        void* to = outBuffer.mBuffers[b].mData;
        if (to == nullptr) continue;
        // With one input buffer, every output reads buffer 0: mono into stereo gives both outputs
        // buffer 0. With 2 inputs and 3 outputs, output 2 finds no source and is silenced.
        const UInt32 source = inputs == 1 ? 0 : b;
        const void* from = source < inputs ? inBuffer.mBuffers[source].mData : nullptr;
        if (from == nullptr) {
            std::memset(to, 0, frames * sizeof(Float32));
        } else if (from != to) {
            std::memmove(to, from, frames * sizeof(Float32));
        }
    }
    return noErr;
}

}  // namespace gs::auk
