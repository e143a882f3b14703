#include "GS_VST3/GS_VST3_ViewInterface.h"

#include "GS_VST3/GS_VST3_Processor.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

using namespace gs::vst3;

namespace {

// The only platform type this view takes: the headless host view's. A Linux host's X11
// window id is refused until the editor can draw into one.
constexpr const char* kHeadlessViewType = "NSView";

}  // namespace

GS_VST3_ViewInterface::GS_VST3_ViewInterface(GS_VST3_Processor* owner)
    : GS_Bridge_View_Interface(owner != nullptr ? owner->getEngine() : nullptr), component(owner)
{
    GS_STD::printf("GS_Base_View_Interface::GS_Base_View_Interface()");
    GS_STD::sprintf(presetExtension, "%s", "fxp");
}

GS_VST3_ViewInterface::~GS_VST3_ViewInterface() = default;

tresult GS_VST3_ViewInterface::queryInterface(const TUID iid, void** object)
{
    if (object == nullptr) return kInvalidArgument;
    if (IPlugView::iid.matches(iid) || FUnknown::iid.matches(iid)) {
        *object = static_cast<IPlugView*>(this);
        addRef();
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

uint32 GS_VST3_ViewInterface::addRef()
{
    return static_cast<uint32>(refCount.fetch_add(1) + 1);
}

uint32 GS_VST3_ViewInterface::release()
{
    const std::int32_t count = refCount.fetch_sub(1) - 1;
    if (count != 0) return static_cast<uint32>(count);
    refCount.store(-1000);
    if (isAttached()) removed();
    delete this;
    return 0;
}

tresult GS_VST3_ViewInterface::isPlatformTypeSupported(FIDString type)
{
    return type != nullptr && std::strcmp(type, kHeadlessViewType) == 0 ? kResultTrue : kResultFalse;
}

tresult GS_VST3_ViewInterface::attached(void* parent, FIDString type)
{
    if (parent == nullptr) return kInvalidArgument;
    if (isPlatformTypeSupported(type) != kResultTrue) return kResultFalse;
    attachedFlag.store(true);
    return kResultOk;
}

tresult GS_VST3_ViewInterface::removed()
{
    attachedFlag.store(false);
    return kResultOk;
}

tresult GS_VST3_ViewInterface::onWheel(float)
{
    return kResultFalse;
}

tresult GS_VST3_ViewInterface::onKeyDown(char16, int16, int16)
{
    return kResultFalse;
}

tresult GS_VST3_ViewInterface::onKeyUp(char16, int16, int16)
{
    return kResultFalse;
}

tresult GS_VST3_ViewInterface::getSize(ViewRect* rect)
{
    if (rect == nullptr) return kInvalidArgument;
    *rect = size;
    return kResultOk;
}

tresult GS_VST3_ViewInterface::onSize(ViewRect* newSize)
{
    if (newSize == nullptr) return kInvalidArgument;
    size = *newSize;
    return kResultOk;
}

tresult GS_VST3_ViewInterface::onFocus(TBool)
{
    return kResultOk;
}

tresult GS_VST3_ViewInterface::setFrame(IPlugFrame* hostFrame)
{
    frame = hostFrame;
    return kResultOk;
}

tresult GS_VST3_ViewInterface::canResize()
{
    return kResultFalse;
}

tresult GS_VST3_ViewInterface::checkSizeConstraint(ViewRect* rect)
{
    return rect != nullptr ? kResultOk : kInvalidArgument;
}

void GS_VST3_ViewInterface::extern_setParameter(std::int32_t id, const void* value, std::int32_t flag)
{
    ParameterNotice notice;
    notice.id = id;
    notice.fromHost = flag != 0;
    // The record tells a text from a number: a host change names the parameter by its VST 3
    // id, an engine change by its internal index.
    const GS_parameter* record = nullptr;
    if (engine != nullptr && id >= 0) {
        const auto number = static_cast<std::uint32_t>(id);
        record = !notice.fromHost ? engine->parameterRecord(id)
                 : number < GS_VST3_Processor::kHiddenIdBase
                     ? engine->parameterRecord(engine->internalIndex(id, true))
                     : engine->parameterRecord(static_cast<std::int32_t>(number - GS_VST3_Processor::kHiddenIdBase));
    }
    if (value != nullptr) {
        if (record != nullptr && kindOf(*record) == k_complex) {
            const auto capacity = static_cast<std::size_t>(std::clamp(record->maxValue, 0.0f, 4096.0f));
            const auto* text = static_cast<const char*>(value);
            std::memcpy(notice.text, text, std::min(strnlen(text, capacity), sizeof notice.text - 1));
        } else {
            std::memcpy(&notice.value, value, sizeof notice.value);
        }
    }
    lastParameter = notice;
    ++parameterNotices;
}

void GS_VST3_ViewInterface::externSetPresetName(const char* name)
{
    GS_STD::sprintf(presetName, "%s", name != nullptr ? name : "");
}

void GS_VST3_ViewInterface::presentPresetChanged()
{
    if (engine != nullptr) engine->getPresetName(presetName, static_cast<std::int32_t>(sizeof presetName));
    ++presetNotices;
}

void* GS_VST3_ViewInterface::getNativeHandle() { return component; }

void GS_VST3_ViewInterface::nativePresetChanged(const char* name)
{
    GS_STD::sprintf(presetName, "%s", name != nullptr ? name : "");
    ++presetNotices;
    if (GS_ViewMan* owner = getViewMan()) owner->scheduleParameterRefresh();
}

void GS_VST3_ViewInterface::setStateInfo(const void* bytes, std::size_t size, const char*)
{
    // The engine reads at most its state cap; a larger block is refused before it is handed on.
    if (engine == nullptr || bytes == nullptr || size == 0 || size > static_cast<std::size_t>(INT32_MAX)) {
        GS_STD::printf("GS_VST3_ViewInterface::setStateInfo: no state handed on");
        return;
    }
    engine->setStateInfo(static_cast<const char*>(bytes), static_cast<std::int32_t>(size), false);
}

std::vector<std::uint8_t> GS_VST3_ViewInterface::getStateInfo()
{
    if (engine == nullptr) return {};
    std::int32_t length = 0;
    const char* blob = engine->getStateInfo(&length, 0, nullptr);
    if (blob == nullptr || length <= 0) return {};
    return std::vector<std::uint8_t>(blob, blob + length);
}

void GS_VST3_ViewInterface::engineGone() noexcept
{
    engine = nullptr;
    component = nullptr;
}
