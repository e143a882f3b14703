#pragma once
// GS_ParaMan: the parameter manager of one engine, module "PCore: Core".
//
// Every parameter of the engine, whoever owns it, is described by one GS_parameter record in
// the manager's table and addressed by its internal index (its place in the engine's parameter
// order); hosts see the automatable ones under published indices. The manager keeps the
// current value V of every parameter with the address P of the field its module reads, writes
// changes at once or ramps smoothed parameters over 50 blocks, shifts the targets of its XY
// axes, counts which modulation sources are in use, polls meters, keeps the state version and
// takes binary program snapshots. As a module it owns the framework's global parameters
// ("SBase" ... "MetaB"), the XY and matrix parameters and the two usage meters.
//
// THREADS: construction, setupParameters, allocateStateBuffers and the table lookups run on
// the thread that engages the engine. No lock guards values: host, editor and audio thread
// call setParam directly; values and module fields are written and read as relaxed atomic
// 32-bit words. The ramps belong to the audio thread: setParam stores a smoothed parameter's
// target and posts a request, and processBlock, the only one to touch the ramp queue and the
// slots' steps, takes the requests at the start of each block. processBlock,
// pollMeterParameters and setCpuLoad run on the audio thread and allocate nothing; neither
// does setParam. Each operation states its thread.
//
// Every writer of a value (setParam and the complex setter from any thread, state and program
// loads, the metadata texts, the block's ramps and XY offsets, the meta parameters' restore,
// the message queue, meter changes the meter poll finds) counts one more change after the
// value is in place (valueChanges), so that an editor whose last look found the same count
// has nothing to read again.
//
// The virtual operations are declared in the order other code relies on; keep it.

#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_LogOnce.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_Types.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

struct GS_ProcessDescription;
class KeyWordMan;
class GS_ParaMan;

// The report procedure of GS_ParaMan::createSetting: called once per piece of the preset text
// (a zero-terminated line with its newline, or a part of one); the result is not used.
using ParamReportProc = std::int32_t (*)(GS_ParaMan* manager, const char* text, void* user);

// A grown-only block of complex-parameter records: the writer packs from the first one, the
// state reader unpacks into the one of its nesting level.
struct GS_StateRecordBuffer {
    std::uint8_t* bytes = nullptr;  // GS_MemoryRecord
    std::int32_t capacity = 0;
};

// One ramp of a smoothed parameter.
struct GS_SmoothingSlot {
    std::int32_t parameter;
    float step;              // added per block
    std::int32_t stepsLeft;  // -1 idle, 0 cancelled
    float target;
};
static_assert(sizeof(GS_SmoothingSlot) == 16);

// One target of an XY axis; ranges and offset are percentages of the target's range.
struct GS_MetaCell {
    std::int32_t target;  // internal index, -1 none
    float downRange;
    float upRange;
    float offset;         // the offset applied in the current block
};
static_assert(sizeof(GS_MetaCell) == 16);

// One slot of the modulation matrix; the circuits apply it to its target.
struct GS_MatrixSlot {
    std::int32_t source;     // "MMS"
    std::int32_t target;     // internal index, -1 none; validated by the manager
    float depth;             // "MMD"
    std::int32_t viaSource;  // "MMVS"
    float viaDepth;          // "MMVD"
};
static_assert(sizeof(GS_MatrixSlot) == 20);

// The manager's state block, carved from the engine's working block (getVoiceStateSize bytes).
// The arrays follow this 400-byte header in the order P, V, smoothing index, ramp queue,
// smoothing slots, XY cells, scratch marks, touched list, meta list, published table, XY list,
// then the three per-source arrays. P comes first so that the pointers are 8-byte aligned.
struct GS_ParaManState {
    GS_parameter* records;
    std::int32_t count;            // N
    std::int32_t queueLength;      // slots in the ramp queue [audio thread]
    void** valuePointers;          // P[N]
    float* values;                 // V[N]
    std::int32_t* smoothingIndex;  // per parameter, -1 none
    std::int32_t* rampQueue;       // smoothing slot indices
    GS_SmoothingSlot* slots;
    GS_MetaCell* cells;            // rows x columns, row-major
    std::int32_t* scratchMarks;    // -1 clean, -3: the target holds this block's base plus offset
    std::int32_t* touched;         // parameters touched in the current block
    std::int32_t* metaList;        // k_float parameters with the meta flag
    std::int32_t* publishedTable;  // published index -> internal index
    std::int32_t* xyList;          // the k_xy parameters, one per row
    std::int32_t rows;
    std::int32_t columns;
    std::int32_t metaCount;
    std::int32_t smoothedCount;
    std::uint8_t changed;
    std::uint8_t restore;          // the next block writes the meta parameters' base values back
    std::uint8_t reserved[2];
    std::int32_t touchedTargets[64];  // XY targets touched in the current block
    std::uint8_t tail[20];
};
static_assert(sizeof(GS_ParaManState) == 400);

// Told about meter changes by pollMeterParameters. [audio thread]
class GS_ParameterChangeListener {
public:
    virtual void parameterChanged(std::int32_t index, float value) = 0;

protected:
    ~GS_ParameterChangeListener() = default;
};

// The published order a product's published-parameter list asks for: slot p of the hosts'
// list shows the parameter slotToId[p] under the entry's display name.
class CustomParamTable : public GS_Object {
public:
    // The source label of the table's memory tags (GS_MemoryRecord).
    static constexpr const char* kMemorySource = "GlimmersetFrame/GS_CustomParams";

    struct Entry {
        char unused[32];
        std::int32_t publishedSlot;    // -1 when none
        std::int32_t automationIndex;  // the entry's own position
        char displayName[24];          // at most 23 characters; empty keeps the long name
        char moduleParameter[24];      // "<module short ID>:<parameter short name>"
        std::int32_t automationIndexAgain;
        std::int32_t parameterID;
    };
    static_assert(sizeof(Entry) == 96);

    // A table of `count` slots: every entry unplaced (-1) with its own automation index and
    // an empty display name, every slot mapped to -1. [main thread]
    explicit CustomParamTable(std::int32_t count);
    // Frees the three arrays. [main thread]
    ~CustomParamTable() override;
    // "CustomParamTable".
    const char* getName() const override;
    // Fills a table fresh from the constructor for `engine`'s published parameters from the
    // product's published-parameter list in the machine's maker support folder; the slots the
    // list leaves free take the remaining parameters in their own order. Only entries that a
    // list line places get a display name, so no other parameter's long name is cut.
    // [main thread: loadPreferences]
    void createCrossReference(GS_AudioMan* engine);

    std::int32_t count = 0;
    Entry* entries = nullptr;                // GS_MemoryRecord, count entries
    std::int32_t* slotToParameter = nullptr; // per slot: automation index of its parameter, or -1
    std::int32_t* slotToId = nullptr;        // per slot: internal index of its parameter, or -1
};

// The manager is a module; this layer has no operations of its own.
class GS_ParameterInterface : public GS_AudioObject {
public:
    using GS_AudioObject::GS_AudioObject;
};

class GS_ParaMan : public GS_ParameterInterface {
public:
    static constexpr std::int32_t kRevision = 12001;
    static constexpr std::int32_t kGlobalCount = 49;
    static constexpr std::int32_t kMaxAxes = 8;
    static constexpr std::int32_t kMaxCells = 64;
    static constexpr std::int32_t kRampSteps = 50;
    static constexpr std::int32_t kUpdateListSize = 32;
    static constexpr std::int32_t kSourceCounters = 64;
    // The source labels of the manager's memory tags (GS_MemoryRecord): its own blocks, and
    // the buffers of the state code (GS_ParaManState.h).
    static constexpr const char* kMemorySource = "GlimmersetFrame/GS_ParaMan";
    static constexpr const char* kStateMemorySource = "GlimmersetFrame/GS_ParaManState";

    // Positions of the globals among the manager's own parameters (after the XY, usage and
    // matrix blocks).
    enum Global : std::int32_t {
        gSBase, gSwing, gSLite, gSTrig, gSelMod, gPForm, gPComp, gPName, gPFold, gPFile,
        gGFile, gGScale, gMetaA, gMetaD, gMetaH, gChLay, gSurrO, gLevels, gMidiLed, gChanMet,
        gRev, gLED, gPAGE, gMidiL, gMidiT, gMidiC, gPagesOn, gCoreN, gSlice, gUIop,
        gInVU, gInPeak, gOutVU, gOutPeak, gMidiA, gMidiP, gUpdCplx, gCPU, gMetaCat, gMetaF,
        gMetaCha, gInstnc, gOutDtd, gDFold, gAPI, gArch, gCtrlA, gCtrlB, gMetaB,
    };

    // The manager of `audioManager` with `matrixSlots` modulation-matrix slots, `rows` XY axes
    // (at most 8) and `columns` targets per axis (rows x columns at most 64); larger
    // dimensions are logged and cut. Names itself "PCore: Core", sets the preset name, the
    // controller defaults, the interface and architecture names and allocates the metadata
    // text buffers. [engaging thread]
    GS_ParaMan(GS_AudioMan* audioManager, std::int32_t matrixSlots, std::int32_t rows, std::int32_t columns);
    // Frees the tables, the buffers and the meter tables, then the module. [engaging thread]
    ~GS_ParaMan() override;

    // --- module operations -------------------------------------------------------------
    // Message kSelectedState reads a state text into module `argument` (the "Selected" sections);
    // message kStateVersion takes a new state version word. Everything then goes to the module base.
    // [the thread that delivers the message]
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    // Bytes of the state block; counts the engine's parameters on the first call.
    // [engaging thread]
    std::int32_t getVoiceStateSize() override;
    // 0: the manager keeps its values in the state block and in its own fields.
    std::int32_t getParameterBlockSize() override;
    // The record of own parameter `local`, valid until the next call. [engaging thread]
    GS_parameter* getParameterInfo(std::int32_t local) override;
    // The value names of parameter `index` (an INTERNAL index: the engine asks through the
    // manager for every module's names): their count, and the first 32-byte name in `names`.
    // [any thread]
    std::int32_t getParameterArray(std::int32_t index, const void** names) override;
    // The address of own parameter `local`'s value, or null. [any thread]
    void* getParameterValuePointer(std::int32_t local) override;
    // The data of "Levels" (16 bytes) or "updCplx" (an int32), else null with a log line.
    // [editor thread]
    void* getParameterData(std::int32_t local) override;
    // Reactions to changes of own parameters: XY targets and ranges, matrix targets, the
    // controller choice, MIDI learn commands and the preset name. [the thread that changes
    // parameters]
    void parameterChanged(std::int32_t* number, float* value, float* sampleRate) override;
    // Advances the queued ramps and applies the XY axes once per block. [audio thread]
    void processBlock(std::int32_t* firstFrame, std::int32_t* frameCount, GS_RenderContext* context,
                      GS_HostSyncInfo* processRecord) noexcept override;
    // "lock Parameter" / "unlock Parameter" with an internal index as text. [the thread that
    // delivers the message]
    void handleTextCommand(const char* subject, const char* text) override;

    // --- the manager's own operations --------------------------------------------------
    // The engine's entry: setParam with the same arguments. [any thread]
    // (The audio object's own setter stays callable beside it.)
    using GS_AudioObject::setParameter;
    virtual void setParameter(std::int32_t index, float value, bool immediate, float sampleRate) noexcept;
    // Stores a data or text value of a parameter whose type is k_complex in its low byte;
    // size 0 means the whole capacity. [main thread, editor thread]
    virtual void setParameterValueComplex(std::int32_t index, const void* data, std::uint32_t size);
    // The state blob: `header` (may be null) and a newline, the preset text, and the packed
    // section of the complex parameters when there are any; its length goes to *size. Valid
    // until the next call; not reentrant. `flag` does not change the blob. [main thread]
    virtual char* getStateInfo(std::int32_t* size, std::int32_t flag, const char* header);
    // Reads a state blob or preset text of `length` bytes at `level` (0 preset, 1 project
    // restore, 2 one module's settings) and applies what it can; the text is only read, never
    // written. [main thread]
    virtual void setStateInfo(const char* text, std::int32_t length, std::int32_t level);
    // The binary program snapshot of the current values (see the implementation for the
    // format) and its size in `size`; valid until the next call. [main thread]
    virtual const std::uint8_t* getBinaryState(std::int32_t* size);
    // Applies a snapshot of `size` bytes; every set is immediate until the next block.
    // [the thread that changes programs]
    virtual void setBinaryState(const void* snapshot, std::int32_t size) noexcept;
    // Running ramps stop where they are at the next block. [any thread]
    void stopRamps() noexcept;
    // Every set is immediate until the next block (after a state or program load). [any thread]
    void setImmediateUntilNextBlock() noexcept;
    bool immediateUntilNextBlock() const noexcept { return setsImmediate.load(); }
    // Sets one parameter: checks and clamps the value, rounds integer kinds, writes it at once
    // or queues a 50-block ramp, and tells the owning module. [any thread]
    virtual void setParam(std::int32_t index, float value, bool immediate, float sampleRate) noexcept;
    // Remembers that parameter `index`'s data changed, for the editor ("updCplx").
    // [any thread]
    virtual void noteTouchedParameter(std::int32_t index) noexcept;
    // The value of parameter `index` (with `published`, counted in the published order);
    // a smoothed parameter answers the target of its ramp. [any thread]
    virtual float getParameterValue(std::int32_t index, bool published) noexcept;
    // The address where parameter `index`'s module reads its value, or null. [any thread]
    virtual void* getValuePointer(std::int32_t index) noexcept;
    // Builds the tables once every module exists and the engine's block is handed out.
    // [engaging thread]
    virtual void setupParameters(GS_HostSyncInfo* hostSyncInfo);
    // "PFile" becomes "initialize.qvp". [main thread]
    virtual void initPresetName();
    // Every XY cell loses its target. [main thread]
    virtual void clearMatrix();
    // Writes the base values V back to every meta parameter whose field differs.
    // [audio thread, main thread]
    virtual void updateMetaParameters() noexcept;
    // Replaces the value pointer of parameter `index`. [main thread]
    virtual void setValuePointer(std::int32_t index, void* pointer);
    // Aims XY cell (row, column) at `target` (-1 none, -2 keeps the target and recomputes).
    // [the thread that changes parameters]
    virtual void setMatrixEntry(std::int32_t row, std::int32_t column, std::int32_t target) noexcept;
    // The cell (row, column), or null outside the grid. [any thread]
    virtual GS_MetaCell* getMatrixEntry(std::int32_t row, std::int32_t column) noexcept;
    // Published index -> internal index. [any thread]
    virtual const std::int32_t* getPublishedIdTable() noexcept;
    // Re-publishes the parameters in the order of `table`. [main thread]
    virtual void applyCustomParamTable(const CustomParamTable* table);
    // Source `source` (1..64) is used for good. [the thread that changes parameters]
    virtual void markModulationSourceUsed(std::int32_t source) noexcept;
    // One more (used) or one fewer user of source `source`. [the thread that changes
    // parameters]
    virtual void countModulationSourceUse(std::int32_t source, bool used) noexcept;
    // Rebuilds the usage words from every source selector; with resetInactive, selectors of
    // inactive modules go back to their defaults. [the thread that changes parameters]
    virtual void recountModulationUsage(bool resetInactive) noexcept;
    // Stores the state version word; unless quiet, a changed word is announced to every
    // module with message kStateVersion. [main thread]
    virtual void setStateVersion(std::uint32_t version, bool quiet);
    // The module index of the module-info record named `name` ("Current" and "Selected"
    // name the state reader's modules), or -1. [main thread]
    virtual std::int32_t findModule(const char* name);
    // The internal index of module `moduleIndex`'s parameter with long name `longName`, or -1.
    // [main thread]
    virtual std::int32_t findParameterInModule(std::int32_t moduleIndex, const char* longName);
    virtual std::int32_t getParsePosition();
    virtual void setParsePosition(std::int32_t position);
    // Gives the seven metadata text buffers at least these capacities. [main thread]
    virtual void allocateStateBuffers(std::int32_t a1, std::int32_t a2, std::int32_t a3, std::int32_t a4,
                                      std::int32_t a5, std::int32_t a6, std::int32_t a7);
    // Whether the state reader obeys "!" directive lines. [main thread]
    virtual void setDirectivesAllowed(bool allowed);
    // Lists the meter parameters and clears their cache. [engaging thread]
    virtual void setupMeterParameters();
    // Counts `frames`; every poll interval compares the meters with their cached values and
    // tells the listener about each change. [audio thread]
    virtual void pollMeterParameters(std::uint32_t frames) noexcept;
    // Samples between meter polls; 0 lets the next setup choose 2048. [main thread]
    virtual void setMeterPollInterval(std::uint32_t samples) noexcept;
    // The value shown by "CPU". [audio thread]
    virtual void setCpuLoad(float percent) noexcept;
    // Writes the preset text through `proc`, piece by piece, and notes the complex parameters
    // it names for writeComplexParameters; no record's flags are written. [main thread]
    virtual void createSetting(ParamReportProc proc, void* user);
    // Writes the records of the complex parameters the last text named into `target` (at most
    // `capacity` bytes) and forgets them; answers the bytes written. [main thread]
    virtual std::int32_t writeComplexParameters(std::uint8_t* target, std::int32_t capacity);

    // --- the change count ------------------------------------------------------------------
    // Counts one change of some value; called by every writer after the value is stored. No
    // lock, no allocation. [any thread, the audio thread included]
    void noteValueChange() noexcept { valueChangeCount.fetch_add(1, std::memory_order_release); }
    // The changes counted so far: a reader that finds the count it saw last may skip reading
    // the values; one that finds another reads them after this load. [any thread]
    std::uint32_t valueChanges() const noexcept { return valueChangeCount.load(std::memory_order_acquire); }
    // The counter itself, for a reader that keeps it and loads it without a call; it lives as
    // long as this manager. [any thread]
    const std::atomic<std::uint32_t>& valueChangeCounter() const noexcept { return valueChangeCount; }

    // --- accessors -----------------------------------------------------------------------
    // The one listener told about meter changes, or null. [main thread]
    void setParameterChangeListener(GS_ParameterChangeListener* listener) noexcept { changeListener = listener; }
    // The names "None" and the MIDI controller names offered by "CtrlA" and "CtrlB"; at most
    // 128 are kept. [engaging thread]
    void setControllerNames(const FixedString32* names, std::int32_t count);
    // The record table and its sizes, null and 0 before setupParameters. [any thread]
    GS_parameter* getParameterRecords() const noexcept { return records; }
    std::int32_t getParameterCount() const noexcept { return parameterTotal; }
    std::int32_t getPublishedCount() const noexcept { return publishedCount; }
    // The table of source names (entry 0 "none") and its size. [any thread]
    const GS_ModSourceName* getModulationSourceNames() const noexcept { return sourceNames.data(); }
    std::int32_t getModulationSourceCount() const noexcept { return sourceCount; }
    GS_ParaManState* getState() const noexcept { return state; }
    // Internal index of own parameter `local`. [any thread]
    std::int32_t ownIndex(std::int32_t local) const noexcept { return parameterBase + local; }
    // Local index of global `g`. [any thread]
    std::int32_t globalLocal(Global g) const noexcept { return firstGlobalLocal() + g; }

    // --- fields (the module's own values and tables) -----------------------------------
    std::int32_t matrixSlots = 0;
    std::int32_t axisRows = 0;
    std::int32_t axisColumns = 0;

    // Counts taken by getVoiceStateSize.
    std::int32_t countedParameters = -1;
    std::int32_t countedSmoothed = 0;
    std::int32_t countedMeta = 0;
    std::int32_t sourceCount = 0;        // entries of the source-name table, "none" included
    std::int32_t stateBytes = 0;

    std::int32_t parameterTotal = 0;     // N
    std::int32_t publishedCount = 0;
    std::int32_t smoothedCount = 0;
    std::int32_t xyEnd = 0;              // the index just behind the last k_xy parameter
    std::int32_t xyCount = 0;            // k_xy parameters found (at most the rows)
    GS_parameter* records = nullptr;     // owned, N records
    GS_ParaManState* state = nullptr;    // inside the engine's block
    GS_HostSyncInfo* hostSync = nullptr;
    GS_AudioObject** modulesById = nullptr;
    std::int32_t moduleIdCount = 0;

    // Modulation sources.
    std::vector<GS_ModSourceName> sourceNames;
    std::vector<GS_ModSourceName> secondListNames;  // the bit-22 sources
    std::int32_t secondListCount = 0;
    std::int32_t* firstValueSlot = nullptr;  // per source, in the state block
    std::int32_t* sourceWidth = nullptr;
    std::int32_t* secondList = nullptr;      // source numbers of the bit-22 sources
    std::int32_t sourceCounters[kSourceCounters] = {};  // 255: used for good
    std::vector<GS_MatrixSlot> matrix;

    // XY axes.
    float axisValues[kMaxAxes] = {};

    // Meters.
    std::int32_t meterCount = 0;
    std::int32_t* meterIndices = nullptr;  // GS_MemoryRecord
    float* meterCache = nullptr;           // GS_MemoryRecord
    // The memory tags (source kMemorySource) of the meter and snapshot blocks,
    // made by the set-up steps and freed by them or by the destructor.
    static constexpr int kLineMeterIndicesAllocate = 1185;
    static constexpr int kLineMeterCacheAllocate = 1186;
    static constexpr int kLineMeterIndicesRelease = 1201;
    static constexpr int kLineMeterCacheRelease = 1202;
    static constexpr int kLineSnapshotRelease = 1290;
    static constexpr int kLineSnapshotAllocate = 1291;
    std::uint32_t meterPollInterval = 0;
    std::uint32_t meterCounter = 0;
    GS_ParameterChangeListener* changeListener = nullptr;

    // State bookkeeping.
    std::atomic<std::uint32_t> stateVersion{0};
    std::int32_t updateList[kUpdateListSize] = {};
    std::int32_t updateValue = 0;          // what "updCplx" answered last
    std::int32_t parsePosition = 0;
    bool directivesAllowed = false;
    // Program changes load on the audio thread while the host may load or set on its own.
    std::atomic<bool> immediateSet{false};
    std::atomic<std::int32_t> readerLevel{-1};  // nesting level of the state reader, -1 idle
    bool readingState = false;
    std::int32_t currentModule = 0;        // the state reader's current module
    std::uint8_t* snapshot = nullptr;      // GS_MemoryRecord
    std::int32_t snapshotCapacity = 0;

    // The state writer's text buffer (grown only), the record bytes B of the last text, and the
    // record buffers of the writer (0) and of the state reader's eight nesting levels.
    char* stateText = nullptr;             // GS_MemoryRecord
    std::int32_t stateTextCapacity = 0;
    std::int32_t complexBytes = 0;
    std::int32_t complexRecordCount = 0;
    // The complex parameters the last text named, in table order, for writeComplexParameters.
    // Kept here rather than as a bit in the records' flags, which the audio and host threads
    // read while a state is saved; reserved with the record table, so a save does not allocate.
    std::vector<std::int32_t> namedComplexRecords;
    GS_StateRecordBuffer recordBuffers[8] = {};
    // The name resolver that preset scripts run against; made by the first script block.
    KeyWordMan* keyWords = nullptr;

    // Metadata texts: MetaA, MetaD, MetaH, MetaCat, MetaF, MetaCha, MetaB.
    char* metaBuffers[7] = {};
    std::int32_t metaCapacities[7] = {};

    // Values of the globals that live in the manager.
    std::int32_t swingTrigger = 1;
    float swingLight = 0.0f;
    std::int32_t selectedModule = 0;
    // The product line of every state read: a host reads states again and again.
    GS_LogOnce presetOriginLine;
    std::int32_t patchFormat = 1;
    std::int32_t patchCompression = 0;
    std::int32_t patchNamed = 1;
    char presetFolder[256] = {};
    char presetName[64] = {};
    char guiFileName[64] = {};
    std::int32_t guiScale = 0;
    std::int32_t channelLayout = 0;
    std::int32_t surroundOptions = 1;
    std::uint8_t levels[16] = {};
    float ledColour = 0.0f;
    std::int32_t page = 0;
    std::int32_t midiLearnMode = 1;
    std::int32_t midiLearnType = 2;
    std::int32_t midiCommand[2] = {};
    std::int32_t pagesOn = 0;
    char coreName[64] = {};
    std::uint32_t slice = 0;
    std::int32_t guiOpens = 0;
    char midiAParam[256] = {};
    char midiPParam[128] = {};
    float cpuLoad = 0.0f;
    std::int32_t doNotSaveInstance = 0;
    float outDated = 0.0f;
    char displayFolder[256] = {};
    std::int32_t controlA = 2;
    std::int32_t controlB = 11;
    FixedString32 interfaceName;
    FixedString32 architectureName{"Mac x64"};
    std::vector<FixedString32> controllerNames;

    // Search hints of the lookups.
    std::int32_t moduleHint = 0;
    std::int32_t parameterHint = 0;

private:
    std::int32_t firstGlobalLocal() const noexcept { return axisRows + 3 * axisRows * axisColumns + 2 + 5 * matrixSlots; }
    GS_AudioObject* moduleByID(std::int32_t id) const noexcept;
    GS_AudioObject* rootModule() noexcept;
    std::int32_t countSources();
    void layOutState(std::uint8_t* block);
    void publish();
    void allocateSnapshot();

    // The steps of setupParameters, in their order. [main thread: engage]
    // What the modulation sources offer the source selectors.
    struct SourceLists {
        std::vector<std::int32_t> listed;   // sources of the first list (flag 0x2)
        std::int32_t firstOfKind[16] = {};  // per source kind its first source, 0 none
        std::int32_t marked = 0;            // the first marked source (flag 0x800000), 0 none
        std::int32_t firstListedPosition = -1;  // position in the second list of its first default
    };
    void bindStateBlock(GS_HostSyncInfo* hostSyncInfo);
    void makeRecordTable(std::int32_t count);
    void nameModulationSources();
    SourceLists placeModulationSources();
    void fillRecords(GS_AudioObject* root, const SourceLists& sources);
    void prepareSourceSelector(GS_parameter& record, const GS_AudioObject* module, const SourceLists& sources,
                               const GS_ProcessDescription* description);
    void raiseOldRevisions();
    void setEveryDefault();
    void chooseHostChannelLayout();
    void markAlwaysActiveSources(GS_AudioObject* root);
    void offerControllerNames();
    void storeFloat(std::int32_t index, float value) noexcept;
    void setUsageBit(std::int32_t source, bool on) noexcept;
    void* complexValueAddress(std::int32_t index);
    void* ownValuePointer(std::int32_t local);
    float rampTarget(std::int32_t index) const noexcept;
    // The ramp hand-off: one request word per smoothing slot, posted by setParam on any
    // thread and taken by the block process.
    enum RampRequest : std::uint8_t { kNoRequest, kRampToTarget, kJumpToTarget };
    void postRampRequest(std::int32_t slot, RampRequest kind) noexcept;
    void takeRampRequests() noexcept;
    std::unique_ptr<std::atomic<std::uint8_t>[]> rampRequests;
    std::atomic<bool> rampRequestPosted{false};
    std::atomic<bool> rampStopRequested{false};
    std::atomic<bool> setsImmediate{false};
    std::atomic<std::uint32_t> valueChangeCount{0};
    // The XY targets' values before the current block's offsets, to tell whether the block
    // moved them. [audio thread]
    float xyTargetsBefore[kMaxCells] = {};
    bool reserveStateText(std::int64_t bytes, std::int32_t keep);
    void dumpState(std::int32_t length);

    // The steps of createSetting and getStateInfo, in their order. [main thread]
    // The module whose line the text is in, and whether its parameters are left out.
    struct SettingModule {
        std::int32_t id = -1;
        bool skipping = false;
        const GS_parameterModuleInfo* info = nullptr;
    };
    void writeMetaHeader(ParamReportProc proc, void* user);
    void writeHeadLines(ParamReportProc proc, void* user);
    // Saving one module: whether the record is its own or of a module it encloses.
    bool inSelectedModule(const GS_parameter& record);
    // A module line when the record's module differs from `module`; inactive modules may be
    // left out whole.
    void enterModule(SettingModule& module, const GS_parameter& record, ParamReportProc proc, void* user);
    // The line of the parameter's kind; false for a kind that has no line.
    bool writeParameterLine(std::int32_t index, ParamReportProc proc, void* user);
    // The packed records of complex data behind the text of `aligned` bytes; the blob's
    // length, or -1 when the text could not grow.
    std::int32_t appendComplexSection(std::int32_t aligned);
    void releaseStateBuffers();
};
