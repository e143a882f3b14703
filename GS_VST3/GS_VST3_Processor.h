#pragma once
// GS_VST3_Processor: the VST 3 face of one plug-in instance. One object is the audio
// processor and its edit controller at once (a single-component effect): the host reaches
// IComponent, IAudioProcessor, IEditController, IMidiMapping and IUnitInfo on the same
// object, and every call ends in the one engine the object owns (made by initialize).
//
// Parameter ids seen by hosts:
//   0 .. 99999           published engine parameter (its published index)
//   100000 + n           engine parameter n by its internal index (processor changes only)
//   200000 + 16 c + ch   MIDI controller c (0..127) on channel ch; 128 is channel pressure
//                        (202048 + ch), 129 pitch bend (202064 + ch)
//   400000               the engine's bypass (processor changes only)
//   400001               the MIDI program (listed unless the host is "cubase")
//
// Every call a host makes (FUnknown's aside) runs its body inside GS_guardEntry: whatever it
// throws is logged and answered with the interface's failure value: kInternalError for a
// result code, 0 for a count or value, null for a view or an instance, the root unit for
// getSelectedUnit and an infinite tail for getTailSamples. A block that throws is answered
// with silence: its outputs zeroed and kResultOk; the same failure block after block is
// logged once, and its count when it stops.
//
// THREADS: process (and the change listener it triggers) runs on the host's audio thread;
// everything else on the host's main thread, except hostCallback, which runs on the thread
// the engine notifies from. No lock is taken: the controller writes engine parameters,
// controller values and the program directly (the engine guards its own structures).

#include "GlimmersetFrame/GS_LogOnce.h"
#include "GlimmersetFrame/GS_ParaMan.h"
#include "platform/vst3/EditController.h"
#include "platform/vst3/PluginFactory.h"

#include <cstdint>
#include <span>

class GS_AudioMan;
class GS_VST3_ViewInterface;
struct GS_HostSyncInfo;
struct GS_parameter;

// What a new object is made from. The default is the product's engine; tests give others to
// reach what the product's engine never does (an engine that throws).
struct GS_VST3_Construction {
    // Makes the engine for the plug-in id; null: the product's engine.
    GS_AudioMan* (*makeEngine)(std::uint32_t pluginID) = nullptr;
};

class GS_VST3_Processor : public gs::vst3::AudioEffect,
                          public gs::vst3::IEditController,
                          public gs::vst3::IMidiMapping,
                          public gs::vst3::IUnitInfo,
                          public GS_ParameterChangeListener {
public:
    using tresult = gs::vst3::tresult;
    using int16 = gs::vst3::int16;
    using int32 = gs::vst3::int32;
    using uint32 = gs::vst3::uint32;
    using ParamID = gs::vst3::ParamID;
    using ParamValue = gs::vst3::ParamValue;
    using TChar = gs::vst3::TChar;

    static constexpr ParamID kHiddenIdBase = 100000;
    static constexpr ParamID kControllerIdBase = 200000;
    static constexpr ParamID kChannelPressureIdBase = 202048;
    static constexpr ParamID kPitchBendIdBase = 202064;
    static constexpr int32 kControllerProxies = 2080;  // 130 controller numbers x 16 channels
    static constexpr std::int32_t kPressureProxy = 128;    // controller number of channel pressure
    static constexpr std::int32_t kPitchWheelProxy = 129;  // controller number of the pitch wheel
    static constexpr ParamID kBypassId = 400000;
    static constexpr ParamID kProgramId = 400001;
    static constexpr int32 kChangeQueueSize = 1024;
    // An object with no engine, for the product `pluginID`; every field at its initial value.
    // [main thread]
    explicit GS_VST3_Processor(std::uint32_t pluginID, const GS_VST3_Construction& construction = {});
    // Releases the view; without a preceding terminate it tears the engine down as
    // terminate does (guarded as terminate is). [main thread]
    ~GS_VST3_Processor() override;

    // --- FUnknown and FObject [any thread] ---------------------------------------------------
    tresult queryInterface(const gs::vst3::TUID iid, void** object) override;
    uint32 addRef() override { return FObject::addRef(); }
    uint32 release() override { return FObject::release(); }
    const char* isA() const override { return "GS_VST3_Processor"; }
    using FObject::isA;
    bool isTypeOf(const char* className, bool askBaseClass = true) const override;

    // --- lifecycle [main thread] -------------------------------------------------------------
    // Makes and engages the engine, asks the host for its name, adds the busses; a second
    // call (also through the controller) answers kResultFalse and changes nothing.
    tresult initialize(gs::vst3::FUnknown* context) override;
    // Stores the MIDI settings when this is the last instance, deletes the engine, removes
    // the busses and lets go of the host.
    tresult terminate() override;
    // Switching on resets the engine, so the reverb starts without the tail it had.
    tresult setActive(gs::vst3::TBool state) override;
    // The same when processing starts; still answers kNotImplemented, as the base does.
    // [main thread or audio thread]
    tresult setProcessing(gs::vst3::TBool state) override;

    // --- state [main thread] -----------------------------------------------------------------
    // 4-byte little-endian length, then the engine's state blob with its "#pgm=" line.
    tresult getState(gs::vst3::IBStream* state) override;
    // Reads what getState wrote; the stream is read in a loop until the stated length has
    // arrived. A refused or unreadable state reaches the engine not at all.
    tresult setState(gs::vst3::IBStream* state) override;

    // --- processor ---------------------------------------------------------------------------
    // [main thread]
    // Takes any layout whose bus counts fit (getBusArrangement then answers it); a refused
    // call changes nothing.
    tresult setBusArrangements(gs::vst3::SpeakerArrangement* inputs, int32 numIns,
                               gs::vst3::SpeakerArrangement* outputs, int32 numOuts) override;
    tresult canProcessSampleSize(int32 symbolicSampleSize) override;
    // The engine's reported latency; logs it once after the engine announced a change.
    uint32 getLatencySamples() override;
    // A reverb's tail: infinite, so that hosts never cut it.
    uint32 getTailSamples() override;
    tresult setupProcessing(gs::vst3::ProcessSetup& setup) override;
    // One host block: parameter changes, events, transport, audio; restarts gathered during
    // the block are sent after it, once (a handler that throws is not asked again). Allocates
    // nothing. Every output channel the host hands over is written: the engine renders its own,
    // the others are silence, and so is a block that is not rendered (no engine:
    // kNotInitialized). A block that throws is logged through the log's real-time queue (the
    // same failure again only counted) and its outputs are zeroed. [audio thread]
    tresult process(gs::vst3::ProcessData& data) override;
    // The same block function under the framework's revision name. [audio thread]
    tresult process12001(gs::vst3::ProcessData& data) noexcept;

    // --- controller [main thread] ------------------------------------------------------------
    tresult setComponentState(gs::vst3::IBStream* state) override;
    int32 getParameterCount() override;
    tresult getParameterInfo(int32 paramIndex, gs::vst3::ParameterInfo& info) override;
    tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, gs::vst3::String128 string) override;
    tresult getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) override;
    ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) override;
    ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) override;
    ParamValue getParamNormalized(ParamID id) override;
    // [main thread; also the thread of an engine notification]
    tresult setParamNormalized(ParamID id, ParamValue value) override;
    tresult setComponentHandler(gs::vst3::IComponentHandler* handler) override;
    gs::vst3::IPlugView* createView(gs::vst3::FIDString name) override;

    // --- MIDI mapping [main thread] ----------------------------------------------------------
    tresult getMidiControllerAssignment(int32 busIndex, int16 channel, gs::vst3::CtrlNumber midiControllerNumber,
                                        ParamID& id) override;

    // --- units and programs [main thread] ----------------------------------------------------
    int32 getUnitCount() override;
    tresult getUnitInfo(int32 unitIndex, gs::vst3::UnitInfo& info) override;
    int32 getProgramListCount() override;
    tresult getProgramListInfo(int32 listIndex, gs::vst3::ProgramListInfo& info) override;
    tresult getProgramName(gs::vst3::ProgramListID listId, int32 programIndex, gs::vst3::String128 name) override;
    tresult getProgramInfo(gs::vst3::ProgramListID listId, int32 programIndex, gs::vst3::CString attributeId,
                           gs::vst3::String128 attributeValue) override;
    tresult hasProgramPitchNames(gs::vst3::ProgramListID listId, int32 programIndex) override;
    tresult getProgramPitchName(gs::vst3::ProgramListID listId, int32 programIndex, int16 midiPitch,
                                gs::vst3::String128 name) override;
    gs::vst3::UnitID getSelectedUnit() override;
    tresult selectUnit(gs::vst3::UnitID unitId) override;
    tresult getUnitByBus(gs::vst3::MediaType type, gs::vst3::BusDirection direction, int32 busIndex, int32 channel,
                         gs::vst3::UnitID& unitId) override;
    tresult setUnitProgramData(int32 listOrUnitId, int32 programIndex, gs::vst3::IBStream* data) override;

    // --- engine side -------------------------------------------------------------------------
    // A polled parameter changed inside the engine: queued for the host (at most 1024 until
    // the next rendered block). [audio thread: inside the engine's render]
    void parameterChanged(std::int32_t index, float value) override;
    // The engine's notifications: 1 parameter changed, 2 preset changed, 3 latency changed,
    // 8 controller assignments changed. [the thread the engine notifies from]
    static void hostCallback(std::int32_t code, std::int32_t value, void* user);

    // The engine, null before initialize and after terminate. [any thread]
    GS_AudioMan* getEngine() const noexcept { return engine; }
    // The view made by createView, or null. [main thread]
    GS_VST3_ViewInterface* getView() const noexcept { return view; }

    // --- the object's own fields ---------------------------------------------------------------
    struct QueuedChange {
        std::int32_t index;  // internal index
        float value;         // plain value
    };

    bool latencyLogPending = false;
    std::uint32_t pluginID;
    std::int64_t initTime = 0;  // wall clock in whole seconds at initialize
    QueuedChange changeQueue[kChangeQueueSize] = {};
    std::int32_t changeCount = 0;
    GS_VST3_ViewInterface* view = nullptr;
    gs::vst3::IComponentHandler* componentHandler = nullptr;
    bool transportPlaying = false;
    std::int32_t currentProgram = 0;
    std::int8_t controllerValues[kControllerProxies] = {};
    std::int32_t pendingRestartFlags = 0;
    gs::vst3::SpeakerArrangement inputArrangement = gs::vst3::SpeakerArr::kStereo;
    gs::vst3::SpeakerArrangement sidechainArrangement = gs::vst3::SpeakerArr::kStereo;
    gs::vst3::SpeakerArrangement outputArrangement = gs::vst3::SpeakerArr::kStereo;
    bool hostIsCubase = false;

private:
    GS_AudioMan* engine = nullptr;  // owned; reached from outside through getEngine
    GS_AudioMan* (*makeEngine)(std::uint32_t pluginID);  // null: the product's engine
    // The failures of process: a run of identical ones is one line and its count. [audio thread]
    GS_LogOnce blockFailures;

    // The block inside process's guard, and its four steps. [audio thread]
    tresult renderBlock(gs::vst3::ProcessData& data);
    void processInputParameterChanges(gs::vst3::IParameterChanges* changes);
    void processInputEvents(gs::vst3::IEventList* events);
    void processContext(gs::vst3::ProcessData& data);
    void processAudio(gs::vst3::ProcessData& data);
    // The queued engine changes as output parameter changes, then an empty queue.
    // [audio thread]
    void sendChangeQueue(gs::vst3::IParameterChanges* changes);
    // Zeroes every output channel of the block but those in `rendered` (the engine's own, a
    // buffer the host handed twice included). Allocates nothing. [audio thread]
    static void silenceOutputs(gs::vst3::ProcessData& data, std::span<float* const> rendered = {}) noexcept;

    // The longer bodies of the host's calls; each entry runs its body inside GS_guardEntry, so
    // that nothing thrown reaches the host. [main thread]
    tresult initializeEngine(gs::vst3::FUnknown* context);
    tresult terminateEngine();
    tresult arrangeBusses(gs::vst3::SpeakerArrangement* inputs, int32 numIns, gs::vst3::SpeakerArrangement* outputs,
                          int32 numOuts);
    tresult setUpProcessing(gs::vst3::ProcessSetup& setup);
    tresult describeParameter(int32 place, gs::vst3::ParameterInfo& info);
    tresult writeValueText(ParamID id, ParamValue valueNormalized, gs::vst3::String128 string);
    tresult readValueText(ParamID id, TChar* string, ParamValue& valueNormalized);
    tresult applyParamNormalized(ParamID id, ParamValue value);
    gs::vst3::IPlugView* makeView(gs::vst3::FIDString name);
    tresult describeUnit(int32 unitIndex, gs::vst3::UnitInfo& info);
    tresult writeProgramName(int32 programIndex, gs::vst3::String128 name);
    tresult writeState(gs::vst3::IBStream* stream);
    tresult readState(gs::vst3::IBStream* stream);

    // Deletes the engine (storing the MIDI settings when this is the last instance).
    // [main thread]
    void destroyEngine();
    // A notification from the engine, on the object. [the thread the engine notifies from]
    void handleNotification(std::int32_t code, std::int32_t value);

    // A controller proxy's value (0..1) to the engine, for the component and the controller
    // alike: the proxy keeps its 7-bit value; proxies 0..127 of a channel are its MIDI
    // controllers, 128 its channel pressure, 129 its pitch wheel. Answers the proxy's
    // controller number. [audio thread from process; main thread from setParamNormalized]
    std::int32_t routeControllerProxy(ParamID id, ParamValue value, gs::vst3::int32 sampleOffset);

    // Whether `id` is one of the MIDI controller proxies.
    static bool isProxyId(ParamID id) noexcept
    {
        return id >= kControllerIdBase && id < kControllerIdBase + kControllerProxies;
    }
    // Whether `id` is the program parameter (not for the host family "cubase").
    bool isProgramId(ParamID id) const noexcept { return id == kProgramId && !hostIsCubase; }
    // The engine's record of a host id below 200000 (published index, or 100000 + internal
    // index), or null; nothing is logged. [any thread]
    GS_parameter* recordForProcessorId(ParamID id) const noexcept;
    // The record of a published index, or null; nothing is logged. [any thread]
    GS_parameter* publishedRecord(ParamID id) const noexcept;
    // The restarts of the engine's notifications. [the thread the engine notifies from]
    void restart(std::int32_t flags);
};

// The product's class: fixes the plug-in identifier nlQV.
class GS_VST3_Processor_nlQV : public GS_VST3_Processor {
public:
    GS_VST3_Processor_nlQV();
    ~GS_VST3_Processor_nlQV() override;

    // The factory's create function: a new object with one reference, as its
    // IAudioProcessor, or null when it cannot be made; the context is ignored. [main thread]
    static gs::vst3::FUnknown* createInstance(void* context);
};

// The entries a host finds in the module, with C linkage (GS_VST3_Entry.cpp).
#define GS_VST3_EXPORT extern "C" __attribute__((visibility("default")))

// The module's factory with the product's one class: the first call makes it with the
// caller's reference, later calls add one to the same factory; the factory goes when the
// last is released. Null when it cannot be made. [any thread; the making and the last release
// are serialised by one module lock]
GS_VST3_EXPORT gs::vst3::IPluginFactory* GetPluginFactory();
