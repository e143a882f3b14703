// MIDI from the host: each message becomes the engine event, controller call or program
// change it stands for.

#include "tests/GS_AudioUnit/AUTestRig.h"

namespace gs::test {
namespace {

// Adds nothing to AUTest; every test here works through its helpers open, spyOf, unitOf, prepare
// and rigOptions.
class AUMidiTest : public AUTest {};

TEST_F(AUMidiTest, MessagesBecomeEngineEvents)
{
    // Each row: status, data bytes and offset -> the one event queued.
    struct Case {
        const char* what;
        UInt32 status;
        UInt32 data1;
        UInt32 data2;
        UInt32 offset;
        // Expected event in the order the loop checks it: type, id, field1, field2, timestamp.
        QueuedEvent event;
    };
    // Worked rows: the low nibble of the status is the id, so 0x92 gives 2 and 0x8F gives 15. A
    // note off keeps the key but drops its velocity 40 to 0. The pitch wheel joins data2*128+data1
    // and scales it around 8192: 64*128 gives 0, 0 gives -1, and 127*128+127 gives 8191/8192.
    // Pressure turns 127 into 1.0.
    const Case cases[] = {
        {"note on", 0x92, 60, 100, 10, {0, 2, 60.0f, 100.0f, 10}},
        {"note on, velocity 0", 0x90, 60, 0, 3, {0, 0, 60.0f, 0.0f, 3}},
        {"note off", 0x8F, 61, 40, 7, {0, 15, 61.0f, 0.0f, 7}},
        {"pitch wheel centre", 0xE0, 0, 64, 0, {2, 0, 0.0f, 0.0f, 0}},
        {"pitch wheel bottom", 0xE1, 0, 0, 5, {2, 1, 0.0f, -1.0f, 5}},
        {"pitch wheel top", 0xE0, 127, 127, 0, {2, 0, 0.0f, 8191.0f / 8192.0f, 0}},
        {"sustain", 0xB0, 64, 127, 33, {8, 0, 64.0f, 127.0f, 33}},
        {"channel pressure", 0xD4, 127, 0, 2, {4, 4, -1.0f, 1.0f, 2}},
        {"key pressure", 0xA3, 60, 127, 9, {4, 3, 60.0f, 1.0f, 9}},
    };
    // Each row opens its own host, so events left by an earlier row cannot satisfy the size check
    // below.
    for (const Case& c : cases) {
        auto host = open();
        SpyEngine& engine = spyOf(*host);
        ASSERT_EQ(host->midiEvent(c.status, c.data1, c.data2, c.offset), noErr) << c.what;
        ASSERT_EQ(engine.events.size(), 1u) << c.what;
        const QueuedEvent& e = engine.events[0];
        EXPECT_EQ(e.type, c.event.type) << c.what;
        EXPECT_EQ(e.id, c.event.id) << c.what;
        EXPECT_FLOAT_EQ(e.field1, c.event.field1) << c.what;
        EXPECT_FLOAT_EQ(e.field2, c.event.field2) << c.what;
        EXPECT_EQ(e.timestamp, c.event.timestamp) << c.what;
        // Even sustain (controller 64) comes out as a queued event of type 8, never as a
        // controller call.
        EXPECT_TRUE(engine.controllers.empty()) << c.what;
    }
}

TEST_F(AUMidiTest, ControllersNotesOffAndTheRest)
{
    auto host = open();
    SpyEngine& engine = spyOf(*host);
    // A controller other than sustain goes to the engine's handling at offset 0.
    ASSERT_EQ(host->midiEvent(0xB1, 1, 90, 55), noErr);
    ASSERT_EQ(engine.controllers.size(), 1u);
    // The offset 55 given above does not reach the controller record; its last entry is 0.
    EXPECT_EQ(engine.controllers[0], (std::array<std::int32_t, 4>{1, 1, 90, 0}));
    // Cleared so the count below sees only what all notes off queues.
    engine.events.clear();

    // All notes off: a note off for every key of the channel.
    ASSERT_EQ(host->midiEvent(0xB5, 123, 0, 12), noErr);
    // One event per key 0..127, all on channel 5 from status 0xB5, each timestamped 0 although the
    // message carried offset 12.
    ASSERT_EQ(engine.events.size(), 128u);
    for (std::size_t key = 0; key < 128; ++key) {
        EXPECT_EQ(engine.events[key].type, 0);
        EXPECT_EQ(engine.events[key].id, 5);
        EXPECT_EQ(engine.events[key].field1, static_cast<float>(key));
        EXPECT_EQ(engine.events[key].field2, 0.0f);
        EXPECT_EQ(engine.events[key].timestamp, 0);
    }
    // All sound off and reset all controllers do nothing.
    engine.events.clear();
    ASSERT_EQ(host->midiEvent(0xB0, 120, 0, 0), noErr);
    ASSERT_EQ(host->midiEvent(0xB0, 121, 0, 0), noErr);
    EXPECT_TRUE(engine.events.empty());
    // The single entry is the controller from the start of this test; 120 and 121 added none.
    EXPECT_EQ(engine.controllers.size(), 1u);  // nor are they controllers to handle

    // System exclusive: refused before Initialize, ignored after.
    const UInt8 bytes[] = {0xF0, 0x01, 0xF7};
    EXPECT_EQ(host->sysEx(bytes, sizeof bytes), kAudioUnitErr_Uninitialized);
    // After prepare the same bytes that were refused answer noErr.
    ASSERT_EQ(prepare(*host), noErr);
    EXPECT_EQ(host->sysEx(bytes, sizeof bytes), noErr);
}

TEST_F(AUMidiTest, NoteCallsWriteTheNoteId)
{
    auto host = open();
    GlimmersetAU& unit = unitOf(*host);
    SpyEngine& engine = spyOf(*host);
    // Each row: the pitch -> the note id.
    const std::pair<float, NoteInstanceID> cases[] = {{61.7f, 61}, {0.0f, 0}, {-3.0f, 0}, {130.5f, 130}};
    for (const auto& [pitch, id] : cases) {
        // Starts at 999 so a StartNote that never wrote the id would fail the check.
        NoteInstanceID note = 999;
        // Two arguments, pitch and velocity 90, with no extra controls.
        MusicDeviceNoteParams params{2, pitch, 90.0f, {}};
        EXPECT_EQ(unit.StartNote(0, 17, &note, 4, params), noErr);
        EXPECT_EQ(note, id) << pitch;
        // The queued event's id is 1 in every row, while field1 keeps the pitch unrounded.
        EXPECT_EQ(engine.events.back().id, 1);
        EXPECT_EQ(engine.events.back().field1, pitch);
    }
    // Group 3, note 300, offset 8; the note id is masked to 8 bits before it becomes the event's
    // key.
    EXPECT_EQ(unit.StopNote(3, 300, 8), noErr);
    EXPECT_EQ(engine.events.back().field1, 44.0f);  // 300 AND 255
    EXPECT_EQ(engine.events.back().field2, 0.0f);
}

TEST_F(AUMidiTest, ProgramChangeNamesThePresetWhenAProgramIsFound)
{
    for (const bool found : {false, true}) {
        // Set before open, since each pass needs a host built with that option.
        rigOptions().programFound = found;
        auto host = open();
        ASSERT_EQ(host->addPropertyListener(kAudioUnitProperty_PresentPreset), noErr);
        ASSERT_EQ(host->addPropertyListener(kAudioUnitProperty_CurrentPreset), noErr);
        ASSERT_EQ(host->midiEvent(0xC0, 5, 0, 0), noErr);
        EXPECT_EQ(spyOf(*host).programs, std::vector<std::int32_t>{5});
        AUPreset preset{};
        ASSERT_EQ(host->read(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, preset), noErr);
        // When a program is found the preset takes the engine's program name and number -1;
        // otherwise it stays "initialize" with number 0.
        EXPECT_EQ(textOf(preset.presetName), found ? "1:7 Church" : "initialize");
        EXPECT_EQ(preset.presetNumber, found ? -1 : 0);
        // The read hands back a name string the caller must release.
        gs::plat::CFRelease(preset.presetName);
        // Two notices, one for each listened preset property, and none when no program was found.
        EXPECT_EQ(host->propertyNotices.size(), found ? 2u : 0u);
    }
}

}  // namespace
}  // namespace gs::test
