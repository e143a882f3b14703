// The host view's Audio Unit side: binding a unit (setAU), the view's own parameter listener,
// the Cocoa bridge that the view owns, and the view factory a host finds by the class name
// of property 31.

#include "GS_AudioUnit/GS_AU_EngineLink.h"
#include "GS_AudioUnit/GS_AU_View_Interface.h"
#include "GS_View/Controls/common/GS_EditorInstall.h"
#include "GS_View/Host/GS_CocoaView.h"
#include "GS_View/Host/GS_Cocoa_ViewMan.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_STD.h"
#include "platform/au/AUHosting.h"
#include "platform/runloop/RunLoop.h"

using namespace gs::auk;
namespace ui = gs::plat::appkit;

namespace {

constexpr Float32 kListenerInterval = 0.1f;
constexpr double kInitialViewSize = 480;

void viewParameterListener(void* refCon, void*, const AudioUnitParameter* parameter, AudioUnitParameterValue value)
{
    if (refCon != nullptr && parameter != nullptr)
        static_cast<GS_Quorivane_Coco2View*>(refCon)->_parameterListener(*parameter, value);
}

void disposeListener(void* listener) { AUListenerDispose(static_cast<AUParameterListenerRef>(listener)); }

}  // namespace

// --- the Cocoa bridge --------------------------------------------------------------------------

GS_CocoaViewInterface::GS_CocoaViewInterface(GS_Quorivane_Coco2View* view, AudioUnit unit)
    : GS_AU_View_Interface(unit), hostView(view)
{
}

GS_CocoaViewInterface::~GS_CocoaViewInterface() { releaseParameterRecords(); }

void GS_CocoaViewInterface::resizeView(float width, float height)
{
    if (hostView == nullptr) return;
    ui::Rect frame = hostView->frame();
    frame.width = width;
    frame.height = height;
    hostView->setFrame(frame);
    hostView->setResized(height);
}

void* GS_CocoaViewInterface::getNativeHandle() { return hostView; }

// --- the view's Audio Unit side -----------------------------------------------------------------

void GS_Quorivane_Coco2View::setAU(AudioUnit unit)
{
    // A view shows one editor: a second binding would orphan the first editor's view manager,
    // whose frame timer still calls into this view, and its bridge.
    if (Cocoa_ViewMan != nullptr || Cocoa_ViewInterface != nullptr) {
        GS_STD::printf("setAU: the view already shows an editor; the unit is refused");
        return;
    }
    // 1. The unit and the view's own listener.
    if (mAU != nullptr) _removeListeners();
    mAU = unit;
    if (unit != nullptr) {
        _addListeners();
        _synchronizeUIWithParameterValues();
    }

    // 2. The instance's description.
    UInt32 size = sizeof ProcessDescription;
    if (AudioUnitGetProperty(unit, GS_AU_EngineLink::kProcessDescription, kAudioUnitScope_Global, 0,
                             &ProcessDescription, &size) != noErr)
        GS_STD::printf("unable to retrieve plugin info...");

    // 3., 4. The bridge and the view manager, both the view's.
    auto* bridge = new GS_CocoaViewInterface(this, unit);
    Cocoa_ViewInterface = bridge;
    isResponsibleToFreeViewInterface = true;
    // The GUI Script names its controls by type, and the editor opens its preset lists as it
    // starts: both are in place before the view manager registers them.
    installEditor();
    Cocoa_ViewMan = new GS_Cocoa_ViewMan(bridge, nullptr, this, this);
    isResponsibleToFreeViewMan = true;

    // 5. - 7. The editor, and the view at its size.
    Cocoa_ViewMan->setProcessDescription(ProcessDescription);
    GS_Rect rect{};
    Cocoa_ViewMan->setUpGUI(&ProcessDescription, &rect);
    initFrame(&rect);
    windowHeight = rect.height;

    // 8. The preset the unit holds now.
    bridge->presentPresetChanged();
}

void GS_Quorivane_Coco2View::_addListeners()
{
    AUParameterListenerRef listener = nullptr;
    const OSStatus result = AUListenerCreate(&viewParameterListener, this, gs::plat::RunLoop::current().get(), nullptr,
                                             kListenerInterval, &listener);
    if (result != noErr) {
        GS_STD::printf("AUListenerCreate failed %d", result);
        return;
    }
    mParameterListener = listener;
    mListenerDispose = &disposeListener;
}

void GS_Quorivane_Coco2View::_parameterListener(const AudioUnitParameter& parameter, float value)
{
    GS_STD::printf("ParamID %d Value %f\n", static_cast<std::int32_t>(parameter.mParameterID), value);
}

// --- the view factory ----------------------------------------------------------------------------

UInt32 GS_Quorivane_Coco2ViewFactory::interfaceVersion() { return 0; }

gs::plat::CFStringRef GS_Quorivane_Coco2ViewFactory::description()
{
    return gs::plat::CFStringCreateWithCString("nolt Cocoa View", gs::plat::kCFStringEncodingUTF8);
}

ui::View* GS_Quorivane_Coco2ViewFactory::uiViewForAudioUnit(AudioUnit unit, const ui::Size&)
{
    // An editor of no unit could neither read nor move a parameter.
    if (unit == nullptr) {
        GS_STD::printf("uiViewForAudioUnit: no unit, no view");
        return nullptr;
    }
    // The size the host asks for is not used: the editor's script decides.
    auto* view = new GS_Quorivane_Coco2View({0, 0, kInitialViewSize, kInitialViewSize});
    view->setAU(unit);
    return view;
}

void GS_Quorivane_Coco2ViewFactory::registerFactory()
{
    static GS_Quorivane_Coco2ViewFactory factory;
    AUViewFactoryRegister(GS_AU_EngineLink::kCocoaViewFactory, &factory);
}
