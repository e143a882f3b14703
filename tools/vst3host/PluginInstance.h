#pragma once
// One instance of a module's effect class, driven the way a VST 3 host drives it: created
// through the factory as IComponent, initialised with the host's context, asked for its
// processor and (same object, or a controller of its own class) its controller, set up for
// processing, given blocks, and taken down again on destruction. [the host's main thread;
// process on the thread the caller chooses]

#include "tools/vst3host/HostObjects.h"

#include "platform/vst3/PluginFactory.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gs::vst3host {

// One block of `frames` through `processor`: one input and one output bus over the given
// channel pointers, with the optional transport, parameter changes and events.
vst3::tresult processBlock(vst3::IAudioProcessor* processor, float** inputs, vst3::int32 inputChannels,
                           float** outputs, vst3::int32 outputChannels, vst3::int32 frames,
                           vst3::ProcessContext* context = nullptr, vst3::IParameterChanges* inChanges = nullptr,
                           vst3::IEventList* events = nullptr, vst3::IParameterChanges* outChanges = nullptr);

// One parameter as the controller describes it, its range and default in plain values.
struct ListedParameter {
    vst3::ParamID id = 0;
    std::string title;  // UTF-8
    std::string units;  // UTF-8
    double minimum = 0.0;
    double maximum = 1.0;
    double defaultValue = 0.0;
    vst3::int32 stepCount = 0;  // 0: continuous
    vst3::int32 flags = 0;
};

class PluginInstance {
public:
    // The first class of category "Audio Module Class", initialised with `context`.
    PluginInstance(vst3::IPluginFactory* factory, vst3::FUnknown* context);
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    bool ok() const noexcept { return component && processor && controller; }
    const std::string& error() const noexcept { return failure; }

    vst3::IComponent* getComponent() const noexcept { return component.get(); }
    vst3::IAudioProcessor* getProcessor() const noexcept { return processor.get(); }
    vst3::IEditController* getController() const noexcept { return controller.get(); }
    const vst3::PClassInfo& getClassInfo() const noexcept { return classInfo; }

    // Stereo in and out, the set-up, then active and processing. Answers false (with the
    // reason in error()) when the plug-in refuses a step.
    bool prepare(double sampleRate, vst3::int32 maxBlock, vst3::int32 processMode);

    // One block over the given channel pointers (processBlock).
    vst3::tresult process(float** inputs, vst3::int32 inputChannels, float** outputs, vst3::int32 outputChannels,
                          vst3::int32 frames, vst3::ProcessContext* context = nullptr,
                          vst3::IParameterChanges* inChanges = nullptr, vst3::IEventList* events = nullptr,
                          vst3::IParameterChanges* outChanges = nullptr);

    // Every parameter the controller lists, in its order.
    std::vector<ListedParameter> parameters() const;

    // The id of the parameter titled `title` (UTF-16), if the controller lists one.
    std::optional<vst3::ParamID> findParameter(std::u16string_view title) const;

    // The state the component saves, as bytes.
    std::optional<std::vector<char>> saveState() const;

private:
    Owned<vst3::IComponent> component;
    Owned<vst3::IAudioProcessor> processor;
    Owned<vst3::IEditController> controller;
    vst3::PClassInfo classInfo{};
    bool separateController = false;
    bool active = false;
    bool processing = false;
    std::string failure;
};

}  // namespace gs::vst3host
