#pragma once
// GS_CircuitObject: the module that holds and runs other modules.
//
// A circuit keeps one run record (GS_RenderContext) per child module, or per channel
// instance of a multichannel child, and runs them in an order it keeps in its parameter
// block. Every bypassable child gets an "Active <short ID>" parameter whose changes fade the
// child in or out without a click; the modulation matrix is applied around the children; a
// few routing parameters pass their changes to the engine. The main-loop circuit at the top
// of every engine derives from it, and the render loop runs that one through the same run
// record and process-function protocol.
//
// Parameter block of a circuit (everything lives in the engine's working block, so nothing
// is allocated while running): the fixed GS_CircuitParameters header, the active pairs, the
// run records, the run order, and an extra area for subclasses at the next 16-byte boundary.
//
// THREADS: building (add, routing parameters, run order) and set-up run on the engaging
// thread. parameterChanged runs on whichever thread changes parameters and writes crossfade
// fields that the audio thread reads; no lock is taken, as every field involved is a single
// aligned store. Everything that runs modules runs on the audio thread.
//
// The virtual operations are declared in the order other code relies on; keep it.

#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_Types.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The run record of one module (one channel instance of it) inside its circuit. The render
// loop builds one for the main-loop circuit. Fields not named at set-up are zero.
struct GS_RenderContext {
    float* state;                        // the module's state of this channel instance
    void* parameters;                    // its parameter block, or a snapshot of it during a run
    GS_AudioObject* module;
    GS_ProcessFunction processFunction;  // null when the module has none
    std::uint8_t inputChannel;           // first input channel in the circuit buffers
    std::uint8_t outputChannel;          // first output channel in the circuit buffers
    std::uint8_t inheritedValue;         // copied from the circuit's own record before each run
    std::uint8_t setUpMark;              // 1 once set up
    std::uint8_t chunkArgument;          // passed to the chunk objects
    std::int32_t flags;                  // bit 0: active
    std::uint8_t crossfadeRunning;
    float crossfadeTime;                 // seconds
    float crossfadePosition;             // share of the dry signal: 0 processed only, 1 dry only
    std::uint8_t crossfadeDirection;     // 1 towards dry (bypass), 0 towards processed
    std::uint64_t activityChangedAt;     // subBlocksRendered when the activity last changed
};
static_assert(offsetof(GS_RenderContext, inputChannel) == 32);
static_assert(offsetof(GS_RenderContext, flags) == 40);
static_assert(offsetof(GS_RenderContext, activityChangedAt) == 64);
static_assert(sizeof(GS_RenderContext) == 72);

// One "Active %s" parameter: its value (0 or 1) and the index of the run record it switches.
struct GS_ActivePair {
    std::int32_t value;
    std::int32_t record;
};
static_assert(sizeof(GS_ActivePair) == 8);

// The fixed header at the start of a circuit's parameter block.
struct GS_CircuitParameters {
    static constexpr int kRoutingValues = 8;
    static constexpr int kRunListSize = 64;
    static constexpr std::uint8_t kRunListEnd = 0xFF;

    std::int32_t entryCount;
    std::int32_t runOrderLength;
    GS_RenderContext* records;             // behind the active pairs
    std::int32_t* runOrder;                // record indexes, behind the run records
    std::int32_t containerIndex;           // selects the circuit's modulation-matrix lists
    std::int32_t routingValues[kRoutingValues];
    std::int32_t activeCount;              // "Active %s" parameters set up
    std::uint8_t runList[kRunListSize];    // record indexes to run, ended by kRunListEnd
    std::uint8_t runListChunks[kRunListSize];  // 1: run that place through runModule for chunks
    GS_ActivePair* activePairs;            // null when there are none
    void* extraArea;                       // behind the run order, 16-byte aligned
    std::uint8_t reserved[24];
};
static_assert(offsetof(GS_CircuitParameters, routingValues) == 28);
static_assert(offsetof(GS_CircuitParameters, activeCount) == 60);
static_assert(offsetof(GS_CircuitParameters, runList) == 64);
static_assert(offsetof(GS_CircuitParameters, activePairs) == 192);
static_assert(sizeof(GS_CircuitParameters) == 232);

// The state block of a circuit: the current run, then room for a subclass.
struct GS_CircuitState {
    std::int32_t frameCount;
    std::int32_t firstFrame;
    void* extension;  // the space behind these fields
};
static_assert(sizeof(GS_CircuitState) == 16);

class GS_CircuitObject : public GS_AudioObject {
public:
    static constexpr float kCrossfadeSeconds = 0.1854f;
    static constexpr std::int32_t kMaxRoutingParameters = GS_CircuitParameters::kRoutingValues;

    // One routing parameter: its options and its record.
    struct RoutingElement {
        std::int32_t optionCount;
        const FixedString32* optionNames;  // null: "Off", "On"
        GS_parameter record;
    };

    // A circuit of `channelCount` channels (also the channels available to its children).
    // [engaging thread]
    GS_CircuitObject(GS_AudioMan* audioManager, const char* name, std::int32_t channelCount);
    // Frees the parameter record table, then the module and its subtree. [engaging thread]
    ~GS_CircuitObject() override;

    // Message kParameterBlock (a module's process function may have changed): fetches the process
    // function again for every run record whose parameter block is `data` (all records when
    // it is null). Other messages go to the module base. [the thread that changes parameters]
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    // Refuses (with a log line) a module needing more channels than the circuit has; counts
    // its run records and, for a bypassable module, its "Active %s" parameter.
    // [engaging thread]
    bool add(GS_AudioObject* module) override;
    std::int32_t getVoiceStateSize() override;
    std::int32_t getParameterBlockSize() override;
    // Fetches the process function of every run record that has none; answers the entry
    // count. [engaging thread]
    std::int32_t prepare() override;
    GS_parameter* getParameterInfo(std::int32_t n) override;
    std::int32_t getParameterArray(std::int32_t n, const void** data) override;
    void* getParameterValuePointer(std::int32_t n) override;
    // A routing parameter goes to the engine; an "Active %s" parameter starts, reverses or
    // ends the crossfade of its run record. [the thread that changes parameters]
    void parameterChanged(std::int32_t* number, float* value, float* sampleRate) override;
    // GS_CircuitObject::process. [engaging thread]
    GS_ProcessFunction getProcessFunction(GS_HostSyncInfo* processRecord) override;
    // Builds the parameter record table, the parameter block header and the run records;
    // answers the number of "Active %s" parameters set up. [engaging thread]
    std::int32_t setUpProcessing(GS_HostSyncInfo* processRecord) override;
    // False when the parent says this circuit is inactive; otherwise true for 0 and the
    // circuit's own ID, else the active bit of the first record in run order whose module
    // has the ID (false when none does). [audio thread, main thread]
    bool isActive(std::int32_t moduleID) noexcept override;

    // --- added operations ----------------------------------------------------------------
    // Multichannel mode (not 0): multichannel children run once per group of their
    // channels. Set it before adding children. [engaging thread]
    virtual void setMultichannel(std::int32_t mode);
    // Adds or removes the "Sync Trigger" parameter. [engaging thread]
    virtual void setSyncTrigger(bool on);
    // Adds routing parameter r ("CrcR<r+1>", the long name or "Circuit Routing <r+1>",
    // integer 0 to optionCount - 1) and answers r; the parameter block has room for 8, so a
    // ninth is refused with a log line and -1. [engaging thread]
    virtual std::int32_t addRoutingParameter(std::int32_t optionCount, const char* longName, float defaultValue);
    // The option names (optionCount 32-byte names) of routing parameter `index`; the array
    // must outlive the circuit. [engaging thread]
    virtual void setRoutingOptionNames(std::int32_t index, const FixedString32* names);
    // The value of routing parameter `index` (0 before set-up). [any thread]
    virtual std::int32_t getRoutingValue(std::int32_t index);
    // Stores the run-order length (at most the entry count). [engaging thread]
    virtual void setRunOrderLength(std::int32_t length);
    // Appends the first record of the module named `fullName` (searched depth-first among
    // the children) to the run order with the given channels; logs when there is none or
    // the order is full. [engaging thread]
    virtual void setModule(const char* fullName, std::int32_t inputChannel, std::int32_t outputChannel);
    virtual std::int32_t getChannelBase();
    virtual void setChannelBase(std::int32_t base);
    // Lists, in run order, the records that are active or fading and have a process
    // function (at most 63, then kRunListEnd); rebuilds the lists of container children.
    // Answers the length of the list. [audio thread]
    virtual std::int32_t buildRunList(GS_RenderContext* ownRecord, GS_HostSyncInfo* processRecord) noexcept;
    // Asks the module's chunk objects to apply themselves to this run; the module's current
    // chunk when any did, else null. [audio thread]
    virtual GS_ChunkObject* runChunks(GS_AudioObject* module, void* parameters, std::uint8_t chunkArgument,
                                      GS_HostSyncInfo* processRecord) noexcept;
    // Hands the module to `chunk` and every chunk linked after it. [audio thread]
    virtual void applyChunks(GS_AudioObject* module, GS_ChunkObject* chunk, GS_HostSyncInfo* processRecord) noexcept;

    // --- running (audio thread) ----------------------------------------------------------
    // The circuit's process function: applies the matrix, runs every record in run order,
    // undoes the matrix. [audio thread]
    static void process(std::int32_t* firstFrame, std::int32_t* frameCount, GS_RenderContext* context,
                        GS_HostSyncInfo* processRecord) noexcept;
    // Runs one record of `circuit`: chunks, the process function (or the crossfade), then
    // the module's modulation values. [audio thread]
    static void runModule(GS_CircuitObject* circuit, std::int32_t* firstFrame, std::int32_t* frameCount,
                          GS_RenderContext* record, GS_HostSyncInfo* processRecord) noexcept;
    // Runs a record whose crossfade runs and mixes dry and processed signal. [audio thread]
    void processWithCrossfade(std::int32_t* firstFrame, std::int32_t* frameCount, GS_RenderContext* record,
                              GS_HostSyncInfo* processRecord) noexcept;
    // The modulation-matrix entries of this circuit's container index: applied before the
    // children run, undone after them. [audio thread]
    static void applyMatrix(std::int32_t containerIndex, std::int32_t firstFrame, std::int32_t frameCount,
                            GS_HostSyncInfo* processRecord) noexcept;
    static void undoMatrix(std::int32_t containerIndex, GS_HostSyncInfo* processRecord) noexcept;

    // The parameter block header, null before set-up. [any thread]
    GS_CircuitParameters* circuitParameters() const noexcept
    {
        return static_cast<GS_CircuitParameters*>(parameterBlock);
    }

    // --- fields --------------------------------------------------------------------------
    std::int32_t entryCount = 0;           // run records counted by add
    std::int32_t channelsAvailable = 0;
    std::int32_t activeParameterCount = 0; // "Active %s" parameters counted by add
    std::int32_t ownParameterCount = 0;    // bypassable children plus routing parameters
    std::vector<RoutingElement> routing;
    std::int32_t channelBase = 0;
    GS_parameter* parameterTable = nullptr;  // GS_MemoryRecord block, built by setUpProcessing
    std::int32_t multichannelMode = 0;
    GS_HostSyncInfo* processRecord = nullptr;
    bool syncTrigger = false;
    // Channels of the process record's dry area; a fade mixes at most this many channels.
    std::int32_t dryChannels = 0;

private:
    std::int32_t circuitParameterCount() const noexcept;
    // The first step of setUpProcessing: the circuit's parameter records, built anew.
    // [main thread: engage]
    void makeParameterTable(std::int32_t routingCount);
    void changeActivity(GS_RenderContext& record, bool active, bool notifyModule) noexcept;

    std::int32_t parameterTableCount = 0;
};
