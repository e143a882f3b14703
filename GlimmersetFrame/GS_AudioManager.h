#pragma once
// GS_AudioMan: the engine of one plug-in instance. Every wrapper owns exactly one (of the
// product's subclass); the host, the editor and the modules reach the instance through it.
//
// This header also holds what ties the instances of a process together: the plug-in
// description record, the compiled-in table of plug-in definitions and the 32 process-wide
// instance records, one per plug-in id in use.
//
// THREADS: construction, setPluginID and destruction run on the host's main thread, as do
// all readers and writers of the instance records and the definition table; neither table
// is locked. Each operation states its thread.
//
// The virtual operations are declared in the order other code relies on; keep it.

#include "GlimmersetFrame/GS_IParameterProvider.h"
#include "GlimmersetFrame/GS_MidiEvent.h"
#include "GlimmersetFrame/GS_MidiQueue.h"
#include "GlimmersetFrame/GS_Object.h"
#include "GlimmersetFrame/GS_MIDIAssign.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace boost::filesystem {
class path;
}
namespace gs::plat {
struct FFTSetup;
class RunLoop;
class RunLoopTimer;
}

class AudioPrefEnum;
class GS_AudioObject;
class GS_CircuitObject;
class GS_ParaMan;
class GS_PreferencesAudio;
struct GS_HostSyncInfo;
struct GS_RenderContext;
struct GS_parameter;
struct GS_parameterModuleInfo;
struct MidiAssignPage;
struct GS_ControllerLayoutPage;

// The plug-in description embedded in every engine and handed to wrappers, the editor and
// the modules. Its layout is fixed: the editor bridges and a private host property copy all
// 1240 bytes.
struct GS_ProcessDescription {
    char name[32];               // display name, with the version
    char manufacturer[32];       // maker's name
    char main[32];               // product name
    char sub[32];                // name by which definition, preferences and presets are found
    char user[256];              // owner text
    std::uint32_t inputBusses;
    std::uint32_t outputBusses;
    std::uint32_t channelsPerBus;
    std::uint32_t latencySamples;  // latency reported to the host
    bool editorEnabled;
    bool stored;
    bool skipEmptyChannels;
    bool isSynth;
    bool hasModSources;          // the preferences then offer the Control A and B controllers
    bool prefixParameterNames;
    std::uint32_t Version;
    std::uint8_t reserved[828];  // always zero
};
static_assert(sizeof(GS_ProcessDescription) == 1240);
static_assert(offsetof(GS_ProcessDescription, user) == 128);
static_assert(offsetof(GS_ProcessDescription, inputBusses) == 384);
static_assert(offsetof(GS_ProcessDescription, editorEnabled) == 400);
static_assert(offsetof(GS_ProcessDescription, Version) == 408);

// One row of the compiled-in plug-in definition table.
struct GS_PluginDefinition {
    std::int32_t kind;            // 0 instrument, any other value effect
    std::uint32_t pluginID;       // four-character code; 0 ends the table
    std::int32_t firstInteger;
    std::int32_t secondInteger;
    const char* productName;      // compared with the description's `sub`
    std::uint32_t auManufacturer; // four-character code
    const char* makerName;
    std::int32_t inputBusses;     // 2 means a side-chain input
    std::int32_t channelsPerBus;
    std::int32_t outputBusses;
    std::int32_t editorWidth;
    std::int32_t editorHeight;
};

inline constexpr int kPluginDefinitionRows = 32;
inline constexpr int kInstanceRecordCount = 32;

// The table: rows after the product's are zero.
extern const GS_PluginDefinition GS_PluginDefinitions[kPluginDefinitionRows];

// The row of `pluginID`, or null (also for 0). [main thread]
const GS_PluginDefinition* findPluginDefinition(std::uint32_t pluginID);
// The first row whose product name is `productName`, or null. [main thread]
const GS_PluginDefinition* findPluginDefinitionByProduct(std::string_view productName);

// A VST 2 program file with an opaque chunk begins with this many header bytes (magic words,
// sizes, ids, versions, the program name and the chunk size); the chunk follows.
inline constexpr std::size_t kFxpProgramHeaderSize = 60;

// One MIDI program of a plug-in id: a preset file turned into a binary state snapshot.
struct MidiProgram {
    std::string path;             // the preset file it was made from
    char name[63];                // "<bank>:<program> <file name>"
    std::int32_t bank;
    std::int32_t program;
    void* snapshot;               // GS_MemoryRecord block with the binary state, owned
    std::int32_t snapshotSize;    // bytes of the binary state (the block holds 4 more)
};

// What all live engines of one plug-in id share. A record is claimed by the first engine of
// its id and lives for the whole process; when the last engine goes it drops its programs,
// bank folders and custom table but keeps its id and preferences for the next engine.
struct GS_InstanceRec {
    std::uint32_t pluginID = 0;                      // 0: free record
    std::int32_t instanceCount = 0;                  // live engines of this id
    GS_Object* customParamTable = nullptr;           // the id's CustomParamTable, owned
    std::vector<std::string> bankFolders;            // folders of the MIDI banks
    std::vector<MidiProgram>* programs = nullptr;    // the MIDI programs, owned
    GS_PreferencesAudio* preferences = nullptr;      // shared by all instances of the product
};

// The process-wide instance records, cleared when the program is loaded. [main thread]
extern GS_InstanceRec GS_InstanceRecs[kInstanceRecordCount];

// The random state shared by all modules of one instance: a pair of multiply-with-carry
// generators. Modules step it on whichever thread they run; nothing locks it.
struct GS_RandomState {
    std::int32_t low = 0x0056CA39;
    std::int32_t high = 0x03E174BE;

    // One step of both words; the result is (low << 16) + high. [any thread]
    std::uint32_t draw() noexcept;
    // One draw as a float in [0, 1): its low 23 bits as the mantissa of a float in [1, 2),
    // minus 1. [any thread]
    float drawUnit() noexcept;
    // The value of the current state in [0, 1) without stepping it. [any thread]
    float currentUnit() const noexcept;
};

// The FFT part of the engine: five set-ups (2^11 to 2^14 points, then 2^11 again) and two
// blocks of 8192 bytes, the first a unit impulse of 2048 floats, the second work space.
class GS_FFT {
public:
    // Allocates both blocks and creates the set-ups. [main thread]
    GS_FFT();
    // Destroys the set-ups and frees both blocks. [main thread]
    ~GS_FFT();
    GS_FFT(const GS_FFT&) = delete;
    GS_FFT& operator=(const GS_FFT&) = delete;

    std::uint16_t fftWord = 0;
    std::uint8_t fftByte = 0;
    gs::plat::FFTSetup* setups[5] = {};
    float* work = nullptr;       // the start of the second block
    float* workEnd = nullptr;    // 4096 bytes into it
    float* impulse = nullptr;    // first block: 1.0 and 2047 zeros
    float* workBlock = nullptr;  // second block, not cleared
};

// The notification function a wrapper registers: code (0 page, 1 parameter, 2 preset,
// 3 latency, 8 preferences or controller assignments), value, the wrapper's user data.
// [called on the main thread, the audio thread or the editor's thread]
using GS_HostCallback = void (*)(std::int32_t code, std::int32_t value, void* userData);

// The two results of a transport step.
struct GS_TransportStep {
    double endQuarter;
    double swingAdvance;
};

// The engine record: the services, counters and identity of one engine. GS_AudioMan holds it
// as a protected base, so the engine, the product's engine and the framework's own parts
// (through GS_EngineParts) reach its fields and nothing else does: wrappers use the engine's
// named operations. Constructed and destroyed only as part of GS_AudioMan.
struct GS_EngineRecord {
    GS_EngineRecord();
    ~GS_EngineRecord();
    GS_EngineRecord(const GS_EngineRecord&) = delete;
    GS_EngineRecord& operator=(const GS_EngineRecord&) = delete;

    GS_AudioObject* mainLoop = nullptr;              // "main: Main Output", root of the module tree
    GS_parameterModuleInfo* moduleInfoTable = nullptr;  // one record per module, GS_MemoryRecord
    GS_ParaMan* paraMan = nullptr;                   // "PCore: Core"
    GS_ParaMan* stateHandler = nullptr;              // writes and reads the state
    GS_HostSyncInfo* processRecord = nullptr;        // 16-byte aligned inside processBlock
    void* processBlock = nullptr;                    // GS_MemoryRecord block of record and buffers
    gs::plat::RunLoopTimer* engineTimer = nullptr;   // the idle step's run-loop timer, owned
    std::shared_ptr<gs::plat::RunLoop> engineTimerLoop;  // the engaging thread's loop that holds it
    std::int32_t runState = 0;                       // 0 constructed, 1 engaging, 2 running
    std::int32_t idleCountdown = 0;
    // Set by reset and the wrappers' process calls on any thread, taken by the idle step.
    std::atomic<std::uint8_t> resetFlag{0};
    std::uint64_t lastIdleTime = 0;                  // monotonic nanoseconds
    GS_HostCallback hostCallback = nullptr;
    void* hostUserData = nullptr;
    std::uint8_t latencyChanged = 0;
    std::int32_t baseLatency = 0;
    std::int32_t latencyReportMode = 1;
    std::int32_t currentPage = -1;
    std::int32_t selectedParameters[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    std::int32_t selectedCount = 0;
    double lastLearnTime = -1.0;
    MidiAssignEntry lastLearnedEntry{};              // copy of the entry MIDI learn added last
    // MIDI learn changed the assignments on the audio thread; the idle step (or shutDown)
    // stores the MIDI settings.
    std::atomic<bool> midiSettingsPending{false};
    std::int32_t moduleCount = 0;
    std::int32_t channelCount = 0;                   // 64-sample channel buffers of the main loop
    std::int32_t containerCount = 0;
    std::int32_t matrixRows = 0;
    std::int32_t matrixColumns = 0;
    std::int32_t modulationSectionCounter = 1;
    std::int32_t modulationSourceCounter = 1;
    std::int32_t processBlockSize = 0;               // bytes
    float* latencyBuffer = nullptr;
    // -1 unknown, 0 real time, 1 offline; set by a wrapper on the host's main or audio thread.
    std::atomic<std::int32_t> renderMode{-1};
    GS_ObjectHost* ownHost = nullptr;                // made by the engine when none was given
    GS_Object* listeners[16] = {};                   // owned
    std::atomic<std::int32_t> resetCounter{0};       // resets since the last rendered block; the render clears it without a fence
    float outputGain = 0.0f;
    GS_ProcessDescription description{};
    std::uint32_t pluginID = 0xFFFFFFFFu;
    char hostName[128] = {};
    char pluginAPI[128] = {};
    std::int32_t engineOptions[6] = {};
    std::uint8_t modulationSourceFlag = 1;
    GS_AudioObject* interCom = nullptr;              // "iCom"
    GS_AudioObject* stopWatch = nullptr;             // "watch: watch", outside the tree
    GS_RandomState randomState;
    std::int32_t lastModuleLatency = 0;
    // The tree's latency moves only with a module's own latency (counted here by
    // GS_AudioObject::setLatency), with the values that switch modules on and off (counted by
    // the parameter manager) and at a reset: the idle step walks the tree only after one of them.
    std::atomic<std::uint32_t> moduleLatencyChanges{0};
    std::uint32_t moduleLatencyChangesWalked = 0;
    std::uint32_t valueChangesWalked = 0;
    bool latencyWalkOwed = true;
    std::recursive_mutex engineMutex;
    std::uint8_t closing = 0;
    void* standAloneHost = nullptr;
    void* stateCache = nullptr;                      // GS_MemoryRecord block of the prepared state
    bool fadeResetRunning = false;                   // set around the reset of the fade logic
    std::unique_ptr<GS_RenderContext> renderContext; // filled by the multi-bus render path

    // Parameter access: the render's countdown to its periodic module update (a parameter
    // change sets it to 0), the automation map request, the last moved parameter.
    std::atomic<std::int32_t> usageCountdown{0};     // [audio thread; set to 0 by any thread]
    bool automationMapRequested = false;
    std::int32_t lastMovedParameter = -1;
    // The automation map that rebuildAutomationMap routes. No product of this system fills
    // the slots, so the count stays 0; a product that does also supplies the lists (per
    // container a row of automationSlotCount slot numbers) and their counts. Not owned.
    struct AutomationSlot {
        std::int32_t parameter;   // internal index, -1 none
        void* value;
        float step;
        float minimum;
        float maximum;
    };
    AutomationSlot* automationSlots = nullptr;
    std::int32_t automationSlotCount = 0;
    std::int32_t* automationRangeCounts = nullptr;   // per container: slots of its module-ID range
    std::int32_t* automationRangeLists = nullptr;
    std::int32_t* automationSubtreeCounts = nullptr; // per container: slots of its subtree
    std::int32_t* automationSubtreeLists = nullptr;

    // What the audio thread saw and may not log itself (GS_AudioMan's kNotice bits): it sets
    // a bit, the idle step (main thread) takes the bits and logs. The hostile-input notice is
    // logged once per instance.
    std::atomic<std::uint32_t> audioThreadNotices{0};
    bool hostileInputLogged = false;                 // [main thread]
    bool hostNumbersLogged = false;                  // [main thread]

    // The MIDI double buffer between addMidiEvent (any thread) and the render.
    GS_MidiQueue midiQueue;

    // The two-phase cache of the outgoing state (prepareStateInfo, then fetchStateInfo);
    // the block is stateCache above.
    std::int32_t stateCacheLength = 0;               // bytes, without the terminating zero
    std::int32_t stateCachePhase = 0;                // 1: prepared and not yet fetched
};

class GS_AudioMan : public GS_Object,
                    public GS_MidiEventChain,
                    public GS_GateEventChain,
                    public GS_IParameterProvider,
                    public GS_FFT,
                    protected GS_EngineRecord {
public:
    // The source label of the engine's memory tags (GS_MemoryRecord).
    static constexpr const char* kMemorySource = "GlimmersetFrame/GS_AudioManager";
    // A state restored this soon after the instance was made is the host loading a project
    // (the Audio Unit and VST 2 wrappers; VST 3 goes by its own initialize).
    static constexpr double kProjectLoadSeconds = 1.5;

    // `objectHost` may be null: the engine then makes its own host "AudioHost" (256 entries)
    // and registers in it. `channelCount` is the number of 64-sample channel buffers of the
    // main loop. Logs the machine. [main thread]
    GS_AudioMan(GS_ObjectHost* objectHost, std::int32_t channelCount);
    // Stops the timer, deletes the module tree and the engine's blocks, lowers the instance
    // count (clearing the record's programs, folders and custom table at 0), deletes the
    // listeners and the engine's own host. [main thread]
    ~GS_AudioMan() override;

    // --- 1: object [main thread] -------------------------------------------------------
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    // "AudioMan".
    const char* getName() const override;

    // --- 2: life and host link [main thread; notifyHost from any thread] ------------------
    // Marks the engine as closing and stops the engine timer, under the engine mutex; safe on
    // another thread than the engaging one. [main thread, or the thread a host closes on]
    virtual void shutDown();
    virtual void setHostCallback(GS_HostCallback callback, void* userData);
    virtual void notifyHost(std::int32_t code, std::int32_t value);
    // Does nothing in the base. [main thread]
    virtual void extensionHookA(void* data);
    virtual std::int32_t getCurrentPage();
    virtual void setCurrentPage(std::int32_t page);

    // --- 2a: what the wrappers tell the engine about the host [any thread] -------------------
    // The host's bypass switch. A bound bypass parameter is switched through its value (0
    // bypassed, 1 active); without one the render passes its input through from its next block.
    void setHostBypass(bool bypassed) noexcept;
    // Whether the render passes its input through for the host's bypass.
    bool isHostBypassed() const noexcept;
    // The value of the product's bypass parameter, which setHostBypass then switches; null:
    // none (this product binds none). [main thread: engage]
    void bindBypassParameter(float* value) noexcept;
    // The host's transport jumped, started or stopped; the next idle step reports the latency
    // again when the latency report mode asks for it (16).
    void markTransportChanged() noexcept;
    // Whether a change was marked since the last call, clearing the mark. [the idle step]
    bool takeTransportChange() noexcept;
    // A host value that was not a number was refused; the idle step says so once.
    void noteRefusedHostNumber() noexcept;
    // The current MIDI bank: the last value of controller 0 (bank select).
    std::int32_t getMidiBank() const noexcept;

    // --- 3: selection and MIDI assignments [main thread, editor] --------------------------
    virtual void setSelectedParameter(std::int32_t index);
    virtual void clearSelectedParameters();
    virtual void removeMidiAssign(std::int32_t parameterIndex);
    virtual void addSelectedParameter(std::int32_t index);
    virtual void clearMidiAssigns();
    // The page numbered `page` of the MIDI assignment map, or null after "can't find page %d".
    // [any thread: also the controller handling]
    virtual MidiAssignPage* getMidiPage(std::int32_t page);

    // --- 4: the product's modules ---------------------------------------------------------
    // Builds the product's modules and hands each to addModule. [main thread: engage]
    virtual void createModules();

    // --- 5: declaration calls [main thread: set-up after createModules] -------------------
    virtual void makeParameterPresetOnly(const char* moduleName, const char* parameterName);
    virtual void hideParameter(const char* moduleName, const char* parameterName);
    virtual void hideParameterFromMIDILearn(const char* moduleName, const char* parameterName);
    virtual void makeParameterInternal(const char* moduleName, const char* parameterName, bool keepLearnable);
    virtual void hideModule(const char* moduleName);
    virtual void setParameterRevision(const char* moduleName, const char* parameterName, std::uint32_t revision);
    virtual void setParameterRange(const char* moduleName, const char* parameterName, float minimum, float maximum,
                                   float defaultValue);
    virtual void makeAutomatable(const char* moduleName, const char* parameterName, std::uint32_t revision);
    virtual void setDefaultModulation(const char* moduleName, const char* parameterName, const char* sourceName);
    virtual void increaseMaxValue(const char* moduleName, const char* parameterName, std::int32_t n);
    virtual void setParameterDefault(GS_AudioObject* module, const char* parameterName, float value);
    virtual void setParameterDefault(const char* moduleName, const char* parameterName, float value);
    // The third form of setParameterDefault: the same arguments as the second.
    virtual void setParameterDefaultThirdForm(const char* moduleName, const char* parameterName, float value);

    // --- 6: hooks and state reload --------------------------------------------------------
    // Does nothing in the base; nothing calls it.
    virtual void extensionHookB();
    virtual void modulesPrepared();
    // Answers 0 in the base.
    virtual std::int32_t extensionQueryC();
    // Re-applies the instance's own state. [main thread]
    virtual void reloadState();

    // --- 7: options, preferences, instance record [main thread] ---------------------------
    virtual void setEngineOption(std::int32_t option, std::int32_t value);
    // Sets the product's preference `key` to the value named `value` (exact names) and the
    // engine option it drives; unknown keys and values are logged and change nothing.
    // [main thread; audio thread for the render's base-latency reset: allocates nothing]
    virtual void setPreference(const char* key, const char* value);
    // The current value of `key`, or null without preferences or such a key. [any thread]
    virtual AudioPrefEnum* getPreference(const char* key);
    // True the first time in the process that `key` is named as a preference this product
    // does not hold: every editor asks for the same ones, and they are logged once. Allocates
    // nothing and takes no lock. [any thread]
    static bool firstUnknownPreference(const char* key) noexcept;
    // Does nothing in the base. [main thread]
    virtual void extensionHookD(void* data);
    virtual std::int32_t getEngineOption(std::int32_t option);
    // The instance record of this engine's plug-in id, or null. [main thread]
    virtual GS_InstanceRec* getInstanceRec();
    // After the tree is prepared: the first instance of an id builds the MIDI programs, the
    // published order and reads the MIDI assignment file; every instance applies the
    // preferences, reloads its state and loads "default.qvp". [main thread: engage]
    virtual void loadPreferences();
    // Writes the MIDI assignment file, tells editor and host, and rewrites the MIDI bank
    // cache. [main thread; never the audio thread: it writes files and waits for mutexes]
    virtual void storeMidiSettings();

    // --- 8: engage and identity -----------------------------------------------------------
    // Adds a module as the last child of the main-loop circuit (created on the first call)
    // and registers it; a module the circuit refuses is deleted. [main thread: engage]
    virtual void addModule(GS_AudioObject* module);
    // Builds the module tree and its one block, sets up the parameters and starts the engine
    // timer on the calling thread's run loop. Once per engine. [main thread]
    virtual void engage();
    // A circuit's routing parameter changed; does nothing in the base.
    // [the thread that changes parameters]
    virtual void routingChanged(GS_CircuitObject* circuit, std::int32_t routingIndex, std::int32_t value);
    // The process record, null before engage. [any thread]
    virtual GS_HostSyncInfo* getHostSyncInfo();
    // The engine's plug-in description. [any thread]
    virtual GS_ProcessDescription* getProcessDescription();
    // Stores the base latency; the reported latency is it plus 16 with engine option 1.
    // Marks a change, reports nothing. [main thread: idle step, preferences]
    virtual void setLatency(std::int32_t samples);
    // The instance count of this engine's record, 0 without a record. [main thread]
    virtual std::int32_t getInstanceCount();
    // Claims or joins the instance record of `pluginID` and copies the bus layout of its
    // definition; answers 0. [main thread, before engage]
    virtual std::int32_t setPluginID(std::uint32_t pluginID);
    virtual std::uint32_t getPluginID();
    // At most 127 characters are kept. [main thread, before engage]
    virtual void setHostName(const char* name);
    virtual const char* getHostName();
    virtual void setPluginAPI(const char* api);
    virtual const char* getPluginAPI();
    // Both take effect only at engage. [main thread, before engage]
    virtual void setStandAloneHost(void* host);
    virtual void setMatrixSize(std::int32_t rows, std::int32_t columns);
    // Back to silence after a change of sample rate or block size; only the first reset after
    // a rendered block does more than set the reset flag. [main thread; audio thread through
    // the state-load fade]
    virtual void reset();

    // --- 9: MIDI input [audio thread; addMidiEvent from any thread] -----------------------
    // The one decoder of raw MIDI for every wrapper: one channel message (no running status,
    // no system messages; data bytes keep their low 7 bits) becomes GS_MidiKind events, a
    // handleMidiController call or a setMidiProgram call. A found program's name goes to
    // `program` when one is given, and the caller announces it; without one the engine tells
    // the host (notification 2). Answers the bytes the message takes, 0 for what it ignores.
    virtual std::int32_t parseMidi(const std::uint8_t* bytes, std::int32_t sampleOffset,
                                   GS_MidiProgramName* program = nullptr) noexcept;
    virtual void addMidiEvent(std::int32_t type, std::int32_t id, float field1, float field2,
                              std::int32_t timestamp) noexcept;
    virtual void handleMidiController(std::int32_t channel, std::int32_t controller, std::int32_t value,
                                      std::int32_t sampleOffset) noexcept;
    // The engine as the head of the MIDI chain: an event handed to it is queued
    // (addMidiEvent). [any thread]
    void receiveMidiEvent(std::int32_t type, std::int32_t id, float field1, float field2,
                          std::int32_t timestamp) noexcept override;

    // --- 10: rendering [audio thread; the render mode on the main thread] -----------------
    virtual void setRenderMode(std::int32_t mode);
    virtual std::int32_t getRenderMode();
    // True only while the fade logic runs the engine reset after a state load. [audio thread]
    virtual bool isFadeReset() noexcept;
    // The transport step of the multi-bus render path for n frames: like
    // GS_HostSyncInfo::advance, but the sub-block counts are left alone, the bar threshold is
    // the next bar while playing and the position + 16 otherwise, and a tempo below 10 is
    // logged. Answers the new endQuarter and swingAdvance (zeros before engage).
    // [audio thread]
    virtual GS_TransportStep advanceTransport(std::int32_t n) noexcept;
    // The engine-resident run record that the multi-bus render path fills. [audio thread]
    virtual GS_RenderContext* getRenderContext() noexcept;
    // The render path for two or more output busses (the multi-channel renderer's render).
    virtual void renderMultiBus() noexcept;
    virtual void render() noexcept;
    virtual void renderMultiChannel() noexcept;
    virtual void renderDirect() noexcept;
    // The meters of the render paths: for `channels` host inputs (or outputs), the smoothed
    // level of the first n - n mod 4 samples of each channel, -1 for an absent one, -1 for
    // the channels above; inputs of a plug-in without input busses all read 0. [audio thread]
    void updateMeters(bool inputs, std::int32_t channels, std::int32_t n) noexcept;
    // The end of every render path: the state-load mute with its decaying tail, the fade-in,
    // the engine reset after the first muted block. [audio thread]
    void applyFades() noexcept;

    // --- 11: parameter values [any thread: host, editor and audio thread] -----------------
    void setParameterValue(std::int32_t index, bool customOrder, float value) override;
    virtual void setParameterValueNormalized(std::int32_t index, bool customOrder, float value);
    float getParameterValue(std::int32_t index, bool customOrder) override;
    virtual const char* getParameterText(std::int32_t index, bool customOrder);
    virtual void* getParameterValueComplex(std::int32_t index);
    virtual void setParameterValueComplex(std::int32_t index, const void* data, std::int32_t length);
    virtual std::int32_t getParameterValueStrings(std::int32_t index, const char** names, bool customOrder);
    virtual std::int32_t getValueForValueString(std::int32_t index, const char* text, bool customOrder);
    virtual std::int32_t getParameterOrderIndex(std::int32_t index);
    virtual std::int32_t mapParameterIndex(std::int32_t publishedIndex);

    // --- 12: presets and state [main thread] ----------------------------------------------
    virtual void getPresetName(char* buffer, std::int32_t size);
    virtual void setPresetName(const char* name);
    virtual void getPresetFolder(char* buffer, std::int32_t size);
    virtual char* getStateInfo(std::int32_t* length, std::int32_t flag, const char* header);
    virtual std::int32_t prepareStateInfo(const char* header);
    virtual char* fetchStateInfo(std::int32_t* length);
    virtual void setStateInfo(const char* blob, std::int32_t length, bool mode);

    // --- 13: host and editor services [main thread, editor] -------------------------------
    virtual void requestAutomationMapUpdate();
    bool hasBypassParameter() override;
    // Posts a message to the editor through "iCom"; it may wait for the InterCom mutex.
    // [main thread, editor; not the audio thread]
    virtual void messageToInterCom(const char* addressees, const char* subject, const char* text);
    virtual void addListener(GS_Object* listener);
    virtual GS_Object* findListener(const char* name);
    virtual void importStateInfo(const void* data, std::int32_t length);

    // --- 14: lookups [any thread] ---------------------------------------------------------
    GS_parameter* getParamInfo(std::int32_t index, bool customOrder) override;
    virtual GS_parameter* findParameter(std::int32_t moduleID, const char* parameterName);
    virtual GS_parameter* findParameter(const char* moduleName, const char* parameterName);
    virtual GS_parameter* findParamInfo(const char* parameterName);
    virtual std::int32_t findParameterIndex(std::int32_t moduleID, std::uint32_t number);
    virtual std::int32_t getParameterIndex(const char* moduleName, const char* parameterName);
    virtual std::int32_t findModuleIndex(const char* moduleName);
    virtual void setStateHandler(GS_ParaMan* handler);
    virtual GS_ParaMan* getParaMan();
    virtual std::int32_t mapModulationSourceName(const char* name);
    std::int32_t getNumParametersOfKind(std::int32_t kind) override;
    std::int32_t getNumParameters() override;
    virtual std::int32_t getNumModulationSources();
    std::int32_t getNumModules() override;
    virtual const char* getModuleName(std::int32_t moduleID);
    GS_parameterModuleInfo* getModuleInfo(std::int32_t index) override;
    virtual GS_AudioObject* findModule(const char* name);
    GS_parameterModuleInfo* findModuleInfo(const char* name) override;
    virtual GS_AudioObject* getModuleByInfoIndex(std::int32_t index);

    // --- 15: programs, presets, idle [main thread; setMidiProgram also audio thread] ------
    // Does nothing in the base. [main thread]
    virtual void extensionHookF(void* data);
    // Applies the program of the current MIDI bank numbered `program` behind the state-load
    // mute; its name goes to `nameBuffer` (64 bytes) when given. Allocates nothing.
    // [audio thread or main thread]
    virtual bool setMidiProgram(std::int32_t program, char* nameBuffer);
    // Rebuilds the id's program table from the "MIDI Programs" folder and restores the own
    // state; frees the old table once no program change reads it. [main thread]
    virtual void createMidiPrograms();
    // Does nothing in the base; nothing calls it.
    virtual void extensionHookG();
    virtual bool loadPreset(const boost::filesystem::path& file);
    virtual void createMidiBank(const std::vector<boost::filesystem::path>& files, std::int32_t bank,
                                std::vector<MidiProgram>* programs);
    // Does nothing in the base; nothing calls it.
    virtual void extensionHookH();
    virtual void rebuildAutomationMap();
    virtual void idleElapsed(float milliseconds);
    virtual void notifyLatencyChange();
    // The pages of hardware controller slots that NKS hosts show, for `layoutKind` and
    // `slotsPerPage` (the VST 2 effect asks for 5 and 8). The base, like this product, has no
    // layout and leaves `pages` as it is. [main thread]
    virtual void getControllerLayout(std::int32_t layoutKind, std::int32_t slotsPerPage,
                                     std::vector<GS_ControllerLayoutPage>& pages);

    // Checks the names and parameter fields of `module`, its subtree and its later siblings
    // and logs what is wrong; nothing is changed. [main thread: engage]
    void checkModuleTree(GS_AudioObject* module);

    // The idle step, twenty times a second on the engaging thread: the MIDI settings that MIDI
    // learn changed, latency reports, the render watchdog, idleElapsed and the module tree's
    // latency. Allocates nothing unless it stores the MIDI settings.
    // [engaging thread: engine timer]
    void idle();
    // Engine option 2: the published parameters, one line each, in the log.
    // [main thread]
    void printPublishedParameters();
    // The internal index that `index` names in the given order, or -1 when it names no
    // parameter; nothing is logged. [any thread]
    std::int32_t internalIndex(std::int32_t index, bool customOrder);
    // The record at an internal index, or null outside the table. [any thread]
    GS_parameter* parameterRecord(std::int32_t internal);
    // Engage's process block: the process record and every area behind it, the module
    // buffers handed to the tree. [main thread: engage]
    void allocateProcessBlock();
    // The audio preferences step of engage: with an instance record, joins or makes the
    // product's shared preferences and reads the preferences file into them. [main thread: engage]
    void joinAudioPreferences();
    // The product's MIDI assignment map (held by the audio preferences), or null while there
    // is none; creates nothing. [any thread]
    MidiAssignMap* getMidiAssignMap() noexcept;
    // The engine's InterCom queue "iCom", or null before engage. [any thread]
    GS_AudioObject* getInterCom() const noexcept { return interCom; }
    // The engine's random generator, which the modules' randomise steps share. [main thread]
    GS_RandomState& getRandomState() noexcept { return randomState; }
    // storeMidiSettings when MIDI learn asked for it. [engaging thread: idle step; shutDown]
    void storePendingMidiSettings();
    // Takes the engine timer off its loop under the engine mutex and deletes it; any thread.
    // [main thread, or the thread a host closes the instance on]
    void removeEngineTimer();

    // --- the engine record's private groups --------------------------------------------------
    // The render state, the meters and the state-load fade belong to the engine's own render
    // steps, its parameter manager and its state entry; GS_EngineParts hands them out there
    // (and to tests). Wrappers reach none of it: they use the named operations above.

    // Render state: what reset restores, the channel maps and the hold area.
    struct RenderState {
        std::int32_t heldOutput = 0;                     // output samples rendered, not yet delivered
        std::int32_t heldInput = 16;                     // input samples received, not yet rendered
        std::int32_t busChannels[16] = {};               // channels per output bus of the multi-bus path
        std::int32_t inLatencyCounter = 0;               // frames waiting in the multi-bus latency buffers
        std::int32_t outLatencyCounter = 16;
        float multiBusInputLatency[16][16] = {};         // per channel, the waiting frames
        float multiBusOutputLatency[16][16] = {};
        float previousGainTarget = -1.0f;                // of the multi-bus path, -1: none yet

        // The hold area itself is latencyBuffer: for one or two channels six rows of 64 floats
        // (held output left and right, held input left and right, held side-chain left and
        // right), for more channels 192 floats per channel.
        bool firstRenderPending = true;                  // cleared by the first render's fades
        bool tailCaptured = false;                       // the tail of the current mute is taken
        float fadeTail[16] = {};                         // decaying tail per output channel
        float lastOutputSample[16] = {};                 // last sample of the previous block
        std::int32_t inputChannelMap[16] = {};           // circuit channel -> host input, -1 none
        std::int32_t outputChannelMap[16] = {};          // host output -> circuit buffer, -1 none
        std::int32_t sideChainChannelMap[16] = {};       // circuit channel -> host side-chain, -1 none
        // A reset empties the hold area; the next block clears what the reset left (side-chain
        // rows, channels past the first), once per reset run.
        bool resetHoldCleared = false;
        // The hold area of a plug-in with fewer than two channels per bus, whose share of the
        // engine block is too small for the six rows of the stereo path.
        float narrowHoldArea[6 * 64] = {};
    };

    struct Meters {
        // What the parameter manager's meters show ("MidiLed", "ChanMet", "inVU" ... "outPeak")
        // and the channel levels its "Levels" data packs; reading "Levels" sets the hold counter.
        float midiActivity = 0.0f;                       // 1.0 at MIDI input, decays per render
        float channelMeterValue = 0.0f;
        float inputLevel = 0.0f;
        float inputPeak = 0.0f;
        float outputLevel = 0.0f;
        float outputPeak = 0.0f;
        float inputChannelLevels[16] = {};               // -1: channel absent
        float outputChannelLevels[16] = {};
        std::int32_t levelHoldCounter = 0;
    };

    struct Fades {
        // State calls against the render. Neither flag excludes anything: an overlap is only
        // logged, and the mute that setStateInfo starts (fade gain and phase 0, then phase 1)
        // keeps the output silent while parameters change under a running render; the render
        // runs the fade. Written by the main thread and the audio thread, hence atomic; the
        // render stores `inRender` without a fence (a fence per block for a log line), so an
        // overlap of a few instructions may go unlogged.
        std::atomic<bool> inRender{false};               // a render call is in progress
        std::atomic<bool> stateLoading{false};           // setStateInfo is applying a state
        std::atomic<float> fadeGain{0.0f};               // state-load mute and fade-in, 0..1
        std::atomic<std::int32_t> fadePhase{0};          // 0 loading, 1-3 muted blocks, 4 running
    };

    // What the audio thread saw and may not log itself: it sets a bit in audioThreadNotices,
    // the idle step (main thread) takes the bits and logs.
    static constexpr std::uint32_t kNoticeRenderMode = 1u << 0;     // the render mode changed
    static constexpr std::uint32_t kNoticeHostileInput = 1u << 1;   // input held NaN, infinity or > 1e30
    static constexpr std::uint32_t kNoticeHostNumbers = 1u << 2;    // a host value was not a number

private:
    friend struct GS_EngineParts;
    // Takes the notices and logs them. [main thread: idle step]
    void logAudioThreadNotices();

    RenderState render_;
    Meters meters_;
    Fades fades_;

    // What the wrappers report about the host (section 2a), written on any host thread.
    struct HostLink {
        std::atomic<std::uint8_t> transportChanged{0};  // taken by the idle step
        // The host's bypass while the product has no bypass parameter; read by the render.
        std::atomic<bool> renderBypassed{false};
        float* bypassValue = nullptr;                   // bound bypass parameter's value
        std::atomic<std::int32_t> midiBank{0};          // last value of controller 0 (bank select)
    };
    HostLink hostLink_;
};

// Reads "note <n> = <cents>" lines of a tuning text into `table` (128 offsets in semitones):
// at most 512 characters a line, blanks and tabs before a line skipped, ";" starts a comment
// line, a line starting with "[" ends the reading. Notes not named keep their values.
// [main thread]
void parseTuningNotes(float* table, const char* text);
