// Engaging and running an instance: the module tree and its one memory block, the engine
// timer with the idle step, reset and shutting down.

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_EngineParts.h"

#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_InterCom.h"
#include "GlimmersetFrame/GS_MainLoopCircuit.h"
#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "GlimmersetFrame/GS_ParaMan.h"
#include "GlimmersetFrame/GS_RenderSupport.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_StandAloneParams.h"
#include "GlimmersetFrame/GS_StopWatch.h"
#include "platform/machine/MonotonicClock.h"
#include "platform/runloop/RunLoop.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace {

// These values are passed as the last argument to GS_MemoryRecord::allocate, one for each of the
// three blocks that engage allocates.
constexpr int kLineModuleTable = 2226;
constexpr int kLineModuleInfoTable = 2254;
constexpr int kLineProcessBlock = 2001;

// Each module answers a request with this number: the engine counts the answers.

constexpr std::uint32_t kAllObjects = 0;

// Sizes of the process block (see engage).
constexpr std::size_t kProcessRecordBytes = 1344;
// These are per-section and per-channel byte counts for the areas that allocateProcessBlock lays
// out one behind another.
constexpr std::size_t kSectionBytes = 64;
constexpr std::size_t kLatencyBytesPerChannel = gs::render::kChannelHold * sizeof(float);
constexpr std::size_t kCircuitBytesPerChannel = 256;
constexpr std::size_t kDryBytesPerChannel = 1024;

// A 0.05 s timer ticks 20 times a second, so counting down from kIdleTicksPerSecond gives roughly
// one event per second. kWatchdogLimit is 2,000,000,000 ns, which is 2 s.
constexpr double kTimerInterval = 0.05;
constexpr std::int32_t kIdleTicksPerSecond = 20;
constexpr std::uint64_t kWatchdogLimit = 2'000'000'000u;

// The render watchdog speaks once per process, however many engines there are.
std::atomic<bool> watchdogSpoken{false};

std::uint8_t* alignUp16(std::uint8_t* address)
{
    const auto value = reinterpret_cast<std::uintptr_t>(address);
    // For example, 0x1003 becomes 0x1010, and an address that is already aligned stays as it is.
    return reinterpret_cast<std::uint8_t*>((value + 15u) & ~std::uintptr_t{15});
}

void engineTimerTick(gs::plat::RunLoopTimer*, void* info)
{
    // info is the GS_AudioMan that engage handed to the timer.
    static_cast<GS_AudioMan*>(info)->idle();
}

}  // namespace

// --- building the tree -----------------------------------------------------------------------

void GS_AudioMan::createModules()
{
    // The framework's version only prints its name. engage calls this after the parameter manager
    // and its children are in the tree, and before the module counts are asked for.
    GS_STD::printf("void GS_AudioMan::createModules()");
}

void GS_AudioMan::modulesPrepared() {}

void GS_AudioMan::idleElapsed(float) {}

void GS_AudioMan::setStandAloneHost(void* context)
{
    // engage reads this to decide whether to add GS_StandAloneParams, so it must be set before
    // engage.
    standAloneHost = context;
}

void GS_AudioMan::setMatrixSize(std::int32_t rows, std::int32_t columns)
{
    // These are passed to GS_ParaMan when engage creates it, so they only take effect if set
    // before engage.
    matrixRows = rows;
    matrixColumns = columns;
}

void GS_AudioMan::addModule(GS_AudioObject* module)
{
    if (module == nullptr) return;
    // The first module added creates the main loop, using channelCount and host as they stand at
    // that moment.
    if (mainLoop == nullptr) {
        mainLoop = new GS_MainLoopCircuit(this, channelCount);
        mainLoop->setHost(host);
    }
    // Ownership passes with the call: after a failed add the module has been deleted, and the
    // caller must not use it.
    if (!mainLoop->add(module)) {
        // The circuit logged why; a module outside the tree would never be freed.
        delete module;
        return;
    }
    module->setHost(host);
}

void GS_AudioMan::engage()
{
    // runState goes from 0 to 1 while engaging and to 2 once the timer runs. Any call made after
    // the first one only logs.
    if (runState != 0) {
        GS_STD::printf("ALERT! GS_AudioMan::engage called again, run state %d", runState);
        return;
    }
    runState = 1;

    // The table ends at a row whose pluginID is 0. The first row whose product name matches sets
    // the flags, and kind 0 marks a synth with modulation sources. If no row matches, the flags
    // are left as they were.
    for (const GS_PluginDefinition& row : GS_PluginDefinitions) {
        if (row.pluginID == 0) break;
        if (row.productName != nullptr && std::strncmp(row.productName, description.sub, sizeof description.sub) == 0) {
            description.isSynth = row.kind == 0;
            if (row.kind == 0) description.hasModSources = true;
            break;
        }
    }

    // The parameter manager first: adding it creates the main loop, whose first child it is.
    auto* manager = new GS_ParaMan(this, 0, matrixRows, matrixColumns);
    manager->allocateStateBuffers(128, 512, 512, 512, 512, 512, 128);
    manager->architectureName = FixedString32("Mac x64");
    // Any API name that contains "AU" is reported as "AU". Other names are passed through
    // unchanged.
    manager->interfaceName = FixedString32(std::strstr(pluginAPI, "AU") != nullptr ? "AU" : pluginAPI);
    const std::vector<FixedString32> controllerNames = makeMidiControllerNameList();
    manager->setControllerNames(controllerNames.data(), static_cast<std::int32_t>(controllerNames.size()));
    addModule(manager);
    paraMan = manager;
    setStateHandler(manager);

    auto* queue = new GS_InterComObject(this);
    interCom = queue;
    // The queue and the stand-alone parameters become children of the manager, not of the main
    // loop.
    manager->add(queue);
    if (standAloneHost != nullptr) {
        auto* standAlone = new GS_StandAloneParams(this);
        standAlone->setHostContext(standAloneHost);
        manager->add(standAlone);
    }

    createModules();

    // The modules answer these messages through the pointers, which start at 1, 1 and 0.
    // allocateProcessBlock sizes its areas from the results, so these calls must come before it.
    modulationSectionCounter = 1;
    modulationSourceCounter = 1;
    containerCount = 0;
    sendToHost(kAllObjects, GS_Message::kNumberSections, 0, &modulationSectionCounter);
    sendToHost(kAllObjects, GS_Message::kNumberSources, 0, &modulationSourceCounter);
    sendToHost(kAllObjects, GS_Message::kNumberContainers, 0, &containerCount);

    allocateProcessBlock();

    std::int32_t moduleIDs = 0;
    sendToHost(kAllObjects, GS_Message::kAssignModuleID, 0, &moduleIDs);
    processRecord->moduleIdCount = moduleIDs;
    // The table holds at least one pointer, so zero IDs still allocate. It is zeroed before
    // kRegister so that any ID no module fills stays null.
    const std::size_t tableBytes = static_cast<std::size_t>(std::max(moduleIDs, 1)) * sizeof(GS_AudioObject*);
    processRecord->modulesById =
        static_cast<GS_AudioObject**>(GS_MemoryRecord::allocate(tableBytes, GS_AudioMan::kMemorySource, kLineModuleTable));
    std::memset(processRecord->modulesById, 0, tableBytes);
    sendToHost(kAllObjects, GS_Message::kRegister, 0, processRecord->modulesById);

    // The chain walks start from null and leave each chain's first link in these fields, which are
    // then copied into the record.
    nextMidiLink = nullptr;
    nextGateLink = nullptr;
    mainLoop->collectMidiChain(this);
    mainLoop->collectGateChain(this);
    processRecord->midiChainHead = static_cast<GS_AudioObject*>(nextMidiLink);
    processRecord->gateChainHead = static_cast<GS_AudioObject*>(nextGateLink);

    // Each module answers the request by counting itself in moduleCount. The info table holds at
    // least one entry.
    moduleCount = 0;
    sendToHost(GS_AudioObject::kTypeModule, GS_Message::kAnswerRequest, messageNumber(GS_Message::kModuleCounted), nullptr);
    const std::size_t infoBytes = static_cast<std::size_t>(std::max(moduleCount, 1)) * sizeof(GS_parameterModuleInfo);
    moduleInfoTable =
        static_cast<GS_parameterModuleInfo*>(GS_MemoryRecord::allocate(infoBytes, GS_AudioMan::kMemorySource, kLineModuleInfoTable));
    std::memset(moduleInfoTable, 0, infoBytes);
    sendToHost(GS_AudioObject::kTypeModule, GS_Message::kWriteModuleInfo, 0, moduleInfoTable);

    // These transport values stand until the host reports its own: 120 BPM, four quarters per bar,
    // and position zero.
    processRecord->tempo = 120.0;
    processRecord->quartersPerBar = 4.0f;
    processRecord->quarterPosition = 0.0;
    processRecord->hostQuarter = 0.0;
    processRecord->barStart = 0.0;

    // workArray holds one int32 per container, as counted above.
    sendToHost(GS_AudioObject::kTypeModule, GS_Message::kListContainers, 0, processRecord->workArray);

    // The audio preferences are joined before the parameters are set up. The tree is prepared
    // before the sample rate reaches it, and saved preferences load only after the modulesPrepared
    // hook.
    joinAudioPreferences();

    paraMan->setupParameters(processRecord);
    mainLoop->prepareTree();
    mainLoop->propagateSampleRateChanged();
    modulesPrepared();
    loadPreferences();
    paraMan->initPresetName();

    // Every bus starts with no buffer attached.
    std::fill(std::begin(processRecord->outputs), std::end(processRecord->outputs), nullptr);
    std::fill(std::begin(processRecord->inputs), std::end(processRecord->inputs), nullptr);
    std::fill(std::begin(processRecord->sideChains), std::end(processRecord->sideChains), nullptr);

    stopWatch = new GS_StopWatch(this, "watch: watch");

    const std::uint64_t now = gs::plat::monotonicNanoseconds();
    engineTimerLoop = gs::plat::RunLoop::current();
    // The timer first fires now and repeats every kTimerInterval on the current run loop.
    // lastIdleTime is set to now, so the first idle step measures from engage.
    engineTimer = new gs::plat::RunLoopTimer(now, kTimerInterval, &engineTimerTick, this);
    engineTimerLoop->addTimer(engineTimer);
    lastIdleTime = now;
    runState = 2;

    if (mainLoop != nullptr) checkModuleTree(mainLoop);
}

void GS_AudioMan::allocateProcessBlock()
{
    const std::size_t hostChannels = description.channelsPerBus;
    // Negative counts are clamped to 0, so the size below cannot wrap around.
    const auto sections = static_cast<std::size_t>(std::max(modulationSectionCounter, 0));
    const auto containers = static_cast<std::size_t>(std::max(containerCount, 0));
    const auto circuitChannels = static_cast<std::size_t>(std::max(channelCount, 0));
    const auto parameterBytes = static_cast<std::size_t>(mainLoop->sumParameterBlockSizes());
    const auto stateBytes = static_cast<std::size_t>(mainLoop->sumStateSizes());

    // The record and every area behind it, with room for both 16-byte alignments.
    const std::size_t size = kProcessRecordBytes + kLatencyBytesPerChannel * hostChannels + 68 * sections +
                             kCircuitBytesPerChannel * (8 * hostChannels + circuitChannels) + 12 * containers +
                             parameterBytes + stateBytes + 256;
    // In the sum above, 68 per section is the 64-byte extra area plus one int32, and 12 per
    // container is three int32 tables. The 256 spare bytes cover both alignUp16 steps, which take
    // at most 15 bytes each.
    processBlockSize = static_cast<std::int32_t>(size);
    processBlock = GS_MemoryRecord::allocate(size, GS_AudioMan::kMemorySource, kLineProcessBlock);
    // The whole block is zeroed, so every area starts at zero.
    std::memset(processBlock, 0, size);

    std::uint8_t* cursor = alignUp16(static_cast<std::uint8_t*>(processBlock));
    // The record is placed at the first 16-byte boundary and takes kProcessRecordBytes of the
    // block.
    processRecord = new (cursor) GS_HostSyncInfo();
    cursor += kProcessRecordBytes;
    processRecord->version = static_cast<std::int32_t>(description.Version);
    processRecord->controllerSmoothing = 2;
    processRecord->modulationSectionCount = modulationSectionCounter;
    processRecord->modulationSourceCount = modulationSourceCounter;
    processRecord->circuitChannelCount = channelCount;

    // The areas follow in this order: extra, latency, circuit, dry. Each advance matches its term
    // in the size.
    processRecord->extraArea = reinterpret_cast<float*>(cursor);
    cursor += kSectionBytes * sections;
    latencyBuffer = reinterpret_cast<float*>(cursor);
    cursor += kLatencyBytesPerChannel * hostChannels;
    processRecord->circuitBuffers = reinterpret_cast<float*>(cursor);
    cursor += kCircuitBytesPerChannel * (circuitChannels + hostChannels);
    processRecord->dryBuffers = reinterpret_cast<float*>(cursor);
    cursor += kDryBytesPerChannel * hostChannels;
    // Three tables with one int32 per container: the container ids and the matrix's apply
    // and undo counts; then one int32 per modulation section.
    processRecord->workArray = reinterpret_cast<std::int32_t*>(cursor);
    cursor += 4 * containers;
    processRecord->matrixApplyCounts = reinterpret_cast<std::int32_t*>(cursor);
    cursor += 4 * containers;
    processRecord->matrixUndoCounts = reinterpret_cast<std::int32_t*>(cursor);
    cursor += 4 * containers;
    // The int32 per modulation section is skipped here; no pointer is set to it.
    cursor += 4 * sections;

    // The parameter blocks start on a 16-byte boundary, and the state blocks follow directly after
    // them. setBuffers hands both to the tree.
    std::uint8_t* parameterCursor = alignUp16(cursor);
    std::uint8_t* stateCursor = parameterCursor + parameterBytes;
    mainLoop->setBuffers(stateCursor, parameterCursor, processRecord);
}

// --- the engine timer ------------------------------------------------------------------------

void GS_AudioMan::idle()
{
    // Lines the audio thread queued reach the log here, on the main thread.
    GS_STD::drainLog();
    logAudioThreadNotices();
    storePendingMidiSettings();
    if ((latencyReportMode & 1) != 0) notifyLatencyChange();
    // The post-decrement means that when the value is 1 or less, it resets to 20. With 50 ms
    // ticks, bit 2 therefore reports about once per second.
    if (idleCountdown-- <= 1) {
        idleCountdown = kIdleTicksPerSecond;
        if ((latencyReportMode & 2) != 0) notifyLatencyChange();
    }
    // exchange reads and clears the flag in one step. reset() sets it, and every reset also forces
    // a latency walk.
    if (resetFlag.exchange(0) != 0) {
        if ((latencyReportMode & 8) != 0) notifyLatencyChange();
        latencyWalkOwed = true;
    }
    if (takeTransportChange()) {
        if ((latencyReportMode & 16) != 0) notifyLatencyChange();
    }

    const std::uint64_t now = gs::plat::monotonicNanoseconds();
    auto* watch = static_cast<GS_StopWatch*>(stopWatch);
    // The relaxed load saves an exchange on every tick. The exchange lets only one engine print,
    // even when several hit the limit together.
    if (watch != nullptr && watch->running && !watchdogSpoken.load(std::memory_order_relaxed)) {
        if (watch->lastInChain()->elapsed(now) > kWatchdogLimit && !watchdogSpoken.exchange(true)) {
            GS_STD::printf("ALERT: Render longer than 2 sec. Crash?");
        }
    }

    // Nanoseconds become milliseconds here: a gap of 50,000,000 ns gives 50.0.
    const float milliseconds = static_cast<float>(now - lastIdleTime) * 1e-6f;
    lastIdleTime = now;
    idleElapsed(milliseconds);

    const std::uint32_t ownLatencies = moduleLatencyChanges.load(std::memory_order_acquire);
    const std::uint32_t values = paraMan != nullptr ? paraMan->valueChanges() : 0;
    // A latency walk runs when either change counter differs from the value seen at the last walk,
    // or when a walk is owed. setLatency is called only if the total changed.
    if (ownLatencies != moduleLatencyChangesWalked || values != valueChangesWalked) latencyWalkOwed = true;
    if (mainLoop != nullptr && latencyWalkOwed) {
        latencyWalkOwed = false;
        moduleLatencyChangesWalked = ownLatencies;
        valueChangesWalked = values;
        const std::int32_t moduleLatency = mainLoop->getLatency();
        if (moduleLatency != lastModuleLatency) setLatency(moduleLatency);
        lastModuleLatency = moduleLatency;
    }
}

void GS_AudioMan::shutDown()
{
    // Removing the timer stops idle from running; the log is drained once more after that.
    closing = 1;
    storePendingMidiSettings();
    removeEngineTimer();
    GS_STD::drainLog();
}

// --- reset -----------------------------------------------------------------------------------

void GS_AudioMan::reset()
{
    // The flag is set on every call so that idle sees each reset. Only the first call, when
    // resetCounter is 0, clears the buffers and counters.
    resetFlag = 1;
    GS_STD::printf("GS_AudioMan::reset()");
    if (resetCounter++ != 0) return;
    if (mainLoop == nullptr || processRecord == nullptr) {
        GS_STD::printf("ALERT! GS_AudioMan::reset before engage");
        return;
    }

    // The first rows of the latency buffer and of the dry area, never past their areas.
    const std::size_t latencyFloats =
        std::min<std::size_t>(4 * gs::render::kBufferFloats, kLatencyBytesPerChannel / 4 * description.channelsPerBus);
    if (latencyBuffer != nullptr) std::memset(latencyBuffer, 0, latencyFloats * sizeof(float));
    const std::size_t dryFloats =
        std::min<std::size_t>(2 * gs::render::kBufferFloats, kDryBytesPerChannel / 4 * description.channelsPerBus);
    std::memset(processRecord->dryBuffers, 0, dryFloats * sizeof(float));
    render_.heldOutput = 0;
    render_.heldInput = gs::render::kLatencyFrames;

    // With mono buses, every bus gets 1 channel. Otherwise only bus 0 gets 2 channels and every
    // other bus gets 0.
    if (description.channelsPerBus == 1) {
        std::fill(std::begin(render_.busChannels), std::end(render_.busChannels), 1);
    } else {
        std::fill(std::begin(render_.busChannels), std::end(render_.busChannels), 0);
        render_.busChannels[0] = 2;
    }
    std::memset(render_.multiBusInputLatency, 0, sizeof render_.multiBusInputLatency);
    std::memset(render_.multiBusOutputLatency, 0, sizeof render_.multiBusOutputLatency);
    render_.inLatencyCounter = 0;
    render_.outLatencyCounter = gs::render::kLatencyFrames;
    render_.previousGainTarget = -1.0f;

    mainLoop->propagateSampleRateChanged();
    // The level is scaled by 0.01, so a level of 100 gives a gain of 1.0.
    outputGain = static_cast<GS_MainLoopCircuit*>(mainLoop)->getOutputLevel() * 0.01f;

    // Here only mode exactly 4 reports, unlike the bit tests in idle.
    if (latencyReportMode == 4) notifyLatencyChange();
}
