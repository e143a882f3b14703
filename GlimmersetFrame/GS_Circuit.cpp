/*
 * Runs a circuit, a container module that holds child modules and drives them on the audio thread.
 * On the setup side, add counts the run records and the "Active" parameters. setUpProcessing then
 * lays out the parameter block (header, active pairs, run records and run order, with an extra
 * area behind them), builds one record per child or per channel instance, and fills the parameter
 * table. On the audio side, process applies the modulation matrix and calls runModule for each
 * record in run order, which handles chunks, a bypass crossfade or a plain run, and copies
 * modulation values. It then undoes the matrix. changeActivity and parameterChanged move a
 * record's active bit and its fade fields from the control side while the audio thread reads them.
 */
#include "GlimmersetFrame/GS_Circuit.h"

#include "GlimmersetFrame/GS_RenderSupport.h"
#include "GlimmersetFrame/GS_SharedValue.h"

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Fixed source labels and lines of assertions and allocations (they show in log lines).
constexpr const char* kCircuitSource = "GlimmersetFrame/GS_Circuit";
constexpr int kLineTableRelease = 45;
constexpr int kLineTableAllocate = 127;
constexpr const char* kTypesSource = "GlimmersetFrame/GS_Types";
constexpr int kLineModSourceKind = 219;

constexpr std::uint32_t kRoutingFlags = 0x84;
constexpr std::uint32_t kActiveFlags = 0x84;
constexpr std::uint32_t kSyncTriggerFlags = 0x104;

constexpr std::int32_t kRecordActive = 0x1;
constexpr std::int32_t kRecordFlagsAtSetUp = 3;

// A parameter block copied for a chunked run lives on the audio thread's stack.
constexpr std::int32_t kSnapshotBytes = 8192;

// A section whose value at the end of the run is this was not written by its module.
constexpr float kUnwrittenSection = -5.0f;

// The dry area of the process record holds 1024 bytes per host channel.
constexpr std::int32_t kDryChannelsPerHostChannel = 4;

// At most this many places of the run list are used, so that its end mark always fits.
constexpr std::int32_t kRunListPlaces = GS_CircuitParameters::kRunListSize - 1;

constexpr std::int32_t kShortNameCharacters = 6;

// The two option names given to every "Active" parameter and to any routing parameter without
// option names of its own.
const FixedString32 kOffOnNames[2] = {"Off", "On"};

// Every template is an integer parameter from 0 to 1 with an empty unit; the given flag bits are
// ORed on top of those set by initParamInfo.
GS_parameter makeTemplate(const char* shortName, const char* longName, float defaultValue, std::uint32_t flags)
{
    GS_parameter record{};
    initParamInfo(&record, shortName, longName, k_int, "", 0.0f, 1.0f, defaultValue);
    record.flags |= flags;
    return record;
}

// The templates of the circuits' own parameters, shared by every circuit.
const GS_parameter& activeTemplate()
{
    // A function-local static, so the record is built once on first use and then shared read-only
    // by every circuit.
    static const GS_parameter record = makeTemplate("#short", "Active %s", 1.0f, kActiveFlags);
    return record;
}

const GS_parameter& syncTriggerTemplate()
{
    static const GS_parameter record = makeTemplate("CiTr", "Sync Trigger", 1.0f, kSyncTriggerFlags);
    return record;
}

// "#" followed by up to 6 characters of the name before its first ':', cut at a UTF-8
// character boundary.
void bypassShortName(char (&target)[32], const char* moduleName)
{
    // The length stops at the first ':' or at the end of the name. For "Chorus2:Left" the span is
    // 7, which is cut to 6, so the result is "#Chorus".
    std::size_t length = std::strcspn(moduleName, ":");
    if (length > kShortNameCharacters) {
        // Stepping back over continuation bytes (10xxxxxx) keeps a multi-byte character from being
        // split. The result is at most 1 + 6 + 1 bytes, which fits the 32-byte target.
        length = kShortNameCharacters;
        while (length > 0 && (static_cast<unsigned char>(moduleName[length]) & 0xC0) == 0x80) --length;
    }
    target[0] = '#';
    std::memcpy(target + 1, moduleName, length);
    target[length + 1] = '\0';
}

// The value of modulation section n at the end of a run that ends at value index `last`;
// 0 for a section outside the process record's area.
float sectionValue(const GS_HostSyncInfo* processRecord, std::int32_t section, std::int32_t last) noexcept
{
    // Sections lie one after another in the extra area, each kSectionFloats floats long, so
    // section n starts at n * kSectionFloats.
    if (section < 0 || section >= processRecord->modulationSectionCount) return 0.0f;
    return processRecord->extraArea[section * GS_HostSyncInfo::kSectionFloats + last];
}

// The index of the run's last modulation value inside a section, or -1 for a run outside the
// chunk.
std::int32_t lastValueIndex(std::int32_t firstFrame, std::int32_t frameCount) noexcept
{
    // The last value of the run is the one before frame firstFrame + frameCount. With V values per
    // frame, a run of 3 frames from frame 2 ends at index 5V - 1.
    const std::int32_t last = GS_HostSyncInfo::kValuesPerFrame * (firstFrame + frameCount) - 1;
    return last >= 0 && last < GS_HostSyncInfo::kSectionFloats ? last : -1;
}

// After a module's run: its modulation values (every section's for kTypeCopyAllModulation)
// from the end of the run.
void copyModulationValues(GS_AudioObject* module, std::int32_t firstFrame, std::int32_t frameCount,
                          GS_HostSyncInfo* processRecord) noexcept
{
    // Without an extra area, or for a run outside the section, the previous modulation values are
    // left as they are.
    if (processRecord == nullptr || processRecord->extraArea == nullptr) return;
    const std::int32_t last = lastValueIndex(firstFrame, frameCount);
    if (last < 0) return;
    // Only as many values are written as both the process record's sections and its value slots
    // allow.
    const std::int32_t slots = std::min(processRecord->modulationSectionCount, GS_HostSyncInfo::kModulationValueSlots);

    // A module with this type bit publishes the end value of every section, not only the range of
    // its own sources.
    if ((module->typeMask & GS_AudioObject::kTypeCopyAllModulation) != 0) {
        for (std::int32_t n = 0; n < slots; ++n) {
            processRecord->modulationValues[n] = processRecord->extraArea[n * GS_HostSyncInfo::kSectionFloats + last];
        }
        return;
    }
    // A module owns modulationSourceCount sections starting at firstModulationSource. Those
    // outside the slots are skipped.
    for (std::int32_t i = 0; i < module->modulationSourceCount; ++i) {
        const std::int32_t n = module->firstModulationSource + i;
        if (n < 0 || n >= slots) continue;
        float value = processRecord->extraArea[n * GS_HostSyncInfo::kSectionFloats + last];
        // A section still holding the marker value was not filled by its module during this run.
        // That is logged, and 0 is published instead of the marker.
        if (value == kUnwrittenSection) {
            GS_STD::printf("ALERT! ModSource value <-> buffer section mismatch %s %d", module->name, n);
            value = 0.0f;
        }
        processRecord->modulationValues[n] = value;
    }
}

}  // namespace

// The container bit makes buildRunList and runModule treat this module as a circuit. At first all
// channels are available to the children.
GS_CircuitObject::GS_CircuitObject(GS_AudioMan* audioManager, const char* name, std::int32_t channelCount)
    : GS_AudioObject(audioManager, name)
{
    typeMask |= kTypeContainer;
    channels = channelCount;
    channelsAvailable = channelCount;
}

GS_CircuitObject::~GS_CircuitObject()
{
    // The table is released through GS_MemoryRecord, the same allocator makeParameterTable uses.
    if (parameterTable != nullptr) GS_MemoryRecord::release(parameterTable, kCircuitSource, kLineTableRelease);
    parameterTable = nullptr;
}

void GS_CircuitObject::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    // Only the parameter-block message is handled here. Every other message goes to the base
    // class.
    if (message != GS_Message::kParameterBlock) {
        GS_AudioObject::receiveMessage(sender, message, argument, data);
        return;
    }
    GS_CircuitParameters* block = circuitParameters();
    if (block == nullptr || block->records == nullptr) return;
    for (std::int32_t i = 0; i < block->entryCount; ++i) {
        GS_RenderContext& record = block->records[i];
        if (record.module == nullptr) continue;
        // A null data pointer refreshes the process function of every record. Otherwise only the
        // records whose parameter block is the one named by data are refreshed.
        if (data == nullptr || record.parameters == data) {
            record.processFunction = record.module->getProcessFunction(processRecord);
        }
    }
}

bool GS_CircuitObject::add(GS_AudioObject* module)
{
    if (module == nullptr) return false;
    // A child that needs more channels than the circuit has is refused before it is added to the
    // tree.
    const std::int32_t needed = module->getChannelCount();
    if (needed > channelsAvailable) {
        GS_STD::printf("CIRCUIT ERROR: AudioObject %s needs more Channels than available! %d vs %d", module->name,
                       needed, channelsAvailable);
        return false;
    }
    if (!GS_AudioObject::add(module)) return false;

    // In multichannel mode a multichannel child runs once per group of its channels. With 8
    // channels available and a child of 2 channels, it gets 4 instances and 4 run records. A child
    // reporting 0 channels is counted as 1 channel, so it would get 8 instances.
    if (multichannelMode != 0 && (module->typeMask & kTypeMultichannel) != 0) {
        const std::int32_t instances = channelsAvailable / std::max<std::int32_t>(1, needed);
        module->channelInstances = instances;
        entryCount += instances;
    } else {
        entryCount += 1;
    }
    // Each bypassable child adds one "Active" parameter. These counts size the parameter block and
    // the parameter table that setUpProcessing builds.
    if ((module->typeMask & kTypeBypassable) != 0) {
        ++parameterCount;
        ++ownParameterCount;
        ++activeParameterCount;
    }
    return true;
}

std::int32_t GS_CircuitObject::getVoiceStateSize() { return 24; }

std::int32_t GS_CircuitObject::getParameterBlockSize()
{
    // The block is the header, then one active pair per "Active" parameter, then per record a
    // GS_RenderContext and one int32 place in the run order. This matches the layout that
    // setUpProcessing carves out.
    const std::int32_t bytes = static_cast<std::int32_t>(sizeof(GS_CircuitParameters)) +
                               activeParameterCount * static_cast<std::int32_t>(sizeof(GS_ActivePair)) +
                               entryCount * static_cast<std::int32_t>(sizeof(GS_RenderContext) + sizeof(std::int32_t));
    return roundUp16(bytes);
}

std::int32_t GS_CircuitObject::prepare()
{
    GS_CircuitParameters* block = circuitParameters();
    // Before setUpProcessing there are no records. Afterwards only records still lacking a process
    // function are filled in, and the count of built records is returned.
    if (block == nullptr || block->records == nullptr) return 0;
    for (std::int32_t i = 0; i < block->entryCount; ++i) {
        GS_RenderContext& record = block->records[i];
        if (record.processFunction == nullptr && record.module != nullptr) {
            record.processFunction = record.module->getProcessFunction(processRecord);
        }
    }
    return block->entryCount;
}

std::int32_t GS_CircuitObject::circuitParameterCount() const noexcept
{
    // The sync trigger counts only while it is switched on, although the table built by
    // makeParameterTable always reserves its place.
    return static_cast<std::int32_t>(routing.size()) + activeParameterCount + (syncTrigger ? 1 : 0);
}

GS_parameter* GS_CircuitObject::getParameterInfo(std::int32_t n)
{
    if (n < 0 || n >= circuitParameterCount()) return nullptr;
    // Once setUpProcessing has built the table, its copies are returned, with the names and IDs of
    // the bound children. Before that, the routing records and the shared templates are returned.
    if (parameterTable != nullptr && n < parameterTableCount) return &parameterTable[n];

    const std::int32_t routingCount = static_cast<std::int32_t>(routing.size());
    if (n < routingCount) return &routing[static_cast<std::size_t>(n)].record;
    // The templates are shared and never changed: callers copy them (copyParameterInfo).
    if (n - routingCount < activeParameterCount) return const_cast<GS_parameter*>(&activeTemplate());
    return const_cast<GS_parameter*>(&syncTriggerTemplate());
}

std::int32_t GS_CircuitObject::getParameterArray(std::int32_t n, const void** data)
{
    if (data == nullptr || n < 0) return 0;
    const std::int32_t routingCount = static_cast<std::int32_t>(routing.size());
    // A routing parameter without option names set by setRoutingOptionNames shows as Off/On.
    if (n < routingCount) {
        const RoutingElement& element = routing[static_cast<std::size_t>(n)];
        if (element.optionNames != nullptr) {
            *data = element.optionNames;
            return element.optionCount;
        }
        *data = kOffOnNames;
        return 2;
    }
    if (n - routingCount < activeParameterCount) {
        *data = kOffOnNames;
        return 2;
    }
    // The sync trigger and any number past it have no option list.
    return 0;
}

void* GS_CircuitObject::getParameterValuePointer(std::int32_t n)
{
    GS_CircuitParameters* block = circuitParameters();
    if (block == nullptr || n < 0) return nullptr;
    const std::int32_t routingCount = static_cast<std::int32_t>(routing.size());
    // Routing values live in the block header. "Active" values live in the pairs, in the same
    // order as their parameters. The sync trigger has no value pointer here.
    if (n < routingCount) return &block->routingValues[n];
    const std::int32_t k = n - routingCount;
    if (k < activeParameterCount && block->activePairs != nullptr) return &block->activePairs[k].value;
    return nullptr;
}

void GS_CircuitObject::parameterChanged(std::int32_t* number, float*, float*)
{
    if (number == nullptr || *number < 0) return;
    const std::int32_t n = *number;
    const std::int32_t routingCount = static_cast<std::int32_t>(routing.size());
    if (n < routingCount) {
        // A routing change is only passed on to the audio manager with its new value. Nothing in
        // the circuit changes.
        if (audioManager != nullptr) audioManager->routingChanged(this, n, getRoutingValue(n));
        return;
    }

    const std::int32_t k = n - routingCount;
    GS_CircuitParameters* block = circuitParameters();
    // activeCount is the number of pairs actually bound in setUpProcessing, which can be fewer
    // than activeParameterCount. A number past them is ignored, and the alert is skipped when it
    // may be the sync trigger.
    if (block == nullptr || k >= block->activeCount) {
        if (!syncTrigger) GS_STD::printf("ALERT: GS_CircuitObject got bypass info for non-existing Module\n");
        return;
    }
    const GS_ActivePair& pair = block->activePairs[k];
    GS_RenderContext& record = block->records[pair.record];
    const bool active = pair.value != 0;
    // Nothing happens when the record's active bit already matches the new value, so repeated
    // writes of the same value start no fade.
    if (active == ((gs::readShared(record.flags) & kRecordActive) != 0)) return;
    changeActivity(record, active, true);

    // Modules linked to this one follow its bypass state.
    GS_AudioObject** linked = nullptr;
    // Each linked module is looked up among the records, and only its first record is changed.
    // Followers are changed without a sampleRateChanged call.
    const std::int32_t linkedCount = record.module->getLinkedModules(linked);
    for (std::int32_t i = 0; i < linkedCount && linked != nullptr; ++i) {
        for (std::int32_t j = 0; j < block->entryCount; ++j) {
            GS_RenderContext& follower = block->records[j];
            if (follower.module != linked[i]) continue;
            // A follower already in the new state keeps running as it is: starting a fade
            // from the other end would dip its output for no reason.
            if (j != 0 && active != ((gs::readShared(follower.flags) & kRecordActive) != 0)) {
                changeActivity(follower, active, false);
            }
            break;
        }
    }
}

void GS_CircuitObject::changeActivity(GS_RenderContext& record, bool active, bool notifyModule) noexcept
{
    // The sub-block counter stamps when the change was asked for. processWithCrossfade compares it
    // with the counter at render time.
    const std::uint64_t now = processRecord != nullptr ? gs::readShared(processRecord->subBlocksRendered) : 0;
    // The audio thread reads these fields while they change (each an ordered atomic): a fade
    // is set up before the active bit moves, and a fade is stopped only after it, so that no
    // run in between sees a record that is neither running nor fading; the direction is set
    // first of all. A fade that has not yet moved away from the new state is stopped: the
    // change is at once.
    constexpr auto kOrdered = std::memory_order_seq_cst;
    // The direction flag is 1 for a fade towards dry (bypass) and 0 for a fade back towards the
    // module's own output.
    gs::writeShared<std::uint8_t>(record.crossfadeDirection, active ? 0 : 1, kOrdered);
    const bool fading = gs::readShared(record.crossfadeRunning, kOrdered) != 0;
    const float position = gs::readShared(record.crossfadePosition, kOrdered);
    std::atomic_ref<std::int32_t> flags(record.flags);
    // The crossfade position is the dry share. When turning on while a fade is running and the
    // position is already at 0 (fully wet), or turning off with the position at 1, only the bit
    // moves and the fade stops.
    if (fading && (active ? position <= 0.0f : position >= 1.0f)) {
        if (active) {
            flags.fetch_or(kRecordActive);
        } else {
            flags.fetch_and(~kRecordActive);
        }
        gs::writeShared<std::uint8_t>(record.crossfadeRunning, 0, kOrdered);
    } else {
        // Otherwise a new fade starts from the opposite end, 1 when turning on and 0 when turning
        // off. A fade already running keeps its position and simply reverses direction.
        gs::writeShared(record.activityChangedAt, now, kOrdered);
        if (!fading) {
            gs::writeShared(record.crossfadePosition, active ? 1.0f : 0.0f, kOrdered);
            gs::writeShared<std::uint8_t>(record.crossfadeRunning, 1, kOrdered);
        }
        if (active) {
            flags.fetch_or(kRecordActive);
        } else {
            flags.fetch_and(~kRecordActive);
        }
    }
    // A module that is switched on and notified by its own parameter is told to restart through
    // sampleRateChanged.
    if (active && notifyModule && record.module != nullptr) record.module->sampleRateChanged();
}

// Every circuit runs through the same static process function. It finds its circuit through the
// record's module pointer.
GS_ProcessFunction GS_CircuitObject::getProcessFunction(GS_HostSyncInfo*) { return &GS_CircuitObject::process; }

// The parameter records: routing parameters, one "Active %s" per counted bypassable child, the
// sync trigger last.
void GS_CircuitObject::makeParameterTable(std::int32_t routingCount)
{
    // Any table from an earlier setup is released first, so repeated setUpProcessing calls do not
    // leak.
    if (parameterTable != nullptr) GS_MemoryRecord::release(parameterTable, kCircuitSource, kLineTableRelease);
    // One place per routing parameter and per counted bypassable child, plus one for the sync
    // trigger, which is always reserved.
    parameterTableCount = routingCount + activeParameterCount + 1;
    parameterTable = static_cast<GS_parameter*>(GS_MemoryRecord::allocate(
        static_cast<std::uint64_t>(parameterTableCount) * sizeof(GS_parameter), kCircuitSource, kLineTableAllocate));
    for (std::int32_t r = 0; r < routingCount; ++r) parameterTable[r] = routing[static_cast<std::size_t>(r)].record;
    for (std::int32_t k = 0; k < activeParameterCount; ++k) {
        parameterTable[routingCount + k] = activeTemplate();
        // These IDs are placeholders. setUpProcessing overwrites ParamID with the record index of
        // the child each "Active" parameter is bound to.
        parameterTable[routingCount + k].ParamID = routingCount + k;
    }
    parameterTable[routingCount + activeParameterCount] = syncTriggerTemplate();
}

std::int32_t GS_CircuitObject::setUpProcessing(GS_HostSyncInfo* record)
{
    const std::int32_t routingCount = static_cast<std::int32_t>(routing.size());
    makeParameterTable(routingCount);

    // Process record, parameter block header and state.
    processRecord = record;
    // With 2 channels per bus this gives 8 dry channels, which bounds how many channels a bypass
    // fade mixes.
    dryChannels = audioManager != nullptr
                      ? kDryChannelsPerHostChannel *
                            static_cast<std::int32_t>(audioManager->getProcessDescription()->channelsPerBus)
                      : 0;
    GS_CircuitParameters* block = circuitParameters();
    if (block == nullptr) return 0;

    // The carving below must match getParameterBlockSize: pairs right after the header, then
    // entryCount records, then entryCount run-order places. The extra area starts at the next
    // offset rounded by roundUp16.
    auto* base = reinterpret_cast<std::uint8_t*>(block);
    const std::size_t pairsBytes = sizeof(GS_ActivePair) * static_cast<std::size_t>(activeParameterCount);
    auto* records = reinterpret_cast<GS_RenderContext*>(base + sizeof(GS_CircuitParameters) + pairsBytes);
    auto* runOrder = reinterpret_cast<std::int32_t*>(records + entryCount);
    // Pairs, records and run order start zeroed, so any record not built keeps null pointers and
    // is skipped by the loops that test module.
    std::memset(base + sizeof(GS_CircuitParameters), 0,
                pairsBytes + (sizeof(GS_RenderContext) + sizeof(std::int32_t)) * static_cast<std::size_t>(entryCount));

    block->records = records;
    block->runOrder = runOrder;
    block->activePairs =
        activeParameterCount > 0 ? reinterpret_cast<GS_ActivePair*>(base + sizeof(GS_CircuitParameters)) : nullptr;
    block->extraArea = base + roundUp16(static_cast<std::int32_t>(reinterpret_cast<std::uint8_t*>(runOrder + entryCount) - base));
    block->containerIndex = containerIndex;
    // The circuit's own voice state stores the current frame range for runChunks. Its extension
    // area starts right behind the GS_CircuitState header.
    if (auto* state = reinterpret_cast<GS_CircuitState*>(getChannelBuffer(0))) {
        state->extension = reinterpret_cast<std::uint8_t*>(state) + sizeof(GS_CircuitState);
    }

    // 3./4. The run records, in sibling order of the children.
    std::int32_t built = 0;
    std::int32_t active = 0;
    // Each new record starts active (the flags include kRecordActive) with no fade running. Its
    // default run-order place is its own index, so children run in build order until setModule
    // reorders them.
    auto newRecord = [&](GS_AudioObject* child, std::int32_t instance, std::int32_t input, std::int32_t output) {
        GS_RenderContext& entry = records[built];
        entry.state = child->getChannelBuffer(instance);
        entry.parameters = child->getParameterBlock();
        entry.module = child;
        entry.processFunction = child->getProcessFunction(record);
        entry.inputChannel = static_cast<std::uint8_t>(input);
        entry.outputChannel = static_cast<std::uint8_t>(output);
        entry.setUpMark = 1;
        entry.flags = kRecordFlagsAtSetUp;
        entry.crossfadeTime = kCrossfadeSeconds;
        runOrder[built] = built;
        return built++;
    };

    if (multichannelMode == 0) {
        for (GS_AudioObject* child = firstChildModule(); child != nullptr && built < entryCount;
             child = child->nextSiblingModule()) {
            // Without multichannel mode each child gets one record. Its input and output channels
            // are its own offsets shifted by the circuit's channel base.
            const std::int32_t index = newRecord(child, 0, child->getInputChannelOffset() + channelBase,
                                                 child->getOutputChannelOffset() + channelBase);
            // Only the first activeParameterCount bypassable children are bound to "Active"
            // parameters. Each pair starts with value 0 and points at the child's record.
            if ((child->typeMask & kTypeBypassable) == 0 || active >= activeParameterCount) continue;

            block->activePairs[active] = GS_ActivePair{0, index};
            GS_parameter& parameter = parameterTable[routingCount + active];
            // The parameter's ID and number become the child's record index, not its place in the
            // table.
            parameter.ParamID = index;
            parameter.number = static_cast<std::uint32_t>(index);
            bypassShortName(parameter.shortName, child->name);
            GS_STD::sprintf(parameter.longName, "Active %s", parameter.shortName);
            ++active;

            // A bypass fade copies and mixes at most dryChannels channels. Channels of a wider
            // child beyond that are not crossfaded.
            if (child->getChannelCount() > dryChannels) {
                GS_STD::printf("WARNING: bypass fade of %s in %s mixes %d of its %d channels", child->name, name,
                               dryChannels, child->getChannelCount());
            }
        }
    } else {
        // Each child runs once per group of channels: a multichannel child's own channel
        // count per group, any other child the circuit's.
        for (GS_AudioObject* child = firstChildModule(); child != nullptr && built < entryCount;
             child = child->nextSiblingModule()) {
            // Instance k uses channels k * perInstance for both input and output, with no channel
            // base added. Instances whose group would pass channelsAvailable are not built.
            const std::int32_t perInstance =
                std::max<std::int32_t>(1, (child->typeMask & kTypeMultichannel) != 0 ? child->getChannelCount()
                                                                                     : getChannelCount());
            for (std::int32_t k = 0; k < child->channelInstances && (k + 1) * perInstance <= channelsAvailable &&
                                     built < entryCount;
                 ++k) {
                newRecord(child, k, k * perInstance, k * perInstance);
            }
        }
        // Fewer records than add counted means some channel instances did not fit.
        if (built < entryCount) {
            GS_STD::printf("ERROR: %d CircuitModules set up, %d expected\n", built, entryCount);
        }
    }

    // Only records that were built are run.
    block->entryCount = built;
    block->runOrderLength = built;
    block->activeCount = active;
    return active;
}

bool GS_CircuitObject::isActive(std::int32_t id) noexcept
{
    // A circuit inside a switched-off parent counts as inactive, and so is every child in it. The
    // check climbs the tree through each parent's isActive.
    if (parent != nullptr && !parentModule()->isActive(moduleID)) return false;
    // The circuit itself: 0, or its own ID (what isSelfActive asks for).
    if (id == 0 || id == moduleID) return true;
    GS_CircuitParameters* block = circuitParameters();
    if (block == nullptr || block->records == nullptr) return false;
    // Only records placed in the run order are searched. A child left out of the order reports
    // inactive.
    for (std::int32_t i = 0; i < block->runOrderLength; ++i) {
        const GS_RenderContext& record = block->records[block->runOrder[i]];
        if (record.module != nullptr && record.module->moduleID == id) {
            return (gs::readShared(record.flags) & kRecordActive) != 0;
        }
    }
    return false;
}

// --- added operations ----------------------------------------------------------------------

void GS_CircuitObject::setMultichannel(std::int32_t mode) { multichannelMode = mode; }

void GS_CircuitObject::setSyncTrigger(bool on)
{
    // parameterCount changes only when the state really flips, so repeated calls with the same
    // value do not drift it.
    if (on == syncTrigger) return;
    syncTrigger = on;
    parameterCount += on ? 1 : -1;
}

std::int32_t GS_CircuitObject::addRoutingParameter(std::int32_t optionCount, const char* longName, float defaultValue)
{
    const std::int32_t r = static_cast<std::int32_t>(routing.size());
    // A null name is treated as empty, and an empty name takes the fallback "Circuit Routing n".
    const char* nameText = longName != nullptr ? longName : "";
    // The parameter block holds the values of 8 routing parameters; a ninth would overwrite
    // the fields behind them.
    if (r >= kMaxRoutingParameters) {
        GS_STD::printf("ALERT! GS_CircuitObject::addRoutingParameter( '%s' ) refused: %s has %d routing parameters already",
                       nameText, name, kMaxRoutingParameters);
        return -1;
    }

    RoutingElement element{};
    char shortName[16];
    char fallbackName[60];
    // n is one-based, so the first routing parameter is "CrcR1" / "Circuit Routing 1", with a
    // range of 0 to optionCount - 1.
    GS_STD::sprintf(shortName, "CrcR%d", r + 1);
    GS_STD::sprintf(fallbackName, "Circuit Routing %d", r + 1);
    initParamInfo(&element.record, shortName, nameText[0] != '\0' ? nameText : fallbackName, k_int, "", 0.0f,
                  static_cast<float>(optionCount - 1), defaultValue);
    element.record.flags |= kRoutingFlags;
    // The assertion only checks the parameter type when the source-selector flag bit is set on the
    // record.
    GS_ASSERT((element.record.flags & GS_ParamFlags::sourceSelector) == 0 || element.record.type == k_int, kTypesSource,
              kLineModSourceKind, "ModSources must be integers!");
    element.optionCount = optionCount;
    element.optionNames = nullptr;
    routing.push_back(element);
    ++parameterCount;
    ++ownParameterCount;
    // The returned index is the parameter number used by getParameterInfo, getRoutingValue and
    // setRoutingOptionNames.
    return r;
}

void GS_CircuitObject::setRoutingOptionNames(std::int32_t index, const FixedString32* names)
{
    if (index < 0 || index >= static_cast<std::int32_t>(routing.size())) return;
    // Only the pointer is stored, so the names must stay valid for as long as the circuit reports
    // them through getParameterArray.
    routing[static_cast<std::size_t>(index)].optionNames = names;
}

std::int32_t GS_CircuitObject::getRoutingValue(std::int32_t index)
{
    GS_CircuitParameters* block = circuitParameters();
    if (block == nullptr || index < 0 || index >= static_cast<std::int32_t>(routing.size())) return 0;
    // Until setUpProcessing has run, or for an unknown index, the value is 0.
    return block->routingValues[index];
}

void GS_CircuitObject::setRunOrderLength(std::int32_t length)
{
    GS_CircuitParameters* block = circuitParameters();
    if (block == nullptr) return;
    // A length of 10 with 4 records becomes 4, and -1 becomes 0. Shortening the order leaves room
    // for setModule to append records again.
    block->runOrderLength = std::clamp<std::int32_t>(length, 0, block->entryCount);
}

void GS_CircuitObject::setModule(const char* fullName, std::int32_t inputChannel, std::int32_t outputChannel)
{
    GS_CircuitParameters* block = circuitParameters();
    // The name is looked up from the first child through findByName. The match is then located
    // among the built records by pointer.
    const GS_Tree* module = firstChild != nullptr && fullName != nullptr ? firstChild->findByName(fullName) : nullptr;
    std::int32_t index = -1;
    if (block != nullptr && module != nullptr) {
        for (std::int32_t i = 0; i < block->entryCount; ++i) {
            if (block->records[i].module == module) {
                index = i;
                break;
            }
        }
    }
    // The run order has one place per record: a full order is not extended.
    if (index < 0 || block->runOrderLength >= block->entryCount) {
        GS_STD::printf("GS_CircuitObject::setModule( '%s' ) failed\n", fullName != nullptr ? fullName : "");
        return;
    }
    block->runOrder[block->runOrderLength++] = index;
    // The channels given here replace the ones set at setup for that record, for every place it
    // holds in the order.
    block->records[index].inputChannel = static_cast<std::uint8_t>(inputChannel);
    block->records[index].outputChannel = static_cast<std::uint8_t>(outputChannel);
}

std::int32_t GS_CircuitObject::getChannelBase() { return channelBase; }

void GS_CircuitObject::setChannelBase(std::int32_t base) { channelBase = base; }

// Records are listed in run order. A record is listed only if it is active or still fading and has
// a process function. A nested circuit builds its own list first, whether or not it is listed
// itself.
std::int32_t GS_CircuitObject::buildRunList(GS_RenderContext*, GS_HostSyncInfo* record) noexcept
{
    GS_CircuitParameters* block = circuitParameters();
    if (block == nullptr || block->records == nullptr) return 0;
    std::int32_t listed = 0;
    for (std::int32_t i = 0; i < block->runOrderLength; ++i) {
        const std::int32_t index = block->runOrder[i];
        GS_RenderContext& entry = block->records[index];
        GS_AudioObject* module = entry.module;
        if (module == nullptr) continue;
        const bool container = (module->typeMask & kTypeContainer) != 0;
        if (container) {
            if (auto* circuit = dynamic_cast<GS_CircuitObject*>(module)) circuit->buildRunList(&entry, record);
        }
        const bool runs =
            (gs::readShared(entry.flags) & kRecordActive) != 0 || gs::readShared(entry.crossfadeRunning) != 0;
        if (!runs || entry.processFunction == nullptr) continue;
        // Indices must fit the byte-sized list below the end mark, and at most kRunListPlaces
        // entries are taken. Records beyond that are dropped silently.
        if (listed >= kRunListPlaces || index >= GS_CircuitParameters::kRunListEnd) continue;
        block->runList[listed] = static_cast<std::uint8_t>(index);
        // The chunk flag is set only for non-container modules that use chunks, matching the
        // modules runChunks accepts.
        block->runListChunks[listed] = module->usesChunks() && !container ? 1 : 0;
        ++listed;
    }
    // The end mark always follows the last listed entry. An empty list is just the mark.
    block->runList[listed] = GS_CircuitParameters::kRunListEnd;
    return listed;
}

GS_ChunkObject* GS_CircuitObject::runChunks(GS_AudioObject* module, void* parameters, std::uint8_t chunkArgument,
                                            GS_HostSyncInfo* record) noexcept
{
    // Only chunked modules that are not containers run chunks. Circuits handle the chunks of their
    // own children.
    if (module == nullptr || !module->usesChunks() || (module->typeMask & kTypeContainer) != 0) return nullptr;
    const auto* state = reinterpret_cast<const GS_CircuitState*>(getChannelBuffer(0));
    // The frame range comes from the circuit's state, written by process at the start of the run.
    // A range of 0 frames means process has not stored one for this run.
    if (state == nullptr || state->frameCount <= 0) {
        GS_STD::printf("%s has inObject %s with 0 chunks", name, module->name);
        return nullptr;
    }
    // This is the same end index as lastValueIndex, but without its range check. It is passed to
    // every chunk of the module.
    const std::int32_t last = GS_HostSyncInfo::kValuesPerFrame * (state->firstFrame + state->frameCount) - 1;
    bool applied = false;
    for (GS_ChunkObject* chunk = module->getFirstChunk(); chunk != nullptr;
         chunk = static_cast<GS_ChunkObject*>(chunk->nextSibling)) {
        if (chunk->applyChunk(chunkArgument, last, record, parameters)) applied = true;
    }
    // The module's current chunk is returned only when at least one chunk applied. runModule then
    // hands it to applyChunks after the run.
    return applied ? module->getCurrentChunk() : nullptr;
}

void GS_CircuitObject::applyChunks(GS_AudioObject* module, GS_ChunkObject* chunk, GS_HostSyncInfo*) noexcept
{
    if (module == nullptr || !module->usesChunks() || (module->typeMask & kTypeContainer) != 0) return;
    // Every chunk from the given one to the end of its sibling list takes the module.
    for (; chunk != nullptr; chunk = static_cast<GS_ChunkObject*>(chunk->nextSibling)) chunk->takeModule(module);
}

// --- running -------------------------------------------------------------------------------

void GS_CircuitObject::process(std::int32_t* firstFrame, std::int32_t* frameCount, GS_RenderContext* context,
                               GS_HostSyncInfo* record) noexcept
{
    auto* circuit = static_cast<GS_CircuitObject*>(context->module);
    // The frame range is stored first so runChunks can read it while the children run.
    if (auto* state = reinterpret_cast<GS_CircuitState*>(context->state)) {
        state->frameCount = *frameCount;
        state->firstFrame = *firstFrame;
    }
    auto* block = static_cast<GS_CircuitParameters*>(context->parameters);
    if (block == nullptr) return;

    // Matrix targets are raised before any child runs and restored after the last. The children of
    // this circuit see the modulated values only for this run.
    applyMatrix(block->containerIndex, *firstFrame, *frameCount, record);
    for (std::int32_t i = 0; i < block->runOrderLength; ++i) {
        GS_RenderContext* entry = &block->records[block->runOrder[i]];
        // Each child inherits the value carried by the circuit's own record.
        entry->inheritedValue = context->inheritedValue;
        runModule(circuit, firstFrame, frameCount, entry, record);
    }
    undoMatrix(block->containerIndex, record);
}

void GS_CircuitObject::runModule(GS_CircuitObject* circuit, std::int32_t* firstFrame, std::int32_t* frameCount,
                                 GS_RenderContext* record, GS_HostSyncInfo* processRecord) noexcept
{
    GS_AudioObject* module = record->module;
    if (module == nullptr) return;
    // The live block pointer is kept so the record can be pointed back at it at the end, whichever
    // path was taken.
    void* const live = record->parameters;
    alignas(16) std::uint8_t snapshot[kSnapshotBytes];

    // Chunks, on a snapshot of the parameter block when the module wants one and it fits.
    bool chunksOnLiveBlock = false;
    GS_ChunkObject* chunk = nullptr;
    const bool wantsSnapshot = module->wantsParameterSnapshot();
    // Chunks run only for an active record, not for one that is fading out after it was switched
    // off.
    if ((gs::readShared(record->flags) & kRecordActive) != 0 && module->usesChunks()) {
        const std::int32_t size = module->getParameterBlockSize();
        const bool container = (module->typeMask & kTypeContainer) != 0;
        if (!container && wantsSnapshot && size > kSnapshotBytes) {
            // Too big for the snapshot: the module runs on its live block instead.
            GS_STD::printf("ALERT! GS_CircuitObject::runModule param size of %s larger than sizeof tmpParams: %d",
                           module->name, size);
        }
        // Containers, modules that want no snapshot and blocks larger than the stack buffer run
        // chunks on the live block. Their changes are applied after the run.
        if (container || !wantsSnapshot || size > kSnapshotBytes) {
            chunk = circuit->runChunks(module, live, record->chunkArgument, processRecord);
            chunksOnLiveBlock = true;
        } else {
            // On the snapshot path the module runs on a copy changed by its chunks, so the live
            // block is left unchanged by this run.
            if (size > 0 && live != nullptr) std::memcpy(snapshot, live, static_cast<std::size_t>(size));
            record->parameters = snapshot;
            circuit->runChunks(module, snapshot, record->chunkArgument, processRecord);
        }
    }

    // The run itself; a sleeping record is not run.
    if (gs::readShared(record->crossfadeRunning, std::memory_order_seq_cst) != 0) {
        circuit->processWithCrossfade(firstFrame, frameCount, record, processRecord);
    } else if ((gs::readShared(record->flags, std::memory_order_seq_cst) & kRecordActive) != 0 &&
               record->processFunction != nullptr) {
        record->processFunction(firstFrame, frameCount, record, processRecord);
    }

    // Modulation values, also for a module that did not run.
    copyModulationValues(module, *firstFrame, *frameCount, processRecord);

    // Chunks that ran on the live block apply their changes after the run.
    if (chunksOnLiveBlock && chunk != nullptr) circuit->applyChunks(module, chunk, processRecord);
    // The record always ends pointing at its live block again, so the stack snapshot never
    // outlives this call.
    record->parameters = live;
}

void GS_CircuitObject::processWithCrossfade(std::int32_t* firstFrame, std::int32_t* frameCount,
                                            GS_RenderContext* record, GS_HostSyncInfo* processRecord) noexcept
{
    GS_AudioObject* module = record->module;
    // The position is the dry share, from 0 (module output only) to 1 (dry input only).
    const bool towardsDry = gs::readShared(record->crossfadeDirection, std::memory_order_seq_cst) != 0;
    float position = gs::readShared(record->crossfadePosition, std::memory_order_seq_cst);

    // A fade back from full bypass begins: the module restarts from its sample rate.
    if (!towardsDry && position >= 1.0f) module->sampleRateChanged();
    // A fade that sits at an end and was asked for before this sub-block completes now.
    if ((position <= 0.0f || position >= 1.0f) && gs::readShared(record->activityChangedAt, std::memory_order_seq_cst) < processRecord->subBlocksRendered) {
        position = towardsDry ? 1.0f : 0.0f;
    }

    // The dry input, by the module's own channels; the dry area bounds how many mix.
    const std::int32_t offset = gs::render::kSubBlock * *firstFrame;
    const std::int32_t samples = gs::render::kSubBlock * *frameCount;
    float* const buffers = processRecord->circuitBuffers;
    float* const dry = processRecord->dryBuffers;
    // The number of mixed channels is bounded by dryChannels, and set to 0 when a buffer is
    // missing or the run is empty.
    std::int32_t mixed = std::clamp<std::int32_t>(module->getChannelCount(), 0, dryChannels);
    if (buffers == nullptr || dry == nullptr || samples <= 0) mixed = 0;
    for (std::int32_t c = 0; c < mixed; ++c) {
        std::memcpy(dry + c * gs::render::kBufferFloats + offset,
                    buffers + (record->inputChannel + c) * gs::render::kBufferFloats + offset,
                    sizeof(float) * static_cast<std::size_t>(samples));
    }

    // The wet signal: the module runs over its channels.
    if (record->processFunction != nullptr) record->processFunction(firstFrame, frameCount, record, processRecord);

    // Mix: p is the dry share, moving by one step per sample.
    const std::int32_t fadeSamples =
        std::max<std::int32_t>(1, static_cast<std::int32_t>(processRecord->sampleRate * record->crossfadeTime));
    const float step = (towardsDry ? 1.0f : -1.0f) / static_cast<float>(fadeSamples);
    const float end = position + static_cast<float>(samples) * step;
    // At the target end, a fade towards dry copies the dry input over the output. A fade towards
    // the module leaves its output unchanged.
    const bool atEnd = towardsDry ? position >= 1.0f : position <= 0.0f;
    for (std::int32_t c = 0; c < mixed; ++c) {
        float* out = buffers + (record->outputChannel + c) * gs::render::kBufferFloats + offset;
        const float* in = dry + c * gs::render::kBufferFloats + offset;
        if (atEnd) {
            if (towardsDry) std::memcpy(out, in, sizeof(float) * static_cast<std::size_t>(samples));
            continue;
        }
        std::int32_t faded = samples;
        // The fade may reach its end inside this run. From position 0.9 towards dry with 64
        // samples at step 1/480, the end is 1.033. Then floor(0.1 * 480) = 48 samples are mixed,
        // and the last 16 are copied dry.
        if (end > 1.0f) {
            faded = static_cast<std::int32_t>(std::floor((1.0f - position) / step));
        } else if (end < 0.0f) {
            // Towards the module's output only the samples before 0 are mixed. The rest keep the
            // module's output.
            faded = static_cast<std::int32_t>(std::floor(position / -step));
        }
        faded = std::clamp<std::int32_t>(faded, 0, samples);
        float p = position;
        for (std::int32_t i = 0; i < faded; ++i) {
            out[i] = (1.0f - p) * out[i] + p * in[i];
            p += step;
        }
        if (end > 1.0f) {
            for (std::int32_t i = faded; i < samples; ++i) out[i] = in[i];
        }
    }

    // Where the fade stands after this sub-block; at either end it stops.
    gs::writeShared(record->crossfadePosition, end < 0.0f ? 0.0f : (end > 1.0f ? 1.0f : end), std::memory_order_seq_cst);
    if (end <= 0.0f || end >= 1.0f) gs::writeShared<std::uint8_t>(record->crossfadeRunning, 0, std::memory_order_seq_cst);
}

void GS_CircuitObject::applyMatrix(std::int32_t containerIndex, std::int32_t firstFrame, std::int32_t frameCount,
                                   GS_HostSyncInfo* record) noexcept
{
    // Without a matrix, row tables or an extra area, or with a negative container index, nothing
    // is applied. undoMatrix then finds no applied entries.
    if (record == nullptr || record->matrixEntries == nullptr || record->matrixApplyCounts == nullptr ||
        record->matrixApplyRows == nullptr || record->extraArea == nullptr || containerIndex < 0) {
        return;
    }
    const std::int32_t last = lastValueIndex(firstFrame, frameCount);
    if (last < 0) return;
    // Each container owns one row of matrixRowLength entry indices. The count is bounded by that
    // length, and invalid indices are skipped.
    const std::int32_t count = std::min(record->matrixApplyCounts[containerIndex], record->matrixRowLength);
    const std::int32_t* row = record->matrixApplyRows + containerIndex * record->matrixRowLength;
    for (std::int32_t i = 0; i < count; ++i) {
        if (row[i] < 0 || row[i] >= record->matrixEntryCount) continue;
        GS_ModMatrixEntry& entry = record->matrixEntries[row[i]];
        if (entry.target == nullptr) continue;
        const float current = *entry.target;
        // The target's value before the change is saved for undoMatrix.
        entry.savedValue = current;
        const float m1 = sectionValue(record, entry.source, last);
        // A second source scales the first by its depth in percent. With source2Depth 50 (u =
        // 0.5), m2 = 0.4, m1 = 1, depth 1 and amount 0.5, the offset is 0.5 * (0.2 + 0.5) * 1 =
        // 0.35.
        const float u = entry.source2 != 0 ? entry.source2Depth * 0.01f : 0.0f;
        const float m2 = entry.source2 != 0 ? sectionValue(record, entry.source2, last) : 0.0f;
        float value = current + entry.depth * entry.amount * (u * m2 + (1.0f - u)) * m1;
        // The result is clamped to the entry's range, the maximum checked last.
        value = std::min(std::max(value, entry.minimum), entry.maximum);
        *entry.target = value;
        entry.appliedValue = value;
        entry.applied = 1;
    }
}

void GS_CircuitObject::undoMatrix(std::int32_t containerIndex, GS_HostSyncInfo* record) noexcept
{
    if (record == nullptr || record->matrixEntries == nullptr || record->matrixUndoCounts == nullptr ||
        record->matrixUndoRows == nullptr || containerIndex < 0) {
        return;
    }
    const std::int32_t count = std::min(record->matrixUndoCounts[containerIndex], record->matrixRowLength);
    const std::int32_t* row = record->matrixUndoRows + containerIndex * record->matrixRowLength;
    // Undoing in reverse order restores stacked entries on one target. The later entry puts back
    // the earlier one's value, and the earlier one then puts back the original.
    for (std::int32_t i = count - 1; i >= 0; --i) {
        if (row[i] < 0 || row[i] >= record->matrixEntryCount) continue;
        GS_ModMatrixEntry& entry = record->matrixEntries[row[i]];
        if (entry.target == nullptr) continue;
        // A target changed during the run, so that it no longer holds the applied value, keeps its
        // new value. The applied mark is cleared either way.
        if (entry.applied == 1 && *entry.target == entry.appliedValue) *entry.target = entry.savedValue;
        entry.applied = 0;
    }
}
