/*
 * Covers the MIDI input path in three layers: GS_MidiEvent's 24-byte stream form, GS_MidiQueue's
 * two halves, and the engine entries that decode raw bytes or take events and put them into the
 * queue. Event mirrors one queue record so whole lists compare with ==, and drain empties the
 * current half into such a list. The queue is filled by enqueue, switched by takeEvents, read
 * between readBegin and readEnd and ordered by sortReadRange; the tests keep that order, and one
 * of them runs writers on other threads alongside the reader. MidiEngine records the handler calls
 * the decoder makes, so parseMidi results can be checked without real handlers.
 */
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_EngineParts.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_MidiEvent.h"
#include "GlimmersetFrame/GS_MidiQueue.h"
#include "platform/runloop/ManualClock.h"
#include "tests/GlimmersetFrame/EngineTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::TestEngine;
namespace ManualClock = gs::plat::ManualClock;

struct Event {
    std::int32_t type, id;
    float field1, field2;
    std::int32_t timestamp;
    // The defaulted comparison checks each field exactly, floats included, so expected values must
    // match bit for bit, as 64.0f / 127.0f does.
    bool operator==(const Event&) const = default;
};

// Lets gtest print Event values when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Event& e)
{
    return out << "{" << e.type << ", " << e.id << ", " << e.field1 << ", " << e.field2 << ", " << e.timestamp << "}";
}

// Everything the queue holds now, in queue order (takes it).
std::vector<Event> drain(GS_MidiQueue& queue)
{
    // takeEvents hands over the half written so far and returns its size; the check then confirms
    // that readBegin and readEnd span that same count.
    const std::int32_t n = queue.takeEvents();
    std::vector<Event> out;
    for (const GS_MidiEvent* e = queue.readBegin(); e != queue.readEnd(); ++e) {
        out.push_back({e->type, e->id, e->field1, e->field2, e->timestamp});
    }
    EXPECT_EQ(static_cast<std::int32_t>(out.size()), n);
    return out;
}

// Gives the value's bytes in memory order; the expected stream is built from these and from lef.
std::string le32(std::int32_t value)
{
    std::string out(4, '\0');
    std::memcpy(out.data(), &value, 4);
    return out;
}

std::string lef(float value)
{
    std::string out(4, '\0');
    std::memcpy(out.data(), &value, 4);
    return out;
}

// ---------------------------------------------------------------------------------------------
// The event record and its 24-byte stream form

TEST(MidiEventStream, WritesTheMarkerAndFiveFieldsLittleEndian)
{
    GS_MidiEvent event(0, 2, 60.0f, 100.0f, 17);
    std::ostringstream out;
    // The stream holds the marker 999 and then type, id, field1, field2 and timestamp, 4 bytes
    // each, 24 bytes in all.
    event.write(out);
    EXPECT_EQ(out.str(), le32(999) + le32(0) + le32(2) + lef(60.0f) + lef(100.0f) + le32(17));
    EXPECT_EQ(event.getSerializedSize(), 24);
}

// read: only a stream that starts with 999 and holds all five fields changes the event.
TEST(MidiEventStream, ReadsOnlyAMarkedCompleteEvent)
{
    const std::string good = le32(999) + le32(0) + le32(2) + lef(60.0f) + lef(100.0f) + le32(17);
    // Each event starts as all 7s, so an unchanged event shows that read did not touch it;
    // consumed is the stream position afterwards.
    struct Case {
        const char* what;
        std::string stream;
        Event expected;
        std::streamoff consumed;
    } cases[] = {
        {"marked event", good, {0, 2, 60.0f, 100.0f, 17}, 24},
        {"wrong marker: nothing read, stream not rewound", le32(998) + good.substr(4), {7, 7, 7.0f, 7.0f, 7}, 4},
        {"stream ends inside the fields", good.substr(0, 23), {7, 7, 7.0f, 7.0f, 7}, -1},
        {"empty stream", "", {7, 7, 7.0f, 7.0f, 7}, -1},
    };
    for (const Case& c : cases) {
        GS_MidiEvent event(7, 7, 7.0f, 7.0f, 7);
        std::istringstream in(c.stream);
        event.read(in);
        EXPECT_EQ((Event{event.type, event.id, event.field1, event.field2, event.timestamp}), c.expected) << c.what;
        EXPECT_EQ(in.tellg(), c.consumed) << c.what;
    }
}

TEST(MidiEventStream, ReadBackOfWrittenEventsIsExact)
{
    std::stringstream stream;
    GS_MidiEvent first(2, 15, 0.0f, -1.0f, 4095);
    // A negative timestamp and a fraction just under 1 show that the bytes round-trip exactly.
    GS_MidiEvent second(17, 0, 11.0f, 8191.0f / 8192.0f, -3);
    first.write(stream);
    second.write(stream);
    GS_MidiEvent a, b;
    a.read(stream);
    b.read(stream);
    EXPECT_EQ((Event{a.type, a.id, a.field1, a.field2, a.timestamp}), (Event{2, 15, 0.0f, -1.0f, 4095}));
    EXPECT_EQ((Event{b.type, b.id, b.field1, b.field2, b.timestamp}), (Event{17, 0, 11.0f, 8191.0f / 8192.0f, -3}));
}

// ---------------------------------------------------------------------------------------------
// The double buffer

TEST(MidiQueue, HandsOverEachHalfOnceAndInArrivalOrder)
{
    GS_MidiQueue queue;
    EXPECT_EQ(queue.takeEvents(), 0);
    EXPECT_EQ(queue.readBegin(), queue.readEnd());

    EXPECT_TRUE(queue.enqueue(0, 1, 60.0f, 100.0f, 5));
    EXPECT_TRUE(queue.enqueue(2, 1, 0.0f, 0.5f, 3));
    // pendingCount counts the half being written, not the half handed to the reader.
    EXPECT_EQ(queue.pendingCount(), 2);
    EXPECT_EQ(drain(queue), (std::vector<Event>{{0, 1, 60.0f, 100.0f, 5}, {2, 1, 0.0f, 0.5f, 3}}));
    EXPECT_EQ(queue.pendingCount(), 0);

    // Events queued while the render works on the read range (its re-queue) go to the other
    // half and leave the range alone.
    EXPECT_TRUE(queue.enqueue(8, 0, 64.0f, 127.0f, 1));
    ASSERT_EQ(queue.takeEvents(), 1);
    GS_MidiEvent* range = queue.readBegin();
    // Once taken, the read range is fixed: a new event goes to the other half, and the next drain
    // returns it.
    EXPECT_TRUE(queue.enqueue(8, 0, 64.0f, 0.0f, 2));
    EXPECT_EQ(range->field2, 127.0f);
    EXPECT_EQ(queue.readSize(), 1);
    EXPECT_EQ(drain(queue), (std::vector<Event>{{8, 0, 64.0f, 0.0f, 2}}));
    EXPECT_EQ(drain(queue), std::vector<Event>{});
}

// A full half refuses further events with two log lines; the room left counts down from 0,
// and the render's hand-over never reads past the half.
TEST(MidiQueue, AFullHalfDropsFurtherEventsWithTheTwoLines)
{
    GS_MidiQueue queue;
    const std::string fill = captureLog([&] {
        for (std::int32_t i = 0; i < GS_MidiQueue::kEventsPerHalf; ++i) {
            ASSERT_TRUE(queue.enqueue(0, 0, static_cast<float>(i % 128), 1.0f, i));
        }
    });
    EXPECT_EQ(fill, "");
    // The first refused event logs room 0 together with the event; the next one logs -1, and
    // pendingCount stays at capacity.
    std::string log = captureLog([&] { EXPECT_FALSE(queue.enqueue(4, 3, -1.0f, 0.5f, 7)); });
    EXPECT_EQ(log, "BAD! difference between write and after-write pointer 0\n"
                   "GS_MidiEvent( type 4, id 3, field1 -1.00, field2 0.50, timestamp 7 ) \n");
    log = captureLog([&] { EXPECT_FALSE(queue.enqueue(0, 0, 1.0f, 1.0f, 1)); });
    EXPECT_NE(log.find("after-write pointer -1\n"), std::string::npos) << log;
    EXPECT_EQ(queue.pendingCount(), GS_MidiQueue::kEventsPerHalf);

    const std::vector<Event> taken = drain(queue);
    ASSERT_EQ(taken.size(), static_cast<std::size_t>(GS_MidiQueue::kEventsPerHalf));
    EXPECT_EQ(taken.back().timestamp, GS_MidiQueue::kEventsPerHalf - 1);
    // Draining makes the other half current, and it is empty, so writing works again.
    EXPECT_TRUE(queue.enqueue(0, 0, 1.0f, 1.0f, 1)) << "the other half is empty again";
}

// Ordering: stable, timestamps compared as unsigned values.
TEST(MidiQueue, SortIsStableAndUnsigned)
{
    struct Case {
        const char* what;
        std::vector<std::int32_t> timestamps;  // the event's id is its arrival number
        std::vector<std::int32_t> expectedIds;
    } cases[] = {
        {"nothing to sort", {}, {}},
        {"one event", {9}, {0}},
        {"equal offsets keep arrival order", {4, 4, 4}, {0, 1, 2}},
        {"mixed, odd count", {5, 1, 5, 0, 1}, {3, 1, 4, 0, 2}},
        {"negative offsets sort after all others", {-1, 3, -2, 0}, {3, 1, 2, 0}},
    };
    for (const Case& c : cases) {
        GS_MidiQueue queue;
        for (std::size_t i = 0; i < c.timestamps.size(); ++i) {
            queue.enqueue(0, static_cast<std::int32_t>(i), 60.0f, 1.0f, c.timestamps[i]);
        }
        queue.takeEvents();
        queue.sortReadRange();
        std::vector<std::int32_t> ids;
        for (const GS_MidiEvent* e = queue.readBegin(); e != queue.readEnd(); ++e) ids.push_back(e->id);
        EXPECT_EQ(ids, c.expectedIds) << c.what;
    }
}

TEST(MidiQueue, SortOfAFullHalfMatchesStableSort)
{
    // The fixed seed makes the timestamps, from 0 to 299, the same on every run; a full half
    // checks that sorting stays stable at capacity.
    std::mt19937 random(7);
    GS_MidiQueue queue;
    std::vector<Event> expected;
    for (std::int32_t i = 0; i < GS_MidiQueue::kEventsPerHalf; ++i) {
        const auto t = static_cast<std::int32_t>(random() % 300);
        queue.enqueue(0, i, 1.0f, 1.0f, t);
        expected.push_back({0, i, 1.0f, 1.0f, t});
    }
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Event& a, const Event& b) { return a.timestamp < b.timestamp; });
    queue.takeEvents();
    queue.sortReadRange();
    std::vector<Event> sorted;
    for (const GS_MidiEvent* e = queue.readBegin(); e != queue.readEnd(); ++e) {
        sorted.push_back({e->type, e->id, e->field1, e->field2, e->timestamp});
    }
    EXPECT_EQ(sorted, expected);
}

// Writers on several threads and a render taking halves meanwhile: every event arrives once,
// whole (its fields agree with each other), in each writer's own order.
TEST(MidiQueue, ConcurrentWritersAndRenderLoseNothing)
{
    constexpr int kWriters = 4;
    constexpr int kPerWriter = 20000;
    GS_MidiQueue queue;
    std::atomic<int> writersDone{0};
    std::atomic<int> lost{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            for (int i = 0; i < kPerWriter; ++i) {
                // Wait while the render is behind, so that no half ever fills (each writer adds
                // at most one event after its look).
                while (queue.pendingCount() >= GS_MidiQueue::kEventsPerHalf - kWriters) std::this_thread::yield();
                if (!queue.enqueue(0, w, static_cast<float>(i), static_cast<float>(i + w), i)) lost.fetch_add(1);
            }
            writersDone.fetch_add(1);
        });
    }
    std::vector<int> next(kWriters, 0);
    bool whole = true;
    bool ordered = true;
    int received = 0;
    // The reader keeps taking halves until all writers are done and nothing is pending, so the
    // last events are also read.
    while (writersDone.load() < kWriters || queue.pendingCount() > 0) {
        queue.takeEvents();
        for (const GS_MidiEvent* e = queue.readBegin(); e != queue.readEnd(); ++e) {
            // Each writer sets field1 to i and field2 to i + w, so a torn record fails this check;
            // timestamp i then has to rise by one per writer id.
            whole = whole && e->id >= 0 && e->id < kWriters && e->field1 == static_cast<float>(e->timestamp) &&
                    e->field2 == static_cast<float>(e->timestamp + e->id);
            if (!whole) break;
            ordered = ordered && e->timestamp == next[static_cast<std::size_t>(e->id)];
            next[static_cast<std::size_t>(e->id)] = e->timestamp + 1;
            ++received;
        }
    }
    for (std::thread& t : writers) t.join();
    EXPECT_EQ(lost.load(), 0);
    EXPECT_TRUE(whole);
    EXPECT_TRUE(ordered);
    EXPECT_EQ(received, kWriters * kPerWriter);
}

// ---------------------------------------------------------------------------------------------
// The engine's MIDI entries

// Records what the decoder hands on to the controller and program handlers.
class MidiEngine : public TestEngine {
public:
    // Records channel, controller, value and offset in place of handling, so decoding can be
    // checked as text.
    void handleMidiController(std::int32_t channel, std::int32_t controller, std::int32_t value,
                              std::int32_t offset) noexcept override
    {
        calls.push_back("controller " + std::to_string(channel) + " " + std::to_string(controller) + " " +
                        std::to_string(value) + " @" + std::to_string(offset));
    }
    bool setMidiProgram(std::int32_t program, char* name) override
    {
        calls.push_back("program " + std::to_string(program) + (name == nullptr ? " no name" : " name"));
        // programFound sets what setMidiProgram returns, which decides whether the host is
        // notified of a new preset.
        return programFound;
    }
    void notifyHost(std::int32_t code, std::int32_t value) override
    {
        calls.push_back("notify " + std::to_string(code) + " " + std::to_string(value));
    }

    std::vector<std::string> calls;
    bool programFound = false;
};

class MidiInputTest : public testing::Test {
protected:
    void SetUp() override
    {
        ManualClock::install();
        captureLog([&] {
            engine = std::make_unique<MidiEngine>();
            engine->engage();
        });
        // Only an engaged engine has a MIDI chain link; without it nothing is queued, as
        // MidiInputWithoutChain shows.
        ASSERT_NE(engine->nextMidiLink, nullptr) << "the main-loop circuit takes MIDI";
    }
    void TearDown() override
    {
        captureLog([&] { engine.reset(); });
        ManualClock::uninstall();
    }

    std::unique_ptr<MidiEngine> engine;
};

// parseMidi: status byte selects, the low nibble is the channel, the answer is the bytes used.
TEST_F(MidiInputTest, ParseMidiDecodesEachStatus)
{
    // The timestamp passed to parseMidi is 9 in every case; consumed is the number of bytes used,
    // and 0 means the status is not handled.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::int32_t consumed;
        std::vector<Event> queued;
        std::vector<std::string> calls;
    } cases[] = {
        {"note on", {0x93, 0x3C, 0x64}, 3, {{0, 3, 60.0f, 100.0f, 9}}, {}},
        {"note on velocity 0 is a note off", {0x90, 0x3C, 0x00}, 3, {{0, 0, 60.0f, 0.0f, 9}}, {}},
        {"note off drops its release velocity", {0x80, 0x3C, 0x40}, 3, {{0, 0, 60.0f, 0.0f, 9}}, {}},
        {"polyphonic pressure", {0xA1, 0x3C, 0x7F}, 3, {{4, 1, 60.0f, 1.0f, 9}}, {}},
        {"channel pressure", {0xD0, 0x40}, 2, {{4, 0, -1.0f, 64.0f / 127.0f, 9}}, {}},
        {"bend centre", {0xE0, 0x00, 0x40}, 3, {{2, 0, 0.0f, 0.0f, 9}}, {}},
        {"bend bottom", {0xE0, 0x00, 0x00}, 3, {{2, 0, 0.0f, -1.0f, 9}}, {}},
        {"bend top", {0xEF, 0x7F, 0x7F}, 3, {{2, 15, 0.0f, 8191.0f / 8192.0f, 9}}, {}},
        {"controller goes to its handler", {0xB2, 0x07, 0x64}, 3, {}, {"controller 2 7 100 @9"}},
        {"program change, no program", {0xC0, 0x05}, 2, {}, {"program 5 no name"}},
        {"clock is not handled", {0xF8}, 0, {}, {}},
        {"system exclusive is not handled", {0xF0, 0x7E}, 0, {}, {}},
        {"a data byte first: no running status", {0x3C, 0x64}, 0, {}, {}},
    };
    for (const Case& c : cases) {
        engine->calls.clear();
        EXPECT_EQ(engine->parseMidi(c.bytes.data(), 9), c.consumed) << c.what;
        EXPECT_EQ(drain(GS_EngineParts::record(*engine).midiQueue), c.queued) << c.what;
        EXPECT_EQ(engine->calls, c.calls) << c.what;
    }
}

TEST_F(MidiInputTest, AFoundProgramTellsTheHostOfTheNewPreset)
{
    engine->programFound = true;
    engine->calls.clear();
    const std::uint8_t bytes[] = {0xC3, 0x11};
    EXPECT_EQ(engine->parseMidi(bytes, 0), 2);
    // A program that is found adds host notification code 2 with value 0.
    EXPECT_EQ(engine->calls, (std::vector<std::string>{"program 17 no name", "notify 2 0"}));
}

// addMidiEvent: which kinds are queued, which are applied at once, which are ignored, and
// what each does to the activity level.
TEST_F(MidiInputTest, KindsAreQueuedAppliedOrIgnored)
{
    // Each kind is sent with activity at 0.25 first; a queued kind sets activity to 1.0, while any
    // other kind leaves it unchanged.
    struct Case {
        std::int32_t kind;
        bool queued;
        bool activity;
    } cases[] = {
        {0, true, true},   {1, true, true},   {2, true, true},   {3, true, true},   {4, true, true},
        {6, true, true},   {8, true, true},   {16, true, true},  {17, true, true},  {5, false, false},
        {9, false, false}, {12, false, false}, {15, false, false}, {18, false, false}, {99, false, false},
        {-1, false, false},
    };
    for (const Case& c : cases) {
        GS_EngineParts::meters(*engine).midiActivity = 0.25f;
        engine->addMidiEvent(c.kind, 1, 2.0f, 3.0f, 4);
        EXPECT_EQ(drain(GS_EngineParts::record(*engine).midiQueue).size(), c.queued ? 1u : 0u) << "kind " << c.kind;
        EXPECT_EQ(GS_EngineParts::meters(*engine).midiActivity, c.activity ? 1.0f : 0.25f) << "kind " << c.kind;
    }
}

TEST_F(MidiInputTest, Kind7SetsTheParameterAtOnce)
{
    const std::int32_t range = engine->indexOf(gs::test::kRange);
    GS_EngineParts::meters(*engine).midiActivity = 0.25f;
    // Kind 7 takes id as the parameter index and field1 as the value, and applies it at once
    // without queueing or showing activity.
    engine->addMidiEvent(7, range, 6.0f, 0.0f, 100);
    EXPECT_EQ(engine->getParameterValue(range, false), 6.0f);
    EXPECT_EQ(GS_EngineParts::record(*engine).midiQueue.pendingCount(), 0);
    EXPECT_EQ(GS_EngineParts::meters(*engine).midiActivity, 0.25f);
}

TEST_F(MidiInputTest, OneHostPutsEveryEventAtTheBlockStart)
{
    // For a host of exactly this name every timestamp becomes 0, from parseMidi and addMidiEvent
    // alike; a different name, even one that starts the same, keeps 17.
    engine->setHostName("AULab");
    const std::uint8_t note[] = {0x90, 0x40, 0x50};
    engine->parseMidi(note, 300);
    engine->addMidiEvent(2, 0, 0.0f, 0.5f, 17);
    engine->setHostName("AULab 2");
    engine->addMidiEvent(2, 0, 0.0f, 0.5f, 17);
    EXPECT_EQ(drain(GS_EngineParts::record(*engine).midiQueue),
              (std::vector<Event>{{0, 0, 64.0f, 80.0f, 0}, {2, 0, 0.0f, 0.5f, 0}, {2, 0, 0.0f, 0.5f, 17}}));
}

// Handed to the engine as a link of the MIDI chain, an event is queued like addMidiEvent.
TEST_F(MidiInputTest, TheEngineAsChainLinkQueues)
{
    // The engine is a GS_MidiEventChain itself, and an event it receives is queued with its fields
    // unchanged.
    GS_MidiEventChain& link = *engine;
    link.receiveMidiEvent(8, 2, 64.0f, 127.0f, 12);
    EXPECT_EQ(drain(GS_EngineParts::record(*engine).midiQueue), (std::vector<Event>{{8, 2, 64.0f, 127.0f, 12}}));
}

TEST(MidiInputWithoutChain, NothingIsQueuedButActivityShows)
{
    std::unique_ptr<TestEngine> engine;
    // A TestEngine that is never engaged has no chain link: parsing still consumes the bytes and
    // shows activity, but nothing is queued.
    captureLog([&] { engine = std::make_unique<TestEngine>(); });
    ASSERT_EQ(engine->nextMidiLink, nullptr);
    const std::uint8_t note[] = {0x90, 0x3C, 0x64};
    EXPECT_EQ(engine->parseMidi(note, 0), 3);
    EXPECT_EQ(GS_EngineParts::record(*engine).midiQueue.pendingCount(), 0);
    EXPECT_EQ(GS_EngineParts::meters(*engine).midiActivity, 1.0f);
    captureLog([&] { engine.reset(); });
}

}  // namespace
