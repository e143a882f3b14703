// The stop watch (ring of 200 slots of 64 samples, load, partner chains, its messages) on the
// settable clock, and the stand-alone parameters module.

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_StandAloneParams.h"
#include "GlimmersetFrame/GS_StopWatch.h"
#include "platform/machine/MonotonicClock.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <numeric>
#include <string>

namespace {

using gs::test::captureLog;

std::uint64_t gNow = 0;
std::uint64_t fakeClock() noexcept { return gNow; }

constexpr std::uint64_t kMillisecond = 1000000;

class StopWatchTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Starting the fake clock at 5 ms gives a non-zero time, so the constructor's read of the
        // clock shows up in startTime, which is checked against 5 ms below.
        gNow = 5 * kMillisecond;
        // Each watch in these tests reads gNow through fakeClock, so time moves only when a test
        // adds to gNow.
        gs::plat::setClockSource(&fakeClock);
    }
    // Undoes the clock source installed in SetUp, so the fake clock stays confined to this
    // fixture.
    void TearDown() override { gs::plat::setClockSource(nullptr); }

    // One measurement of `duration` clock units over `samples` samples.
    static void measureOnce(GS_StopWatch* watch, std::uint64_t duration, std::uint64_t samples,
                            double sampleRate = 48000.0)
    {
        // Only the stop call carries the sample count; the start passes 0 and just records the
        // start time.
        GS_StopWatch::measure(watch, GS_StopWatch::kModeStart, 0, sampleRate);
        gNow += duration;
        GS_StopWatch::measure(watch, GS_StopWatch::kModeStop, samples, sampleRate);
    }

    // Both sums equal the totals of their slots.
    static void expectSumsMatchSlots(const GS_StopWatch& watch)
    {
        // The sums are kept as the ring turns, so recomputing them from all 200 slots checks that
        // every slot left behind was taken back out.
        EXPECT_EQ(watch.durationSum, std::accumulate(std::begin(watch.durations), std::end(watch.durations),
                                                     std::uint64_t{0}));
        EXPECT_EQ(watch.sampleSum, std::accumulate(std::begin(watch.sampleCounts), std::end(watch.sampleCounts),
                                                   std::uint64_t{0}));
    }

    // The engine's 2 reappears as the watches' channel count.
    GS_AudioMan engine{nullptr, 2};
};

TEST_F(StopWatchTest, NewWatchIsIdleWithItsRingCleared)
{
    GS_StopWatch watch(&engine, "watch: watch");
    EXPECT_STREQ(watch.getName(), "watch: watch");
    EXPECT_EQ(watch.mode, GS_StopWatch::kModeStart);
    EXPECT_EQ(watch.partner, nullptr);
    EXPECT_FALSE(watch.running);
    EXPECT_EQ(watch.startTime.load(), 5 * kMillisecond);
    EXPECT_EQ(watch.channels, 2);
    EXPECT_EQ(watch.typeMask & GS_AudioObject::kTypeMultichannel, GS_AudioObject::kTypeMultichannel);
    EXPECT_EQ(watch.getVoiceStateSize(), 0);
    EXPECT_EQ(watch.getParameterBlockSize(), 0);
    EXPECT_EQ(watch.parameterCount, 0);
    EXPECT_EQ(watch.setUpProcessing(nullptr), 0);
    EXPECT_EQ(watch.ringIndex, 0);
    EXPECT_EQ(watch.durationSum, 0u);
    EXPECT_EQ(watch.sampleSum, 0u);
    EXPECT_EQ(watch.lastInChain(), &watch);
}

TEST_F(StopWatchTest, EveryStarted64SamplesAdvanceTheRingBySlot)
{
    // Ring steps for the sample count of one block.
    struct Case {
        std::uint64_t samples;
        std::int32_t steps;
    };
    // The ring moves one slot per started 64 samples, rounding up: 65 gives 2 steps, 129 gives 3,
    // and 0 gives none. Starting at 197 forces a wrap, for example 197 + 8 = 205, which lands on
    // slot 5.
    const Case cases[] = {{0, 0}, {1, 1}, {64, 1}, {65, 2}, {128, 2}, {129, 3}, {512, 8}};
    for (const Case& c : cases) {
        GS_StopWatch watch(&engine, "watch: watch");
        watch.ringIndex = 197;
        measureOnce(&watch, kMillisecond, c.samples);
        EXPECT_EQ(watch.ringIndex, (197 + c.steps) % 200) << c.samples;
        // The block's duration lands in the slot the index moved to, not in the one it left.
        EXPECT_EQ(watch.durations[watch.ringIndex], kMillisecond) << c.samples;
        EXPECT_EQ(watch.sampleCounts[watch.ringIndex], c.samples) << c.samples;
        expectSumsMatchSlots(watch);
    }
}

TEST_F(StopWatchTest, LoadIsPercentOfRealTime)
{
    GS_StopWatch watch(&engine, "watch: watch");
    // 1 ms for 64 samples at 48 kHz (1.333 ms of audio).
    measureOnce(&watch, kMillisecond, 64);
    // The load is measured time over audio time times 100. Here 64 samples at 48 kHz last 1.333
    // ms, and 1 ms / 1.333 ms = 75 %.
    EXPECT_DOUBLE_EQ(watch.load, 75.0);
    EXPECT_DOUBLE_EQ(watch.maxLoad, 75.0);
    // Then 0.5 ms for the next 64: the average of both slots.
    measureOnce(&watch, kMillisecond / 2, 64);
    // The load averages over the whole window: 1.5 ms over 128 samples (2.667 ms) gives 56.25 %,
    // while maxLoad keeps the earlier 75.
    EXPECT_DOUBLE_EQ(watch.load, 56.25);
    EXPECT_DOUBLE_EQ(watch.maxLoad, 75.0);
}

TEST_F(StopWatchTest, TheWindowIsTheLast200Slots)
{
    GS_StopWatch watch(&engine, "watch: watch");
    measureOnce(&watch, 10 * kMillisecond, 64);
    for (int i = 0; i < 199; ++i) measureOnce(&watch, kMillisecond, 64);
    // That is 10 ms from the first measurement plus 199 × 1 ms.
    EXPECT_EQ(watch.durationSum, 209 * kMillisecond);
    // The 201st measurement pushes the first one out of both sums.
    measureOnce(&watch, kMillisecond, 64);
    // The 10 ms slot is dropped, which leaves 200 × 1 ms over 200 × 64 samples, again 75 %.
    EXPECT_EQ(watch.durationSum, 200 * kMillisecond);
    EXPECT_EQ(watch.sampleSum, 200u * 64u);
    EXPECT_DOUBLE_EQ(watch.load, 75.0);
    expectSumsMatchSlots(watch);
}

TEST_F(StopWatchTest, ABlockLongerThanTheRingClearsItOnce)
{
    GS_StopWatch watch(&engine, "watch: watch");
    for (int i = 0; i < 10; ++i) measureOnce(&watch, kMillisecond, 64);
    const std::int32_t before = watch.ringIndex;
    // That is 15,625,000,000 slots, many times the ring's 200.
    const std::uint64_t samples = 1000000000000ull;  // far more slots than the ring has
    measureOnce(&watch, 3 * kMillisecond, samples);
    // Ten blocks of 64 leave the index at 10. Since 15,625,000,000 is a multiple of 200, the index
    // comes back to 10.
    EXPECT_EQ(watch.ringIndex, static_cast<std::int32_t>((before + samples / 64) % 200));
    // Only this block is left in the sums; all older slots were cleared.
    EXPECT_EQ(watch.durationSum, 3 * kMillisecond);
    EXPECT_EQ(watch.sampleSum, samples);
    expectSumsMatchSlots(watch);
}

TEST_F(StopWatchTest, AStopWithoutSamplesKeepsTheLoad)
{
    GS_StopWatch watch(&engine, "watch: watch");
    measureOnce(&watch, kMillisecond, 0);
    // With no samples the duration is still stored in the current slot, but the ring doesn't
    // advance and no load is worked out.
    EXPECT_EQ(watch.durations[0], kMillisecond);
    EXPECT_EQ(watch.load, 0.0);
    EXPECT_EQ(watch.ringIndex, 0);
}

TEST_F(StopWatchTest, StartingARunningOrStoppingAnIdleWatchIsLoggedAndChangesNothing)
{
    GS_StopWatch watch(&engine, "watch: watch");
    // A stop on a watch that is not running only writes the message; the ring and the sums stay as
    // they were.
    std::string log = captureLog([&] { GS_StopWatch::measure(&watch, GS_StopWatch::kModeStop, 64, 48000.0); });
    EXPECT_EQ(log, "StopWatch watch: watch stopped while idle\n");
    EXPECT_EQ(watch.ringIndex, 0);
    EXPECT_EQ(watch.sampleSum, 0u);

    GS_StopWatch::measure(&watch, GS_StopWatch::kModeStart, 0, 48000.0);
    const std::uint64_t started = watch.startTime;
    gNow += kMillisecond;
    // A second start is refused, so the first start time survives, even though the clock moved 1
    // ms.
    log = captureLog([&] { GS_StopWatch::measure(&watch, GS_StopWatch::kModeStart, 0, 48000.0); });
    EXPECT_EQ(log, "StopWatch watch: watch started while running\n");
    EXPECT_EQ(watch.startTime.load(), started);
    EXPECT_TRUE(watch.running);

    // Other modes and a missing watch do nothing.
    log = captureLog([&] {
        // Mode 2 is neither start nor stop, and a null watch is ignored; neither one writes to the
        // log.
        GS_StopWatch::measure(&watch, 2, 64, 48000.0);
        GS_StopWatch::measure(nullptr, GS_StopWatch::kModeStop, 64, 48000.0);
    });
    EXPECT_EQ(log, "");
    EXPECT_TRUE(watch.running);
}

TEST_F(StopWatchTest, PartnerChainsMeasureTheirLastWatch)
{
    // The chain runs A → B → C, and D also points at B, so both the starter and the stopper end up
    // at C.
    auto last = std::make_unique<GS_StopWatch>(&engine, "C: last");
    auto middle = std::make_unique<GS_StopWatch>(&engine, "B: middle", GS_StopWatch::kModeStart, last.get());
    GS_StopWatch starter(&engine, "A: start", GS_StopWatch::kModeStart, middle.get());
    GS_StopWatch stopper(&engine, "D: stop", GS_StopWatch::kModeStop, middle.get());
    EXPECT_EQ(starter.lastInChain(), last.get());

    GS_HostSyncInfo record{};
    record.sampleRateExact = 48000.0;
    std::int32_t first = 0;
    std::int32_t frames = 4;
    // A start in a chain acts only on the chain's last watch, which is why B and A stay idle.
    starter.processBlock(&first, &frames, nullptr, &record);
    EXPECT_TRUE(last->running);
    EXPECT_FALSE(middle->running);
    EXPECT_FALSE(starter.running);
    gNow += kMillisecond;
    // While the watch runs, elapsed gives the time since the start.
    EXPECT_EQ(starter.lastInChain()->elapsed(gNow), kMillisecond);
    stopper.processBlock(&first, &frames, nullptr, &record);
    EXPECT_FALSE(last->running);
    EXPECT_EQ(last->sampleCounts[last->ringIndex], 64u);  // 4 sub-blocks of 16 samples
    EXPECT_DOUBLE_EQ(last->load, 75.0);
    // The middle watch never measures anything; only C's ring fills.
    EXPECT_EQ(middle->sampleSum, 0u);
    gNow += kMillisecond;
    // Once the watch stops, elapsed keeps returning the stored 1 ms, even though gNow moved
    // another 1 ms.
    EXPECT_EQ(last->elapsed(gNow), kMillisecond);  // the last measurement, not the time since

    // A chain that loops ends after a bounded number of steps.
    last->partner = middle.get();
    // C now points back at B, so following partners would never end; the test only needs
    // lastInChain to return one of the looped watches.
    GS_StopWatch* end = starter.lastInChain();
    EXPECT_TRUE(end == last.get() || end == middle.get());
    // Breaks the loop again before the watches go out of scope.
    last->partner = nullptr;
}

TEST_F(StopWatchTest, DestructorLogsTheHighestLoad)
{
    auto watch = std::make_unique<GS_StopWatch>(&engine, "watch: watch");
    measureOnce(watch.get(), kMillisecond, 64);
    measureOnce(watch.get(), kMillisecond / 10, 64);
    // The second measurement is 0.1 ms over 1.333 ms, which is 7.5 %, so the peak logged on
    // destruction is the first one's 75 %.
    const std::string log = captureLog([&] { watch.reset(); });
    EXPECT_EQ(log, "max CPU @ watch: watch: 75.00\n");
}

// --- stand-alone parameters ------------------------------------------------------------------

TEST(StandAloneParams, ModuleFieldsAndParameterRecords)
{
    GS_AudioMan engine(nullptr, 2);
    GS_StandAloneParams module(&engine);
    // The name is the short ID followed by the class name.
    EXPECT_STREQ(module.getName(), "StdAlne: StandAloneParams");
    EXPECT_STREQ(module.shortID, "StdAlne");
    EXPECT_EQ(module.parameterCount, 2);
    EXPECT_EQ(module.channels, 2);
    EXPECT_EQ(module.typeMask & GS_AudioObject::kTypeMultichannel, GS_AudioObject::kTypeMultichannel);
    EXPECT_EQ(module.getVoiceStateSize(), 4);
    EXPECT_EQ(module.getParameterBlockSize(), 2052);

    // The two shared records.
    struct Case {
        std::int32_t n;
        const char* shortName;
        const char* longName;
        std::int32_t type;
        float maximum;
        float defaultValue;
    };
    const Case cases[] = {{0, "IF", "Audio Interface", 0, 100.0f, 0.0f},
                          {1, "IFList", "Interface List", 1540, 2048.0f, 1.0f}};
    for (const Case& c : cases) {
        const GS_parameter* record = module.getParameterInfo(c.n);
        ASSERT_NE(record, nullptr);
        // Repeated calls return the same pointer, so each record is built only once.
        EXPECT_EQ(record, module.getParameterInfo(c.n)) << "built once";
        EXPECT_STREQ(record->shortName, c.shortName);
        EXPECT_STREQ(record->longName, c.longName);
        EXPECT_STREQ(record->unitText, "");
        EXPECT_EQ(record->type, c.type);
        EXPECT_EQ(record->minValue, 0.0f);
        EXPECT_EQ(record->maxValue, c.maximum);
        EXPECT_EQ(record->defaultValue, c.defaultValue);
        EXPECT_EQ(record->flags, 0x180u);
    }
    // Indexes outside 0 and 1 give null.
    EXPECT_EQ(module.getParameterInfo(2), nullptr);
    EXPECT_EQ(module.getParameterInfo(-1), nullptr);
    const void* names = &module;
    // The pointer is first set to a non-null value, which shows that the call writes null into it.
    EXPECT_EQ(module.getParameterArray(1, &names), 0);
    EXPECT_EQ(names, nullptr);
}

TEST(StandAloneParams, ValuesLiveInTheParameterBlock)
{
    GS_AudioMan engine(nullptr, 2);
    GS_StandAloneParams module(&engine);
    // With no parameter block set, there is nothing to point into.
    EXPECT_EQ(module.getParameterValuePointer(0), nullptr);

    // The buffer is larger than the 2052 bytes that getParameterBlockSize reports, so both value
    // slots and the data fit.
    alignas(16) std::uint8_t block[2064] = {};
    alignas(16) std::int32_t states[2] = {7, 7};
    module.parameterBlock = block;
    module.stateBlock = reinterpret_cast<float*>(states);
    module.channelInstances = 2;
    module.stateSize = 2;
    EXPECT_EQ(module.getParameterValuePointer(0), block);
    // Parameter 1's value sits 4 bytes after parameter 0's.
    EXPECT_EQ(module.getParameterValuePointer(1), block + 4);
    EXPECT_EQ(module.getParameterValuePointer(2), nullptr);
    EXPECT_EQ(module.getParameterData(0), nullptr);
    // Parameter 1 has list text attached, while parameter 0 has none.
    EXPECT_STREQ(static_cast<const char*>(module.getParameterData(1)), "comma separated,list");

    // setUpProcessing zeroes the state words of both channel instances, which is why the 7s are
    // gone.
    EXPECT_EQ(module.setUpProcessing(nullptr), 0);
    EXPECT_EQ(states[0], 0);
    EXPECT_EQ(states[1], 0);

    int context = 0;
    module.setHostContext(&context);
    EXPECT_EQ(module.hostContext, &context);
    // Detaches the stack buffers, so the module holds no pointer to them once this scope ends.
    module.stateBlock = nullptr;
    module.parameterBlock = nullptr;
}

}  // namespace
