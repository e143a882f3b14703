#pragma once
// GS_InterComObject "iCom": the text message channel between the editor and the engine.
//
// A message is one text "\@<addressees>\#<subject>\+<text>": the addressee list holds one or
// more names separated by ','; each name and the subject hold at most 31 characters, the
// whole message at most 511. Names are either groups (kinds of objects, interComGroupNames),
// module names, or "Preferences" (the engine's audio preferences).
//
// Editor to engine: the editor writes the message as the value of the text parameter "iMSG";
// it is delivered at once, on the writing thread (setParameterComplex). Engine to editor:
// postMessage queues it in a ring of 64 slots of 512 bytes that holds at most 63 waiting
// messages (the oldest is dropped when full); the editor reads the count "MSGqd" and takes the
// messages out through "iMSGt".
//
// THREADS AND LOCKS: one process-wide, non-recursive InterCom mutex (mutex()) guards every
// ring, its positions and its count. Posting takes it; taking out requires the caller (the
// editor) to hold it. The editor copies the waiting messages out under the mutex and
// releases it before it dispatches them, so handlers may post. The audio thread never waits
// for the mutex: postMessageNoWait parks its message in a spare slot when the mutex is busy,
// and the next holder moves it into the ring. Receiving takes no lock. The count is also the
// meter "MSGqd", which the audio thread's meter poll reads without the mutex: it is written
// as a shared word (gs::writeShared), always under the mutex.

#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_Types.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

// The groups an addressee may name: bit k of an object's type mask is group k.
inline constexpr std::int32_t kInterComGroupCount = 16;
extern const FixedString32 interComGroupNames[kInterComGroupCount];

// The bit of the group called exactly `name`, or -1. [any thread]
std::int32_t findInterComGroup(const char* name) noexcept;

// One message split into its fields. Names and subject longer than 31 characters are cut,
// addressees beyond the eighth are dropped; the flags say so.
struct GS_InterComMessage {
    static constexpr std::int32_t kMaxAddressees = 8;
    static constexpr std::size_t kFieldSize = 32;    // 31 characters and a terminator
    static constexpr std::size_t kTextSize = 1024;

    char addressees[kMaxAddressees][kFieldSize];
    std::int32_t addresseeCount;  // addressee fields started, at most kMaxAddressees
    char subject[kFieldSize];
    char text[kTextSize];
    bool nameCut;                 // an addressee was longer than 31 characters
    bool subjectCut;
    bool addresseesDropped;       // there were more than 8 addressees

    // Splits `message`, reading up to its terminator or at most `limit` characters (a marker
    // counts at its second character). Backslash-'@' starts the next addressee and enters
    // the addressee list, where ',' starts the next one; backslash-'#' restarts the subject
    // and backslash-'+' the text, both leaving the list. Writing starts in the text.
    // [any thread]
    void split(const char* message, std::size_t limit) noexcept;
    // One log line per cut or drop, each beginning with `who`. [any thread]
    void logCuts(const char* who) const;
};

class GS_InterComObject : public GS_AudioObject, public GS_InterComSource {
public:
    static constexpr std::int32_t kCapacity = 64;
    static constexpr std::int32_t kSlotSize = 512;
    static constexpr std::int32_t kMaxWaiting = kCapacity - 1;

    // Own parameters.
    static constexpr std::int32_t kParamMessage = 0;   // "iMSG": the editor's input
    static constexpr std::int32_t kParamTransmit = 1;  // "iMSGt": the editor's output
    static constexpr std::int32_t kParamQueued = 2;    // "MSGqd": messages waiting

    // The queue "iCom" of `audioManager`, with its ring of 64 x 512 bytes; core and audio
    // proxy kinds. [engaging thread]
    explicit GS_InterComObject(GS_AudioMan* audioManager);
    // Frees the ring. [engaging thread]
    ~GS_InterComObject() override;

    // 0: neither state nor parameter block. [engaging thread]
    std::int32_t getVoiceStateSize() override;
    std::int32_t getParameterBlockSize() override;
    // The shared records of "iMSG", "iMSGt" (maximum 511) and "MSGqd" (maximum 64); null for
    // any other n. [any thread]
    GS_parameter* getParameterInfo(std::int32_t n) override;
    // 2: the address of the queued count; otherwise null. [any thread]
    void* getParameterValuePointer(std::int32_t n) override;
    // 1: takes out the oldest waiting message and returns its slot (valid until a later post
    // overwrites it), null when none waits; otherwise null. The caller holds mutex().
    // [editor thread]
    void* getParameterData(std::int32_t n) override;
    // 0: delivers the message text in `data` (at most `size` bytes when size > 0, at most 512
    // in any case) to its addressees; any other parameter: nothing. [the thread that writes
    // "iMSG"]
    void setParameterComplex(std::int32_t* number, const void* data, std::int32_t size) override;
    // Nothing to set up. [engaging thread]
    std::int32_t setUpProcessing(GS_HostSyncInfo* processRecord) override;

    // The subject and text of the message being delivered; null outside a delivery.
    // [the thread delivering the message]
    const char* getInterComSubject() override;
    const char* getInterComText() override;

    // Queues a message for the editor, waiting for mutex(). Names and subject are cut to 31
    // characters and the message to 511, each cut logged; when 63 messages wait, the oldest
    // is dropped and "Too many messages queued" logged. [any thread but the audio thread]
    void postMessage(const char* addressees, const char* subject, const char* text);
    // The same without ever waiting: when mutex() is busy the message is parked and enters
    // the ring, ahead of later messages, at the next post or take-out; a message that finds
    // one already parked is dropped with a log line. [audio thread]
    void postMessageNoWait(const char* addressees, const char* subject, const char* text) noexcept;
    // Moves a parked message into the ring. The caller holds mutex(). [editor thread]
    void adoptParkedMessage() noexcept;
    // Messages waiting, counted from the positions. The caller holds mutex(). [any thread]
    std::int32_t waitingCount() const noexcept;

    // The process-wide InterCom mutex, shared by every engine and every editor. [any thread]
    static std::mutex& mutex() noexcept;

    // --- fields --------------------------------------------------------------------------
    float queuedCount = 0.0f;          // the value of "MSGqd"
    std::int32_t readPosition = 0;     // slot of the message taken out last
    std::int32_t writePosition = 0;    // slot of the message written last
    std::int32_t capacity = kCapacity;
    std::int32_t slotSize = kSlotSize;
    char* ring = nullptr;              // capacity x slotSize bytes, GS_MemoryRecord
    const char* currentSubject = nullptr;
    const char* currentText = nullptr;

private:
    // Writes the composed `message` into the next slot. The caller holds mutex(). [any thread]
    void storeMessage(const char* message) noexcept;
    // The queue's count is a value the editor polls: each change of it is counted with the
    // engine's other value changes. [any thread]
    void countQueueChange() noexcept;

    // Parked message of the audio thread: 0 empty, 1 being written, 2 ready.
    std::atomic<std::int32_t> parkedState{0};
    char parked[kSlotSize] = {};
};
