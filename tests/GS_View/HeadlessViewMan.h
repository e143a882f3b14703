#pragma once
// The headless test view manager: a view manager whose drawing context is a software context
// of its own (no window), with the tick's inner state open to tests.
//
// THREADS: the test's thread, which is the editor's thread.

#include "GS_View/GS_ViewMan.h"
#include "tests/GS_View/ContextTestSupport.h"

#include <memory>
#include <string>

namespace gs::test {

class HeadlessViewMan : public GS_ViewMan {
public:
    // A view manager over `view` with a `width` × `height` software context.
    HeadlessViewMan(GS_View_Interface* view, int width = 1200, int height = 600);

    GS_Context* getContext() override { return context.get(); }
    SoftwareContext& surface() { return *context; }

    void setAbsolutelyNoDrawing(bool on) { absolutelyNoDrawing = on; }
    bool isInTick() const { return inTick; }
    std::int32_t getPresetAutoStep() const { return presetAutoStep; }
    void setPresetAutoStep(std::int32_t steps) { presetAutoStep = steps; }

    // An in-memory pasteboard: what was copied last, empty at first.
    bool copyTextToClipboard(const char* text) override;
    std::string pasteTextFromClipboard() override { return pasteboard; }

private:
    std::unique_ptr<SoftwareContext> context;
    std::string pasteboard;
};

// Installs the control factories, makes a headless view manager over `view` (which must
// outlive it) and registers the control types.
std::unique_ptr<HeadlessViewMan> makeHeadlessViewMan(GS_View_Interface* view, int width = 1200, int height = 600);

}  // namespace gs::test
