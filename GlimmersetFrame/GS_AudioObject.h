#pragma once
// GS_AudioObject: the base of every module of the engine (circuits, the parameter manager,
// the message queue, the product's modules).
//
// A module is a node of the engine's module tree. It owns a name and a short ID, a module
// ID, its parameters (a count and the index of the first one in the engine's list), a state
// block and a parameter block carved out of the engine's one working block, channel and
// voice counts, modulation sources, links into the MIDI and gate chains, and a block process
// function that its circuit calls once per run of 16-sample frames.
//
// The engine builds, numbers and sizes its modules by broadcasting numbered messages to
// every registered object (GS_Object), in this order during engage: construction and add;
// messages kNumberSections, kNumberSources and kNumberContainers with counters starting at 1, 1 and 0; sumParameterBlockSizes and
// sumStateSizes; setBuffers on the root (which runs setUpProcessing everywhere); message kAssignModuleID
// with a counter from 0; message kRegister; collectMidiChain and collectGateChain; message kAnswerRequest;
// message kWriteModuleInfo; message kListContainers; later message kNameSources from the parameter manager, then prepareTree and
// propagateSampleRateChanged.
//
// Every node of a module tree is a GS_AudioObject: modules join a tree only through add.
//
// THREADS: construction, messages, sizing, memory hand-out and set-up run on the thread that
// engages the engine (the host's main thread). Parameter accessors, randomize and
// parameterChanged run on whichever thread changes parameters. Process functions run on the
// audio thread. Nothing here takes a lock; the engine orders engage before the first render.
//
// The virtual operations are declared in the order other code relies on; keep it.

#include "GlimmersetFrame/GS_MidiEvent.h"
#include "GlimmersetFrame/GS_Object.h"
#include "GlimmersetFrame/GS_Parameter.h"

#include <atomic>
#include <cstdint>

class GS_AudioMan;
class GS_AudioObject;
struct GS_HostSyncInfo;
struct GS_RenderContext;

// The block process function of a module: runs frames *firstFrame to *firstFrame +
// *frameCount - 1 (16 samples each, at most 4 per call) of the current chunk. Audio is in
// the process record's circuitBuffers (channel c: 64 floats at c * 64); the module reads from
// its record's input channel on and writes from its output channel on. [audio thread]
using GS_ProcessFunction = void (*)(std::int32_t* firstFrame, std::int32_t* frameCount, GS_RenderContext* context,
                                    GS_HostSyncInfo* processRecord) noexcept;

// One entry of the engine's module info table, indexed by module ID: read by the engine's
// module lookups and handed to the editor, so its layout is fixed.
struct GS_parameterModuleInfo {
    char shortID[32];      // the short ID, or the list of alias IDs when hasAliases is set
    char displayName[24];  // the full name after its first ':' and one following blank
    std::int32_t moduleID;
    std::int32_t group;
    std::uint8_t hasAliases;
    std::uint8_t padding[3];
};
static_assert(sizeof(GS_parameterModuleInfo) == 68);

// One entry of the parameter manager's table of modulation-source names, indexed by source
// number (entry 0 is "none"). Modules fill their own entries on message kNameSources.
struct GS_ModSourceName {
    char name[24];
    std::uint32_t flags;  // source attribute word (kind in bits 16-19)
    std::int32_t width;   // number of values the source provides
};
static_assert(sizeof(GS_ModSourceName) == 32);

// A block shared between modules. The module that allocates it owns it; every module that
// takes it raises the count, and the last one to let go frees it.
struct GS_SharedMemoryRec {
    void* block;
    std::int32_t size;  // bytes
    GS_AudioObject* owner;
    std::int32_t referenceCount;
};

// What message kTextCommand needs of its sender: the subject and text of the message being delivered.
// The message queue "iCom" offers it; a sender without it is ignored.
class GS_InterComSource {
public:
    // The subject and the text of the message being delivered; null outside a delivery.
    // [the thread delivering the message]
    virtual const char* getInterComSubject() = 0;
    virtual const char* getInterComText() = 0;

protected:
    ~GS_InterComSource() = default;
};

// A chunk object of chunked processing. Chunk objects are linked through their next
// siblings; a module hands them to its circuit through exchangeChunk. No module of this
// product makes any: only the circuit's side of the protocol is fixed.
class GS_ChunkObject : public GS_Tree {
public:
    // Applies this chunk to the run: the chunk argument of the run record, the index of the
    // run's last modulation value, the process record and the parameter block the module
    // runs on. True when the module should receive the chunk afterwards. [audio thread]
    virtual bool applyChunk(std::uint8_t chunkArgument, std::int32_t lastModulationIndex,
                            GS_HostSyncInfo* processRecord, void* parameters) noexcept = 0;
    // Hands the module to this chunk. [audio thread]
    virtual void takeModule(GS_AudioObject* module) noexcept = 0;
};

class GS_AudioObject : public GS_Tree, public GS_MidiEventChain, public GS_GateEventChain {
public:
    // Type-mask bits of modules (GS_Object::typeMask).
    static constexpr std::uint32_t kTypeModule = 0x2;          // every module; broadcasts to 2 reach all modules
    static constexpr std::uint32_t kTypeContainer = 0x4;       // runs children (circuits); takes a container index
    static constexpr std::uint32_t kTypeCore = 0x8;            // the message queue and the parameter manager
    static constexpr std::uint32_t kTypeMultichannel = 0x10;   // run once per group of its channels
    static constexpr std::uint32_t kTypeUsageDependent = 0x20; // runs only while one of its sources is used
    static constexpr std::uint32_t kTypeAudioProxy = 0x100;    // chunk exchange goes to the parent
    static constexpr std::uint32_t kTypeMidi = 0x20000;        // linked into the MIDI chain
    static constexpr std::uint32_t kTypeGate = 0x40000;        // linked into the gate chain
    static constexpr std::uint32_t kTypeBypassable = 0x1000000;    // gets an "Active %s" parameter
    static constexpr std::uint32_t kTypeAlwaysActive = 0x2000000;  // setAlwaysActive
    static constexpr std::uint32_t kTypeCopyAllModulation = 0x40000000;  // all sections copied after its run

    // Modulation source numbers run from 1 to this; the usage bits have room for no more.
    static constexpr std::int32_t kMaxModulationSources = 46;

    // `name` is "<short ID>: <long name>" by convention; null gives "untitled". The name is
    // cut to 31 bytes and the short ID (the part before ':', at most 7 bytes, trailing
    // blanks removed) is derived from it, both at a UTF-8 character boundary.
    // [engaging thread]
    GS_AudioObject(GS_AudioMan* audioManager, const char* name);
    // Lets go of the shared memory record, then deletes the first child and the next sibling
    // and leaves the host. [engaging thread]
    ~GS_AudioObject() override;

    // Numbered messages kHostGone, kTextCommand, kWriteModuleInfo-15, 18, 26, 27, 32 and 33 (see the table above the
    // constants). Subclasses handle their own numbers first and pass the rest here.
    // [engaging thread]
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    // The full name.
    const char* getName() const override;

    // Adds a child module as the last child, registers it with this module's host and gives
    // it this module's group. A module whose short ID is already in the tree is logged and
    // added all the same. True when the module was added (circuits refuse some).
    // [engaging thread]
    virtual bool add(GS_AudioObject* module);

    // Marks a point of the run ("in" before and "out" after each run of the main loop); the
    // base does nothing. [audio thread]
    virtual void markProcessPoint(const char* text) noexcept;
    // Bytes of state one channel instance needs. [engaging thread]
    virtual std::int32_t getVoiceStateSize() = 0;
    // Bytes of the parameter block. [engaging thread]
    virtual std::int32_t getParameterBlockSize() = 0;
    // Samples of latency of this module (when self-active), its later siblings and, for a
    // container, its children. [main thread: idle step]
    virtual std::int32_t getLatency();
    // The module's own latency in samples: stored, and counted with the engine's latency
    // changes, so that the engine's next idle step takes the tree's latency again. Allocates
    // nothing, takes no lock. [any thread, the audio thread included]
    void setLatency(std::int32_t samples) noexcept;
    std::int32_t ownLatency() const noexcept { return latency.load(std::memory_order_relaxed); }
    // Whether a circuit that runs this module with chunks copies its parameter block first;
    // true in the base. [audio thread]
    virtual bool wantsParameterSnapshot() noexcept;
    // Called once before processing; the base does nothing and answers 0. [engaging thread]
    virtual std::int32_t prepare();
    // Stores the revision and passes it to the first child. [engaging thread]
    virtual void setRevision(std::int32_t revision);
    // [any thread]
    virtual std::int32_t getRevision();
    // Called at the end of setVoiceCount; the base does nothing. [engaging thread]
    virtual void voicesChanged();
    // The module's shared block of at least `bytes` bytes, created (zeroed) on first use and
    // replaced by a new zeroed block when a larger one is asked for. [engaging thread]
    virtual void* allocateSharedMemory(std::int32_t bytes);
    // Takes another module's shared record when this module holds none (raising its count);
    // a module that holds one keeps it and logs the offer. Null lets go of the held record.
    // [engaging thread]
    virtual void setSharedMemoryRec(GS_SharedMemoryRec* record);
    // Compares `text` with the short ID (see the implementation for the exact rule).
    // [any thread]
    virtual bool matchesShortID(const char* text);

    // --- parameters ----------------------------------------------------------------------
    // The record of own parameter n, or null; null in the base. [any thread]
    virtual GS_parameter* getParameterInfo(std::int32_t n);
    // Element count and data of array parameter n (for example 32-byte value names); 0 in
    // the base. [any thread]
    virtual std::int32_t getParameterArray(std::int32_t n, const void** data);
    // The address of own parameter n's value, or null; null in the base. [any thread]
    virtual void* getParameterValuePointer(std::int32_t n);
    // The value of own parameter n as a float (integer kinds are stored as int32), 0 when it
    // has no value address. [any thread]
    virtual float readParameterValue(std::int32_t n);
    // Data of a complex parameter that has no value address; null in the base. [any thread]
    virtual void* getParameterData(std::int32_t n);
    // Called by the parameter manager after it set own parameter *number (value and sample
    // rate may be null); the base does nothing. [the thread that changes parameters]
    virtual void parameterChanged(std::int32_t* number, float* value, float* sampleRate);
    // Called after a complex or text value of own parameter *number was stored; the base
    // does nothing. [the thread that changes parameters]
    virtual void setParameterComplex(std::int32_t* number, const void* data, std::int32_t size);
    // Sets engine parameter base + n through the engine; with notifyHost the host is told
    // (kind 1, the same index). [the thread that changes parameters]
    virtual void setParameter(std::int32_t n, bool notifyHost, float value);
    // Reads engine parameter base + n through the engine. [any thread]
    virtual float getParameter(std::int32_t n);
    // [any thread]
    virtual std::int32_t getParameterBase();

    // --- processing ----------------------------------------------------------------------
    // The process function to run for this process record; the base's calls processBlock.
    // [engaging thread, and the thread that changes parameters (message kParameterBlock)]
    virtual GS_ProcessFunction getProcessFunction(GS_HostSyncInfo* processRecord);
    // The block process of the base's process function; the base does nothing.
    // [audio thread]
    virtual void processBlock(std::int32_t* firstFrame, std::int32_t* frameCount, GS_RenderContext* context,
                              GS_HostSyncInfo* processRecord) noexcept;
    // [engaging thread]
    virtual bool hasModulationSources();
    // Recomputes sample-rate dependent state; the base does nothing. Circuits also call it on
    // a module that comes back from bypass. [engaging thread, audio thread]
    virtual void sampleRateChanged() noexcept;
    // Names own source n (counted from 0) into `out`: the name after its first ':' and the
    // character that follows it, with " n" behind it when the module has 2 or more sources;
    // flags 0xA0000 and width 1. [engaging thread]
    virtual void getModulationSourceName(std::int32_t n, GS_ModSourceName* out);
    // Stores the group; with `children` the whole subtree below takes it, with `siblings`
    // every later sibling (and, with `children`, their subtrees). [engaging thread]
    virtual void setGroup(std::int32_t group, bool children, bool siblings);
    // [any thread]
    virtual std::int32_t getGroup();

    // --- chunks --------------------------------------------------------------------------
    // Counts chunk users up (true) or down (false). [engaging thread]
    virtual void addChunkUser(bool on);
    // True when the counter is not 0 or, for a module that is not a container, when any
    // child uses chunks. [audio thread]
    virtual bool usesChunks() noexcept;
    // Same stamp: stores the chunk as current and returns the previous current chunk. New
    // stamp: stores stamp and chunk (as first and current) and returns null. With
    // kTypeAudioProxy and a parent, the parent answers. [audio thread]
    virtual GS_ChunkObject* exchangeChunk(GS_ChunkObject* chunk, std::uint64_t stamp) noexcept;
    // [audio thread]
    virtual GS_ChunkObject* getFirstChunk() noexcept;
    virtual GS_ChunkObject* getCurrentChunk() noexcept;

    // --- diagnostics ---------------------------------------------------------------------
    // Prints a rule, "DataDiagnostics Object <name>:" and another rule to the log.
    // [engaging thread: message kDiagnostics]
    virtual void printDiagnostics();
    // [engaging thread]
    virtual void setTestValuePointer(float* pointer);
    // Prints the test value (or NULL) with the label and the name to the log;
    // nothing while the value is 0. [any thread but the audio thread]
    virtual void printTestValue(const char* label);

    // Moves own parameters towards random values by `amount` percent (0 to 100), drawing
    // from the engine's shared random state. [the thread that changes parameters]
    virtual void randomize(float amount);
    // The modules that follow this module's bypass state: sets `list` to null and answers 0
    // in the base. [the thread that changes parameters]
    virtual std::int32_t getLinkedModules(GS_AudioObject**& list);
    // Append this module (when it takes MIDI, respectively gates) to the chain after `last`,
    // then its subtree and its later siblings; return the new last link. [engaging thread]
    virtual GS_MidiEventChain* collectMidiChain(GS_MidiEventChain* last);
    virtual GS_GateEventChain* collectGateChain(GS_GateEventChain* last);
    // Hands out the state and parameter blocks of this module, its subtree and its later
    // siblings from the two cursors (advanced past what is taken), then runs
    // setUpProcessing, so that it runs after everything below and after this module.
    // [engaging thread]
    virtual void setBuffers(std::uint8_t*& stateCursor, std::uint8_t*& parameterCursor, GS_HostSyncInfo* processRecord);
    // Set-up once the module has its memory; the base does nothing and answers 0.
    // [engaging thread]
    virtual std::int32_t setUpProcessing(GS_HostSyncInfo* processRecord);
    // prepareTree on the first child and the next sibling, then prepare. [engaging thread]
    virtual void prepareTree();
    // Stores count and stride and copies voice 0's state to voices 1 to count - 1, `stride`
    // bytes apart; then the first child, the next sibling and voicesChanged.
    // [engaging thread]
    virtual void setVoiceCount(std::int32_t count, std::int32_t stride);
    // The own parameter count; withChildren adds the subtree and the later siblings.
    // [engaging thread, and the thread that changes parameters]
    virtual std::int32_t countParameters(bool withChildren);
    // Parameter n of the walk "own, then the first child's subtree, then the later
    // siblings": copies its record into `out` with the module ID and the number within the
    // module filled in, and answers the module ID (-1 when n is not in the walk).
    // [engaging thread]
    virtual std::int32_t copyParameterInfo(std::int32_t n, GS_parameter* out);
    // The record of parameter n of the same walk, or null. A module that declares more
    // parameters than it describes stops the process. [engaging thread]
    virtual GS_parameter* findParameterInfo(std::int32_t n);
    // The value address of parameter n of the same walk; null for a negative n or when none
    // is found. [engaging thread]
    virtual void* findParameterValuePointer(std::int32_t n);
    // [engaging thread]
    virtual void setParameterBase(std::int32_t index);
    // The state of channel instance i. [any thread]
    virtual float* getChannelBuffer(std::int32_t i);
    // [any thread]
    virtual void* getParameterBlock();
    // For an active module with children the first child's subtree first, then the later
    // siblings, then its own sampleRateChanged. [engaging thread, audio thread]
    virtual void propagateSampleRateChanged() noexcept;
    // randomizeTree on the first child and the next sibling, then randomize.
    // [the thread that changes parameters]
    virtual void randomizeTree(float amount);
    // [any thread]
    virtual std::int32_t getModuleID();
    // isActive(own module ID). [audio thread, main thread]
    virtual bool isSelfActive() noexcept;
    // True for an always-active module; otherwise the parent (when there is one) must answer
    // true for this module's ID, and then the module must be used by the engine's process
    // record. [audio thread, main thread]
    virtual bool isActive(std::int32_t moduleID) noexcept;
    // Sets or clears kTypeAlwaysActive. [engaging thread]
    virtual void setAlwaysActive(bool on);
    // True unless the module is usage-dependent, not always active, and none of its usage
    // bits is set in the process record's usage bits. [audio thread, main thread]
    virtual bool isUsed(const GS_HostSyncInfo* processRecord) noexcept;
    // A text command delivered by message kTextCommand; the base does nothing.
    // [the thread delivering the message]
    virtual void handleTextCommand(const char* subject, const char* text);
    // Channel count and the first input and output channel within the circuit.
    // [engaging thread]
    virtual std::int32_t getChannelCount();
    virtual void setChannelOffsets(std::int32_t input, std::int32_t output);
    virtual std::int32_t getInputChannelOffset();
    virtual std::int32_t getOutputChannelOffset();
    // Logs and ignores a side chain offered to a module that takes none. [engaging thread]
    virtual void setSideChainBuffer(std::int32_t sideChain);

    // --- searches and sizing walks (not virtual) -----------------------------------------
    // Depth-first search of this module, its subtree and its later siblings (with theirs).
    // [engaging thread, main thread]
    GS_AudioObject* findByModuleID(std::int32_t id);
    GS_AudioObject* findByShortID(const char* shortIDText);
    // Sets each module's parameter block size (in floats, from getParameterBlockSize rounded
    // up to 16 bytes) and answers the bytes of this module, its subtree and its later
    // siblings. [engaging thread]
    std::int32_t sumParameterBlockSizes();
    // Sets each module's state size (in floats: getVoiceStateSize rounded up to 16 bytes,
    // times the channel instances) and answers, in bytes, this size plus voices times the
    // children's sum plus the later siblings' sum. [engaging thread]
    std::int32_t sumStateSizes();
    // `bytes` rounded up to the 16-byte steps that parameter blocks and states are laid out in;
    // 0 for no bytes. [any thread]
    static constexpr std::int32_t roundUp16(std::int32_t bytes) noexcept { return bytes <= 0 ? 0 : (bytes + 15) & ~15; }

    // The tree's links as modules. [any thread]
    GS_AudioObject* parentModule() const noexcept { return static_cast<GS_AudioObject*>(parent); }
    GS_AudioObject* firstChildModule() const noexcept { return static_cast<GS_AudioObject*>(firstChild); }
    GS_AudioObject* nextSiblingModule() const noexcept { return static_cast<GS_AudioObject*>(nextSibling); }

    // --- fields --------------------------------------------------------------------------
    std::uint64_t chunkStamp = 0xFFFFFFFFu;      // stamp of the current chunk exchange
    GS_ChunkObject* firstChunk = nullptr;
    GS_ChunkObject* currentChunk = nullptr;
    float* testValue = nullptr;                  // printed by printTestValue
    GS_AudioMan* audioManager = nullptr;         // the engine that owns the module; not owned
    char name[32] = {};                          // "<short ID>: <long name>"
    char shortID[32] = {};                       // or an alias list (hasAliases)
    bool hasAliases = false;
    std::int32_t stateSize = 0;                  // floats, all channel instances together
    std::int32_t parameterBlockSize = 0;         // floats
    std::int32_t voices = 1;                     // voices kept for the children
    std::int32_t voiceStride = 0;                // the last values given to setVoiceCount
    std::int32_t voiceCount = 1;
    std::int32_t parameterCount = 0;             // own parameters
    std::int32_t channels = 1;
    std::int32_t inputChannelOffset = 0;
    std::int32_t outputChannelOffset = 0;
    std::int32_t channelInstances = 1;           // copies of the state block
    std::int32_t modulationSourceCount = 0;
    std::int32_t firstModulationSource = 0;      // message kNumberSources
    std::int32_t modulationSectionCount = 0;
    std::int32_t firstModulationSection = 0;     // message kNumberSections
    std::uint32_t usageBits[2] = {0, 0};         // sources 1-23, 24-46 in bits 0-22
    std::int32_t parameterBase = 0;              // index of the first own parameter in the engine
    std::int32_t moduleID = 0;                   // message kAssignModuleID
    std::int32_t group = -1;
    std::int32_t containerIndex = -1;            // message kNumberContainers
    std::int32_t chunkUsers = 0;
    std::int32_t revision = 0;
    float* stateBlock = nullptr;
    void* parameterBlock = nullptr;
    GS_SharedMemoryRec* sharedMemory = nullptr;
    GS_parameter parameterRecord = {};           // scratch record a subclass may fill
    std::int32_t integerTable[32] = {};          // message kIntegerTable

private:
    void releaseSharedMemory();

    std::atomic<std::int32_t> latency{0};  // samples
};
