#pragma once
// A small Audio Unit host for tests and the auhost tool: it opens a unit through a factory
// (plug-in record and method lookup) or through a Component Manager entry, owns the unit's
// instance record with the hosting side's services (AUParameterSet, which also tells the
// kit's parameter and event listeners, platform/au/AUHosting.h), installs host callbacks with a settable transport, feeds inputs
// through render callbacks, renders into buffers of its own, and records every property
// and parameter notification.
//
// The host uses only the kit's records and numbers and Core Foundation values; it carries no
// unit code, so it drives a plug-in library loaded with dlopen exactly as one linked in.
//
// THREADS: one test thread drives a host and its unit.

#include "platform/au/AUComponent.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gs::auhost {

using namespace gs::auk;

// The two entries of a plug-in library.
struct Entries {
    AudioComponentFactoryFunction factory = nullptr;
    ComponentEntryFunction entry = nullptr;
};

// A plug-in library opened with dlopen; closed with the object.
class PluginLibrary {
public:
    // Loads `path` and resolves the entries named `factoryName` and `entryName`; check
    // loaded() and error().
    PluginLibrary(const std::string& path, const char* factoryName, const char* entryName);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    bool loaded() const noexcept { return handle_ != nullptr && entries_.factory != nullptr && entries_.entry != nullptr; }
    const std::string& error() const noexcept { return error_; }
    const Entries& entries() const noexcept { return entries_; }

private:
    void* handle_ = nullptr;
    Entries entries_;
    std::string error_;
};

// The host's transport, as its callbacks report it.
struct HostTransport {
    bool offerTransportState = true;
    bool offerBeatAndTempo = true;
    bool offerMusicalTime = true;
    bool playing = false;
    bool cycling = false;
    double cycleStart = 0.0;
    double cycleEnd = 0.0;
    double beat = 0.0;
    double tempo = 120.0;
    float numerator = 4.0f;
    UInt32 denominator = 4;
    double downBeat = 0.0;
};

struct PropertyNotice {
    AudioUnitPropertyID id;
    AudioUnitScope scope;
    AudioUnitElement element;
};

struct ParameterNotice {
    AudioUnitParameterID id;
    AudioUnitScope scope;
    AudioUnitParameterValue value;
};

class HostUnit {
public:
    enum class Path { Factory, Entry };

    // Opens a unit of `description`; null (and `*result` set) when it fails.
    static std::unique_ptr<HostUnit> open(const Entries& entries, Path path, const AudioComponentDescription& description,
                                          OSStatus* result = nullptr);
    // Closes the unit.
    ~HostUnit();
    HostUnit(const HostUnit&) = delete;
    HostUnit& operator=(const HostUnit&) = delete;

    AudioUnit instance() noexcept { return &instance_; }
    // The plug-in record (factory path) or the entry's storage.
    void* unitStorage() const noexcept;

    // --- the host calls ----------------------------------------------------------------------
    OSStatus initialize();
    OSStatus uninitialize();
    OSStatus reset(AudioUnitScope scope = kAudioUnitScope_Global, AudioUnitElement element = 0);
    OSStatus getPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, UInt32* size,
                             Boolean* writable = nullptr);
    OSStatus getProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* data, UInt32* size);
    OSStatus setProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const void* data,
                         UInt32 size);
    OSStatus getParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue* value);
    OSStatus setParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue value, UInt32 offset = 0);
    OSStatus render(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp, UInt32 bus, UInt32 frames,
                    AudioBufferList* data);
    OSStatus midiEvent(UInt32 status, UInt32 data1, UInt32 data2, UInt32 offset);
    OSStatus sysEx(const UInt8* data, UInt32 length);
    OSStatus addPropertyListener(AudioUnitPropertyID id);
    // A Component Manager call as it stands (entry path only; kAudio_ParamError otherwise).
    OSStatus entryCall(SInt16 selector, std::vector<std::intptr_t> arguments, void* storage);

    // --- conveniences ------------------------------------------------------------------------
    // A canonical format of `channels` channels at `rate` for one element.
    OSStatus setStreamFormat(AudioUnitScope scope, AudioUnitElement element, double rate, UInt32 channels);
    UInt32 channelsOf(AudioUnitScope scope, AudioUnitElement element);
    // Feeds input `element` from `signal` (one row per channel; zeros after its end) through a
    // render callback; an empty signal removes the callback.
    OSStatus feedInput(AudioUnitElement element, std::vector<std::vector<float>> signal);
    // Installs the host callbacks of `transport` (kept and read at every render).
    OSStatus setTransport(const HostTransport& transport);
    HostTransport& transport() noexcept { return transport_; }
    // Renders `frames` frames of bus 0 into `out` (one row per output channel, resized);
    // with `ownBuffers` the unit's own buffers are asked for and copied. The sample time
    // advances with every call.
    OSStatus renderBlock(UInt32 frames, std::vector<std::vector<float>>& out, bool ownBuffers = false,
                         AudioUnitRenderActionFlags* flagsOut = nullptr);
    // Renders `frames` frames of output bus `bus` at `sampleTime` into `out` (one row per
    // channel of the bus, resized), the action flags starting from and left in `flags`; with
    // `ownBuffers` the unit's own buffers are asked for and copied. The sample time of
    // renderBlock does not move.
    OSStatus renderBus(UInt32 bus, double sampleTime, UInt32 frames, std::vector<std::vector<float>>& out,
                       bool ownBuffers, AudioUnitRenderActionFlags& flags);
    // The published parameter id whose name is `name`, or -1.
    long publishedId(const char* name);
    // A property of a plain type read whole; the answer's size must match.
    template <typename T>
    OSStatus read(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, T& value)
    {
        UInt32 size = sizeof(T);
        const OSStatus result = getProperty(id, scope, element, &value, &size);
        return result == noErr && size != sizeof(T) ? kAudio_ParamError : result;
    }
    template <typename T>
    OSStatus write(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const T& value)
    {
        return setProperty(id, scope, element, &value, sizeof(T));
    }

    // Everything the unit announced, in order.
    std::vector<PropertyNotice> propertyNotices;
    // Every AUParameterSet the unit made.
    std::vector<ParameterNotice> parameterNotices;

private:
    HostUnit(const Entries& entries, Path path, const AudioComponentDescription& description);

    static OSStatus parameterSet(void* context, AUParameterListenerRef sendingListener, void* sendingObject,
                                 const AudioUnitParameter* parameter, AudioUnitParameterValue value, UInt32 offset);
    static void propertyListener(void* refCon, AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                                 AudioUnitElement element);
    static OSStatus inputCallback(void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                                  UInt32 bus, UInt32 frames, AudioBufferList* data);
    static OSStatus transportState(void* user, Boolean* playing, Boolean* changed, Float64* sample, Boolean* cycling,
                                   Float64* cycleStart, Float64* cycleEnd);
    static OSStatus beatAndTempo(void* user, Float64* beat, Float64* tempo);
    static OSStatus musicalTime(void* user, UInt32* delta, Float32* numerator, UInt32* denominator, Float64* downBeat);

    struct Feed {
        HostUnit* host;
        AudioUnitElement element;
        std::vector<std::vector<float>> signal;
        std::size_t position = 0;
    };

    Entries entries_;
    Path path_;
    AudioComponentHostServices services_{};
    OpaqueAudioComponentInstance instance_{};
    AudioComponentPlugInInterface* record_ = nullptr;
    bool opened_ = false;
    HostTransport transport_;
    std::vector<std::unique_ptr<Feed>> feeds_;
    double sampleTime_ = 0.0;
    bool lastPlaying_ = false;
};

// The description of the product's effect: {'aumf', 'nlQV', 'NOfX'}.
AudioComponentDescription effectDescription();

}  // namespace gs::auhost
