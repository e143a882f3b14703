/*
 * Builds the hostile test signal and checks a renderer's output for it with gtest. hostileSignal
 * lays an impulse at frame 0, a constant burst and a later impulse. energy sums squared samples
 * over a half-open frame range. The checks compare those energies, and the per-sample differences,
 * against a reference rendered with silence in the burst's place. The burst table is built once
 * and shared by reference.
 */
#include "tests/support/GS_HostileInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace gs::test {

const std::vector<HostileBurst>& hostileBursts()
{
    // A function-local static, built on the first call; every later call returns the same vector.
    static const std::vector<HostileBurst> bursts = {
        {"NaN", std::numeric_limits<float>::quiet_NaN()},
        {"+inf", std::numeric_limits<float>::infinity()},
        {"-inf", -std::numeric_limits<float>::infinity()},
        {"1e38", 1e38f},
        {"subnormal", std::numeric_limits<float>::denorm_min() * 1000.0f},
    };
    return bursts;
}

std::vector<float> hostileSignal(float burst)
{
    std::vector<float> signal(kHostileSignalFrames, 0.0f);
    signal[0] = 1.0f;
    // With kBurstAt 4800 and kBurstFrames 300, the burst fills frames 4800 to 5099.
    std::fill_n(signal.begin() + kBurstAt, kBurstFrames, burst);
    signal[kLaterImpulseAt] = 1.0f;
    return signal;
}

namespace {

double energy(const std::vector<float>& s, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    // The loop stops at s.size(), so a range past the end sums only the samples that exist. Sums
    // are kept in double.
    for (std::size_t k = from; k < to && k < s.size(); ++k) sum += static_cast<double>(s[k]) * s[k];
    return sum;
}

}  // namespace

void expectImpulseDryAndWet(const char* side, const std::vector<float>& output)
{
    // The first 64 frames need energy above 0.25, which one sample beyond 0.5 in size already
    // gives.
    EXPECT_GT(energy(output, 0, 64), 0.25) << side << ": the dry impulse";
    EXPECT_GT(energy(output, 64, output.size()), 1e-6) << side << ": the reverb";
}

void expectHostileInputIgnored(const char* wrapper, const SignalRenderer& render)
{
    const std::vector<float> reference = render(hostileSignal(0.0f));
    ASSERT_EQ(reference.size(), static_cast<std::size_t>(kHostileSignalFrames)) << wrapper;
    // The reference itself carries the later impulse: dry within the engine's latency, wet
    // as a tail after it.
    const double referenceDry = energy(reference, kLaterImpulseAt, kLaterImpulseAt + 64);
    // The wet range runs from frame 12960 to 24576, leaving 960 frames after the later impulse
    // out.
    const double referenceWet = energy(reference, kLaterImpulseAt + 960, kHostileSignalFrames);
    ASSERT_GT(referenceDry, 0.25) << wrapper;
    ASSERT_GT(referenceWet, 1e-6) << wrapper;

    for (const HostileBurst& burst : hostileBursts()) {
        const std::vector<float> got = render(hostileSignal(burst.value));
        ASSERT_EQ(got.size(), reference.size()) << wrapper << " " << burst.what;
        std::int32_t nonFinite = 0;
        double worst = 0.0;
        for (std::size_t k = 0; k < got.size(); ++k) {
            if (!std::isfinite(got[k])) {
                ++nonFinite;
                continue;
            }
            // The burst's dry signal arrives within the engine's latency (64 frames at most).
            if (k >= static_cast<std::size_t>(kBurstAt + kBurstFrames + 64)) {
                worst = std::max(worst, static_cast<double>(std::fabs(got[k] - reference[k])));
            }
        }
        EXPECT_EQ(nonFinite, 0) << wrapper << " " << burst.what;
        // Of the table, only the 1e38 burst qualifies: NaN and the infinities fail isfinite, and
        // the subnormal is tiny.
        if (std::isfinite(burst.value) && std::fabs(burst.value) > 1e30f) {
            // A finite sample beyond any signal is still the host's: the dry path passes it.
            std::int32_t passed = 0;
            // The window spans frames 4800 to 5163. At least 236 of them (300 - 64) must exceed
            // half the burst's size.
            for (std::int32_t k = kBurstAt; k < kBurstAt + kBurstFrames + 64; ++k) {
                if (std::fabs(got[static_cast<std::size_t>(k)]) > 0.5f * std::fabs(burst.value)) ++passed;
            }
            EXPECT_GE(passed, kBurstFrames - 64) << wrapper << " " << burst.what << ": the burst's dry signal";
        }
        EXPECT_LT(worst, 1e-6) << wrapper << " " << burst.what << ": the output after the burst differs";
        EXPECT_NEAR(energy(got, kLaterImpulseAt, kLaterImpulseAt + 64), referenceDry, 1e-4)
            << wrapper << " " << burst.what << ": the later impulse's dry signal";
        // The tolerance is relative: 0.1 % of the reference's wet energy.
        EXPECT_NEAR(energy(got, kLaterImpulseAt + 960, kHostileSignalFrames), referenceWet, referenceWet * 1e-3)
            << wrapper << " " << burst.what << ": the later impulse's reverb";
    }
}

}  // namespace gs::test
