#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "ObjectLibrary/GS_DelayNetCore.h"
#include "ObjectLibrary/GS_DelayNetHandover.h"
#include "ObjectLibrary/GS_DelayNetWorks.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "platform/runloop/ManualClock.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using gs::test::captureLog;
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
    const std::string log = captureLog([&] { engine->setParameterValueComplex(params, text, sizeof text); });
    EXPECT_NE(log.find("Params: FTN2Y7-AB\nGS_DelayNetWorks::setParameterComplex\nStructure 3 - 5\nHW8\nSeed 2081\n"),
              std::string::npos)
        << log;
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

}  // namespace
