#pragma once
// The engine's MIDI double buffer: the queue between every thread that delivers MIDI
// (GS_AudioMan::addMidiEvent, on any thread) and the render on the audio thread.
//
// Two halves of kEventsPerHalf GS_MidiEvent objects, all built once by the constructor and
// never rebuilt: queueing an event is five stores into an existing object. Writers fill one
// half; at the start of each host block the render takes that half whole (takeEvents) and
// the writers go on in the other one. A spin lock (one word, compare-and-exchange 0 -> 1,
// no back-off) covers each claim-and-fill and the render's exchange, so the render never
// sees a half-written event and the lock is held for a handful of instructions at a time.
//
// Render's use, once per host block [audio thread]:
//     const std::int32_t n = midiQueue.takeEvents();      // exchange under the lock
//     midiQueue.sortReadRange();                           // stable, by unsigned timestamp
//     GS_MidiEvent* events = midiQueue.readBegin();        // n events, writable in place
//     ...                                                  // clean-up, delivery
//     // deliver to the first module, nextMidiLink->receiveAndForward(...): the engine's own
//     // receiveAndForward would queue the event again
//     midiQueue.enqueue(e.type, e.id, e.field1, e.field2, e.timestamp - produced);  // re-queue
//
// Positions are indexes into one array, never pointers that run past it.

#include "GlimmersetFrame/GS_MidiEvent.h"

#include <atomic>
#include <cstdint>
#include <memory>

class GS_MidiQueue {
public:
    static constexpr std::int32_t kEventsPerHalf = 3072;

    // Builds the 6144 event objects and the sort's work area: read range empty at the start
    // of half A, writers in half B. [main thread: engine constructor]
    GS_MidiQueue();
    ~GS_MidiQueue();
    GS_MidiQueue(const GS_MidiQueue&) = delete;
    GS_MidiQueue& operator=(const GS_MidiQueue&) = delete;

    // Claims the next object of the write half under the spin lock and stores the event into
    // it. When the half is full the event is dropped and two lines are logged ("BAD!
    // difference between write and after-write pointer %d" with the room left, zero or
    // negative, and the event), after the lock is released. Answers whether the event was
    // stored. Allocates nothing; waits only on the spin lock. [any thread; audio thread for
    // the render's re-queue]
    bool enqueue(std::int32_t type, std::int32_t id, float field1, float field2, std::int32_t timestamp) noexcept;

    // The hand-over: under the spin lock the half written since the last call becomes the
    // read range (its events up to the write position, never more than kEventsPerHalf) and
    // the other half, emptied, takes the writers; an empty write half stays with the writers
    // and the read range is empty, without the lock. Answers the number of events in the read
    // range. [audio thread: render entry]
    std::int32_t takeEvents() noexcept;

    // The read range of the last takeEvents, writable so that the render can order and
    // neutralise events in place. Valid until the next takeEvents. [audio thread]
    GS_MidiEvent* readBegin() noexcept { return events.get() + readStart; }
    GS_MidiEvent* readEnd() noexcept { return events.get() + readStart + readCount; }
    std::int32_t readSize() const noexcept { return readCount; }

    // Orders the read range by timestamp compared as unsigned 32-bit values, stable (equal
    // timestamps keep their queue order). Uses the work area built by the constructor:
    // allocates nothing. [audio thread]
    void sortReadRange() noexcept;

    // Events waiting in the write half (claimed positions, capped at kEventsPerHalf).
    // A snapshot only. [any thread]
    std::int32_t pendingCount() const noexcept;

    // The spin lock itself. Taking it spins without yielding; hold it only for a few stores.
    // [any thread]
    void lock() noexcept;
    void unlock() noexcept;

private:
    std::unique_ptr<GS_MidiEvent[]> events;    // half A at 0, half B at kEventsPerHalf
    std::unique_ptr<GS_MidiEvent[]> sortWork;  // kEventsPerHalf objects for the merge sort
    std::int32_t writeHalfStart = kEventsPerHalf;  // start of the half being written
    std::int32_t otherHalfStart = 0;               // start of the other half
    std::int32_t readStart = 0;
    std::int32_t readCount = 0;
    // Claimed positions in the write half; it may run past kEventsPerHalf when the half is
    // full (those claims are refused), and is held below kClaimLimit so it never wraps.
    static constexpr std::int32_t kClaimLimit = 1 << 24;
    std::atomic<std::int32_t> writePosition{0};
    std::atomic<std::int32_t> lockWord{0};     // 0 free, 1 held
};
