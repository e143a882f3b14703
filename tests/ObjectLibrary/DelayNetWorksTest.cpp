#include "GlimmersetFrame/GS_Circuit.h"
#include "GlimmersetFrame/GS_EngineParts.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "ObjectLibrary/GS_DelayNetCore.h"
#include "ObjectLibrary/GS_DelayNetHandover.h"
#include "ObjectLibrary/GS_DelayNetWorks.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "tests/ObjectLibrary/DelayNetTestSupport.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/HostMainThread.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::impulse;
using gs::test::onHostMainThread;
using gs::test::StereoSignal;
using gs::test::whiteNoise;

// What `call` logs when made from a host's main thread: an earlier test may have rendered on
// this program's main thread, and codes set from a render thread are built by the worker.
std::string hostLog(const std::function<void()>& call)
{
    std::string log;
    onHostMainThread([&] { log = captureLog(call); });
    return log;
}

// An engine that records what would reach the host.
class RecordingEngine : public Quorivane_AudioMan {
public:
    RecordingEngine() : Quorivane_AudioMan(kQuorivanePluginID) {}
    void notifyHost(std::int32_t code, std::int32_t value) override { notifications.emplace_back(code, value); }

    std::vector<std::pair<std::int32_t, std::int32_t>> notifications;
};

// One reverb module with its parameter block and circuit buffers, run as the circuit runs it.
class ReverbModule {
public:
    explicit ReverbModule(GS_AudioMan* engine = nullptr) : module(engine, "FDN: FDN"), channels(10 * 64, 0.0f)
    {
        parameters.FB = 50.0f;
        parameters.Dry = 100.0f;
        parameters.Wet = 30.0f;
        parameters.Freq = 20.0f;
        module.parameterBlock = &parameters;
        record.circuitBuffers = channels.data();
        record.sampleRate = 48000.0f;
        context.module = &module;
        context.parameters = &parameters;
    }
    ~ReverbModule() { module.parameterBlock = nullptr; }

    void prepare()
    {
        hostLog([&] { module.prepare(); });
    }
    // Stores a model code as the parameter manager does and tells the module.
    void setCode(const char* code)
    {
        GS_STD::sprintf(parameters.paramString, "%s", code);
        std::int32_t number = GS_DelayNetWorks::kParamsIndex;
        hostLog([&] { module.setParameterComplex(&number, parameters.paramString, 32); });
    }
    void press(std::int32_t number, float value, std::string* log = nullptr)
    {
        const std::string text = hostLog([&] { module.parameterChanged(&number, &value, nullptr); });
        if (log != nullptr) *log = text;
    }
    // One 64-sample block through the module's block function.
    void block(const float* inL, const float* inR, float* outL, float* outR)
    {
        float* in = channels.data() + 64 * context.inputChannel;
        std::memcpy(in, inL, 64 * sizeof(float));
        std::memcpy(in + 64, inR, 64 * sizeof(float));
        std::int32_t first = 0;
        std::int32_t frames = 4;
        GS_DelayNetWorks::process(&first, &frames, &context, &record);
        const float* out = channels.data() + 64 * context.outputChannel;
        std::memcpy(outL, out, 64 * sizeof(float));
        std::memcpy(outR, out + 64, 64 * sizeof(float));
    }
    // Renders on a thread of its own: a thread that ran the block function counts as an
    // audio thread, and codes set there would go to the worker.
    StereoSignal render(const StereoSignal& input)
    {
        StereoSignal output(input.size());
        std::thread audio([&] {
            for (std::size_t at = 0; at + 64 <= input.size(); at += 64) {
                block(&input.left[at], &input.right[at], &output.left[at], &output.right[at]);
            }
        });
        audio.join();
        return output;
    }

    GS_DelayNetWorks module;
    GS_DelayNetWorksParameters parameters{};
    std::vector<float> channels;
    GS_HostSyncInfo record{};
    GS_RenderContext context{};
};

// The buttons' process-wide generator, restated.
struct ButtonDraws {
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    float next()
    {
        a += 859219139u;
        b = (b ^ 0x8C52Fu) + a;
        return std::bit_cast<float>(0x3F800000u | (b & 0x7FFFFFu)) - 1.0f;
    }
    char pick(const char* letters)
    {
        const auto count = static_cast<std::int32_t>(std::strlen(letters));
        auto index = static_cast<std::int32_t>(next() * static_cast<float>(count));
        return letters[index >= count ? count - 1 : index];
    }
};

TEST(DelayNetWorks, PrepareBuildsTheSetUpAndNamesIt)
{
    ReverbModule reverb;
    EXPECT_FALSE(reverb.module.prepared);
    EXPECT_EQ(reverb.module.network().root, nullptr);
    std::string log = captureLog([&] { reverb.module.prepare(); });
    EXPECT_EQ(log, "Structure 0 - 5\nHW8\n");
    EXPECT_TRUE(reverb.module.prepared);
    EXPECT_STREQ(reverb.parameters.paramString, "press button");
    EXPECT_EQ(reverb.module.network().set, 5);
    EXPECT_EQ(reverb.module.network().resetPending, 1);

    // A second prepare builds nothing new; the next block clears the network.
    reverb.module.network().resetPending = 0;
    GS_STD::sprintf(reverb.parameters.paramString, "%s", "FTN2Y7-AB");
    EXPECT_EQ(captureLog([&] { reverb.module.prepare(); }), "");
    EXPECT_EQ(reverb.module.network().resetPending, 0);
    reverb.module.beginBlock(DelayNetControls());
    EXPECT_EQ(reverb.module.network().resetPending, 1);
    EXPECT_STREQ(reverb.parameters.paramString, "FTN2Y7-AB");
}

TEST(DelayNetWorks, RunsOnTheCircuitBuffers)
{
    // Dry alone through the block function, with the input and output pairs elsewhere.
    ReverbModule reverb;
    reverb.prepare();
    reverb.parameters.Wet = 0.0f;
    reverb.context.inputChannel = 2;
    reverb.context.outputChannel = 6;
    const StereoSignal noise = whiteNoise(64 * 20);
    const StereoSignal out = reverb.render(noise);
    EXPECT_EQ(out.left, noise.left);
    EXPECT_EQ(out.right, noise.right);
    EXPECT_EQ(reverb.module.getProcessFunction(&reverb.record), &GS_DelayNetWorks::process);

    // Frames 2 and 3 of the chunk start 32 samples in.
    std::fill(reverb.channels.begin(), reverb.channels.end(), 0.5f);
    std::fill(reverb.channels.begin() + 6 * 64, reverb.channels.begin() + 8 * 64, 0.25f);
    std::thread audio([&] {
        std::int32_t first = 2;
        std::int32_t frames = 2;
        GS_DelayNetWorks::process(&first, &frames, &reverb.context, &reverb.record);
    });
    audio.join();
    EXPECT_EQ(reverb.channels[6 * 64 + 31], 0.25f);
    EXPECT_EQ(reverb.channels[6 * 64 + 32], 0.5f);
    EXPECT_EQ(reverb.channels[7 * 64 + 63], 0.5f);
}

TEST(DelayNetWorks, ACodeIsAppliedAtTheNextBlock)
{
    ReverbModule reverb;
    reverb.prepare();
    std::int32_t number = GS_DelayNetWorks::kParamsIndex;
    GS_STD::sprintf(reverb.parameters.paramString, "%s", "FTN2Y7-AB");
    const std::string log = hostLog([&] { reverb.module.setParameterComplex(&number, nullptr, 0); });
    EXPECT_EQ(log.rfind("Params: FTN2Y7-AB\nGS_DelayNetWorks::setParameterComplex\nStructure 3 - 5\n", 0), 0u) << log;
    EXPECT_EQ(reverb.parameters.feedbackMode, 2);
    EXPECT_EQ(reverb.module.network().runCount, 8);
    EXPECT_EQ(reverb.module.network().outputCount, 8);  // still the set-up until a block runs

    const StereoSignal silence(64);
    reverb.render(silence);
    EXPECT_EQ(reverb.module.network().outputCount, 4);
    EXPECT_EQ(reverb.module.network().feedbackMode, 2);
    EXPECT_EQ(reverb.module.network().lines[32]->getSource(), reverb.module.network().lines[16].get());

    // Other parameters are no model code.
    number = 3;
    EXPECT_EQ(hostLog([&] { reverb.module.setParameterComplex(&number, nullptr, 0); }), "");

    // A code filling all 32 bytes is read without running past them.
    std::memset(reverb.parameters.paramString, 'E', 32);
    number = GS_DelayNetWorks::kParamsIndex;
    const std::string full = hostLog([&] { reverb.module.setParameterComplex(&number, nullptr, 0); });
    EXPECT_NE(full.find("Params: " + std::string(31, 'E') + "\n"), std::string::npos);
}

TEST(DelayNetWorks, AFreshInstanceSoundsLikeItsSavedCode)
{
    // A state saved from an untouched instance holds "press button"; restoring it must give
    // the same network, while the empty code is a network of its own.
    ReverbModule fresh;
    ReverbModule restored;
    ReverbModule empty;
    for (ReverbModule* r : {&fresh, &restored, &empty}) {
        r->prepare();
        r->parameters.Dry = 0.0f;
        r->parameters.Wet = 100.0f;
    }
    restored.setCode("press button");
    empty.setCode("");
    const StereoSignal input = impulse(48000);
    const StereoSignal a = fresh.render(input);
    EXPECT_EQ(restored.render(input).left, a.left);
    EXPECT_NE(empty.render(input).left, a.left);
}

TEST(DelayNetWorks, TheSameCodeSoundsTheSameInEveryInstance)
{
    ReverbModule first;
    first.prepare();
    first.setCode("");  // seed 0: once depended on what other instances drew
    first.setCode("FTN2Y7-AB");
    ReverbModule second;
    second.prepare();
    second.setCode("FTN2Y7-AB");
    const StereoSignal input = impulse(48000);
    const StereoSignal a = first.render(input);
    const StereoSignal b = second.render(input);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
}

TEST(DelayNetWorks, RandomModelWritesNewLetters)
{
    RecordingEngine engine;
    ReverbModule reverb(&engine);
    reverb.module.setParameterBase(100);
    std::string log;
    reverb.press(5, 1.0f, &log);  // before prepare: nothing
    EXPECT_EQ(log, "");
    reverb.prepare();

    GS_DelayNetWorks::resetButtonGenerator();
    ButtonDraws draws;
    std::string letters;
    for (const char* group : {"ABCDEF", "GHIT", "ULMN", "R", "Z12", "345Y", "678PQ", "S"}) letters += draws.pick(group);
    reverb.press(5, 1.0f, &log);
    EXPECT_EQ(std::string(reverb.parameters.paramString), letters + "-");
    EXPECT_EQ(letters[3], 'R');
    EXPECT_EQ(letters[7], 'S');
    EXPECT_EQ(log.rfind("myParams->paramString = '" + letters + "'\ntmp= ''\nmyParams->paramString after = '" +
                            letters + "-'\nGS_DelayNetWorks random Model\n",
                        0),
              0u)
        << log;
    ASSERT_EQ(engine.notifications.size(), 1u);
    EXPECT_EQ(engine.notifications[0], std::make_pair(1, 108));
    reverb.render(StereoSignal(64));
    EXPECT_EQ(reverb.module.network().set, static_cast<std::int32_t>(std::string("ABCDEF").find(letters[0])));

    // The seed text stays.
    GS_STD::sprintf(reverb.parameters.paramString, "%s", "ABCRZ3PS-Q7");
    reverb.press(5, 0.75f);
    EXPECT_EQ(std::string(reverb.parameters.paramString).substr(8), "-Q7");

    // A released button does nothing.
    reverb.press(5, 0.5f, &log);
    EXPECT_EQ(log, "");
    EXPECT_EQ(engine.notifications.size(), 2u);
}

TEST(DelayNetWorks, RandDelayWritesANewSeedText)
{
    RecordingEngine engine;
    ReverbModule reverb(&engine);
    reverb.prepare();
    const char* alphabet = "QWERTZUIOPASDFGHJLYXCVNBM!1234567890?";
    struct Case {
        const char* before;
        const char* kept;
        const char* logged;  // the text once its '-' is placed
    };
    for (const Case c : {Case{"press button", "press butt-", "press butt-"},
                         Case{"ABCRZ3PS-Q7", "ABCRZ3PS-", "ABCRZ3PS-Q7"}, Case{"", "-", "-"},
                         Case{"0123456789ABCD-xy", "0123456789-", "0123456789-"}}) {
        SCOPED_TRACE(c.before);
        GS_STD::sprintf(reverb.parameters.paramString, "%s", c.before);
        GS_DelayNetWorks::resetButtonGenerator();
        ButtonDraws draws;
        GS_RandomState engineDraws = GS_EngineParts::record(engine).randomState;
        const auto count = static_cast<std::int32_t>(std::floor(engineDraws.drawUnit() * 4.0f + 4.0f + 0.5f));
        std::string expected = c.kept;
        for (std::int32_t k = 0; k < count; ++k) expected += draws.pick(alphabet);

        std::string log;
        reverb.press(4, 1.0f, &log);
        EXPECT_EQ(std::string(reverb.parameters.paramString), expected);
        EXPECT_GE(count, 4);
        EXPECT_LE(count, 8);
        EXPECT_NE(log.find("myParams->paramString[ len ] = '" + std::string(c.logged) + "'\n"), std::string::npos);
        EXPECT_NE(log.find("myParams->paramString numRands " + std::to_string(count) + " = '" + expected +
                           "'\nGS_DelayNetWorks random Delays\n"),
                  std::string::npos)
            << log;
        EXPECT_EQ(engine.notifications.back(), std::make_pair(1, 8));
    }
}

TEST(DelayNetWorks, ACodeSetOnTheRenderThreadIsBuiltAside)
{
    ReverbModule reverb;
    reverb.prepare();
    std::thread audio([&] {
        StereoSignal out(64);
        const StereoSignal silence(64);
        reverb.block(silence.left.data(), silence.right.data(), out.left.data(), out.right.data());
        // A MIDI-learned button on the audio thread: the code is handed to the worker.
        GS_STD::sprintf(reverb.parameters.paramString, "%s", "CIL8-slow");
        captureLog([&] { reverb.module.applyParamString(); });
        reverb.module.modelBuilder().waitUntilWorkerIdle();
        reverb.block(silence.left.data(), silence.right.data(), out.left.data(), out.right.data());
    });
    audio.join();
    EXPECT_EQ(reverb.module.network().set, 2);
    EXPECT_EQ(reverb.module.network().outputCount, 14);
}

// Renders on an audio thread while the main thread applies 1000 codes, among them switches
// between sets of 8, 10 and 16 groups; at every block boundary the adopted network must be
// whole. Runs in its own process: the codes log a great deal.
GS_CHILD_SCENARIO(ModelChangesWhileRendering)
{
    ReverbModule reverb;
    reverb.prepare();
    reverb.parameters.FB = 90.0f;
    reverb.parameters.Wet = 100.0f;
    std::atomic<bool> done{false};
    std::atomic<int> faults{0};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        const StereoSignal noise = whiteNoise(64 * 16);
        StereoSignal out(64);
        int at = 0;
        while (!done.load()) {
            reverb.block(&noise.left[at], &noise.right[at], out.left.data(), out.right.data());
            at = (at + 64) % (64 * 16);
            const DelayNetData& data = reverb.module.network();
            const std::int32_t n = DelayNetModel::groupCountOf(data.set);
            bool whole = data.runCount >= 0 && data.runCount <= n && data.outputCount <= n &&
                         std::isfinite(out.left[63]) && std::isfinite(out.right[0]);
            for (std::int32_t k = 0; k < 32; ++k) {
                whole = whole && data.runGroup[k] != nullptr && data.inputElement[k] != nullptr &&
                        data.outputElement[k] != nullptr;
            }
            for (std::int32_t k = 0; k < data.runCount; ++k) {
                bool inSet = false;
                for (std::int32_t j = 0; j < n; ++j) inSet = inSet || data.runGroup[k] == data.sets[data.set][j].get();
                whole = whole && inSet;
            }
            if (!whole) ++faults;
            if (++blocks % 97 == 0) reverb.module.modelBuilder().applyLater("EG7-from-audio", 32);
        }
    });
    std::mt19937 random(7);
    const char* groups[] = {"ABCDEF", "GHIT", "ULMN", "Z12", "345Y", "67PQ677"};
    for (int i = 0; i < 1000; ++i) {
        char code[32];
        int n = 0;
        for (const char* group : groups) code[n++] = group[random() % std::strlen(group)];
        if (i % 100 == 0) code[n - 1] = '8';
        code[n++] = '-';
        code[n++] = static_cast<char>('a' + random() % 26);
        code[n] = 0;
        reverb.setCode(code);
    }
    done.store(true);
    audio.join();
    return faults.load() == 0 && blocks.load() > 0 ? 0 : 1;
}

TEST(DelayNetWorks, ModelChangesWhileRendering)
{
    const gs::test::ChildResult result = gs::test::runChild("ModelChangesWhileRendering");
    EXPECT_EQ(result.exitCode, 0) << result.err.substr(result.err.size() > 2000 ? result.err.size() - 2000 : 0);
}

TEST(DelayNetWorks, ReleasesItsNetwork)
{
    // Instances come and go (host scans, undo): each releases the rings it took from the
    // framework's allocator, prepared or not.
    const GS_MemoryRecord::Counts before = GS_MemoryRecord::counts();
    std::int32_t takenWhileLiving = 0;
    for (int i = 0; i < 3; ++i) {
        auto reverb = std::make_unique<ReverbModule>();
        reverb->prepare();
        reverb->render(whiteNoise(640));
        const GS_MemoryRecord::Counts living = GS_MemoryRecord::counts();
        takenWhileLiving = std::max(takenWhileLiving, (living.allocated - living.freed) - (before.allocated - before.freed));
    }
    { ReverbModule unprepared; }
    const GS_MemoryRecord::Counts after = GS_MemoryRecord::counts();
    EXPECT_GE(takenWhileLiving, 64);  // the counter sees the rings: at least one per line
    EXPECT_GT(after.allocated, before.allocated);
    EXPECT_EQ(after.allocated - after.freed, before.allocated - before.freed);
}

// Guards "reset means clean": a loud tail is gone after the module hears of a reset, from the
// main thread or from the audio thread, and stays without one.
TEST(DelayNetWorks, AResetClearsTheTail)
{
    const auto run = [](bool reset, bool fromAudioThread) {
        ReverbModule reverb;
        reverb.prepare();
        StereoSignal loud(64 * 8);
        std::fill(loud.left.begin(), loud.left.end(), 1e6f);
        std::fill(loud.right.begin(), loud.right.end(), -1e6f);
        reverb.render(loud);
        reverb.render(StereoSignal(64 * 300));  // the tail builds up past the first echoes
        if (reset) {
            if (fromAudioThread) {
                std::thread audio([&] { reverb.module.sampleRateChanged(); });
                audio.join();
            } else {
                reverb.module.sampleRateChanged();
            }
        }
        const StereoSignal after = reverb.render(StereoSignal(64 * 100));
        return gs::test::energyBetween(after, 0, after.size());
    };
    EXPECT_GT(run(false, false), 1.0);
    EXPECT_EQ(run(true, false), 0.0);
    EXPECT_EQ(run(true, true), 0.0);
}

// Guards the rings a reset hands the block: whether the block exchanges its rings for the
// zeroed spares, zeroes its own (no spares in reserve), or takes back spares the worker has
// zeroed after an earlier reset, the reverb afterwards sounds bit for bit like a fresh one.
TEST(DelayNetWorks, AfterAResetItSoundsLikeAFreshInstance)
{
    struct Case {
        const char* what;
        int resets;
        bool sparesInReserve;
        bool fromAudioThread;
    };
    const Case cases[] = {
        {"one reset, zero spare rings exchanged", 1, true, false},
        {"one reset on the audio thread", 1, true, true},
        {"no spare rings in reserve: the block zeroes its own", 1, false, false},
        {"three resets: the spares come back zeroed by the worker", 3, true, false},
    };
    const StereoSignal noise = whiteNoise(64 * 40, 5);
    ReverbModule fresh;
    fresh.prepare();
    const StereoSignal expected = fresh.render(noise);

    StereoSignal loud(64 * 8);
    std::fill(loud.left.begin(), loud.left.end(), 0.9f);
    std::fill(loud.right.begin(), loud.right.end(), -0.9f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReverbModule reverb;
        reverb.prepare();
        DelayNetModelBuilder& builder = reverb.module.modelBuilder();
        StereoSignal after;
        for (int r = 0; r < c.resets; ++r) {
            reverb.render(loud);
            reverb.render(StereoSignal(64 * 200));
            builder.waitUntilWorkerIdle();
            const bool heldBack = !c.sparesInReserve && builder.takeSpareRings();
            if (c.fromAudioThread) {
                std::thread audio([&] { reverb.module.sampleRateChanged(); });
                audio.join();
            } else {
                reverb.module.sampleRateChanged();
            }
            after = reverb.render(noise);
            if (heldBack) builder.offerSpareRings();  // still zero: the test only held them
        }
        EXPECT_EQ(after.left, expected.left);
        EXPECT_EQ(after.right, expected.right);
    }
}

// Guards the audio thread against computing decimation kernels: a new "Frequency kHz" runs
// on at the adopted kernel until the worker's arrives at a later block.
TEST(DelayNetWorks, ANewFrequencyGetsItsKernelFromTheWorker)
{
    ReverbModule reverb;
    reverb.prepare();
    const StereoSignal noise = whiteNoise(64 * 4);
    reverb.render(noise);  // no engine, so no rate at prepare: the first block made one
    DelayNetData& data = reverb.module.network();
    const float first = data.cachedRatio;
    EXPECT_EQ(first, (20.0f * 2000.0f) * (1.0f / 48000.0f));

    reverb.parameters.Freq = 10.0f;
    reverb.render(StereoSignal(64));
    EXPECT_EQ(data.cachedRatio, first);
    reverb.module.modelBuilder().waitUntilWorkerIdle();
    reverb.render(StereoSignal(64));
    EXPECT_EQ(data.cachedRatio, (10.0f * 2000.0f) * (1.0f / 48000.0f));
    EXPECT_EQ(data.cachedRate, 48000.0f);
    // The adopted kernel is the one the block would have computed.
    DelayNetDecimator expected;
    DelayNet::buildDecimator(expected, data.cachedRatio, 48000.0f);
    EXPECT_EQ(std::memcmp(expected.taps, data.kernelATaps, sizeof expected.taps), 0);
    EXPECT_EQ(std::memcmp(expected.kernel, data.kernelA, sizeof expected.kernel), 0);
}

}  // namespace
