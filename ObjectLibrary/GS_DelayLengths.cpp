/*
 * Picks the lengths of a delay network's lines from a seeded pseudo-random sequence and writes
 * them into a DelayNetModel. setDelays draws a length range and a first length per line, lets one
 * of five laws redraw or replace those lengths, optionally sorts and spreads them over the model's
 * groups, and clamps each to kMaxLength. The laws and the ordering share the one occupancy array
 * as scratch: setDelays zeroes it before the law runs, and arrange refills it with kFree. The
 * state in seed and seedBase carries over between calls, so setSeed must come before setDelays for
 * repeatable lengths.
 */
#include "ObjectLibrary/GS_DelayLengths.h"

#include "GlimmersetFrame/GS_LogOnce.h"
#include "GlimmersetFrame/GS_STD.h"
#include "ObjectLibrary/GS_DelayNetModel.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// getRandom maps seed to seed * multiplier mod modulus in 64-bit arithmetic, so the product cannot
// overflow; a seed of 0 stays 0 until getRandom reseeds.
constexpr std::uint64_t kLehmerMultiplier = 279470273u;
constexpr std::uint64_t kLehmerModulus = 4294967291u;  // 2^32 - 5, a prime
constexpr std::int32_t kLines = DelayNetModel::kLines;
constexpr std::int32_t kMaxLength = 8191;
// arrange's place entries hold either a line index below kLines or this marker for a length no
// line holds.
constexpr std::uint16_t kFree = 1000;                   // the ordering's free marker

// 2^x from a rounded exponent and a cubic for the fraction, all in single precision; the
// Chromatic lengths are defined by it (the exact power differs by a sample at some notes).
float powerOfTwo(float x)
{
    // Adding 12582912.0f rounds x - 0.5 to an integer, so n is that integer and t = x - n lies
    // about in [0, 1); for example x = -0.25 gives n = -1 and t = 0.75.
    const float biased = (x - 0.5f) + 12582912.0f;
    const std::int32_t n = std::bit_cast<std::int32_t>(biased) - 0x4B400000;
    const float t = x - static_cast<float>(n);
    // The cubic gives 1 at t = 0 and 2.0 at t = 1; adding n << 23 to its bits then scales it by
    // 2^n through the exponent field.
    const float p = ((t * 0.07944023609161377f + 0.2244943380355835f) * t + 0.6960656642913818f) * t + 1.0f;
    const auto exponent = static_cast<std::uint32_t>(n) << 23;
    return std::bit_cast<float>(std::bit_cast<std::uint32_t>(p) + exponent);
}

// Saturating increment: a count stops at limit instead of wrapping to 0.
void raise(std::uint16_t& counter, std::uint16_t limit)
{
    if (counter < limit) ++counter;
}

}  // namespace

DelayLengthModels::DelayLengthModels() : occupancy(new std::uint16_t[kOccupancySize]()) {}

DelayLengthModels::~DelayLengthModels() = default;

const std::uint16_t* DelayLengthModels::primeCount()
{
    // Built on the first call. A p still at zero is a prime up to 89, and 1 is added to each of
    // its multiples from 2p, so an entry counts the distinct primes up to 89 that divide it other
    // than itself: 30 gives 3, while 2 and 97 give 0.
    static const auto table = [] {
        auto* counts = new std::uint16_t[kPrimeCountSize]();
        for (std::int32_t p = 2; p <= 89; ++p) {
            if (counts[p] != 0) continue;
            for (std::int32_t m = 2 * p; m < kPrimeCountSize; m += p) ++counts[m];
        }
        return counts;
    }();
    return table;
}

void DelayLengthModels::setSeed(std::uint32_t seedText) noexcept
{
    seed = seedBase = seedText;
}

float DelayLengthModels::getRandom(float min, float max)
{
    seed = static_cast<std::uint32_t>((static_cast<std::uint64_t>(seed) * kLehmerMultiplier) % kLehmerModulus);
    // The low 23 bits of the new seed fill the mantissa of a float in [1, 2); subtracting 1 gives
    // u in [0, 1).
    const float u = std::bit_cast<float>(0x3F800000u | (seed & 0x7FFFFFu)) - 1.0f;
    const float r = (max - min) * u;
    // Two equal offsets in a row restart the state from seedBase + 1, while this draw still
    // returns the repeated value. After setSeed(0), the first draw gives r = 0 = lastValue, which
    // moves the seed to 1.
    if (r == lastValue) {
        GS_STD::printf("OMG... need to reseed");
        ++seedBase;
        seed = seedBase;
    }
    lastValue = r;
    return min + r;
}

std::int32_t DelayLengthModels::draw(float minLength, float maxLength)
{
    return static_cast<std::int32_t>(getRandom(minLength, maxLength));
}

std::int32_t DelayLengthModels::drawFree(float minLength, float maxLength)
{
    std::int32_t d = 0;
    // Redraws until the length's occupancy entry is zero; under the collision laws this refuses
    // lengths that are taken or marked.
    do {
        d = draw(minLength, maxLength);
    } while (occupancy[d] != 0);
    return d;
}

void DelayLengthModels::setDelays(DelayNetModel& model, std::int32_t law, std::int32_t order)
{
    GS_STD::printf("Seed %d", static_cast<std::int32_t>(seed));
    // Per call, not per process: otherwise codes without seed text (seed 0) would draw
    // lengths that depend on whatever any instance drew before.
    lastValue = 0.0f;

    // Example: r0 = r1 = 0.5 gives maxLength = 2750 and minLength = 27.5 * 11 = 302.5. In general
    // maxLength lies in 1000..8000 and minLength is 1% to 41% of it.
    const float r0 = getRandom(0.0f, 1.0f);
    const float r1 = getRandom(0.0f, 1.0f);
    const float maxLength = r0 * r0 * 7000.0f + 1000.0f;
    const float minLength = (0.01f * maxLength) * (r1 * r1 * 40.0f + 1.0f);
    for (std::int32_t& d : delays) d = draw(minLength, maxLength);
    // Cleared after the first draws, since every law reads zero as a free length.
    std::memset(occupancy.get(), 0, kOccupancySize * sizeof(std::uint16_t));

    std::int32_t tests = 0;
    switch (law) {
    case 1: tests = collisionFirstOrder(minLength, maxLength); break;
    case 2: tests = collisionSecondOrder(minLength, maxLength); break;
    case 3: tests = collisionPrimer(minLength, maxLength); break;
    case 4: chromatic(); break;
    default: tests = doublettesInRange(minLength, maxLength); break;
    }
    // Law 4 counts no tests, so 0 is logged for it.
    GS_STD::printf("collisionLaw ran %d tests", tests);

    if (order != 0) arrange(model, order);

    for (std::int32_t i = 0; i < kLines; ++i) {
        std::int32_t length = delays[i];
        if (length > kMaxLength) {
            GS_STD::printf("ALERT! sampleDelay::set(): inLen (%d) >= mask (%d)", length, kMaxLength);
            length = kMaxLength;
        }
        model.length[i] = length;
    }
}

std::int32_t DelayLengthModels::doublettesInRange(float minLength, float maxLength)
{
    // d is 1..14. A length's bucket is length / d, and each kept length blocks its own bucket and
    // both neighbours: with d = 10 and delays[0] = 305, buckets 29..31 are blocked, so any later
    // length from 290 to 319 is redrawn.
    const auto d = static_cast<std::int32_t>(getRandom(1.0f, 15.0f));
    GS_STD::printf("DoublettesInRange %f", static_cast<float>(d));
    std::uint16_t* taken = occupancy.get();
    const auto mark = [&](std::int32_t length) {
        const std::int32_t q = length / d;
        for (std::int32_t b = q - 1; b <= q + 1; ++b) {
            if (b >= 0) taken[b] = 1;
        }
    };

    std::int32_t tests = 0;
    mark(delays[0]);
    // The last line keeps its first draw unchecked.
    for (std::int32_t i = 1; i < kLines - 1; ++i) {
        std::int32_t redraws = 0;
        // After 1000 redraws the line keeps its length even if its bucket is blocked; the result
        // is the total of redraws.
        while (taken[delays[i] / d] != 0 && redraws < 1000) {
            delays[i] = draw(minLength, maxLength);
            ++redraws;
        }
        mark(delays[i]);
        tests += redraws;
    }
    return tests;
}

std::int32_t DelayLengthModels::collisionFirstOrder(float minLength, float maxLength)
{
    std::uint16_t* occupied = occupancy.get();
    std::int32_t tests = 0;
    for (std::int32_t i = 0; i < kLines; ++i) {
        std::int32_t tries = 0;
        std::int32_t d = 0;
        for (;;) {
            d = drawFree(minLength, maxLength);
            ++tests;
            ++tries;
            std::int32_t collisions = 0;
            // Sums, over 2d, 3d and so on, how many accepted lengths divide each multiple. d
            // itself needs no check, because drawFree refuses a d that an earlier length divides.
            for (std::int32_t m = 2 * d; m < kOccupancySize; m += d) collisions += occupied[m];
            // Every five tries allow one more coincidence of multiples.
            if (collisions <= tries / 5) break;
        }
        delays[i] = d;
        for (std::int32_t m = d; m < kOccupancySize; m += d) raise(occupied[m], 65535);
    }
    return tests;
}

std::int32_t DelayLengthModels::collisionSecondOrder(float minLength, float maxLength)
{
    constexpr std::int32_t kRange = 20000;
    std::uint16_t* occupied = occupancy.get();
    std::int32_t tests = 0;
    GS_LogOnce allowanceLine;  // one line and the count of the others per draw
    for (std::int32_t i = 0; i < kLines; ++i) {
        // allowance is raised before each test, so line i first accepts up to i * i + 1
        // collisions, then one more on each further try.
        std::int32_t allowance = i * i;
        std::int32_t d = 0;
        for (;;) {
            d = drawFree(minLength, maxLength);
            std::int32_t collisions = 0;
            // For each earlier length e, counts the marks at d + n(d + e) and at e + n(d + e) for
            // n >= 0, below kRange.
            for (std::int32_t k = 0; k < i; ++k) {
                const std::int32_t step = d + delays[k];
                for (std::int32_t m = d; m < kRange; m += step) collisions += occupied[m];
                for (std::int32_t m = delays[k]; m < kRange; m += step) collisions += occupied[m];
            }
            ++tests;
            ++allowance;
            if (collisions <= allowance) break;
        }
        allowanceLine.log("maxCollisions %d", allowance);
        delays[i] = d;
        // Plain multiples of d stop counting at 255, while the sum positions stop at 65535.
        for (std::int32_t m = d; m < kRange; m += d) raise(occupied[m], 255);
        for (std::int32_t k = 0; k < i; ++k) {
            const std::int32_t step = d + delays[k];
            for (std::int32_t m = d; m < kRange; m += step) raise(occupied[m], 65535);
            for (std::int32_t m = delays[k]; m < kRange; m += step) raise(occupied[m], 65535);
        }
    }
    return tests;
}

std::int32_t DelayLengthModels::collisionPrimer(float minLength, float maxLength)
{
    const std::uint16_t* factors = primeCount();
    std::uint16_t* occupied = occupancy.get();
    std::int32_t tests = 0;
    for (std::int32_t i = 0; i < kLines; ++i) {
        std::int32_t tries = 0;
        std::int32_t d = 0;
        for (;;) {
            d = drawFree(minLength, maxLength);
            ++tests;
            ++tries;
            // Each small prime factor costs ten further tries.
            if (tries / 10 >= factors[d]) break;
        }
        delays[i] = d;
        // Only the exact length is marked, so later lines refuse repeats but not multiples.
        occupied[d] = 1;
    }
    return tests;
}

void DelayLengthModels::chromatic()
{
    std::uint16_t* used = occupancy.get();
    const auto base = static_cast<std::int32_t>(getRandom(20.0f, 50.0f));
    GS_LogOnce pitchLine;  // one line and the count of the others per draw
    for (std::int32_t i = 0; i < kLines; ++i) {
        // base is 20..49. Line i gets the pitch of step i + base, where step 69 is 110 Hz and
        // twelve steps make an octave, and its length is 40000 / freq. Example: base 20 and i = 0
        // give about 6.49 Hz and 6164 samples.
        const float x = static_cast<float>(i + base - 69) / 12.0f;
        const float freq = 110.0f * powerOfTwo(x);
        // Starts at a random line and moves to the next unused one, wrapping round. Over kLines
        // passes each line gets exactly one pitch, in shuffled order.
        std::int32_t k = static_cast<std::int32_t>(getRandom(0.0f, 64.0f)) & (kLines - 1);
        while (used[k] != 0) k = (k + 1) & (kLines - 1);
        used[k] = 1;
        delays[k] = static_cast<std::int32_t>(40000.0f / freq);
        pitchLine.log("delay %d -> %f", k, freq);
    }
}

void DelayLengthModels::arrange(const DelayNetModel& model, std::int32_t order)
{
    std::uint16_t* place = occupancy.get();
    std::fill(place, place + kOccupancySize, kFree);
    // Equal lengths become neighbours one sample apart.
    for (std::int32_t i = 0; i < kLines; ++i) {
        std::int32_t v = delays[i];
        if (v < 1 || v > kMaxLength) {
            GS_STD::printf("delays[ %d ] is %d", i, v);
            v = std::clamp(v, 1, kMaxLength);
        }
        while (place[v] != kFree) ++v;
        delays[i] = v;
        place[v] = static_cast<std::uint16_t>(i);
    }
    std::int32_t taken = 0;
    // Scanning place upward lists the lengths in ascending order.
    for (std::int32_t pos = 0; pos < kOccupancySize && taken < kLines; ++pos) {
        if (place[pos] < kLines) sorted[taken++] = delays[place[pos]];
    }

    // Each group takes short lengths from the front and long ones from the back.
    const std::int32_t groups = model.groupCount;
    const std::int32_t perGroup = model.linesPerGroup;
    const std::int32_t half = perGroup / 2;
    for (std::int32_t m = 0; m < groups; ++m) {
        for (std::int32_t p = 0; p < perGroup; ++p) {
            // Example with 6 lines per group: group 0 gets sorted[0], sorted[6] and sorted[12],
            // then sorted[63], sorted[57] and sorted[51].
            delays[m * perGroup + p] = p < half ? sorted[m + p * perGroup] : sorted[63 - m - (p - half) * perGroup];
        }
    }
    const std::int32_t active = groups * perGroup;
    for (std::int32_t i = 0; i < active; ++i) {
        if (delays[i] == 1) GS_STD::printf("ALERT! delays[ %d ] == 1", i);
    }
    // Lines outside the set's groups (60..63 of HH6) are neither ticked nor heard.
    if (order == 1) {
        // Only order 1 sets these lines to 1. Any other nonzero order leaves them at the unsorted
        // lengths the probing above gave them.
        for (std::int32_t i = active; i < kLines; ++i) delays[i] = 1;
    }
}
