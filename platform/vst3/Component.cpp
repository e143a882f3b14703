#include "platform/vst3/Component.h"

#include <bit>
#include <utility>

namespace gs::vst3 {

namespace {

void copyName(String128& target, const TChar* name)
{
    std::size_t i = 0;
    for (; name != nullptr && name[i] != 0 && i + 1 < 128; ++i) target[i] = name[i];
    target[i] = 0;
}

}  // namespace

int32 speakerCount(SpeakerArrangement arrangement) noexcept
{
    return std::popcount(arrangement);
}

// --- busses ------------------------------------------------------------------------------------

Bus::Bus(const TChar* busName, BusType type, int32 busFlags)
    : busType(type), flags(busFlags), active((busFlags & BusInfo::kDefaultActive) != 0)
{
    copyName(name, busName);
}

void Bus::getInfo(BusInfo& info) const
{
    std::memcpy(info.name, name, sizeof info.name);
    info.busType = busType;
    info.flags = static_cast<uint32>(flags);
    info.channelCount = channelCount();
}

AudioBus::AudioBus(const TChar* busName, BusType type, int32 busFlags, SpeakerArrangement busArrangement)
    : Bus(busName, type, busFlags), arrangement(busArrangement)
{
}

EventBus::EventBus(const TChar* busName, BusType type, int32 busFlags, int32 channelCount)
    : Bus(busName, type, busFlags), channels(channelCount)
{
}

Bus* BusList::at(int32 index) const noexcept
{
    if (index < 0 || index >= size()) return nullptr;
    return busses[static_cast<std::size_t>(index)].get();
}

Bus* BusList::add(std::unique_ptr<Bus> bus)
{
    busses.push_back(std::move(bus));
    return busses.back().get();
}

// --- Component ---------------------------------------------------------------------------------

Component::Component() = default;

Component::~Component()
{
    removeAllBusses();
    if (IConnectionPoint* peer = std::exchange(peerConnection, nullptr)) peer->release();
    if (FUnknown* context = std::exchange(hostContext, nullptr)) context->release();
}

tresult Component::queryInterface(const TUID iid, void** object)
{
    if (object == nullptr) return kInvalidArgument;
    if (answerInterface<IComponent>(iid, object, this)) return kResultOk;
    if (answerInterface<IPluginBase>(iid, object, static_cast<IComponent*>(this))) return kResultOk;
    if (answerInterface<IConnectionPoint>(iid, object, this)) return kResultOk;
    return FObject::queryInterface(iid, object);
}

tresult Component::initialize(FUnknown* context)
{
    if (hostContext != nullptr) return kResultFalse;
    hostContext = context;
    if (hostContext != nullptr) hostContext->addRef();
    return kResultOk;
}

tresult Component::terminate()
{
    removeAllBusses();
    if (FUnknown* context = std::exchange(hostContext, nullptr)) context->release();
    // The peer is ours no longer before it hears of it: a peer that disconnects back (as
    // connection proxies do), or this component connected to itself, finds nothing to drop.
    if (IConnectionPoint* peer = std::exchange(peerConnection, nullptr)) {
        peer->disconnect(this);
        peer->release();
    }
    return kResultOk;
}

tresult Component::connect(IConnectionPoint* other)
{
    if (other == nullptr) return kInvalidArgument;
    if (peerConnection != nullptr) return kResultFalse;
    peerConnection = other;
    peerConnection->addRef();
    return kResultOk;
}

tresult Component::disconnect(IConnectionPoint* other)
{
    if (peerConnection == nullptr || other != peerConnection) return kResultFalse;
    std::exchange(peerConnection, nullptr)->release();
    return kResultOk;
}

tresult Component::notify(IMessage*)
{
    return kResultFalse;
}

tresult Component::getControllerClassId(TUID)
{
    return kResultFalse;
}

tresult Component::setIoMode(IoMode)
{
    return kNotImplemented;
}

BusList* Component::getBusList(MediaType type, BusDirection direction) noexcept
{
    if (type == kAudio) return direction == kInput ? &audioInputs : direction == kOutput ? &audioOutputs : nullptr;
    if (type == kEvent) return direction == kInput ? &eventInputs : direction == kOutput ? &eventOutputs : nullptr;
    return nullptr;
}

int32 Component::getBusCount(MediaType type, BusDirection direction)
{
    const BusList* list = getBusList(type, direction);
    return list != nullptr ? list->size() : 0;
}

tresult Component::getBusInfo(MediaType type, BusDirection direction, int32 index, BusInfo& info)
{
    const BusList* list = getBusList(type, direction);
    const Bus* bus = list != nullptr ? list->at(index) : nullptr;
    if (bus == nullptr) return kInvalidArgument;
    info.mediaType = type;
    info.direction = direction;
    bus->getInfo(info);
    return kResultTrue;
}

tresult Component::getRoutingInfo(RoutingInfo&, RoutingInfo&)
{
    return kNotImplemented;
}

tresult Component::activateBus(MediaType type, BusDirection direction, int32 index, TBool state)
{
    const BusList* list = getBusList(type, direction);
    Bus* bus = list != nullptr ? list->at(index) : nullptr;
    if (bus == nullptr) return kInvalidArgument;
    bus->setActive(state != 0);
    return kResultTrue;
}

tresult Component::setActive(TBool)
{
    return kResultOk;
}

tresult Component::setState(IBStream*)
{
    return kNotImplemented;
}

tresult Component::getState(IBStream*)
{
    return kNotImplemented;
}

bool Component::isTypeOf(const char* className, bool askBaseClass) const
{
    if (className == nullptr) return false;
    if (std::strcmp(className, "Component") == 0) return true;
    if (!askBaseClass) return false;
    return std::strcmp(className, "ComponentBase") == 0 || FObject::isTypeOf(className, true);
}

void Component::removeAllBusses() noexcept
{
    audioInputs.clear();
    audioOutputs.clear();
    eventInputs.clear();
    eventOutputs.clear();
}

// --- AudioEffect -------------------------------------------------------------------------------

AudioEffect::AudioEffect() = default;

tresult AudioEffect::queryInterface(const TUID iid, void** object)
{
    if (object == nullptr) return kInvalidArgument;
    if (answerInterface<IAudioProcessor>(iid, object, this)) return kResultOk;
    if (answerInterface<IProcessContextRequirements>(iid, object, this)) return kResultOk;
    return Component::queryInterface(iid, object);
}

AudioBus* AudioEffect::addAudioInput(const TChar* name, SpeakerArrangement arrangement, BusType busType, int32 flags)
{
    return static_cast<AudioBus*>(audioInputs.add(std::make_unique<AudioBus>(name, busType, flags, arrangement)));
}

AudioBus* AudioEffect::addAudioOutput(const TChar* name, SpeakerArrangement arrangement, BusType busType, int32 flags)
{
    return static_cast<AudioBus*>(audioOutputs.add(std::make_unique<AudioBus>(name, busType, flags, arrangement)));
}

EventBus* AudioEffect::addEventInput(const TChar* name, int32 channels, BusType busType, int32 flags)
{
    return static_cast<EventBus*>(eventInputs.add(std::make_unique<EventBus>(name, busType, flags, channels)));
}

tresult AudioEffect::setBusArrangements(SpeakerArrangement*, int32, SpeakerArrangement*, int32)
{
    return kResultFalse;
}

tresult AudioEffect::getBusArrangement(BusDirection direction, int32 index, SpeakerArrangement& arrangement)
{
    const BusList* list = getBusList(kAudio, direction);
    const auto* bus = dynamic_cast<const AudioBus*>(list != nullptr ? list->at(index) : nullptr);
    if (bus == nullptr) return kInvalidArgument;
    arrangement = bus->getArrangement();
    return kResultTrue;
}

tresult AudioEffect::canProcessSampleSize(int32 symbolicSampleSize)
{
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

uint32 AudioEffect::getLatencySamples()
{
    return 0;
}

tresult AudioEffect::setupProcessing(ProcessSetup& setup)
{
    processSetup = setup;
    return kResultOk;
}

tresult AudioEffect::setProcessing(TBool)
{
    return kNotImplemented;
}

tresult AudioEffect::process(ProcessData&)
{
    return kResultOk;
}

uint32 AudioEffect::getTailSamples()
{
    return kNoTail;
}

uint32 AudioEffect::getProcessContextRequirements()
{
    return processContextRequirements;
}

bool AudioEffect::isTypeOf(const char* className, bool askBaseClass) const
{
    if (className != nullptr && std::strcmp(className, "AudioEffect") == 0) return true;
    return askBaseClass && Component::isTypeOf(className, true);
}

}  // namespace gs::vst3
