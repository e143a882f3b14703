// The VST 2 editor: building the editor into the host's view, tearing it down, sizes and keys.

#include "GS_VST/common/GS_VST_Editor.h"

#include "GS_View/Host/GS_CocoaView.h"
#include "GS_VST/common/GS_VST_View_Interface.h"
#include "GS_VST/common/GS_VST_base.h"
#include "GS_View/Controls/common/GS_EditorInstall.h"
#include "GS_View/Host/GS_Cocoa_ViewMan.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_STD.h"
#include "platform/appkit/Window.h"
#include "platform/x11/X11Embedding.h"
#include "platform/graphics/ColourSpace.h"
#include "platform/runloop/RunLoop.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

using namespace gs::vst2;
namespace ui = gs::plat::appkit;

namespace {

// The rectangle the editor is set up in before its script gives it its size.
constexpr float kSetUpWidth = 1300;
constexpr float kSetUpHeight = 700;
// The host view's frame until it is embedded.
constexpr double kInitialViewSize = 480;
constexpr const char* kInitialPreset = "initialize";
// X11 window ids are 32-bit values; a parent handle above this is no window id.
constexpr std::uintptr_t kLargestX11Window = UINT32_MAX;

// Host virtual key codes below kVKeyFirstUnnamed and the key codes the view manager knows.
struct KeyRow {
    unsigned char virtualKey;
    std::int32_t code;
};
constexpr KeyRow kKeyTable[] = {
    {kVKeyReturn, 13}, {kVKeyEscape, 27}, {kVKeyLeft, 28}, {kVKeyUp, 30}, {kVKeyRight, 29}, {kVKeyDown, 31},
    {kVKeyDelete, 8},  {kVKeyF1, 103},    {kVKeyF2, 99},   {kVKeyF3, 115}, {kVKeyF4, 105},  {kVKeyF5, 104},
};


}  // namespace

GS_VST_Editor::GS_VST_Editor(AudioEffect* owner, std::int16_t width, std::int16_t height)
    : AEffEditor(owner), vstEffect(dynamic_cast<GS_VST_base*>(owner))
{
    rect.top = 0;
    rect.left = 0;
    rect.bottom = height;
    rect.right = width;
}

GS_VST_Editor::~GS_VST_Editor()
{
    close();
}

bool GS_VST_Editor::getRect(ERect** out)
{
    if (out == nullptr) return false;
    *out = &rect;
    return true;
}

bool GS_VST_Editor::open(void* parent)
{
    // No parent: the editor runs headless (test hosts, renders without a window).
    ui::View* parentView = ui::View::fromHandle(parent);
    const auto handle = reinterpret_cast<std::uintptr_t>(parent);
    const bool x11Parent = parent != nullptr && parentView == nullptr && handle <= kLargestX11Window;
    if (parent != nullptr && parentView == nullptr && !x11Parent) {
        GS_STD::printf("GS_VST_Editor::open: parent is not a supported view");
        return false;
    }
    GS_AudioMan* engine = vstEffect != nullptr ? vstEffect->getEngine() : nullptr;
    if (engine == nullptr || engine->getProcessDescription() == nullptr) {
        GS_STD::printf("GS_VST_Editor::open: the effect has no engine");
        return false;
    }
    // A second open would leave the first editor drawing into the host's view with its timer
    // running: it goes first.
    if (hostCalls.isOpen()) {
        GS_STD::printf("GS_VST_Editor::open: the editor is open, closing it first");
        close();
    }
    if (x11Parent) {
        if (!openX11(static_cast<std::uint32_t>(handle))) {
            GS_STD::printf("GS_VST_Editor::open: the X11 window 0x%x refused", static_cast<unsigned>(handle));
            return false;
        }
        parentView = x11Window->contentView();
    }

    systemWindow = parent;
    GS_ProcessDescription* description = engine->getProcessDescription();
    viewInterface = std::make_unique<GS_VST_View_Interface>(this, vstEffect, engine);
    GS_Rect editorRect{0, 0, kSetUpWidth, kSetUpHeight};

    view = new GS_Quorivane_Coco2View(ui::Rect{0, 0, kInitialViewSize, kInitialViewSize});
    // The control types and the preset lists are in place before the first view manager
    // registers them.
    installEditor();
    viewMan = std::make_unique<GS_Cocoa_ViewMan>(viewInterface.get(), nullptr, this, view);
    // The editor keeps ownership of the view manager.
    view->setViewMan(viewMan.get(), false);

    viewMan->setProcessDescription(*description);
    viewMan->setUpGUI(description, &editorRect);
    if (parentView != nullptr) {
        view->embed(parentView, &editorRect);
    } else {
        GS_STD::printf("GS_VST_Editor::open: no parent view, the editor runs headless");
        view->initFrame(&editorRect);
    }

    const std::string programName = vstEffect->getCurrentProgramName();
    const bool unnamed = programName == "..." || programName == kInitialPreset;
    if (unnamed) {
        viewInterface->externSetPresetName(kInitialPreset);
    } else {
        viewInterface->presentPresetChanged();
        viewMan->handlePresetNameChanged();
    }

    resizePending = true;
    setEditorBounds(std::trunc(editorRect.width), std::trunc(editorRect.height));
    hostCalls.open();
    askHostForSize();
    return true;
}

void GS_VST_Editor::close()
{
    // No call from the host's parameter thread may be inside the bridge once it starts to go.
    if (!hostCalls.shut()) return;
    if (view != nullptr) {
        if (view->superview() != nullptr) view->removeFromSuperview();
        view->setViewInterface(nullptr, false);
        view->setViewMan(nullptr, false);
        view->release();
        view = nullptr;
    }
    if (viewMan) {
        if (viewInterface) viewInterface->deleteModulePresetLists();
        viewMan->beforeDelete();
        viewMan.reset();
    }
    viewInterface.reset();
    closeX11();
    systemWindow = nullptr;
}

bool GS_VST_Editor::openX11(std::uint32_t parent)
{
    const ui::Rect area{0, 0, static_cast<double>(std::max<std::int32_t>(1, rect.right - rect.left)),
                        static_cast<double>(std::max<std::int32_t>(1, rect.bottom - rect.top))};
    // One point a pixel: the editor's size comes from its own scale preference, not the display.
    x11Screen = std::make_unique<ui::Screen>(area, area, 1.0, gs::plat::graphics::ColourSpace::make(std::nullopt));
    x11Window = std::make_unique<ui::Window>(area, x11Screen.get());
    x11Window->setAcceptsMouseMovedEvents(true);
    x11Embedding = ui::X11Embedding::open(nullptr, parent, *x11Window);
    if (x11Embedding == nullptr) {
        closeX11();
        return false;
    }
    return true;
}

void GS_VST_Editor::closeX11()
{
    x11Embedding.reset();
    x11Window.reset();
    x11Screen.reset();
}

template <typename Reach>
void GS_VST_Editor::throughDoor(Reach&& reach)
{
    const GS_HostCallDoor::Inside inside(hostCalls);
    if (!isOpen()) return;
    if (GS_View_Interface* bridge = getViewInterface()) reach(*bridge);
}

void GS_VST_Editor::forwardHostParameter(std::int32_t id, const void* value)
{
    throughDoor([&](GS_View_Interface& bridge) { bridge.extern_setParameter(id, value, 0); });
}

void GS_VST_Editor::forwardPresetChanged()
{
    throughDoor([](GS_View_Interface& bridge) { bridge.presentPresetChanged(); });
}

void GS_VST_Editor::forwardPresetName(const char* name)
{
    throughDoor([&](GS_View_Interface& bridge) { bridge.externSetPresetName(name); });
}

void GS_VST_Editor::idle()
{
    // The effect's dispatcher has pumped the run loop (frame timer, engine timer, posted work)
    // on its way here, as it does before every call but event delivery: a second pump would
    // find nothing due and only cost a cold idle its time.
    if (x11Embedding != nullptr) x11Embedding->pump();
}

std::int32_t GS_VST_Editor::keyCodeOf(const VstKeyCode& key)
{
    if (key.virt >= kVKeyFirstUnnamed) return key.character;
    for (const KeyRow& row : kKeyTable)
        if (row.virtualKey == key.virt) return row.code;
    return 0;
}

std::uint32_t GS_VST_Editor::modifierBitsOf(std::uint32_t carbon)
{
    std::uint32_t bits = 0;
    if ((carbon & kCarbonShiftKey) != 0) bits |= GS_Modifiers::kShift;
    if ((carbon & kCarbonControlKey) != 0) bits |= GS_Modifiers::kControl;
    if ((carbon & kCarbonOptionKey) != 0) bits |= GS_Modifiers::kOption;
    if ((carbon & kCarbonCommandKey) != 0) bits |= GS_Modifiers::kCommand;
    return bits;
}

bool GS_VST_Editor::onKeyDown(VstKeyCode& key)
{
    // The modifier byte of the host's record is not passed on: the editor reads modifiers
    // from its own events.
    const std::int32_t code = keyCodeOf(key);
    return code != 0 && handleKeyEvent(code, 0);
}

bool GS_VST_Editor::isEditorSize(float width, float height)
{
    const auto fits = [](float v) { return std::isfinite(v) && v >= 0.0f && v <= static_cast<float>(INT16_MAX); };
    return fits(width) && fits(height);
}

bool GS_VST_Editor::setEditorBounds(float width, float height)
{
    if (!isEditorSize(width, height)) {
        GS_STD::printf("GS_VST_Editor::setEditorBounds: size refused");
        return false;
    }
    const auto w = static_cast<std::int32_t>(width);
    const auto h = static_cast<std::int32_t>(height);
    rect.right = static_cast<std::int16_t>(std::min<std::int32_t>(rect.left + w, INT16_MAX));
    rect.bottom = static_cast<std::int16_t>(std::min<std::int32_t>(rect.top + h, INT16_MAX));
    if (view != nullptr) {
        ui::Rect frame = view->frame();
        frame.width = w;
        frame.height = h;
        view->setFrame(frame);
    }
    // The host's window is asked to follow below; the editor's own X11 window follows now.
    if (x11Embedding != nullptr && x11Embedding->isOpen() && w > 0 && h > 0 &&
        (w != x11Window->surfaceWidth() || h != x11Window->surfaceHeight())) {
        x11Embedding->resize(w, h);
    }
    return !hostCalls.isOpen() || askHostForSize();
}

bool GS_VST_Editor::askHostForSize()
{
    return vstEffect != nullptr && vstEffect->sizeWindow(rect.right - rect.left, rect.bottom - rect.top);
}

GS_View_Interface* GS_VST_Editor::getViewInterface()
{
    return viewInterface.get();
}

void GS_VST_Editor::resizeIfNeeded()
{
    if (resizePending) {
        resizePending = false;
        if (vstEffect == nullptr || !vstEffect->sizeWindow(rect.right, rect.bottom)) GS_STD::printf("resize failed!");
        if (vstEffect == nullptr || !vstEffect->updateDisplay()) GS_STD::printf("updateDisplay failed!");
    }
    if (viewMan) viewMan->timerTick();
}

bool GS_VST_Editor::handleKeyEvent(std::int32_t key, std::uint32_t modifiers)
{
    if (!viewMan) return false;
    return viewMan->handleKeyEvent(key, modifierBitsOf(modifiers));
}

void GS_VST_Editor::redrawEditor()
{
    if (!viewMan) return;
    const GS_Rect area{static_cast<float>(rect.left), static_cast<float>(rect.top),
                       static_cast<float>(rect.right - rect.left), static_cast<float>(rect.bottom - rect.top)};
    viewMan->invalidateRect(&area);
}
