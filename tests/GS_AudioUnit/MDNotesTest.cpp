// The music device's notes and MIDI: the note events it queues, the note counts behind them
// that let Reset release held notes, and how its MIDI handlers differ from the effect's.

#include "tests/GS_AudioUnit/MDTestRig.h"

#include "tests/support/LogCapture.h"

#include <algorithm>
#include <numeric>

namespace gs::test {
namespace {

using Path = HostUnit::Path;
using gs::auhost::startNote;
using gs::auhost::stopNote;

// Empty fixture over MDTest, so these tests share its device setup and naming.
class MDNotesTest : public MDTest {};

// Adds up every per-key count in the channel's row of noteCounts, starting from int 0. The tests
// compare this sum with channelNoteCounts to check that the two tallies agree.
std::int32_t countsOfChannel(const GlimmersetMD& unit, int channel)
{
    return std::accumulate(std::begin(unit.noteCounts[channel]), std::end(unit.noteCounts[channel]), 0);
}

// True only when, for each of the kMidiChannels channels, both the channel total and the sum of
// its key counts are zero.
bool allCountsZero(const GlimmersetMD& unit)
{
    for (int channel = 0; channel < GlimmersetMD::kMidiChannels; ++channel) {
        if (unit.channelNoteCounts[channel] != 0 || countsOfChannel(unit, channel) != 0) return false;
    }
    return true;
}

TEST_F(MDNotesTest, HeldNotesAreReleasedByReset)
{
    // Each path opens its own host, so the same steps and expectations are checked once through
    // the factory calls and once through the entry calls.
    for (const Path path : {Path::Factory, Path::Entry}) {
        auto host = openDevice(path);
        ASSERT_EQ(prepareDevice(*host), noErr);
        GlimmersetMD& unit = deviceOf(*host);
        NoteInstanceID id = 0;
        // Starts key 60 on channel 3 at velocity 100 with offset 12. The id handed back is the
        // pitch itself.
        ASSERT_EQ(startNote(*host, path, 3, 60.0f, 100.0f, 12, &id), noErr);
        EXPECT_EQ(id, 60u);
        // A second start of the same key is not merged with the first: key 60 and channel 3 both
        // count 2.
        ASSERT_EQ(startNote(*host, path, 3, 60.0f, 90.0f), noErr);
        EXPECT_EQ(unit.noteCounts[3][60], 2);
        EXPECT_EQ(unit.channelNoteCounts[3], 2);

        // Reset queues one release for each count held. Events 0 and 1 are the two starts; events
        // 2 and 3 release key 60 on channel 3, with velocity 0 and timestamp 0.
        ASSERT_EQ(host->reset(), noErr);
        const std::vector<QueuedEvent> notes = noteEvents(*host);
        ASSERT_EQ(notes.size(), 4u);
        EXPECT_EQ(notes[0].field2, 100.0f);
        EXPECT_EQ(notes[0].timestamp, 12);
        for (std::size_t k = 2; k < 4; ++k) {
            EXPECT_EQ(notes[k].id, 3);
            EXPECT_EQ(notes[k].field1, 60.0f);
            EXPECT_EQ(notes[k].field2, 0.0f);
            EXPECT_EQ(notes[k].timestamp, 0);
        }
        // The releases also clear the counts, so after Reset nothing is left to release.
        EXPECT_TRUE(allCountsZero(unit));
    }
}

// How each note call queues its event and moves the counts of channel 3. Pitches and note ids
// outside 0 ... 127 are queued but never counted (nor written past the count table).
TEST_F(MDNotesTest, NoteCallsQueueAndCount)
{
    // One call of a case. The pitch field doubles as the note id for Stop and as the MIDI key for
    // Midi.
    struct Step {
        enum Kind { Start, Stop, Midi } kind;
        MusicDeviceGroupID group;
        float pitch;      // Start: the pitch; Stop: the note id; Midi: the key
        float velocity;   // Start and Midi
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<std::pair<int, int>> counts;  // key and its count on channel 3
        std::int32_t channelCount;
        std::vector<float> queuedKeys;            // field1 of every queued note event
    };
    // Stops never push a count below zero. A fractional pitch is counted under its truncated key
    // but queued as given. Group 19 counts on channel 3, as 19 modulo 16 does. A stop id of 316
    // lowers key 60, the low byte of 316; 200 has no such key and is left uncounted.
    const Case cases[] = {
        {"note on", {{Step::Midi, 3, 60, 100}}, {{60, 1}}, 1, {60}},
        {"note on, velocity 0 ends it", {{Step::Midi, 3, 60, 100}, {Step::Midi, 3, 60, 0}}, {{60, 0}}, 0, {60, 60}},
        {"stop without start", {{Step::Stop, 3, 60, 0}}, {{60, 0}}, 0, {60}},
        {"stop of another key keeps the count",
         {{Step::Start, 3, 60, 100}, {Step::Stop, 3, 61, 0}}, {{60, 1}, {61, 0}}, 1, {60, 61}},
        {"fractional pitch counts its key", {{Step::Start, 3, 60.7f, 100}}, {{60, 1}}, 1, {60.7f}},
        {"group 19 is channel 3", {{Step::Start, 19, 64, 100}}, {{64, 1}}, 1, {64}},
        {"pitch above the keys", {{Step::Start, 3, 130.5f, 100}}, {}, 0, {130.5f}},
        {"negative pitch", {{Step::Start, 3, -1.0f, 100}}, {}, 0, {-1.0f}},
        {"note id above the keys", {{Step::Start, 3, 72, 100}, {Step::Stop, 3, 200, 0}}, {{72, 1}}, 1, {72, 200}},
        {"note id 316 is key 60", {{Step::Start, 3, 60, 100}, {Step::Stop, 3, 316, 0}}, {{60, 0}}, 0, {60, 60}},
    };
    // A fresh host for each case, so every case starts with all counts at zero.
    for (const Case& c : cases) {
        auto host = openDevice();
        ASSERT_EQ(prepareDevice(*host), noErr);
        GlimmersetMD& unit = deviceOf(*host);
        for (const Step& step : c.steps) {
            switch (step.kind) {
            case Step::Start:
                ASSERT_EQ(startNote(*host, Path::Factory, step.group, step.pitch, step.velocity), noErr) << c.what;
                break;
            case Step::Stop:
                // The float doubles as the note id; the cast truncates it, e.g. 316.0 becomes id
                // 316.
                ASSERT_EQ(stopNote(*host, Path::Factory, step.group, static_cast<NoteInstanceID>(step.pitch)), noErr);
                break;
            case Step::Midi:
                // 0x90 is the MIDI note-on status and the group supplies the channel nibble, e.g.
                // group 3 gives 0x93. A velocity of 0 ends the note, as the second case shows.
                ASSERT_EQ(host->midiEvent(0x90 | step.group, static_cast<UInt32>(step.pitch), static_cast<UInt32>(step.velocity), 0),
                          noErr);
                break;
            }
        }
        // Only the listed keys are checked here; the channel total and the row sum checked next
        // cover the rest.
        for (const auto& [key, count] : c.counts) EXPECT_EQ(unit.noteCounts[3][key], count) << c.what << " key " << key;
        EXPECT_EQ(unit.channelNoteCounts[3], c.channelCount) << c.what;
        EXPECT_EQ(countsOfChannel(unit, 3), c.channelCount) << c.what;
        std::vector<float> queued;
        // Every queued note event carries channel 3 as its id, including those of group 19.
        for (const QueuedEvent& event : noteEvents(*host)) {
            EXPECT_EQ(event.id, 3) << c.what;
            queued.push_back(event.field1);
        }
        EXPECT_EQ(queued, c.queuedKeys) << c.what;
    }
}

// Counts saturate instead of wrapping. At 0xFFFF (65535), a start leaves both counts unchanged,
// while a stop still lowers them to 0xFFFE.
TEST_F(MDNotesTest, ACountStopsAtItsLimit)
{
    auto host = openDevice();
    ASSERT_EQ(prepareDevice(*host), noErr);
    GlimmersetMD& unit = deviceOf(*host);
    // Written directly, since reaching the limit through calls would take 65535 starts.
    unit.noteCounts[3][60] = 0xFFFF;
    unit.channelNoteCounts[3] = 0xFFFF;
    ASSERT_EQ(startNote(*host, Path::Factory, 3, 60.0f, 100.0f), noErr);
    EXPECT_EQ(unit.noteCounts[3][60], 0xFFFF);
    EXPECT_EQ(unit.channelNoteCounts[3], 0xFFFF);
    ASSERT_EQ(stopNote(*host, Path::Factory, 3, 60), noErr);
    EXPECT_EQ(unit.noteCounts[3][60], 0xFFFE);
    EXPECT_EQ(unit.channelNoteCounts[3], 0xFFFE);
}

// When a channel total and its key counts disagree, Reset fails an assertion. EXPECT_DEATH runs
// the call in a child process, so the test itself survives.
TEST_F(MDNotesTest, ResetStopsOnCountsThatDisagree)
{
    auto host = openDevice();
    ASSERT_EQ(prepareDevice(*host), noErr);
    GlimmersetMD& unit = deviceOf(*host);
    // Channel 5 claims one note while all of its key counts are zero.
    unit.channelNoteCounts[5] = 1;
    EXPECT_DEATH(unit.Reset(kAudioUnitScope_Global, 0),
                 "Assert failed at GS_AudioUnit/GlimmersetAU_MD line 374: \"GlimmersetMD::Reset mismatches left Over "
                 "Notes in channels\"");
}

// Controller 120 (All Sound Off) on channel 3 releases every key of that channel, clears its
// counts and resets the engine once, leaving other channels alone.
TEST_F(MDNotesTest, AllSoundOffReleasesTheChannelAndResetsTheEngine)
{
    auto host = openDevice();
    ASSERT_EQ(prepareDevice(*host), noErr);
    GlimmersetMD& unit = deviceOf(*host);
    MDSpyEngine& spy = mdSpyOf(*host);
    // Two notes on key 60 of channel 3 and one on key 62 of channel 4 (0x94), so there is both
    // something to clear and something to keep.
    ASSERT_EQ(host->midiEvent(0x93, 60, 100, 0), noErr);
    ASSERT_EQ(host->midiEvent(0x93, 60, 100, 0), noErr);
    ASSERT_EQ(host->midiEvent(0x94, 62, 100, 0), noErr);
    // Events and reset count are taken here so that only what the handler adds is measured.
    spy.events.clear();
    const std::int32_t resets = spy.resets;

    const std::string log = captureLog([&] { ASSERT_EQ(host->midiEvent(0xB3, 120, 0, 0), noErr); });
    EXPECT_NE(log.find("NOLT HandleAllSoundOff"), std::string::npos) << log;
    // 129 = one release for each key 0 to 127, whether held or not, plus one closing event of type
    // 6.
    ASSERT_EQ(spy.events.size(), 129u);
    for (std::size_t key = 0; key < 128; ++key) {
        const QueuedEvent& event = spy.events[key];
        EXPECT_EQ(event.type, 0);
        EXPECT_EQ(event.id, 3);
        EXPECT_EQ(event.field1, static_cast<float>(key));
        EXPECT_EQ(event.field2, 0.0f);
    }
    const QueuedEvent& allOff = spy.events.back();
    EXPECT_EQ(allOff.type, 6);
    EXPECT_EQ(allOff.id, 0);
    EXPECT_EQ(allOff.field1, 0.0f);
    EXPECT_EQ(allOff.field2, 0.0f);
    EXPECT_EQ(allOff.timestamp, 0);
    EXPECT_EQ(spy.resets, resets + 1);
    EXPECT_EQ(unit.channelNoteCounts[3], 0);
    EXPECT_EQ(countsOfChannel(unit, 3), 0);
    // Other channels keep their notes.
    EXPECT_EQ(unit.noteCounts[4][62], 1);
    EXPECT_EQ(unit.channelNoteCounts[4], 1);
}

// Compared with All Sound Off, All Notes Off sends a single event, keeps the counts and skips the
// engine reset. Controllers are passed through rather than handled.
TEST_F(MDNotesTest, MidiHandlersOfTheMusicDevice)
{
    auto host = openDevice();
    ASSERT_EQ(prepareDevice(*host), noErr);
    MDSpyEngine& spy = mdSpyOf(*host);
    // A note held on key 48 of channel 2 shows that the counts survive controller 123.
    ASSERT_EQ(host->midiEvent(0x92, 48, 100, 0), noErr);
    spy.events.clear();

    // All notes off: one event, counts kept, no engine reset.
    const std::int32_t resets = spy.resets;
    ASSERT_EQ(host->midiEvent(0xB2, 123, 0, 0), noErr);
    ASSERT_EQ(spy.events.size(), 1u);
    EXPECT_EQ(spy.events[0].type, 6);
    EXPECT_EQ(spy.resets, resets);
    EXPECT_EQ(deviceOf(*host).noteCounts[2][48], 1);

    // Every controller, the sustain pedal included, goes to the engine with the host's offset.
    spy.events.clear();
    // Each recorded controller is channel, number, value and the host's offset; number 64, the
    // sustain pedal, is not treated apart.
    ASSERT_EQ(host->midiEvent(0xB2, 64, 127, 17), noErr);
    ASSERT_EQ(host->midiEvent(0xB5, 1, 40, 5), noErr);
    const std::vector<std::array<std::int32_t, 4>> controllers{{2, 64, 127, 17}, {5, 1, 40, 5}};
    EXPECT_EQ(spy.controllers, controllers);

    // Pitch wheel, channel and key pressure as the effect.
    spy.events.clear();
    // Pitch wheel on channel 1 with LSB 0 and MSB 64, i.e. 64 × 128 = 8192, the centre of the
    // 14-bit range. It arrives as field2 0.0.
    ASSERT_EQ(host->midiEvent(0xE1, 0, 64, 3), noErr);
    ASSERT_EQ(host->midiEvent(0xD1, 127, 0, 4), noErr);
    // Key pressure on key 60 keeps the host's offset 5 as its timestamp.
    ASSERT_EQ(host->midiEvent(0xA1, 60, 127, 5), noErr);
    ASSERT_EQ(spy.events.size(), 3u);
    EXPECT_EQ(spy.events[0].type, 2);
    EXPECT_EQ(spy.events[0].field2, 0.0f);
    EXPECT_EQ(spy.events[1].type, 4);
    EXPECT_EQ(spy.events[1].field1, -1.0f);
    EXPECT_EQ(spy.events[1].field2, 1.0f);
    EXPECT_EQ(spy.events[2].field1, 60.0f);
    EXPECT_EQ(spy.events[2].timestamp, 5);
}

// No prepareDevice here: a program change is handled before Initialize. The spy reports that
// program 7 exists, and the present preset takes the name shown.
TEST_F(MDNotesTest, ProgramChangeNamesThePresentPreset)
{
    auto host = openDevice();
    MDSpyEngine& spy = mdSpyOf(*host);
    spy.options.programFound = true;
    ASSERT_EQ(host->midiEvent(0xC0, 7, 0, 0), noErr);
    EXPECT_EQ(spy.programs, std::vector<std::int32_t>{7});
    AUPreset preset{};
    ASSERT_EQ(host->read(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, preset), noErr);
    EXPECT_EQ(textOf(preset.presetName), "1:7 Church");
    // The preset name read back is released by the test once checked.
    gs::plat::CFRelease(preset.presetName);
}

// Before Initialize, note starts and SysEx are refused as uninitialized, while prepareInstrument
// already succeeds. Afterwards a start and stop of the same key leave every count at zero.
TEST_F(MDNotesTest, CallsBeforeInitializeAndTheInstrumentCalls)
{
    for (const Path path : {Path::Factory, Path::Entry}) {
        auto host = openDevice(path);
        // Shortest SysEx message: the F0 start byte, one data byte, the F7 end byte.
        const UInt8 sysex[] = {0xF0, 0x7E, 0xF7};
        EXPECT_EQ(startNote(*host, path, 0, 60.0f, 100.0f), kAudioUnitErr_Uninitialized);
        EXPECT_EQ(host->sysEx(sysex, sizeof sysex), kAudioUnitErr_Uninitialized);
        EXPECT_EQ(gs::auhost::prepareInstrument(*host, path, 0), noErr);
        ASSERT_EQ(prepareDevice(*host), noErr);
        EXPECT_EQ(host->sysEx(sysex, sizeof sysex), noErr);
        EXPECT_EQ(startNote(*host, path, 0, 60.0f, 100.0f), noErr);
        EXPECT_EQ(stopNote(*host, path, 0, 60), noErr);
        EXPECT_EQ(gs::auhost::releaseInstrument(*host, path, 0), noErr);
        EXPECT_TRUE(allCountsZero(deviceOf(*host)));
    }
}

}  // namespace
}  // namespace gs::test
