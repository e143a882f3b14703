// The parameter manager's construction, its tables and the lookups by name; the custom
// published order.

#include "GlimmersetFrame/GS_ParaMan.h"

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_Preferences.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <numeric>

namespace {

// Tags passed with each GS_MemoryRecord allocate and release call, one per call site, so the
// memory record can tell the sites apart. The allocate tag and the release tag of one buffer
// differ.
constexpr int kLineCustomEntries = 21;
constexpr int kLineCustomSlotToParameter = 22;
constexpr int kLineCustomSlotToId = 23;
constexpr int kLineCustomEntriesRelease = 24;
constexpr int kLineCustomSlotToParameterRelease = 27;
constexpr int kLineCustomSlotToIdRelease = 30;
// The three sites of the metadata buffers: release in the destructor, release when a buffer is
// regrown, and allocation in allocateStateBuffers.
constexpr int kLineMetaBufferDestroy = 352;
constexpr int kLineMetaBufferRelease = 347;
constexpr int kLineMetaBufferAllocate = 349;

// The minimum capacities of the seven metadata buffers.
constexpr std::int32_t kMetaMinimum[7] = {128, 512, 512, 512, 512, 512, 128};

// Visits a module and then each sibling after it, and descends into a module's children before
// moving on to its next sibling, so a tree is walked depth first in preorder. The recursion depth
// grows with the depth of the tree, not with the number of siblings.
template <typename Visit>
void forEachModule(GS_AudioObject* module, Visit&& visit)
{
    for (; module != nullptr; module = module->nextSiblingModule()) {
        visit(module);
        forEachModule(module->firstChildModule(), visit);
    }
}

// Texts of fixed fields may fill the field without a terminator.
template <std::size_t N>
std::size_t fieldLength(const char (&field)[N])
{
    // strnlen stops at N, so a field filled to the brim without a terminator is read as N
    // characters and never past its end.
    return strnlen(field, N);
}

template <std::size_t N>
bool equalsField(const char (&field)[N], const char* wanted)
{
    // Exact match: wanted must equal the field's characters and end right there. With field "Osc"
    // and wanted "Osc1", strncmp over three characters agrees, but wanted[3] is '1', so there is
    // no match.
    const std::size_t length = fieldLength(field);
    return std::strncmp(field, wanted, length) == 0 && wanted[length] == '\0';
}

// A single blank or underscore on either side is skipped before each comparison; the match
// holds as soon as the stored name ends, so a wanted text may go on past it, but a shorter
// wanted text never matches. An empty stored name matches nothing.
bool tolerantMatch(const char* stored, std::size_t storedLength, const char* wanted)
{
    if (storedLength == 0) return false;
    std::size_t s = 0;
    while (true) {
        // Each step skips at most one blank or underscore, on each side on its own. So "Cut_off"
        // matches "Cut off" and also "Cutoff": at the stored '_' s moves on to 'o', and at the
        // wanted ' ' wanted moves on to 'o'.
        if (s < storedLength && (stored[s] == ' ' || stored[s] == '_')) ++s;
        if (*wanted == ' ' || *wanted == '_') ++wanted;
        // The stored side ending first decides the match, so stored "Gain" matches wanted "Gain2".
        // When wanted ends first, its '\0' differs from the next stored character and the next
        // line answers false.
        if (s >= storedLength || stored[s] == '\0') return true;
        if (stored[s] != *wanted) return false;
        ++s;
        ++wanted;
    }
}

template <std::size_t N>
bool tolerantField(const char (&field)[N], const char* wanted)
{
    // The stored length comes from fieldLength, so an unterminated field is bounded the same way
    // as in equalsField.
    return tolerantMatch(field, fieldLength(field), wanted);
}

}  // namespace

// --- CustomParamTable --------------------------------------------------------------------------

CustomParamTable::CustomParamTable(std::int32_t slots) : count(std::max(slots, 0))
{
    // A count of zero, which is also what a negative slot count becomes, allocates nothing.
    if (count == 0) return;
    const auto n = static_cast<std::uint64_t>(count);
    entries = static_cast<Entry*>(GS_MemoryRecord::allocate(n * sizeof(Entry), CustomParamTable::kMemorySource, kLineCustomEntries));
    slotToParameter = static_cast<std::int32_t*>(GS_MemoryRecord::allocate(n * 4, CustomParamTable::kMemorySource, kLineCustomSlotToParameter));
    slotToId = static_cast<std::int32_t*>(GS_MemoryRecord::allocate(n * 4, CustomParamTable::kMemorySource, kLineCustomSlotToId));
    // Every entry is zeroed first. Then each slot starts unpublished and unmapped: publishedSlot,
    // parameterID and both slot maps hold -1. Both automation indices equal the slot's own index,
    // so a table of 3 slots starts with automation indices 0, 1, 2.
    std::memset(entries, 0, n * sizeof(Entry));
    for (std::int32_t i = 0; i < count; ++i) {
        entries[i].publishedSlot = -1;
        entries[i].automationIndex = i;
        entries[i].automationIndexAgain = i;
        entries[i].parameterID = -1;
        slotToParameter[i] = -1;
        slotToId[i] = -1;
    }
}

CustomParamTable::~CustomParamTable()
{
    // Each array is released with its own tag, and only when it was allocated.
    if (entries != nullptr) GS_MemoryRecord::release(entries, CustomParamTable::kMemorySource, kLineCustomEntriesRelease);
    if (slotToParameter != nullptr) GS_MemoryRecord::release(slotToParameter, CustomParamTable::kMemorySource, kLineCustomSlotToParameterRelease);
    if (slotToId != nullptr) GS_MemoryRecord::release(slotToId, CustomParamTable::kMemorySource, kLineCustomSlotToIdRelease);
}

const char* CustomParamTable::getName() const
{
    // A fixed text naming the type, the same for every instance.
    return "CustomParamTable";
}

// --- construction ------------------------------------------------------------------------------

GS_ParaMan::GS_ParaMan(GS_AudioMan* engine, std::int32_t slots, std::int32_t rows, std::int32_t columns)
    : GS_ParameterInterface(engine, "PCore: Core")
{
    // Adds the core bit to the mask set by the interface base and keeps the bits already there.
    typeMask |= kTypeCore;
    GS_STD::printf("Starting REVISION %d", kRevision);

    // The cells and the per-block list of touched targets are fixed in size.
    if (rows < 0 || columns < 0 || slots < 0) {
        GS_STD::printf("ALERT! GS_ParaMan: negative dimensions %d %d %d taken as 0", slots, rows, columns);
    }
    // Negative sizes become 0 and rows are clamped to kMaxAxes. When rows × columns would pass
    // kMaxCells, columns shrink to kMaxCells / rows (rows counted as at least 1), so the cells
    // always fit the fixed arrays. With no rows there are no columns either.
    matrixSlots = std::max(slots, 0);
    axisRows = std::clamp(rows, 0, kMaxAxes);
    axisColumns = std::max(columns, 0);
    if (axisRows != std::max(rows, 0)) GS_STD::printf("ALERT! GS_ParaMan: %d XY axes, at most %d", rows, kMaxAxes);
    if (axisRows * axisColumns > kMaxCells) {
        GS_STD::printf("ALERT! GS_ParaMan: %d x %d XY targets, at most %d", axisRows, axisColumns, kMaxCells);
        axisColumns = kMaxCells / std::max(axisRows, 1);
    }
    if (axisRows == 0) axisColumns = 0;
    // The parameter count follows from the sizes: 51 fixed, five per matrix slot, one per XY axis
    // and three per cell. For 4 slots, 2 rows and 3 columns that is 51 + 20 + 2 + 18 = 91.
    parameterCount = 51 + 5 * matrixSlots + axisRows + 3 * axisRows * axisColumns;
    matrix.assign(static_cast<std::size_t>(matrixSlots), GS_MatrixSlot{0, -1, 0.0f, 0, 0.0f});

    GS_STD::sprintf(presetName, "%s", "initialize.qvp");
    // A missing engine or API name reads as the empty string. Any API name containing "AU" is
    // stored as just "AU"; any other is stored as given.
    const char* api = engine != nullptr ? engine->getPluginAPI() : nullptr;
    if (api == nullptr) api = "";
    interfaceName = FixedString32(std::strstr(api, "AU") != nullptr ? "AU" : api);
    // The controller list starts with "None" and so is never empty; offerControllerNames derives a
    // maximum from its size.
    controllerNames.assign(1, FixedString32("None"));
    // Gives all seven buffers their minimum capacities. Later calls can grow only the first six.
    allocateStateBuffers(128, 512, 512, 512, 512, 512, 128);
}

GS_ParaMan::~GS_ParaMan()
{
    // Releases every metadata buffer and clears its pointer. The delete[] of records below matches
    // the new[] in makeRecordTable.
    for (char*& buffer : metaBuffers) {
        if (buffer != nullptr) GS_MemoryRecord::release(buffer, GS_ParaMan::kMemorySource, kLineMetaBufferDestroy);
        buffer = nullptr;
    }
    if (meterIndices != nullptr) GS_MemoryRecord::release(meterIndices, GS_ParaMan::kMemorySource, kLineMeterIndicesRelease);
    if (meterCache != nullptr) GS_MemoryRecord::release(meterCache, GS_ParaMan::kMemorySource, kLineMeterCacheRelease);
    if (snapshot != nullptr) GS_MemoryRecord::release(snapshot, GS_ParaMan::kMemorySource, kLineSnapshotRelease);
    releaseStateBuffers();
    delete[] records;
}

void GS_ParaMan::setControllerNames(const FixedString32* names, std::int32_t count)
{
    // A null list counts as empty and at most 128 names are kept. An empty result gets the single
    // entry "None", so size() - 1 in offerControllerNames is never negative.
    controllerNames.clear();
    if (names == nullptr) count = 0;
    count = std::clamp(count, 0, 128);
    controllerNames.assign(names, names + count);
    if (controllerNames.empty()) controllerNames.emplace_back("None");
}

void GS_ParaMan::allocateStateBuffers(std::int32_t a1, std::int32_t a2, std::int32_t a3, std::int32_t a4,
                                      std::int32_t a5, std::int32_t a6, std::int32_t a7)
{
    const std::int32_t asked[7] = {a1, a2, a3, a4, a5, a6, a7};
    // Each capacity is the larger of the request and its minimum, so asking 100 for the first
    // buffer gives 128. A buffer is replaced only when it is missing or smaller than asked, so a
    // call asking for no more keeps the contents. A replaced buffer's contents are released, not
    // copied. The allocation holds 16 bytes beyond the capacity, and only the capacity bytes are
    // zeroed.
    for (int i = 0; i < 7; ++i) {
        const std::int32_t capacity = std::max(asked[i], kMetaMinimum[i]);
        // The last buffer keeps whatever it got first.
        if (i == 6 && metaBuffers[i] != nullptr) continue;
        if (metaBuffers[i] != nullptr && metaCapacities[i] >= capacity) continue;
        if (metaBuffers[i] != nullptr) GS_MemoryRecord::release(metaBuffers[i], GS_ParaMan::kMemorySource, kLineMetaBufferRelease);
        metaBuffers[i] = static_cast<char*>(
            GS_MemoryRecord::allocate(static_cast<std::uint64_t>(capacity) + 16, GS_ParaMan::kMemorySource, kLineMetaBufferAllocate));
        std::memset(metaBuffers[i], 0, static_cast<std::size_t>(capacity));
        metaCapacities[i] = capacity;
    }
}

// --- sizes and tables --------------------------------------------------------------------------

GS_AudioObject* GS_ParaMan::rootModule() noexcept
{
    // Follows parent links from the manager up to the module that has no parent.
    GS_AudioObject* module = this;
    while (module->parentModule() != nullptr) module = module->parentModule();
    return module;
}

GS_AudioObject* GS_ParaMan::moduleByID(std::int32_t id) const noexcept
{
    // A missing table or an id outside 0 .. moduleIdCount - 1 gives null instead of a read of the
    // table.
    if (modulesById == nullptr || id < 0 || id >= moduleIdCount) return nullptr;
    return modulesById[id];
}

// The engine's count, raised to cover every numbered source: the naming message writes each
// module's entries without looking at the table's size.
std::int32_t GS_ParaMan::countSources()
{
    // Starts from the engine's count and raises it to the end of every module's numbered sources.
    // An engine count of 8 and a module with first source 6 and 4 sources give 10. The result is
    // at least 1, so sourceNames[0] always exists.
    std::int32_t count = audioManager != nullptr ? audioManager->getNumModulationSources() : 0;
    forEachModule(rootModule(), [&count](GS_AudioObject* module) {
        if (module->modulationSourceCount > 0) {
            count = std::max(count, module->firstModulationSource + module->modulationSourceCount);
        }
    });
    return std::max(count, 1);
}

std::int32_t GS_ParaMan::getVoiceStateSize()
{
    // The counts and the size are computed once and cached. While countedParameters is
    // non-negative, later calls answer the stored value and do not see a changed tree;
    // setupParameters compares the counts to catch that.
    if (countedParameters < 0) {
        GS_AudioObject* root = rootModule();
        countedParameters = root->countParameters(true);
        countedSmoothed = 0;
        countedMeta = 0;
        for (std::int32_t i = 0; i < countedParameters; ++i) {
            const GS_parameter* record = root->findParameterInfo(i);
            if (record == nullptr) continue;
            if ((record->flags & GS_ParamFlags::smoothed) != 0) ++countedSmoothed;
            if ((record->flags & GS_ParamFlags::meta) != 0) ++countedMeta;
        }
        sourceCount = countSources();
        const std::int32_t cells = axisRows * axisColumns;
        // Must equal what layOutState takes. That is 28 bytes per parameter (an 8-byte pointer and
        // five 4-byte arrays: values, smoothing index, scratch marks, touched, published table),
        // 16 per cell and per smoothing slot, 4 more per smoothed parameter for the ramp queue, 12
        // per source for three int arrays, 4 per XY axis and 4 per meta parameter.
        stateBytes = static_cast<std::int32_t>(sizeof(GS_ParaManState)) + 28 * countedParameters +
                     16 * (cells + countedSmoothed) + 4 * countedSmoothed + 12 * sourceCount + 4 * axisRows +
                     4 * countedMeta;
    }
    return stateBytes;
}

std::int32_t GS_ParaMan::getParameterBlockSize()
{
    // Asks for no separate parameter block; all per-voice arrays live in the state block sized by
    // getVoiceStateSize.
    return 0;
}

void GS_ParaMan::layOutState(std::uint8_t* block)
{
    // Requires a block of at least stateBytes, so getVoiceStateSize must have run first. The whole
    // block is zeroed before it is carved up.
    std::memset(block, 0, static_cast<std::size_t>(stateBytes));
    const auto n = static_cast<std::size_t>(countedParameters);
    state = reinterpret_cast<GS_ParaManState*>(block);
    std::uint8_t* cursor = block + sizeof(GS_ParaManState);
    // take hands out consecutive pieces with no padding, so each section starts where the previous
    // one ended. The 8-byte value pointers come first, directly after the header.
    auto take = [&cursor](std::size_t bytes) {
        std::uint8_t* start = cursor;
        cursor += bytes;
        return start;
    };
    state->valuePointers = reinterpret_cast<void**>(take(8 * n));
    state->values = reinterpret_cast<float*>(take(4 * n));
    state->smoothingIndex = reinterpret_cast<std::int32_t*>(take(4 * n));
    state->rampQueue = reinterpret_cast<std::int32_t*>(take(4 * static_cast<std::size_t>(countedSmoothed)));
    state->slots = reinterpret_cast<GS_SmoothingSlot*>(take(16 * static_cast<std::size_t>(countedSmoothed)));
    // The ramp request flags are atomics in their own heap array, outside the block, and are
    // replaced on every layout.
    rampRequests = std::make_unique<std::atomic<std::uint8_t>[]>(static_cast<std::size_t>(countedSmoothed));
    state->cells = reinterpret_cast<GS_MetaCell*>(take(16 * static_cast<std::size_t>(axisRows * axisColumns)));
    state->scratchMarks = reinterpret_cast<std::int32_t*>(take(4 * n));
    state->touched = reinterpret_cast<std::int32_t*>(take(4 * n));
    state->metaList = reinterpret_cast<std::int32_t*>(take(4 * static_cast<std::size_t>(countedMeta)));
    state->publishedTable = reinterpret_cast<std::int32_t*>(take(4 * n));
    state->xyList = reinterpret_cast<std::int32_t*>(take(4 * static_cast<std::size_t>(axisRows)));
    // These three source arrays hang on the manager, not on the state header, yet they still point
    // into the block.
    firstValueSlot = reinterpret_cast<std::int32_t*>(take(4 * static_cast<std::size_t>(sourceCount)));
    sourceWidth = reinterpret_cast<std::int32_t*>(take(4 * static_cast<std::size_t>(sourceCount)));
    secondList = reinterpret_cast<std::int32_t*>(take(4 * static_cast<std::size_t>(sourceCount)));
    state->count = countedParameters;
    state->rows = axisRows;
    state->columns = axisColumns;
    // Scratch marks start at -1, while every other array stays zero.
    for (std::size_t i = 0; i < n; ++i) state->scratchMarks[i] = -1;
}

void GS_ParaMan::setupParameters(GS_HostSyncInfo* hostSyncInfo)
{
    // Both the host sync record and a state block are needed; without either, setup stops after a
    // log line.
    if (hostSyncInfo == nullptr || stateBlock == nullptr) {
        GS_STD::printf("ALERT! GS_ParaMan::setupParameters without %s", hostSyncInfo == nullptr ? "host sync record"
                                                                                                   : "state block");
        return;
    }
    GS_AudioObject* root = rootModule();
    // Makes sure the counts exist. The fresh count below must match them, or the arrays in the
    // block would be too small.
    if (countedParameters < 0) getVoiceStateSize();
    const std::int32_t n = root->countParameters(true);
    if (n != countedParameters) {
        // The block was sized for another tree: the arrays would not fit.
        GS_STD::printf("ALERT! GS_ParaMan::setupParameters: %d parameters, the state block was sized for %d", n,
                       countedParameters);
        return;
    }

    // The order matters. bindStateBlock lays out the block and sets state, which makeRecordTable
    // writes into. The source names must exist before placeModulationSources reads their widths
    // and flags, and fillRecords needs the resulting lists. Revisions are final only after
    // raiseOldRevisions, and publish sorts by them.
    bindStateBlock(hostSyncInfo);
    makeRecordTable(n);
    nameModulationSources();
    const SourceLists sources = placeModulationSources();
    fillRecords(root, sources);
    raiseOldRevisions();
    publish();
    setEveryDefault();
    chooseHostChannelLayout();
    markAlwaysActiveSources(root);
    offerControllerNames();
    setupMeterParameters();
    allocateSnapshot();
}

// The module table and the state block's sections.
void GS_ParaMan::bindStateBlock(GS_HostSyncInfo* hostSyncInfo)
{
    hostSync = hostSyncInfo;
    // Borrows the module table from the host sync record; moduleByID reads it from here on.
    modulesById = hostSyncInfo->modulesById;
    moduleIdCount = hostSyncInfo->moduleIdCount;
    layOutState(reinterpret_cast<std::uint8_t*>(stateBlock));
    hostSync->usageBits[0] = 0x3F800000u;
    hostSync->usageBits[1] = 0x3F800000u;
    // Keeps the host record's version as it was at binding time.
    stateVersion = static_cast<std::uint32_t>(hostSync->version);
}

void GS_ParaMan::makeRecordTable(std::int32_t count)
{
    // Replaces any previous table. The records are value-initialised, so fields that
    // copyParameterInfo does not fill start at zero. state->records shares this array, which the
    // manager owns.
    delete[] records;
    records = new GS_parameter[static_cast<std::size_t>(count)]();
    parameterTotal = count;
    state->records = records;
    namedComplexRecords.clear();
    // Reserves room for one entry per parameter.
    namedComplexRecords.reserve(static_cast<std::size_t>(count));
}

// Every module names its own sources on message kNameSources.
void GS_ParaMan::nameModulationSources()
{
    // Every entry starts as "undefined". Entry 0 is "none" with flag 0x2, so
    // placeModulationSources puts source 0 on the listed list. The message lets modules overwrite
    // their own entries in the shared array, which countSources sized to cover every module's
    // numbered sources.
    sourceNames.assign(static_cast<std::size_t>(sourceCount), GS_ModSourceName{});
    for (GS_ModSourceName& entry : sourceNames) GS_STD::sprintf(entry.name, "%s", "undefined");
    GS_STD::sprintf(sourceNames[0].name, "%s", "none");
    sourceNames[0].flags = 0x2;
    sendToHost(kTypeModule, GS_Message::kNameSources, 0, sourceNames.data());
    // Entries whose flags still hold the tested value after the message are logged with their
    // names.
    for (std::int32_t i = 0; i < sourceCount; ++i) {
        if (sourceNames[i].flags == 0xFFFFFFFu) {
            GS_STD::printf("ModulationSourceNames[ %d ] %s not initialized", i, sourceNames[i].name);
        }
    }
}

// Value slots, widths, the always-used words of the process record and the two source lists.
GS_ParaMan::SourceLists GS_ParaMan::placeModulationSources()
{
    SourceLists sources;
    std::int32_t slot = 0;
    // The second list is rebuilt from scratch on every setup.
    secondListCount = 0;
    secondListNames.clear();
    std::uint32_t* alwaysUsed = hostSync->alwaysUsedBits;
    alwaysUsed[0] = alwaysUsed[1] = 0;
    for (std::int32_t i = 0; i < sourceCount; ++i) {
        const GS_ModSourceName& entry = sourceNames[i];
        // Slots are laid out one after another by width: widths 1, 2, 1 give first slots 0, 1, 3.
        firstValueSlot[i] = slot;
        sourceWidth[i] = entry.width;
        slot += entry.width;
        if ((entry.flags & 0x1) != 0) {
            // Sources 0 to 22 use bits 0 to 22 of word 0, and sources 23 to 54 use bits 0 to 31 of
            // word 1; higher sources are not recorded. Source 25 sets bit 2 of word 1.
            if (i <= 22) {
                alwaysUsed[0] |= 1u << i;
            } else if (i - 23 < 32) {
                alwaysUsed[1] |= 1u << (i - 23);
            }
        }
        if ((entry.flags & 0x2) != 0) sources.listed.push_back(i);
        const std::uint32_t kind = (entry.flags >> 16) & 0xFu;
        // Zero doubles as "not yet found". If source 0 has a kind, a later source of the same kind
        // replaces it.
        if (kind != 0 && sources.firstOfKind[kind] == 0) sources.firstOfKind[kind] = i;
        // The first flagged source after 0. The i > 0 test keeps 0 free to mean none.
        if (i > 0 && sources.marked == 0 && (entry.flags & 0x800000) != 0) sources.marked = i;
        if ((entry.flags & 0x400000) != 0) {
            // firstListedPosition is a position in the second list, not a source number.
            if (sources.firstListedPosition < 0 && (entry.flags & 0x100000) != 0) {
                sources.firstListedPosition = secondListCount;
            }
            // secondList was sized for sourceCount entries, and each source adds at most one.
            secondList[secondListCount++] = i;
            secondListNames.push_back(entry);
        }
    }
    return sources;
}

// Records, value pointers, module bases, selectors, smoothing slots and the XY and meta lists.
void GS_ParaMan::fillRecords(GS_AudioObject* root, const SourceLists& sources)
{
    const std::int32_t n = parameterTotal;
    const GS_ProcessDescription* description =
        audioManager != nullptr ? audioManager->getProcessDescription() : nullptr;
    // Maps each value pointer to the first parameter that had it. A later parameter on the same
    // pointer is logged with both names and still keeps the pointer.
    std::map<void*, std::int32_t> pointerOwners;
    std::int32_t previousModule = -2;
    std::int32_t smoothingSlots = 0;
    xyCount = 0;
    xyEnd = 0;
    state->metaCount = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        GS_parameter& record = records[i];
        root->copyParameterInfo(i, &record);
        record.ParamID = i;
        record.sourceMaskSet = false;
        record.reserved1 = 0;
        record.reserved2 = 0;
        record.reserved3 = nullptr;
        void* pointer = root->findParameterValuePointer(i);
        state->valuePointers[i] = pointer;
        if (pointer != nullptr) {
            const auto [owner, inserted] = pointerOwners.emplace(pointer, i);
            if (!inserted) {
                GS_STD::printf("Parm %d %s same ptr as param %d %s", i, record.longName, owner->second,
                               records[owner->second].longName);
            }
        }
        // Smoothing needs a value pointer. Without one the flag is cleared, so the record gets no
        // slot below.
        if ((record.flags & GS_ParamFlags::smoothed) != 0 && pointer == nullptr) {
            GS_STD::printf("ALERT! Can't smooth %d/%s with NULL pointer", i, record.longName);
            record.flags &= ~GS_ParamFlags::smoothed;
        }
        GS_AudioObject* module = moduleByID(record.moduleID);
        // previousModule starts at -2, which matches no module id, so the first record always sets
        // a base. The base is set at the first record of each run of equal module ids. A module
        // whose records form two runs ends with the start of the later run.
        if (record.moduleID != previousModule) {
            if (module != nullptr) module->setParameterBase(i);
            previousModule = record.moduleID;
        }
        // Raises a record's revision to its module's when it is lower.
        if (module != nullptr && static_cast<std::int32_t>(record.revision) < module->getRevision()) {
            record.revision = static_cast<std::uint32_t>(module->getRevision());
        }
        if ((record.flags & GS_ParamFlags::sourceSelector) != 0) {
            prepareSourceSelector(record, module, sources, description);
        }

        state->smoothingIndex[i] = -1;
        // Smoothing slots go out in record order up to countedSmoothed. Records beyond that get no
        // slot and keep index -1.
        if ((record.flags & GS_ParamFlags::smoothed) != 0 && smoothingSlots < countedSmoothed) {
            state->smoothingIndex[i] = smoothingSlots;
            state->slots[smoothingSlots] = GS_SmoothingSlot{i, 0.0f, -1, 0.0f};
            ++smoothingSlots;
        }
        const std::int32_t low = kindOf(record);
        // A target parameter ranges over every parameter index, so its maximum is n - 1.
        if (low == k_target) record.maxValue = static_cast<float>(n - 1);
        // The first axisRows XY records get list positions 0, 1, ... in their number field and
        // take the manager's own module id. xyEnd is one past the last one placed.
        if (low == k_xy && xyCount < axisRows) {
            state->xyList[xyCount] = i;
            record.number = static_cast<std::uint32_t>(xyCount);
            record.moduleID = moduleID;
            ++xyCount;
            xyEnd = i + 1;
        }
        // Only float records with the meta flag are listed, at most countedMeta of them.
        if (record.type == k_float && (record.flags & GS_ParamFlags::meta) != 0 && state->metaCount < countedMeta) {
            state->metaList[state->metaCount++] = i;
        }
    }
    // Can be smaller than countedSmoothed when records lost their flag for lack of a pointer.
    smoothedCount = smoothingSlots;
    state->smoothedCount = smoothingSlots;
}

// A source selector's range and default from the sources its flags choose among.
void GS_ParaMan::prepareSourceSelector(GS_parameter& record, const GS_AudioObject* module, const SourceLists& sources,
                                       const GS_ProcessDescription* description)
{
    // Only warns; the selector is prepared either way.
    if (description != nullptr && !description->hasModSources) {
        GS_STD::printf("%s has Modsoucres, please add\nProcessDescription.hasModSources = true;\nto "
                       "constructor to enable CTRL A/B preferences",
                       record.longName);
    }
    // The default range when the record gives none. For a module with its own sources and at least
    // two voices, the maximum is the source before its first one, or its last own source when
    // moreFlags has 0x8. First source 10 and 4 sources give 9, or 13 with the bit. Any other
    // record ranges over every source.
    if (record.maxValue == 0.0f) {
        if (module != nullptr && module->modulationSourceCount > 0 && module->voiceCount >= 2) {
            std::int32_t last = module->firstModulationSource - 1;
            if ((record.moreFlags & 0x8) != 0) last += module->modulationSourceCount;
            record.maxValue = static_cast<float>(last);
        } else {
            record.maxValue = static_cast<float>(sourceCount - 1);
        }
    }
    record.minValue = 0.0f;
    const std::uint32_t kind = (record.flags & GS_ParamFlags::sourceKindMask) >> 16;
    // The default is the first source of the kind that the flags choose.
    if (kind != 0) record.defaultValue = static_cast<float>(sources.firstOfKind[kind]);
    // The flags below override each other in this order. The second list replaces the maximum with
    // secondListCount - 1. firstListedDefault uses the position found, or 0 when none was. The
    // marked default comes last and wins.
    if ((record.flags & GS_ParamFlags::secondList) != 0) {
        record.maxValue = static_cast<float>(secondListCount - 1);
    }
    if ((record.flags & GS_ParamFlags::firstListedDefault) != 0) {
        record.defaultValue = static_cast<float>(std::max(sources.firstListedPosition, 0));
    }
    if ((record.flags & GS_ParamFlags::markedSourceDefault) != 0) {
        record.defaultValue = static_cast<float>(sources.marked);
    }
    // Kind 14 records get a mask of the listed sources. Source s sets bit s % 32 of word s / 32,
    // and only sources below 128 are kept, so source 37 sets bit 5 of word 1.
    if (kind == 14) {
        std::memset(record.sourceMask, 0, sizeof(record.sourceMask));
        for (std::int32_t source : sources.listed) {
            if (source < 128) record.sourceMask[source / 32] |= 1u << (source % 32);
        }
        record.sourceMaskSet = true;
    }
}

// Records of old revisions take their module's revision.
void GS_ParaMan::raiseOldRevisions()
{
    for (std::int32_t i = 0; i < parameterTotal; ++i) {
        GS_parameter& record = records[i];
        GS_AudioObject* module = moduleByID(record.moduleID);
        // A record whose revision is at most 999 takes its module's non-zero revision outright.
        // Records above 999 keep theirs.
        if (module != nullptr && module->getRevision() != 0 && record.revision <= 999) {
            record.revision = static_cast<std::uint32_t>(module->getRevision());
        }
        // Checks that fillRecords' numbering, ParamID equal to the index, still holds.
        if (record.ParamID != i) GS_STD::printf("ALERT! params_Info[ i ].ParamID %d != Param %d", record.ParamID, i);
    }
}

// Cells without targets, then every value at its default.
void GS_ParaMan::setEveryDefault()
{
    // All cells lose their targets first, so the setParameter calls below start from empty cells.
    for (std::int32_t c = 0; c < axisRows * axisColumns; ++c) state->cells[c].target = -1;
    for (std::int32_t i = 0; i < parameterTotal; ++i) {
        const std::int32_t low = kindOf(records[i]);
        // Only these four kinds get defaults, each set at a fixed rate of 44100.
        if (low == k_int || low == k_float || low == k_xy || low == k_target) {
            setParameter(i, records[i].defaultValue, true, 44100.0f);
        }
    }
}

// One host wants its channel layout chosen.
void GS_ParaMan::chooseHostChannelLayout()
{
    const char* host = audioManager != nullptr ? audioManager->getHostName() : nullptr;
    if (host != nullptr && std::strcmp(host, "Bitwig Studio") == 0) {
        // Only for the host whose name matches exactly, and only when the layout still reads 0, so
        // a layout already chosen is kept.
        const std::int32_t layout = ownIndex(globalLocal(gChLay));
        if (getParameterValue(layout, false) == 0.0f) setParam(layout, 2.0f, true, 44100.0f);
    }
}

// Sources of always-active modules count as used.
void GS_ParaMan::markAlwaysActiveSources(GS_AudioObject* root)
{
    // Skips modules without the always-active bit or without sources.
    forEachModule(root, [this](GS_AudioObject* module) {
        if ((module->typeMask & kTypeAlwaysActive) == 0 || module->modulationSourceCount <= 0) return;
        for (std::int32_t k = 0; k < module->modulationSourceCount; ++k) {
            markModulationSourceUsed(module->firstModulationSource + k);
        }
    });
}

// The controller choice offers the controller names; the product's preferences may choose
// other controllers than 2 and 11.
void GS_ParaMan::offerControllerNames()
{
    // controllerNames is never empty, so the maximum is at least 0. Both controller choices span
    // the whole list.
    const auto lastController = static_cast<float>(controllerNames.size() - 1);
    records[ownIndex(globalLocal(gCtrlA))].maxValue = lastController;
    records[ownIndex(globalLocal(gCtrlB))].maxValue = lastController;
    if (audioManager == nullptr) return;
    if (const AudioPrefEnum* choice = audioManager->getPreference("Control A Default"); choice != nullptr) {
        records[ownIndex(globalLocal(gCtrlA))].defaultValue = static_cast<float>(choice->index);
        controlA = choice->index;
    }
    if (const AudioPrefEnum* choice = audioManager->getPreference("Control B Default"); choice != nullptr) {
        records[ownIndex(globalLocal(gCtrlB))].defaultValue = static_cast<float>(choice->index);
        controlB = choice->index;
    }
}

void GS_ParaMan::publish()
{
    const std::int32_t n = parameterTotal;
    // Stable sort by revision, so equal revisions keep table order: revisions 3, 1, 3 give the
    // order 1, 0, 2. Automatable records get consecutive published indices in that order and all
    // others get -1. Table slots past publishedCount stay -1.
    std::vector<std::int32_t> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [this](std::int32_t a, std::int32_t b) { return records[a].revision < records[b].revision; });
    publishedCount = 0;
    for (std::int32_t i = 0; i < n; ++i) state->publishedTable[i] = -1;
    for (std::int32_t index : order) {
        GS_parameter& record = records[index];
        if ((record.flags & GS_ParamFlags::automatable) != 0) {
            record.publishedIndex = publishedCount;
            state->publishedTable[publishedCount++] = index;
        } else {
            record.publishedIndex = -1;
        }
    }
}

const std::int32_t* GS_ParaMan::getPublishedIdTable() noexcept
{
    // Null until layOutState has set state.
    return state != nullptr ? state->publishedTable : nullptr;
}

void GS_ParaMan::applyCustomParamTable(const CustomParamTable* table)
{
    if (table == nullptr || state == nullptr) return;
    // Only slots below publishedCount are remapped, and slots past the table's count keep their
    // parameter.
    for (std::int32_t p = 0; p < publishedCount; ++p) {
        const std::int32_t internal = p < table->count ? table->slotToId[p] : -1;
        if (internal < 0 || internal >= parameterTotal) {
            // A short list must not point host automation at parameter 0: the slot keeps its
            // parameter of the revision order.
            GS_STD::printf("CustomParamTable::getInternalIDFromPublished out of bounds!");
            continue;
        }
        state->publishedTable[p] = internal;
        GS_parameter& record = records[internal];
        record.publishedIndex = p;
        const std::int32_t entry = table->slotToParameter[p];
        // A slot without a valid entry keeps the record's name.
        if (entry < 0 || entry >= table->count) continue;
        const char* name = table->entries[entry].displayName;
        // At most 22 characters are taken; an empty display name keeps the record's own long name.
        const std::size_t length = strnlen(name, 22);
        if (length == 0) continue;
        std::memset(record.longName, 0, sizeof(record.longName));
        std::memcpy(record.longName, name, length);
    }
}

// --- lookups by name ---------------------------------------------------------------------------

std::int32_t GS_ParaMan::findModule(const char* name)
{
    // "Current" answers currentModule. "Selected" answers selectedModule when it is above 0,
    // otherwise currentModule.
    if (name == nullptr) return -1;
    if (std::strcmp(name, "Current") == 0) return currentModule;
    if (std::strcmp(name, "Selected") == 0) return selectedModule > 0 ? selectedModule : currentModule;
    if (audioManager == nullptr) return -1;

    const std::int32_t count = audioManager->getNumModules();
    if (count <= 0) return -1;
    // A hint outside the module range starts the search at 0.
    if (moduleHint < 0 || moduleHint >= count) moduleHint = 0;
    auto nameAt = [this](std::int32_t i) -> const GS_parameterModuleInfo* { return audioManager->getModuleInfo(i); };
    auto found = [this](std::int32_t i) {
        moduleHint = i;
        return i;
    };
    // Exact matches are searched from the hint to the end, then from 0 up to the hint. Only when
    // neither finds one does a tolerant pass run from 0. Each hit becomes the next hint.
    for (std::int32_t i = moduleHint; i < count; ++i) {
        const GS_parameterModuleInfo* info = nameAt(i);
        if (info != nullptr && equalsField(info->displayName, name)) return found(i);
    }
    for (std::int32_t i = 0; i < moduleHint; ++i) {
        const GS_parameterModuleInfo* info = nameAt(i);
        if (info != nullptr && equalsField(info->displayName, name)) return found(i);
    }
    for (std::int32_t i = 0; i < count; ++i) {
        const GS_parameterModuleInfo* info = nameAt(i);
        if (info != nullptr && tolerantField(info->displayName, name)) return found(i);
    }
    return -1;
}

std::int32_t GS_ParaMan::findParameterInModule(std::int32_t moduleIndex, const char* longName)
{
    GS_AudioObject* module = moduleByID(moduleIndex);
    if (module == nullptr || longName == nullptr || records == nullptr) return -1;
    // Clamps the module's range to the table, so a scan never leaves the module's own records.
    const std::int32_t first = std::clamp(module->getParameterBase(), 0, parameterTotal);
    const std::int32_t count = std::clamp(module->countParameters(false), 0, parameterTotal - first);
    if (count == 0) return -1;
    // The scan starts at the hint when it lies inside the module and wraps around. With first 10,
    // count 5 and hint 12, it visits 12, 13, 14, 10, 11. Pass 0 looks for an exact name and pass 1
    // for a tolerant one.
    const std::int32_t start = parameterHint >= first && parameterHint < first + count ? parameterHint : first;
    for (int pass = 0; pass < 2; ++pass) {
        for (std::int32_t k = 0; k < count; ++k) {
            const std::int32_t i = first + (start - first + k) % count;
            const bool match = pass == 0 ? equalsField(records[i].longName, longName)
                                         : tolerantField(records[i].longName, longName);
            if (match) {
                parameterHint = i;
                return i;
            }
        }
    }
    return -1;
}
