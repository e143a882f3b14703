// Scripts compiled and run against the product's engaged engine: names of modules, parameters
// and global values reach the real parameter manager.

#include "GlimmersetFrame/GS_PScript.h"
#include "GlimmersetFrame/GS_ScriptMachine.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "platform/runloop/ManualClock.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
namespace ManualClock = gs::plat::ManualClock;

// Each test builds its own engine, parameter resolver and script compiler in SetUp and takes them
// down in reverse order in TearDown, so no script sees parameter values left by another test.
class ScriptOnProductTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The clock is installed before the engine is built and removed only after it is
        // destroyed, so the engine's whole life runs under the manual clock.
        ManualClock::install();
        // Construction and engagement are logged into a capture whose text is thrown away, which
        // keeps that output out of the test's own log.
        captureLog([&] {
            engine = std::make_unique<Quorivane_AudioMan>(kQuorivanePluginID);
            engine->setHostName("TestHost");
            engine->setPluginAPI("VST3");
            engine->engage();
        });
        // The resolver reads the engaged engine's parameter manager, so it is built only after
        // engage(). The compiler keeps a pointer to the resolver, which is why TearDown resets the
        // compiler first.
        keyWords = std::make_unique<ParamKeyWords>(engine->getParaMan());
        machine = std::make_unique<GS_MachineCompiler>(keyWords.get());
    }
    void TearDown() override
    {
        // As the preset reader does: the machine first, then the resolver's accessors.
        machine.reset();
        keyWords->clear();
        keyWords.reset();
        // The engine goes last because the resolver was built from its parameter manager.
        captureLog([&] { engine.reset(); });
        ManualClock::uninstall();
    }

    // Every test reads this returned log; a compile failure shows up in it as "Error in Line".
    std::string block(const std::string& script)
    {
        // The compiler reads a zero-terminated buffer, so the script is copied and a 0 appended.
        std::vector<char> text(script.begin(), script.end());
        text.push_back(0);
        return captureLog([&] { machine->compileAndRun(text.data(), 1, 0); });
    }
    // Reads what the last run left in the named variable's slot of the float store; i does the
    // same on the int store.
    float f(const char* name) { return machine->floatVariables[machine->findVariable(name)->slot]; }
    std::int32_t i(const char* name) { return machine->intVariables[machine->findVariable(name)->slot]; }
    float parameter(const char* module, const char* name)
    {
        // Turns module and parameter names into an index, then reads the value stored at that
        // index.
        return engine->getParameterValue(engine->getParameterIndex(module, name), false);
    }

    std::unique_ptr<Quorivane_AudioMan> engine;
    std::unique_ptr<ParamKeyWords> keyWords;
    std::unique_ptr<GS_MachineCompiler> machine;
};

// The script's FDN.Feedback reaches the parameter the engine lists as "FB": it starts at 50 and
// reads 75 after the run. Wet is expected to be 50 from Dry * 0.5, so Dry stands at 100 when the
// script runs.
TEST_F(ScriptOnProductTest, ReadsAndWritesTheReverbsParameters)
{
    ASSERT_FLOAT_EQ(parameter("FDN", "FB"), 50.0f);
    const std::string log = block(
        "FDN.Feedback = 75; float m = FDN.Feedback.max; int n = Global.numModules; FDN.Wet = FDN.Dry * 0.5; ?>");
    EXPECT_EQ(log.find("Error in Line"), std::string::npos) << log;
    EXPECT_FLOAT_EQ(parameter("FDN", "FB"), 75.0f);
    EXPECT_NE(log.find("to 75.00\n"), std::string::npos) << log;
    EXPECT_FLOAT_EQ(f("m"), 100.0f);
    EXPECT_EQ(i("n"), engine->getNumModules());
    EXPECT_FLOAT_EQ(parameter("FDN", "Wet"), 50.0f);
}

TEST_F(ScriptOnProductTest, LoopsOverTheWholeParameterTable)
{
    const std::string log = block(
        "float sum = 0; int count = Global.numParameters; for (int k = 0; k < count; k++) sum += Global.Parameter[k]; ?>");
    EXPECT_EQ(log.find("Error in Line"), std::string::npos) << log;
    float expected = 0.0f;
    // Only parameters of kind 0 are summed; the script's Global.numParameters must give that same
    // count.
    for (std::int32_t k = 0; k < engine->getNumParametersOfKind(0); ++k) expected += engine->getParameterValue(k, false);
    EXPECT_EQ(i("count"), engine->getNumParametersOfKind(0));
    EXPECT_FLOAT_EQ(f("sum"), expected);
}

TEST_F(ScriptOnProductTest, UnknownNamesAreRefused)
{
    const std::string log = block("FDN.NoSuchThing = 1; ?>");
    EXPECT_NE(log.find("Error in Line 1: Code -68\n"), std::string::npos) << log;
}

}  // namespace
