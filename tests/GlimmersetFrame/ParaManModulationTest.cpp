// The modulation bookkeeping (usage words, reference counts, recounting from the selectors),
// the XY cells with their offsets and the matrix slots' targets.

#include "GlimmersetFrame/GS_ParaMan.h"
#include "tests/support/LogCapture.h"
#include "tests/GlimmersetFrame/ParaManTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::ParaManRig;
using gs::test::RigModule;
using gs::test::RigOptions;

// Source numbers start at 1 and each usage word holds 23 of them. Source 24 gives word 1, bit 0,
// and source 46 gives word 1, bit 22. Only two words are read, so this helper covers sources 1 to
// 46.
bool used(const ParaManRig& rig, std::int32_t source)
{
    const std::int32_t word = (source - 1) / 23;
    return (rig.sync->usageBits[word] & (1u << ((source - 1) % 23))) != 0;
}

// --- usage words -------------------------------------------------------------------------------

TEST(ParaManModulationUsage, CountsMarksAndTheUsageWordEncoding)
{
    // One bookkeeping call, replayed in order against a fresh manager.
    struct Step {
        char operation;  // '+' count, '-' uncount, 'm' mark
        std::int32_t source;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::int32_t source;
        bool expectUsed;
    };
    // Guards the counting rules: users add up, a permanent mark survives uncounting.
    const Case cases[] = {
        {"counted once", {{'+', 3}}, 3, true},
        {"twice, uncounted once", {{'+', 3}, {'+', 3}, {'-', 3}}, 3, true},
        {"twice, uncounted twice", {{'+', 3}, {'+', 3}, {'-', 3}, {'-', 3}}, 3, false},
        {"uncounted below zero", {{'-', 3}, {'+', 3}}, 3, true},
        {"marked, then uncounted", {{'m', 5}, {'-', 5}}, 5, true},
        {"source 24", {{'+', 24}}, 24, true},
        {"source 46", {{'m', 46}}, 46, true},
    };
    for (const Case& c : cases) {
        // A fresh rig for each case, so counts from one case cannot leak into the next.
        ParaManRig rig;
        rig.engage();
        for (const Step& s : c.steps) {
            if (s.operation == 'm') {
                rig.paraMan->markModulationSourceUsed(s.source);
            } else {
                rig.paraMan->countModulationSourceUse(s.source, s.operation == '+');
            }
        }
        EXPECT_EQ(used(rig, c.source), c.expectUsed) << c.what;
        // The top nine bits must stay 0x3F800000, the IEEE bit pattern of 1.0f. Each word
        // therefore always reads as a float in [1, 2) whatever usage bits are set in the low 23
        // bits.
        EXPECT_EQ(rig.sync->usageBits[0] & 0xFF800000u, 0x3F800000u) << c.what;
        EXPECT_EQ(rig.sync->usageBits[1] & 0xFF800000u, 0x3F800000u) << c.what;
    }

    ParaManRig rig;
    rig.engage();
    rig.paraMan->countModulationSourceUse(24, true);
    // Counting source 24 sets only bit 0 of word 1. The core parameter ModU2 then shows 0x3F800001
    // as a float, 1 + 2^-23, while ModU1 stays exactly 1.0.
    EXPECT_EQ(rig.sync->usageBits[1], 0x3F800001u);
    EXPECT_EQ(rig.value(rig.core("ModU2")), 1.0f + std::ldexp(1.0f, -23));
    EXPECT_EQ(rig.value(rig.core("ModU1")), 1.0f);
}

TEST(ParaManModulationUsage, SourceNumbersOutsideOneToSixtyFourChangeNothing)
{
    ParaManRig rig;
    rig.engage();
    // Zero, negative and above-64 numbers are ignored by both calls, as the unchanged words below
    // confirm.
    for (std::int32_t source : {0, -1, 65, 1000}) {
        rig.paraMan->markModulationSourceUsed(source);
        rig.paraMan->countModulationSourceUse(source, true);
    }
    // 47 to 64 have counters but no usage bit.
    rig.paraMan->markModulationSourceUsed(50);
    EXPECT_EQ(rig.sync->usageBits[0], 0x3F800000u);
    EXPECT_EQ(rig.sync->usageBits[1], 0x3F800000u);
    // Marking source 50 still sets its counter (zero-based index 49) to 255, even though neither
    // usage word changes.
    EXPECT_EQ(rig.paraMan->sourceCounters[49], 255);
}

// A selector module that the root circuit can switch off ("Active Sel"), and a module with
// two sources that the selectors pick.
struct SelectorRig {
    SelectorRig()
    {
        // The LFO supplies modulation sources 1 and 2 for the selector to pick.
        RigModule* lfo = rig.addModule("LFO: Lfo");
        lfo->modulationSourceCount = 2;
        lfo->modulationSectionCount = 2;
        lfo->sources = {{"Lfo 0", 0x2}, {"Lfo 1", 0x2}};
        // Bypassable, so the root gets an "Active Sel" parameter that can switch this module off.
        selector = rig.addModule("Sel: Selector", GS_AudioObject::kTypeBypassable);
        selector->add("Src", "Source", k_int, 0, 0, 0, GS_ParamFlags::sourceSelector);
        rig.engage();
        active = 1;  // the root's routing parameter comes first, then "Active Sel"
    }
    std::int32_t source() const { return rig.index(selector, 0); }

    ParaManRig rig;
    RigModule* selector = nullptr;
    std::int32_t active = 0;
};

TEST(ParaManModulationUsage, ChoosingASourceRecountsTheUsage)
{
    SelectorRig s;
    // rfind with position 0 is a prefix test. It confirms the assumption made above that index 1
    // is the activity parameter.
    ASSERT_EQ(std::string(s.rig.record(s.active).longName).rfind("Active", 0), 0u);
    EXPECT_FALSE(used(s.rig, 2));
    s.rig.set(s.source(), 2.0f);
    EXPECT_TRUE(used(s.rig, 2));
    // Switching from source 2 to source 1 must drop the old use and add the new one, which shows
    // that a selector change recounts rather than only adding.
    s.rig.set(s.source(), 1.0f);
    EXPECT_FALSE(used(s.rig, 2));
    EXPECT_TRUE(used(s.rig, 1));
}

TEST(ParaManModulationUsage, SelectorsOfInactiveModulesCountNothingAndMayBeReset)
{
    SelectorRig s;
    s.rig.set(s.source(), 2.0f);
    s.rig.set(s.active, 0.0f, true);
    ASSERT_FALSE(s.selector->isActive(s.selector->getModuleID()));

    // A recount without reset ignores the inactive selector's choice but leaves its value of 2 in
    // place.
    s.rig.paraMan->recountModulationUsage(false);
    EXPECT_FALSE(used(s.rig, 2));
    EXPECT_EQ(s.selector->intValue(0), 2);

    // Resetting writes 0 into both the module's integer and the manager's parameter value.
    s.rig.paraMan->recountModulationUsage(true);
    EXPECT_EQ(s.selector->intValue(0), 0);
    EXPECT_EQ(s.rig.value(s.source()), 0.0f);
}

TEST(ParaManModulationUsage, SourcesOfAlwaysActiveModulesAreUsedFromTheStart)
{
    ParaManRig rig;
    RigModule* lfo = rig.addModule("LFO: Lfo");
    lfo->modulationSourceCount = 2;
    lfo->modulationSectionCount = 2;
    // Flags 0 together with setAlwaysActive: the sources are marked during engage, without any
    // selector choosing them.
    lfo->sources = {{"Lfo 0", 0}, {"Lfo 1", 0}};
    lfo->setAlwaysActive(true);
    rig.engage();
    EXPECT_TRUE(used(rig, 1));
    EXPECT_TRUE(used(rig, 2));
    rig.paraMan->recountModulationUsage(false);  // permanent marks survive a recount
    EXPECT_TRUE(used(rig, 2));
}

// --- XY cells ----------------------------------------------------------------------------------

// Two axes with two targets each, and a module of possible targets.
struct GridRig {
    // The order matches the add calls below, so at(small) and the others give the manager's
    // indexes of those parameters.
    enum : std::int32_t { small, wide, other, bounded, integer };

    GridRig()
    {
        RigOptions options;
        options.rows = 2;
        options.columns = 2;
        options.matrixSlots = 1;
        rig = std::make_unique<ParaManRig>(options);
        targets = rig->addModule("Tgt: Targets");
        // Small has base 5 and range 0 to 10; Bounded has base 80 and range 0 to 100. The later
        // worked examples use these figures.
        targets->add("Small", "Small", k_float, 0, 10, 5, GS_ParamFlags::meta);
        targets->add("Wide", "Wide", k_float, -1000, 1000, 0, GS_ParamFlags::meta);
        targets->add("Other", "Other", k_float, -1000, 1000, 0, GS_ParamFlags::meta);
        targets->add("Bound", "Bounded", k_float, 0, 100, 80, GS_ParamFlags::meta);
        targets->add("Int", "Integer", k_int, 0, 10, 0);
        rig->engage();
    }
    std::int32_t at(std::int32_t n) const { return rig->index(targets, n); }
    // The manager's own parameters: 0 and 1 are the row axes, then three per cell from index 2
    // onward.
    std::int32_t local(std::int32_t l) const { return rig->paraMan->ownIndex(l); }
    // The target, up range and down range parameters of cell (row, column).
    std::int32_t cellTarget(std::int32_t row, std::int32_t column) const { return local(2 + 3 * (row * 2 + column)); }
    void aim(std::int32_t row, std::int32_t column, std::int32_t target)
    {
        rig->set(cellTarget(row, column), static_cast<float>(target));
    }
    // Each row's axis drives every cell in that row.
    void axis(std::int32_t row, float value) { rig->set(local(row), value, true); }

    std::unique_ptr<ParaManRig> rig;
    RigModule* targets = nullptr;
};

TEST(ParaManXY, ATargetLimitsTheRangesOfItsCell)
{
    GridRig g;
    g.aim(0, 0, g.at(GridRig::small));
    const GS_MetaCell* cell = g.rig->paraMan->getMatrixEntry(0, 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->target, g.at(GridRig::small));
    EXPECT_EQ(cell->upRange, 10.0f);
    // Small spans 10, so both ranges are limited to ±10, and the min and max of the two range
    // parameters are narrowed to match.
    EXPECT_EQ(cell->downRange, -10.0f);
    for (std::int32_t part = 1; part <= 2; ++part) {
        const GS_parameter& range = g.rig->record(g.cellTarget(0, 0) + part);
        EXPECT_EQ(range.minValue, -10.0f);
        EXPECT_EQ(range.maxValue, 10.0f);
    }
    // Rows past the second and negative columns both return null rather than a cell.
    EXPECT_EQ(g.rig->paraMan->getMatrixEntry(2, 0), nullptr);
    EXPECT_EQ(g.rig->paraMan->getMatrixEntry(0, -1), nullptr);
}

TEST(ParaManXY, OnlyContinuousParametersBehindTheTargetBlockCanBeTargets)
{
    GridRig g;
    struct Case {
        const char* what;
        std::int32_t target;
        float expected;
    };
    const Case cases[] = {
        {"an integer parameter", g.at(GridRig::integer), -1.0f},
        {"a parameter inside the target block", g.cellTarget(0, 1) + 1, -1.0f},
        {"a continuous parameter", g.at(GridRig::wide), static_cast<float>(g.at(GridRig::wide))},
        {"none", -1, -1.0f},
    };
    // All cases share one rig in sequence. A rejected aim therefore has to replace the earlier
    // valid target with -1, both in the parameter and in the cell.
    for (const Case& c : cases) {
        g.aim(0, 0, c.target);
        EXPECT_EQ(g.rig->value(g.cellTarget(0, 0)), c.expected) << c.what;
        EXPECT_EQ(g.rig->paraMan->getMatrixEntry(0, 0)->target, static_cast<std::int32_t>(c.expected)) << c.what;
    }
}

TEST(ParaManXY, AxisOffsetsAreSharesOfTheUpAndDownRanges)
{
    GridRig g;
    g.aim(0, 0, g.at(GridRig::wide));  // up 50, down -50
    struct Case {
        float axis;
        float offset;
    };
    // Guards the sign rule: positive positions use the up range, negative the down range.
    const Case cases[] = {{100, 50}, {-100, -50}, {-50, -25}, {50, 25}, {0, 0}};
    for (const Case& c : cases) {
        g.axis(0, c.axis);
        g.rig->blocks(1);
        EXPECT_EQ(g.targets->floatValue(GridRig::wide), c.offset) << c.axis;
        EXPECT_EQ(g.rig->paraMan->getMatrixEntry(0, 0)->offset, c.offset) << c.axis;
        // The offset reaches only the module's float; the manager's stored base value for Wide
        // stays 0.
        EXPECT_EQ(g.rig->value(g.at(GridRig::wide)), 0.0f);  // the base value stays
    }
}

TEST(ParaManXY, AxesOnOneTargetAddUpBeforeASingleClamp)
{
    GridRig g;
    g.aim(0, 0, g.at(GridRig::bounded));  // base 80, range 0..100
    g.aim(1, 0, g.at(GridRig::bounded));
    g.axis(0, 100.0f);   // +50
    g.axis(1, -100.0f);  // -50
    // The sum is 80 + 50 - 50 = 80. Clamping each axis on its own would give 100 - 50 = 50, so
    // this tells the two orders apart.
    g.rig->blocks(1);
    EXPECT_EQ(g.targets->floatValue(GridRig::bounded), 80.0f);
    g.axis(1, 0.0f);
    g.rig->blocks(1);
    // With only +50 left, 130 is clamped once to 100.
    EXPECT_EQ(g.targets->floatValue(GridRig::bounded), 100.0f);
}

TEST(ParaManXY, AMovedTargetGetsItsBaseValueBack)
{
    GridRig g;
    g.aim(0, 0, g.at(GridRig::small));
    // Axis 50 is half of the up range of 10, so +5, giving 10.
    g.axis(0, 50.0f);  // +5 on a base of 5
    g.rig->blocks(1);
    ASSERT_EQ(g.targets->floatValue(GridRig::small), 10.0f);

    g.aim(0, 0, g.at(GridRig::other));
    EXPECT_EQ(g.targets->floatValue(GridRig::small), 5.0f);  // set again at its base value
    // restore = 1 records that a later block must write the base value again.
    EXPECT_EQ(g.rig->paraMan->getState()->restore, 1);
    // A block that ran on the audio thread meanwhile may still have shifted it.
    g.targets->setFloat(GridRig::small, 10.0f);
    // The next block rewrites 5 over the stray 10, logs the update and clears restore.
    const std::string log = captureLog([&g] { g.rig->blocks(1); });
    EXPECT_NE(log.find("Updating Small 10.00 -> 5.00"), std::string::npos) << log;
    EXPECT_EQ(g.targets->floatValue(GridRig::small), 5.0f);
    EXPECT_EQ(g.rig->paraMan->getState()->restore, 0);
}

TEST(ParaManXY, KeepingTheTargetRecomputesTheOffsetFromTheAxis)
{
    GridRig g;
    g.aim(0, 1, g.at(GridRig::wide));
    g.axis(0, 20.0f);
    // -2 keeps the cell's target. The offset is recomputed from the axis: 20% of the up range 50
    // gives 10.
    g.rig->paraMan->setMatrixEntry(0, 1, -2);
    EXPECT_EQ(g.rig->paraMan->getMatrixEntry(0, 1)->target, g.at(GridRig::wide));
    EXPECT_FLOAT_EQ(g.rig->paraMan->getMatrixEntry(0, 1)->offset, 10.0f);
    g.rig->paraMan->clearMatrix();
    EXPECT_EQ(g.rig->paraMan->getMatrixEntry(0, 1)->target, -1);
}

// --- matrix slots ------------------------------------------------------------------------------

TEST(ParaManMatrix, SlotTargetsMustBeContinuousParametersOfGroupedModules)
{
    GridRig g;
    const std::int32_t slotTarget = g.rig->core("MMT1");
    ASSERT_GE(slotTarget, 0);
    const std::int32_t requestsBefore = g.rig->engine->automationRequests;

    // Rejected because the module has no group, so both the parameter and the slot fall back to
    // -1.
    g.rig->set(slotTarget, static_cast<float>(g.at(GridRig::wide)));  // the module has no group
    EXPECT_EQ(g.rig->value(slotTarget), -1.0f);
    EXPECT_EQ(g.rig->paraMan->matrix[0].target, -1);

    // Only a grouped module's continuous parameters pass; the integer below is rejected again.
    g.targets->setGroup(1, false, false);
    g.rig->set(slotTarget, static_cast<float>(g.at(GridRig::wide)));
    EXPECT_EQ(g.rig->paraMan->matrix[0].target, g.at(GridRig::wide));
    g.rig->set(slotTarget, static_cast<float>(g.at(GridRig::integer)));
    EXPECT_EQ(g.rig->paraMan->matrix[0].target, -1);
    // Three sets, rejected ones included, give exactly three automation requests.
    EXPECT_EQ(g.rig->engine->automationRequests, requestsBefore + 3);

    // The other slot parameters write the slot itself.
    g.rig->set(g.rig->core("MMD1"), 40.0f, true);
    EXPECT_EQ(g.rig->paraMan->matrix[0].depth, 40.0f);
}

}  // namespace
