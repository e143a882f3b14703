#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "ObjectLibrary/GS_DelayNetCore.h"
#include "ObjectLibrary/GS_DelayNetHandover.h"
#include "ObjectLibrary/GS_DelayNetWorks.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "platform/runloop/ManualClock.h"
#include "tests/GlimmersetFrame/RenderTestRig.h"
#include "tests/support/HostMainThread.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::onHostMainThread;
namespace ManualClock = gs::plat::ManualClock;

// The reverb inside an engaged product engine, driven through the engine's parameter access
// as hosts and the editor drive it.
class EngagedReverb : public testing::Test {
protected:
    void SetUp() override
    {
        ManualClock::install();
        captureLog([&] {
            engine = std::make_unique<Quorivane_AudioMan>(kQuorivanePluginID);
            engine->setHostName("TestHost");
            engine->setPluginAPI("VST3");
            engine->setHostCallback(&EngagedReverb::record, this);
            engine->engage();
        });
        reverb = dynamic_cast<GS_DelayNetWorks*>(engine->findModule("FDN"));
        params = engine->getParameterIndex("FDN", "Params");
    }
    void TearDown() override
    {
        captureLog([&] { engine.reset(); });
        ManualClock::uninstall();
    }
    static void record(std::int32_t code, std::int32_t value, void* self)
    {
        static_cast<EngagedReverb*>(self)->notifications.emplace_back(code, value);
    }
    std::string code() { return static_cast<const char*>(engine->getParameterValueComplex(params)); }

    std::unique_ptr<Quorivane_AudioMan> engine;
    GS_DelayNetWorks* reverb = nullptr;
    std::int32_t params = -1;
    std::vector<std::pair<std::int32_t, std::int32_t>> notifications;
};

TEST_F(EngagedReverb, TheEnginePreparesTheReverb)
{
    ASSERT_NE(reverb, nullptr);
    EXPECT_TRUE(reverb->prepared);
    EXPECT_EQ(reverb->network().set, 5);
    ASSERT_GE(params, 0);
    EXPECT_EQ(params, reverb->getParameterBase() + 8);
    EXPECT_EQ(code(), "press button");
    const GS_parameter* record = engine->getParamInfo(params, false);
    EXPECT_EQ(record->type, 0x604);
    EXPECT_EQ(record->maxValue, 32.0f);
    EXPECT_EQ(engine->getParameterValue(engine->getParameterIndex("FDN", "FB"), false), 50.0f);
    EXPECT_EQ(engine->getParameterValue(engine->getParameterIndex("FDN", "Freq"), false), 20.0f);
}

TEST_F(EngagedReverb, AStoredCodeIsApplied)
{
    const char text[] = "FTN2Y7-AB";
    const std::string log =
        captureLog([&] { onHostMainThread([&] { engine->setParameterValueComplex(params, text, sizeof text); }); });
    // The new code and its structure, after the counts of the set-up's lines they end.
    const std::size_t applied = log.find("Params: FTN2Y7-AB\nGS_DelayNetWorks::setParameterComplex\n");
    ASSERT_NE(applied, std::string::npos) << log;
    EXPECT_NE(log.find("Structure 3 - 5\nHW8\nSeed 2081\n", applied), std::string::npos) << log;
    EXPECT_EQ(code(), "FTN2Y7-AB");
    const auto* block = static_cast<const GS_DelayNetWorksParameters*>(reverb->getParameterBlock());
    EXPECT_EQ(block->feedbackMode, 2);
    const DelayNetModel* model = reverb->modelBuilder().takeNewModel();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->outputCount, 4);
}

TEST_F(EngagedReverb, TheButtonsWriteCodesAndTellTheHost)
{
    const std::int32_t randomModel = engine->getParameterIndex("FDN", "Rnd");
    const std::int32_t randDelay = engine->getParameterIndex("FDN", "Ord");
    std::string log = captureLog([&] { engine->setParameterValue(randomModel, false, 1.0f); });
    EXPECT_NE(log.find("GS_DelayNetWorks random Model"), std::string::npos) << log;
    const std::string model = code();
    ASSERT_EQ(model.size(), 9u);
    EXPECT_EQ(model[3], 'R');
    EXPECT_EQ(model[7], 'S');
    EXPECT_EQ(model[8], '-');
    EXPECT_NE(std::find(notifications.begin(), notifications.end(), std::make_pair(1, params)), notifications.end());

    notifications.clear();
    log = captureLog([&] { engine->setParameterValue(randDelay, false, 1.0f); });
    EXPECT_NE(log.find("GS_DelayNetWorks random Delays"), std::string::npos) << log;
    const std::string seeded = code();
    EXPECT_EQ(seeded.substr(0, 9), model);
    EXPECT_GE(seeded.size(), 13u);
    EXPECT_LE(seeded.size(), 17u);
    EXPECT_NE(std::find(notifications.begin(), notifications.end(), std::make_pair(1, params)), notifications.end());
}

// A host's rate arrives with a reset; the kernel for it is built then, on the host's thread,
// so the first block after it runs at the new rate without computing one (a block that had to
// wait for the worker would still run at the old rate).
TEST_F(EngagedReverb, KernelsAreBuiltBeforeTheBlocksNeedThem)
{
    std::vector<float> in(64, 0.0f);
    std::vector<float> outL(64);
    std::vector<float> outR(64);
    for (const double rate : {48000.0, 96000.0, 44100.0}) {
        captureLog([&] {
            onHostMainThread([&] {
                gs::test::setSampleRate(*engine, rate);
                engine->reset();
            });
            // A host renders on a thread of its own.
            std::thread audio([&] { gs::test::renderBlock(*engine, 64, {in.data(), in.data()}, {outL.data(), outR.data()}); });
            audio.join();
        });
        EXPECT_EQ(reverb->network().cachedRate, static_cast<float>(rate));
        EXPECT_EQ(reverb->network().cachedRatio, (20.0f * 2000.0f) * (1.0f / static_cast<float>(rate)));
    }
}

// Guards "reset means clean" through the engine: after a reset, a rate change or a state
// load, a loud tail is gone; without one it rings on.
TEST_F(EngagedReverb, ResetsRateChangesAndStateLoadsClearTheTail)
{
    struct Case {
        const char* what;
        std::function<void()> action;
        bool clears;
    };
    const Case cases[] = {
        {"nothing", [] {}, false},
        {"reset", [&] { engine->reset(); }, true},
        {"rate change", [&] { gs::test::setSampleRate(*engine, 44100.0); engine->reset(); }, true},
        {"state load", [&] { engine->reloadState(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        captureLog([&] {
            gs::test::setSampleRate(*engine, 48000.0);
            engine->reset();
        });
        std::vector<float> loud(64, 1e6f);
        std::vector<float> silence(64, 0.0f);
        std::vector<float> outL(64);
        std::vector<float> outR(64);
        const auto blocks = [&](const std::vector<float>& in, int count) {
            double energy = 0.0;
            for (int b = 0; b < count; ++b) {
                gs::test::renderBlock(*engine, 64, {in.data(), in.data()}, {outL.data(), outR.data()});
                for (int i = 0; i < 64; ++i) energy += double(outL[i]) * outL[i] + double(outR[i]) * outR[i];
            }
            return energy;
        };
        captureLog([&] {
            blocks(loud, 8);
            blocks(silence, 300);
            c.action();
            // The engine's own de-click after a state load (the last output sample, decaying
            // by 0.99 a sample) takes about 150 blocks to reach zero.
            blocks(silence, 200);
        });
        double tail = 0.0;
        captureLog([&] { tail = blocks(silence, 100); });
        if (c.clears) {
            EXPECT_EQ(tail, 0.0);
        } else {
            EXPECT_GT(tail, 1.0);
        }
    }
}

}  // namespace
