#include "GlimmersetFrame/GS_InterCom.h"

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "GlimmersetFrame/GS_ParaMan.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_SharedValue.h"
#include "GlimmersetFrame/GS_TextUtils.h"
#include "GlimmersetFrame/GS_Preferences.h"

#include <cstring>

namespace {

constexpr const char* kInterComSource = "GlimmersetFrame/GS_InterCom";
constexpr int kLineRingAllocate = 34;
constexpr int kLineRingRelease = 44;

// The product's audio preferences, which answer the addressee "Preferences", or null.
GS_PreferencesAudio* preferencesOf(GS_AudioMan* engine)
{
    const GS_InstanceRec* record = engine != nullptr ? engine->getInstanceRec() : nullptr;
    return record != nullptr ? record->preferences : nullptr;
}

constexpr std::size_t kNameCharacters = GS_InterComMessage::kFieldSize - 1;
constexpr std::size_t kMessageCharacters = GS_InterComObject::kSlotSize - 1;

constexpr const char* kReceiver = "GS_InterComObject::setParameterComplex";
constexpr const char* kPoster = "GS_InterComObject::postMessage";

constinit std::mutex interComMutex;

// Appends up to `length` bytes of `source` to `out` (holding `used` bytes of `capacity`, the
// terminator included), cutting at a UTF-8 character boundary. True when all of it fit.
bool appendCut(char* out, std::size_t& used, std::size_t capacity, const char* source, std::size_t length) noexcept
{
    const std::size_t room = capacity - 1 - used;
    std::size_t take = length < room ? length : room;
    if (take < length) {
        while (take > 0 && GS_STD::isContinuationByte(source[take])) --take;
    }
    std::memcpy(out + used, source, take);
    used += take;
    out[used] = '\0';
    return take == length;
}

bool appendText(char* out, std::size_t& used, std::size_t capacity, const char* text) noexcept
{
    return appendCut(out, used, capacity, text, std::strlen(text));
}

// A name of at most 31 characters; `cut` is set when it was longer.
void appendName(char* out, std::size_t& used, std::size_t capacity, const char* name, std::size_t length,
                bool& cut) noexcept
{
    std::size_t take = length;
    if (take > kNameCharacters) {
        cut = true;
        take = kNameCharacters;
        while (take > 0 && GS_STD::isContinuationByte(name[take])) --take;
    }
    appendCut(out, used, capacity, name, take);
}

// What a post found too long while composing its message.
struct Cuts {
    bool name = false;
    bool subject = false;
    bool message = false;
};

// "\@<addressees>\#<subject>\+<text>" into `out` (kSlotSize bytes), every field bounded.
Cuts composeMessage(char* out, const char* addressees, const char* subject, const char* text) noexcept
{
    constexpr std::size_t capacity = GS_InterComObject::kSlotSize;
    Cuts cuts;
    std::size_t used = 0;
    out[0] = '\0';
    appendText(out, used, capacity, "\\@");
    const char* list = addressees != nullptr ? addressees : "";
    for (bool first = true;; first = false) {
        const std::size_t length = std::strcspn(list, ",");
        if (!first) appendText(out, used, capacity, ",");
        appendName(out, used, capacity, list, length, cuts.name);
        if (list[length] == '\0') break;
        list += length + 1;
    }
    appendText(out, used, capacity, "\\#");
    const char* subjectText = subject != nullptr ? subject : "";
    appendName(out, used, capacity, subjectText, std::strlen(subjectText), cuts.subject);
    appendText(out, used, capacity, "\\+");
    cuts.message = !appendText(out, used, capacity, text != nullptr ? text : "");
    return cuts;
}

void logCuts(const Cuts& cuts, const char* who, const char* addressees, const char* subject)
{
    if (cuts.name) {
        GS_STD::printf("%s: addressee cut to %d characters in \"%s\"", who, static_cast<int>(kNameCharacters),
                       addressees);
    }
    if (cuts.subject) {
        GS_STD::printf("%s: subject cut to %d characters: \"%s\"", who, static_cast<int>(kNameCharacters), subject);
    }
    if (cuts.message) {
        GS_STD::printf("%s: message cut to %d characters, subject \"%s\"", who, static_cast<int>(kMessageCharacters),
                       subject);
    }
}

GS_parameter interComRecord(const char* shortName, const char* longName, std::int32_t kind, float maximum,
                            float defaultValue, std::uint32_t flags)
{
    GS_parameter record{};
    initParamInfo(&record, shortName, longName, kind, "", 0.0f, maximum, defaultValue);
    record.flags |= flags;
    return record;
}

// Shared by every queue of the process. The text parameters hold one slot less its
// terminator, the count at most the capacity.
GS_parameter* parameterRecords()
{
    static GS_parameter records[3] = {
        interComRecord("iMSG", "intercom MSG", k_complexText, static_cast<float>(kMessageCharacters), 1.0f,
                       0x80 | 0x100 | 0x1000 | 0x8000000),
        interComRecord("iMSGt", "MSG transmit", k_complexText, static_cast<float>(kMessageCharacters), 1.0f,
                       0x80 | 0x100 | 0x8000000),
        interComRecord("MSGqd", "messages queued", k_meter, static_cast<float>(GS_InterComObject::kCapacity), 0.0f, 0),
    };
    return records;
}

}  // namespace

const FixedString32 interComGroupNames[kInterComGroupCount] = {
    "AudioMan",   "AudioObject", "AudioCircuit", "AudioMetaProcess", "AudioModulator", "AudioMixer",
    "AudioEffect", "AudioProxy", "ViewMan",      "ViewObject",       "ViewControl",    "ViewGraphic",
    "ViewColour", "ViewSurface", "ViewFilter",   "ViewSceneObject",
};

std::int32_t findInterComGroup(const char* name) noexcept
{
    if (name == nullptr) return -1;
    for (std::int32_t bit = 0; bit < kInterComGroupCount; ++bit) {
        if (std::strcmp(interComGroupNames[bit].c_str(), name) == 0) return bit;
    }
    return -1;
}

// --- splitting -------------------------------------------------------------------------------

void GS_InterComMessage::split(const char* message, std::size_t limit) noexcept
{
    std::memset(addressees, 0, sizeof addressees);
    addresseeCount = 0;
    std::memset(subject, 0, sizeof subject);
    std::memset(text, 0, sizeof text);
    nameCut = false;
    subjectCut = false;
    addresseesDropped = false;

    char* field = text;  // null while the characters of a dropped addressee go by
    std::size_t capacity = kTextSize;
    std::size_t length = 0;
    bool* cutFlag = nullptr;
    bool inList = false;

    auto restart = [&](char* target, std::size_t targetCapacity, bool* flag) {
        field = target;
        capacity = targetCapacity;
        length = 0;
        cutFlag = flag;
        if (field != nullptr) field[0] = '\0';
    };
    auto nextAddressee = [&] {
        if (addresseeCount < kMaxAddressees) {
            restart(addressees[addresseeCount++], kFieldSize, &nameCut);
        } else {
            addresseesDropped = true;
            restart(nullptr, 0, nullptr);
        }
    };

    if (message == nullptr) return;
    for (std::size_t i = 0; i < limit && message[i] != '\0'; ++i) {
        const char c = message[i];
        if (c == '\\' && i + 1 < limit) {
            const char marker = message[i + 1];
            if (marker == '@') {
                nextAddressee();
                inList = true;
                ++i;
                continue;
            }
            if (marker == '#' || marker == '+') {
                if (marker == '#') {
                    restart(subject, kFieldSize, &subjectCut);
                } else {
                    restart(text, kTextSize, nullptr);
                }
                inList = false;
                ++i;
                continue;
            }
        }
        if (c == ',' && inList) {
            nextAddressee();
            continue;
        }
        if (field == nullptr) continue;
        if (length + 1 < capacity) {
            field[length++] = c;
            field[length] = '\0';
        } else if (cutFlag != nullptr) {
            *cutFlag = true;
        }
    }
}

void GS_InterComMessage::logCuts(const char* who) const
{
    if (nameCut) GS_STD::printf("%s: addressee longer than %d characters cut", who, static_cast<int>(kFieldSize - 1));
    if (subjectCut) {
        GS_STD::printf("%s: subject longer than %d characters cut to \"%s\"", who, static_cast<int>(kFieldSize - 1),
                       subject);
    }
    if (addresseesDropped) {
        GS_STD::printf("%s: more than %d addressees, the others are ignored", who, static_cast<int>(kMaxAddressees));
    }
}

// --- the queue -------------------------------------------------------------------------------

GS_InterComObject::GS_InterComObject(GS_AudioMan* audioManager) : GS_AudioObject(audioManager, "iCom")
{
    typeMask |= GS_AudioObject::kTypeCore | GS_AudioObject::kTypeAudioProxy;
    parameterCount = 3;
    const std::size_t bytes = static_cast<std::size_t>(capacity) * static_cast<std::size_t>(slotSize);
    ring = static_cast<char*>(GS_MemoryRecord::allocate(bytes, kInterComSource, kLineRingAllocate));
    std::memset(ring, 0, bytes);
}

GS_InterComObject::~GS_InterComObject()
{
    GS_MemoryRecord::release(ring, kInterComSource, kLineRingRelease);
    ring = nullptr;
}

std::int32_t GS_InterComObject::getVoiceStateSize() { return 0; }

std::int32_t GS_InterComObject::getParameterBlockSize() { return 0; }

GS_parameter* GS_InterComObject::getParameterInfo(std::int32_t n)
{
    if (n < 0 || n > kParamQueued) return nullptr;
    return &parameterRecords()[n];
}

void* GS_InterComObject::getParameterValuePointer(std::int32_t n)
{
    return n == kParamQueued ? &queuedCount : nullptr;
}

void* GS_InterComObject::getParameterData(std::int32_t n)
{
    // The count changes only under mutex(), which the caller holds; the audio thread reads it
    // meanwhile as the meter "MSGqd", so it is stored as a shared word.
    const float waiting = queuedCount;
    if (n != kParamTransmit || waiting <= 0.5f) return nullptr;
    readPosition = readPosition + 1 >= capacity ? 0 : readPosition + 1;
    gs::writeShared(queuedCount, waiting - 1.0f < 0.0f ? 0.0f : waiting - 1.0f);
    countQueueChange();
    return ring + static_cast<std::ptrdiff_t>(readPosition) * slotSize;
}

void GS_InterComObject::setParameterComplex(std::int32_t* number, const void* data, std::int32_t size)
{
    if (number == nullptr || *number != kParamMessage || data == nullptr) return;
    std::size_t limit = static_cast<std::size_t>(slotSize);
    if (size > 0 && static_cast<std::size_t>(size) < limit) limit = static_cast<std::size_t>(size);

    GS_InterComMessage message;
    message.split(static_cast<const char*>(data), limit);
    message.logCuts(kReceiver);

    // A handler may deliver another message through this queue; that one's fields go away
    // when it returns, so the outer delivery's come back.
    const char* const outerSubject = currentSubject;
    const char* const outerText = currentText;
    currentSubject = message.subject;
    currentText = message.text;

    if (message.addresseeCount > 0) {
        bool byGroup[GS_InterComMessage::kMaxAddressees] = {};
        std::uint32_t mask = 0;
        for (std::int32_t i = 0; i < message.addresseeCount; ++i) {
            const std::int32_t bit = findInterComGroup(message.addressees[i]);
            if (bit < 0) continue;
            byGroup[i] = true;
            mask |= 1u << bit;
        }
        if (mask != 0) sendToHost(mask, GS_Message::kTextCommand, 0, nullptr);

        for (std::int32_t i = 0; i < message.addresseeCount; ++i) {
            if (byGroup[i]) continue;
            GS_AudioObject* module = audioManager != nullptr ? audioManager->findModule(message.addressees[i]) : nullptr;
            if (module != nullptr) {
                module->handleTextCommand(message.subject, message.text);
            } else if (std::strcmp(message.addressees[i], "Preferences") == 0 && preferencesOf(audioManager) != nullptr) {
                preferencesOf(audioManager)->receiveCom(message.subject, message.text, audioManager);
            } else {
                GS_STD::printf("GS_InterComObject::setParameterComplex addressee not found for name: \"%s\"",
                               message.addressees[i]);
            }
        }
    }

    currentSubject = outerSubject;
    currentText = outerText;
}

std::int32_t GS_InterComObject::setUpProcessing(GS_HostSyncInfo*) { return 0; }

const char* GS_InterComObject::getInterComSubject() { return currentSubject; }

const char* GS_InterComObject::getInterComText() { return currentText; }

// --- posting ---------------------------------------------------------------------------------

std::mutex& GS_InterComObject::mutex() noexcept { return interComMutex; }

std::int32_t GS_InterComObject::waitingCount() const noexcept
{
    return (writePosition - readPosition + capacity) % capacity;
}

void GS_InterComObject::postMessage(const char* addressees, const char* subject, const char* text)
{
    char message[kSlotSize];
    const Cuts cuts = composeMessage(message, addressees, subject, text);
    logCuts(cuts, kPoster, addressees != nullptr ? addressees : "", subject != nullptr ? subject : "");

    std::lock_guard<std::mutex> lock(mutex());
    adoptParkedMessage();
    storeMessage(message);
}

void GS_InterComObject::postMessageNoWait(const char* addressees, const char* subject, const char* text) noexcept
{
    char message[kSlotSize];
    const Cuts cuts = composeMessage(message, addressees, subject, text);
    logCuts(cuts, kPoster, addressees != nullptr ? addressees : "", subject != nullptr ? subject : "");

    std::unique_lock<std::mutex> lock(mutex(), std::try_to_lock);
    if (lock.owns_lock()) {
        adoptParkedMessage();
        storeMessage(message);
        return;
    }
    std::int32_t expected = 0;
    if (!parkedState.compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
        GS_STD::printf("GS_InterComObject::postMessageNoWait: queue busy, message dropped, subject \"%s\"",
                       subject != nullptr ? subject : "");
        return;
    }
    std::memcpy(parked, message, sizeof parked);
    parkedState.store(2, std::memory_order_release);
    countQueueChange();
}

void GS_InterComObject::adoptParkedMessage() noexcept
{
    if (parkedState.load(std::memory_order_acquire) != 2) return;
    storeMessage(parked);
    parkedState.store(0, std::memory_order_release);
}

void GS_InterComObject::storeMessage(const char* message) noexcept
{
    const std::int32_t waiting = waitingCount();
    writePosition = writePosition + 1 >= capacity ? 0 : writePosition + 1;
    if (waiting >= kMaxWaiting) readPosition = readPosition + 1 >= capacity ? 0 : readPosition + 1;

    char* slot = ring + static_cast<std::ptrdiff_t>(writePosition) * slotSize;
    std::size_t used = 0;
    appendText(slot, used, static_cast<std::size_t>(slotSize), message);

    if (waiting < kMaxWaiting) {
        gs::writeShared(queuedCount, queuedCount + 1.0f);  // read by the audio thread's meter poll
    } else {
        GS_STD::printf("Too many messages queued");
    }
    countQueueChange();
}

void GS_InterComObject::countQueueChange() noexcept
{
    if (audioManager == nullptr) return;
    if (GS_ParaMan* paraMan = audioManager->getParaMan()) paraMan->noteValueChange();
}
