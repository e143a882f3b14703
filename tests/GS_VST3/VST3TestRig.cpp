#include "tests/GS_VST3/VST3TestRig.h"
#include "GlimmersetFrame/GS_EngineParts.h"

#include "tools/vst3host/PluginInstance.h"

#include "GlimmersetFrame/GS_Parameter.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "tests/support/LogCapture.h"
#include "platform/machine/WallClock.h"

#include <atomic>
#include <cstring>

namespace gs::test {

using namespace gs::vst3;
using namespace gs::vst3host;

namespace {

std::atomic<std::int64_t> fakeSeconds{1'700'000'000};

std::int64_t fakeClock() noexcept
{
    return fakeSeconds.load();
}

}  // namespace

void setWallClock(std::int64_t seconds)
{
    fakeSeconds.store(seconds);
}

std::int64_t wallClock()
{
    return fakeSeconds.load();
}

Vst3Rig::Vst3Rig(std::u16string hostName, bool initialise, const GS_VST3_Construction& construction)
    : inputLeft(kBlock), inputRight(kBlock), outputLeft(kBlock), outputRight(kBlock)
{
    gs::plat::setWallClockSource(&fakeClock);
    captureLog([&] {
        if (construction.makeEngine != nullptr) {
            object = new GS_VST3_Processor(kQuorivanePluginID, construction);
        } else {
            FUnknown* unknown = GS_VST3_Processor_nlQV::createInstance(nullptr);
            object = static_cast<GS_VST3_Processor*>(static_cast<IAudioProcessor*>(unknown));
        }
        if (!initialise) return;
        FObject* context = nullptr;
        if (hostName.empty()) {
            context = new AnonymousContext();
        } else {
            host = Owned<HostApplication>(new HostApplication(hostName));
            context = host.get();
            context->addRef();
        }
        object->initialize(context->unknown());
        context->release();
        object->setComponentHandler(handler.get());
        ProcessSetup setup{kRealtime, kSample32, kBlock, 48000.0};
        object->setupProcessing(setup);
        object->setActive(1);
    });
}

Vst3Rig::~Vst3Rig()
{
    captureLog([&] {
        object->terminate();
        object->release();
    });
}

tresult Vst3Rig::block(std::int32_t frames, ProcessContext* context, std::int32_t outputChannels)
{
    const auto size = static_cast<std::size_t>(std::max(frames, 1));
    if (inputLeft.size() < size) {
        inputLeft.resize(size);
        inputRight.resize(size);
        outputLeft.resize(size);
        outputRight.resize(size);
    }
    float* inputs[2] = {inputLeft.data(), inputRight.data()};
    float* outputs[2] = {outputLeft.data(), outputRight.data()};
    outChanges->clear();
    const tresult result = gs::vst3host::processBlock(object, inputs, 2, outputs, outputChannels, frames, context,
                                                      changes.get(), events.get(), outChanges.get());
    changes->clear();
    events->clear();
    return result;
}

std::int32_t Vst3Rig::published() const
{
    return engine().getNumParametersOfKind(1);
}

std::int32_t Vst3Rig::publishedIndexOf(const char* longName) const
{
    for (std::int32_t i = 0; i < published(); ++i) {
        const GS_parameter* record = engine().getParamInfo(i, true);
        if (record != nullptr && std::strcmp(record->longName, longName) == 0) return i;
    }
    return -1;
}

std::int32_t Vst3Rig::internalIndexOf(const char* module, const char* parameter) const
{
    return engine().getParameterIndex(module, parameter);
}

float Vst3Rig::value(const char* module, const char* parameter) const
{
    return engine().getParameterValue(internalIndexOf(module, parameter), false);
}

std::vector<GS_MidiEvent> Vst3Rig::takeMidiEvents() const
{
    const std::int32_t count = GS_EngineParts::record(engine()).midiQueue.takeEvents();
    const GS_MidiEvent* first = GS_EngineParts::record(engine()).midiQueue.readBegin();
    return std::vector<GS_MidiEvent>(first, first + count);
}

}  // namespace gs::test
