#pragma once
// How a model code reaches the running network. A code is turned into a whole DelayNetModel
// off the audio thread and published; the block process takes the newest published model at
// its next block boundary. Decimation kernels for a new host rate or "Frequency kHz" travel
// the same way (DelayNetDecimator), so the audio thread never computes one. Nothing the block process reads is ever half changed, and the
// expensive delay-length laws never run on the audio thread: a code set from the audio
// thread (a MIDI-learned button, a host that delivers parameters inside its process call) is
// handed to this builder's worker thread, which builds it and publishes it the same way.
//
// Hand-overs are triple buffers: the writer fills its own slot and swaps it with the middle
// one; the reader swaps the middle one with its own when it is marked new. Neither side
// waits for the other, and the newest value always wins.
//
// The worker also zeroes the network's spare rings after a reset took them (see
// DelayNetData::spareRings), so that the next reset finds them zero again.
//
// THREADS: construction and destruction on the main thread; apply and buildDecimator on any
// thread but the audio thread (calls are serialised by the builder's lock); applyLater,
// buildDecimatorLater, takeNewModel, takeNewDecimator, takeSpareRings and
// clearSpareRingsLater on the audio thread only, without lock or allocation.

#include "GlimmersetFrame/GS_LogOnce.h"
#include "ObjectLibrary/GS_DelayLengths.h"
#include "ObjectLibrary/GS_DelayNetCore.h"
#include "ObjectLibrary/GS_DelayNetModel.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>

// The slot indices of a triple buffer with one writer and one reader.
class TripleBufferIndex {
public:
    // The slot the writer fills next. [writer]
    std::uint8_t writeSlot() const noexcept { return back; }
    // Makes the written slot the newest value. [writer]
    void publish() noexcept
    {
        back = middle.exchange(static_cast<std::uint8_t>(back | kNew), std::memory_order_acq_rel) & kSlotMask;
    }
    // True when a value newer than the reader's slot was published; the reader's slot then
    // holds it. [reader]
    bool takeNew() noexcept
    {
        if ((middle.load(std::memory_order_acquire) & kNew) == 0) return false;
        front = middle.exchange(front, std::memory_order_acq_rel) & kSlotMask;
        return true;
    }
    // The slot the reader owns. [reader]
    std::uint8_t readSlot() const noexcept { return front; }

private:
    static constexpr std::uint8_t kNew = 4;
    static constexpr std::uint8_t kSlotMask = 3;

    std::atomic<std::uint8_t> middle{2};
    std::uint8_t back = 0;
    std::uint8_t front = 1;
};

class DelayNetModelBuilder {
public:
    static constexpr std::size_t kCodeCapacity = 32;

    // Starts the worker thread (low priority, sleeping until a code arrives). [main thread]
    DelayNetModelBuilder();
    // Stops and joins the worker. [main thread]
    ~DelayNetModelBuilder();
    DelayNetModelBuilder(const DelayNetModelBuilder&) = delete;
    DelayNetModelBuilder& operator=(const DelayNetModelBuilder&) = delete;

    // Builds the model named by `code` (at most `capacity` bytes) now and publishes it.
    // Answers what the code selects. [any thread but the audio thread]
    DelayNetModelCode apply(const char* code, std::size_t capacity);
    // Hands `code` to the worker, which builds and publishes it; a later code replaces one
    // not yet taken. [audio thread]
    void applyLater(const char* code, std::size_t capacity) noexcept;
    // The newest model published since the last call, or null. The model stays valid and
    // unchanged until the next call. [audio thread]
    const DelayNetModel* takeNewModel() noexcept;
    // Builds the decimation kernel for `ratio` and `hostRate` now and publishes it (about
    // 2,000 sines and cosines). [any thread but the audio thread]
    void buildDecimator(float ratio, float hostRate);
    // Hands the pair to the worker, which builds and publishes its kernel; a later pair
    // replaces one not yet taken. [audio thread]
    void buildDecimatorLater(float ratio, float hostRate) noexcept;
    // The newest decimation kernel published since the last call, or null; it stays valid
    // and unchanged until the next call. [audio thread]
    const DelayNetDecimator* takeNewDecimator() noexcept;
    // The network's spare rings (DelayNet::addSpareRings) are zero and may be taken.
    // [main thread, before any block]
    void offerSpareRings() noexcept;
    // True when the spare rings are zero; they are the caller's from then on, until it hands
    // them back with clearSpareRingsLater. [audio thread]
    bool takeSpareRings() noexcept;
    // Hands the spare rings of `data` (now holding old samples) to the worker, which zeroes
    // them and offers them again. [audio thread]
    void clearSpareRingsLater(DelayNetData& data) noexcept;
    // True when the worker has built every code and kernel and zeroed every ring handed to it
    // so far. [any thread]
    bool workerIdle() const noexcept;
    // Waits until workerIdle holds. [any thread but the audio thread]
    void waitUntilWorkerIdle() const noexcept;

private:
    DelayNetModelCode build(const char* code, std::size_t capacity);
    void publishDecimator(float ratio, float hostRate);
    void post() noexcept;
    void runWorker();

    std::mutex buildLock;  // one build at a time: the lengths' working arrays and the model slots
    DelayLengthModels lengths;
    GS_LogOnce structureLine;  // under buildLock: each state load builds its structure again
    DelayNetModel models[3];
    TripleBufferIndex modelSlots;

    std::unique_ptr<DelayNetDecimator[]> decimators{new DelayNetDecimator[3]};
    TripleBufferIndex decimatorSlots;

    char requests[3][kCodeCapacity] = {};
    TripleBufferIndex requestSlots;
    std::atomic<std::uint64_t> decimatorRequest{0};  // ratio and host rate, as float bits
    std::atomic<bool> decimatorRequested{false};
    // Where the spare rings are: none yet, zero and on offer, or with the block process or
    // the worker. The network pointer is written before the hand-over to the worker.
    enum SpareRings : std::uint8_t { kNoSpare, kSpareOffered, kSpareTaken, kSpareToClear };
    std::atomic<std::uint8_t> spareRings{kNoSpare};
    DelayNetData* spareOwner = nullptr;
    std::atomic<bool> requestPending{false};
    std::atomic<std::uint32_t> requestsPosted{0};
    std::atomic<std::uint32_t> requestsBuilt{0};
    std::atomic<bool> stopping{false};
    std::counting_semaphore<> wake{0};
    std::thread worker;
};
