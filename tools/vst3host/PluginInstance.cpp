/*
 * Loads one effect class from a module's factory and drives it through the host side of its life.
 * The constructor picks the first "Audio Module Class", creates and initialises it as IComponent,
 * and finds IAudioProcessor and IEditController on it, making a separate controller only when the
 * component lacks one. prepare() must run before any process() call: bus layout, set-up,
 * activation, then processing. The destructor reverses what the flags active, processing and
 * separateController record. Each step that fails leaves its reason in failure, and ok() checks
 * the three pointers.
 */
#include "tools/vst3host/PluginInstance.h"

#include <cstring>

namespace gs::vst3host {

using namespace gs::vst3;

PluginInstance::PluginInstance(IPluginFactory* factory, FUnknown* context)
{
    // A null factory leaves every pointer empty, so ok() is false and the destructor touches
    // nothing.
    if (factory == nullptr) {
        failure = "no factory";
        return;
    }
    bool found = false;
    // Classes are scanned in factory order and the loop stops at the first match, so classInfo
    // keeps the matching class's info.
    for (int32 i = 0; i < factory->countClasses() && !found; ++i) {
        if (factory->getClassInfo(i, &classInfo) != kResultOk) continue;
        // strncmp is bounded by the array size, so a category that fills the whole array without a
        // terminator is still compared safely.
        found = std::strncmp(classInfo.category, "Audio Module Class", sizeof classInfo.category) == 0;
    }
    if (!found) {
        failure = "no audio module class";
        return;
    }
    void* object = nullptr;
    if (factory->createInstance(classInfo.cid, IComponent::iid.data(), &object) != kResultOk || object == nullptr) {
        failure = "createInstance failed";
        return;
    }
    component = Owned<IComponent>(static_cast<IComponent*>(object));
    // On failure the component is dropped without terminate, which the destructor also skips
    // because component is then null.
    if (component->initialize(context) != kResultOk) {
        failure = "initialize failed";
        component.reset();
        return;
    }
    processor = queryInterface<IAudioProcessor>(component.get());
    controller = queryInterface<IEditController>(component.get());
    // A single-object plug-in answers both queries on the same component, and its controller is
    // neither created nor terminated separately.
    if (!controller) {
        // A component with a separate controller class names it; that class is made and
        // initialised on its own.
        TUID controllerId{};
        if (component->getControllerClassId(controllerId) == kResultOk &&
            factory->createInstance(controllerId, IEditController::iid.data(), &object) == kResultOk && object) {
            controller = Owned<IEditController>(static_cast<IEditController*>(object));
            separateController = true;
            // The separate controller is initialised with the same host context as the component.
            controller->initialize(context);
        }
    }
    if (!processor) failure = "no IAudioProcessor";
    else if (!controller) failure = "no IEditController";
}

PluginInstance::~PluginInstance()
{
    // Teardown runs in reverse of set-up: processing off, deactivate, terminate the separate
    // controller, drop the interface references, and terminate the component last.
    if (processing) processor->setProcessing(0);
    if (active) component->setActive(0);
    if (separateController && controller) controller->terminate();
    controller.reset();
    processor.reset();
    if (component) component->terminate();
}

bool PluginInstance::prepare(double sampleRate, int32 maxBlock, int32 processMode)
{
    SpeakerArrangement in = SpeakerArr::kStereo;
    SpeakerArrangement out = SpeakerArr::kStereo;
    // One stereo bus each way is the only layout offered; a plug-in that wants another is refused
    // here, before any set-up.
    if (processor->setBusArrangements(&in, 1, &out, 1) != kResultTrue) {
        failure = "stereo arrangement refused";
        return false;
    }
    if (processor->canProcessSampleSize(kSample32) != kResultTrue) {
        failure = "32-bit samples refused";
        return false;
    }
    // Fields follow ProcessSetup's order: mode, sample size, largest block in frames, rate.
    ProcessSetup setup{processMode, kSample32, maxBlock, sampleRate};
    if (processor->setupProcessing(setup) != kResultOk) {
        failure = "setupProcessing refused";
        return false;
    }
    if (component->setActive(1) != kResultOk) {
        failure = "setActive refused";
        return false;
    }
    // Set before setProcessing so that the destructor deactivates even when setProcessing is
    // refused.
    active = true;
    // Many plug-ins do not implement setProcessing; only activation is required.
    processing = processor->setProcessing(1) == kResultOk;
    return true;
}

tresult processBlock(IAudioProcessor* processor, float** inputs, int32 inputChannels, float** outputs,
                     int32 outputChannels, int32 frames, ProcessContext* context, IParameterChanges* inChanges,
                     IEventList* events, IParameterChanges* outChanges)
{
    // The bus and data structures live on this stack frame and point at the caller's arrays, so
    // they are valid only while process runs; value-initialising them leaves silence flags, output
    // events and the rest at zero.
    AudioBusBuffers input{};
    input.numChannels = inputChannels;
    input.channelBuffers32 = inputs;
    AudioBusBuffers output{};
    output.numChannels = outputChannels;
    output.channelBuffers32 = outputs;
    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = frames;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &input;
    data.outputs = &output;
    data.inputParameterChanges = inChanges;
    data.outputParameterChanges = outChanges;
    data.inputEvents = events;
    data.processContext = context;
    return processor->process(data);
}

tresult PluginInstance::process(float** inputs, int32 inputChannels, float** outputs, int32 outputChannels,
                                int32 frames, ProcessContext* context, IParameterChanges* inChanges,
                                IEventList* events, IParameterChanges* outChanges)
{
    return processBlock(processor.get(), inputs, inputChannels, outputs, outputChannels, frames, context, inChanges,
                        events, outChanges);
}

// Indices whose info cannot be fetched are skipped, so the list can be shorter than
// getParameterCount.
std::vector<ListedParameter> PluginInstance::parameters() const
{
    std::vector<ListedParameter> result;
    const int32 count = controller->getParameterCount();
    for (int32 i = 0; i < count; ++i) {
        ParameterInfo info{};
        if (controller->getParameterInfo(i, info) != kResultOk) continue;
        ListedParameter parameter;
        parameter.id = info.id;
        parameter.title = utf8Text(info.title);
        parameter.units = utf8Text(info.units);
        // The range comes from converting normalized 0 and 1 to plain values; a controller that
        // maps linearly onto 20 to 20000 would give minimum 20 and maximum 20000.
        parameter.minimum = controller->normalizedParamToPlain(info.id, 0.0);
        parameter.maximum = controller->normalizedParamToPlain(info.id, 1.0);
        parameter.defaultValue = controller->normalizedParamToPlain(info.id, info.defaultNormalizedValue);
        parameter.stepCount = info.stepCount;
        parameter.flags = info.flags;
        result.push_back(std::move(parameter));
    }
    return result;
}

std::optional<ParamID> PluginInstance::findParameter(std::u16string_view title) const
{
    const int32 count = controller->getParameterCount();
    for (int32 i = 0; i < count; ++i) {
        ParameterInfo info{};
        if (controller->getParameterInfo(i, info) != kResultOk) continue;
        // The view stops at the title's first null character, so the match is exact on the visible
        // title; the first parameter in controller order with that title wins.
        if (std::u16string_view(info.title) == title) return info.id;
    }
    return std::nullopt;
}

std::optional<std::vector<char>> PluginInstance::saveState() const
{
    MemoryStream* stream = new MemoryStream();
    // The stream is handed to holder, so neither return path below has to release it by hand;
    // getState is given the raw pointer.
    const Owned<MemoryStream> holder(stream);
    if (component->getState(stream) != kResultOk) return std::nullopt;
    return stream->bytes();
}

}  // namespace gs::vst3host
