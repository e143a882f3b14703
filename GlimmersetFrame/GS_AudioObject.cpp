/*
 * Implements the base module of an audio engine tree. Each module keeps a name and a short ID cut
 * from it, and sits in a parent, first-child and next-sibling tree. It answers broadcast messages
 * that number modules, modulation sources, sections and containers, and that register them in
 * caller arrays indexed by module ID. Most walks handle this node, then recurse into the first
 * child, then into the next sibling, so one call covers a node, its subtree and all later
 * siblings; parameters and buffers are addressed in that same order. Buffer layout needs
 * sumParameterBlockSizes and sumStateSizes to store per-module sizes before setBuffers hands out
 * consecutive state and parameter regions and setVoiceCount copies voice states. Shared memory
 * records are reference counted between modules, and chunks are grouped by stamp.
 */
#include "GlimmersetFrame/GS_AudioObject.h"

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_Circuit.h"
#include "GlimmersetFrame/GS_EngineParts.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_TextUtils.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Fixed source labels and lines of assertions and allocations (they show in log lines).
constexpr const char* kAudioObjectSource = "GlimmersetFrame/GS_AudioObject";
constexpr int kLineTooManySources = 670;
constexpr int kLineMissingParameterInfo = 1132;
constexpr int kLineSharedRecordNew = 1370;
constexpr int kLineSharedBlockNew = 1382;
constexpr int kLineSharedBlockDelete = 1379;
constexpr int kLineSharedRelease = 340;

// Source numbers 1-23 live in bits 0-22 of the first usage word, 24-46 in the second.
constexpr std::int32_t kSourcesPerUsageWord = 23;
// Mask of the 23 low bits of a usage word; isUsed applies it to both words, so higher bits never
// count as a shared source.
constexpr std::uint32_t kUsageWordBits = 0x7FFFFFu;


// The number of bytes of `text` (of `length` bytes) that fit in `limit` bytes without
// splitting a UTF-8 character.
std::size_t utf8Fit(const char* text, std::size_t length, std::size_t limit)
{
    if (length <= limit) return length;
    // text[cut] is the first byte left out, so stepping back over continuation bytes ends the
    // result before the lead byte of a split character; a two-byte character at bytes 6-7 with
    // limit 7 gives 6.
    std::size_t cut = limit;
    while (cut > 0 && GS_STD::isContinuationByte(text[cut])) --cut;
    return cut;
}

// Copies `text` into a field of `capacity` bytes, cut at a character boundary, terminated
// and zero-filled.
void copyName(char* field, std::size_t capacity, const char* text)
{
    // Zero-filling first and copying at most capacity - 1 bytes leaves the copy terminated and the
    // rest of the field zero.
    std::memset(field, 0, capacity);
    const std::size_t length = utf8Fit(text, std::strlen(text), capacity - 1);
    std::memcpy(field, text, length);
}

// The display name of the module info record: the name after its first ':' and one
// following blank, or the whole name when no ':' lies before its last two characters.
const char* displayNameOf(const char* name)
{
    const std::size_t length = std::strlen(name);
    // Example: "LFO: Sine" gives "Sine"; in "AB:" the ':' sits among the last two characters, so
    // the whole name is returned.
    for (std::size_t i = 0; i + 2 < length; ++i) {
        if (name[i] != ':') continue;
        const char* text = name + i + 1;
        return *text == ' ' ? text + 1 : text;
    }
    return name;
}

// The text that names a module's modulation sources: the name after its first ':' and the
// character that follows it, or the whole name without a ':'.
const char* sourceNameOf(const char* name)
{
    const char* colon = std::strchr(name, ':');
    if (colon == nullptr) return name;
    // A ':' at the end gives the empty text after it; otherwise the character after ':' is skipped
    // whatever it is, so "LFO: Sine" gives "Sine" and "AB:CD" gives "D".
    return colon[1] == '\0' ? colon + 1 : colon + 2;
}

// The process function of every module that does not bring its own: the module's
// processBlock.
void defaultProcess(std::int32_t* firstFrame, std::int32_t* frameCount, GS_RenderContext* context,
                    GS_HostSyncInfo* processRecord) noexcept
{
    // Without a context or a module the block is not processed.
    if (context == nullptr || context->module == nullptr) return;
    context->module->processBlock(firstFrame, frameCount, context, processRecord);
}

}  // namespace

// --- construction ---------------------------------------------------------------------------

GS_AudioObject::GS_AudioObject(GS_AudioMan* owner, const char* givenName) : audioManager(owner)
{
    // Every module starts with the plain module type; the name falls back to "untitled" and is cut
    // at a character boundary to fit the name field.
    typeMask = kTypeModule;
    copyName(name, sizeof name, givenName != nullptr ? givenName : "untitled");

    // The short ID is the part before the first ':', at most 7 bytes; a blank at its end
    // ("AB : CD") is not part of it.
    const char* colon = std::strchr(name, ':');
    // Example: "AB : CD" has 3 bytes before ':', all fit in 7, and the trailing blank is dropped,
    // giving "AB"; "LONGNAME1" without ':' is cut to "LONGNAM".
    const std::size_t before = colon != nullptr ? static_cast<std::size_t>(colon - name) : std::strlen(name);
    std::size_t length = utf8Fit(name, before, 7);
    while (length > 0 && name[length - 1] == ' ') --length;
    std::memcpy(shortID, name, length);
}

// Drops this module's hold on the shared record, freeing it only when no other holder is left.
GS_AudioObject::~GS_AudioObject() { releaseSharedMemory(); }

void GS_AudioObject::releaseSharedMemory()
{
    // The pointer is cleared before the count check, so this module lets go of the record whether
    // or not others still hold it.
    GS_SharedMemoryRec* record = sharedMemory;
    sharedMemory = nullptr;
    if (record == nullptr) return;
    // Above one holder only the count drops; at the last holder the block is released before the
    // record that points to it.
    if (record->referenceCount > 1) {
        --record->referenceCount;
        return;
    }
    GS_STD::printf("%s deletes sharedMemoryRec of size %d", name, record->size);
    if (record->block != nullptr) GS_MemoryRecord::release(record->block, kAudioObjectSource, kLineSharedBlockDelete);
    GS_MemoryRecord::release(record, kAudioObjectSource, kLineSharedRelease);
}

// --- messages -------------------------------------------------------------------------------

void GS_AudioObject::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    // For numbering messages the data pointer is a running counter: each module takes its start
    // number from it and advances it, so one walk over the tree hands out consecutive numbers.
    auto* counter = static_cast<std::int32_t*>(data);
    switch (message) {
    case GS_Message::kTextCommand:
        if (auto* queue = dynamic_cast<GS_InterComSource*>(sender)) {
            handleTextCommand(queue->getInterComSubject(), queue->getInterComText());
        }
        break;
    case GS_Message::kWriteModuleInfo:
        // The info goes to slot moduleID of the caller's array, so kAssignModuleID must run first;
        // a module with a negative ID writes nothing.
        if (data != nullptr && moduleID >= 0) {
            GS_parameterModuleInfo& info = static_cast<GS_parameterModuleInfo*>(data)[moduleID];
            std::memcpy(info.shortID, shortID, sizeof info.shortID);
            copyName(info.displayName, sizeof info.displayName, displayNameOf(name));
            info.moduleID = moduleID;
            info.group = group;
            info.hasAliases = hasAliases ? 1 : 0;
            std::memset(info.padding, 0, sizeof info.padding);
        }
        break;
    case GS_Message::kNumberSources:
        if (counter != nullptr && modulationSourceCount > 0) {
            // Example: counter 5 and three sources give numbers 5, 6 and 7, bits 4-6 of word 0;
            // number 24 would set bit 0 of word 1. Bits are only ever set here, never cleared.
            firstModulationSource = *counter;
            for (std::int32_t i = 0; i < modulationSourceCount; ++i) {
                const std::int32_t number = firstModulationSource + i;
                GS_ASSERT(number <= kMaxModulationSources, kAudioObjectSource, kLineTooManySources,
                          "Modulators exceed 46, need to increse ModUsageBits");
                if (number < 1) continue;  // numbers count from 1; a lower one has no usage bit
                const std::int32_t word = (number - 1) / kSourcesPerUsageWord;
                usageBits[word] |= 1u << ((number - 1) % kSourcesPerUsageWord);
            }
            *counter += modulationSourceCount;
        }
        break;
    case GS_Message::kNumberSections:
        if (counter != nullptr && modulationSectionCount > 0) {
            // Sections get only a start number and advance the counter; no bits are kept for them.
            firstModulationSection = *counter;
            *counter += modulationSectionCount;
        }
        break;
    case GS_Message::kNameSources:
        if (data != nullptr) {
            auto* names = static_cast<GS_ModSourceName*>(data);
            // Names are written from slot firstModulationSource on, so kNumberSources must come
            // first; a module without sources writes nothing.
            for (std::int32_t i = 0; i < modulationSourceCount; ++i) {
                getModulationSourceName(i, &names[firstModulationSource + i]);
            }
        }
        break;
    case GS_Message::kAssignModuleID:
        // Post-increment: the first module reached gets the counter's current value.
        if (counter != nullptr) moduleID = (*counter)++;
        break;
    case GS_Message::kRegister:
        if (data != nullptr && moduleID >= 0) static_cast<GS_AudioObject**>(data)[moduleID] = this;
        break;
    case GS_Message::kIntegerTable:
        // Copies the full size of integerTable, so the caller's table must hold at least that many
        // bytes.
        if (data != nullptr) std::memcpy(integerTable, data, sizeof integerTable);
        break;
    case GS_Message::kNumberContainers:
        // Only containers get an index; kListContainers then writes each container's module ID
        // into that slot of the caller's array, so numbering must come first.
        if (counter != nullptr && (typeMask & kTypeContainer) != 0) containerIndex = (*counter)++;
        break;
    case GS_Message::kListContainers:
        if (counter != nullptr && containerIndex >= 0) counter[containerIndex] = moduleID;
        break;
    case GS_Message::kDiagnostics:
        printDiagnostics();
        break;
    default:
        // Every other message goes to the tree base class.
        GS_Tree::receiveMessage(sender, message, argument, data);
        break;
    }
}

const char* GS_AudioObject::getName() const { return name; }

// --- tree -----------------------------------------------------------------------------------

bool GS_AudioObject::add(GS_AudioObject* module)
{
    if (module == nullptr) return false;

    // The whole tree is searched, so start at its root: up through parents, and through
    // previous siblings where a node has no parent.
    GS_Tree* root = this;
    for (;;) {
        if (root->parent != nullptr) {
            root = root->parent;
        } else if (root->previousSibling != nullptr) {
            root = root->previousSibling;
        } else {
            break;
        }
    }
    // A clashing short ID is only logged; the module is added anyway.
    if (GS_AudioObject* other = static_cast<GS_AudioObject*>(root)->findByShortID(module->shortID)) {
        GS_STD::printf("GS_AudioObject::add: new item \"%s\" is conflicting with module \"%s\"", module->name,
                       other->name);
    }

    addChild(module);
    // The new module and all its descendants take this module's group; its own later siblings are
    // left as they are.
    module->setGroup(group, true, false);
    return true;
}

GS_AudioObject* GS_AudioObject::findByModuleID(std::int32_t id)
{
    // Depth first: each node is checked before its subtree, and the subtree before the later
    // siblings; the first match wins, and null means no node in that range has the ID.
    for (GS_AudioObject* module = this; module != nullptr; module = module->nextSiblingModule()) {
        if (module->moduleID == id) return module;
        if (module->firstChild != nullptr) {
            if (GS_AudioObject* found = module->firstChildModule()->findByModuleID(id)) return found;
        }
    }
    return nullptr;
}

GS_AudioObject* GS_AudioObject::findByShortID(const char* shortIDText)
{
    if (shortIDText == nullptr) return nullptr;
    for (GS_AudioObject* module = this; module != nullptr; module = module->nextSiblingModule()) {
        if (std::strcmp(module->shortID, shortIDText) == 0) return module;
        if (module->firstChild != nullptr) {
            if (GS_AudioObject* found = module->firstChildModule()->findByShortID(shortIDText)) return found;
        }
    }
    return nullptr;
}

bool GS_AudioObject::matchesShortID(const char* text)
{
    // Compares as many characters as the text has, one fewer when it is exactly as long as
    // the short ID; an empty text matches.
    if (text == nullptr) return false;
    std::size_t compared = std::strlen(text);
    // Example: with short ID "OSC", the text "OSX" is compared only on "OS" and matches.
    if (compared == std::strlen(shortID) && compared > 0) --compared;
    return std::strncmp(text, shortID, compared) == 0;
}

// --- module operations ----------------------------------------------------------------------

void GS_AudioObject::markProcessPoint(const char*) noexcept {}

std::int32_t GS_AudioObject::getLatency()
{
    // An inactive module adds no latency of its own, but its later siblings are still summed;
    // children count only under containers.
    std::int32_t total = isSelfActive() ? ownLatency() : 0;
    if (nextSibling != nullptr) total += nextSiblingModule()->getLatency();
    if ((typeMask & kTypeContainer) != 0 && firstChild != nullptr) total += firstChildModule()->getLatency();
    return total;
}

void GS_AudioObject::setLatency(std::int32_t samples) noexcept
{
    // The relaxed store is published by the release increment: a reader that acquires the change
    // count and sees the new value also sees this latency.
    latency.store(samples, std::memory_order_relaxed);
    if (audioManager != nullptr) GS_EngineParts::record(*audioManager).moduleLatencyChanges.fetch_add(1, std::memory_order_release);
}

bool GS_AudioObject::wantsParameterSnapshot() noexcept { return true; }

std::int32_t GS_AudioObject::prepare() { return 0; }

void GS_AudioObject::setRevision(std::int32_t newRevision)
{
    revision = newRevision;
    // Recurses only through each first child; later siblings of a child are not visited by this
    // call.
    if (firstChild != nullptr) firstChildModule()->setRevision(newRevision);
}

std::int32_t GS_AudioObject::getRevision() { return revision; }

void GS_AudioObject::voicesChanged() {}

void* GS_AudioObject::allocateSharedMemory(std::int32_t bytes)
{
    // The record is made on first use with this module as owner and one holder.
    if (sharedMemory == nullptr) {
        void* place = GS_MemoryRecord::allocate(sizeof(GS_SharedMemoryRec), kAudioObjectSource, kLineSharedRecordNew);
        sharedMemory = new (place) GS_SharedMemoryRec{nullptr, 0, this, 1};
    }
    // The block only grows: 256 then 128 bytes returns the same 256-byte block with its content,
    // while a later 512 gives a new zeroed 512-byte block.
    if (bytes > sharedMemory->size) {
        // A larger request replaces the block: its earlier content is lost.
        if (sharedMemory->block != nullptr) {
            GS_MemoryRecord::release(sharedMemory->block, kAudioObjectSource, kLineSharedBlockDelete);
        }
        sharedMemory->block = GS_MemoryRecord::allocate(static_cast<std::uint64_t>(bytes), kAudioObjectSource, kLineSharedBlockNew);
        std::memset(sharedMemory->block, 0, static_cast<std::size_t>(bytes));
        sharedMemory->size = bytes;
    }
    return sharedMemory->block;
}

void GS_AudioObject::setSharedMemoryRec(GS_SharedMemoryRec* record)
{
    // Offering null gives up this module's hold, as in the destructor.
    if (record == nullptr) {
        releaseSharedMemory();
        return;
    }
    if (record == sharedMemory) return;
    if (sharedMemory != nullptr) {
        // A refused offer changes no count: the held record stays in use by this module and
        // the offered one by its other holders.
        GS_STD::printf("Duplicate Shared Memory Pointer ERROR in %s", name);
        return;
    }
    // Adopting a record adds a holder, so the record outlives whichever holder releases first.
    sharedMemory = record;
    ++record->referenceCount;
}

// --- parameters -----------------------------------------------------------------------------

GS_parameter* GS_AudioObject::getParameterInfo(std::int32_t) { return nullptr; }

std::int32_t GS_AudioObject::getParameterArray(std::int32_t, const void** data)
{
    if (data != nullptr) *data = nullptr;
    return 0;
}

void* GS_AudioObject::getParameterValuePointer(std::int32_t) { return nullptr; }

float GS_AudioObject::readParameterValue(std::int32_t n)
{
    // Without a value pointer the result is 0; integer kinds are read as 32-bit integers and
    // converted, everything else, including parameters without info, is read as a float.
    const void* value = getParameterValuePointer(n);
    if (value == nullptr) return 0.0f;
    const GS_parameter* record = getParameterInfo(n);
    if (record != nullptr && isIntegerKind(record->type)) {
        return static_cast<float>(*static_cast<const std::int32_t*>(value));
    }
    return *static_cast<const float*>(value);
}

void* GS_AudioObject::getParameterData(std::int32_t) { return nullptr; }

void GS_AudioObject::parameterChanged(std::int32_t*, float*, float*) {}

void GS_AudioObject::setParameterComplex(std::int32_t*, const void*, std::int32_t) {}

void GS_AudioObject::setParameter(std::int32_t n, bool notifyHost, float value)
{
    if (audioManager == nullptr) return;
    // n is relative to this module; with base 40, parameter 3 is global index 43.
    const std::int32_t index = parameterBase + n;
    audioManager->setParameterValue(index, false, value);
    if (notifyHost) audioManager->notifyHost(1, index);
}

float GS_AudioObject::getParameter(std::int32_t n)
{
    if (audioManager == nullptr) return 0.0f;
    return audioManager->getParameterValue(parameterBase + n, false);
}

std::int32_t GS_AudioObject::getParameterBase() { return parameterBase; }

void GS_AudioObject::setParameterBase(std::int32_t index) { parameterBase = index; }

std::int32_t GS_AudioObject::countParameters(bool withChildren)
{
    // With children it counts this module, its subtree and all later siblings, the same range the
    // lookups below walk.
    std::int32_t total = parameterCount;
    if (withChildren) {
        if (firstChild != nullptr) total += firstChildModule()->countParameters(true);
        if (nextSibling != nullptr) total += nextSiblingModule()->countParameters(true);
    }
    return total;
}

// The three walks below address parameter n in the order: own parameters, then the first
// child's subtree (all children with theirs), then the later siblings.

std::int32_t GS_AudioObject::copyParameterInfo(std::int32_t n, GS_parameter* out)
{
    // Returns the module ID of the owning module, or -1 when n is negative or past the end of the
    // walked range.
    if (n < 0 || out == nullptr) return -1;
    if (n < parameterCount) {
        // When no record comes back, out keeps its earlier content apart from the module ID and
        // number set below.
        if (const GS_parameter* record = getParameterInfo(n)) std::memcpy(out, record, sizeof(GS_parameter));
        out->moduleID = moduleID;
        out->number = static_cast<std::uint32_t>(n);
        return moduleID;
    }
    // Example: 4 own parameters and 6 in the children; n 7 becomes 3 in the first child, n 12
    // becomes 2 in the next sibling.
    n -= parameterCount;
    if (firstChild != nullptr) {
        GS_AudioObject* child = firstChildModule();
        const std::int32_t inChildren = child->countParameters(true);
        if (n < inChildren) return child->copyParameterInfo(n, out);
        n -= inChildren;
    }
    return nextSibling != nullptr ? nextSiblingModule()->copyParameterInfo(n, out) : -1;
}

GS_parameter* GS_AudioObject::findParameterInfo(std::int32_t n)
{
    if (n < 0) return nullptr;
    if (n < parameterCount) {
        GS_parameter* record = getParameterInfo(n);
        // A declared parameter without a record triggers the assertion, and null is still
        // returned.
        if (record == nullptr) {
            GS_STD::printf("getParameterInfo ( %d ) is NULL in %s", n, name);
            GS_STD::assertFailed(kAudioObjectSource, kLineMissingParameterInfo,
                                 "Object does not return ParameterInfo for declared numer of parameters");
        }
        return record;
    }
    n -= parameterCount;
    if (firstChild != nullptr) {
        GS_AudioObject* child = firstChildModule();
        const std::int32_t inChildren = child->countParameters(true);
        if (n < inChildren) return child->findParameterInfo(n);
        n -= inChildren;
    }
    return nextSibling != nullptr ? nextSiblingModule()->findParameterInfo(n) : nullptr;
}

void* GS_AudioObject::findParameterValuePointer(std::int32_t n)
{
    if (n < 0) return nullptr;
    if (n < parameterCount) return getParameterValuePointer(n);
    n -= parameterCount;
    if (firstChild != nullptr) {
        GS_AudioObject* child = firstChildModule();
        const std::int32_t inChildren = child->countParameters(true);
        if (n < inChildren) return child->findParameterValuePointer(n);
        n -= inChildren;
    }
    return nextSibling != nullptr ? nextSiblingModule()->findParameterValuePointer(n) : nullptr;
}

// --- processing -----------------------------------------------------------------------------

GS_ProcessFunction GS_AudioObject::getProcessFunction(GS_HostSyncInfo*) { return &defaultProcess; }

void GS_AudioObject::processBlock(std::int32_t*, std::int32_t*, GS_RenderContext*, GS_HostSyncInfo*) noexcept {}

bool GS_AudioObject::hasModulationSources() { return modulationSourceCount > 0; }

void GS_AudioObject::sampleRateChanged() noexcept {}

void GS_AudioObject::getModulationSourceName(std::int32_t n, GS_ModSourceName* out)
{
    if (out == nullptr) return;
    char text[64];
    // Example: "LFO: Sine" with one source is named "Sine"; with two, the names are "Sine 0" and
    // "Sine 1".
    if (modulationSourceCount < 2) {
        GS_STD::sprintf(text, "%s", sourceNameOf(name));
    } else {
        GS_STD::sprintf(text, "%s %d", sourceNameOf(name), n);
    }
    copyName(out->name, sizeof out->name, text);
    out->flags = 0xA0000;
    out->width = 1;
}

void GS_AudioObject::setGroup(std::int32_t newGroup, bool children, bool siblings)
{
    // Children always pass siblings on, so every descendant gets the group; siblings of this node
    // only when asked.
    group = newGroup;
    if (children && firstChild != nullptr) firstChildModule()->setGroup(newGroup, true, true);
    if (siblings && nextSibling != nullptr) nextSiblingModule()->setGroup(newGroup, children, true);
}

std::int32_t GS_AudioObject::getGroup() { return group; }

// --- chunks ---------------------------------------------------------------------------------

void GS_AudioObject::addChunkUser(bool on) { chunkUsers += on ? 1 : -1; }

bool GS_AudioObject::usesChunks() noexcept
{
    // A container with no users of its own answers false without asking its children; other
    // modules ask each direct child in turn.
    if (chunkUsers != 0) return true;
    if ((typeMask & kTypeContainer) != 0) return false;
    for (GS_AudioObject* child = firstChildModule(); child != nullptr; child = child->nextSiblingModule()) {
        if (child->usesChunks()) return true;
    }
    return false;
}

GS_ChunkObject* GS_AudioObject::exchangeChunk(GS_ChunkObject* chunk, std::uint64_t stamp) noexcept
{
    // Proxies keep no chunks of their own and use their parent's.
    if ((typeMask & kTypeAudioProxy) != 0 && parent != nullptr) return parentModule()->exchangeChunk(chunk, stamp);
    // The same stamp replaces only the current chunk and hands back the one before; a new stamp
    // starts over, with the chunk as both first and current, and returns null.
    if (stamp == chunkStamp) {
        GS_ChunkObject* previous = currentChunk;
        currentChunk = chunk;
        return previous;
    }
    chunkStamp = stamp;
    firstChunk = chunk;
    currentChunk = chunk;
    return nullptr;
}

GS_ChunkObject* GS_AudioObject::getFirstChunk() noexcept { return firstChunk; }

GS_ChunkObject* GS_AudioObject::getCurrentChunk() noexcept { return currentChunk; }

// --- diagnostics ----------------------------------------------------------------------------

void GS_AudioObject::printDiagnostics()
{
    static constexpr char kRule[] = "--------------------------------------------------------------------";
    // The rule is 68 dashes plus the terminator.
    static_assert(sizeof kRule == 69);
    GS_STD::printf("%s\nDataDiagnostics Object %s:\n%s\n", kRule, name, kRule);
}

void GS_AudioObject::setTestValuePointer(float* pointer) { testValue = pointer; }

void GS_AudioObject::printTestValue(const char* label)
{
    // Formatted by the framework's printf: the host's C locale must not change the number.
    char line[160];
    if (testValue == nullptr) {
        GS_STD::sprintf(line, "#TEST# NULL @ %s - (%s)\n", label, name);
    } else if (*testValue != 0.0f) {
        GS_STD::sprintf(line, "#TEST# %f @ %s - (%s)\n", *testValue, label, name);
    } else {
        return;
    }
    GS_STD::printOut(line);
}

// --- randomizing ----------------------------------------------------------------------------

void GS_AudioObject::randomize(float amount)
{
    if (audioManager == nullptr) return;
    // Parameters are found through the manager by module ID and number; missing ones, hidden ones
    // and those kept out of snapshots are skipped.
    for (std::int32_t n = 0; n < parameterCount; ++n) {
        const std::int32_t index = audioManager->findParameterIndex(moduleID, static_cast<std::uint32_t>(n));
        if (index < 0) continue;
        const GS_parameter* record = audioManager->getParamInfo(index, false);
        if (record == nullptr || (record->flags & (GS_ParamFlags::hidden | GS_ParamFlags::noSnapshot)) != 0) continue;
        const float minimum = record->minValue;
        const float maximum = record->maxValue;
        const float current = audioManager->getParameterValue(index, false);
        float value;
        switch (kindOf(*record)) {
        case k_int: {
            // Example: a draw of 0.5 gives h 75; amount 80 then picks a new rounded value in
            // range, amount 50 keeps the current one, and a draw above 2/3 pushes h over 100 and
            // restores the default.
            const float h = 150.0f * audioManager->getRandomState().drawUnit();
            value = current;
            if (h > 100.0f) {
                value = record->defaultValue;
            } else if (amount > h) {
                value = std::roundf(minimum + (maximum - minimum) * audioManager->getRandomState().drawUnit());
            }
            break;
        }
        case k_float: {
            const float target = minimum + (maximum - minimum) * audioManager->getRandomState().drawUnit();
            // Moves amount percent of the way toward a random target: current 0.2, target 0.8 and
            // amount 50 give 0.5.
            value = current + (target - current) * amount * 0.01f;
            break;
        }
        default:
            continue;
        }
        audioManager->setParameterValue(index, false, value);
    }
}

void GS_AudioObject::randomizeTree(float amount)
{
    // Children and later siblings are changed before this module.
    if (firstChild != nullptr) firstChildModule()->randomizeTree(amount);
    if (nextSibling != nullptr) nextSiblingModule()->randomizeTree(amount);
    randomize(amount);
}

std::int32_t GS_AudioObject::getLinkedModules(GS_AudioObject**& list)
{
    list = nullptr;
    return 0;
}

// --- chains ---------------------------------------------------------------------------------

GS_MidiEventChain* GS_AudioObject::collectMidiChain(GS_MidiEventChain* last)
{
    // Links are made in tree order, each node before its subtree; the return value is the last
    // link, so the caller passes null at the start and keeps the first link itself.
    if ((typeMask & kTypeMidi) != 0) {
        GS_MidiEventChain* link = this;
        if (last != nullptr) last->nextMidiLink = link;
        // Terminating each new link makes the chain end at the latest module added.
        link->nextMidiLink = nullptr;
        last = link;
    }
    if (firstChild != nullptr) last = firstChildModule()->collectMidiChain(last);
    if (nextSibling != nullptr) last = nextSiblingModule()->collectMidiChain(last);
    return last;
}

GS_GateEventChain* GS_AudioObject::collectGateChain(GS_GateEventChain* last)
{
    if ((typeMask & kTypeGate) != 0) {
        GS_GateEventChain* link = this;
        if (last != nullptr) last->nextGateLink = link;
        link->nextGateLink = nullptr;
        last = link;
    }
    if (firstChild != nullptr) last = firstChildModule()->collectGateChain(last);
    if (nextSibling != nullptr) last = nextSiblingModule()->collectGateChain(last);
    return last;
}

// --- memory ---------------------------------------------------------------------------------

std::int32_t GS_AudioObject::sumParameterBlockSizes()
{
    const std::int32_t own = roundUp16(getParameterBlockSize());
    // Sizes are stored in 4-byte units for setBuffers.
    parameterBlockSize = own / 4;
    std::int32_t total = own;
    if (firstChild != nullptr) total += firstChildModule()->sumParameterBlockSizes();
    if (nextSibling != nullptr) total += nextSiblingModule()->sumParameterBlockSizes();
    return total;
}

std::int32_t GS_AudioObject::sumStateSizes()
{
    // The state size is multiplied by channel instances, and the children's total is counted once
    // per voice: 100 bytes of children with 4 voices add 400.
    const std::int32_t own = roundUp16(getVoiceStateSize()) * channelInstances;
    stateSize = own / 4;
    std::int32_t total = own;
    if (firstChild != nullptr) total += voices * firstChildModule()->sumStateSizes();
    if (nextSibling != nullptr) total += nextSiblingModule()->sumStateSizes();
    return total;
}

void GS_AudioObject::setBuffers(std::uint8_t*& stateCursor, std::uint8_t*& parameterCursor,
                                GS_HostSyncInfo* processRecord)
{
    // Regions are handed out in the order the sums above use, so those sums must have stored
    // stateSize and parameterBlockSize first.
    stateBlock = reinterpret_cast<float*>(stateCursor);
    parameterBlock = parameterCursor;
    stateCursor += static_cast<std::size_t>(stateSize) * 4;
    parameterCursor += static_cast<std::size_t>(parameterBlockSize) * 4;

    if (firstChild != nullptr) {
        GS_AudioObject* child = firstChildModule();
        child->setBuffers(stateCursor, parameterCursor, processRecord);
        if (voices > 1) {
            // The further voices of the children lie behind the first one's states.
            const std::int32_t voiceSize = child->sumStateSizes();
            child->setVoiceCount(voices, voiceSize);
            // Skips the further voices behind the first one, rounded down to a multiple of 4
            // bytes.
            stateCursor += static_cast<std::size_t>((voices - 1) * voiceSize) & ~std::size_t{3};
        }
    }
    if (nextSibling != nullptr) nextSiblingModule()->setBuffers(stateCursor, parameterCursor, processRecord);
    // Runs only after this module's subtree and later siblings have their buffers.
    setUpProcessing(processRecord);
}

std::int32_t GS_AudioObject::setUpProcessing(GS_HostSyncInfo*) { return 0; }

void GS_AudioObject::prepareTree()
{
    // Children and later siblings are prepared before this module.
    if (firstChild != nullptr) firstChildModule()->prepareTree();
    if (nextSibling != nullptr) nextSiblingModule()->prepareTree();
    prepare();
}

void GS_AudioObject::setVoiceCount(std::int32_t count, std::int32_t stride)
{
    voiceCount = count;
    voiceStride = stride;
    // Copies voice 0's state to each further voice, one stride apart; the stride is rounded down
    // to a multiple of 4, so 102 gives 100. This needs setBuffers to have set stateBlock.
    if (stateBlock != nullptr && count >= 2) {
        const std::size_t bytes = static_cast<std::size_t>(stateSize) * 4;
        const std::size_t step = static_cast<std::size_t>(stride) & ~std::size_t{3};
        auto* voice0 = reinterpret_cast<std::uint8_t*>(stateBlock);
        for (std::int32_t k = 1; k < count; ++k) std::memmove(voice0 + step * k, voice0, bytes);
    }
    if (firstChild != nullptr) firstChildModule()->setVoiceCount(count, stride);
    if (nextSibling != nullptr) nextSiblingModule()->setVoiceCount(count, stride);
    voicesChanged();
}

float* GS_AudioObject::getChannelBuffer(std::int32_t i)
{
    if (stateBlock == nullptr) return nullptr;
    // stateSize counts floats, so 32 with 2 instances puts instance 1 at float 16.
    const std::int32_t perInstance = channelInstances > 0 ? stateSize / channelInstances : 0;
    return stateBlock + static_cast<std::ptrdiff_t>(i) * perInstance;
}

void* GS_AudioObject::getParameterBlock() { return parameterBlock; }

void GS_AudioObject::propagateSampleRateChanged() noexcept
{
    // Children hear of the change only while this module is active; later siblings always do, and
    // this module last.
    if (firstChild != nullptr && isSelfActive()) firstChildModule()->propagateSampleRateChanged();
    if (nextSibling != nullptr) nextSiblingModule()->propagateSampleRateChanged();
    sampleRateChanged();
}

// --- activity -------------------------------------------------------------------------------

std::int32_t GS_AudioObject::getModuleID() { return moduleID; }

bool GS_AudioObject::isSelfActive() noexcept { return isActive(moduleID); }

bool GS_AudioObject::isActive(std::int32_t) noexcept
{
    // Always-active modules are active; otherwise an inactive parent makes this module inactive,
    // and an active chain falls back to usage.
    if ((typeMask & kTypeAlwaysActive) != 0) return true;
    // Circuits answer for their children.
    if (parent != nullptr && !parentModule()->isActive(moduleID)) return false;
    return isUsed(audioManager != nullptr ? audioManager->getHostSyncInfo() : nullptr);
}

void GS_AudioObject::setAlwaysActive(bool on)
{
    if (on) {
        typeMask |= kTypeAlwaysActive;
    } else {
        typeMask &= ~kTypeAlwaysActive;
    }
}

bool GS_AudioObject::isUsed(const GS_HostSyncInfo* processRecord) noexcept
{
    // Modules that do not depend on usage, and always-active ones, count as used; the rest need a
    // source bit shared with the process record, so a null record makes them unused.
    if ((typeMask & kTypeUsageDependent) == 0 || (typeMask & kTypeAlwaysActive) != 0) return true;
    if (processRecord == nullptr) return false;
    const std::uint32_t common = (usageBits[0] & processRecord->usageBits[0] & kUsageWordBits) |
                                 (usageBits[1] & processRecord->usageBits[1] & kUsageWordBits);
    return common != 0;
}

// --- misc -----------------------------------------------------------------------------------

void GS_AudioObject::handleTextCommand(const char*, const char*) {}

std::int32_t GS_AudioObject::getChannelCount() { return channels; }

void GS_AudioObject::setChannelOffsets(std::int32_t input, std::int32_t output)
{
    inputChannelOffset = input;
    outputChannelOffset = output;
}

std::int32_t GS_AudioObject::getInputChannelOffset() { return inputChannelOffset; }

std::int32_t GS_AudioObject::getOutputChannelOffset() { return outputChannelOffset; }

void GS_AudioObject::setSideChainBuffer(std::int32_t sideChain)
{
    // Modules without side-chain handling only log the call.
    GS_STD::printf("ALERT! GS_AudioObject::setSideChainBuffer called on side chain agnostic module %s SideChain: %d\n",
                   name, sideChain);
}
