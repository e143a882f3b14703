#include "GS_VST3/GS_VST3_ViewInterface.h"

#include "GS_View/Host/GS_CocoaView.h"
#include "GS_Files/GS_ModulePresetList.h"
#include "GS_VST3/GS_VST3_Processor.h"
#include "GS_View/Controls/common/GS_EditorInstall.h"
#include "GS_View/Host/GS_Cocoa_ViewMan.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_Exception.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "platform/appkit/Window.h"
#include "platform/x11/X11Embedding.h"
#include "platform/graphics/ColourSpace.h"
#include "platform/graphics/ImageIO.h"
#include "platform/machine/MonotonicClock.h"
#include "platform/runloop/RunLoop.h"
#include "platform/vst3/LinuxRunLoop.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>


using namespace gs::vst3;
namespace ak = gs::plat::appkit;

namespace {

// The platform types this view takes: our headless host view's and a Linux host's X11 window.
constexpr const char* kHeadlessViewType = "NSView";
// Each entry of an engine's table of value names.
constexpr std::size_t kValueNameLength = 32;
// Record flags whose parameters a loaded state does not hand to the controls.
constexpr std::uint32_t kNotRefreshedAfterState = 0x100u | 0x400u | 0x10000000u;
// The snapshot runs the loop a frame at a time while it waits for the editor to settle.
constexpr std::uint64_t kSnapshotStepNanoseconds = 33'000'000;
// Then this long for the frame-timer ticks after its first frame (three at 30 frames a second).
constexpr std::uint64_t kSnapshotSecondFrameNanoseconds = 100'000'000;

bool isX11Type(FIDString type)
{
    return type != nullptr && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0;
}

// Registered with a Linux host's run loop, as its timer and as the handler of the display
// connection's descriptor: each tick runs the due timers of this thread's RunLoop (the
// editor's frame timer among them) and then one pass of the X11 embedding; a readable
// connection runs the pass at once, so input does not wait for the next tick. The view lets
// go of it (`detach`) before it goes; nothing thrown reaches the host.
class HostPump : public FObject, public ITimerHandler, public IEventHandler {
public:
    explicit HostPump(GS_VST3_ViewInterface* view) : view_(view) {}
    tresult queryInterface(const TUID iid, void** object) override
    {
        if (object == nullptr) return kInvalidArgument;
        if (answerInterface<ITimerHandler>(iid, object, this)) return kResultOk;
        if (answerInterface<IEventHandler>(iid, object, this)) return kResultOk;
        return FObject::queryInterface(iid, object);
    }
    uint32 addRef() override { return FObject::addRef(); }
    uint32 release() override { return FObject::release(); }

    void onTimer() override
    {
        GS_guardEntry<std::int32_t>("VST 3 onTimer", 0, [this] {
            const std::int32_t ran = gs::plat::RunLoop::pumpIfOwner();
            if (view_ != nullptr) view_->pumpEmbedding();
            return ran;
        });
    }
    void onFDIsSet(int) override
    {
        GS_guardEntry<std::int32_t>("VST 3 onFDIsSet", 0, [this] {
            if (view_ != nullptr) view_->pumpEmbedding();
            return 0;
        });
    }
    void detach() { view_ = nullptr; }

private:
    GS_VST3_ViewInterface* view_;
};

std::int32_t truncated(float value)
{
    if (!std::isfinite(value)) return 0;
    return static_cast<std::int32_t>(std::clamp(value, static_cast<float>(INT32_MIN / 2), static_cast<float>(INT32_MAX / 2)));
}

}  // namespace

GS_VST3_ViewInterface::GS_VST3_ViewInterface(GS_VST3_Processor* owner)
    : GS_Base_View_Interface(owner != nullptr ? owner->getEngine() : nullptr), controller(owner)
{
}

GS_VST3_ViewInterface::~GS_VST3_ViewInterface()
{
    // The editor goes first (an editor the host has already removed goes without a word); the
    // frame is released here once and forgotten.
    if (cocoaView != nullptr) {
        removed();
    } else {
        GS_guardEntry("VST 3 release", 0, [&] {
            tearDown();
            return 0;
        });
    }
    if (plugFrame != nullptr) std::exchange(plugFrame, nullptr)->release();
}

// --- FUnknown -------------------------------------------------------------------------------------

tresult GS_VST3_ViewInterface::queryInterface(const TUID iid, void** object)
{
    if (object == nullptr) return kInvalidArgument;
    if (IPlugView::iid.matches(iid) || FUnknown::iid.matches(iid)) {
        *object = static_cast<IPlugView*>(this);
        addRef();
        return kResultOk;
    }
    if (IHeadlessSnapshot::iid.matches(iid)) {
        *object = static_cast<IHeadlessSnapshot*>(this);
        addRef();
        return kResultOk;
    }
    if (IEditorSettled::iid.matches(iid)) {
        *object = static_cast<IEditorSettled*>(this);
        addRef();
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

uint32 GS_VST3_ViewInterface::addRef() { return static_cast<uint32>(refCount.fetch_add(1) + 1); }

uint32 GS_VST3_ViewInterface::release()
{
    const std::int32_t count = refCount.fetch_sub(1) - 1;
    if (count != 0) return static_cast<uint32>(std::max(count, 0));
    // A release during the teardown must not start a second one.
    refCount.store(-1000);
    delete this;
    return 0;
}

// --- IPlugView -------------------------------------------------------------------------------------

tresult GS_VST3_ViewInterface::isPlatformTypeSupported(FIDString type)
{
    return GS_guardEntry<tresult>("VST 3 isPlatformTypeSupported", kResultFalse, [&] {
        return type != nullptr && (std::strcmp(type, kHeadlessViewType) == 0 || isX11Type(type)) ? kResultTrue
                                                                                                 : kResultFalse;
    });
}

tresult GS_VST3_ViewInterface::attached(void* parent, FIDString type)
{
    return GS_guardEntry<tresult>("VST 3 attached", kResultFalse, [&] { return attachTo(parent, type); });
}

tresult GS_VST3_ViewInterface::attachTo(void* parent, FIDString type)
{
    // A foreign handle would be taken for a view object and crash the host: refuse it before
    // anything is built.
    if (isPlatformTypeSupported(type) != kResultTrue) {
        GS_STD::printf("GS_VST3_ViewInterface::attached: platform type '%s' is not supported",
                       type != nullptr ? type : "(none)");
        return kResultFalse;
    }
    const bool hostWindow = isX11Type(type);
    ak::View* parentView = nullptr;
    if (hostWindow) {
        if (parent == nullptr) {
            GS_STD::printf("GS_VST3_ViewInterface::attached: no X11 window id");
            return kResultFalse;
        }
    } else {
        parentView = ak::View::fromHandle(parent);
        if (parentView == nullptr) {
            GS_STD::printf("GS_VST3_ViewInterface::attached: parent is not a supported view");
            return kResultFalse;
        }
    }
    // A second editor would leak the first with its running timer.
    if (attachedState || cocoaView != nullptr) {
        GS_STD::printf("GS_VST3_ViewInterface::attached: already attached");
        return kResultFalse;
    }
    if (controller != nullptr) engine = controller->getEngine();
    if (engine == nullptr) {
        GS_STD::printf("GS_VST3_ViewInterface::attached: the instance has no engine");
        return kResultFalse;
    }
    if (hostWindow) {
        if (!takeHostRunLoop()) return kResultFalse;
    }

    attachedState = true;
    // The GUI Script names its controls by type: their classes must be known before it loads,
    // as must the preset lists its preset views open.
    installEditor();
    GS_ProcessDescription description{};
    getProcessDescription(description);
    cocoaView = new GS_Quorivane_Coco2View(ak::Rect{0, 0, kInitialViewSize, kInitialViewSize});
    cocoaViewMan = new GS_Cocoa_ViewMan(this, nullptr, this, cocoaView);
    cocoaView->setViewMan(cocoaViewMan, false);
    cocoaViewMan->setProcessDescription(description);
    cocoaViewMan->setUpGUI(&description, &viewRect);
    // The window is made once the editor knows its size (the GUI scale may change it).
    if (hostWindow) parentView = makeEmbedWindow();
    cocoaView->embed(parentView, &viewRect);
    if (plugFrame != nullptr) {
        ViewRect size{0, 0, truncated(viewRect.width), truncated(viewRect.height)};
        hostWidth = size.right;
        hostHeight = size.bottom;
        plugFrame->resizeView(this, &size);
        setFrameSize(size.right, size.bottom);
    }
    if (hostWindow) {
        if (!openEmbedding(parent) || !startHostTimer()) {
            tearDown();
            return kResultFalse;
        }
    }

    // The editor is whole from here on: host changes may reach its controls.
    hostCalls.open();
    presentPresetChanged();
    cocoaViewMan->handlePresetNameChanged();
    return kResultOk;
}

tresult GS_VST3_ViewInterface::removed()
{
    return GS_guardEntry<tresult>("VST 3 removed", kResultOk, [&] {
        if (cocoaView == nullptr) GS_STD::printf("but there is no cocoaview");
        tearDown();
        return kResultOk;
    });
}

bool GS_VST3_ViewInterface::takeHostRunLoop()
{
    hostRunLoop = gs::vst3::queryInterface<IRunLoop>(plugFrame);
    if (!hostRunLoop) {
        GS_STD::printf("GS_VST3_ViewInterface::attached: the host's frame offers no run loop; "
                       "the editor cannot run in an X11 window without one");
        return false;
    }
    return true;
}

ak::View* GS_VST3_ViewInterface::makeEmbedWindow()
{
    const ak::Rect screenFrame{0, 0, 4096, 4096};
    embedScreen = std::make_unique<ak::Screen>(screenFrame, screenFrame, 1.0,
                                               gs::plat::graphics::ColourSpace::make(std::nullopt));
    const double width = std::max(1.0f, viewRect.width);
    const double height = std::max(1.0f, viewRect.height);
    embedWindow = std::make_unique<ak::Window>(ak::Rect{0, 0, width, height}, embedScreen.get());
    return embedWindow->contentView();
}

bool GS_VST3_ViewInterface::openEmbedding(void* parent)
{
    // X11 window ids are 32-bit values; the handle carries one.
    const auto id = reinterpret_cast<std::uintptr_t>(parent);
    if (id > UINT32_MAX || embedWindow == nullptr) {
        GS_STD::printf("GS_VST3_ViewInterface::attached: 0x%x is no X11 window id", static_cast<unsigned>(id));
        return false;
    }
    embedding = ak::X11Embedding::open(nullptr, static_cast<std::uint32_t>(id), *embedWindow);
    if (embedding == nullptr) {
        GS_STD::printf("GS_VST3_ViewInterface::attached: the X11 window 0x%x refused", static_cast<unsigned>(id));
        return false;
    }
    return true;
}

void GS_VST3_ViewInterface::pumpEmbedding()
{
    if (embedding != nullptr && embedding->isOpen()) embedding->pump();
}

bool GS_VST3_ViewInterface::startHostTimer()
{
    const std::int32_t framesPerSecond = std::max(1, cocoaViewMan->getEditorFrameRate());
    const auto milliseconds = static_cast<uint64>(std::max(1, 1000 / framesPerSecond));
    auto* pump = new HostPump(this);
    hostTimer = pump;
    if (hostRunLoop->registerTimer(hostTimer, milliseconds) != kResultOk) {
        GS_STD::printf("GS_VST3_ViewInterface::attached: the host's run loop refused the editor's timer");
        pump->detach();
        std::exchange(hostTimer, nullptr)->release();
        return false;
    }
    if (embedding != nullptr && hostRunLoop->registerEventHandler(pump, embedding->presenter().fileDescriptor()) != kResultOk) {
        GS_STD::printf("GS_VST3_ViewInterface::attached: the host's run loop refused the display connection");
        stopHostPump();
        return false;
    }
    return true;
}

void GS_VST3_ViewInterface::stopHostPump()
{
    if (hostTimer == nullptr) return;
    auto* pump = static_cast<HostPump*>(hostTimer);
    if (hostRunLoop) {
        hostRunLoop->unregisterTimer(hostTimer);
        if (embedding != nullptr) hostRunLoop->unregisterEventHandler(pump);
    }
    pump->detach();
    std::exchange(hostTimer, nullptr)->release();
}

void GS_VST3_ViewInterface::releaseHostWindow()
{
    stopHostPump();
    hostRunLoop.reset();
    embedding.reset();
    if (embedWindow || embedScreen) {
        embedWindow.reset();
        embedScreen.reset();
        gs::plat::graphics::setCurrentColourSpace(nullptr);
    }
}

void GS_VST3_ViewInterface::tearDown()
{
    attachedState = false;
    // No call from another thread may be inside the editor once it starts to go.
    hostCalls.shut();
    // The host's loop must not tick into an editor that is going.
    stopHostPump();
    if (cocoaView == nullptr) {
        releaseHostWindow();
        return;
    }
    cocoaView->setViewMan(nullptr, false);
    if (cocoaViewMan != nullptr) {
        deleteModulePresetLists();
        cocoaViewMan->beforeDelete();
        delete std::exchange(cocoaViewMan, nullptr);
        viewMan = nullptr;
    }
    cocoaView->removeFromSuperview();
    std::exchange(cocoaView, nullptr)->release();
    releaseHostWindow();
}

tresult GS_VST3_ViewInterface::onWheel(float)
{
    return GS_guardEntry<tresult>("VST 3 onWheel", kResultFalse, [] { return kResultOk; });
}

std::int32_t GS_VST3_ViewInterface::editorKeyCode(std::int32_t keyCode)
{
    const std::int32_t low = keyCode & 0xFF;
    // Virtual codes from 128 on carry a character: 128 + n is the character 48 + n.
    if ((low & 0x80) != 0) return low - 80;
    if (keyCode == 7) return 32;  // space
    switch (keyCode) {
    case 4: return 13;    // return
    case 6: return 27;    // escape
    case 11: return 28;   // left
    case 12: return 30;   // up
    case 13: return 29;   // right
    case 14: return 31;   // down
    case 40: return 103;  // F1
    case 41: return 99;   // F2
    case 42: return 115;  // F3
    case 43: return 105;  // F4
    case 44: return 104;  // F5
    default: return 0;
    }
}

std::uint32_t GS_VST3_ViewInterface::editorModifiers(std::int32_t modifiers)
{
    std::uint32_t bits = 0;
    if ((modifiers & kShiftKey) != 0) bits |= 1;
    if ((modifiers & kAlternateKey) != 0) bits |= 4;
    if ((modifiers & kCommandKey) != 0) bits |= 8;
    if ((modifiers & kControlKey) != 0) bits |= 2;
    return bits;
}

tresult GS_VST3_ViewInterface::onKeyDown(char16, int16 keyCode, int16 modifiers)
{
    return GS_guardEntry<tresult>("VST 3 onKeyDown", kResultFalse, [&] {
        if (cocoaViewMan == nullptr) return kResultFalse;
        return cocoaViewMan->handleKeyEvent(editorKeyCode(keyCode), editorModifiers(modifiers)) ? kResultTrue
                                                                                                : kResultFalse;
    });
}

tresult GS_VST3_ViewInterface::onKeyUp(char16, int16, int16)
{
    return GS_guardEntry<tresult>("VST 3 onKeyUp", kResultFalse, [] { return kResultOk; });
}

tresult GS_VST3_ViewInterface::getSize(ViewRect* size)
{
    return GS_guardEntry<tresult>("VST 3 getSize", kResultFalse, [&] {
        if (size == nullptr) return kInvalidArgument;
        size->left = truncated(viewRect.x);
        size->top = truncated(viewRect.y);
        size->right = truncated(viewRect.x + viewRect.width);
        size->bottom = truncated(viewRect.y + viewRect.height);
        return kResultOk;
    });
}

tresult GS_VST3_ViewInterface::onSize(ViewRect* newSize)
{
    return GS_guardEntry<tresult>("VST 3 onSize", kResultFalse, [&] {
        if (newSize == nullptr) return kInvalidArgument;
        viewRect = GS_Rect{static_cast<float>(newSize->left), static_cast<float>(newSize->top),
                           static_cast<float>(newSize->right) - static_cast<float>(newSize->left),
                           static_cast<float>(newSize->bottom) - static_cast<float>(newSize->top)};
        if (cocoaView != nullptr) cocoaView->setFrame(ak::Rect{viewRect.x, viewRect.y, viewRect.width, viewRect.height});
        hostWidth = truncated(viewRect.width);
        hostHeight = truncated(viewRect.height);
        followInHostWindow(hostWidth, hostHeight);
        return kResultOk;
    });
}

tresult GS_VST3_ViewInterface::onFocus(TBool)
{
    return GS_guardEntry<tresult>("VST 3 onFocus", kResultFalse, [] { return kResultOk; });
}

tresult GS_VST3_ViewInterface::setFrame(IPlugFrame* frame)
{
    return GS_guardEntry<tresult>("VST 3 setFrame", kResultFalse, [&] {
        if (frame == plugFrame) return kResultOk;
        if (frame != nullptr) frame->addRef();
        if (plugFrame != nullptr) plugFrame->release();
        plugFrame = frame;
        return kResultOk;
    });
}

tresult GS_VST3_ViewInterface::canResize()
{
    return GS_guardEntry<tresult>("VST 3 canResize", kResultFalse, [] { return kResultFalse; });
}

tresult GS_VST3_ViewInterface::checkSizeConstraint(ViewRect* rect)
{
    return GS_guardEntry<tresult>("VST 3 checkSizeConstraint", kResultFalse,
                                  [&] { return rect != nullptr ? kResultOk : kInvalidArgument; });
}

// --- the headless snapshot -------------------------------------------------------------------------

tresult GS_VST3_ViewInterface::writeSnapshot(double backingScale, FIDString pngPath)
{
    return GS_guardEntry<tresult>("VST 3 writeSnapshot", kResultFalse, [&]() -> tresult {
        if (pngPath == nullptr || pngPath[0] == '\0' || !(backingScale == 1.0 || backingScale == 2.0)) {
            GS_STD::printf("GS_VST3_ViewInterface::writeSnapshot: needs a file and a scale of 1 or 2");
            return kResultFalse;
        }
        if (attachedState || cocoaView != nullptr) {
            GS_STD::printf("GS_VST3_ViewInterface::writeSnapshot: the view is attached to a host window");
            return kResultFalse;
        }
        const ak::Rect screenFrame{0, 0, 4096, 4096};
        ak::Screen screen(screenFrame, screenFrame, backingScale, gs::plat::graphics::ColourSpace::make(std::nullopt));
        std::optional<ak::Window> window;
        // The window takes the editor's size; when the editor turns out another size than the
        // rectangle it starts from, it is attached once more to a window of its own size.
        tresult result = kResultFalse;
        for (int round = 0; round < 2; ++round) {
            const double width = std::max(1.0f, viewRect.width);
            const double height = std::max(1.0f, viewRect.height);
            window.emplace(ak::Rect{0, 0, width, height}, &screen);
            result = attached(window->contentView(), kHeadlessViewType);
            if (result != kResultOk) break;
            if (viewRect.width == width && viewRect.height == height) break;
            removed();
        }
        if (result != kResultOk) {
            window.reset();
            gs::plat::graphics::setCurrentColourSpace(nullptr);
            return kResultFalse;
        }
        // The clock on the wall bounds the wait: a test's manual clock moves only with the loop.
        const auto loop = gs::plat::RunLoop::current();
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(kSnapshotPatienceSeconds);
        do {
            loop->runUntil(gs::plat::monotonicNanoseconds() + kSnapshotStepNanoseconds);
        } while (!cocoaViewMan->isSettled() && std::chrono::steady_clock::now() < giveUp);
        window->displayIfNeeded();
        // Views that finish what they show after their first frame (the folder tree counts the
        // folders it has drawn) show it in the next: the picture is taken after a second frame.
        loop->runUntil(gs::plat::monotonicNanoseconds() + kSnapshotSecondFrameNanoseconds);
        window->displayIfNeeded();

        // A whole picture or none: written beside the target and renamed over it.
        const std::string target(pngPath);
        const std::string partial = target + ".partial";
        std::string error;
        bool written = gs::plat::imageio::encodePNG(partial, window->surfaceWidth(), window->surfaceHeight(),
                                                    window->surface().data(), true, &error);
        if (written && std::rename(partial.c_str(), target.c_str()) != 0) {
            error = "could not rename the file";
            written = false;
        }
        if (!written) {
            std::remove(partial.c_str());
            GS_STD::printf("GS_VST3_ViewInterface::writeSnapshot: %s not written: %s", target.c_str(), error.c_str());
        }
        removed();
        window.reset();
        gs::plat::graphics::setCurrentColourSpace(nullptr);
        return written ? kResultOk : kResultFalse;
    });
}

tresult GS_VST3_ViewInterface::isSettled()
{
    return GS_guardEntry<tresult>("VST 3 isSettled", kResultFalse, [&]() -> tresult {
        if (!attachedState || cocoaViewMan == nullptr || !cocoaViewMan->isSettled()) return kResultFalse;
        // The server has drawn what was sent, and nothing it sent back (an exposure, say) waits.
        if (embedding != nullptr && (!embedding->isOpen() || !embedding->presenter().waitUntilShown() ||
                                     embedding->presenter().hasEventsWaiting()))
            return kResultFalse;
        return kResultTrue;
    });
}

// --- the editor bridge -------------------------------------------------------------------------------

IComponentHandler* GS_VST3_ViewInterface::componentHandler() const
{
    return controller != nullptr ? controller->componentHandler : nullptr;
}

void GS_VST3_ViewInterface::resizeView(float width, float height)
{
    if (plugFrame == nullptr) return;
    ViewRect size{0, 0, truncated(width), truncated(height)};
    // While the editor is being attached the host is not asked: attaching asks once, for the
    // size the editor keeps. Nor is it asked again for the size it was last asked for or gave
    // (a scale that settles again on a later tick): its answer would change nothing.
    if (hostCalls.isOpen() && (size.right != hostWidth || size.bottom != hostHeight)) {
        hostWidth = size.right;
        hostHeight = size.bottom;
        plugFrame->resizeView(this, &size);
    }
    if (cocoaView != nullptr) cocoaView->setFrameSize(ak::Size{width, height});
    followInHostWindow(size.right, size.bottom);
}

void GS_VST3_ViewInterface::followInHostWindow(std::int32_t width, std::int32_t height)
{
    if (embedding == nullptr || !embedding->isOpen() || width <= 0 || height <= 0) return;
    if (width != embedWindow->surfaceWidth() || height != embedWindow->surfaceHeight()) embedding->resize(width, height);
}

void GS_VST3_ViewInterface::setFrameSize(std::int32_t width, std::int32_t height)
{
    if (cocoaView != nullptr) cocoaView->setFrameSize(ak::Size{static_cast<double>(width), static_cast<double>(height)});
}

GS_AudioMan* GS_VST3_ViewInterface::getAudioMan() { return engine; }

void GS_VST3_ViewInterface::view_setParameter(std::int32_t index, const void* value)
{
    const GS_parameter* record = getParamInfo(index, false);
    if (record == nullptr || value == nullptr || !acceptsValue(*record, value, valueRefusals)) return;
    if (engine != nullptr) {
        if (kindOf(*record) == k_complex) {
            engine->setParameterValueComplex(index, value, static_cast<std::int32_t>(std::max(record->maxValue, 0.0f)));
        } else {
            float plain = 0;
            std::memcpy(&plain, value, sizeof plain);
            engine->setParameterValue(index, false, plain);
            IComponentHandler* handler = componentHandler();
            if (isAutomatable(*record) && handler != nullptr) {
                const float span = record->maxValue - record->minValue;
                const double normalised =
                    span == 0.0f || !std::isfinite(plain) ? 0.0 : std::clamp((plain - record->minValue) / span, 0.0f, 1.0f);
                handler->performEdit(static_cast<ParamID>(record->publishedIndex), normalised);
            }
        }
    }
    GS_Base_View_Interface::view_setParameter(index, value);
}

void GS_VST3_ViewInterface::hostIdToIndex(std::int32_t& id, std::int32_t& flag)
{
    if (flag != 0 && id >= 0 && static_cast<std::uint32_t>(id) >= GS_VST3_Processor::kHiddenIdBase) {
        id = static_cast<std::int32_t>(static_cast<std::uint32_t>(id) - GS_VST3_Processor::kHiddenIdBase);
        flag = 0;
    }
}

void GS_VST3_ViewInterface::extern_setParameter(std::int32_t id, const void* value, std::int32_t flag)
{
    // Nothing here may allocate, lock or log before the base decides which thread this is.
    const GS_HostCallDoor::Inside inside(hostCalls);
    if (!inside.admitted()) return;
    hostIdToIndex(id, flag);
    GS_Base_View_Interface::extern_setParameter(id, value, flag);
}

void* GS_VST3_ViewInterface::getParameterValuePointer(std::int32_t index)
{
    const GS_parameter* record = getParamInfo(index, false);
    if (record == nullptr) return nullptr;
    if (kindOf(*record) == k_complex) return engine != nullptr ? engine->getParameterValueComplex(index) : nullptr;
    valueCell = 0;
    if (engine != nullptr && index >= 0) {
        valueCell = engine->getParameterValue(index, false);
        if (kindOf(*record) == k_int) valueCell = std::floor(valueCell + 0.5f);
    }
    return &valueCell;
}

void GS_VST3_ViewInterface::getParameterValueText(std::int32_t index, const void* value, char* out, std::size_t capacity)
{
    const GS_parameter* record = getParamInfo(index, false);
    if (out == nullptr || capacity == 0 || record == nullptr || kindOf(*record) != k_int) {
        GS_Base_View_Interface::getParameterValueText(index, value, out, capacity);
        return;
    }
    if (value == nullptr) value = getParameterValuePointer(index);
    if (value == nullptr) {
        GS_STD::sprintf(out, capacity, "%s", "void");
        return;
    }
    float plain = 0;
    std::memcpy(&plain, value, sizeof plain);
    const double rounded = std::isfinite(plain) ? std::floor(static_cast<double>(plain) + 0.5) : 0.0;
    const auto whole = static_cast<std::int32_t>(std::clamp(rounded, -2147483648.0, 2147483647.0));
    const char* names = nullptr;
    const std::int32_t count = engine != nullptr ? engine->getParameterValueStrings(index, &names, false) : 0;
    const double row = rounded - std::trunc(static_cast<double>(record->minValue));
    // A value outside the names shows as its number: the table has no entry to read there.
    if (names != nullptr && row >= 0 && row < count) {
        const char* name = names + static_cast<std::size_t>(row) * kValueNameLength;
        GS_STD::sprintf(out, capacity, "%s", std::string(name, strnlen(name, kValueNameLength)).c_str());
        return;
    }
    GS_STD::sprintf(out, capacity, "%d", whole);
}

void GS_VST3_ViewInterface::setParameterGesture(std::int32_t index, bool begin)
{
    const GS_parameter* record = getParamInfo(index, false);
    IComponentHandler* handler = componentHandler();
    if (record == nullptr || handler == nullptr || !isAutomatable(*record)) return;
    const auto id = static_cast<ParamID>(record->publishedIndex);
    if (begin)
        handler->beginEdit(id);
    else
        handler->endEdit(id);
}

void* GS_VST3_ViewInterface::getNativeHandle() { return cocoaView != nullptr ? static_cast<ak::View*>(cocoaView) : nullptr; }

void GS_VST3_ViewInterface::nativePresetChanged(const char*)
{
    presentPresetChanged();
}

void GS_VST3_ViewInterface::presentPresetChanged()
{
    const GS_HostCallDoor::Inside inside(hostCalls);
    // Without an editor there is no list to tell; the next attach shows the current preset.
    if (!inside.admitted()) return;
    if (!onEditorThread()) {
        // The base only raises its flag off the editor's thread; the next tick calls back here.
        GS_Base_View_Interface::presentPresetChanged();
        return;
    }
    const GS_parameter* record = findParameter("PCore", "PFile");
    ModulePresetList* list = findModulePresetList(kPresetList);
    if (record == nullptr || list == nullptr || engine == nullptr) return;
    const auto* bytes = static_cast<const char*>(getParameterValuePointer(record->ParamID));
    if (bytes == nullptr) return;
    // The parameter's bytes need not end in a zero inside their declared length.
    const auto capacity = static_cast<std::size_t>(std::clamp(record->maxValue, 0.0f, 4096.0f));
    const std::string fileName(bytes, strnlen(bytes, capacity));
    std::string name;
    std::string extension;
    if (!splitPresetFileName(fileName.c_str(), name, extension)) return;
    list->setPendingPreset(name.c_str(), extension.c_str());
}

void GS_VST3_ViewInterface::setStateInfo(const void* bytes, std::size_t size, const char* listName)
{
    if (engine == nullptr || bytes == nullptr || size == 0 || size > static_cast<std::size_t>(INT32_MAX)) {
        GS_STD::printf("GS_VST3_ViewInterface::setStateInfo: no state handed on");
        return;
    }
    ModulePresetList* list = findModulePresetList(listName);
    const GS_parameter* select = nullptr;
    if (list != nullptr && list->getKind() == 2) {
        const GS_parameterModuleInfo* module = findModuleInfoByPath(listName);
        select = findParameter("PCore", "SelMod");
        if (module != nullptr && select != nullptr)
            engine->setParameterValue(select->ParamID, false, static_cast<float>(module->moduleID));
        else
            select = nullptr;
    }
    engine->setStateInfo(static_cast<const char*>(bytes), static_cast<std::int32_t>(size), false);
    if (select != nullptr) engine->setParameterValue(select->ParamID, false, 0.0f);

    const std::int32_t count = getNumParameters();
    for (std::int32_t p = 0; p < count; ++p) {
        const GS_parameter* record = getParamInfo(p, false);
        if (record == nullptr || kindOf(*record) == k_meter || (record->flags & kNotRefreshedAfterState) != 0) continue;
        const void* value = getParameterValuePointer(p);
        if (value != nullptr && attachedState) extern_setParameter(p, value, 0);
    }
}

void GS_VST3_ViewInterface::engineGone() noexcept
{
    // The controls must not outlive the engine they read.
    if (cocoaView != nullptr) removed();
    engine = nullptr;
    controller = nullptr;
}
