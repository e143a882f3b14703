#pragma once
// A VST 3 host around one GS_VST3_Processor in this process: the host objects of the test
// host (tools/vst3host), a made and initialised instance with a 48 kHz set-up, stereo
// buffers, and helpers that reach into the engine behind it. The wall clock is a fake one
// that tests move by hand.

#include "GS_VST3/GS_VST3_Processor.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "tools/vst3host/HostObjects.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gs::test {

// The fake wall clock: installed by every rig, read by the component's project-load rule.
void setWallClock(std::int64_t seconds);
std::int64_t wallClock();

class Vst3Rig {
public:
    static constexpr std::int32_t kBlock = 512;

    // A new instance (its engine made as `construction` says); with `initialise` it is
    // initialised by a host of that name (an empty name: a context without IHostApplication),
    // given the rig's component handler and set up for 48 kHz blocks of 512.
    explicit Vst3Rig(std::u16string hostName = u"Test Host", bool initialise = true,
                     const GS_VST3_Construction& construction = {});
    ~Vst3Rig();
    Vst3Rig(const Vst3Rig&) = delete;
    Vst3Rig& operator=(const Vst3Rig&) = delete;

    GS_VST3_Processor& processor() const { return *object; }
    GS_AudioMan& engine() const { return *object->getEngine(); }
    // The processor's interfaces as a host sees them.
    gs::vst3::IAudioProcessor* audio() const { return object; }
    gs::vst3::IEditController* controller() const { return object; }
    gs::vst3::IComponent* component() const { return object; }

    // One block of `frames` over the rig's stereo buffers, with the rig's parameter changes
    // and events (cleared afterwards) and an optional transport. An output bus of no
    // channels renders nothing, which leaves the queued MIDI events for takeMidiEvents.
    gs::vst3::tresult block(std::int32_t frames = kBlock, gs::vst3::ProcessContext* context = nullptr,
                            std::int32_t outputChannels = 2);

    // The number of published parameters.
    std::int32_t published() const;
    // The published index of the parameter with this long name, or -1.
    std::int32_t publishedIndexOf(const char* longName) const;
    // The internal index of a parameter by module and name.
    std::int32_t internalIndexOf(const char* module, const char* parameter) const;
    // A parameter's current value by module and name.
    float value(const char* module, const char* parameter) const;
    // The engine's queued MIDI events since the last call.
    std::vector<GS_MidiEvent> takeMidiEvents() const;

    gs::vst3host::Owned<gs::vst3host::HostApplication> host;
    gs::vst3host::Owned<gs::vst3host::ComponentHandler> handler{new gs::vst3host::ComponentHandler()};
    gs::vst3host::Owned<gs::vst3host::ParameterChanges> changes{new gs::vst3host::ParameterChanges()};
    gs::vst3host::Owned<gs::vst3host::ParameterChanges> outChanges{new gs::vst3host::ParameterChanges()};
    gs::vst3host::Owned<gs::vst3host::EventList> events{new gs::vst3host::EventList()};
    std::vector<float> inputLeft, inputRight, outputLeft, outputRight;

private:
    GS_VST3_Processor* object = nullptr;  // one reference
};

}  // namespace gs::test
