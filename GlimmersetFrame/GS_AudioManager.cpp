/*
 * Sets up and tears down the audio engine and keeps the process-wide tables it shares with other
 * instances: a plug-in definition table searched by id or product name, and instance records
 * counted per plug-in id. The constructor logs the machine, installs its own object host when none
 * is given and fills a default process description; setPluginID then claims or joins an instance
 * record and copies the bus layout from the matching definition. The destructor stops the engine
 * timer under the engine mutex, releases the memory-record blocks and clears the instance record
 * once its last instance leaves. Also here are a two-word random generator, FFT setup ownership,
 * transport stepping and a consistency check of the module tree.
 */
#include "GlimmersetFrame/GS_AudioManager.h"

#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_Circuit.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_TextUtils.h"
#include "platform/accelerate/FFTSetup.h"
#include "platform/machine/FourCharCode.h"
#include "platform/machine/MonotonicClock.h"
#include "platform/machine/SystemInfo.h"
#include "platform/runloop/RunLoop.h"

#include <fmt/format.h>

#include <cstring>
#include <string_view>

namespace {

// The source text and these numbers are only the labels handed to GS_MemoryRecord with each
// allocate or release call from this file; allocations and releases of the same block use
// different labels.
constexpr const char* kFFTSource = "GlimmersetFrame/GS_FFT";
constexpr int kLineProgramSnapshotRelease = 136;
constexpr int kLineFFTImpulse = 22;
constexpr int kLineFFTWorkBlock = 23;
constexpr int kLineFFTImpulseRelease = 36;
constexpr int kLineFFTWorkBlockRelease = 40;
constexpr int kLineModuleInfoRelease = 453;
constexpr int kLineModulesByIdRelease = 455;
constexpr int kLineProcessBlockRelease = 458;
constexpr int kLineStateCacheRelease = 461;

// 8192 bytes hold 2048 four-byte floats, the same count as kImpulseLength.
constexpr std::int32_t kFFTBlockBytes = 8192;
constexpr std::int32_t kImpulseLength = 2048;

// The process-wide instance record that holds `pluginID`, or null.
GS_InstanceRec* findInstanceRec(std::uint32_t pluginID)
{
    // Id 0 marks a free record, so looking it up would return an unclaimed slot.
    if (pluginID == 0) return nullptr;
    for (GS_InstanceRec& record : GS_InstanceRecs) {
        if (record.pluginID == pluginID) return &record;
    }
    return nullptr;
}

// Drops what a record holds for live engines; its id and preferences stay.
void clearInstanceRec(GS_InstanceRec& record)
{
    // Each program's snapshot goes back to GS_MemoryRecord before the vector holding the programs
    // is deleted, because the vector only keeps the pointers.
    if (record.programs != nullptr) {
        for (MidiProgram& program : *record.programs) {
            if (program.snapshot != nullptr) {
                GS_MemoryRecord::release(program.snapshot, GS_AudioMan::kMemorySource, kLineProgramSnapshotRelease);
                program.snapshot = nullptr;
            }
        }
        delete record.programs;
        record.programs = nullptr;
    }
    // The id, count and preferences stay, so the record is found again when the same plug-in id is
    // set later.
    record.bankFolders.clear();
    delete record.customParamTable;
    record.customParamTable = nullptr;
}

// Memory is shown in whole GiB by shifting 30 bits, e.g. 17179869184 bytes give 16; frequencies
// are divided by 1e9, and the binary text is fixed as "x86 64 bit" whatever the machine reports.
void logMachine()
{
    const gs::plat::SystemInfo info = gs::plat::readSystemInfo();
    GS_STD::printf("%s", fmt::format("MacOS: {}", info.osVersion).c_str());
    GS_STD::printf("%s", fmt::format("CPU Vendor: '{}'\nCPU Type: '{}'\nCPU Architecture: '{}'\nBinary: '{} {}'\n"
                                     "Machine Model: '{}'\n",
                                     info.cpuVendor, info.cpuBrand, info.machine, "x86", "64 bit", info.model)
                             .c_str());
    GS_STD::printf("%s", fmt::format("Logical Cores: {}/{} Physical Cores: {}/{} Frequency: {}GHz (Range: {} to "
                                     "{}Ghz) RAM: {}GB\n",
                                     info.logicalCpu, info.logicalCpuMax, info.physicalCpu, info.physicalCpuMax,
                                     static_cast<double>(info.cpuFrequency) / 1e9,
                                     static_cast<double>(info.cpuFrequencyMin) / 1e9,
                                     static_cast<double>(info.cpuFrequencyMax) / 1e9, info.memorySize >> 30)
                             .c_str());
}

// A linear scan, so checking n names costs about n squared comparisons per module.
bool seenBefore(const std::vector<std::string>& seen, std::string_view name)
{
    for (const std::string& other : seen) {
        if (other == name) return true;
    }
    return false;
}

}  // namespace

// --- process-wide tables ---------------------------------------------------------------------

const GS_PluginDefinition GS_PluginDefinitions[kPluginDefinitionRows] = {
    {3, gs::plat::fourCharCode("nlQV"), 1, 0, "Quorivane", gs::plat::fourCharCode("NOfX"), "nolt", 1, 2, 1, 1200, 600},
};

// Static storage starts zeroed, so every record begins free with id 0 and no programs.
GS_InstanceRec GS_InstanceRecs[kInstanceRecordCount];

const GS_PluginDefinition* findPluginDefinition(std::uint32_t pluginID)
{
    // Rows after the initialized one are value-initialized with id 0, which ends the search;
    // nothing past the first zero row is ever looked at.
    for (const GS_PluginDefinition& row : GS_PluginDefinitions) {
        if (row.pluginID == 0) return nullptr;
        if (row.pluginID == pluginID) return &row;
    }
    return nullptr;
}

const GS_PluginDefinition* findPluginDefinitionByProduct(std::string_view productName)
{
    for (const GS_PluginDefinition& row : GS_PluginDefinitions) {
        if (row.pluginID == 0) return nullptr;
        // Rows without a product name are skipped rather than compared.
        if (row.productName != nullptr && productName == row.productName) return &row;
    }
    return nullptr;
}

// --- random state ----------------------------------------------------------------------------

namespace {

// One multiply-with-carry step: the low 16 bits times the factor plus the high 16 bits as carry,
// e.g. word 0x00010002 with factor 36969 gives 2*36969+1 = 73939.
std::int32_t stepWord(std::int32_t word, std::uint32_t factor) noexcept
{
    // 32-bit wrap-around arithmetic; the shift keeps the sign.
    const std::uint32_t product = factor * (static_cast<std::uint32_t>(word) & 0xFFFFu);
    return static_cast<std::int32_t>(product + static_cast<std::uint32_t>(word >> 16));
}

float unitFromBits(std::uint32_t bits) noexcept
{
    // Exponent bits of 1.0 with 23 random mantissa bits give a float in [1, 2); subtracting 1 maps
    // it to [0, 1), e.g. mantissa 0 gives 0 and all ones gives 1 - 2^-23.
    const std::uint32_t pattern = 0x3F800000u | (bits & 0x7FFFFFu);
    float value = 0.0f;
    std::memcpy(&value, &pattern, sizeof value);
    return value - 1.0f;
}

}  // namespace

std::uint32_t GS_RandomState::draw() noexcept
{
    // Two independent generators with different factors; their outputs are joined as low in the
    // upper half plus high.
    low = stepWord(low, 36969);
    high = stepWord(high, 18000);
    return (static_cast<std::uint32_t>(low) << 16) + static_cast<std::uint32_t>(high);
}

float GS_RandomState::drawUnit() noexcept
{
    return unitFromBits(draw());
}

float GS_RandomState::currentUnit() const noexcept
{
    // Combines the words without stepping them, so right after drawUnit this returns the same
    // value that call returned.
    return unitFromBits((static_cast<std::uint32_t>(low) << 16) + static_cast<std::uint32_t>(high));
}

// --- GS_FFT ----------------------------------------------------------------------------------

GS_FFT::GS_FFT()
{
    // The memory comes from GS_MemoryRecord, not new, and is released through it in the
    // destructor.
    impulse = static_cast<float*>(GS_MemoryRecord::allocate(kFFTBlockBytes, kFFTSource, kLineFFTImpulse));
    workBlock = static_cast<float*>(GS_MemoryRecord::allocate(kFFTBlockBytes, kFFTSource, kLineFFTWorkBlock));
    // The first and last values are equal, so two of the five setups are created from the same
    // arguments.
    static constexpr std::int32_t sizes[5] = {11, 12, 13, 14, 11};
    for (int i = 0; i < 5; ++i) setups[i] = gs::plat::createFFTSetup(sizes[i], 2);
    work = workBlock;
    // Only the first 4096 bytes, 1024 floats, of the 8192-byte block are marked as the work range.
    workEnd = workBlock + 4096 / sizeof(float);
}

GS_FFT::~GS_FFT()
{
    // A reference to each slot lets the loop null it after destroying it.
    for (gs::plat::FFTSetup*& setup : setups) {
        gs::plat::destroyFFTSetup(setup);
        setup = nullptr;
    }
    GS_MemoryRecord::release(impulse, kFFTSource, kLineFFTImpulseRelease);
    impulse = nullptr;
    GS_MemoryRecord::release(workBlock, kFFTSource, kLineFFTWorkBlockRelease);
    workBlock = nullptr;
    work = nullptr;
    workEnd = nullptr;
}

// --- construction and destruction ------------------------------------------------------------

GS_EngineRecord::GS_EngineRecord() : renderContext(std::make_unique<GS_RenderContext>()) {}
GS_EngineRecord::~GS_EngineRecord() = default;

GS_AudioMan::GS_AudioMan(GS_ObjectHost* objectHost, std::int32_t channelCountArgument)
{
    // A given host is attached before logging; without one, an owned host is made below.
    if (objectHost != nullptr) setHost(objectHost);

    channelCount = channelCountArgument;
    logMachine();

    typeMask = 1;
    // Baseline for idle timing, taken from a monotonic clock so wall-clock changes do not affect
    // it.
    lastIdleTime = gs::plat::monotonicNanoseconds();

    if (objectHost == nullptr) {
        // Owned by this engine and deleted in the destructor after this engine is removed from it.
        ownHost = new GS_ObjectHost(256);
        setHost(ownHost);
        ownHost->name = FixedString32("AudioHost");
    }

    description = GS_ProcessDescription{};
    GS_STD::sprintf(description.name, "%s", "GS_Plugin");
    GS_STD::sprintf(description.manufacturer, "%s", "nolt");
    GS_STD::sprintf(description.main, "%s", "GS_PluginComponent");
    GS_STD::sprintf(description.sub, "%s", "GS_Plugin");
    description.inputBusses = 1;
    description.outputBusses = 1;
    description.channelsPerBus = 2;
    description.latencySamples = 16;
    description.editorEnabled = true;
    // All bits set until setPluginID runs; the destructor finds no instance record for it unless
    // some record holds that id.
    pluginID = 0xFFFFFFFFu;
    GS_STD::sprintf(hostName, "%s", "unknown");
    GS_STD::sprintf(pluginAPI, "%s", "unknown");

    // A unit impulse: 1.0 followed by 2047 zeros.
    impulse[0] = 1.0f;
    std::memset(impulse + 1, 0, (kImpulseLength - 1) * sizeof(float));
}

GS_AudioMan::~GS_AudioMan()
{
    // The flag keeps the timer removal from running twice when closing was already started
    // elsewhere.
    if (closing == 0) {
        closing = 1;
        removeEngineTimer();
    }
    GS_STD::drainLog();

    delete stopWatch;
    stopWatch = nullptr;
    delete mainLoop;
    mainLoop = nullptr;

    if (moduleInfoTable != nullptr) {
        GS_MemoryRecord::release(moduleInfoTable, GS_AudioMan::kMemorySource, kLineModuleInfoRelease);
        moduleInfoTable = nullptr;
    }
    // processRecord is nulled together with processBlock below, so this table has to be released
    // through it first.
    if (processRecord != nullptr && processRecord->modulesById != nullptr) {
        GS_MemoryRecord::release(processRecord->modulesById, GS_AudioMan::kMemorySource, kLineModulesByIdRelease);
        processRecord->modulesById = nullptr;
    }
    if (processBlock != nullptr) {
        GS_MemoryRecord::release(processBlock, GS_AudioMan::kMemorySource, kLineProcessBlockRelease);
        processBlock = nullptr;
        processRecord = nullptr;
    }
    if (stateCache != nullptr) {
        GS_MemoryRecord::release(stateCache, GS_AudioMan::kMemorySource, kLineStateCacheRelease);
        stateCache = nullptr;
    }

    // Only the last instance of a plug-in id clears the shared record; earlier ones just lower the
    // count.
    if (GS_InstanceRec* record = findInstanceRec(pluginID); record != nullptr && record->instanceCount > 0) {
        --record->instanceCount;
        if (record->instanceCount == 0) {
            GS_STD::printf("GS_InstanceRecs[ i ].preferences == NULL: %d", record->preferences == nullptr ? 1 : 0);
            clearInstanceRec(*record);
        }
    }

    // Listeners are owned here: each is deleted and its slot nulled.
    for (GS_Object*& listener : listeners) {
        delete listener;
        listener = nullptr;
    }

    // The engine leaves its own host before the host is deleted, and host is cleared so nothing
    // reaches the freed object.
    if (ownHost != nullptr) {
        ownHost->remove(this);
        host = nullptr;
        delete ownHost;
        ownHost = nullptr;
    }
}

void GS_AudioMan::removeEngineTimer()
{
    // Under the engine mutex, from whichever thread the host closes the instance on: the loop
    // waits for a tick that is running there, so no tick reaches the engine afterwards.
    std::lock_guard<std::recursive_mutex> lock(engineMutex);
    // Returns early when already removed, so both the destructor and other callers may call it.
    if (engineTimer == nullptr) return;
    // The loop may already be gone; the timer object is deleted either way.
    if (engineTimerLoop) engineTimerLoop->removeTimer(engineTimer);
    delete engineTimer;
    engineTimer = nullptr;
    engineTimerLoop.reset();
}

const char* GS_AudioMan::getName() const
{
    return "AudioMan";
}

// --- identity and instance records -----------------------------------------------------------

std::int32_t GS_AudioMan::setPluginID(std::uint32_t id)
{
    // Stored even when 0, so getInstanceRec later finds nothing for it.
    pluginID = id;

    // Id 0 marks a free record, so it can never own one.
    if (id != 0) {
        // Records are claimed front to back and never freed, so a match always lies before the
        // first free one; when every record is taken and none matches, the instance gets no
        // record.
        for (GS_InstanceRec& record : GS_InstanceRecs) {
            if (record.pluginID == id) {
                ++record.instanceCount;
                break;
            }
            if (record.pluginID == 0) {
                record.pluginID = id;
                record.instanceCount = 1;
                break;
            }
        }
    }

    // Id 0 reaches the zero terminator row, finds no definition and is only logged.
    if (const GS_PluginDefinition* row = findPluginDefinition(id); row != nullptr) {
        description.channelsPerBus = static_cast<std::uint32_t>(row->channelsPerBus);
        description.inputBusses = static_cast<std::uint32_t>(row->inputBusses);
        description.outputBusses = static_cast<std::uint32_t>(row->outputBusses);
    } else {
        GS_STD::printf("ALERT! No plug-in definition for Plug-In ID %X", id);
    }
    // The result is 0 on every path.
    return 0;
}

std::uint32_t GS_AudioMan::getPluginID()
{
    return pluginID;
}

GS_InstanceRec* GS_AudioMan::getInstanceRec()
{
    return findInstanceRec(pluginID);
}

std::int32_t GS_AudioMan::getInstanceCount()
{
    const GS_InstanceRec* record = getInstanceRec();
    return record != nullptr ? record->instanceCount : 0;
}

GS_HostSyncInfo* GS_AudioMan::getHostSyncInfo()
{
    return processRecord;
}

GS_ProcessDescription* GS_AudioMan::getProcessDescription()
{
    return &description;
}

// --- hooks -----------------------------------------------------------------------------------

void GS_AudioMan::extensionHookA(void*) {}
void GS_AudioMan::extensionHookB() {}
std::int32_t GS_AudioMan::extensionQueryC()
{
    return 0;
}
void GS_AudioMan::extensionHookD(void*) {}
void GS_AudioMan::extensionHookF(void*) {}
void GS_AudioMan::extensionHookG() {}
void GS_AudioMan::extensionHookH() {}
void GS_AudioMan::routingChanged(GS_CircuitObject*, std::int32_t, std::int32_t) {}

// --- transport -------------------------------------------------------------------------------

GS_TransportStep GS_AudioMan::advanceTransport(std::int32_t n) noexcept
{
    GS_HostSyncInfo* record = processRecord;
    // Without a process record the step is zero in both fields.
    if (record == nullptr) return {0.0, 0.0};
    if (record->tempo < 10.0) GS_STD::printf("bpm < 10.0 - %f", record->tempo);
    // Playing, the threshold is the end of the current bar, e.g. bar start 8 with 4 quarters per
    // bar gives 12; stopped, it is 16 quarters past the current position.
    const double threshold =
        record->isPlaying != 0 ? record->barStart + record->quartersPerBar : record->quarterPosition + 16.0;
    record->advancePosition(n, threshold);
    return {record->endQuarter, record->swingAdvance};
}

GS_RenderContext* GS_AudioMan::getRenderContext() noexcept
{
    return renderContext.get();
}

bool GS_AudioMan::isFadeReset() noexcept
{
    return fadeResetRunning;
}

// --- module tree check -----------------------------------------------------------------------

void GS_AudioMan::checkModuleTree(GS_AudioObject* first)
{
    // Walks siblings here and recurses into children at the end, so the whole tree below first is
    // visited depth first.
    for (GS_AudioObject* module = first; module != nullptr; module = module->nextSiblingModule()) {
        const std::int32_t count = module->countParameters(false);
        // Copies: a module may answer every record in one scratch record.
        std::vector<std::string> longNames;
        std::vector<std::string> shortNames;
        for (std::int32_t n = 0; n < count; ++n) {
            const GS_parameter* record = module->getParameterInfo(n);
            if (record == nullptr) continue;
            const std::string_view longName = GS_STD::fieldText(record->longName);
            // A duplicate is logged and not stored again, so a third copy is reported as well.
            if (seenBefore(longNames, longName)) {
                GS_STD::printf("ERROR! parameter name %s in module %s is not unique ", std::string(longName).c_str(),
                               module->getName());
            } else {
                longNames.emplace_back(longName);
            }
            const std::string_view shortName = GS_STD::fieldText(record->shortName);
            if (seenBefore(shortNames, shortName)) {
                GS_STD::printf("ERROR! parameter short name %s in module %s is not unique",
                               std::string(shortName).c_str(), module->getName());
            } else {
                shortNames.emplace_back(shortName);
            }
        }

        // Containers are skipped: they have nothing above them whose block could hold their
        // values.
        if ((module->typeMask & GS_AudioObject::kTypeContainer) == 0) {
            if (module->parentModule() == nullptr) {
                GS_STD::printf("ALERT! Object %s is not a circuit and has no parent", module->getName());
            } else {
                // The parameter block belongs to the topmost module below the nearest container.
                GS_AudioObject* owner = module;
                // E.g. container C holding A holding B: for B the walk stops at A, whose parent is
                // a container.
                while (owner->parentModule() != nullptr && (owner->parentModule()->typeMask & GS_AudioObject::kTypeContainer) == 0) {
                    owner = owner->parentModule();
                }
                // A module whose values live in an ancestor's block must carry the audio-proxy
                // type bit.
                if (owner != module && (module->typeMask & GS_AudioObject::kTypeAudioProxy) == 0) {
                    GS_STD::printf("ALERT! Object %s has parameter struct in %s but isn't a GS_TYPE_AudioProxy",
                                   module->getName(), owner->getName());
                }
                const auto* blockStart = static_cast<const std::uint8_t*>(owner->getParameterBlock());
                // The size is counted in 4-byte units, e.g. 10 gives 40 bytes.
                const std::int64_t blockBytes = static_cast<std::int64_t>(owner->parameterBlockSize) * 4;
                // Before the block exists there is nothing to compare the addresses with.
                for (std::int32_t n = 0; blockStart != nullptr && n < count; ++n) {
                    const GS_parameter* record = module->getParameterInfo(n);
                    // Only float parameters with the meta flag have their value addresses checked.
                    if (record == nullptr || kindOf(*record) != k_float || (record->flags & GS_ParamFlags::meta) == 0) {
                        continue;
                    }
                    const auto* value = static_cast<const std::uint8_t*>(module->getParameterValuePointer(n));
                    const std::string longName(GS_STD::fieldText(record->longName));
                    const auto address = reinterpret_cast<std::uintptr_t>(value);
                    const auto start = reinterpret_cast<std::uintptr_t>(blockStart);
                    if (address < start) {
                        GS_STD::printf("ALERT! Parameter %s:%s points below Param Struct", module->getName(),
                                       longName.c_str());
                    } else if (static_cast<std::int64_t>(address - start) > blockBytes - 4) {
                        GS_STD::printf("ALERT! Parameter %s:%s points beyond Param Struct", module->getName(),
                                       longName.c_str());
                    }
                }
            }
        }

        // Children are checked after all of this module's own checks.
        if (module->firstChildModule() != nullptr) checkModuleTree(module->firstChildModule());
    }
}
