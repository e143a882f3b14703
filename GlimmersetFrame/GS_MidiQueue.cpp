#include "GlimmersetFrame/GS_MidiQueue.h"

#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>

GS_MidiQueue::GS_MidiQueue()
    : events(std::make_unique<GS_MidiEvent[]>(2 * kEventsPerHalf)),
      sortWork(std::make_unique<GS_MidiEvent[]>(kEventsPerHalf))
{
}

GS_MidiQueue::~GS_MidiQueue() = default;

void GS_MidiQueue::lock() noexcept
{
    std::int32_t expected = 0;
    while (!lockWord.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
        expected = 0;
}

void GS_MidiQueue::unlock() noexcept
{
    lockWord.store(0, std::memory_order_release);
}

bool GS_MidiQueue::enqueue(std::int32_t type, std::int32_t id, float field1, float field2,
                           std::int32_t timestamp) noexcept
{
    lock();
    const std::int32_t claimed = writePosition.fetch_add(1, std::memory_order_relaxed);
    if (claimed >= 0 && claimed < kEventsPerHalf) {
        GS_MidiEvent& event = events[static_cast<std::size_t>(writeHalfStart + claimed)];
        event.type = type;
        event.id = id;
        event.field1 = field1;
        event.field2 = field2;
        event.timestamp = timestamp;
        unlock();
        return true;
    }
    // Refused claims keep counting (the log shows how far past the end they are) but never
    // so far that the position could wrap round into the half again.
    if (claimed >= kClaimLimit) writePosition.store(kClaimLimit, std::memory_order_relaxed);
    unlock();
    // Logged outside the lock so that the render's exchange never waits on the log.
    GS_STD::printf("BAD! difference between write and after-write pointer %d", kEventsPerHalf - claimed);
    GS_STD::printf("GS_MidiEvent( type %d, id %d, field1 %f, field2 %f, timestamp %d ) ", type, id, field1, field2,
                   timestamp);
    return false;
}

std::int32_t GS_MidiQueue::takeEvents() noexcept
{
    // Most blocks bring no MIDI: an empty write half is left to the writers without the lock.
    // A claim that this read misses is one the lock would have waited for; it is taken with
    // the next block.
    if (writePosition.load(std::memory_order_relaxed) == 0) {
        readCount = 0;
        return 0;
    }
    lock();
    readStart = writeHalfStart;
    readCount = std::clamp(writePosition.load(std::memory_order_relaxed), 0, kEventsPerHalf);
    std::swap(writeHalfStart, otherHalfStart);
    writePosition.store(0, std::memory_order_relaxed);
    unlock();
    return readCount;
}

std::int32_t GS_MidiQueue::pendingCount() const noexcept
{
    return std::clamp(writePosition.load(std::memory_order_relaxed), 0, kEventsPerHalf);
}

void GS_MidiQueue::sortReadRange() noexcept
{
    // Bottom-up merge sort between the read range and the work area: stable, no allocation,
    // n log n compares. Timestamps compare unsigned, so a negative offset sorts last.
    GS_MidiEvent* from = readBegin();
    GS_MidiEvent* to = sortWork.get();
    const std::int32_t n = readCount;
    const auto before = [](const GS_MidiEvent& a, const GS_MidiEvent& b) {
        return static_cast<std::uint32_t>(a.timestamp) < static_cast<std::uint32_t>(b.timestamp);
    };
    bool inWork = false;
    for (std::int32_t width = 1; width < n; width *= 2) {
        for (std::int32_t left = 0; left < n; left += 2 * width) {
            const std::int32_t middle = std::min(left + width, n);
            const std::int32_t right = std::min(left + 2 * width, n);
            std::merge(from + left, from + middle, from + middle, from + right, to + left, before);
        }
        std::swap(from, to);
        inWork = !inWork;
    }
    if (inWork) std::copy(from, from + n, readBegin());
}
