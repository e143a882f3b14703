// The audio thread against the host's main thread: one thread processes blocks while another
// sets parameters, saves and loads the state, switches programs and toggles a module's
// activity. Run under ThreadSanitizer (GS_SANITIZE=thread) this is the race check; in every
// build it checks that the output stays finite and that the last values set are the ones
// that hold once the threads are done. And the module's factory, asked for and let go of by
// several threads at once.

#include "GS_VST3/GS_VST3_Processor.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_VST3/VST3TestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <latch>
#include <thread>
#include <vector>

namespace {

using namespace gs::vst3;
using gs::test::captureLog;
using gs::test::Vst3Rig;
using gs::vst3host::Owned;

// The internal index of the first parameter whose long name starts with `prefix`, or -1.
std::int32_t parameterStartingWith(GS_AudioMan& engine, const char* prefix)
{
    for (std::int32_t i = 0; i < engine.getNumParameters(); ++i) {
        const GS_parameter* record = engine.getParamInfo(i, false);
        if (record != nullptr && std::strncmp(record->longName, prefix, std::strlen(prefix)) == 0) return i;
    }
    return -1;
}

TEST(Vst3Threads, ProcessingWhileTheHostChangesEverything)
{
    Vst3Rig rig;
    GS_AudioMan& engine = rig.engine();
    const auto feedback = static_cast<ParamID>(rig.publishedIndexOf("Feedback"));
    const auto wet = static_cast<ParamID>(rig.publishedIndexOf("Wet"));
    const std::int32_t active = parameterStartingWith(engine, "Active");
    ASSERT_GE(static_cast<std::int32_t>(feedback), 0);
    ASSERT_GE(static_cast<std::int32_t>(wet), 0);
    ASSERT_GE(active, 0);

    std::atomic<bool> done{false};
    std::atomic<std::int32_t> nonFinite{0};
    std::atomic<std::int32_t> blocks{0};
    const std::string log = captureLog([&] {
        std::thread audio([&] {
            std::int32_t b = 0;
            while (!done.load()) {
                for (std::size_t k = 0; k < rig.inputLeft.size(); ++k) {
                    rig.inputLeft[k] = rig.inputRight[k] = (b + static_cast<std::int32_t>(k)) % 97 == 0 ? 0.5f : 0.0f;
                }
                rig.block(128);
                for (std::size_t k = 0; k < 128; ++k) {
                    if (!std::isfinite(rig.outputLeft[k]) || !std::isfinite(rig.outputRight[k])) ++nonFinite;
                }
                ++b;
                blocks.store(b);
            }
        });

        const Owned<MemoryStream> saved(new MemoryStream());
        for (int round = 0; round < 200; ++round) {
            rig.controller()->setParamNormalized(feedback, (round % 10) / 10.0);
            rig.controller()->setParamNormalized(wet, (round % 7) / 7.0);
            engine.setParameterValue(active, false, static_cast<float>(round % 2));
            rig.controller()->setParamNormalized(GS_VST3_Processor::kProgramId, (round % 3) / 2.0);
            if (round % 20 == 0) {
                const Owned<MemoryStream> stream(new MemoryStream());
                EXPECT_EQ(rig.component()->getState(stream.get()), kResultOk);
                const Owned<MemoryStream> again(
                    new MemoryStream(stream->bytes().data(), static_cast<int32>(stream->bytes().size())));
                EXPECT_EQ(rig.component()->setState(again.get()), kResultOk);
            }
            std::this_thread::yield();
        }
        rig.controller()->setParamNormalized(feedback, 0.25);
        engine.setParameterValue(active, false, 1.0f);
        // Blocks after the last change let every ramp and fade end.
        const std::int32_t seen = blocks.load();
        while (blocks.load() < seen + 200) std::this_thread::yield();
        done.store(true);
        audio.join();
    });
    EXPECT_EQ(nonFinite.load(), 0);
    EXPECT_NEAR(rig.controller()->getParamNormalized(feedback), 0.25, 1e-6);
    EXPECT_FLOAT_EQ(rig.value("FDN", "FB"), 25.0f);
    EXPECT_EQ(engine.getParameterValue(active, false), 1.0f);
}

// A host that scans on one thread while another asks again, or two hosts in one process: each
// thread takes the factory and lets it go, so its last reference goes again and again while
// other threads ask for it.
TEST(Vst3Threads, TheFactoryFromSeveralThreadsAtOnce)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 400;
    std::latch start(kThreads);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            for (int round = 0; round < kRounds; ++round) {
                IPluginFactory* factory = GetPluginFactory();
                if (factory == nullptr || factory->countClasses() != 1) ++wrong;
                if (factory != nullptr) factory->release();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);

    // Every reference went: the next factory is a new one with only the caller's.
    IPluginFactory* fresh = GetPluginFactory();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(static_cast<CPluginFactory*>(fresh)->getRefCount(), 1);
    EXPECT_EQ(fresh->release(), 0u);
}

}  // namespace
