// The fast block process against the ringwise one it replaced: the same bits, sample for
// sample, with every kernel this processor runs.

#include "ObjectLibrary/GS_DelayNetCore.h"
#include "ObjectLibrary/GS_DelayNetHandover.h"
#include "tests/support/LogCapture.h"
#include "tests/ObjectLibrary/DelayNetTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::impulse;
using gs::test::modelFor;
using gs::test::PreparedNetwork;
using gs::test::StereoSignal;
using gs::test::whiteNoise;
using Path = PreparedNetwork::Path;

// Index of the first sample where the two differ in any bit, or -1.
long firstDifference(const StereoSignal& a, const StereoSignal& b)
{
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::memcmp(&a.left[i], &b.left[i], sizeof(float)) != 0 ||
            std::memcmp(&a.right[i], &b.right[i], sizeof(float)) != 0) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

// A ring's samples from its write position back, newest first.
std::vector<float> newestFirst(const sampleDelay& ring)
{
    std::vector<float> samples(8192);
    for (std::int32_t k = 0; k < 8192; ++k) samples[k] = ring.buffer[(ring.writeIndex - 1 - k) & 8191];
    return samples;
}

// The network's hidden state must agree too: a ring that drifts would be heard only later.
// Rings are compared from their write positions back, since the fast process starts all rings
// at one position when it clears them.
void expectSameRings(DelayNetData& a, DelayNetData& b)
{
    for (std::int32_t i = 0; i < 64; ++i) {
        const std::vector<float> x = newestFirst(*a.lines[i]->getBuffer());
        const std::vector<float> y = newestFirst(*b.lines[i]->getBuffer());
        EXPECT_EQ(std::memcmp(x.data(), y.data(), x.size() * sizeof(float)), 0) << "line " << i;
    }
    EXPECT_EQ(a.phase, b.phase);
}

// The kernels this processor runs.
std::vector<const DelayNetKernel*> kernelsHere()
{
    std::vector<const DelayNetKernel*> kernels;
    for (const char* name : {"baseline", "avx2"}) {
        if (const DelayNetKernel* kernel = DelayNet::findKernel(name)) kernels.push_back(kernel);
    }
    return kernels;
}

// Model codes covering the six matrix sets, the four routings and the three bridge kinds
// (letters: set A-F, routing G H I T, bridges U L M N, feedback mode Z 1 2).
const char* const kCodes[] = {
    "",          "AGUZ36-a", "AHL1Y7-b", "AIM24P-c", "ATNZ5Q-d", "BGL2Y8-e", "BHN13Q-f", "BTMZ46-g",
    "CGM1Y6-h",  "CIN25P-i", "CTLZ37-j", "DGN2Y6-k", "DHLZ48-l", "DTM15Q-m", "DIU2YP-n", "EGM1Y7-o",
    "EHNZ36-p",  "EIL24Q-q", "ETU15P-r", "FHM2Y8-s", "FIN13Q-t", "FTLZ46-u", "FGL2Y7-v",
};
const float kFeedbacks[] = {0.0f, 50.0f, 90.0f, 100.0f};
const float kRates[] = {44100.0f, 48000.0f, 96000.0f};

// Guards the speed work on the shipped process: a table of models, feedback amounts,
// signals and rates, compared bit for bit with the ringwise process, with every kernel; one
// test per matrix set (its letter; the set-up network counts as HW8).
class DelayNetFastSet : public testing::TestWithParam<char> {};

TEST_P(DelayNetFastSet, EveryKernelGivesTheRingwiseBits)
{
    const std::vector<const DelayNetKernel*> kernels = kernelsHere();
    for (std::size_t c = 0; c < std::size(kCodes); ++c) {
        const char* code = kCodes[c];
        const bool setUp = code[0] == 0;
        if ((setUp ? 'F' : code[0]) != GetParam()) continue;
        const DelayNetModel model = setUp ? DelayNetModel() : modelFor(code);
        for (std::size_t f = 0; f < std::size(kFeedbacks); ++f) {
            // Each code meets every rate over its four feedback amounts.
            const float rate = kRates[(c + f) % std::size(kRates)];
            const auto n = static_cast<std::size_t>(0.25f * rate);
            for (const bool noise : {true, false}) {
                DelayNetControls controls;
                controls.feedback = kFeedbacks[f];
                controls.wet = 100.0f;
                controls.hostRate = rate;
                const StereoSignal input = noise ? whiteNoise(n, static_cast<std::uint32_t>(c + 1)) : impulse(n);
                PreparedNetwork ringwise;
                if (!setUp) DelayNet::adoptModel(ringwise.data(), model);
                const StereoSignal expected = ringwise.render(input, controls, Path::Ringwise);
                for (const DelayNetKernel* kernel : kernels) {
                    SCOPED_TRACE(std::string("code '") + code + "' FB " + std::to_string(kFeedbacks[f]) + " at " +
                                 std::to_string(rate) + (noise ? " noise, " : " impulse, ") + kernel->name);
                    PreparedNetwork fast;
                    fast.data().kernel = kernel;
                    if (!setUp) DelayNet::adoptModel(fast.data(), model);
                    EXPECT_EQ(firstDifference(fast.render(input, controls, Path::Shipped), expected), -1);
                    expectSameRings(fast.data(), ringwise.data());
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, DelayNetFastSet, testing::Values('A', 'B', 'C', 'D', 'E', 'F'));

// The vector kernel against the baseline one on this processor, on the set-up network and
// a bridged one; CI machines without AVX2 skip it.
TEST(DelayNetFast, Avx2KernelGivesTheBaselineBits)
{
    const DelayNetKernel* avx2 = DelayNet::findKernel("avx2");
    if (avx2 == nullptr) GTEST_SKIP() << "this processor has no AVX2";
    const StereoSignal input = whiteNoise(12000);
    for (const char* code : {"", "FGN2Y7-z"}) {
        SCOPED_TRACE(code);
        DelayNetControls controls;
        controls.feedback = 90.0f;
        PreparedNetwork baseline;
        PreparedNetwork vector;
        baseline.data().kernel = DelayNet::findKernel("baseline");
        vector.data().kernel = avx2;
        if (code[0] != 0) {
            const DelayNetModel model = modelFor(code);
            DelayNet::adoptModel(baseline.data(), model);
            DelayNet::adoptModel(vector.data(), model);
        }
        EXPECT_EQ(firstDifference(baseline.render(input, controls), vector.render(input, controls)), -1);
    }
}

TEST(DelayNetFast, PrepareTakesTheBestKernel)
{
    PreparedNetwork network;
    EXPECT_EQ(network.data().kernel, &DelayNet::bestKernel());
    EXPECT_EQ(DelayNet::findKernel("no such kernel"), nullptr);
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    EXPECT_STREQ(DelayNet::bestKernel().name, avx2 ? "avx2" : "baseline");
}

// Guards the rings that no running group stores into (HH6 leaves lines 60..63 alone) and the
// lines and sums carried across a model change: switches in mid-stream, every kernel, at
// host rates above and below the internal rate (32 kHz runs two internal samples in some
// host samples).
TEST(DelayNetFast, ModelSwitchesInMidStreamKeepTheBits)
{
    const char* const sequence[] = {"FGL2Y7-1", "DGN2Y6-2", "EHNZ36-3", "DTM15Q-4", "", "AIM24P-5",
                                    "BHN13Q-6", "CTLZ37-7", "DIU2YP-8", "FIN13Q-9", "AGUZ36-0"};
    std::vector<DelayNetModel> models;
    for (const char* code : sequence) models.push_back(code[0] == 0 ? DelayNetModel::setUp() : modelFor(code));
    // A hand-made model whose first group runs twice per sample: the fast process hands it
    // to the ringwise loop.
    DelayNetModel twice = models[0];
    twice.runGroup[1] = twice.runGroup[0];
    models.push_back(twice);
    models.push_back(models[1]);

    for (const DelayNetKernel* kernel : kernelsHere()) {
        for (const float rate : {44100.0f, 48000.0f, 96000.0f, 32000.0f}) {
            SCOPED_TRACE(std::string(kernel->name) + " at " + std::to_string(rate));
            DelayNetControls controls;
            controls.feedback = 85.0f;
            controls.hostRate = rate;
            PreparedNetwork fast;
            PreparedNetwork ringwise;
            fast.data().kernel = kernel;
            const StereoSignal input = whiteNoise(64 * 40);
            for (std::size_t m = 0; m < models.size(); ++m) {
                SCOPED_TRACE(m);
                captureLog([&] {
                    DelayNet::adoptModel(fast.data(), models[m]);
                    DelayNet::adoptModel(ringwise.data(), models[m]);
                });
                const StereoSignal a = fast.render(input, controls, Path::Shipped);
                const StereoSignal b = ringwise.render(input, controls, Path::Ringwise);
                ASSERT_EQ(firstDifference(a, b), -1);
            }
            expectSameRings(fast.data(), ringwise.data());
        }
    }
}

// Guards the passes over a span of internal samples: a running ring shorter than a span
// would read what the span itself stores, so the span shrinks with the shortest running
// ring, and below eight samples the block runs step by step. Shortest lengths around those
// limits, host blocks from one sample to several spans, rates from two internal samples per
// host sample to four (the most computed), input and output in one buffer pair.
TEST(DelayNetFast, EverySpanLengthKeepsTheBits)
{
    struct Case {
        std::int32_t shortest;
        std::int32_t blockSize;
        float rate;
    };
    const Case cases[] = {
        {1, 64, 48000.0f},   {7, 64, 48000.0f},    {8, 64, 44100.0f},   {9, 17, 48000.0f},
        {9, 64, 8000.0f},    {12, 300, 32000.0f},  {40, 1, 96000.0f},   {64, 64, 48000.0f},
        {65, 256, 44100.0f}, {66, 300, 8000.0f},   {200, 33, 32000.0f}, {8191, 64, 48000.0f},
    };
    const DelayNetModel bridged = modelFor("FGL2Y7-w");
    for (const DelayNetKernel* kernel : kernelsHere()) {
        for (const Case& c : cases) {
            for (const bool withBridges : {false, true}) {
                SCOPED_TRACE(std::string(kernel->name) + " shortest " + std::to_string(c.shortest) + " block " +
                             std::to_string(c.blockSize) + " at " + std::to_string(c.rate) +
                             (withBridges ? " bridged" : ""));
                DelayNetModel model = withBridges ? bridged : DelayNetModel::setUp();
                model.length[5] = c.shortest;
                model.length[42] = c.shortest + 3;
                DelayNetControls controls;
                controls.feedback = 95.0f;
                controls.wet = 100.0f;
                controls.hostRate = c.rate;
                PreparedNetwork fast;
                PreparedNetwork ringwise;
                fast.data().kernel = kernel;
                captureLog([&] {
                    DelayNet::adoptModel(fast.data(), model);
                    DelayNet::adoptModel(ringwise.data(), model);
                });
                const StereoSignal input = whiteNoise(3000, static_cast<std::uint32_t>(c.shortest));
                const StereoSignal expected = ringwise.render(input, controls, Path::Ringwise, c.blockSize);
                // In place: each block's input is overwritten by its output.
                StereoSignal inPlace = input;
                for (std::size_t at = 0; at < inPlace.size(); at += static_cast<std::size_t>(c.blockSize)) {
                    const auto n = static_cast<std::int32_t>(
                        std::min<std::size_t>(static_cast<std::size_t>(c.blockSize), inPlace.size() - at));
                    fast.block(Path::Shipped, controls, &inPlace.left[at], &inPlace.right[at], &inPlace.left[at],
                               &inPlace.right[at], n);
                }
                EXPECT_EQ(firstDifference(inPlace, expected), -1);
                expectSameRings(fast.data(), ringwise.data());
            }
        }
    }
}

}  // namespace
