// The harness's VST 2 way in: the effect's own editor opened through the effect's dispatcher in
// the harness window, as a VST 2 host opens it, and closed the same way.
#include "GS_View/Host/GS_CocoaView.h"
#include "GS_VST/common/GS_VST_Editor.h"
#include "platform/vst2/AudioEffect.h"
#include "tests/support/EditorHarness.h"
#include "tests/support/LogCapture.h"

namespace gs::test {

namespace {

// Reaches the editor through the effect's object, taken as an AudioEffect; null for a null effect,
// a null object, or an editor that is not a GS_VST_Editor.
GS_VST_Editor* editorOf(gs::vst2::AEffect* effect)
{
    if (effect == nullptr || effect->object == nullptr) return nullptr;
    return dynamic_cast<GS_VST_Editor*>(static_cast<gs::vst2::AudioEffect*>(effect->object)->getEditor());
}

}  // namespace

std::string EditorHarness::openVST2(gs::vst2::AEffect* effect, std::int64_t* answer)
{
    // An editor embedded by open, or one a previous openVST2 opened, goes first, so only this
    // effect's editor is shown.
    if (isOpen()) close();
    if (vst2Effect_ != nullptr) closeVST2();
    std::int64_t opened = 0;
    const std::string log = captureLog([&] {
        // The effect may leave the rectangle null. An empty or inverted side falls back to 480, so
        // right 600, left 0, bottom 300, top 0 gives a 600 × 300 window.
        gs::vst2::ERect* rect = nullptr;
        effect->dispatcher(effect, gs::vst2::kEffEditGetRect, 0, 0, &rect, 0.0f);
        const double width = rect != nullptr && rect->right > rect->left ? rect->right - rect->left : 480;
        const double height = rect != nullptr && rect->bottom > rect->top ? rect->bottom - rect->top : 480;
        openWindow(width, height);
        opened = effect->dispatcher(effect, gs::vst2::kEffEditOpen, 0, 0, window_->contentView(), 0.0f);
    });
    if (answer != nullptr) *answer = opened;
    GS_VST_Editor* editor = editorOf(effect);
    // The effect is recorded only when effEditOpen answered non-zero and the editor has a view;
    // otherwise closeVST2 later does nothing.
    if (opened != 0 && editor != nullptr && editor->getView() != nullptr) {
        vst2Effect_ = effect;
        vst2ViewMan_ = editor->getViewMan();
        hostView_ = editor->getView();
    }
    return log;
}

std::string EditorHarness::closeVST2()
{
    if (vst2Effect_ == nullptr) return {};
    // The fields are cleared before effEditClose, so the harness holds none of the editor's
    // pointers while the effect takes it down.
    gs::vst2::AEffect* effect = vst2Effect_;
    vst2Effect_ = nullptr;
    vst2ViewMan_ = nullptr;
    hostView_ = nullptr;
    return captureLog([&] { effect->dispatcher(effect, gs::vst2::kEffEditClose, 0, 0, nullptr, 0.0f); });
}

GS_ViewMan* EditorHarness::vst2ViewMan() const
{
    // Asks the editor each time rather than answering the pointer stored at open.
    GS_VST_Editor* editor = editorOf(vst2Effect_);
    return editor != nullptr ? editor->getViewMan() : nullptr;
}

}  // namespace gs::test
