// Setting parameter values: clamping and rounding, the 50-block ramps of smoothed and cyclic
// parameters, immediate sets after a snapshot, the module hooks, and complex and text values.

#include "GlimmersetFrame/GS_ParaMan.h"
#include "tests/support/LogCapture.h"
#include "tests/GlimmersetFrame/ParaManTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::ParaManRig;
using gs::test::RigModule;

// The module most value tests use; its parameter numbers are below.
struct ValueRig {
    // Each enumerator is the module-local parameter number that the constructor's add calls give
    // out in declaration order: smooth is 0 and blob is 11. The numbers in the expected call
    // strings, such as "changed 7" and "complex 11", rest on that order, so reordering the add
    // calls or the enumerators breaks them.
    enum : std::int32_t { smooth, mode, angle, text, data, plain, level, notify, noPointer, pick, block, blob };

    // Builds the test module's twelve parameters and an observer module, then engages the rig. It
    // clears the module's recorded calls and the observer's counter last, so each test sees only
    // what its own sets cause and nothing left over from engaging.
    ValueRig()
    {
        module = rig.addModule("Tst: Test");
        module->add("Smooth", "Smooth", k_float, 0, 1, 0, GS_ParamFlags::smoothed);
        module->add("Mode", "Mode", k_int, 0, 4, 1);
        module->add("Angle", "Angle", k_float, 0, 360, 350, GS_ParamFlags::smoothed | GS_ParamFlags::cyclic);
        module->add("Text", "Text", k_complexText, 0, 64, 0);
        module->add("Data", "Data", k_complex, 0, 6, 0);
        module->add("Plain", "Plain", k_float, -10, 10, 0);
        module->add("Level", "Level", k_meter, 0, 1, 0);
        module->add("Notify", "Notify", k_float, 0, 1, 0, GS_ParamFlags::notifyModule);
        // Added with a trailing false and without the notify flag, yet the hooks test expects a
        // "changed 8" call for it, while Plain, a plain float, brings no call.
        module->add("NoPtr", "NoPtr", k_float, 0, 1, 0, 0, false);
        // A k_target ranging from -1 to 0, also added with false. The hooks test lets the module
        // rewrite a set of 5 to 3 and expects 3 stored, so here the stored value is the module's
        // choice.
        module->add("Pick", "Pick", k_target, -1, 0, -1, 0, false);
        module->add("Block", "Block", k_float, 0, 1, 0, GS_ParamFlags::sendParameterBlock);
        module->add("Blob", "Blob", k_complex, 0, 4, 0, GS_ParamFlags::notifyModule);
        observer = rig.addModule("Obs: Observer");
        rig.engage();
        module->calls.clear();
        observer->parameterBlockMessages = 0;
    }

    // Turns a module-local number into the manager's global index. rig.set and rig.value take that
    // global index.
    std::int32_t at(std::int32_t n) const { return rig.index(module, n); }

    ParaManRig rig;
    RigModule* module = nullptr;
    RigModule* observer = nullptr;
};

// --- clamping, rounding and refusals -------------------------------------------------------------

TEST(ParaManSetParam, ValuesAreClampedRoundedAndReported)
{
    ValueRig v;
    struct Case {
        std::int32_t index;
        float value;
        float stored;
        std::string log;  // a fragment, or empty for no log line
    };
    // Cases: set value, expected stored value, and a log fragment. Mode rounds half up, so 2.5
    // gives 3 and 2.49 gives 2, and 7 clamps to its maximum of 4.
    const std::int32_t plain = v.at(ValueRig::plain);
    const std::int32_t mode = v.at(ValueRig::mode);
    // A set of 11000 on the core "Rev" parameter is stored as 12001, and the log names both
    // revisions.
    const std::int32_t revision = v.rig.core("Rev");
    // Guards the range checks and their messages, and the rounding of integer kinds.
    const std::vector<Case> cases = {
        {plain, 4.5f, 4.5f, ""},
        {plain, 20.0f, 10.0f,
         "value > params_Info[ id ].maxValue: maxValue 10.00, id=" + std::to_string(plain) + " value=20.00, Plain"},
        {plain, -20.0f, -10.0f, "value < params_Info[ id ].minValue Plain -20.00 < -10.00"},
        {mode, 2.5f, 3.0f, ""},
        {mode, 2.49f, 2.0f, ""},
        {mode, 7.0f, 4.0f, "maxValue 4.00"},
        {revision, 11000.0f, 12001.0f, "Preset for rev 11000 loaded into rev 12001, Revision"},
    };
    for (const Case& c : cases) {
        // Each set is captured on its own, so a log line can only come from that one set. An empty
        // fragment requires no output at all.
        const std::string log = captureLog([&] { v.rig.set(c.index, c.value); });
        EXPECT_EQ(v.rig.value(c.index), c.stored) << c.value;
        if (c.log.empty()) {
            EXPECT_EQ(log, "") << c.value;
        } else {
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
        }
    }
    // After the loop, the module's own fields hold the last values the manager stored: 4 for Mode
    // after the set of 7, and -10 for Plain after the set of -20.
    EXPECT_EQ(v.module->intValue(ValueRig::mode), 4);
    EXPECT_EQ(v.module->floatValue(ValueRig::plain), -10.0f);
}

TEST(ParaManSetParam, MetersUnknownIndicesAndNotANumberAreRefused)
{
    ValueRig v;
    const std::int32_t n = v.rig.paraMan->getParameterCount();
    const std::int32_t level = v.at(ValueRig::level);
    // The level meter is written straight into the module field, and Plain is set through both
    // paths. Each refused set can then be checked against a known 0.25 or 1.5.
    v.module->setFloat(ValueRig::level, 0.25f);
    v.module->setFloat(ValueRig::plain, 1.5f);
    v.rig.set(v.at(ValueRig::plain), 1.5f);
    struct Case {
        std::int32_t index;
        float value;
        std::string log;
    };
    // The indices -1 and getParameterCount() lie just outside the valid range 0..n-1. The meter
    // and NaN cases use valid indices and are refused for their kind and value.
    const Case cases[] = {
        {level, 0.75f, "GS_ParaMan::setParam k_meter " + std::to_string(level) + " Level\n"},
        {-1, 0.5f, "Can't set Parmeter with ID -1\n"},
        {n, 0.5f, "Can't set Parmeter with ID " + std::to_string(n) + "\n"},
        {v.at(ValueRig::plain), std::nanf(""), "is not a number"},
    };
    for (const Case& c : cases) {
        const std::string log = captureLog([&] { v.rig.set(c.index, c.value); });
        EXPECT_NE(log.find(c.log), std::string::npos) << log;
    }
    // After all four refusals, neither field has moved.
    EXPECT_EQ(v.module->floatValue(ValueRig::level), 0.25f);
    EXPECT_EQ(v.rig.value(level), 0.25f);  // meters read their field
    EXPECT_EQ(v.module->floatValue(ValueRig::plain), 1.5f);
}

// --- ramps -------------------------------------------------------------------------------------

TEST(ParaManSmoothing, AChangeRampsOverFiftyBlocksEndingExactlyOnTheTarget)
{
    ValueRig v;
    const std::int32_t smooth = v.at(ValueRig::smooth);
    // From 0 toward 1 the step is 1/50 = 0.02 per block, so after k blocks the field reads 0.02 *
    // k.
    v.rig.set(smooth, 1.0f);
    EXPECT_EQ(v.module->floatValue(ValueRig::smooth), 0.0f);  // nothing moves before a block
    for (int k = 1; k <= 49; ++k) {
        v.rig.blocks(1);
        EXPECT_NEAR(v.module->floatValue(ValueRig::smooth), 0.02f * k, 1e-5f) << k;
        // The module field and the manager's value pointer refer to the same storage at every
        // block of the ramp.
        EXPECT_EQ(v.module->floatValue(ValueRig::smooth), *static_cast<float*>(v.rig.paraMan->getValuePointer(smooth)));
        EXPECT_EQ(v.rig.value(smooth), 1.0f) << k;  // the target, not the ramp
    }
    // The fiftieth block stores the target itself, 1.0, rather than a sum of fifty float steps,
    // and takes the ramp out of the queue.
    v.rig.blocks(1);
    EXPECT_EQ(v.module->floatValue(ValueRig::smooth), 1.0f);
    EXPECT_EQ(v.rig.paraMan->getState()->queueLength, 0);
    // Further blocks leave the value at its target.
    v.rig.blocks(5);
    EXPECT_EQ(v.module->floatValue(ValueRig::smooth), 1.0f);
}

TEST(ParaManSmoothing, ANewValueDuringARampRetargetsItForFiftyMoreBlocks)
{
    ValueRig v;
    const std::int32_t smooth = v.at(ValueRig::smooth);
    v.rig.set(smooth, 1.0f);
    v.rig.blocks(10);
    EXPECT_NEAR(v.module->floatValue(ValueRig::smooth), 0.2f, 1e-5f);
    v.rig.set(smooth, 0.5f);  // step (0.5 - 0.2) * 0.02 = 0.006
    // The retarget starts from the current position, 0.2, and again spans 50 blocks.
    v.rig.blocks(1);
    EXPECT_NEAR(v.module->floatValue(ValueRig::smooth), 0.206f, 1e-5f);
    // After 49 steps the value is 0.2 + 49 * 0.006 = 0.494. The last block then snaps to 0.5.
    v.rig.blocks(48);
    EXPECT_NEAR(v.module->floatValue(ValueRig::smooth), 0.494f, 1e-5f);
    v.rig.blocks(1);
    EXPECT_EQ(v.module->floatValue(ValueRig::smooth), 0.5f);
}

// Guards the hand-off to the block process: an immediate set during a ramp holds at once and
// the ramp, taken at the next block, no longer carries the field away; a stop leaves a ramp
// where it is.
TEST(ParaManSmoothing, AnImmediateSetOrAStopEndsARunningRamp)
{
    ValueRig v;
    const std::int32_t smooth = v.at(ValueRig::smooth);
    v.rig.set(smooth, 1.0f);
    v.rig.blocks(10);
    // The third argument true makes the set immediate: the field takes 0.3 at once, and the queued
    // ramp toward 1.0 is gone by the next block.
    v.rig.set(smooth, 0.3f, true);
    EXPECT_EQ(v.module->floatValue(ValueRig::smooth), 0.3f);
    v.rig.blocks(3);
    EXPECT_EQ(v.module->floatValue(ValueRig::smooth), 0.3f);
    EXPECT_EQ(v.rig.value(smooth), 0.3f);
    EXPECT_EQ(v.rig.paraMan->getState()->queueLength, 0);

    // A new ramp from 0.3 to 0.8 steps by 0.01, so five blocks reach 0.35. stopRamps then freezes
    // the value there and empties the queue.
    v.rig.set(smooth, 0.8f);
    v.rig.blocks(5);
    const float held = v.module->floatValue(ValueRig::smooth);
    EXPECT_NEAR(held, 0.35f, 1e-5f);
    v.rig.paraMan->stopRamps();
    v.rig.blocks(5);
    EXPECT_EQ(v.module->floatValue(ValueRig::smooth), held);
    EXPECT_EQ(v.rig.paraMan->getState()->queueLength, 0);
}

TEST(ParaManSmoothing, AfterASnapshotEverySetIsImmediateUntilTheNextBlock)
{
    ValueRig v;
    const std::int32_t smooth = v.at(ValueRig::smooth);
    std::int32_t size = 0;
    // The manager's current state is copied into a buffer the test owns and loaded back. Loading a
    // state switches the manager to immediate sets.
    const std::uint8_t* snapshot = v.rig.paraMan->getBinaryState(&size);
    const std::vector<std::uint8_t> copy(snapshot, snapshot + size);
    v.rig.paraMan->setBinaryState(copy.data(), size);
    EXPECT_TRUE(v.rig.paraMan->immediateUntilNextBlock());

    v.rig.set(smooth, 0.7f);
    EXPECT_EQ(v.module->floatValue(ValueRig::smooth), 0.7f);
    v.rig.blocks(1);  // arms the queue again
    EXPECT_FALSE(v.rig.paraMan->immediateUntilNextBlock());
    // Once a block has run, sets are smoothed again. The step from 0.7 to 0.2 is -0.01, so one
    // block gives 0.69.
    v.rig.set(smooth, 0.2f);
    EXPECT_EQ(v.module->floatValue(ValueRig::smooth), 0.7f);
    v.rig.blocks(1);
    EXPECT_NEAR(v.module->floatValue(ValueRig::smooth), 0.69f, 1e-5f);
}

TEST(ParaManSmoothing, ACyclicParameterTakesTheShortWayRound)
{
    ValueRig v;
    const std::int32_t angle = v.at(ValueRig::angle);
    ASSERT_EQ(v.module->floatValue(ValueRig::angle), 350.0f);
    v.rig.set(angle, 10.0f);  // -340 the long way, +20 the short way: +0.4 per block
    v.rig.blocks(1);
    EXPECT_NEAR(v.module->floatValue(ValueRig::angle), 350.4f, 1e-3f);
    // 350 + 25 * 0.4 = 360 at the top of the range. The next block wraps to 0.4, and 24 more reach
    // 0.4 + 24 * 0.4 = 10.
    v.rig.blocks(24);
    EXPECT_NEAR(v.module->floatValue(ValueRig::angle), 360.0f, 1e-3f);
    v.rig.blocks(1);
    EXPECT_NEAR(v.module->floatValue(ValueRig::angle), 0.4f, 1e-3f);
    v.rig.blocks(24);
    EXPECT_EQ(v.module->floatValue(ValueRig::angle), 10.0f);
}

TEST(ParaManSmoothing, CyclicRangesThatDoNotStartAtZeroWrapWithinTheirRange)
{
    ParaManRig rig;
    RigModule* module = rig.addModule("Cyc: Cyclic");
    // The range -180..180 is 360 wide. The short way from 170 to -170 is +20, so the step is again
    // 0.4.
    module->add("Phase", "Phase", k_float, -180, 180, 170, GS_ParamFlags::smoothed | GS_ParamFlags::cyclic);
    rig.engage();
    rig.set(rig.index(module, 0), -170.0f);  // +20 through 180/-180, not -340
    rig.blocks(25);
    EXPECT_NEAR(module->floatValue(0), 180.0f, 1e-3f);
    rig.blocks(1);
    EXPECT_NEAR(module->floatValue(0), -179.6f, 1e-3f);
    rig.blocks(24);
    EXPECT_EQ(module->floatValue(0), -170.0f);
}

// --- module hooks ------------------------------------------------------------------------------

TEST(ParaManSetParam, ModulesHearOfChangesTheyAskForOrCannotSee)
{
    ValueRig v;
    // The notify-flagged parameter and NoPtr each bring one "changed" call, with the number and
    // the value printed to six decimals. Plain brings none.
    v.rig.set(v.at(ValueRig::notify), 0.5f);
    EXPECT_EQ(v.module->floatValue(ValueRig::notify), 0.5f);
    v.rig.set(v.at(ValueRig::noPointer), 0.25f);
    EXPECT_EQ(v.rig.value(v.at(ValueRig::noPointer)), 0.25f);
    v.rig.set(v.at(ValueRig::plain), 3.0f);  // neither: no call
    EXPECT_EQ(v.module->calls, (std::vector<std::string>{"changed 7 0.500000", "changed 8 0.250000"}));

    // A target parameter's module may choose another value.
    v.module->rewriteNumber = ValueRig::pick;
    v.module->rewriteValue = 3.0f;
    v.rig.set(v.at(ValueRig::pick), 5.0f);
    EXPECT_EQ(v.rig.value(v.at(ValueRig::pick)), 3.0f);

    // Flag 0x20: the module hands its parameter block to the circuits again.
    v.rig.set(v.at(ValueRig::block), 1.0f);
    // The constructor reset this counter, so exactly one message came from this set.
    EXPECT_EQ(v.observer->parameterBlockMessages, 1);
}

// --- complex and text values -------------------------------------------------------------------

TEST(ParaManComplexValues, TextsMustFitWithTheirTerminator)
{
    ValueRig v;
    GS_ParaMan& pm = *v.rig.paraMan;
    const std::int32_t text = v.at(ValueRig::text);
    // Text's capacity is its maximum of 64 bytes, so 63 characters plus the terminator fit.
    const std::string fits(63, 'a');
    pm.setParameterValueComplex(text, fits.c_str(), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(v.module->bytes(ValueRig::text)), fits.c_str());

    const std::string tooLong(64, 'b');
    const std::string log = captureLog([&] { pm.setParameterValueComplex(text, tooLong.c_str(), 0); });
    const std::string alert = "ALERT! GS_AudioMan::setParameterValueComplex text too long for Text (64)";
    ASSERT_NE(log.find(alert), std::string::npos) << log;
    // A newline after the alert, and more than two characters past its end, show that the stack
    // lines were written. The stored text stays the 63 'a's.
    EXPECT_NE(log.find('\n', log.find(alert)), std::string::npos);  // the call stack follows
    EXPECT_GT(log.size(), log.find(alert) + alert.size() + 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(v.module->bytes(ValueRig::text)), fits.c_str());

    // A caller's buffer without a terminator is measured only within the bytes allowed.
    auto raw = std::make_unique<char[]>(64);
    std::memset(raw.get(), 'c', 64);
    // With size 0 the limit is the capacity of 64, and with size 10 it is 10. No terminator lies
    // within either limit, so both sets are refused and the earlier text remains.
    captureLog([&] { pm.setParameterValueComplex(text, raw.get(), 0); });
    captureLog([&] { pm.setParameterValueComplex(text, raw.get(), 10); });
    EXPECT_STREQ(reinterpret_cast<const char*>(v.module->bytes(ValueRig::text)), fits.c_str());

    // A size of 6 covers "short" and its terminator.
    pm.setParameterValueComplex(text, "short", 6);
    EXPECT_STREQ(reinterpret_cast<const char*>(v.module->bytes(ValueRig::text)), "short");
}

TEST(ParaManComplexValues, DataIsCopiedUpToItsCapacity)
{
    ValueRig v;
    GS_ParaMan& pm = *v.rig.paraMan;
    const std::int32_t data = v.at(ValueRig::data);
    const std::uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // A size of 0 copies the full capacity of 6 bytes. Reading seven bytes shows that the seventh
    // was left at 0.
    pm.setParameterValueComplex(data, bytes, 0);  // the whole capacity
    EXPECT_EQ(std::vector<std::uint8_t>(v.module->bytes(ValueRig::data), v.module->bytes(ValueRig::data) + 7),
              (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 0}));

    const std::uint8_t other[3] = {9, 9, 9};
    // A size of 3 overwrites only the first three bytes, so byte 3 keeps its 4.
    pm.setParameterValueComplex(data, other, 3);
    EXPECT_EQ(v.module->bytes(ValueRig::data)[2], 9);
    EXPECT_EQ(v.module->bytes(ValueRig::data)[3], 4);

    struct Case {
        std::int32_t index;
        const void* source;
        std::uint32_t size;
        std::string log;
    };
    // Guards the refusals: too big, no data, no such parameter; other kinds are left alone.
    const Case cases[] = {
        {data, bytes, 7, "ALERT! PARAMAN COMPLEX PARAM TOO BIG (7 - 6) - Tst: Test Data"},
        {data, nullptr, 6, "GS_ParaMan::setParameterValueComplex with NULL data"},
        {9999, bytes, 6, "WTF? GS_ParaMan::setParameterValueComplex Param 9999 is NULL"},
        {v.at(ValueRig::plain), bytes, 4, ""},
    };
    for (const Case& c : cases) {
        const std::string log = captureLog([&] { pm.setParameterValueComplex(c.index, c.source, c.size); });
        if (c.log.empty()) {
            EXPECT_EQ(log, "");
        } else {
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
        }
    }
    // After the refusals, byte 0 still holds the 9 written earlier, and the float parameter Plain
    // is untouched by the complex set.
    EXPECT_EQ(v.module->bytes(ValueRig::data)[0], 9);
    EXPECT_EQ(v.module->floatValue(ValueRig::plain), 0.0f);
}

TEST(ParaManComplexValues, FlaggedDataIsStoredThenHandedToTheModule)
{
    ValueRig v;
    const std::uint8_t bytes[4] = {7, 7, 7, 7};
    v.rig.paraMan->setParameterValueComplex(v.at(ValueRig::blob), bytes, 4);
    EXPECT_EQ(v.module->bytes(ValueRig::blob)[3], 7);
    // The bytes are stored before the module is told: first "complex 11 4", then "changed 11", in
    // that order.
    EXPECT_EQ(v.module->calls, (std::vector<std::string>{"complex 11 4", "changed 11 0.000000"}));
}

}  // namespace
