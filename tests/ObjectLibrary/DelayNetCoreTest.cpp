/*
 * Tests for the delay network core, run through the PreparedNetwork test record from the support
 * header. The first group checks a prepared record's structure: groups, shared lines, buffers,
 * release and prepare again, the windowed-sinc kernels, the feedback-gain laws, and how adopting a
 * model keeps line contents. The second group renders signals through the shipped path and
 * compares it with the plain Reference path. It also checks decay times, dry pass-through, onset,
 * band limit, sleeping on silence, subnormal input, zero-length blocks, odd host rates and
 * switching models while running. The small helpers below build controls and set-up models and
 * measure finiteness, onset and path separation.
 */
#include "ObjectLibrary/GS_DelayNetCore.h"
#include "ObjectLibrary/GS_DelayNetHandover.h"
#include "tests/support/LogCapture.h"
#include "tests/ObjectLibrary/DelayNetTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace {

using gs::test::bandLevel;
using gs::test::captureLog;
using gs::test::energyBetween;
using gs::test::impulse;
using gs::test::modelFor;
using gs::test::powerSpectrum;
using gs::test::PreparedNetwork;
using gs::test::reverberationTime;
using gs::test::StereoSignal;
using gs::test::whiteNoise;
using Path = PreparedNetwork::Path;

// Sample rate the signals are generated and measured at; seconds become sample counts with it,
// e.g. 0.3 s gives 14400 samples.
constexpr double kRate = 48000.0;

// Controls with dry 0 and wet 100, so the output holds only the network's response; feedback is
// passed in the same 0..100 units the tests use, such as 50 or 90.
DelayNetControls wetOnly(float feedback)
{
    DelayNetControls controls;
    controls.feedback = feedback;
    controls.dry = 0.0f;
    controls.wet = 100.0f;
    return controls;
}

// The set-up lengths in another matrix set and routing.
DelayNetModel setUpLengthsIn(std::int32_t set, std::int32_t routing = 0)
{
    DelayNetModel model;
    // Starts from the set-up model so the 64 lengths are the set-up ones, then regroups them with
    // setStructure; captureLog keeps the log text out of the test output.
    captureLog([&] {
        model = DelayNetModel::setUp();
        model.setStructure(routing, set);
    });
    return model;
}

bool allFinite(const StereoSignal& s)
{
    // Stops at the first NaN or infinity in either channel; an empty signal counts as finite.
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (!std::isfinite(s.left[i]) || !std::isfinite(s.right[i])) return false;
    }
    return true;
}

// The first sample whose magnitude reaches `level`, or the length.
std::size_t firstAbove(const StereoSignal& s, float level)
{
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (std::fabs(s.left[i]) >= level || std::fabs(s.right[i]) >= level) return i;
    }
    // A response that never reaches the level reports its full length as onset, so the upper-bound
    // checks on onset fail.
    return s.size();
}

// 10 log10 of output energy over difference energy.
double separationDb(const StereoSignal& a, const StereoSignal& b)
{
    double signal = 0.0;
    double difference = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        signal += double(a.left[i]) * a.left[i] + double(a.right[i]) * a.right[i];
        const double dl = double(a.left[i]) - b.left[i];
        const double dr = double(a.right[i]) - b.right[i];
        difference += dl * dl + dr * dr;
    }
    // Equal signals give zero difference and 1000 dB instead of a division by zero; a difference
    // energy of 1e-10 of the signal gives the 100 dB the path test demands.
    return difference == 0.0 ? 1000.0 : 10.0 * std::log10(signal / difference);
}

// --- set-up, kernels and gains -------------------------------------------------------------

TEST(DelayNetNetwork, PrepareBuildsTheSetUpNetwork)
{
    PreparedNetwork network;
    DelayNetData& data = network.data();
    // The first processed block clears resetPending, as the zero-sample block test shows.
    EXPECT_EQ(data.resetPending, 1);
    EXPECT_EQ(data.set, 5);
    EXPECT_EQ(data.runCount, 8);
    EXPECT_EQ(data.outputCount, 8);
    // Set 5 runs and outputs its 8 groups; the inputs cycle over in[0..3] through j & 3 and the
    // pans alternate 0, 1 between even and odd groups.
    for (std::int32_t j = 0; j < 8; ++j) {
        EXPECT_EQ(data.runGroup[j], data.sets[5][j].get());
        EXPECT_EQ(data.inputElement[j], data.in[j & 3].get());
        EXPECT_EQ(data.outputElement[j], data.sets[5][j].get());
        EXPECT_EQ(data.outputPan[j], float(j & 1));
        EXPECT_EQ(data.in[j]->getLength(), 1.0f);
    }
    // The clearing tree and the three sets of 16 share the lines.
    EXPECT_EQ(data.root->getLineCount(), 64);
    // Every set indexes the same 64 lines: groups of four give 4*5+2 = 22 and 4*15+3 = 63, groups
    // of six give 6*9+5 = 59, groups of eight give 8*7+7 = 63.
    EXPECT_EQ(data.sets[0][5]->getLine(2), data.lines[22].get());
    EXPECT_EQ(data.sets[1][5]->getLine(2), data.lines[22].get());
    EXPECT_EQ(data.sets[2][15]->getLine(3), data.lines[63].get());
    EXPECT_EQ(data.sets[3][9]->getLine(5), data.lines[59].get());
    EXPECT_EQ(data.sets[4][7]->getLine(7), data.lines[63].get());
    for (std::int32_t i = 0; i < 64; ++i) {
        EXPECT_EQ(data.lines[i]->getSource(), nullptr);
        // Each line owns an 8192-sample buffer and has no source in the set-up routing.
        EXPECT_EQ(data.lines[i]->getBuffer()->size, 8192);
    }
    // Two known set-up lengths; they pin the set-up model's drawn lengths.
    EXPECT_EQ(data.lines[1]->getLength(), 8039.0f);
    EXPECT_EQ(data.lines[63]->getLength(), 6112.0f);
    for (const auto& history : data.histories) EXPECT_NE(history, nullptr);
}

// Guards the record's ownership: release frees the network and zeroes the rest, so a record
// prepared again sounds like a new one; a record dropped without release frees its network
// too (the leak checker would report it).
TEST(DelayNetNetwork, ReleaseLeavesARecordThatPreparesAfresh)
{
    DelayNetControls used;
    used.feedback = 90.0f;
    used.hostRate = 44100.0f;
    DelayNetControls controls;
    controls.wet = 100.0f;
    const StereoSignal input = impulse(4800);
    PreparedNetwork fresh;
    const StereoSignal expected = fresh.render(input, controls);

    // A second record is dirtied with another model, a 44100 host rate and noise at feedback 90,
    // so release has state to clear.
    PreparedNetwork again;
    DelayNetData& data = again.data();
    captureLog([&] {
        DelayNetModelBuilder builder;
        builder.apply("FGL2Y7-r", 9);
        DelayNet::adoptModel(data, *builder.takeNewModel());
    });
    again.render(whiteNoise(4800), used);
    DelayNet::release(data);
    EXPECT_EQ(data.root, nullptr);
    EXPECT_EQ(data.lines[0], nullptr);
    EXPECT_EQ(data.sets[5][0], nullptr);
    EXPECT_EQ(data.histories[3], nullptr);
    EXPECT_EQ(data.runGroup[0], nullptr);
    EXPECT_EQ(data.plan.ring[0], nullptr);
    EXPECT_EQ(data.cachedRatio, 0.0f);
    // After release and prepare, the record must render bit for bit like a fresh one, so no buffer
    // content, rate or cached ratio may survive.
    captureLog([&] { DelayNet::prepare(data); });
    const StereoSignal output = again.render(input, controls);
    EXPECT_EQ(std::memcmp(output.left.data(), expected.left.data(), input.size() * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(output.right.data(), expected.right.data(), input.size() * sizeof(float)), 0);

    // Dropped without release: destroying the record must free its network on its own.
    auto dropped = std::make_unique<DelayNetData>();
    captureLog([&] { DelayNet::prepare(*dropped); });
    dropped.reset();
}

TEST(DelayNetNetwork, KernelsAreWindowedSincTables)
{
    PreparedNetwork network;
    DelayNetData& data = network.data();
    // Raised-cosine window over 1024 points, zero at 0 and 1023; the position is built by repeated
    // addition because EXPECT_EQ compares exact floats.
    const auto window = [](int j) {
        double position = 0.0;
        for (int i = 0; i < j; ++i) position += 1.0 / 1023.0;
        return static_cast<float>((1.0 - std::cos(2.0 * 3.14159265358979323846 * position)) / 2.0);
    };
    const auto sinc = [](double x) {
        return x == 0.0 ? 1.0 : std::sin(3.14159265358979323846 * x) / (3.14159265358979323846 * x);
    };
    for (int j : {0, 1, 100, 511, 512, 513, 700, 1023}) {
        // The sinc steps 0.03125 (1/32) per entry around centre 512, i.e. 32 entries per zero
        // crossing.
        EXPECT_EQ(data.kernelB[j], static_cast<float>(sinc((j - 512) * 0.03125)) * window(j)) << j;
    }
    // Entries 1024..1055 form a zero tail of 32 entries.
    for (int j = 1024; j < 1056; ++j) EXPECT_EQ(data.kernelB[j], 0.0f);

    // At 48 kHz the decimator cuts at 17 kHz and is scaled by the ratio after windowing.
    const float ratio = (20.0f * 2000.0f) * (1.0f / 48000.0f);
    DelayNet::computeDecimationKernel(data, ratio, 48000.0f);
    const float c = (1.0f / 48000.0f * 34000.0f) * 0.03125f;
    for (int j : {0, 300, 512, 600, 1023}) {
        const float windowed = static_cast<float>(sinc((j - 512) * static_cast<double>(c))) * window(j);
        EXPECT_EQ(data.kernelA[j], windowed * ratio) << j;
    }
    for (int j = 1024; j < 1056; ++j) EXPECT_EQ(data.kernelA[j], 0.0f);
    // kernelATaps is a phase-major view: phase i, tap k reads kernelA[i + 32k]; phase 33, tap 31
    // reads index 1025, inside the zero tail.
    EXPECT_EQ(data.kernelATaps[3][5], data.kernelA[3 + 32 * 5]);
    EXPECT_EQ(data.kernelATaps[33][31], data.kernelA[33 + 32 * 31]);

    // At 32 kHz the cut-off moves to 0.45 x 32000 and the level is kept.
    const float ratio32 = 40000.0f * (1.0f / 32000.0f);
    // At 32 kHz the cut-off is 14400 Hz and the gain is scaled by 14400/17000; entry 600 lies 88
    // entries from the centre.
    DelayNet::computeDecimationKernel(data, ratio32, 32000.0f);
    const float c32 = (1.0f / 32000.0f * (2.0f * 14400.0f)) * 0.03125f;
    EXPECT_EQ(data.kernelA[600], static_cast<float>(sinc(88 * static_cast<double>(c32))) * window(600) *
                                     (ratio32 * (14400.0f / 17000.0f)));
}

TEST(DelayNetNetwork, FeedbackGainsFollowTheMode)
{
    // Guards the three decay laws and the lossless top of the range.
    PreparedNetwork network;
    DelayNetData& data = network.data();
    DelayNet::adoptModel(data, setUpLengthsIn(3));  // HH6: lines 60..63 run in no group
    const float amount = 0.625f;
    // t = 0.390625 * 3990000 + 10000 = 1568593.75; the gain 0.001^(length/t) loses 60 dB over t
    // samples of delay.
    const float t = amount * amount * 3990000.0f + 10000.0f;

    // Amount 1 is the lossless top: every gain is exactly 1 whatever the mode.
    DelayNet::setFeedback(data, 1, 1.0f);
    for (const auto& line : data.lines) EXPECT_EQ(line->getGain(), 1.0f);

    DelayNet::setFeedback(data, 1, amount);
    for (const auto& line : data.lines) EXPECT_EQ(line->getGain(), std::pow(0.001f, line->getLength() / t));

    DelayNet::setFeedback(data, 2, amount);
    for (std::int32_t j = 0; j < 10; ++j) {
        iDelayMatrix* group = data.sets[3][j].get();
        const float gain = std::pow(0.001f, (group->getLength() / 6.0f) / t);
        for (std::int32_t k = 0; k < 6; ++k) EXPECT_EQ(data.lines[6 * j + k]->getGain(), gain) << j;
    }
    for (std::int32_t i = 60; i < 64; ++i) EXPECT_EQ(data.lines[i]->getGain(), amount);

    // Mode 0 uses the mean of all 64 lengths (0.015625 = 1/64) for one shared gain; the plan's
    // lineGain must mirror the lines.
    DelayNet::setFeedback(data, 0, amount);
    float mean = 0.0f;
    for (const auto& line : data.lines) mean += line->getLength() * 0.015625f;
    for (const auto& line : data.lines) EXPECT_EQ(line->getGain(), std::pow(0.001f, mean / t));
    EXPECT_EQ(data.plan.lineGain[17], data.lines[17]->getGain());
}

TEST(DelayNetNetwork, AdoptingAModelKeepsTheLinesContents)
{
    PreparedNetwork network;
    DelayNetData& data = network.data();
    // Noise fills the line buffers first, so adoptModel can be checked for keeping contents and
    // write index.
    network.render(whiteNoise(4800), wetOnly(80.0f));
    std::vector<float> before(data.lines[40]->getBuffer()->buffer, data.lines[40]->getBuffer()->buffer + 8192);
    const std::int32_t writeIndex = data.lines[40]->getBuffer()->writeIndex;

    // This code selects set 0 with 16 groups and feedback mode 1.
    DelayNet::adoptModel(data, modelFor("AIN1-x"));
    EXPECT_EQ(data.set, 0);
    EXPECT_EQ(data.runCount, 16);
    EXPECT_EQ(data.feedbackMode, 1);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), data.lines[40]->getBuffer()->buffer));
    EXPECT_EQ(data.lines[40]->getBuffer()->writeIndex, writeIndex);
    // Slots past the counts still point at elements of the network.
    for (std::int32_t k = 0; k < 32; ++k) {
        EXPECT_NE(data.runGroup[k], nullptr);
        EXPECT_NE(data.inputElement[k], nullptr);
        EXPECT_NE(data.outputElement[k], nullptr);
    }
    // Chains on HHD: group m reads group m - 2.
    EXPECT_EQ(data.lines[16]->getSource(), data.lines[8].get());
    EXPECT_EQ(data.plan.readLine[16], 8);
}

// --- the shipped process against the plain one ------------------------------------------------

// Guards the speed work: the shipped process must sound like the plain one, at the two
// feedback amounts of the benchmark and in every matrix set, routing, bridge pattern and
// feedback mode.
TEST(DelayNetProcess, ShippedPathMatchesThePlainPath)
{
    struct Case {
        const char* code;  // "" keeps the set-up network
        float feedback;
        double seconds;
    };
    // The set-up cases run two seconds at the two benchmark feedback amounts; the coded cases
    // cover other sets, routings, bridges and modes for half a second each.
    const Case cases[] = {
        {"", 50.0f, 2.0},          {"", 90.0f, 2.0},         {"FTN2Y7-AB", 75.0f, 0.5}, {"AGU16-x", 60.0f, 0.5},
        {"BHL1Y8-Q7", 80.0f, 0.5}, {"CIM25P-k", 70.0f, 0.5}, {"DTNZ4Q-1", 90.0f, 0.5},  {"EHL2Y6-zz", 100.0f, 0.5},
        {"AIN15P-3", 40.0f, 0.5},  {"CTU2Y7-seed", 95.0f, 0.5},
    };
    for (const Case& c : cases) {
        const StereoSignal noise = whiteNoise(static_cast<std::size_t>(c.seconds * kRate));
        SCOPED_TRACE(std::string(c.code) + " FB " + std::to_string(c.feedback));
        PreparedNetwork shipped;
        PreparedNetwork reference;
        if (c.code[0] != 0) {
            const DelayNetModel model = modelFor(c.code);
            DelayNet::adoptModel(shipped.data(), model);
            DelayNet::adoptModel(reference.data(), model);
        }
        const StereoSignal a = shipped.render(noise, wetOnly(c.feedback), Path::Shipped);
        const StereoSignal b = reference.render(noise, wetOnly(c.feedback), Path::Reference);
        // At least 100 dB means the difference energy is at most 1e-10 of the output; the energy
        // check keeps two silent outputs from passing at 1000 dB.
        EXPECT_GE(separationDb(a, b), 100.0);
        EXPECT_GT(energyBetween(a, 0, a.size()), 1.0);
    }
}

// --- decay ---------------------------------------------------------------------------------------

// Guards the feedback law, the matrix scales and the internal rate: decay times of the fresh
// set-up as tabled, within 15 %.
TEST(DelayNetProcess, DecayTimesFollowTheTable)
{
    struct Case {
        float feedback;
        double predicted;  // seconds
    };
    // Predicted T60 of the set-up network in seconds, one case per feedback amount.
    const Case cases[] = {{0.0f, 0.81}, {25.0f, 1.43}, {50.0f, 2.52}, {75.0f, 5.44}, {90.0f, 12.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.feedback);
        PreparedNetwork network;
        // The render lasts 1.4 times the prediction plus 0.3 s, e.g. feedback 90 gives 17.8 s,
        // 854400 samples, so the decay is measured past T60.
        const auto n = static_cast<std::size_t>(c.predicted * 1.4 * kRate + 0.3 * kRate);
        const double t60 = reverberationTime(network.render(impulse(n), wetOnly(c.feedback)), kRate);
        EXPECT_NEAR(t60, c.predicted, 0.15 * c.predicted);
    }
}

TEST(DelayNetProcess, FeedbackHundredSustains)
{
    // Householder groups of four are lossless at feedback 1: no decay over ten seconds.
    PreparedNetwork network;
    // Set 0 groups of four; the energy in seconds 9..10 must match seconds 1..2 within 1 dB.
    DelayNet::adoptModel(network.data(), setUpLengthsIn(0));
    const StereoSignal response = network.render(impulse(static_cast<std::size_t>(10 * kRate)), wetOnly(100.0f));
    const double early = energyBetween(response, static_cast<std::size_t>(kRate), static_cast<std::size_t>(2 * kRate));
    const double late =
        energyBetween(response, static_cast<std::size_t>(9 * kRate), static_cast<std::size_t>(10 * kRate));
    EXPECT_NEAR(10.0 * std::log10(late / early), 0.0, 1.0);
    for (const auto& line : network.data().lines) EXPECT_EQ(line->getGain(), 1.0f);
}

TEST(DelayNetProcess, HalfTheInternalRateDoublesTheDecay)
{
    DelayNetControls controls = wetOnly(50.0f);
    const auto n = static_cast<std::size_t>(6.5 * kRate);
    PreparedNetwork full;
    const double t60 = reverberationTime(full.render(impulse(n), controls), kRate);
    // Frequency 10 halves the internal rate, so the same lengths in internal samples last twice as
    // long.
    controls.frequency = 10.0f;
    PreparedNetwork half;
    const double slow = reverberationTime(half.render(impulse(n), controls), kRate);
    EXPECT_NEAR(slow / t60, 2.0, 0.2);
}

// --- signal checks ---------------------------------------------------------------------------

TEST(DelayNetProcess, DryAloneIsTheInputFromTheFirstBlock)
{
    // Wet 0 with default controls: the output must equal the input exactly on both paths.
    const StereoSignal noise = whiteNoise(4096);
    DelayNetControls controls;
    controls.wet = 0.0f;
    for (Path path : {Path::Shipped, Path::Reference}) {
        PreparedNetwork network;
        const StereoSignal out = network.render(noise, controls, path);
        EXPECT_EQ(out.left, noise.left);
        EXPECT_EQ(out.right, noise.right);

        // Input and output may be the same buffers.
        PreparedNetwork inPlace;
        StereoSignal buffers = noise;
        // Blocks of 64 with output pointers equal to the input pointers.
        for (std::size_t at = 0; at < buffers.size(); at += 64) {
            float* l = &buffers.left[at];
            float* r = &buffers.right[at];
            inPlace.block(path, controls, l, r, l, r, 64);
        }
        EXPECT_EQ(buffers.left, noise.left);
        EXPECT_EQ(buffers.right, noise.right);
    }
}

TEST(DelayNetProcess, AnImpulseArrivesAfterTheShortestLine)
{
    PreparedNetwork network;
    const StereoSignal response = network.render(impulse(static_cast<std::size_t>(0.3 * kRate)), wetOnly(50.0f));
    // The onset must fall between 7200 and 10080 samples, 0.15 s to 0.21 s.
    const std::size_t onset = firstAbove(response, 1e-5f);  // -100 dBFS
    EXPECT_GE(onset, static_cast<std::size_t>(0.150 * kRate));
    EXPECT_LT(onset, static_cast<std::size_t>(0.21 * kRate));
}

TEST(DelayNetProcess, TheWetSignalIsBandLimited)
{
    PreparedNetwork network;
    const StereoSignal out = network.render(whiteNoise(static_cast<std::size_t>(3 * kRate)), wetOnly(0.0f));
    // The spectrum skips the first half second; 20..24 kHz must lie 40 dB under 1..15 kHz and
    // 15..17 kHz within 4 dB of it.
    const std::vector<double> power = powerSpectrum(out, static_cast<std::size_t>(0.5 * kRate), 4096);
    const double pass = bandLevel(power, kRate, 1000.0, 15000.0);
    EXPECT_LE(bandLevel(power, kRate, 20000.0, 24000.0), pass - 40.0);
    EXPECT_NEAR(bandLevel(power, kRate, 15000.0, 17000.0), pass, 4.0);
}

TEST(DelayNetProcess, SilenceSleepsAndInputWakes)
{
    PreparedNetwork network;
    DelayNetControls controls;
    // Outputs are prefilled with the sentinel, so an untouched buffer shows that a block was
    // skipped.
    const float sentinel = 12345.0f;
    std::vector<float> silentL(64, 0.0f);
    std::vector<float> silentR(64, 0.0f);
    std::vector<float> outL(64);
    std::vector<float> outR(64);
    const auto run = [&](const std::vector<float>& l, const std::vector<float>& r) {
        std::fill(outL.begin(), outL.end(), sentinel);
        std::fill(outR.begin(), outR.end(), sentinel);
        network.block(Path::Shipped, controls, l.data(), r.data(), outL.data(), outR.data(), 64);
        return outL[0] != sentinel;
    };
    // The first 1001 silent blocks are still processed and counted; from the 1002nd on the outputs
    // are left untouched.
    for (int block = 1; block <= 1001; ++block) ASSERT_TRUE(run(silentL, silentR)) << block;
    EXPECT_EQ(network.data().silenceCounter, 1001);
    EXPECT_FALSE(run(silentL, silentR));
    EXPECT_FALSE(run(silentL, silentR));
    EXPECT_EQ(outR[63], sentinel);

    // One sample above the smallest normal float wakes the network in that block.
    std::vector<float> tiny(64, 0.0f);
    // 1e-30 is above the smallest normal float (about 1.18e-38), so it counts as input and resets
    // the counter.
    tiny[40] = 1e-30f;
    EXPECT_TRUE(run(silentL, tiny));
    EXPECT_EQ(network.data().silenceCounter, 0);
}

TEST(DelayNetProcess, SubnormalChannelsFeedZeros)
{
    const StereoSignal noise = whiteNoise(64 * 200);
    StereoSignal zeroLeft = noise;
    StereoSignal subnormalLeft = noise;
    for (std::size_t i = 0; i < noise.size(); ++i) {
        zeroLeft.left[i] = 0.0f;
        // 1e-40 and -5e-39 are subnormal, so the output must match an all-zero left channel bit
        // for bit.
        subnormalLeft.left[i] = (i % 3 == 0) ? 1e-40f : -5e-39f;
    }
    for (Path path : {Path::Shipped, Path::Reference}) {
        PreparedNetwork a;
        PreparedNetwork b;
        const StereoSignal outA = a.render(zeroLeft, wetOnly(70.0f), path);
        const StereoSignal outB = b.render(subnormalLeft, wetOnly(70.0f), path);
        EXPECT_EQ(outA.left, outB.left);
        EXPECT_EQ(outA.right, outB.right);
    }
}

TEST(DelayNetProcess, AZeroSampleBlockOnlyPreparesAndCounts)
{
    PreparedNetwork network;
    // Null pointers are accepted with zero samples; the block still clears the reset, computes
    // gains and counts one silent block, while the phase stays 0.
    network.block(Path::Shipped, DelayNetControls(), nullptr, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(network.data().resetPending, 0);
    EXPECT_EQ(network.data().gainsValid, 1);
    EXPECT_EQ(network.data().silenceCounter, 1);
    EXPECT_EQ(network.data().phase, 0.0f);
}

TEST(DelayNetProcess, AnyHostRateIsSafe)
{
    // Guards the resamplers at and below the internal rate and against hosts without a rate:
    // finite output, and a rate that is not one leaves the network alone and passes dry.
    const StereoSignal noise = whiteNoise(static_cast<std::size_t>(0.25 * kRate));
    for (float rate : {44100.0f, 40000.0f, 32000.0f, 22050.0f, 8000.0f, 1.0f, 0.0f, -48000.0f,
                       std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(rate);
        for (Path path : {Path::Shipped, Path::Reference}) {
            DelayNetControls controls;
            controls.hostRate = rate;
            PreparedNetwork network;
            const StereoSignal out = network.render(noise, controls, path);
            EXPECT_TRUE(allFinite(out));
            // Only a positive finite rate readies the network; any other rate keeps the reset
            // pending and passes the input through dry.
            const bool ready = rate > 0.0f && std::isfinite(rate);
            EXPECT_EQ(network.data().resetPending, ready ? 0 : 1);
            if (!ready) {
                EXPECT_EQ(out.left[100], noise.left[100]);
                EXPECT_EQ(out.right[1000], noise.right[1000]);
            }
        }
    }
}

TEST(DelayNetProcess, BelowTheInternalRateTheDelaysStay)
{
    // At 32 kHz every due internal sample is still computed: the first echo keeps its time.
    for (double rate : {48000.0, 32000.0}) {
        SCOPED_TRACE(rate);
        DelayNetControls controls = wetOnly(50.0f);
        controls.hostRate = static_cast<float>(rate);
        PreparedNetwork network;
        // The onset in seconds must be the same at both rates, and energy after 0.8 s shows the
        // tail still runs at 32 kHz.
        const StereoSignal response = network.render(impulse(static_cast<std::size_t>(1.2 * rate)), controls);
        const double onset = double(firstAbove(response, 1e-5f)) / rate;
        EXPECT_GE(onset, 0.150);
        EXPECT_LT(onset, 0.21);
        EXPECT_GT(energyBetween(response, static_cast<std::size_t>(0.8 * rate), response.size()), 1e-4);
    }
}

TEST(DelayNetProcess, SwitchingModelsWhileRunningStaysFinite)
{
    // Eight, ten and sixteen groups in turn, with bridges and muted groups, while noise runs.
    PreparedNetwork network;
    const StereoSignal noise = whiteNoise(64 * 40);
    // Models are swapped between renders without a new prepare; "press button" stands for the
    // set-up lengths in set 5, and noise at feedback 95 must stay finite.
    for (const char* code : {"AHN2-a", "DTL1Y-b", "FIM5-c", "CGN-d", "ETU2P-e", "BTN1-f", "press button"}) {
        SCOPED_TRACE(code);
        const bool setUp = std::string(code) == "press button";
        DelayNet::adoptModel(network.data(), setUp ? setUpLengthsIn(5) : modelFor(code));
        EXPECT_TRUE(allFinite(network.render(noise, wetOnly(95.0f))));
    }
}

}  // namespace
