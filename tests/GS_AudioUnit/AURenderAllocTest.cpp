// The render path allocates nothing: a thousand renders through the kit's dispatch and a
// thousand calls of ProcessBufferLists12001, with the host's transport and its input.

#include "tests/GS_AudioUnit/AUTestRig.h"

#include "tests/support/AllocationCounter.h"

namespace gs::test {
namespace {

// Checks that rendering allocates no memory once running. A prepared stereo unit at 44.1 kHz is
// fed a pseudo-random input and a playing transport at beat 1. DoRender is then called a thousand
// times on 100-frame blocks, and ProcessBufferLists12001 a thousand more, while the allocation
// counter is armed. Eight unmeasured renders come first, so setup the engine does on its first
// blocks is not counted. Failures inside the loop are only noted, so no assertion message is built
// while counting.
class AURenderAllocTest : public AUTest {};

TEST_F(AURenderAllocTest, RenderingAllocatesNothing)
{
    auto host = open();
    ASSERT_EQ(prepare(*host, 2, 2, 44100.0), noErr);
    std::vector<float> noise(4096);
    // (k * 7919) % 200 lies in 0..199, so each sample falls between -1.0 and 0.99; for k = 1, 7919
    // % 200 = 119 gives 0.19.
    for (std::size_t k = 0; k < noise.size(); ++k) noise[k] = static_cast<float>((k * 7919) % 200) / 100.0f - 1.0f;
    ASSERT_EQ(host->feedInput(0, {noise, noise}), noErr);
    gs::auhost::HostTransport transport;
    transport.playing = true;
    transport.beat = 1.0;
    ASSERT_EQ(host->setTransport(transport), noErr);

    constexpr UInt32 kFrames = 100;
    std::vector<float> left(kFrames), right(kFrames), inLeft(kFrames, 0.1f), inRight(kFrames, 0.1f);
    // Storage counted in max_align_t keeps the AudioBufferList cast aligned; the extra element
    // covers the division rounding down.
    std::vector<std::max_align_t> outStorage(audioBufferListSize(2) / sizeof(std::max_align_t) + 1);
    std::vector<std::max_align_t> inStorage(audioBufferListSize(2) / sizeof(std::max_align_t) + 1);
    auto* out = reinterpret_cast<AudioBufferList*>(outStorage.data());
    auto* in = reinterpret_cast<AudioBufferList*>(inStorage.data());
    out->mNumberBuffers = 2;
    out->mBuffers[0] = {1, kFrames * 4, left.data()};
    out->mBuffers[1] = {1, kFrames * 4, right.data()};
    in->mNumberBuffers = 2;
    in->mBuffers[0] = {1, kFrames * 4, inLeft.data()};
    in->mBuffers[1] = {1, kFrames * 4, inRight.data()};
    GlimmersetAU& unit = unitOf(*host);
    AudioTimeStamp timeStamp{};
    AudioUnitRenderActionFlags flags = 0;
    // Warm up: the first blocks settle the engine's own state.
    for (int k = 0; k < 8; ++k) ASSERT_EQ(unit.DoRender(&flags, &timeStamp, 0, kFrames, out), noErr);

    countingAllocations = true;
    allocationCount = 0;
    OSStatus failed = noErr;
    for (int k = 0; k < 1000; ++k) {
        timeStamp.mSampleTime += kFrames;
        flags = 0;
        const OSStatus result = unit.DoRender(&flags, &timeStamp, 0, kFrames, out);
        if (result != noErr) failed = result;
    }
    // This loop reuses the last flags and the constant 0.1 input lists; its status is not checked,
    // only its allocations.
    for (int k = 0; k < 1000; ++k) unit.ProcessBufferLists12001(flags, *in, *out, kFrames);
    countingAllocations = false;
    EXPECT_EQ(failed, noErr);
    EXPECT_EQ(allocationCount.load(), 0);
}

}  // namespace
}  // namespace gs::test
