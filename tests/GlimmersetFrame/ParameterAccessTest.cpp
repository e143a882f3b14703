/*
 * Tests GS_AudioMan's parameter access through a test engine and its one test module. The areas
 * covered are sets and reads by internal and published index, rounding and normalisation, value
 * names, lookups by name, the declaration calls that edit parameter records, and the automation
 * map. The fixture installs the manual clock, builds and engages the engine with its log captured,
 * and keeps the module's parameter block so each test can check the field a set lands in. Several
 * tests write fields of GS_EngineParts::record directly, such as the usage countdown, the last
 * moved parameter and the automation arrays, to observe a set's side effects. The last two tests
 * need no fixture: one uses an engine built without a manager, the other the free mapping
 * functions.
 */
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_EngineParts.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_ParaMan.h"
#include "platform/runloop/ManualClock.h"
#include "tests/GlimmersetFrame/EngineTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

using gs::test::captureLog;
using gs::test::TestEngine;
using gs::test::TestParameter;
namespace ManualClock = gs::plat::ManualClock;

class ParameterAccessTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The clock is installed before the engine exists and uninstalled only after the engine is
        // destroyed. Building inside captureLog keeps the start-up output out of the tests.
        ManualClock::install();
        captureLog([&] {
            engine = std::make_unique<TestEngine>();
            engine->engage();
        });
        ASSERT_NE(engine->module, nullptr);
        // Every TEST_F checks the results of its sets against fields of this block, so SetUp stops
        // here if the block is missing.
        values = engine->module->block();
        ASSERT_NE(values, nullptr);
    }
    void TearDown() override
    {
        // The engine is reset inside captureLog, so its shutdown output is captured too.
        captureLog([&] { engine.reset(); });
        ManualClock::uninstall();
    }

    std::int32_t index(TestParameter parameter) { return engine->indexOf(parameter); }

    std::unique_ptr<TestEngine> engine;
    // The module's parameter block. The fields intValue, meter, range, flat and text are where
    // this file's sets land.
    gs::test::TestParameterBlock* values = nullptr;
};

TEST_F(ParameterAccessTest, IntegerKindsAreRoundedAndBringTheModuleUpdateForward)
{
    // Guards the rounding floor(x + 0.5) of integer kinds and the store through the manager.
    struct Case {
        float value;
        std::int32_t stored;
    } cases[] = {{2.6f, 3}, {-0.5f, 0}, {2.5f, 3}, {9.49f, 9}, {11.0f, 10}};
    for (const Case& c : cases) {
        // The countdown is raised before each set, and each set brings it to 0 and records the
        // parameter as last moved.
        GS_EngineParts::record(*engine).usageCountdown = 500;
        captureLog([&] { engine->setParameterValue(index(gs::test::kInt), false, c.value); });
        EXPECT_EQ(values->intValue, c.stored) << c.value;
        EXPECT_EQ(engine->getParameterValue(index(gs::test::kInt), false), static_cast<float>(c.stored));
        EXPECT_EQ(GS_EngineParts::record(*engine).usageCountdown.load(), 0);
        EXPECT_EQ(GS_EngineParts::record(*engine).lastMovedParameter, index(gs::test::kInt));
    }
}

TEST_F(ParameterAccessTest, MetersAreRefusedAndEqualValuesOnlyMoveTheLastParameter)
{
    // The meter is written straight into the block. The refused set must leave it at 0.25 and log
    // the k_meter line.
    values->meter = 0.25f;
    std::string log = captureLog([&] { engine->setParameterValue(index(gs::test::kMeter), false, 0.75f); });
    EXPECT_NE(log.find("type = k_meter!"), std::string::npos);
    EXPECT_EQ(values->meter, 0.25f);

    engine->setParameterValue(index(gs::test::kInt), false, 4.0f);
    const std::int32_t changes = engine->module->changes;
    GS_EngineParts::record(*engine).lastMovedParameter = -1;
    GS_EngineParts::record(*engine).usageCountdown = 500;
    // 4.2 rounds to the stored 4, so the module's change count stays the same. The parameter is
    // still recorded as last moved.
    engine->setParameterValue(index(gs::test::kInt), false, 4.2f);  // rounds to the current value
    EXPECT_EQ(engine->module->changes, changes);
    EXPECT_EQ(GS_EngineParts::record(*engine).lastMovedParameter, index(gs::test::kInt));
}

TEST_F(ParameterAccessTest, NormalizedValuesSpanTheRange)
{
    // Range spans -12..12, the limits the automation test checks, so 0.25 maps to -12 + 0.25 * 24
    // = -6.
    engine->setParameterValueNormalized(index(gs::test::kRange), false, 0.25f);
    EXPECT_FLOAT_EQ(values->range, -6.0f);
    engine->setParameterValueNormalized(index(gs::test::kFlat), false, 0.75f);
    EXPECT_EQ(values->flat, 5.0f);
}

TEST_F(ParameterAccessTest, ValueNamesAnswerTextsAndValues)
{
    const std::int32_t names = index(gs::test::kNames);
    // Guards the position trunc(value - minimum) into the names of a -2..2 parameter.
    struct Case {
        float value;
        const char* text;
    } cases[] = {{-2.0f, "a"}, {0.0f, "c"}, {2.0f, "e"}};
    for (const Case& c : cases) {
        engine->setParameterValue(names, false, c.value);
        EXPECT_STREQ(engine->getParameterText(names, false), c.text) << c.value;
    }
    EXPECT_STREQ(engine->getParameterText(index(gs::test::kRange), false), "n/a");

    // The reverse lookup matches names exactly: "d" at position 3 answers 3 + (-2) = 1. Uppercase
    // "A" matches no name, so the answer is 0 and an alert is logged.
    EXPECT_EQ(engine->getValueForValueString(names, "a", false), -2);
    EXPECT_EQ(engine->getValueForValueString(names, "d", false), 1);
    std::string log = captureLog([&] { EXPECT_EQ(engine->getValueForValueString(names, "A", false), 0); });
    EXPECT_NE(log.find("ALERT: GS_AudioMan::getValueForValueString Param " + std::to_string(names) + " has no value A"),
              std::string::npos);
    log = captureLog([&] { EXPECT_EQ(engine->getValueForValueString(index(gs::test::kRange), "a", false), 0); });
    EXPECT_NE(log.find("has no value strings"), std::string::npos);

    const char* first = nullptr;
    // The answer is the count of names. The names sit in slots 32 bytes apart, so first + 32 is
    // the second name.
    EXPECT_EQ(engine->getParameterValueStrings(names, &first, false), 5);
    EXPECT_STREQ(first + 32, "b");
}

TEST_F(ParameterAccessTest, IndicesFromOutsideAreCheckedEverywhere)
{
    // Guards every index-taking access against reads outside the tables: each answers its
    // neutral value with an ALERT line naming the index.
    const std::int32_t all = engine->getNumParameters();
    const std::int32_t published = engine->getNumParametersOfKind(1);
    ASSERT_GT(published, 0);
    // -1, the count and far past the count all lie outside the internal table. Each access answers
    // its neutral value: -1, 0, "n/a", nullptr or 0, and the set calls do nothing.
    for (std::int32_t bad : {-1, all, all + 1000}) {
        const std::string log = captureLog([&] {
            EXPECT_EQ(engine->getParameterOrderIndex(bad), -1);
            EXPECT_EQ(engine->getParameterValue(bad, false), 0.0f);
            engine->setParameterValue(bad, false, 1.0f);
            EXPECT_STREQ(engine->getParameterText(bad, false), "n/a");
            EXPECT_EQ(engine->getParameterValueComplex(bad), nullptr);
            engine->setParameterValueComplex(bad, "x", 1);
            EXPECT_EQ(engine->getValueForValueString(bad, "a", false), 0);
            EXPECT_EQ(engine->getParameterValueStrings(bad, nullptr, false), 0);
        });
        // Every alert ends with this text, so it is checked once for each operation and each
        // index.
        const std::string tail = "unknown ParamInfo " + std::to_string(bad);
        for (const char* operation : {"getParameterOrderIndex", "getParameterValue", "setParameterValue",
                                      "getParameterText", "getParameterValueComplex", "setParameterValueComplex",
                                      "getValueForValueString", "getParameterValueStrings"}) {
            EXPECT_NE(log.find(std::string("ALERT! GS_AudioMan::") + operation + " - Something is requesting " + tail),
                      std::string::npos)
                << operation << " " << bad;
        }
    }
    // Published indices are bounded by the count of kind-1 parameters, not by the full count. The
    // alert checked here is the one from mapParameterIndex.
    for (std::int32_t bad : {-1, published, published + 1000}) {
        const std::string log = captureLog([&] {
            EXPECT_EQ(engine->mapParameterIndex(bad), -1);
            EXPECT_EQ(engine->getParameterValue(bad, true), 0.0f);
        });
        EXPECT_NE(log.find("ALERT! GS_AudioMan::mapParameterIndex - Something is requesting unknown ParamInfo " +
                           std::to_string(bad)),
                  std::string::npos);
    }
}

TEST_F(ParameterAccessTest, PublishedOrderMapsToInternalIndices)
{
    const std::int32_t published = engine->getNumParametersOfKind(1);
    // mapParameterIndex and getParameterOrderIndex must invert each other at every published
    // position, and both forms of getParamInfo must give the same record.
    for (std::int32_t p = 0; p < published; ++p) {
        const std::int32_t internal = engine->mapParameterIndex(p);
        ASSERT_GE(internal, 0);
        EXPECT_EQ(engine->getParameterOrderIndex(internal), p);
        EXPECT_EQ(engine->getParamInfo(p, true), engine->getParamInfo(internal, false));
    }
    const std::int32_t range = index(gs::test::kRange);
    const std::int32_t p = engine->getParameterOrderIndex(range);
    // A set through the published position reaches the same field as a set through the internal
    // index.
    engine->setParameterValue(p, true, 7.0f);
    EXPECT_EQ(values->range, 7.0f);
    EXPECT_EQ(engine->getParameterValue(p, true), 7.0f);
}

TEST_F(ParameterAccessTest, UnknownParamInfoLogsTheCallStack)
{
    // The alert is followed by a call stack, one frame per line, which makes at least three
    // newlines in the output.
    const std::string log = captureLog([&] { EXPECT_EQ(engine->getParamInfo(-1, false), nullptr); });
    const auto alert = log.find("ALERT! Something is requesting unknown ParamInfo -1 (773)");
    ASSERT_NE(alert, std::string::npos);
    EXPECT_GT(log.find('\n', alert + 1), alert);  // the stack follows, one line each
    EXPECT_GE(std::count(log.begin(), log.end(), '\n'), 3);
}

TEST_F(ParameterAccessTest, ComplexValuesGoThroughTheManager)
{
    const std::int32_t text = index(gs::test::kText);
    // A complex set through the engine also resets the countdown. The pointer read back is the
    // block's own field, and a non-complex kind answers nullptr.
    GS_EngineParts::record(*engine).usageCountdown = 500;
    engine->setParameterValueComplex(text, "hello", 6);
    EXPECT_STREQ(values->text, "hello");
    EXPECT_EQ(GS_EngineParts::record(*engine).usageCountdown.load(), 0);
    EXPECT_EQ(engine->getParameterValueComplex(text), values->text);
    EXPECT_EQ(engine->getParameterValueComplex(index(gs::test::kRange)), nullptr);

    // A negative length is refused with a log line, and the text keeps "hello".
    const std::string log = captureLog([&] { engine->setParameterValueComplex(text, "x", -5); });
    EXPECT_NE(log.find("negative length -5"), std::string::npos);
    EXPECT_STREQ(values->text, "hello");
}

TEST_F(ParameterAccessTest, LookupsByName)
{
    // findParameter matches a parameter's name, "Alias", or its short name, "AlsB". findParamInfo
    // matches the short name without a module. findParameterIndex answers -1 for local number 99,
    // which the module does not have.
    const GS_parameter* alias = engine->findParameter("Test", "AlsB");
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(alias->ParamID, index(gs::test::kAlias));
    EXPECT_EQ(engine->findParameter("Test", "Alias"), alias);
    EXPECT_EQ(engine->findParamInfo("AlsB"), alias);
    EXPECT_EQ(engine->findParameterIndex(engine->module->getModuleID(), gs::test::kRange), index(gs::test::kRange));
    EXPECT_EQ(engine->findParameterIndex(engine->module->getModuleID(), 99), -1);

    // An unknown module name and module ID -1 fail silently. A known module without the parameter
    // logs an alert, by name or by ID.
    std::string log = captureLog([&] { EXPECT_EQ(engine->findParameter("Nowhere", "Int"), nullptr); });
    EXPECT_TRUE(log.empty()) << log;
    log = captureLog([&] { EXPECT_EQ(engine->findParameter("Test", "Als"), nullptr); });
    EXPECT_NE(log.find("ALERT! GS_AudioMan::findParameter can't find Test:Als"), std::string::npos);
    log = captureLog([&] { EXPECT_EQ(engine->findParameter(engine->module->getModuleID(), "None"), nullptr); });
    EXPECT_NE(log.find("can't find Module ID " + std::to_string(engine->module->getModuleID()) + ":None"),
              std::string::npos);
    log = captureLog([&] { EXPECT_EQ(engine->findParameter(-1, "Int"), nullptr); });
    EXPECT_TRUE(log.empty()) << log;
    log = captureLog([&] { EXPECT_EQ(engine->getParameterIndex("Test", "Nope"), -1); });
    EXPECT_NE(log.find("ALERT: can't find param Test Nope"), std::string::npos);
    EXPECT_EQ(engine->getParameterIndex("PCore", "PAGE"), engine->findParameter("PCore", "PAGE")->ParamID);

    // A module matches its full name, "Test Module", or its prefix, "Test". getModuleInfo answers
    // nullptr at -1 and at the module count.
    const std::int32_t id = engine->findModuleIndex("Test");
    EXPECT_EQ(id, engine->module->getModuleID());
    EXPECT_STREQ(engine->getModuleName(id), "Test: Test Module");
    EXPECT_EQ(engine->getModuleName(999), nullptr);
    EXPECT_EQ(engine->findModule("Test Module"), engine->module);
    EXPECT_EQ(engine->findModule("Test"), engine->module);
    EXPECT_EQ(engine->getModuleByInfoIndex(id), engine->module);
    EXPECT_EQ(engine->findModuleInfo("Test"), engine->getModuleInfo(id));
    EXPECT_EQ(engine->getModuleInfo(engine->getNumModules()), nullptr);
    EXPECT_EQ(engine->getModuleInfo(-1), nullptr);
}

TEST_F(ParameterAccessTest, ModulationSourcesAreFoundInEitherSpelling)
{
    // Each source has two names: "ATouch" and "Pressure" give one position, and "Env3" and "ADSR3"
    // give another. A name that matches nothing, such as "Env4" in this engine, answers 0.
    const std::int32_t pressure = engine->mapModulationSourceName("Pressure");
    const std::int32_t adsr = engine->mapModulationSourceName("ADSR3");
    ASSERT_GT(pressure, 0);
    ASSERT_GT(adsr, 0);
    // Guards the translation between the two spellings of a source.
    struct Case {
        const char* name;
        std::int32_t position;
    } cases[] = {{"ATouch", pressure}, {"Env3", adsr}, {"Env4", 0}, {"Nothing", 0}};
    for (const Case& c : cases) EXPECT_EQ(engine->mapModulationSourceName(c.name), c.position) << c.name;

    // The source's position becomes the parameter's default value.
    engine->setDefaultModulation("Test", "Int", "ATouch");
    EXPECT_EQ(engine->findParameter("Test", "Int")->defaultValue, static_cast<float>(pressure));
}

TEST_F(ParameterAccessTest, DeclarationCallsSetAndClearTheirFlags)
{
    // Guards the flag table of the declaration calls, from a record with 0x4 and 0x8 set.
    using Declare = void (*)(TestEngine&);
    struct Case {
        const char* name;
        Declare declare;
        std::uint32_t flags;
    } cases[] = {
        {"presetOnly", [](TestEngine& e) { e.makeParameterPresetOnly("Test", "Range"); }, 0x11000000},
        {"hide", [](TestEngine& e) { e.hideParameter("Test", "Range"); }, 0x1000100},
        {"hideFromLearn", [](TestEngine& e) { e.hideParameterFromMIDILearn("Test", "Range"); }, 0x1000004},
        {"internal", [](TestEngine& e) { e.makeParameterInternal("Test", "Range", false); }, 0x10000100},
        {"internalLearnable", [](TestEngine& e) { e.makeParameterInternal("Test", "Range", true); }, 0x10000108},
        {"hideModule", [](TestEngine& e) { e.hideModule("Test"); }, 0x100},
        {"automatable", [](TestEngine& e) { e.makeAutomatable("Test", "Range", 2); }, 0xC},
    };
    GS_parameter* record = engine->findParameter("Test", "Range");
    for (const Case& c : cases) {
        // The flags are reset to 0xC before each call, so each expected value is one call's effect
        // alone. makeAutomatable leaves 0xC as it was, and hideModule on the module leaves Range's
        // flags at 0x100.
        record->flags = 0x4 | 0x8;
        captureLog([&] { c.declare(*engine); });
        EXPECT_EQ(record->flags, c.flags) << c.name;
    }

    // Each declaration call on an unknown parameter logs its own wording, which the list below
    // checks line by line. The call to hideModule with an unknown module is made without checking
    // its output.
    const std::string log = captureLog([&] {
        engine->makeParameterPresetOnly("Test", "Nope");
        engine->hideParameter("Test", "Nope");
        engine->hideParameterFromMIDILearn("Test", "Nope");
        engine->makeParameterInternal("Test", "Nope", false);
        engine->setParameterRevision("Test", "Nope", 1);
        engine->setParameterRange("Test", "Nope", 0, 1, 0);
        engine->makeAutomatable("Test", "Nope", 1);
        engine->setDefaultModulation("Test", "Nope", "ATouch");
        engine->increaseMaxValue("Test", "Nope", 1);
        engine->setParameterDefault("Test", "Nope", 1.0f);
        engine->hideModule("Nowhere");
    });
    for (const char* line : {"ALERT! GS_AudioMan::makeParameterPresetOnly couldn't find Test Nope",
                             "ALERT! GS_AudioMan::hideParameter couldn't hide Test Nope",
                             "ALERT! GS_AudioMan::hideParameterFromMIDILearn couldn't hide Test Nope",
                             "ALERT! GS_AudioMan::makeParameterInternal couldn't find Test Nope",
                             "Couldn't find parameter Nope on module Test.",
                             "GS_AudioMan::setParameterRange couldn't find Test Nope",
                             "GS_AudioMan::makeAutomatable Couldn't find param object Test Nope",
                             "GS_AudioMan::setDefaultModulation Couldn't find param object Test Nope",
                             "GS_AudioMan::increaseMaxValue Couldn't find param object Test Nope",
                             "GS_AudioMan::setParameterDefault Couldn't find param object Test Nope"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
}

TEST_F(ParameterAccessTest, RecordFieldsOfTheDeclarationCalls)
{
    GS_parameter* record = engine->findParameter("Test", "Int");
    // increaseMaxValue adds to the current maximum, 20 + 4 = 24. The default set through a null
    // module is ignored, and setParameterDefaultThirdForm is checked to change maxValue, here to
    // 30.
    engine->setParameterRange("Test", "Int", -1.0f, 20.0f, 3.0f);
    EXPECT_EQ(record->minValue, -1.0f);
    EXPECT_EQ(record->maxValue, 20.0f);
    EXPECT_EQ(record->defaultValue, 3.0f);
    engine->increaseMaxValue("Test", "Int", 4);
    EXPECT_EQ(record->maxValue, 24.0f);
    engine->setParameterDefault(engine->module, "Int", 6.0f);
    EXPECT_EQ(record->defaultValue, 6.0f);
    engine->setParameterDefault(static_cast<GS_AudioObject*>(nullptr), "Int", 7.0f);
    EXPECT_EQ(record->defaultValue, 6.0f);
    engine->setParameterDefaultThirdForm("Test", "Int", 30.0f);
    EXPECT_EQ(record->maxValue, 30.0f);

    engine->setParameterRevision("Test", "Int", 3);
    // Both calls set the revision to 0 with a log line. It reads DANGER when the earlier revision,
    // here 3, differed, and WARNING when it was already 0.
    std::string log = captureLog([&] { engine->makeAutomatable("Test", "Int", 0); });
    EXPECT_NE(log.find("DANGER: makeAutomatable implicitly sets the revision of parameter Int of module Test to 0 "
                       "but it was 3 before!!!. See FRAME-2049 for details."),
              std::string::npos)
        << log;
    EXPECT_EQ(record->revision, 0u);
    log = captureLog([&] { engine->makeAutomatable("Test", "Int", 0); });
    EXPECT_NE(log.find("WARNING: makeAutomatable implicitly sets the revision of parameter Int of module Test to 0 "
                       "but it was 0 anyways."),
              std::string::npos);
}

TEST_F(ParameterAccessTest, AutomationMapRoutesKind1SlotsToTheirContainers)
{
    GS_HostSyncInfo* record = engine->getHostSyncInfo();
    // The engine has one container, the main loop, numbered 0 in workArray.
    ASSERT_EQ(GS_EngineParts::record(*engine).containerCount, 1);  // the main loop
    EXPECT_EQ(record->workArray[0], 0);

    GS_EngineRecord::AutomationSlot slots[3] = {
        {index(gs::test::kRange), nullptr, 0, 0, 0},
        {index(gs::test::kInt), nullptr, 0, 0, 0},  // integer: not routed
        {-1, nullptr, 0, 0, 0},
    };
    // The counts start at 9 and the lists at -1, so the rebuild must overwrite them.
    std::int32_t rangeCounts[1] = {9};
    std::int32_t subtreeCounts[1] = {9};
    std::int32_t rangeLists[3] = {-1, -1, -1};
    std::int32_t subtreeLists[3] = {-1, -1, -1};
    GS_EngineParts::record(*engine).automationSlots = slots;
    GS_EngineParts::record(*engine).automationSlotCount = 3;
    GS_EngineParts::record(*engine).automationRangeCounts = rangeCounts;
    GS_EngineParts::record(*engine).automationRangeLists = rangeLists;
    GS_EngineParts::record(*engine).automationSubtreeCounts = subtreeCounts;
    GS_EngineParts::record(*engine).automationSubtreeLists = subtreeLists;
    engine->requestAutomationMapUpdate();

    // The rebuild clears the request and routes only slot 0, the float Range, into container 0's
    // range and subtree lists. Slot 1's integer is skipped, and slot 2's index -1 is ignored.
    engine->rebuildAutomationMap();
    EXPECT_FALSE(GS_EngineParts::record(*engine).automationMapRequested);
    EXPECT_EQ(rangeCounts[0], 1);
    EXPECT_EQ(subtreeCounts[0], 1);
    EXPECT_EQ(rangeLists[0], 0);
    EXPECT_EQ(subtreeLists[0], 0);
    EXPECT_EQ(slots[0].value, &values->range);
    EXPECT_EQ(slots[0].minimum, -12.0f);
    EXPECT_EQ(slots[0].maximum, 12.0f);
    // 0.24 is a hundredth of Range's width of 24.
    EXPECT_FLOAT_EQ(slots[0].step, 0.24f);
    EXPECT_EQ(slots[1].value, nullptr);

    // The slot arrays are locals of this test, so the engine's pointers to them are cleared before
    // TearDown destroys the engine.
    GS_EngineParts::record(*engine).automationSlots = nullptr;
    GS_EngineParts::record(*engine).automationSlotCount = 0;
}

TEST(ParameterAccessWithoutManager, AnswersNeutralValues)
{
    // Without a manager, every access answers its neutral value, and rebuildAutomationMap runs
    // with nothing to route. The source lookup logs that it cannot find ATouch.
    GS_AudioMan engine(nullptr, 10);
    EXPECT_EQ(engine.getNumParameters(), 0);
    EXPECT_EQ(engine.getParameterOrderIndex(0), -1);
    EXPECT_EQ(engine.mapParameterIndex(0), -1);
    EXPECT_STREQ(engine.getParameterText(0, false), "n/a");
    EXPECT_EQ(engine.getValueForValueString(0, "a", false), 0);
    EXPECT_EQ(engine.getParameterValueStrings(0, nullptr, false), 0);
    EXPECT_EQ(engine.findModuleIndex("PCore"), -1);
    EXPECT_EQ(engine.findModule("PCore"), nullptr);
    const std::string log = captureLog([&] { EXPECT_EQ(engine.mapModulationSourceName("ATouch"), 0); });
    EXPECT_NE(log.find("can't not find modSource ATouch yet"), std::string::npos);
    engine.rebuildAutomationMap();
}

}  // namespace

// Guards the one mapping between hosts' normalised values and plain values that every wrapper
// and the engine use: integer kinds rounded half up, a flat range, limits and the round trip.
TEST(ParameterMapping, PlainAndNormalisedValues)
{
    struct Case {
        const char* why;
        std::int32_t type;
        float minimum, maximum;
        double normalised;
        float plain;
        float backToNormalised;
    };
    // Worked cases: an integer 0..3 at 0.5 gives 1.5, which rounds up to 2, and 2 maps back to
    // 2/3. A target 0..10 at 0.44 gives 4.4, which rounds to 4, and 4 maps back to 0.4.
    const Case cases[] = {
        {"a float range", k_float, -100.0f, 100.0f, 0.25, -50.0f, 0.25f},
        {"an integer rounds half up", k_int, 0.0f, 3.0f, 0.5, 2.0f, 2.0f / 3.0f},
        {"a target index rounds too", k_target, 0.0f, 10.0f, 0.44, 4.0f, 0.4f},
        {"a complex-text kind keeps its low byte", k_complexText, 0.0f, 32.0f, 0.5, 16.0f, 0.5f},
        {"a flat range answers its minimum and 0", k_float, 5.0f, 5.0f, 0.75, 5.0f, 0.0f},
        {"above the range the position is limited", k_float, 0.0f, 10.0f, 1.0, 10.0f, 1.0f},
    };
    for (const Case& c : cases) {
        // Each case uses a fresh zeroed record, with its default set to the minimum.
        GS_parameter record{};
        initParamInfo(&record, "P", "P", c.type, "", c.minimum, c.maximum, c.minimum);
        EXPECT_FLOAT_EQ(toPlain(record, c.normalised), c.plain) << c.why;
        EXPECT_FLOAT_EQ(toNormalized(record, c.plain), c.backToNormalised) << c.why;
    }
    GS_parameter wide{};
    initParamInfo(&wide, "W", "W", k_float, "", 0.0f, 10.0f, 0.0f);
    // toNormalized limits plain values outside the range: 12 gives 1 and -3 gives 0.
    EXPECT_EQ(toNormalized(wide, 12.0), 1.0f);
    EXPECT_EQ(toNormalized(wide, -3.0), 0.0f);
    // kindOf reports a k_complexDisplay record as k_complex.
    wide.type = k_complexDisplay;
    EXPECT_EQ(kindOf(wide), k_complex);
    EXPECT_TRUE(isIntegerKind(k_target));
    EXPECT_FALSE(isIntegerKind(k_xy));
}
