// The VST 3 way in: the harness plays the host of a plug view. The view builds its host view
// and view manager itself inside the window's content view; the harness finds them there.
#include "GS_View/Host/GS_CocoaView.h"
#include "platform/vst3/PlugView.h"
#include "tests/support/EditorHarness.h"
#include "tests/support/LogCapture.h"

namespace gs::test {

namespace ak = gs::plat::appkit;

GS_ViewMan* EditorHarness::boundViewMan() const
{
    if (viewMan_) return viewMan_.get();
    return vst3ViewMan_ != nullptr ? vst3ViewMan_ : vst2ViewMan_;
}

std::string EditorHarness::attachVST3(gs::vst3::IPlugView* view, std::int32_t* result)
{
    if (isOpen()) close();
    if (isAttachedVST3()) removeVST3();
    return captureLog([&] {
        gs::vst3::ViewRect size{0, 0, 480, 480};
        if (view != nullptr) view->getSize(&size);
        const double width = size.right - size.left > 0 ? size.right - size.left : 480;
        const double height = size.bottom - size.top > 0 ? size.bottom - size.top : 480;
        openWindow(width, height);
        const gs::vst3::tresult answer =
            view != nullptr ? view->attached(window_->contentView(), "NSView") : gs::vst3::kInvalidArgument;
        if (result != nullptr) *result = answer;
        if (answer != gs::vst3::kResultOk) return;
        vst3View_ = view;
        // The host view is the one subview the plug view put into the content view.
        for (ak::View* subview : window_->contentView()->subviews()) {
            if (auto* host = dynamic_cast<GS_Quorivane_Coco2View*>(subview)) {
                hostView_ = host;
                vst3ViewMan_ = host->getViewMan();
                editorRect_ = GS_Rect{0, 0, static_cast<float>(host->frame().width),
                                      static_cast<float>(host->frame().height)};
            }
        }
    });
}

std::string EditorHarness::removeVST3()
{
    if (!isAttachedVST3()) return {};
    return captureLog([&] {
        hostView_ = nullptr;
        vst3ViewMan_ = nullptr;
        std::exchange(vst3View_, nullptr)->removed();
    });
}

}  // namespace gs::test
