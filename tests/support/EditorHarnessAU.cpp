// The harness as an Audio Unit host: component, instance, property 31, view factory, view.
#include "tests/support/EditorHarnessAU.h"

#include "GS_View/Host/GS_CocoaView.h"
#include "GS_View/GS_ControlsRegistrar.h"
#include "GS_View/GS_GuiObject.h"
#include "GS_View/GS_ViewControl.h"
#include "GlimmersetFrame/GS_STD.h"
#include "tests/support/EditorHarness.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestProbe.h"

namespace gs::test {

namespace ak = gs::plat::appkit;
using namespace gs::auk;

namespace {

// The size the host asks for; the editor decides its own.
constexpr ak::Size kRequestedSize{100, 100};

std::string textOf(gs::plat::CFStringRef string) { return string != nullptr ? string->text() : std::string(); }

}  // namespace

AUEditorHost::~AUEditorHost()
{
    if (isOpen() || unit_ != nullptr) close();
}

GS_Cocoa_ViewMan* AUEditorHost::viewMan() const { return view_ != nullptr ? view_->getViewMan() : nullptr; }

GS_View_Interface* AUEditorHost::bridge() const { return view_ != nullptr ? view_->getViewInterface() : nullptr; }

std::string AUEditorHost::open(const AudioComponentDescription& description, AudioComponentFactoryFunction factory)
{
    if (isOpen() || unit_ != nullptr) close();
    // Nothing is installed here: the view the factory makes installs what its editor needs, as
    // it must in a host that opens only this face of the plug-in.
    return captureLog([&] {
        // The host finds the component by its description (among others of the same one).
        const AudioComponent registered = AudioComponentRegister(&description, "Test: Editor host", 1, factory);
        AudioComponent component = AudioComponentFindNext(nullptr, &description);
        while (component != nullptr && component != registered) component = AudioComponentFindNext(component, &description);
        if (component == nullptr) {
            GS_STD::printf("AU editor host: no component of that description");
            return;
        }
        OSStatus result = AudioComponentInstanceNew(component, &unit_);
        if (result != noErr || unit_ == nullptr) {
            GS_STD::printf("AU editor host: AudioComponentInstanceNew says %d", result);
            unit_ = nullptr;
            return;
        }
        result = AudioUnitInitialize(unit_);
        if (result != noErr) {
            GS_STD::printf("AU editor host: AudioUnitInitialize says %d", result);
            disposeUnit();
            return;
        }
        initialized_ = true;

        // Property 31 names the factory's class.
        AudioUnitCocoaViewInfo info{};
        UInt32 size = sizeof info;
        result = AudioUnitGetProperty(unit_, kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, &info, &size);
        if (result != noErr || size != sizeof info || info.mCocoaAUViewClass[0] == nullptr) {
            GS_STD::printf("AU editor host: property 31 says %d", result);
            disposeUnit();
            return;
        }
        factory_ = {};
        factory_.className = textOf(info.mCocoaAUViewClass[0]);
        AUCocoaUIBase* viewFactory = nullptr;
        result = AudioUnitGetViewFactory(unit_, info.mCocoaAUViewClass[0], &viewFactory);
        gs::plat::CFRelease(info.mCocoaAUViewClass[0]);
        gs::plat::CFRelease(info.mCocoaAUViewBundleLocation);
        if (result != noErr || viewFactory == nullptr) {
            GS_STD::printf("AU editor host: no view factory for %s (%d)", factory_.className.c_str(), result);
            disposeUnit();
            return;
        }
        factory_.interfaceVersion = viewFactory->interfaceVersion();
        const gs::plat::CFStringRef named = viewFactory->description();
        factory_.description = textOf(named);
        gs::plat::CFRelease(named);

        // Test scripts place "TestProbe" controls: the process's registry gets the type before
        // the view manager fills it (the last view manager deletes the registry with it).
        GS_View_ControlsRegistrar::getInstance();
        registerTestProbeType();

        ak::View* made = viewFactory->uiViewForAudioUnit(unit_, kRequestedSize);
        view_ = dynamic_cast<GS_Quorivane_Coco2View*>(made);
        if (view_ == nullptr) {
            GS_STD::printf("AU editor host: the factory made no editor view");
            if (made != nullptr) made->release();
            disposeUnit();
            return;
        }
        // The host's window takes the view at its size.
        const ak::Rect frame = view_->frame();
        harness_.openWindow(frame.width, frame.height);
        harness_.window()->contentView()->addSubview(view_);
    });
}

std::string AUEditorHost::close()
{
    return captureLog([&] {
        if (view_ != nullptr) {
            // Out of the window (the bridge's listeners go), then the host's reference.
            if (view_->superview() != nullptr) view_->removeFromSuperview();
            view_->release();
            view_ = nullptr;
        }
        disposeUnit();
    });
}

void AUEditorHost::disposeUnit()
{
    if (unit_ == nullptr) return;
    if (initialized_) AudioUnitUninitialize(unit_);
    initialized_ = false;
    AudioComponentInstanceDispose(unit_);
    unit_ = nullptr;
}

GS_ViewControl* AUEditorHost::control(const char* name) const
{
    GS_Cocoa_ViewMan* manager = viewMan();
    if (manager == nullptr || manager->getRootControl() == nullptr) return nullptr;
    return dynamic_cast<GS_ViewControl*>(findChildByName(manager->getRootControl(), name));
}

vec2 AUEditorHost::controlCentre(const char* name) const
{
    GS_ViewControl* found = control(name);
    GS_Cocoa_ViewMan* manager = viewMan();
    if (found == nullptr || manager == nullptr) return {-1, -1};
    const GS_Rect* bounds = found->getBounds();
    const float scale = manager->getGUIScale();
    const vec2 origin = manager->getViewOrigin();
    return {(bounds->x + bounds->width / 2) * scale + origin.x, (bounds->y + bounds->height / 2) * scale + origin.y};
}

}  // namespace gs::test
