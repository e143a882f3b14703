// The parameter manager's smaller services: meters and CPU load, the state version, its
// numbered messages and text commands, the editor's update list, and the binary program
// snapshot with which the engine caches MIDI programs.
//
// Snapshot format, little-endian, records one after another: uint16 size of the value (0 ends
// the snapshot), uint16 internal index (0xFFFF: the state version word; 0xFFF1 to 0xFFFE are
// skipped by readers), the value (a float for k_int, k_float, k_xy and k_target, the raw bytes
// of a data parameter), zero padding to the next multiple of 4. The first record is always the
// state version word.

#include "GlimmersetFrame/GS_ParaMan.h"
#include "GlimmersetFrame/GS_SharedValue.h"

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <cstring>

namespace {

// Samples that must pass between meter polls when no other interval has been set;
// setupMeterParameters puts it in place only while meterPollInterval is 0.
constexpr std::uint32_t kDefaultPollInterval = 2048;
// Record index that marks the state version word in the snapshot, never a parameter index.
constexpr std::uint16_t kVersionIndex = 0xFFFF;
// Record indices from here up to the version index are reserved, so parameter indices this high
// are neither written nor read.
constexpr std::uint16_t kFirstReservedIndex = 0xFFF1;

// Rounds up to the next multiple of 4 by adding 3 and clearing the low two bits: 0 gives 0, 4
// gives 4, 5 gives 8.
std::uint32_t padded(std::uint32_t size)
{
    return (size + 3u) & ~3u;
}

// Writes the low 16 bits low byte first, so the snapshot is little-endian whatever the machine's
// byte order.
void putU16(std::uint8_t* at, std::uint32_t value)
{
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void putU32(std::uint8_t* at, std::uint32_t value)
{
    // Low half first, then the high half, giving four little-endian bytes.
    putU16(at, value);
    putU16(at + 2, value >> 16);
}

std::uint32_t getU16(const std::uint8_t* at)
{
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8;
}

std::uint32_t getU32(const std::uint8_t* at)
{
    return getU16(at) | getU16(at + 2) << 16;
}

float toFloat(std::uint32_t bits)
{
    // Copies the bits through memcpy, not a pointer cast, so the value's bytes are reinterpreted
    // without breaking aliasing rules.
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::uint32_t toBits(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace

// --- messages and text commands ----------------------------------------------------------------

void GS_ParaMan::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    // A null text skips the state read, but the message still goes on to the base class below.
    if (message == GS_Message::kSelectedState && data != nullptr) {
        // The text's "Selected" sections go to module `argument` for the time of the read.
        const std::int32_t previous = selectedModule;
        selectedModule = argument;
        const char* text = static_cast<const char*>(data);
        // Only the text's own length is read.
        setStateInfo(text, static_cast<std::int32_t>(std::strlen(text)), 2);
        // Restores the previous selection, so the override lasts only for this one read.
        selectedModule = previous;
    } else if (message == GS_Message::kStateVersion) {
        // Quiet, so a version that arrives as a message is stored without being sent back to the
        // host.
        setStateVersion(static_cast<std::uint32_t>(argument), true);
    }
    GS_AudioObject::receiveMessage(sender, message, argument, data);
}

void GS_ParaMan::handleTextCommand(const char* subject, const char* text)
{
    if (subject == nullptr || text == nullptr || records == nullptr) return;
    const bool lock = std::strcmp(subject, "lock Parameter") == 0;
    const bool unlock = std::strcmp(subject, "unlock Parameter") == 0;
    if (!lock && !unlock) return;
    std::int32_t index = -1;
    // If the text holds no number, index stays -1 and the range check below rejects the command.
    GS_STD::SScanf(text, "%d", &index);
    if (index < 0 || index >= parameterTotal) return;
    GS_parameter& record = records[index];
    if (lock) {
        gs::setSharedBits(record.flags, GS_ParamFlags::locked);
        GS_STD::printf("locked %s", record.longName);
    } else {
        gs::clearSharedBits(record.flags, GS_ParamFlags::locked);
        GS_STD::printf("unlocked %s", record.longName);
    }
}

void GS_ParaMan::setStateVersion(std::uint32_t version, bool quiet)
{
    // Compares against the version in the host sync block when there is one, since that copy is
    // what the host last saw.
    const std::uint32_t current =
        hostSync != nullptr ? static_cast<std::uint32_t>(gs::readShared(hostSync->version)) : stateVersion.load();
    // The host is told only of real changes and only when not quiet.
    if (!quiet && version != current) {
        sendToHost(kTypeModule, GS_Message::kStateVersion, static_cast<std::int32_t>(version), nullptr);
    }
    stateVersion = version;
    if (hostSync != nullptr) gs::writeShared(hostSync->version, static_cast<std::int32_t>(version));
    noteValueChange();
}

// --- small services ----------------------------------------------------------------------------

void GS_ParaMan::initPresetName()
{
    // Clears the whole buffer first so no bytes of a longer earlier name stay behind the new one.
    std::memset(presetName, 0, sizeof presetName);
    GS_STD::sprintf(presetName, "%s", "initialize.qvp");
    noteValueChange();
}

void GS_ParaMan::setDirectivesAllowed(bool allowed)
{
    directivesAllowed = allowed;
}

std::int32_t GS_ParaMan::getParsePosition()
{
    return parsePosition;
}

void GS_ParaMan::setParsePosition(std::int32_t position)
{
    parsePosition = position;
}

void GS_ParaMan::noteTouchedParameter(std::int32_t index) noexcept
{
    // Entry value 0 means empty, so index 0 cannot be recorded.
    bool listed = false;
    std::int32_t* empty = nullptr;
    for (std::int32_t& entry : updateList) {
        if (entry == index) listed = true;
        if (entry == 0 && empty == nullptr) empty = &entry;
    }
    // When every entry is taken and the index is new, it overwrites the first entry, so the list
    // never grows and the oldest slot is lost.
    if (!listed) *(empty != nullptr ? empty : &updateList[0]) = index;
    noteValueChange();
}

void GS_ParaMan::setCpuLoad(float percent) noexcept
{
    cpuLoad = percent;
}

// --- meters ------------------------------------------------------------------------------------

void GS_ParaMan::setupMeterParameters()
{
    // Releases the arrays of an earlier set-up first, so the function can run again after
    // parameters change.
    if (meterIndices != nullptr) GS_MemoryRecord::release(meterIndices, GS_ParaMan::kMemorySource, kLineMeterIndicesRelease);
    if (meterCache != nullptr) GS_MemoryRecord::release(meterCache, GS_ParaMan::kMemorySource, kLineMeterCacheRelease);
    meterIndices = nullptr;
    meterCache = nullptr;
    meterCount = 0;
    for (std::int32_t i = 0; i < parameterTotal; ++i) {
        if (kindOf(records[i]) == k_meter) ++meterCount;
    }
    if (meterCount > 0) {
        // Both arrays use 4 bytes per meter: an int32 index and a float cache value.
        const auto bytes = static_cast<std::uint64_t>(meterCount) * 4;
        meterIndices = static_cast<std::int32_t*>(GS_MemoryRecord::allocate(bytes, GS_ParaMan::kMemorySource, kLineMeterIndicesAllocate));
        meterCache = static_cast<float*>(GS_MemoryRecord::allocate(bytes, GS_ParaMan::kMemorySource, kLineMeterCacheAllocate));
        std::int32_t m = 0;
        for (std::int32_t i = 0; i < parameterTotal; ++i) {
            if (kindOf(records[i]) != k_meter) continue;
            meterIndices[m] = i;
            // A zeroed cache means any meter that is not 0 is reported on the first poll.
            meterCache[m] = 0.0f;
            ++m;
        }
    }
    // An interval set before set-up is kept, so the default applies only when none was chosen.
    if (meterPollInterval == 0) meterPollInterval = kDefaultPollInterval;
    meterCounter = 0;
}

void GS_ParaMan::setMeterPollInterval(std::uint32_t samples) noexcept
{
    meterPollInterval = samples;
}

void GS_ParaMan::pollMeterParameters(std::uint32_t frames) noexcept
{
    if (state == nullptr) return;
    meterCounter += frames;
    // An interval of 0 (asked for after set-up) polls every block instead of never leaving
    // the loop below.
    const std::uint32_t interval = meterPollInterval;
    if (meterCounter < interval) return;
    bool changed = false;
    for (std::int32_t m = 0; m < meterCount; ++m) {
        const std::int32_t index = meterIndices[m];
        const void* pointer = state->valuePointers[index];
        float value = gs::readShared(state->values[index]);
        // A value pointer, when present, takes the place of the value held in the state.
        if (pointer != nullptr) value = gs::readShared(*static_cast<const float*>(pointer));
        if (value != meterCache[m]) {
            if (changeListener != nullptr) changeListener->parameterChanged(index, value);
            meterCache[m] = value;
            changed = true;
        }
    }
    if (changed) noteValueChange();
    // Carries the surplus into the next period: with interval 2048 and a counter of 2100, the next
    // count starts at 52.
    meterCounter = interval == 0 ? 0 : meterCounter % interval;
}

// --- binary program snapshot -------------------------------------------------------------------

// Room for every record the snapshot can hold: the version record, a float record per
// parameter, every data parameter with its padding, and the end mark.
void GS_ParaMan::allocateSnapshot()
{
    // Example: 10 parameters, one of them a data parameter with maxValue 6, need 64 + 80 + 4 + 8 =
    // 156 bytes.
    std::uint64_t bytes = 64 + 8 * static_cast<std::uint64_t>(parameterTotal);
    for (std::int32_t i = 0; i < parameterTotal; ++i) {
        if (kindOf(records[i]) != k_complex || records[i].maxValue <= 0.0f) continue;
        bytes += 4 + padded(static_cast<std::uint32_t>(std::min(records[i].maxValue, 65535.0f)));
    }
    // A buffer that is already large enough is kept, so capacity only grows.
    if (snapshot != nullptr && static_cast<std::uint64_t>(snapshotCapacity) >= bytes) return;
    if (snapshot != nullptr) GS_MemoryRecord::release(snapshot, GS_ParaMan::kMemorySource, kLineSnapshotRelease);
    snapshot = static_cast<std::uint8_t*>(GS_MemoryRecord::allocate(bytes, GS_ParaMan::kMemorySource, kLineSnapshotAllocate));
    // Zeroed so that unwritten padding and the end mark read as 0.
    std::memset(snapshot, 0, bytes);
    snapshotCapacity = static_cast<std::int32_t>(bytes);
}

const std::uint8_t* GS_ParaMan::getBinaryState(std::int32_t* size)
{
    if (size != nullptr) *size = 0;
    if (snapshot == nullptr || state == nullptr) return nullptr;

    std::uint8_t* out = snapshot;
    const std::int32_t capacity = snapshotCapacity;
    std::int32_t position = 0;
    // room keeps 8 bytes back below the capacity; each record written takes its own bytes from it.
    std::int32_t room = capacity - 8;
    // The version record is written only when the buffer leaves room for it, keeping it the first
    // record.
    if (capacity - 8 >= 5) {
        putU16(out, 4);
        putU16(out + 2, kVersionIndex);
        putU32(out + 4, stateVersion);
        position = 8;
        room = capacity - 16;
    }
    // An end mark is written after every record, so the snapshot is terminated wherever the loop
    // stops.
    putU16(out + position, 0);

    // -2 forces a module lookup on the first record. An ID with no module keeps the active state
    // of the module before it.
    std::int32_t previousModule = -2;
    bool active = true;
    for (std::int32_t i = 0; i < parameterTotal && i < kFirstReservedIndex; ++i) {
        const GS_parameter& record = records[i];
        if (record.type == k_meter) continue;
        if ((record.flags & (GS_ParamFlags::hidden | GS_ParamFlags::noSnapshot | GS_ParamFlags::notInSnapshot)) != 0) {
            continue;
        }
        if (record.moduleID != previousModule) {
            previousModule = record.moduleID;
            if (GS_AudioObject* module = moduleByID(record.moduleID); module != nullptr) {
                active = module->isActive(module->getModuleID());
            }
        }
        if (!active) continue;

        const std::int32_t low = kindOf(record);
        if (low == 0 || low == 1 || low == 2 || low == 5) {
            if (room < 5) continue;
            // Kind 0 is read straight from the shared values; the other float kinds go through
            // getParameterValue.
            const float value = low == 0 ? gs::readShared(state->values[i]) : getParameterValue(i, false);
            putU16(out + position, 4);
            putU16(out + position + 2, static_cast<std::uint32_t>(i));
            putU32(out + position + 4, toBits(value));
            position += 8;
            room -= 8;
        } else if (low == k_complex) {
            // Data sizes must fit the uint16 size field; a data parameter without a positive
            // maximum writes nothing.
            if (record.maxValue <= 0.0f || record.maxValue > 65535.0f) continue;
            const auto dataSize = static_cast<std::uint32_t>(record.maxValue);
            if (room <= static_cast<std::int32_t>(dataSize)) continue;
            const void* data = complexValueAddress(i);
            if (data == nullptr) continue;
            putU16(out + position, dataSize);
            putU16(out + position + 2, static_cast<std::uint32_t>(i));
            // The record holds maxValue bytes, the parameter's full data size.
            gs::copyFromShared(out + position + 4, data, dataSize);
            // Zero padding keeps the next record on a 4-byte boundary.
            std::memset(out + position + 4 + dataSize, 0, padded(dataSize) - dataSize);
            position += 4 + static_cast<std::int32_t>(padded(dataSize));
            room -= 4 + static_cast<std::int32_t>(padded(dataSize));
        } else {
            continue;
        }
        putU16(out + position, 0);
    }
    if (size != nullptr) *size = (position | 3) + 17;
    return snapshot;
}

void GS_ParaMan::setBinaryState(const void* data, std::int32_t size) noexcept
{
    if (data == nullptr || state == nullptr || size <= 0) return;
    const bool previousImmediate = immediateSet;
    // Values are set at once, not ramped: the flag is forced and ramps are stopped, and the
    // caller's setting comes back at the end.
    immediateSet = true;
    stopRamps();

    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::int32_t position = 0;
    while (position + 4 <= size) {
        const std::uint32_t valueSize = getU16(bytes + position);
        const std::uint32_t index = getU16(bytes + position + 2);
        if (valueSize == 0) break;
        const std::int32_t value = position + 4;
        // Summed in 64 bits so that a large size field cannot overflow the bounds check.
        if (static_cast<std::int64_t>(value) + valueSize > size) {
            GS_STD::printf("ALERT! GS_ParaMan::setBinaryState: record of %d bytes for %d runs past the snapshot's end",
                           static_cast<std::int32_t>(valueSize), static_cast<std::int32_t>(index));
            break;
        }
        // The position moves past the record and its padding before any check, so each continue
        // below skips just this record.
        position = value + static_cast<std::int32_t>(padded(valueSize));
        if (index == kVersionIndex) {
            // Not quiet: a version that differs from the current one is passed on to the host.
            if (valueSize >= 4) setStateVersion(getU32(bytes + value), false);
            continue;
        }
        if (index >= kFirstReservedIndex || static_cast<std::int32_t>(index) >= parameterTotal) continue;
        const GS_parameter& record = records[index];
        // Locked parameters, set by the "lock Parameter" text command, keep their values.
        if ((record.flags & GS_ParamFlags::locked) != 0) continue;
        const std::int32_t low = kindOf(record);
        if (low == 0 || low == 1 || low == 2 || low == 5) {
            // A float record whose size is not 4 is ignored.
            if (valueSize == 4) setParameter(static_cast<std::int32_t>(index), toFloat(getU32(bytes + value)), true, 44100.0f);
        } else if (low == k_complex) {
            // A short record copies only what it holds.
            const auto capacity = record.maxValue > 0.0f ? static_cast<std::uint32_t>(record.maxValue) : 0u;
            // Copies no more than the parameter's capacity, so a longer record is cut and a
            // shorter one copies only its own bytes.
            const std::uint32_t length = std::min(valueSize, capacity);
            if (length > 0) setParameterValueComplex(static_cast<std::int32_t>(index), bytes + value, length);
        }
    }

    // The immediate mode stays in force until the next audio block, after the caller's flag is
    // back.
    setImmediateUntilNextBlock();
    immediateSet = previousImmediate;
}
