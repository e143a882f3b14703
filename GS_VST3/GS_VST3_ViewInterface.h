#pragma once
// The VST 3 plug view of one component: what createView hands to a host. Until the editor
// can show in a Linux host's window it opens no window: it accepts only the headless host
// view's platform type "NSView", refuses every other (X11 included) and never touches the
// parent handle it is given. It still plays its part for the component: it counts as
// attached between attached and removed, hears of parameter and preset changes while it
// exists, and remembers the last of them (which is what tests look at). Its parameter and
// module tables, value cell and preset-file extension ("fxp") are those every editor bridge
// shares (GS_Bridge_View_Interface); its state still leaves as the engine's own state text.
//
// THREADS: the host's main thread for the IPlugView calls; the notifications arrive on the
// thread of the change (the audio thread for changes inside process) and allocate nothing.

#include "GS_View/GS_Bridge_View_Interface.h"
#include "platform/vst3/PlugView.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class GS_VST3_Processor;

class GS_VST3_ViewInterface : public GS_Bridge_View_Interface, public gs::vst3::IPlugView {
public:
    static constexpr std::int32_t kDefaultWidth = 1200;
    static constexpr std::int32_t kDefaultHeight = 600;

    // A view bound to `component` (and its engine), one reference, not attached; logs its
    // construction. [main thread]
    explicit GS_VST3_ViewInterface(GS_VST3_Processor* component);
    ~GS_VST3_ViewInterface() override;

    // FUnknown: IPlugView and FUnknown. [main thread]
    gs::vst3::tresult queryInterface(const gs::vst3::TUID iid, void** object) override;
    // Atomic counts; at zero the view is removed (when attached) and deleted. [any thread]
    gs::vst3::uint32 addRef() override;
    gs::vst3::uint32 release() override;

    // IPlugView [main thread]
    gs::vst3::tresult isPlatformTypeSupported(gs::vst3::FIDString type) override;
    gs::vst3::tresult attached(void* parent, gs::vst3::FIDString type) override;
    gs::vst3::tresult removed() override;
    gs::vst3::tresult onWheel(float distance) override;
    gs::vst3::tresult onKeyDown(gs::vst3::char16 key, gs::vst3::int16 keyCode, gs::vst3::int16 modifiers) override;
    gs::vst3::tresult onKeyUp(gs::vst3::char16 key, gs::vst3::int16 keyCode, gs::vst3::int16 modifiers) override;
    gs::vst3::tresult getSize(gs::vst3::ViewRect* size) override;
    gs::vst3::tresult onSize(gs::vst3::ViewRect* newSize) override;
    gs::vst3::tresult onFocus(gs::vst3::TBool state) override;
    gs::vst3::tresult setFrame(gs::vst3::IPlugFrame* frame) override;
    gs::vst3::tresult canResize() override;
    gs::vst3::tresult checkSizeConstraint(gs::vst3::ViewRect* rect) override;

    // Whether the host has attached the view and not yet removed it. [any thread]
    bool isAttached() const noexcept { return attachedFlag.load(); }

    // A parameter changed. With `flag` 1 the host changed it and `id` is its VST 3 id (a
    // published index, or 100000 + internal index); with 0 the engine changed it and `id` is
    // its internal index. `value` points to the float, or to the text of a text parameter.
    // [any thread, the audio thread included; allocates nothing]
    void extern_setParameter(std::int32_t id, const void* value, std::int32_t flag) override;
    // The host named the program. [main thread]
    void externSetPresetName(const char* name) override;
    // The preset changed: takes the preset name from "PCore" "PFile". [any thread; allocates
    // nothing]
    void presentPresetChanged() override;

    // The component. [main thread]
    void* getNativeHandle() override;
    // A preset became current under `name`: remembered, and the editor refreshes every
    // parameter at its next tick. [main thread]
    void nativePresetChanged(const char* name) override;
    // Preset state to and from the component's engine: the engine's own state text.
    // [main thread]
    void setStateInfo(const void* bytes, std::size_t size, const char* listName) override;
    std::vector<std::uint8_t> getStateInfo() override;

    // The component's engine is gone (terminate); the view stays usable without it.
    // [main thread]
    void engineGone() noexcept;

    // What the view heard last, and how often.
    struct ParameterNotice {
        std::int32_t id = -1;
        float value = 0.0f;
        char text[64] = {};
        bool fromHost = false;
    };
    ParameterNotice lastParameter;
    std::int32_t parameterNotices = 0;
    char presetName[64] = {};
    std::int32_t presetNotices = 0;

    using GS_Bridge_View_Interface::presetExtension;  // "fxp": the preset files the editor offers
    gs::vst3::ViewRect size{0, 0, kDefaultWidth, kDefaultHeight};

private:
    GS_VST3_Processor* component;
    gs::vst3::IPlugFrame* frame = nullptr;  // the host's, not counted
    std::atomic<std::int32_t> refCount{1};
    std::atomic<bool> attachedFlag{false};
};
