/*
 * Drives the engine's MIDI controller handling through the rig's engine and its process-wide
 * assignment map, then reads back queued events, map entries, the assignment file, page state and
 * host notifications. MidiControlTest adds shortcuts to parameter indices and to raw value and
 * range edits, so each case can set the exact start state a mapping rule needs. Learn runs in two
 * steps: a controller arriving with a selection adds entries and only marks the settings pending,
 * and the idle step or shutDown later writes the file. Many cases reuse one map, so they reset
 * entryCount before adding entries.
 */
#include "tests/GlimmersetFrame/MidiControlRig.h"
#include "GlimmersetFrame/GS_EngineParts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::MidiControlFixture;

class MidiControlTest : public MidiControlFixture {
protected:
    std::int32_t range() { return index(gs::test::kRange); }
    std::int32_t integer() { return index(gs::test::kInt); }
    // Assumes the PCore module has a parameter of that name, because the lookup result is
    // dereferenced without a check.
    std::int32_t core(const char* name) { return engine->findParameter("PCore", name)->ParamID; }
    // Sets a continuous parameter's current value without the manager's checks.
    void setRaw(std::int32_t internal, float v) { GS_EngineParts::record(*engine).paraMan->getState()->values[internal] = v; }
    // The assignment code scales controller values against these limits, so a case can pick its
    // own range, for example 0 to 200 to get one encoder tick per unit.
    void setRange(std::int32_t internal, float minimum, float maximum)
    {
        engine->parameterRecord(internal)->minValue = minimum;
        engine->parameterRecord(internal)->maxValue = maximum;
    }
    std::string fileText() { return gs::test::readFile(assignFile()); }
};

// The controller number picks special handling, and the controlA and controlB numbers of the
// parameter manager add events of type 16 and 17 on top of the usual ones.
TEST_F(MidiControlTest, SpecialControllersQueueTheirEvents)
{
    // Guards which controllers become which queued events, with what values, and that bank
    // select, sustain and all-notes-off end the handling.
    struct Event {
        std::int32_t type;
        float field1;
        float field2;
    };
    // controlA and controlB are set before each case; expected lists the queued events in order,
    // with field1 the controller number or a raw value and field2 the value over 127 or raw.
    struct Case {
        std::int32_t controller, value, controlA, controlB;
        std::vector<Event> expected;
    } cases[] = {
        {0, 5, 2, 11, {}},
        {1, 64, 2, 11, {{3, 1.0f, 64 / 127.0f}, {1, 1.0f, 64 / 127.0f}}},
        {64, 100, 2, 11, {{8, 64.0f, 100.0f}}},
        {123, 0, 2, 11, {{6, 123.0f, 0.0f}}},
        {32, 10, 2, 11, {{1, 32.0f, 10 / 127.0f}}},
        {11, 20, 11, 0, {{16, 11.0f, 20 / 127.0f}, {1, 11.0f, 20 / 127.0f}}},
        {11, 20, 2, 11, {{17, 11.0f, 20 / 127.0f}, {1, 11.0f, 20 / 127.0f}}},
        {2, 127, 2, 2, {{16, 2.0f, 1.0f}, {17, 2.0f, 1.0f}, {1, 2.0f, 1.0f}}},
        {64, 1, 64, 0, {{16, 64.0f, 1 / 127.0f}, {8, 64.0f, 1.0f}}},
    };
    for (const Case& c : cases) {
        GS_EngineParts::record(*engine).paraMan->controlA = c.controlA;
        GS_EngineParts::record(*engine).paraMan->controlB = c.controlB;
        // Bank select persists across cases, so every case first sends controller 0 with value 0;
        // only the bank-select case should then leave the bank at 5.
        captureLog([&] { engine->handleMidiController(3, 0, 0, 0); });  // back to bank 0
        engine->events.clear();
        // Channel 3 shows up as each event's id and offset 17 as its timestamp, which is why every
        // queued event is checked against those two numbers.
        const std::string log = captureLog([&] { engine->handleMidiController(3, c.controller, c.value, 17); });
        ASSERT_EQ(engine->events.size(), c.expected.size()) << c.controller;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const gs::test::QueuedEvent& e = engine->events[i];
            EXPECT_EQ(e.type, c.expected[i].type) << c.controller << " #" << i;
            EXPECT_EQ(e.id, 3);
            EXPECT_FLOAT_EQ(e.field1, c.expected[i].field1) << c.controller;
            EXPECT_FLOAT_EQ(e.field2, c.expected[i].field2) << c.controller;
            EXPECT_EQ(e.timestamp, 17);
        }
        if (c.controller == 0) {
            EXPECT_EQ(engine->getMidiBank(), 5);
            EXPECT_NE(log.find("MidiBankSelect 5"), std::string::npos);
        } else {
            EXPECT_EQ(engine->getMidiBank(), 0);
        }
    }

    // A Control A controller still moves its assignments.
    GS_EngineParts::record(*engine).paraMan->controlA = 11;
    // Channel 0, controller 11, normal mode, Continuous7bit; 127 is the top of Range's default
    // span of -12 to 12.
    assign(0, 11, range(), 1, 2);
    captureLog([&] { controller(0, 11, 127); });
    EXPECT_FLOAT_EQ(value(range()), 12.0f);
}

TEST_F(MidiControlTest, LearnWithLearnOffConsumesTheSelectionAndChangesNoFile)
{
    // MidiL set to 0 is the learn-off state: the controller still reaches learn, which logs mode 0
    // and empties the selection, but adds no entry.
    captureLog([&] { engine->setParameterValue(core("MidiL"), false, 0.0f); });
    engine->setSelectedParameter(range());
    const std::string log = captureLog([&] { controller(0, 7, 10); });
    EXPECT_NE(log.find("Midi Learning " + std::to_string(range())), std::string::npos);
    EXPECT_NE(log.find("mode 0"), std::string::npos);
    EXPECT_EQ(map->entryCount, 0);
    EXPECT_EQ(GS_EngineParts::record(*engine).selectedCount, 0);
    EXPECT_EQ(GS_EngineParts::record(*engine).selectedParameters[0], -1);
    // Pending is raised even though nothing was learned; the idle step then clears it without
    // writing, because the map has not changed.
    EXPECT_TRUE(GS_EngineParts::record(*engine).midiSettingsPending.load());
    EXPECT_FALSE(std::filesystem::exists(assignFile()));

    // The engine timer stores what learn changed; nothing is written on the MIDI thread, and
    // a map that did not change is not written at all.
    const std::int32_t writes = MidiAssignMap::writeCounter();
    captureLog([&] { engine->idle(); });
    EXPECT_FALSE(GS_EngineParts::record(*engine).midiSettingsPending.load());
    EXPECT_EQ(MidiAssignMap::writeCounter(), writes);
    EXPECT_FALSE(std::filesystem::exists(assignFile()));
}

TEST_F(MidiControlTest, ALearnJustBeforeCloseIsStoredAtShutDown)
{
    engine->setSelectedParameter(range());
    captureLog([&] { controller(0, 7, 10); });
    ASSERT_TRUE(GS_EngineParts::record(*engine).midiSettingsPending.load());
    // shutDown stores pending settings. The written channel is 1 for MIDI channel 0, because
    // learned entries hold a one-based channel.
    captureLog([&] { engine->shutDown(); });
    EXPECT_FALSE(GS_EngineParts::record(*engine).midiSettingsPending.load());
    EXPECT_NE(fileText().find("1:7=Test:Range, normal, 0, Continuous7bit, No"), std::string::npos) << fileText();
}

// One controller moves the whole selection into the map, one entry per selected parameter, all
// sharing channel, controller, mode and type.
TEST_F(MidiControlTest, LearnAddsOneEntryPerSelectedParameterOnce)
{
    engine->addSelectedParameter(range());
    engine->addSelectedParameter(integer());
    std::string log = captureLog([&] { controller(2, 7, 10); });
    EXPECT_NE(log.find("ch 2, cc 7, page 0, mode 1, type 2, parameter " + std::to_string(range())), std::string::npos)
        << log;
    EXPECT_NE(log.find("updated timestamp for last MIDI learn"), std::string::npos);
    ASSERT_EQ(map->entryCount, 2);
    const std::int32_t parameters[] = {range(), integer()};
    for (std::int32_t i = 0; i < 2; ++i) {
        const MidiAssignEntry& e = map->entries[i];
        // The stored channel is the incoming channel plus one (2 becomes 3), because entry channel
        // 0 matches any channel.
        EXPECT_EQ(e.channel, 3);
        EXPECT_EQ(e.controller, 7);
        EXPECT_EQ(e.parameter, parameters[i]);
        EXPECT_EQ(e.mode, 1);
        EXPECT_EQ(e.controllerType, 2);
        EXPECT_EQ(e.page, 0);
        EXPECT_EQ(e.pageOnly, 0);
        // Learned entries keep textFlag 0, whereas the fixture's assign helper sets 1.
        EXPECT_EQ(e.textFlag, 0);
        EXPECT_EQ(e.accumulator, 0);
    }
    EXPECT_EQ(GS_EngineParts::record(*engine).lastLearnedEntry.parameter, integer());
    EXPECT_EQ(GS_EngineParts::record(*engine).selectedCount, 0);

    engine->addSelectedParameter(range());
    engine->addSelectedParameter(integer());
    // Learning the same controller again is refused because it is already in use, so the map keeps
    // its two entries.
    log = captureLog([&] { controller(2, 7, 10); });
    EXPECT_EQ(map->entryCount, 2);
    EXPECT_NE(log.find("MIDI assign not added because controller is already used"), std::string::npos);

    // Learned entries reach the file through the idle step.
    captureLog([&] { engine->storePendingMidiSettings(); });
    // Each line of the file carries a comment naming the module and parameter after the assignment
    // text.
    EXPECT_NE(fileText().find("\n3:7=Test:Range, normal, 0, Continuous7bit, No //Test Module:Range\n"),
              std::string::npos)
        << fileText();
}

TEST_F(MidiControlTest, LearnTakesTheCurrentPageOnlyWhenThereArePages)
{
    // Guards the learned page: the current page when the map has pages, else 0.
    struct Case {
        bool withPages;
        std::int32_t currentPage;
        std::uint8_t page, pageOnly;
    } cases[] = {{true, 3, 3, 1}, {false, 3, 0, 0}, {true, -1, 0, 0}};
    for (const Case& c : cases) {
        // Clearing both counts lets each case start from an empty map without reading the file
        // again.
        map->entryCount = 0;
        map->pageCount = 0;
        if (c.withPages) addPage(3, "Three", 0, 0);
        GS_EngineParts::record(*engine).currentPage = c.currentPage;
        engine->setSelectedParameter(range());
        captureLog([&] { controller(0, 7, 10); });
        ASSERT_EQ(map->entryCount, 1);
        EXPECT_EQ(map->entries[0].page, c.page);
        EXPECT_EQ(map->entries[0].pageOnly, c.pageOnly);
    }
}

// A learn on controller 1 followed soon by controller 33 (1 + 32) on the same channel turns the
// learned entry into a 14-bit pair, type 3.
TEST_F(MidiControlTest, AControllerRightAfterLearnMakesAFourteenBitPair)
{
    engine->setSelectedParameter(range());
    captureLog([&] { controller(0, 1, 0); });
    ASSERT_EQ(map->entryCount, 1);
    EXPECT_EQ(map->entries[0].controllerType, 2);
    // Clearing pending here shows that the 14-bit change itself raises pending again, so the idle
    // step writes the new type.
    GS_EngineParts::record(*engine).midiSettingsPending = false;

    std::string log = captureLog([&] { controller(0, 33, 0); });
    EXPECT_NE(log.find("checking for 14 bit midi cc!"), std::string::npos);
    EXPECT_NE(log.find("14 bit midi cc detected!"), std::string::npos);
    EXPECT_EQ(map->entries[0].controllerType, 3);
    // A negative lastLearnTime closes the window, so a later controller 33 cannot change the entry
    // again.
    EXPECT_LT(GS_EngineParts::record(*engine).lastLearnTime, 0.0);
    EXPECT_TRUE(GS_EngineParts::record(*engine).midiSettingsPending.load());

    // Controller 1 sets the high 7 bits, controller 33 the low 7 bits of the position.
    auto at = [](std::int32_t position) { return static_cast<float>(-12.0 + 24.0 * position / 16128.0); };
    captureLog([&] { controller(0, 1, 64); });
    EXPECT_NEAR(value(range()), at(64 * 128), 1e-5);
    captureLog([&] { controller(0, 33, 5); });
    EXPECT_NEAR(value(range()), at(64 * 128 + 5), 1e-5);
    captureLog([&] { controller(0, 1, 65); });
    EXPECT_NEAR(value(range()), at(65 * 128 + 5), 1e-5);
}

TEST_F(MidiControlTest, TheFourteenBitWindowClosesAfterTenMilliseconds)
{
    // Guards the window: engine time from rendered sub-blocks; a late or foreign controller
    // leaves the learned entry alone.
    struct Case {
        // The window is measured in engine time from rendered sub-blocks: 27 sub-blocks stay just
        // under 10 ms, while 28 reach the 0.01 s the log reports.
        std::uint64_t subBlocksLater;  // at 44100 Hz, 28 sub-blocks are 10.2 ms
        std::int32_t channel, controller;
        std::uint8_t type;
        const char* log;
    } cases[] = {
        {27, 0, 34, 3, "14 bit midi cc detected!"},
        {28, 0, 34, 2, "stop waiting for 14 bit cc. time passed since last learn 0.01s"},
        {0, 1, 34, 2, ""},   // another channel
        {0, 0, 35, 2, ""},   // not 32 apart
    };
    for (const Case& c : cases) {
        map->entryCount = 0;
        // Sample rate and sub-block count are set per case so that learn records the same start
        // time every time.
        GS_EngineParts::record(*engine).processRecord->sampleRate = 44100.0f;
        GS_EngineParts::record(*engine).processRecord->subBlocksRendered = 1000;
        engine->setSelectedParameter(range());
        captureLog([&] { controller(0, 2, 0); });
        ASSERT_EQ(map->entryCount, 1);
        GS_EngineParts::record(*engine).processRecord->subBlocksRendered += c.subBlocksLater;
        const std::string log = captureLog([&] { engine->handleMidiController(c.channel, c.controller, 0, 0); });
        EXPECT_EQ(map->entries[0].controllerType, c.type) << c.subBlocksLater;
        if (*c.log != '\0') {
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
            EXPECT_LT(GS_EngineParts::record(*engine).lastLearnTime, 0.0);
        } else {
            EXPECT_EQ(log.find("checking for 14 bit"), std::string::npos);
        }
        // Closes any window a non-matching case left open, so every case starts alike.
        GS_EngineParts::record(*engine).lastLearnTime = -1.0;
    }
}

TEST_F(MidiControlTest, LearnIntoAFullMapIsRefused)
{
    // kMaxEntries is the learn limit. The slot at that index is checked afterwards to show that
    // nothing was written past it, and the selection is used up all the same.
    map->entryCount = MidiAssignMap::kMaxEntries;
    engine->setSelectedParameter(range());
    const std::string log = captureLog([&] { controller(0, 7, 1); });
    EXPECT_NE(log.find("error: too many midi assigns. cannot set any more!"), std::string::npos);
    EXPECT_EQ(map->entryCount, MidiAssignMap::kMaxEntries);
    EXPECT_EQ(map->entries[MidiAssignMap::kMaxEntries].controller, 0);
    EXPECT_EQ(GS_EngineParts::record(*engine).selectedCount, 0);
}

TEST_F(MidiControlTest, ABusyMapPostponesLearnWithoutWaiting)
{
    std::promise<void> locked;
    std::promise<void> release;
    // The second thread holds the map's mutex until release, and the promise makes sure the lock
    // is held before the controller arrives.
    std::thread holder([&] {
        std::lock_guard<std::mutex> guard(map->mutex);
        locked.set_value();
        release.get_future().wait();
    });
    locked.get_future().wait();
    engine->setSelectedParameter(range());
    captureLog([&] { controller(0, 7, 1); });
    // With the map busy, learn gives up without blocking: the selection stays, and the next
    // controller after unlock performs the learn.
    EXPECT_EQ(GS_EngineParts::record(*engine).selectedCount, 1);
    EXPECT_EQ(map->entryCount, 0);
    release.set_value();
    holder.join();

    captureLog([&] { controller(0, 7, 1); });
    EXPECT_EQ(GS_EngineParts::record(*engine).selectedCount, 0);
    EXPECT_EQ(map->entryCount, 1);
}

TEST_F(MidiControlTest, AssignmentsMoveTheirParameterInEveryMode)
{
    // Guards the candidate value of each controller type and working mode, the encoder
    // accumulator, the rounding and range rules, and the NaN rule.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    // Each case sends its values from start on a fresh entry at controller 20 and checks the final
    // value and the encoder accumulator it leaves. Encoder64 reads 65 as +1 tick; Encoder127 reads
    // 127 as -1 and values below 64 as upward ticks.
    struct Case {
        const char* what;
        std::uint8_t type, mode;
        float minimum, maximum, start;
        std::vector<std::int32_t> values;
        float expected;
        std::int32_t accumulator;
    } cases[] = {
        {"Encoder64 needs 10 ticks per unit on 0..12", 1, 1, 0, 12, 0, std::vector<std::int32_t>(9, 65), 0, 9},
        {"the tenth tick moves one unit", 1, 1, 0, 12, 0, std::vector<std::int32_t>(10, 65), 1, 0},
        {"Encoder127 keeps the sign of the remainder", 0, 1, 0, 12, 5, {127}, 5, -1},
        {"Encoder127 counts up below 64", 0, 1, 0, 12, 5, std::vector<std::int32_t>(10, 1), 6, 0},
        {"wide ranges take one tick per unit", 1, 1, 0, 200, 10, {70}, 16, 0},
        {"Continuous7bit 0 is the minimum", 2, 1, -12, 12, 3, {0}, -12, 0},
        {"Continuous7bit 63 is the middle", 2, 1, -12, 12, 3, {63}, 0, 0},
        {"Continuous7bit 126 is the maximum", 2, 1, -12, 12, 3, {126}, 12, 0},
        {"Continuous7bit 127 is the maximum", 2, 1, -12, 12, 3, {127}, 12, 0},
        {"integer mode rounds the change", 2, 2, -12, 12, 0, {70}, 1, 0},
        {"fine mode steps encoders by 0.01", 1, 3, 0, 1, 0.5f, {66}, 0.52f, 0},
        {"fine mode sets the low 7 bits", 2, 3, -12, 12, 0, {5}, static_cast<float>(-12.0 + 24.0 * 8069 / 16128), 0},
        {"octaves move by whole octaves", 2, 4, -24, 24, 0, {5}, -24, 0},
        {"octaves reach the top", 2, 4, -24, 24, 0, {127}, 24, 0},
        {"octaves never leave the range", 1, 4, -24, 24, 20, {65}, 20, 0},
        {"semitone encoders step by 0.1", 1, 5, -24, 24, 0, {66}, 0.2f, 0},
        {"semitone faders pick a fraction of the octave", 2, 5, -24, 24, 0, {127}, 5.9f, 0},
        {"semitone faders start at 0.1", 2, 5, -24, 24, 0, {0}, -5.9f, 0},
        {"semitone with Encoder127 only steps", 0, 5, -24, 24, 0, {2}, 0.2f, 0},
        {"mode 0 does nothing", 2, 0, -12, 12, 3, {127}, 3, 0},
        {"modes 8 to 11 do nothing", 2, 9, -12, 12, 3, {127}, 3, 0},
        {"a range of 0 gives position 0", 2, 3, 5, 5, 5, {7}, 5, 0},
        {"a NaN candidate becomes the minimum", 1, 3, -12, 12, nan, {66}, -12, 0},
    };
    for (const Case& c : cases) {
        map->entryCount = 0;
        // The entry is on channel 0 (any channel) and the controller arrives on channel 4, so
        // matching ignores the channel here.
        MidiAssignEntry& entry = assign(0, 20, range(), c.mode, c.type);
        setRange(range(), c.minimum, c.maximum);
        setRaw(range(), c.start);
        captureLog([&] {
            for (std::int32_t v : c.values) controller(4, 20, v);
        });
        // Worked example for fine mode: start 0 on -12 to 12 is position 8064 (63 × 128), and
        // value 5 replaces the low 7 bits, giving 8069.
        EXPECT_NEAR(value(range()), c.expected, 1e-5) << c.what;
        EXPECT_EQ(entry.accumulator, c.accumulator) << c.what;
        // lastMovedParameter follows the assignment even in modes that leave the value unchanged.
        EXPECT_EQ(GS_EngineParts::record(*engine).lastMovedParameter, range()) << c.what;
    }
}

TEST_F(MidiControlTest, ChannelsAndTheLowHalfOfAPair)
{
    // Stored channels are one-based, so entry channel 2 answers MIDI channel 1 and ignores channel
    // 0.
    assign(2, 7, range(), 1, 2);  // MIDI channel 2 only
    setRaw(range(), 0.0f);
    captureLog([&] { controller(0, 7, 127); });
    EXPECT_EQ(value(range()), 0.0f);
    captureLog([&] { controller(1, 7, 127); });
    EXPECT_EQ(value(range()), 12.0f);

    // A 14-bit entry reached by its partner 32 above works on the low 7 bits whatever its mode.
    map->entryCount = 0;
    assign(0, 7, integer(), 1, 3);
    assign(0, 8, range(), 1, 3);
    setRaw(range(), -12.0f);
    // Controller 40 is the partner of the type-3 entry on controller 8 (8 + 32). From -12
    // (position 0), low bits 9 give position 9, whatever the entry's mode.
    captureLog([&] { controller(5, 40, 9); });
    EXPECT_NEAR(value(range()), -12.0 + 24.0 * 9 / 16128, 1e-5);
    EXPECT_EQ(value(integer()), 1.0f);  // its default: controller 40 is not 39
}

TEST_F(MidiControlTest, SelectedModesActOnTheLastMovedParameter)
{
    // Parameter -1 with mode 6 or 7 means the entry acts on lastMovedParameter; with none moved,
    // nothing changes and the host hears nothing.
    assign(0, 21, -1, 6, 2);
    GS_EngineParts::record(*engine).lastMovedParameter = -1;
    captureLog([&] { controller(0, 21, 127); });
    EXPECT_TRUE(host.calls.empty());

    // Mode 6 works as the integer mode on the parameter moved last.
    captureLog([&] { engine->setParameterValue(range(), false, 0.0f); });
    captureLog([&] { controller(0, 21, 70); });
    EXPECT_FLOAT_EQ(value(range()), 1.0f);

    // Mode 7 is fine on a continuous parameter, integer on an integer one.
    map->entryCount = 0;
    assign(0, 21, -1, 7, 2);
    setRaw(range(), 0.0f);
    captureLog([&] { controller(0, 21, 5); });
    EXPECT_NEAR(value(range()), -12.0 + 24.0 * 8069 / 16128, 1e-5);
    captureLog([&] { engine->setParameterValue(integer(), false, 0.0f); });
    // On the integer parameter, mode 7 behaves as integer mode, so 64 from 0 gives 5.
    captureLog([&] { controller(0, 21, 64); });
    EXPECT_FLOAT_EQ(value(integer()), 5.0f);

    // Parameter 0 is a parameter like any other.
    map->entryCount = 0;
    assign(0, 21, -1, 6, 2);
    const std::int32_t first = 0;
    GS_parameter* record = engine->parameterRecord(first);
    ASSERT_NE(record, nullptr);
    // The kind and range checks make sure value 127 must land exactly on maxValue, so index 0 is
    // tried like any other index and is not taken as "no parameter".
    const std::int32_t kind = kindOf(*record);
    ASSERT_TRUE(kind == 0 || kind == 1 || kind == 5) << record->shortName;
    ASSERT_GT(record->maxValue, record->minValue);
    captureLog([&] { engine->setParameterValue(first, false, record->minValue); });
    EXPECT_EQ(GS_EngineParts::record(*engine).lastMovedParameter, first);
    host.calls.clear();
    captureLog([&] { controller(0, 21, 127); });
    EXPECT_FLOAT_EQ(value(first), record->maxValue);
    ASSERT_FALSE(host.calls.empty());
    // The host call is the pair of code 1 and the parameter index, here 0.
    EXPECT_EQ(host.calls.back(), std::make_pair(1, first));
}

TEST_F(MidiControlTest, PagesGateAndSwitchAssignments)
{
    // Arguments after the type are page and pageOnly: the first entry acts only while page 3 is
    // current, while the second switches to page 3 and also moves its own parameter.
    assign(0, 30, range(), 1, 2, 3, 1);  // acts only on page 3
    assign(0, 31, integer(), 1, 2, 3, 0);  // switches to page 3
    GS_EngineParts::record(*engine).currentPage = 2;
    std::string log = captureLog([&] { controller(0, 30, 127); });
    EXPECT_NE(log.find("if page 3 selected - it is 2"), std::string::npos);
    EXPECT_EQ(value(range()), 0.0f);

    captureLog([&] { controller(0, 31, 127); });
    EXPECT_EQ(engine->getCurrentPage(), 3);
    EXPECT_EQ(value(integer()), 10.0f);
    captureLog([&] { controller(0, 30, 127); });
    EXPECT_EQ(value(range()), 12.0f);
}

TEST_F(MidiControlTest, PageModesFollowTheNeighbours)
{
    // Guards page navigation: only non-zero values act, a missing neighbour or page record
    // leads to page 1.
    addPage(1, "One", 0, 2);
    addPage(2, "Two", 1, 0);
    // Mode 13 goes right and mode 12 goes left; value 0 leaves the page unchanged.
    assign(0, 40, -1, 13, 2);
    assign(0, 41, -1, 12, 2);
    struct Case {
        std::int32_t from, controller, value, to;
        const char* log;
    } cases[] = {
        {1, 40, 0, 1, ""},
        {1, 40, 127, 2, "we are at page 'One' going RIGHT to 2"},
        {2, 40, 127, 1, "we are at page 'Two' going RIGHT to 0"},
        {2, 41, 1, 1, "we are at page 'Two' going LEFT to 1"},
        {7, 40, 127, 1, "can't find page 7"},
    };
    for (const Case& c : cases) {
        GS_EngineParts::record(*engine).currentPage = c.from;
        const std::string log = captureLog([&] { controller(0, c.controller, c.value); });
        EXPECT_EQ(engine->getCurrentPage(), c.to) << c.from << " " << c.controller;
        if (*c.log != '\0') {
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
        }
    }
}

TEST_F(MidiControlTest, EveryChangeIsToldToTheHost)
{
    assign(0, 9, range(), 1, 2);
    captureLog([&] { controller(0, 9, 127); });
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0], std::make_pair(1, range()));
    // Setting the same value again gives no host call, because only a change is reported.
    captureLog([&] { controller(0, 9, 127); });  // no change, no call
    EXPECT_EQ(host.calls.size(), 1u);

    engine->setHostCallback(nullptr, nullptr);
    // Without a callback the change is still applied and the missing callback is logged.
    const std::string log = captureLog([&] { controller(0, 9, 0); });
    EXPECT_NE(log.find("No Host-Callback!"), std::string::npos);
    EXPECT_EQ(value(range()), -12.0f);
}

TEST_F(MidiControlTest, RemovingAParametersAssignmentsRewritesTheFile)
{
    assign(1, 1, range(), 1, 2);
    assign(1, 2, range(), 1, 2);
    assign(1, 3, integer(), 1, 2);
    assign(1, 4, range(), 1, 2);
    assign(1, 5, integer(), 1, 2);
    const std::int32_t writes = MidiAssignMap::writeCounter();
    // Removal keeps the remaining entries in their order (controllers 3 and 5), zeroes the freed
    // slots, writes the file once and notifies the host with code 8.
    captureLog([&] { engine->removeMidiAssign(range()); });
    ASSERT_EQ(map->entryCount, 2);
    EXPECT_EQ(map->entries[0].controller, 3);
    EXPECT_EQ(map->entries[1].controller, 5);
    for (std::int32_t i = 2; i < 5; ++i) EXPECT_EQ(map->entries[i].controller, 0) << i;
    EXPECT_EQ(MidiAssignMap::writeCounter(), writes + 1);
    const std::string text = fileText();
    EXPECT_EQ(text.find("Range"), std::string::npos) << text;
    EXPECT_NE(text.find("1:3=Test:Int, normal, 0, Continuous7bit, No"), std::string::npos) << text;
    EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), std::make_pair(8, 0)), host.calls.end());

    captureLog([&] { engine->clearMidiAssigns(); });
    EXPECT_EQ(map->entryCount, 0);
    EXPECT_EQ(MidiAssignMap::writeCounter(), writes + 2);
    // Once cleared, the file holds only its header line and blank lines.
    EXPECT_EQ(fileText(), "// Global MidiCC Map\n\n\n");
}

TEST_F(MidiControlTest, PagesAreFoundByNumber)
{
    addPage(4, "Four", 0, 0);
    // The lookup goes by page number, not by slot: page 4 is in slot 0, and an unknown number
    // gives null and a log line.
    EXPECT_EQ(engine->getMidiPage(4), &map->pages[0]);
    const std::string log = captureLog([&] { EXPECT_EQ(engine->getMidiPage(9), nullptr); });
    EXPECT_NE(log.find("can't find page 9"), std::string::npos);
}

TEST_F(MidiControlTest, TheSelectionHoldsEightParameters)
{
    // Only the first eight additions are kept, so index 7 is the last one; a negative index is
    // ignored and setSelectedParameter replaces the whole selection.
    for (std::int32_t i = 0; i < 10; ++i) engine->addSelectedParameter(i);
    engine->addSelectedParameter(-3);
    EXPECT_EQ(GS_EngineParts::record(*engine).selectedCount, 8);
    EXPECT_EQ(GS_EngineParts::record(*engine).selectedParameters[7], 7);
    engine->setSelectedParameter(5);
    EXPECT_EQ(GS_EngineParts::record(*engine).selectedCount, 1);
    EXPECT_EQ(GS_EngineParts::record(*engine).selectedParameters[0], 5);
    engine->clearSelectedParameters();
    EXPECT_EQ(GS_EngineParts::record(*engine).selectedCount, 0);
}

}  // namespace
