/*
 * Builds and checks the one stream format the Audio Unit wrappers use: 32-bit float samples, one
 * frame per packet, and one buffer per channel. The checker accepts any format that matches this
 * shape, whatever its channel count up to the limit.
 */
#include "platform/au/AudioUnitTypes.h"

#include <cmath>

namespace gs::auk {

AudioStreamBasicDescription canonicalStreamFormat(Float64 sampleRate, UInt32 channels) noexcept
{
    AudioStreamBasicDescription format{};
    format.mSampleRate = sampleRate;
    format.mFormatID = kAudioFormatLinearPCM;
    // Packed is set here but the checker does not require it, so a format without that bit still
    // counts as canonical. Because the format is non-interleaved, each buffer carries one channel,
    // so one frame is a single Float32 (4 bytes) whatever `channels` is.
    format.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
    format.mBytesPerPacket = sizeof(Float32);
    format.mFramesPerPacket = 1;
    format.mBytesPerFrame = sizeof(Float32);
    format.mChannelsPerFrame = channels;
    format.mBitsPerChannel = 32;
    return format;
}

bool IsCanonicalStreamFormat(const AudioStreamBasicDescription& format) noexcept
{
    constexpr UInt32 kMaxChannels = 64;
    const UInt32 required = kAudioFormatFlagIsFloat | kAudioFormatFlagIsNonInterleaved;
    // A NaN rate fails the `> 0.0` test and an infinite rate fails isfinite. The channel count is
    // only bounded above, so a format with zero channels passes.
    return format.mFormatID == kAudioFormatLinearPCM && (format.mFormatFlags & required) == required &&
           format.mBitsPerChannel == 32 && format.mBytesPerFrame == sizeof(Float32) &&
           format.mBytesPerPacket == sizeof(Float32) && format.mFramesPerPacket == 1 &&
           std::isfinite(format.mSampleRate) && format.mSampleRate > 0.0 && format.mChannelsPerFrame <= kMaxChannels;
}

}  // namespace gs::auk
