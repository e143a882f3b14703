/*
 * Unit tests for the model code parser and the DelayNetModel builder, run without any audio.
 * Parsing turns a short code into fields chosen by its letters plus a seed hashed from the text
 * after the first '-'. The expected values are traced by hand. setUp, setStructure and setBridges
 * are checked through the fields they write (groups, routing, mutes, pans, gains, line lengths and
 * alias sources) and through the exact log text that captureLog collects.
 */
#include "ObjectLibrary/GS_DelayNetModel.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;

// The capacity counts the terminator, so the parser finds a NUL right after the text.
DelayNetModelCode parse(const char* text)
{
    return DelayNetModelCode::parse(text, std::strlen(text) + 1);
}

TEST(DelayNetModelCode, LettersSelectAndTheTailSeeds)
{
    // Guards the grammar of the model code: (set, routing, bridges, mode, order, law, seed).
    struct Case {
        const char* code;
        DelayNetModelCode expected;
    };
    // The seed starts at 0 and becomes seed x 31 + byte for every byte after the first '-'. So
    // "A-A" gives 65, "CI-T8" gives 'T' x 31 + '8', and in "BLP4--" the second '-' alone hashes to
    // 45. Only the exact text "press button" flags the set-up network.
    const Case cases[] = {
        {"FTN2Y7-AB", {5, 3, 3, 2, 3, 1, 2081, false}},
        {"EB", {4, 0, 0, 0, 0, 0, 0, false}},                 // the first set letter decides
        {"A", {0, 0, 0, 0, 0, 0, 0, false}},
        {"A-", {0, 0, 0, 0, 0, 0, 0, false}},
        {"A-A", {0, 0, 0, 0, 0, 0, 65, false}},
        {"", {0, 0, 0, 0, 0, 0, 0, false}},
        {"press button", {0, 0, 0, 0, 0, 0, 0, true}},        // names the set-up network
        {"press button ", {0, 0, 0, 0, 0, 0, 0, false}},
        {"abcRSfhtn", {0, 0, 0, 0, 0, 0, 0, false}},          // lower case and the markers select nothing
        {"DRHS1Q5M", {3, 1, 2, 1, 2, 4, 0, false}},
        {"CI-T8", {2, 2, 0, 0, 0, 0, 84 * 31 + 56, false}},   // letters behind '-' only seed
        {"BLP4--", {1, 0, 1, 0, 1, 3, 45, false}},             // the second '-' is seed text
        {"\xC3\xA9-\xFF", {0, 0, 0, 0, 0, 0, 0xFFFFFFFFu, false}},  // bytes above 127 count as negative
    };
    for (const Case& c : cases) {
        // Labels each failure with the code that produced it, since one loop checks every case.
        SCOPED_TRACE(c.code);
        const DelayNetModelCode got = parse(c.code);
        EXPECT_EQ(got.set, c.expected.set);
        EXPECT_EQ(got.routing, c.expected.routing);
        EXPECT_EQ(got.bridges, c.expected.bridges);
        EXPECT_EQ(got.feedbackMode, c.expected.feedbackMode);
        EXPECT_EQ(got.order, c.expected.order);
        EXPECT_EQ(got.law, c.expected.law);
        EXPECT_EQ(got.seed, c.expected.seed);
        EXPECT_EQ(got.setUpNetwork, c.expected.setUpNetwork);
    }
}

// No terminator lies inside the 32 bytes, so the seed must cover exactly the 30 bytes after the
// '-' at index 1.
TEST(DelayNetModelCode, ReadsNoFurtherThanItsCapacity)
{
    // A full 32-byte code has no terminator; the hash stops at the capacity.
    char code[32];
    std::memset(code, 'A', sizeof code);
    code[1] = '-';
    const DelayNetModelCode got = DelayNetModelCode::parse(code, sizeof code);
    std::uint32_t expected = 0;
    // Thirty rounds of seed x 31 + 'A' in unsigned arithmetic, which wraps modulo 2^32 as the
    // parser's hash must.
    for (int i = 2; i < 32; ++i) expected = expected * 31u + 'A';
    EXPECT_EQ(got.seed, expected);
}

// setUp must build set 5 with 8 groups of 8 lines (64 lines), all of them running and all heard.
// It logs in the same "Structure routing - set" form that setStructure uses.
TEST(DelayNetModel, SetUpIsWideHw8WithTriangularLengths)
{
    DelayNetModel model;
    const std::string log = captureLog([&] { model = DelayNetModel::setUp(); });
    EXPECT_EQ(log, "Structure 0 - 5\nHW8\n");
    EXPECT_EQ(model.set, 5);
    EXPECT_EQ(model.groupCount, 8);
    EXPECT_EQ(model.linesPerGroup, 8);
    EXPECT_EQ(model.runCount, 8);
    EXPECT_EQ(model.outputCount, 8);
    EXPECT_EQ(model.feedbackMode, 0);
    // Run j drives group j from input line j & 3, so inputs 0 to 3 repeat twice. Even outputs sit
    // hard left (pan 0, gains 1 and 0) and odd outputs hard right.
    for (int j = 0; j < 8; ++j) {
        EXPECT_EQ(model.runGroup[j], j);
        EXPECT_EQ(model.inputElement[j], DelayNetModel::inputLine(j & 3));
        EXPECT_EQ(model.outputPan[j], float(j & 1));
        EXPECT_EQ(model.gainL[j], (j & 1) == 0 ? 1.0f : 0.0f);
        EXPECT_EQ(model.gainR[j], (j & 1) == 0 ? 0.0f : 1.0f);
        EXPECT_FALSE(model.muted[j]);
    }
    // The first four lengths shrink from 8191. The mean of about 7477 pins the other 60 without
    // listing them.
    EXPECT_EQ(model.length[0], 8191);
    EXPECT_EQ(model.length[1], 8039);
    EXPECT_EQ(model.length[2], 7631);
    EXPECT_EQ(model.length[3], 6967);
    EXPECT_EQ(model.length[63], 6112);
    double sum = 0.0;
    for (int i = 0; i < 64; ++i) {
        // A source of -1 marks a line with no alias, because the set-up has no bridges.
        EXPECT_EQ(model.source[i], -1);
        sum += model.length[i];
    }
    EXPECT_NEAR(sum / 64.0, 7477.0, 0.5);
}

// The group an output is expected to take, with the pan it is expected to have.
struct Heard {
    int group;
    float pan;
};

void expectHeard(const DelayNetModel& model, const std::vector<Heard>& heard)
{
    ASSERT_EQ(model.outputCount, static_cast<int>(heard.size()));
    for (std::size_t j = 0; j < heard.size(); ++j) {
        EXPECT_EQ(model.outputElement[j], heard[j].group) << j;
        EXPECT_EQ(model.outputPan[j], heard[j].pan) << j;
        // The gains follow an equal-power law from the pan. Pan 0 gives 1 and 0. Pan 2/13 gives
        // sqrt(11/13) ≈ 0.920 left and sqrt(2/13) ≈ 0.392 right, so gainL² + gainR² stays 1.
        EXPECT_FLOAT_EQ(model.gainL[j], std::sqrt(1.0f - heard[j].pan)) << j;
        EXPECT_FLOAT_EQ(model.gainR[j], std::sqrt(heard[j].pan)) << j;
    }
}

TEST(DelayNetModel, RoutingsFeedMuteAndPlaceTheGroups)
{
    DelayNetModel model;
    {
        SCOPED_TRACE("Pairs on HH6");
        // The routing comes first and the set second, as in the log line. Set 3 has 10 groups of 6
        // lines. Groups 0, 1, 4 and 5 take the inputs and are muted, groups 2, 3, 6 and 7 read
        // them, and groups 8 and 9 take inputs 0 and 1 and are heard.
        captureLog([&] { model.setStructure(3, 3); });
        EXPECT_EQ(model.groupCount, 10);
        EXPECT_EQ(model.linesPerGroup, 6);
        EXPECT_EQ(model.runCount, 10);
        const bool muted[10] = {true, true, false, false, true, true, false, false, false, false};
        for (int j = 0; j < 10; ++j) EXPECT_EQ(model.muted[j], muted[j]) << j;
        expectHeard(model, {{2, 0}, {3, 1}, {6, 0}, {7, 1}, {8, 0}, {9, 1}});
        const DelayNetModel::ElementRef inputs[10] = {DelayNetModel::inputLine(0), DelayNetModel::inputLine(1), 0, 1,
                                                      DelayNetModel::inputLine(2), DelayNetModel::inputLine(3), 4, 5,
                                                      DelayNetModel::inputLine(0), DelayNetModel::inputLine(1)};
        for (int j = 0; j < 10; ++j) EXPECT_EQ(model.inputElement[j], inputs[j]) << j;
    }
    {
        SCOPED_TRACE("TwoInMany on HH8");
        // Set 4 has 8 groups. Groups 0 and 1 take the inputs and are muted, and the six heard
        // groups read group 0 or group 1 by parity.
        captureLog([&] { model.setStructure(2, 4); });
        EXPECT_TRUE(model.muted[0]);
        EXPECT_TRUE(model.muted[1]);
        EXPECT_EQ(model.inputElement[0], DelayNetModel::inputLine(0));
        EXPECT_EQ(model.inputElement[1], DelayNetModel::inputLine(1));
        for (int j = 2; j < 8; ++j) {
            EXPECT_EQ(model.inputElement[j], (j - 2) & 1) << j;
            EXPECT_FALSE(model.muted[j]);
        }
        EXPECT_EQ(model.runCount, 8);
        expectHeard(model, {{2, 1}, {3, 0}, {4, 0}, {5, 1}, {6, 1}, {7, 0}});
    }
    {
        SCOPED_TRACE("Distributed on 16 groups");
        // Sixteen pans are spread across the field. The last two fall outside 0 to 1, so the log
        // records each clamp and those pans end hard right and hard left.
        const std::string log = captureLog([&] { model.setStructure(1, 2); });
        EXPECT_EQ(log, "Structure 1 - 2\nGZD\nmyData->outputPan[ i ] > 1.f \nmyData->outputPan[ i ] < 0.f \n");
        EXPECT_EQ(model.outputCount, 16);
        EXPECT_EQ(model.outputPan[0], 0.0f);
        EXPECT_EQ(model.outputPan[1], 1.0f);
        EXPECT_FLOAT_EQ(model.outputPan[2], 2.0f / 13.0f);
        EXPECT_EQ(model.outputPan[14], 1.0f);  // clamped: hard right
        EXPECT_EQ(model.outputPan[15], 0.0f);  // clamped: hard left
        EXPECT_EQ(model.inputElement[5], DelayNetModel::inputLine(1));
    }
    {
        SCOPED_TRACE("an unknown set and routing");
        // An unknown set falls back to set 1 with its 16 groups, and an unknown routing mutes none
        // of them.
        const std::string log = captureLog([&] { model.setStructure(7, 9); });
        EXPECT_EQ(log, "Structure 7 - 9\nHWD\n");
        EXPECT_EQ(model.set, 1);
        EXPECT_EQ(model.outputCount, 16);
        EXPECT_EQ(model.outputPan[3], 1.0f);
        for (int j = 0; j < 16; ++j) EXPECT_FALSE(model.muted[j]);
    }
}

TEST(DelayNetModel, BridgesAliasTheFirstLinesOfGroups)
{
    // Guards the three bridge patterns: (set, kind) -> reader <- source pairs and the log.
    struct Case {
        std::int32_t set;
        std::int32_t kind;
        std::vector<std::pair<int, int>> reads;  // reader, source
        const char* log;
    };
    const Case cases[] = {
        {0, 1, {{8, 12}, {12, 8}, {24, 28}, {28, 24}, {40, 44}, {44, 40}, {56, 60}, {60, 56}},
         "Alias 8 <-> 12\nAlias 24 <-> 28\nAlias 40 <-> 44\nAlias 56 <-> 60\n"},
        {5, 2, {{32, 16}, {40, 24}, {16, 40}, {24, 32}}, "Alias 16 -> 32 ^ 24 -> 40\n"},
        {4, 3, {{32, 16}, {40, 24}, {48, 32}, {56, 40}, {16, 56}, {24, 48}},
         "Alias 16 -> 32 | 24 -> 40\nAlias 32 -> 48 | 40 -> 56\nAlias 56 -> 16 | 48 -> 24\n"},
        {3, 1, {{12, 18}, {18, 12}, {36, 42}, {42, 36}}, "Alias 12 <-> 18\nAlias 36 <-> 42\n"},
        {5, 0, {}, "No Bridges\n"},
        {5, 6, {}, "No Bridges\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.set) + "/" + std::to_string(c.kind));
        DelayNetModel model;
        captureLog([&] { model.setStructure(0, c.set); });
        model.source[5] = 7;  // every call starts from no aliases
        EXPECT_EQ(captureLog([&] { model.setBridges(c.kind); }), c.log);
        // Every line a case doesn't name must read -1, so an alias left over from before the call,
        // or one set by an unknown kind, fails the test.
        std::vector<int> expected(64, -1);
        for (const auto& [reader, source] : c.reads) expected[reader] = source;
        for (int i = 0; i < 64; ++i) EXPECT_EQ(model.source[i], expected[i]) << i;
    }
}

}  // namespace
