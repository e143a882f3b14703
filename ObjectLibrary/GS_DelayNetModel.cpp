/*
 * Turns a model code into settings and fills a DelayNetModel. parse reads the six letter choices
 * and the seed. The static lookups map a set index to its shape through one table. setStructure
 * lays out the run list, inputs, heard groups and gains for a set and a routing, and setBridges
 * reroutes which ring some lines read. setStructure must run before setBridges, because the
 * bridges use the groupCount and linesPerGroup it stores.
 */
#include "ObjectLibrary/GS_DelayNetModel.h"

#include "GlimmersetFrame/GS_LogOnce.h"
#include "GlimmersetFrame/GS_STD.h"

#include <cmath>
#include <cstring>

namespace {

// The letters of the six groups, in entry order.
constexpr const char* kSetLetters = "ABCDEF";
constexpr const char* kRoutingLetters = "GHIT";
constexpr const char* kBridgeLetters = "ULMN";
constexpr const char* kFeedbackLetters = "Z12";
constexpr const char* kOrderLetters = "345Y";
constexpr const char* kLawLetters = "678PQ";

constexpr char kSetUpCode[] = "press button";

// The entry of `c` in `letters`, or -1.
std::int32_t entryOf(const char* letters, char c)
{
    for (std::int32_t i = 0; letters[i] != 0; ++i) {
        if (letters[i] == c) return i;
    }
    return -1;
}

// One matrix set: its name, group count N and lines per group P. N × P is 64 for every set but
// HH6, which has 60.
struct SetShape {
    const char* name;
    std::int32_t groups;
    std::int32_t linesPerGroup;
};

constexpr SetShape kSets[DelayNetModel::kSetCount] = {
    {"HHD", 16, 4}, {"HWD", 16, 4}, {"GZD", 16, 4}, {"HH6", 10, 6}, {"HH8", 8, 8}, {"HW8", 8, 8},
};

// Any set index outside the table selects HWD.
std::int32_t validSet(std::int32_t set)
{
    return set >= 0 && set < DelayNetModel::kSetCount ? set : 1;
}

}  // namespace

DelayNetModelCode DelayNetModelCode::parse(const char* text, std::size_t capacity) noexcept
{
    DelayNetModelCode code;
    std::size_t length = 0;
    while (length < capacity && text[length] != 0) ++length;

    // Only an exact 12-byte match counts. The letters are still parsed below, and since this text
    // holds no letter of any group, all six settings stay 0.
    code.setUpNetwork = length == sizeof kSetUpCode - 1 && std::memcmp(text, kSetUpCode, length) == 0;

    std::int32_t* const settings[] = {&code.set, &code.routing, &code.bridges,
                                      &code.feedbackMode, &code.order, &code.law};
    const char* const letters[] = {kSetLetters, kRoutingLetters, kBridgeLetters,
                                   kFeedbackLetters, kOrderLetters, kLawLetters};
    bool decided[6] = {};
    std::size_t i = 0;
    // Scanning stops at the first '-' or at the end. No letter belongs to two groups. Later
    // letters of an already decided group are skipped, so "BA" selects HWD.
    for (; i < length && text[i] != '-'; ++i) {
        for (int g = 0; g < 6; ++g) {
            const std::int32_t entry = entryOf(letters[g], text[i]);
            if (entry >= 0 && !decided[g]) {
                *settings[g] = entry;
                decided[g] = true;
            }
        }
    }
    std::uint32_t hash = 0;
    if (i < length) {
        for (++i; i < length; ++i) {
            // Each byte is sign-extended first, so bytes above 0x7F add a negative value, and the
            // sum wraps modulo 2^32. For example, a tail of "AB" gives 65 × 31 + 66 = 2081.
            // Without a '-' the seed stays 0.
            const auto c = static_cast<std::int32_t>(static_cast<std::int8_t>(text[i]));
            hash = hash * 31u + static_cast<std::uint32_t>(c);
        }
    }
    code.seed = hash;
    return code;
}

std::int32_t DelayNetModel::groupCountOf(std::int32_t setIndex) noexcept
{
    return kSets[validSet(setIndex)].groups;
}

std::int32_t DelayNetModel::linesPerGroupOf(std::int32_t setIndex) noexcept
{
    return kSets[validSet(setIndex)].linesPerGroup;
}

const char* DelayNetModel::setName(std::int32_t setIndex) noexcept
{
    return kSets[validSet(setIndex)].name;
}

// For k = 0 this gives 8191, and for k = 63 it gives 8192 - 2080 = 6112. Slots 0..63 therefore all
// fall in 6112..8191.
std::int32_t delayNetInitialLength(std::int32_t k) noexcept
{
    const std::int32_t n = k + 1;
    return 8192 - n * (n + 1) / 2;
}

void DelayNetModel::setStructure(std::int32_t routingIndex, std::int32_t setIndex, GS_LogOnce* structureLine)
{
    bool logged = true;
    // logDistinct's answer decides whether the set name follows. Without a structureLine, both
    // lines are always printed.
    if (structureLine != nullptr) logged = structureLine->logDistinct("Structure %d - %d", routingIndex, setIndex);
    else GS_STD::printf("Structure %d - %d", routingIndex, setIndex);
    set = validSet(setIndex);
    if (logged) GS_STD::printf("%s", setName(set));
    const std::int32_t n = groupCountOf(set);
    groupCount = n;
    linesPerGroup = linesPerGroupOf(set);
    // Mutes are cleared so that a routing which mutes nothing inherits none. Entries of the other
    // arrays past the new counts keep their old values.
    for (bool& m : muted) m = false;

    switch (routingIndex) {
    case 1:  // Distributed
        for (std::int32_t j = 0; j < n; ++j) {
            inputElement[j] = inputLine(j & 3);
            runGroup[j] = static_cast<std::int8_t>(j);
            outputElement[j] = static_cast<std::int8_t>(j);
            // For N = 8, groups 6 and 7 get h = 6/5 = 1.2. The clamp below turns group 6's pan of
            // 1.2 into 1 and group 7's pan of -0.2 into 0.
            const float h = static_cast<float>(2 * (j / 2)) / static_cast<float>(n - 3);
            outputPan[j] = (j & 1) == 0 ? h : 1.0f - h;
        }
        runCount = outputCount = n;
        break;
    case 2:  // TwoInMany: groups 0 and 1 delay the two inputs without feedback
        inputElement[0] = inputLine(0);
        inputElement[1] = inputLine(1);
        runGroup[0] = 0;
        runGroup[1] = 1;
        muted[0] = muted[1] = true;
        // Groups 2..N-1 take the delayed outputs of groups 0 and 1 in turn. Their pans run 1, 0,
        // 0, 1, 1, 0, … from ((j + 3) / 2) & 1.
        for (std::int32_t j = 0; j <= n - 3; ++j) {
            inputElement[2 + j] = static_cast<ElementRef>(j & 1);
            runGroup[2 + j] = static_cast<std::int8_t>(2 + j);
            outputElement[j] = static_cast<std::int8_t>(2 + j);
            outputPan[j] = static_cast<float>(((j + 3) / 2) & 1);
        }
        runCount = n;
        outputCount = n - 2;
        break;
    case 3:  // Pairs
        runCount = n;
        outputCount = 0;
        for (std::int32_t q = 0; q < n / 4; ++q) {
            const std::int32_t a = (q & 1) == 0 ? 0 : 2;
            inputElement[4 * q] = inputLine(a);
            inputElement[4 * q + 1] = inputLine(a + 1);
            inputElement[4 * q + 2] = static_cast<ElementRef>(4 * q);
            inputElement[4 * q + 3] = static_cast<ElementRef>(4 * q + 1);
            for (std::int32_t m = 0; m < 4; ++m) runGroup[4 * q + m] = static_cast<std::int8_t>(4 * q + m);
            muted[4 * q] = muted[4 * q + 1] = true;
            outputElement[outputCount] = static_cast<std::int8_t>(4 * q + 2);
            outputPan[outputCount++] = 0.0f;
            outputElement[outputCount] = static_cast<std::int8_t>(4 * q + 3);
            outputPan[outputCount++] = 1.0f;
        }
        if (n % 4 == 2) {
            inputElement[n - 2] = inputLine(0);
            inputElement[n - 1] = inputLine(1);
            runGroup[n - 2] = static_cast<std::int8_t>(n - 2);
            runGroup[n - 1] = static_cast<std::int8_t>(n - 1);
            outputElement[outputCount] = static_cast<std::int8_t>(n - 2);
            outputPan[outputCount++] = 0.0f;
            outputElement[outputCount] = static_cast<std::int8_t>(n - 1);
            outputPan[outputCount++] = 1.0f;
        }
        break;
    // Routing 0 and any unknown index both land here.
    default:  // Wide
        for (std::int32_t j = 0; j < n; ++j) {
            inputElement[j] = inputLine(j & 3);
            runGroup[j] = static_cast<std::int8_t>(j);
            outputElement[j] = static_cast<std::int8_t>(j);
            outputPan[j] = static_cast<float>(j & 1);
        }
        runCount = outputCount = n;
        break;
    }

    for (std::int32_t i = 0; i < outputCount; ++i) {
        outputLevel[i] = 1.0f;
        if (outputPan[i] > 1.0f) {
            GS_STD::printf("myData->outputPan[ i ] > 1.f ");
            outputPan[i] = 1.0f;
        }
        if (outputPan[i] < 0.0f) {
            GS_STD::printf("myData->outputPan[ i ] < 0.f ");
            outputPan[i] = 0.0f;
        }
        // Equal-power pan: gainL² + gainR² equals the level squared. For example, pan 0.5 gives
        // about 0.707 on each side.
        gainL[i] = std::sqrt(1.0f - outputPan[i]) * outputLevel[i];
        gainR[i] = std::sqrt(outputPan[i]) * outputLevel[i];
    }
}

void DelayNetModel::setBridges(std::int32_t kind)
{
    // Resetting first makes each kind replace earlier bridges rather than add to them. Only each
    // group's first line, at group × P, is ever rerouted.
    for (std::int8_t& s : source) s = -1;
    const std::int32_t n = groupCount;
    const auto line = [this](std::int32_t group) { return group * linesPerGroup; };
    const auto reads = [this](std::int32_t reader, std::int32_t read) {
        source[reader] = static_cast<std::int8_t>(read);
    };

    switch (kind) {
    case 1:
        if (n >= 4) {
            // Groups 2↔3 and 6↔7 swap rings, and for N = 16 so do 10↔11 and 14↔15.
            for (std::int32_t j = 2; j < n - 1; j += 4) {
                reads(line(j), line(j + 1));
                reads(line(j + 1), line(j));
                GS_STD::printf("Alias %d <-> %d", line(j), line(j + 1));
            }
        }
        break;
    case 2:
        if (n >= 6) {
            // The groups form one four-cycle: a reads d, d reads b, b reads c and c reads a. For N
            // = 8 this covers only groups 2..5; for N = 10 it covers 2..5 and 6..9.
            for (std::int32_t j = 2; j < n - 3; j += 4) {
                const std::int32_t a = line(j), b = line(j + 1), c = line(j + 2), d = line(j + 3);
                reads(c, a);
                reads(d, b);
                reads(a, d);
                reads(b, c);
                GS_STD::printf("Alias %d -> %d ^ %d -> %d", a, c, b, d);
            }
        }
        break;
    case 3:
        if (n >= 6) {
            // Each group from 4 upward reads the group two below it (for N = 8: 4←2, 5←3, 6←4,
            // 7←5). Groups 2 and 3 then read the last two groups.
            for (std::int32_t j = 5; j <= n - 1; j += 2) {
                reads(line(j - 1), line(j - 3));
                reads(line(j), line(j - 2));
                GS_STD::printf("Alias %d -> %d | %d -> %d", line(j - 3), line(j - 1), line(j - 2), line(j));
            }
            reads(line(2), line(n - 1));
            reads(line(3), line(n - 2));
            GS_STD::printf("Alias %d -> %d | %d -> %d", line(n - 1), line(2), line(n - 2), line(3));
        } else {
            GS_STD::printf("Alias %d -> %d | %d -> %d", 0, line(2), 0, line(3));
        }
        break;
    default:
        GS_STD::printf("No Bridges");
        break;
    }
}

DelayNetModel DelayNetModel::setUp(GS_LogOnce* structureLine)
{
    DelayNetModel model;
    // Line 16b + 4d + k sits in Householder leaf 4b + d and takes initial length 16k + 4d + b,
    // which spreads the long and the short lengths over the groups of every set.
    for (std::int32_t b = 0; b < 4; ++b) {
        for (std::int32_t d = 0; d < 4; ++d) {
            for (std::int32_t k = 0; k < 4; ++k) {
                // For b = 1, d = 0, k = 2, slot 18 gets 8192 - T(34) = 8192 - 595 = 7597.
                model.length[16 * b + 4 * d + k] = delayNetInitialLength(16 * k + 4 * d + b);
            }
        }
    }
    // This is routing 0 (Wide) on set 5 (HW8). Every line keeps reading its own ring, as the
    // constructor set it, and feedbackMode stays 0.
    model.setStructure(0, 5, structureLine);
    return model;
}
