#pragma once
// The processor side of the VST 3 interface: IPluginBase (initialise and terminate),
// IConnectionPoint, IComponent (busses, activation, state), IAudioProcessor (arrangements,
// sample size, latency, set-up, process), IProcessContextRequirements, and the base classes
// Component and AudioEffect with their bus lists.
//
// THREADS: the host calls everything here on its main thread except IAudioProcessor::process
// (audio thread) and setProcessing (either).

#include "platform/vst3/Processing.h"
#include "platform/vst3/Stream.h"

#include <memory>
#include <vector>

namespace gs::vst3 {

using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using SpeakerArrangement = uint64;

enum MediaTypes : int32 { kAudio = 0, kEvent = 1 };
enum BusDirections : int32 { kInput = 0, kOutput = 1 };
enum BusTypes : int32 { kMain = 0, kAux = 1 };

namespace SpeakerArr {
inline constexpr SpeakerArrangement kEmpty = 0;
inline constexpr SpeakerArrangement kMono = 1ull << 19;  // the single speaker M
inline constexpr SpeakerArrangement kStereo = 0x3;       // L R
// L R C Lfe Ls Rs Lc Rc.
inline constexpr SpeakerArrangement kEightSpeakers = 0xFF;
}  // namespace SpeakerArr

// The number of speakers (set bits) of an arrangement. [any thread]
int32 speakerCount(SpeakerArrangement arrangement) noexcept;

struct BusInfo {
    enum BusFlags : uint32 { kDefaultActive = 1 << 0, kIsControlVoltage = 1 << 1 };

    MediaType mediaType;
    BusDirection direction;
    int32 channelCount;
    String128 name;
    BusType busType;
    uint32 flags;
};
static_assert(sizeof(BusInfo) == 276);

struct RoutingInfo {
    MediaType mediaType;
    int32 busIndex;
    int32 channel;
};

class IMessage;

class IPluginBase : public FUnknown {
public:
    virtual tresult initialize(FUnknown* context) = 0;
    virtual tresult terminate() = 0;

    static constexpr FUID iid = FUID::fromWords(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);

protected:
    ~IPluginBase() = default;
};

class IConnectionPoint : public FUnknown {
public:
    virtual tresult connect(IConnectionPoint* other) = 0;
    virtual tresult disconnect(IConnectionPoint* other) = 0;
    virtual tresult notify(IMessage* message) = 0;

    static constexpr FUID iid = FUID::fromWords(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);

protected:
    ~IConnectionPoint() = default;
};

class IComponent : public IPluginBase {
public:
    virtual tresult getControllerClassId(TUID classId) = 0;
    virtual tresult setIoMode(IoMode mode) = 0;
    virtual int32 getBusCount(MediaType type, BusDirection direction) = 0;
    virtual tresult getBusInfo(MediaType type, BusDirection direction, int32 index, BusInfo& bus) = 0;
    virtual tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
    virtual tresult activateBus(MediaType type, BusDirection direction, int32 index, TBool state) = 0;
    virtual tresult setActive(TBool state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;

    static constexpr FUID iid = FUID::fromWords(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);

protected:
    ~IComponent() = default;
};

inline constexpr uint32 kNoTail = 0;
inline constexpr uint32 kInfiniteTail = 0xFFFFFFFFu;

class IAudioProcessor : public FUnknown {
public:
    virtual tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                       int32 numOuts) = 0;
    virtual tresult getBusArrangement(BusDirection direction, int32 index, SpeakerArrangement& arrangement) = 0;
    virtual tresult canProcessSampleSize(int32 symbolicSampleSize) = 0;
    virtual uint32 getLatencySamples() = 0;
    virtual tresult setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult setProcessing(TBool state) = 0;
    // [audio thread]
    virtual tresult process(ProcessData& data) = 0;
    virtual uint32 getTailSamples() = 0;

    static constexpr FUID iid = FUID::fromWords(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);

protected:
    ~IAudioProcessor() = default;
};

class IProcessContextRequirements : public FUnknown {
public:
    virtual uint32 getProcessContextRequirements() = 0;

    static constexpr FUID iid = FUID::fromWords(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);

protected:
    ~IProcessContextRequirements() = default;
};

// One bus as the component declares it; active from the start when its flags say
// kDefaultActive.
class Bus {
public:
    Bus(const TChar* name, BusType busType, int32 flags);
    virtual ~Bus() = default;

    virtual void getInfo(BusInfo& info) const;
    virtual int32 channelCount() const = 0;

    bool isActive() const noexcept { return active; }
    void setActive(bool state) noexcept { active = state; }

protected:
    String128 name{};
    BusType busType;
    int32 flags;
    bool active;
};

class AudioBus : public Bus {
public:
    AudioBus(const TChar* name, BusType busType, int32 flags, SpeakerArrangement arrangement);
    int32 channelCount() const override { return speakerCount(arrangement); }
    SpeakerArrangement getArrangement() const noexcept { return arrangement; }
    void setArrangement(SpeakerArrangement value) noexcept { arrangement = value; }

private:
    SpeakerArrangement arrangement;
};

class EventBus : public Bus {
public:
    EventBus(const TChar* name, BusType busType, int32 flags, int32 channels);
    int32 channelCount() const override { return channels; }

private:
    int32 channels;
};

// The busses of one media type and direction, in the order they were added.
class BusList {
public:
    BusList(MediaType type, BusDirection direction) : type(type), direction(direction) {}

    MediaType getType() const noexcept { return type; }
    BusDirection getDirection() const noexcept { return direction; }
    int32 size() const noexcept { return static_cast<int32>(busses.size()); }
    // The bus at `index`, or null. [main thread]
    Bus* at(int32 index) const noexcept;
    // Appends `bus`; answers it. [main thread]
    Bus* add(std::unique_ptr<Bus> bus);
    void clear() noexcept { busses.clear(); }

private:
    MediaType type;
    BusDirection direction;
    std::vector<std::unique_ptr<Bus>> busses;
};

// The base of a processor: host context and peer connection (IPluginBase,
// IConnectionPoint), the four bus lists and their queries (IComponent).
class Component : public FObject, public IComponent, public IConnectionPoint {
public:
    Component();
    ~Component() override;

    // FObject's identity and counting, for every interface of the component.
    tresult queryInterface(const TUID iid, void** object) override;
    uint32 addRef() override { return FObject::addRef(); }
    uint32 release() override { return FObject::release(); }

    // IPluginBase: keeps the context with a reference added; a second call answers
    // kResultFalse. terminate removes every bus and lets go of the context and the peer
    // (disconnecting from it first; the peer may disconnect back, or be this component).
    tresult initialize(FUnknown* context) override;
    tresult terminate() override;

    // IConnectionPoint: keeps one peer; notify answers kResultFalse.
    tresult connect(IConnectionPoint* other) override;
    tresult disconnect(IConnectionPoint* other) override;
    tresult notify(IMessage* message) override;

    // IComponent. There is no separate controller class (kResultFalse); io modes and routing
    // are not offered (kNotImplemented); setActive answers kResultOk; setState and getState
    // answer kNotImplemented until a subclass keeps a state.
    tresult getControllerClassId(TUID classId) override;
    tresult setIoMode(IoMode mode) override;
    int32 getBusCount(MediaType type, BusDirection direction) override;
    tresult getBusInfo(MediaType type, BusDirection direction, int32 index, BusInfo& bus) override;
    tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) override;
    tresult activateBus(MediaType type, BusDirection direction, int32 index, TBool state) override;
    tresult setActive(TBool state) override;
    tresult setState(IBStream* state) override;
    tresult getState(IBStream* state) override;

    const char* isA() const override { return "Component"; }

    using FObject::isA;
    bool isTypeOf(const char* className, bool askBaseClass = true) const override;

    FUnknown* getHostContext() const noexcept { return hostContext; }

    // The list of `type` and `direction`, or null.
    BusList* getBusList(MediaType type, BusDirection direction) noexcept;

protected:
    void removeAllBusses() noexcept;

    FUnknown* hostContext = nullptr;
    IConnectionPoint* peerConnection = nullptr;
    BusList audioInputs{kAudio, kInput};
    BusList audioOutputs{kAudio, kOutput};
    BusList eventInputs{kEvent, kInput};
    BusList eventOutputs{kEvent, kOutput};
};

// The base of an audio effect: adding busses, the process set-up and the base answers of
// IAudioProcessor and IProcessContextRequirements.
class AudioEffect : public Component, public IAudioProcessor, public IProcessContextRequirements {
public:
    AudioEffect();

    tresult queryInterface(const TUID iid, void** object) override;
    uint32 addRef() override { return FObject::addRef(); }
    uint32 release() override { return FObject::release(); }

    AudioBus* addAudioInput(const TChar* name, SpeakerArrangement arrangement, BusType busType = kMain,
                            int32 flags = BusInfo::kDefaultActive);
    AudioBus* addAudioOutput(const TChar* name, SpeakerArrangement arrangement, BusType busType = kMain,
                             int32 flags = BusInfo::kDefaultActive);
    EventBus* addEventInput(const TChar* name, int32 channels = 16, BusType busType = kMain,
                            int32 flags = BusInfo::kDefaultActive);

    // Base answers: arrangements refused (kResultFalse); a bus's arrangement as declared;
    // 32-bit samples only; no latency; the set-up kept; setProcessing kNotImplemented;
    // process does nothing; no tail; no context requirements.
    tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                               int32 numOuts) override;
    tresult getBusArrangement(BusDirection direction, int32 index, SpeakerArrangement& arrangement) override;
    tresult canProcessSampleSize(int32 symbolicSampleSize) override;
    uint32 getLatencySamples() override;
    tresult setupProcessing(ProcessSetup& setup) override;
    tresult setProcessing(TBool state) override;
    tresult process(ProcessData& data) override;
    uint32 getTailSamples() override;
    uint32 getProcessContextRequirements() override;

    const char* isA() const override { return "AudioEffect"; }

    using FObject::isA;
    bool isTypeOf(const char* className, bool askBaseClass = true) const override;

    const ProcessSetup& getProcessSetup() const noexcept { return processSetup; }

protected:
    ProcessSetup processSetup{kRealtime, kSample32, 1024, 44100.0};
    uint32 processContextRequirements = 0;
};

}  // namespace gs::vst3
