#include "tools/auhost/AUTestHost.h"

#include "platform/au/AUHosting.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

namespace gs::auhost {

AudioComponentDescription effectDescription()
{
    return AudioComponentDescription{fourCharCode("aumf"), fourCharCode("nlQV"), fourCharCode("NOfX"), 0, 0};
}

// --- PluginLibrary ----------------------------------------------------------------------------

PluginLibrary::PluginLibrary(const std::string& path, const char* factoryName, const char* entryName)
{
    // The library stays mapped after dlclose, as hosts keep plug-ins: objects the framework
    // makes once per process live as long as the library's globals point to them.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle_ == nullptr) {
        const char* message = dlerror();
        error_ = message != nullptr ? message : "dlopen failed";
        return;
    }
    entries_.factory = reinterpret_cast<AudioComponentFactoryFunction>(dlsym(handle_, factoryName));
    entries_.entry = reinterpret_cast<ComponentEntryFunction>(dlsym(handle_, entryName));
    if (entries_.factory == nullptr) error_ = std::string("no ") + factoryName;
    if (entries_.entry == nullptr) error_ += std::string(error_.empty() ? "no " : ", no ") + entryName;
}

PluginLibrary::~PluginLibrary()
{
    if (handle_ != nullptr) dlclose(handle_);
}

// --- HostUnit ---------------------------------------------------------------------------------

HostUnit::HostUnit(const Entries& entries, Path path, const AudioComponentDescription& description)
    : entries_(entries), path_(path)
{
    services_.parameterSet = &HostUnit::parameterSet;
    instance_.description = description;
    instance_.services = &services_;
    instance_.servicesContext = this;
}

std::unique_ptr<HostUnit> HostUnit::open(const Entries& entries, Path path, const AudioComponentDescription& description,
                                         OSStatus* result)
{
    std::unique_ptr<HostUnit> host(new HostUnit(entries, path, description));
    OSStatus status = kAudio_ParamError;
    if (path == Path::Factory && entries.factory != nullptr) {
        host->record_ = entries.factory(&description);
        status = host->record_ != nullptr ? host->record_->Open(host->record_, host->instance()) : kAudio_MemFullError;
        if (status != noErr && host->record_ != nullptr) {
            host->record_->Close(host->record_);
            host->record_ = nullptr;
        }
        if (status == noErr) host->instance_.plugIn = host->record_;
    } else if (path == Path::Entry && entries.entry != nullptr) {
        ComponentParameters params{};
        params.what = kComponentOpenSelect;
        params.paramCount = 1;
        params.params[0] = reinterpret_cast<std::intptr_t>(host->instance());
        status = entries.entry(&params, nullptr);
        if (status == noErr) host->instance_.entry = entries.entry;
    }
    if (result != nullptr) *result = status;
    if (status != noErr) return nullptr;
    host->opened_ = true;
    return host;
}

HostUnit::~HostUnit()
{
    if (!opened_) return;
    AUListenersForgetUnit(instance());
    if (path_ == Path::Factory) {
        record_->Close(record_);
    } else {
        entryCall(kComponentCloseSelect, {reinterpret_cast<std::intptr_t>(instance())}, instance_.storage);
    }
}

void* HostUnit::unitStorage() const noexcept
{
    return path_ == Path::Factory ? static_cast<void*>(record_) : instance_.storage;
}

OSStatus HostUnit::entryCall(SInt16 selector, std::vector<std::intptr_t> arguments, void* storage)
{
    if (entries_.entry == nullptr) return kAudio_ParamError;
    ComponentParameters params{};
    params.what = selector;
    params.paramCount = static_cast<UInt8>(std::min<std::size_t>(arguments.size(), std::size(params.params)));
    for (std::size_t k = 0; k < params.paramCount; ++k) params.params[k] = arguments[k];
    return entries_.entry(&params, storage);
}

OSStatus HostUnit::initialize()
{
    return AudioUnitInitialize(instance());
}

OSStatus HostUnit::uninitialize()
{
    return AudioUnitUninitialize(instance());
}

OSStatus HostUnit::reset(AudioUnitScope scope, AudioUnitElement element)
{
    return AudioUnitReset(instance(), scope, element);
}

OSStatus HostUnit::getPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, UInt32* size,
                                   Boolean* writable)
{
    return AudioUnitGetPropertyInfo(instance(), id, scope, element, size, writable);
}

OSStatus HostUnit::getProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* data,
                               UInt32* size)
{
    return AudioUnitGetProperty(instance(), id, scope, element, data, size);
}

OSStatus HostUnit::setProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const void* data,
                               UInt32 size)
{
    return AudioUnitSetProperty(instance(), id, scope, element, data, size);
}

OSStatus HostUnit::getParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                AudioUnitParameterValue* value)
{
    return AudioUnitGetParameter(instance(), id, scope, element, value);
}

OSStatus HostUnit::setParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                AudioUnitParameterValue value, UInt32 offset)
{
    return AudioUnitSetParameter(instance(), id, scope, element, value, offset);
}

OSStatus HostUnit::render(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp, UInt32 bus, UInt32 frames,
                          AudioBufferList* data)
{
    return AudioUnitRender(instance(), flags, timeStamp, bus, frames, data);
}

OSStatus HostUnit::midiEvent(UInt32 status, UInt32 data1, UInt32 data2, UInt32 offset)
{
    return MusicDeviceMIDIEvent(instance(), status, data1, data2, offset);
}

OSStatus HostUnit::sysEx(const UInt8* data, UInt32 length)
{
    return MusicDeviceSysEx(instance(), data, length);
}

OSStatus HostUnit::addPropertyListener(AudioUnitPropertyID id)
{
    return AudioUnitAddPropertyListener(instance(), id, &HostUnit::propertyListener, this);
}

// --- conveniences -----------------------------------------------------------------------------

OSStatus HostUnit::setStreamFormat(AudioUnitScope scope, AudioUnitElement element, double rate, UInt32 channels)
{
    return write(kAudioUnitProperty_StreamFormat, scope, element, canonicalStreamFormat(rate, channels));
}

UInt32 HostUnit::channelsOf(AudioUnitScope scope, AudioUnitElement element)
{
    AudioStreamBasicDescription format{};
    return read(kAudioUnitProperty_StreamFormat, scope, element, format) == noErr ? format.mChannelsPerFrame : 0;
}

OSStatus HostUnit::feedInput(AudioUnitElement element, std::vector<std::vector<float>> signal)
{
    std::erase_if(feeds_, [element](const auto& feed) { return feed->element == element; });
    AURenderCallbackStruct callback{};
    if (!signal.empty()) {
        feeds_.push_back(std::make_unique<Feed>(Feed{this, element, std::move(signal)}));
        callback = {&HostUnit::inputCallback, feeds_.back().get()};
    }
    return write(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, element, callback);
}

OSStatus HostUnit::setTransport(const HostTransport& transport)
{
    transport_ = transport;
    HostCallbackInfo info{};
    info.hostUserData = this;
    if (transport.offerBeatAndTempo) info.beatAndTempoProc = &HostUnit::beatAndTempo;
    if (transport.offerMusicalTime) info.musicalTimeLocationProc = &HostUnit::musicalTime;
    if (transport.offerTransportState) info.transportStateProc = &HostUnit::transportState;
    return write(kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0, info);
}

OSStatus HostUnit::renderBlock(UInt32 frames, std::vector<std::vector<float>>& out, bool ownBuffers,
                               AudioUnitRenderActionFlags* flagsOut)
{
    AudioUnitRenderActionFlags flags = kAudioUnitRenderAction_OutputIsSilence;
    const OSStatus result = renderBus(0, sampleTime_, frames, out, ownBuffers, flags);
    if (flagsOut != nullptr) *flagsOut = flags;
    sampleTime_ += frames;
    return result;
}

OSStatus HostUnit::renderBus(UInt32 bus, double sampleTime, UInt32 frames, std::vector<std::vector<float>>& out,
                             bool ownBuffers, AudioUnitRenderActionFlags& flags)
{
    const UInt32 channels = channelsOf(kAudioUnitScope_Output, bus);
    out.assign(channels, std::vector<float>(frames, 0.0f));
    std::vector<std::max_align_t> storage((audioBufferListSize(channels) + sizeof(std::max_align_t) - 1) /
                                          sizeof(std::max_align_t));
    auto* list = reinterpret_cast<AudioBufferList*>(storage.data());
    list->mNumberBuffers = channels;
    for (UInt32 c = 0; c < channels; ++c) {
        list->mBuffers[c].mNumberChannels = 1;
        list->mBuffers[c].mDataByteSize = frames * sizeof(float);
        list->mBuffers[c].mData = ownBuffers ? nullptr : out[c].data();
    }
    AudioTimeStamp timeStamp{};
    timeStamp.mSampleTime = sampleTime;
    timeStamp.mFlags = 1;
    const OSStatus result = render(&flags, &timeStamp, bus, frames, list);
    if (result == noErr && ownBuffers) {
        for (UInt32 c = 0; c < channels; ++c) {
            if (list->mBuffers[c].mData != nullptr) std::memcpy(out[c].data(), list->mBuffers[c].mData, frames * sizeof(float));
        }
    }
    return result;
}

long HostUnit::publishedId(const char* name)
{
    UInt32 size = 0;
    if (getPropertyInfo(kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, &size) != noErr) return -1;
    std::vector<AudioUnitParameterID> ids(size / sizeof(AudioUnitParameterID));
    if (getProperty(kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids.data(), &size) != noErr) return -1;
    for (const AudioUnitParameterID id : ids) {
        AudioUnitParameterInfo info{};
        if (read(kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id, info) != noErr) continue;
        const bool match = std::strcmp(info.name, name) == 0;
        gs::plat::CFRelease(info.cfNameString);
        gs::plat::CFRelease(info.unitName);
        if (match) return static_cast<long>(id);
    }
    return -1;
}

// --- what the hosting side offers ---------------------------------------------------------------

OSStatus HostUnit::parameterSet(void* context, AUParameterListenerRef sendingListener, void* sendingObject,
                                const AudioUnitParameter* parameter,
                                AudioUnitParameterValue value, UInt32 offset)
{
    auto* host = static_cast<HostUnit*>(context);
    if (host == nullptr || parameter == nullptr || parameter->mAudioUnit != host->instance()) return kAudio_ParamError;
    const OSStatus result = host->setParameter(parameter->mParameterID, parameter->mScope, parameter->mElement, value, offset);
    if (result != noErr) return result;
    host->parameterNotices.push_back({parameter->mParameterID, parameter->mScope, value});
    return AUParameterListenerNotify(sendingListener, sendingObject, parameter);
}

void HostUnit::propertyListener(void* refCon, AudioUnit, AudioUnitPropertyID id, AudioUnitScope scope,
                                AudioUnitElement element)
{
    static_cast<HostUnit*>(refCon)->propertyNotices.push_back({id, scope, element});
}

OSStatus HostUnit::inputCallback(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
                                 AudioBufferList* data)
{
    auto* feed = static_cast<Feed*>(refCon);
    if (feed == nullptr || data == nullptr) return kAudio_ParamError;
    for (UInt32 b = 0; b < data->mNumberBuffers; ++b) {
        auto* target = static_cast<float*>(data->mBuffers[b].mData);
        if (target == nullptr) continue;
        const std::vector<float>* row = b < feed->signal.size() ? &feed->signal[b] : nullptr;
        for (UInt32 k = 0; k < frames; ++k) {
            const std::size_t at = feed->position + k;
            target[k] = row != nullptr && at < row->size() ? (*row)[at] : 0.0f;
        }
    }
    feed->position += frames;
    return noErr;
}

OSStatus HostUnit::transportState(void* user, Boolean* playing, Boolean* changed, Float64* sample, Boolean* cycling,
                                  Float64* cycleStart, Float64* cycleEnd)
{
    auto* host = static_cast<HostUnit*>(user);
    const HostTransport& t = host->transport_;
    if (playing != nullptr) *playing = t.playing ? 1 : 0;
    if (changed != nullptr) *changed = t.playing != host->lastPlaying_ ? 1 : 0;
    if (sample != nullptr) *sample = host->sampleTime_;
    if (cycling != nullptr) *cycling = t.cycling ? 1 : 0;
    if (cycleStart != nullptr) *cycleStart = t.cycleStart;
    if (cycleEnd != nullptr) *cycleEnd = t.cycleEnd;
    host->lastPlaying_ = t.playing;
    return noErr;
}

OSStatus HostUnit::beatAndTempo(void* user, Float64* beat, Float64* tempo)
{
    const HostTransport& t = static_cast<HostUnit*>(user)->transport_;
    if (beat != nullptr) *beat = t.beat;
    if (tempo != nullptr) *tempo = t.tempo;
    return noErr;
}

OSStatus HostUnit::musicalTime(void* user, UInt32* delta, Float32* numerator, UInt32* denominator, Float64* downBeat)
{
    const HostTransport& t = static_cast<HostUnit*>(user)->transport_;
    if (delta != nullptr) *delta = 0;
    if (numerator != nullptr) *numerator = t.numerator;
    if (denominator != nullptr) *denominator = t.denominator;
    if (downBeat != nullptr) *downBeat = t.downBeat;
    return noErr;
}

}  // namespace gs::auhost
