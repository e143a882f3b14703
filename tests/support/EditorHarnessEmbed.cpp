// Embedding the editor's host view as the VST paths do, and taking it down again as the VST 2
// editor closes it: out of the window, unbound, released, then the view manager's turn.
#include "GS_View/Host/GS_CocoaView.h"
#include "GS_View/Controls/common/GS_EditorInstall.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "tests/support/EditorHarness.h"
#include "tests/support/LogCapture.h"

namespace gs::test {

namespace ak = gs::plat::appkit;

std::string EditorHarness::open(GS_View_Interface* editorInterface, const GS_ProcessDescription& description,
                                const std::function<void(HarnessViewMan&)>& beforeEmbed)
{
    if (isOpen()) close();
    installEditor();
    return captureLog([&] {
        editorInterface_ = editorInterface;
        view_ = new GS_Quorivane_Coco2View(ak::Rect{0, 0, 480, 480});
        hostView_ = view_;
        viewMan_ = std::make_unique<HarnessViewMan>(editorInterface, nullptr, this, view_);
        view_->setViewMan(viewMan_.get(), false);
        viewMan_->setProcessDescription(description);
        GS_ProcessDescription copy = description;
        editorRect_ = GS_Rect{0, 0, 0, 0};
        viewMan_->setUpGUI(&copy, &editorRect_);
        // The host sizes its window to the editor.
        openWindow(editorRect_.width > 0 ? editorRect_.width : 480, editorRect_.height > 0 ? editorRect_.height : 480);
        if (beforeEmbed) beforeEmbed(*viewMan_);
        GS_Rect rect = editorRect_;
        view_->embed(window_->contentView(), &rect);
    });
}

std::string EditorHarness::close()
{
    if (!isOpen()) return {};
    return captureLog([&] {
        // The view leaves the window with its view manager still bound, which stores the
        // preferences of the product's last editor; then nothing of the editor is reachable
        // from the view before the view manager goes.
        if (view_->superview() != nullptr) view_->removeFromSuperview();
        view_->setViewInterface(nullptr, false);
        view_->setViewMan(nullptr, false);
        view_->release();
        view_ = nullptr;
        hostView_ = nullptr;
        if (editorInterface_ != nullptr) editorInterface_->deleteModulePresetLists();
        viewMan_->beforeDelete();
        viewMan_.reset();
        editorInterface_ = nullptr;
    });
}

}  // namespace gs::test
